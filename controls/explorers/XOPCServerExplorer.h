#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QPushButton;

namespace tagwell {

// The server explorer: lists the OPC servers of a node and hands the user's
// choice to its host as ConnectServer(Server, Node). It connects nothing
// itself.
//
// The node box (txtNode) holds this computer's name after start-up and offers
// the nodes servers were connected on before (NodeHistory); "&Browse..."
// opens a chooser of those and of the computers network discovery finds,
// then lists the chosen node's servers. Choosing a node in the box, or
// pressing Enter in it, lists that node's servers too. The server box
// (cboServerList) takes a listed server, a typed ProgID or a class id in
// braces, passed on unchanged. A node whose list cannot be read leaves an
// empty server box ready for typing.
//
// Backend-neutral: the lists come from the automation interface of
// whichever backends are registered. Owner thread only; nothing throws out
// of a member or handler.
class XOPCServerExplorer : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("ClassId", "3f8e2a71-95c4-4d0b-b6e3-7a1d9c5f2e80")
    Q_CLASSINFO("InterfaceId", "a4c7d2e9-1b38-4f65-8d0a-e25b6f93c147")
    Q_CLASSINFO("EventsId", "5e0b9d34-c7a1-4862-9f3e-b1d84a6c0f27")
    Q_CLASSINFO("Description", "A control that is used to browse and select available OPC Servers.")
    Q_CLASSINFO("DispId:About", "-552")
    Q_CLASSINFO("Help:About", "Shows the about box.")
    Q_CLASSINFO("DispId:ConnectServer", "1")
    Q_CLASSINFO("Help:ConnectServer", "Occurs when a connection to the selected OPC Server has been established.")
    Q_CLASSINFO("DispId:Abort", "2")
    Q_CLASSINFO("Help:Abort", "Aborts the current OPC Server selection.")

public:
    static constexpr double WidthTwips = 4785;
    static constexpr double HeightTwips = 1800;
    // The server box's text when nothing is chosen.
    static constexpr const char* NoServerSelected = "No Server Selected";

    explicit XOPCServerExplorer(QWidget* parent = nullptr);

    Q_INVOKABLE void About();

    // The node servers are listed and connected on: the node box's text.
    QString CurrentNode() const { return m_currentNode; }
    // The servers the server box lists.
    QStringList ListedServers() const;

signals:
    void ConnectServer(QString Server, QString Node);
    void Abort();

private:
    void BuildControls();
    void Initialise();
    void FillNodeBox();
    // Lists the servers of a node in the server box, the first one chosen;
    // the hourglass shows meanwhile.
    void ListServers(const QString& node);
    void SetNode(const QString& node);

    void txtNode_Change(const QString& text);
    void txtNode_Choose();
    void cmdNode_Click();
    void cmdConnectToOPCServer_Click();
    void cmdAbortConnection_Click();

    QString m_currentNode;
    bool m_nodeListingPending = false;
    QGroupBox* m_fraServers = nullptr;
    QComboBox* m_txtNode = nullptr;
    QPushButton* m_cmdNode = nullptr;
    QComboBox* m_cboServerList = nullptr;
    QPushButton* m_cmdConnectToOPCServer = nullptr;
    QPushButton* m_cmdAbortConnection = nullptr;
};

}  // namespace tagwell
