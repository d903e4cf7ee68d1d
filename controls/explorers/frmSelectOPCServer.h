#pragma once

#include <QDialog>
#include <QString>

namespace tagwell {

class XOPCServerExplorer;

// The server selection dialog: one server explorer in a small fixed tool
// window, "Select Local OPC Server", centred on its owner.
//
// It passes the explorer's outcome on to its opener and closes: either
// ConnectServer(Server, Node) or Abort, exactly once per dialog. Escape
// anywhere on the dialog, and closing its window, count as Abort.
//
// Opening it: create one, connect its two signals, show it modally (through
// DialogRunner). In the handlers drop the reference at once and delete the
// dialog with deleteLater(), never directly: the dialog is still inside its
// signal then. (A dialog deleted inside its own signal is survived, but
// nothing of it may be used afterwards.)
class frmSelectOPCServer : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Select Local OPC Server";

    explicit frmSelectOPCServer(QWidget* owner = nullptr);

    XOPCServerExplorer* Explorer() const { return m_explorer; }
    // Whether the dialog gave its outcome already.
    bool Finished() const { return m_finished; }

    // Escape and the window's close button end here.
    void reject() override;

signals:
    void ConnectServer(QString Server, QString Node);
    void Abort();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PassConnect(const QString& server, const QString& node);
    void PassAbort();

    XOPCServerExplorer* m_explorer = nullptr;
    bool m_finished = false;
};

}  // namespace tagwell
