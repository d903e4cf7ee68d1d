#pragma once

#include <QDialog>
#include <QString>

namespace tagwell {

class XOPCItemExplorer;

// The item-entry dialog: one item explorer (named "XOPCItemExplorer") that
// fills a fixed tool window, "OPC Browser and Item Entry".
//
// Setup connects the explorer to a server. What the explorer raises, the
// dialog raises again with the same arguments: AddItem, ValidateItem and
// BrowserError. The explorer's Done button, Escape anywhere on the dialog
// and the window's close button unload the dialog; unloading hides it and
// then raises Closed, once per dialog.
//
// Opening it: create one, connect its signals, call Setup, show it modally
// (through DialogRunner). Delete it with deleteLater() in the Closed
// handler, never directly: the dialog is still inside its signal then.
//
//     auto* dialog = new frmAddOPCItem(this);
//     connect(dialog, &frmAddOPCItem::AddItem, this, ...);
//     connect(dialog, &frmAddOPCItem::Closed, dialog, &QObject::deleteLater);
//     dialog->Setup(node, progId);
//     DialogRunner::exec(*dialog);
class frmAddOPCItem : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "OPC Browser and Item Entry";
    // Outer size of the window, twips; its inside is the explorer.
    static constexpr int FormWidth = 6900;
    static constexpr int FormHeight = 9525;

    explicit frmAddOPCItem(QWidget* owner = nullptr);

    // Disconnects the explorer and connects it to the server on the node
    // ("" for this computer).
    void Setup(const QString& NodeName, const QString& ServerName);

    XOPCItemExplorer* Explorer() const { return m_explorer; }
    // Whether the dialog was unloaded (and raised Closed).
    bool Unloaded() const { return m_unloaded; }

    // Escape and the window's close button end here.
    void reject() override;

signals:
    void AddItem(QString ItemID, qint16 DataTypeSelected, bool ActiveState, bool LoggedState);
    void ValidateItem(QString ItemID, qint16 DataTypeSelected, bool ActiveState);
    void Closed();
    void BrowserError(QString ErrorInformarion);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Unload();

    XOPCItemExplorer* m_explorer = nullptr;
    bool m_unloaded = false;
};

}  // namespace tagwell
