/*
 * Wraps one XOPCServerExplorer in a fixed-size modal tool dialog and relays its ConnectServer or
 * Abort as the dialog's own signal before closing. Escape on any child, reject and closing the
 * window all route to PassAbort. m_finished lets only the first outcome through. A QPointer check
 * skips done() when a signal handler destroyed the dialog.
 */
#include "controls/explorers/frmSelectOPCServer.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

#include "controls/explorers/XOPCServerExplorer.h"

namespace tagwell {

frmSelectOPCServer::frmSelectOPCServer(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("frmSelectOPCServer");
    setWindowTitle(Caption);
    setModal(true);
    m_explorer = new XOPCServerExplorer(this);
    m_explorer->move(0, 0);
    // The explorer has a fixed size, so the dialog takes exactly that size.
    setFixedSize(m_explorer->size());
    connect(m_explorer, &XOPCServerExplorer::ConnectServer, this, &frmSelectOPCServer::PassConnect);
    connect(m_explorer, &XOPCServerExplorer::Abort, this, &frmSelectOPCServer::PassAbort);
    // Escape counts wherever the focus is on the form.
    for (QWidget* part : findChildren<QWidget*>())
        part->installEventFilter(this);
}

bool frmSelectOPCServer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        PassAbort();
        // Consumed so the child never receives the Escape as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmSelectOPCServer::reject() { PassAbort(); }

void frmSelectOPCServer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        PassAbort();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmSelectOPCServer::closeEvent(QCloseEvent* event)
{
    PassAbort();
    // The close is accepted even after an outcome was given, so the window always closes.
    event->accept();
}

void frmSelectOPCServer::PassConnect(const QString& server, const QString& node)
{
    if (m_finished)
        return;
    m_finished = true;
    QPointer<frmSelectOPCServer> alive(this);
    // Copies: the explorer's texts must not change under the opener.
    emit ConnectServer(QString(server), QString(node));
    if (alive)
        QDialog::done(QDialog::Accepted);
}

void frmSelectOPCServer::PassAbort()
{
    if (m_finished)
        return;
    m_finished = true;
    QPointer<frmSelectOPCServer> alive(this);
    emit Abort();
    if (alive)
        QDialog::done(QDialog::Rejected);
}

}  // namespace tagwell
