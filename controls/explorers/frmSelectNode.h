#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLineEdit;
class QListWidget;

namespace tagwell {

class NodeDiscovery;

// The network computer chooser of the server explorer, titled "Select a
// network computer.": the computers used before, followed by those network
// discovery finds while the chooser is open (where the desktop offers it),
// and a box to type any host name. OK gives the chosen name; Cancel, or OK
// with an empty box, gives nothing.
class frmSelectNode : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Title = "Select a network computer.";

    frmSelectNode(const QStringList& knownHosts, QWidget* parent = nullptr);

    // Shows the chooser modally (through DialogRunner) and returns the chosen
    // host name, empty when the user cancelled.
    static QString Choose(QWidget* parent, const QStringList& knownHosts);

    QString ChosenHost() const;
    QStringList ListedHosts() const;
    // Adds a host to the list unless it is listed already.
    void AddHost(const QString& host);

private:
    QListWidget* m_lstNodes = nullptr;
    QLineEdit* m_txtNodeName = nullptr;
    NodeDiscovery* m_discovery = nullptr;
};

}  // namespace tagwell
