/*
 * The item dialog wraps one explorer: the explorer's AddItem, ValidateItem and BrowserError go out
 * again as the dialog's own signals. Every way of closing it ends in Unload, which runs only once:
 * the explorer's Closed, Escape, the close button or reject.
 */
#include "dialogs/frmAddOPCItem.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

#include "controls/explorers/XOPCItemExplorer.h"

namespace tagwell {

frmAddOPCItem::frmAddOPCItem(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("frmAddOPCItem");
    setWindowTitle(Caption);
    setModal(true);
    m_explorer = new XOPCItemExplorer(this);
    m_explorer->setObjectName("XOPCItemExplorer");
    m_explorer->move(0, 0);
    // The window's inside is the explorer, whose size is fixed; with its
    // title bar and border the window is about FormWidth by FormHeight.
    setFixedSize(m_explorer->size());

    // Copies: the explorer's texts must not change under the opener.
    connect(m_explorer, &XOPCItemExplorer::AddItem, this,
            [this](const QString& ItemID, qint16 DataTypeSelected, bool ActiveState, bool LoggedState) {
                emit AddItem(QString(ItemID), DataTypeSelected, ActiveState, LoggedState);
            });
    connect(m_explorer, &XOPCItemExplorer::ValidateItem, this,
            [this](const QString& ItemID, qint16 DataTypeSelected, bool ActiveState) {
                emit ValidateItem(QString(ItemID), DataTypeSelected, ActiveState);
            });
    connect(m_explorer, &XOPCItemExplorer::BrowserError, this,
            [this](const QString& ErrorInformarion) { emit BrowserError(QString(ErrorInformarion)); });
    connect(m_explorer, &XOPCItemExplorer::Closed, this, &frmAddOPCItem::Unload);

    // The form sees keys before its controls: Escape counts wherever the
    // focus is.
    for (QWidget* part : findChildren<QWidget*>())
        part->installEventFilter(this);
}

void frmAddOPCItem::Setup(const QString& NodeName, const QString& ServerName)
{
    // Dropping any earlier connection first lets Setup be called again for another server.
    m_explorer->Disconnect();
    m_explorer->Connect(NodeName, ServerName);
}

bool frmAddOPCItem::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Unload();
        // Returning true keeps the key from the child that had the focus.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmAddOPCItem::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Unload();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmAddOPCItem::closeEvent(QCloseEvent* event)
{
    Unload();
    event->accept();
}

// Replacing QDialog's reject sends its own Escape handling through Unload as well.
void frmAddOPCItem::reject() { Unload(); }

void frmAddOPCItem::Unload()
{
    if (m_unloaded)
        return;
    // Set before anything else, so a nested call during unloading returns at once.
    m_unloaded = true;
    // QDialog::done can run handlers that delete the dialog; Closed is raised only if the dialog
    // still exists.
    const QPointer<frmAddOPCItem> alive(this);
    // The explorer lets go of its server before the dialog is closed.
    m_explorer->Disconnect();
    QDialog::done(QDialog::Rejected);
    if (alive)
        emit Closed();
}

}  // namespace tagwell
