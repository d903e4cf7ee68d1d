#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QDialog;
class QMenu;

namespace tagwell {

class XOPC;
class frmOPCItemPlot;

// What the user does to the data control beyond choosing in the tree: the
// three context menus (tree, list, log) and the commands behind their
// entries, and the row check boxes.
//
// Menus. Releasing the right mouse button over the tree first chooses the
// node under the pointer, then opens the tree menu with the entries that
// node offers (none: "Add &Server..."; the root: the same; a server: "Add
// &Group...", "&Properties...", "Disconnect"; a group: "New &Item(s)...",
// "&Properties...", "Remove Group"). Over the list, while the tree is
// enabled and shows a group, the list menu opens: "New &Item(s)..." always,
// the item entries only over a row while one is selected (the row's item is
// then the selected item; of "Set &Active" and "Set I&nactive" only the one
// that changes it). Both open only while AllowEdit is True; the log menu
// ("&Clear", "&Hide") always. Entries not offered are hidden and disabled.
//
// Dialogs. A command that opens one disables the tree, makes a new dialog,
// sets it up and shows it modally through the dialog runner; the dialog's
// events are carried out on the configuration while it is open. When it
// reports that it closed, the tree is enabled again and the dialog is
// deleted after that report has returned (deleteLater), never inside it.
class XOPCCommands {
public:
    // Opens a context menu at a screen position; the default runs it modally
    // (QMenu::exec). Tests install one that records the menu instead.
    using MenuRunner = std::function<void(QMenu& menu, const QPoint& globalPosition)>;
    static void setMenuRunner(MenuRunner runner);

    explicit XOPCCommands(XOPC& control) : m_control(control) {}

    // Makes the three menus (children of the control, named TreeViewContext,
    // ListViewContext and lstInfoContext, with their entries as actions
    // named mnu...).
    void BuildMenus();
    QMenu* TreeMenu() const { return m_treeMenu; }
    QMenu* ListMenu() const { return m_listMenu; }
    QMenu* LogMenu() const { return m_logMenu; }

    // Right button released over a tree node (empty key: empty space), over
    // a list row (-1: no row) or over the log.
    void OnTreeRightButtonUp(const QString& nodeKey, const QPoint& globalPosition);
    void OnListRightButtonUp(int row, const QPoint& globalPosition);
    void OnLogRightButtonUp(const QPoint& globalPosition);

    // ---- Commands ------------------------------------------------------------
    void AddServer();
    void AddGroup();
    void NewItems();
    void TreeProperties();
    void DeleteNode();
    void RemoveItem();
    void SetItemActive(bool active);
    void ItemProperties();
    void WriteValue();
    void ClearLog();
    void HideLog();
    void About();
    // Opens the real-time plot of the selected item. False when there is no
    // selected item or a plot is already open.
    bool OpenItemPlot();
    frmOPCItemPlot* ItemPlot() const;
    // Deletes an open plot without its Closed reaching the control (the
    // control is going).
    void DropPlot();

    // The user ticked or cleared a row: that row's item is selected and is
    // collected (logged) from now on, or no longer.
    void OnRowCheckChanged(int row, bool checked);

private:
    QAction* AddEntry(QMenu* menu, const char* name, const char* caption, void (XOPCCommands::*command)());
    void Offer(QAction* entry, bool offered);
    void Run(QMenu& menu, const QPoint& globalPosition);
    // Disables the tree, then shows the dialog; its Closed handler must call
    // DialogClosed.
    void ShowDialog(QDialog& dialog);
    void DialogClosed(QDialog* dialog);
    void ServerProperties();
    void GroupProperties();
    void OnPlotClosed(frmOPCItemPlot* plot);

    XOPC& m_control;
    QMenu* m_treeMenu = nullptr;
    QMenu* m_listMenu = nullptr;
    QMenu* m_logMenu = nullptr;
    QAction* m_treeNewServer = nullptr;
    QAction* m_treeNewGroup = nullptr;
    QAction* m_treeNewItem = nullptr;
    QAction* m_treeProperties = nullptr;
    QAction* m_treeDelete = nullptr;
    QAction* m_listNewItem = nullptr;
    QAction* m_listDelete = nullptr;
    QAction* m_listSetActive = nullptr;
    QAction* m_listSetInactive = nullptr;
    QAction* m_listProperties = nullptr;
    QAction* m_listWriteValue = nullptr;
    QAction* m_listPlot = nullptr;
    QPointer<frmOPCItemPlot> m_plot;
};

}  // namespace tagwell
