/*
 * Builds the control's three context menus and runs the commands behind their entries. A
 * right-button release first decides which entries the node or row under the pointer offers, then
 * opens the menu through the shared menu runner, or through QMenu::exec when none is installed.
 * Dialog commands create a dialog parented to the control and connect its signals to lambdas that
 * act on the collector's current selection. They then disable the tree and show the dialog through
 * DialogRunner; every closing path ends in DialogClosed, which re-enables the tree and defers
 * deletion. Other commands act directly on the collector's selected server, group or item and on
 * the views, and a QPointer keeps at most one item plot open.
 */
#include "controls/xopc/XOPCCommands.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "controls/explorers/frmSelectOPCServer.h"
#include "controls/xopc/XOPC.h"
#include "controls/xopc/XOPCConfiguration.h"
#include "controls/xopc/XOPCItemListModel.h"
#include "controls/xopc/XOPCItemListView.h"
#include "controls/xopc/XOPCSupport.h"
#include "controls/xopc/XOPCTreeView.h"
#include "controls/xopc/XOPCViews.h"
#include "controls/xopc/cCollector.h"
#include "core/cMousePointer.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"
#include "dialogs/NumberEntry.h"
#include "dialogs/frmAbout.h"
#include "dialogs/frmAddOPCGroup.h"
#include "dialogs/frmAddOPCItem.h"
#include "dialogs/frmOPCGroupProperties.h"
#include "dialogs/frmOPCItemPlot.h"
#include "dialogs/frmOPCItemProperties.h"
#include "dialogs/frmOPCServerProperties.h"
#include "dialogs/frmWriteOPCItem.h"
#include "platform/OleArray.h"
#include "platform/Services.h"
#include "platform/qt/DialogRunner.h"

namespace tagwell {

using namespace xopc;

namespace {

// The tree menu's Delete entry takes one of these two captions, chosen on every opening according
// to whether the node is a server or a group.
const char* const DisconnectCaption = "Disconnect";
const char* const RemoveGroupCaption = "Remove Group";
// What an item added from the item dialog starts with.
const char* const NewItemAlias = "New Item";
const char* const NewItemTag1 = "New Tag1";
const char* const NewItemTag2 = "New Tag2";
// Every asynchronous write made from WriteValue passes this same transaction id.
constexpr int32_t WriteTransactionId = 1;

// A function-local static, so one runner is shared by every instance. It stays empty until
// setMenuRunner installs one, and Run falls back to QMenu::exec while it is empty.
XOPCCommands::MenuRunner& menuRunner()
{
    static XOPCCommands::MenuRunner runner;
    return runner;
}

}  // namespace

// Replaces the shared runner; passing an empty function brings back the modal QMenu::exec default.
void XOPCCommands::setMenuRunner(MenuRunner runner) { menuRunner() = std::move(runner); }

// ---- Menus ------------------------------------------------------------------------

QAction* XOPCCommands::AddEntry(QMenu* menu, const char* name, const char* caption,
                                void (XOPCCommands::*command)())
{
    // The object name makes the action findable with findChild.
    QAction* entry = menu->addAction(QString::fromLatin1(caption));
    entry->setObjectName(QString::fromLatin1(name));
    // The member pointer is captured by value and called through step on this instance. Because
    // the control is the context object, the connection is dropped when the control is destroyed.
    QObject::connect(entry, &QAction::triggered, &m_control, [this, command] { step([&] { (this->*command)(); }); });
    return entry;
}

// Must run before any right-button handler, since those dereference the menu and action pointers,
// which stay null until this runs.
void XOPCCommands::BuildMenus()
{
    m_treeMenu = new QMenu(&m_control);
    m_treeMenu->setObjectName("TreeViewContext");
    m_treeNewServer = AddEntry(m_treeMenu, "mnuTreeViewNewServer", "Add &Server...", &XOPCCommands::AddServer);
    m_treeNewGroup = AddEntry(m_treeMenu, "mnuTreeViewNewGroup", "Add &Group...", &XOPCCommands::AddGroup);
    m_treeNewItem = AddEntry(m_treeMenu, "mnuTreeViewNewItem", "New &Item(s)...", &XOPCCommands::NewItems);
    m_treeMenu->addSeparator();
    m_treeProperties =
        AddEntry(m_treeMenu, "mnuTreeViewProperties", "&Properties...", &XOPCCommands::TreeProperties);
    m_treeMenu->addSeparator();
    m_treeDelete = AddEntry(m_treeMenu, "mnuTreeViewDelete", "&Delete", &XOPCCommands::DeleteNode);
    // The tree entries start hidden and disabled. New Item is left out here, but
    // OnTreeRightButtonUp sets every tree entry on each opening.
    for (QAction* entry : {m_treeNewServer, m_treeNewGroup, m_treeProperties, m_treeDelete})
        Offer(entry, false);

    m_listMenu = new QMenu(&m_control);
    m_listMenu->setObjectName("ListViewContext");
    m_listNewItem = AddEntry(m_listMenu, "mnuListViewNewItem", "New &Item(s)...", &XOPCCommands::NewItems);
    m_listMenu->addSeparator();
    m_listDelete = AddEntry(m_listMenu, "mnuListViewDelete", "&Remove Item", &XOPCCommands::RemoveItem);
    m_listMenu->addSeparator();
    // Set Active and Set Inactive are connected by hand because their command takes an argument,
    // and AddEntry only accepts commands without parameters.
    m_listSetActive = m_listMenu->addAction("Set &Active");
    m_listSetActive->setObjectName("mnuListViewSetActive");
    QObject::connect(m_listSetActive, &QAction::triggered, &m_control, [this] { SetItemActive(true); });
    m_listSetInactive = m_listMenu->addAction("Set I&nactive");
    m_listSetInactive->setObjectName("mnuListViewSetInactive");
    QObject::connect(m_listSetInactive, &QAction::triggered, &m_control, [this] { SetItemActive(false); });
    m_listMenu->addSeparator();
    m_listProperties =
        AddEntry(m_listMenu, "mnuListViewItemProperties", "&Properties...", &XOPCCommands::ItemProperties);
    m_listMenu->addSeparator();
    m_listWriteValue = AddEntry(m_listMenu, "mnuListViewWriteValue", "&Write Value...", &XOPCCommands::WriteValue);
    m_listMenu->addSeparator();
    // OpenItemPlot returns bool, so it cannot go through AddEntry's void member pointer; its
    // result is ignored here.
    m_listPlot = m_listMenu->addAction("View & Plot...");
    m_listPlot->setObjectName("mnuListViewPlot");
    QObject::connect(m_listPlot, &QAction::triggered, &m_control, [this] { OpenItemPlot(); });

    m_logMenu = new QMenu(&m_control);
    m_logMenu->setObjectName("lstInfoContext");
    // The log entries' actions are not kept in fields, because they are always offered and never
    // change.
    AddEntry(m_logMenu, "mnuClearlstInfo", "&Clear", &XOPCCommands::ClearLog);
    AddEntry(m_logMenu, "mnulstInfoHide", "&Hide", &XOPCCommands::HideLog);
}

// Visibility and enablement always change together, so an entry that is not offered can be neither
// seen nor triggered.
void XOPCCommands::Offer(QAction* entry, bool offered)
{
    entry->setVisible(offered);
    entry->setEnabled(offered);
}

void XOPCCommands::Run(QMenu& menu, const QPoint& globalPosition)
{
    if (menuRunner())
        menuRunner()(menu, globalPosition);
    else
        menu.exec(globalPosition);
}

void XOPCCommands::OnTreeRightButtonUp(const QString& nodeKey, const QPoint& globalPosition)
{
    // The node kinds are exclusive and tested in order: empty or root, then server, then group.
    // For example, an empty key gives root true, so only Add Server is offered; a group key offers
    // New Item, Properties and Delete captioned Remove Group.
    const bool root = nodeKey.isEmpty() || isRootKey(nodeKey);
    const bool server = !root && isServerKey(nodeKey);
    const bool group = !root && !server && isGroupKey(nodeKey);
    Offer(m_treeNewServer, root);
    Offer(m_treeNewGroup, server);
    Offer(m_treeNewItem, group);
    Offer(m_treeProperties, server || group);
    Offer(m_treeDelete, server || group);
    if (server || group)
        m_treeDelete->setText(server ? DisconnectCaption : RemoveGroupCaption);
    // The entries are updated even when editing is not allowed; only the menu itself is then not
    // shown.
    if (m_control.AllowEdit())
        Run(*m_treeMenu, globalPosition);
}

void XOPCCommands::OnListRightButtonUp(int row, const QPoint& globalPosition)
{
    XOPCViews& views = m_control.Views();
    // The list menu only applies while the tree is enabled, that is, with no dialog open, and
    // while a group node is selected.
    if (!views.TreeEnabled() || !isGroupKey(views.SelectedNodeKey()))
        return;
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    Offer(m_listNewItem, true);
    // The row must be a real one (not -1) and the list must have a selection. A release over empty
    // space passes -1, so only New Item is offered.
    const bool overItem = c && c->SelectedOPCGroup && row >= 0 && views.List().SelectedRow() >= 0;
    bool active = false;
    if (overItem) {
        // Right-clicking a row makes that row's item the collector's selected item, and later item
        // commands act on it. If ItemOfKey returns null, active stays false.
        c->SelectedOPCItem =
            cCollector::ItemOfKey(*c->SelectedOPCGroup, toStd(views.ListModel().RowKey(row)));
        if (c->SelectedOPCItem)
            step([&] { active = c->SelectedOPCItem->GetItemActiveState(); });
    }
    for (QAction* entry : {m_listDelete, m_listProperties, m_listWriteValue, m_listPlot})
        Offer(entry, overItem);
    // Only the toggle that would change the state is shown; for example, an active item offers
    // only Set Inactive.
    Offer(m_listSetActive, overItem && !active);
    Offer(m_listSetInactive, overItem && active);
    if (m_control.AllowEdit())
        Run(*m_listMenu, globalPosition);
}

// The log menu ignores AllowEdit and the tree state.
void XOPCCommands::OnLogRightButtonUp(const QPoint& globalPosition) { Run(*m_logMenu, globalPosition); }

// ---- Dialogs -----------------------------------------------------------------------

void XOPCCommands::ShowDialog(QDialog& dialog)
{
    // The tree is disabled before the modal exec and stays so until DialogClosed re-enables it.
    m_control.Views().SetTreeEnabled(false);
    DialogRunner::exec(dialog);
}

void XOPCCommands::DialogClosed(QDialog* dialog)
{
    m_control.Views().SetTreeEnabled(true);
    // The dialog is deleted later because this runs from inside one of the dialog's own signals.
    dialog->deleteLater();
}

void XOPCCommands::AddServer()
{
    auto* dialog = new frmSelectOPCServer(&m_control);
    QObject::connect(dialog, &frmSelectOPCServer::ConnectServer, &m_control,
                     [this, dialog](const QString& server, const QString& node) {
                         // All of the dialog's connections to the control are cut first, so a
                         // later Abort from the dialog cannot call DialogClosed a second time.
                         QObject::disconnect(dialog, nullptr, &m_control, nullptr);
                         // The busy pointer object lives until the lambda returns, covering
                         // AddServerCore.
                         cMousePointer busy;
                         std::string nodeBytes = toStd(node);
                         m_control.Configuration().AddServerCore(toStd(server), nodeBytes);
                         DialogClosed(dialog);
                     });
    QObject::connect(dialog, &frmSelectOPCServer::Abort, &m_control, [this, dialog] { DialogClosed(dialog); });
    ShowDialog(*dialog);
}

void XOPCCommands::AddGroup()
{
    auto* dialog = new frmAddOPCGroup(&m_control);
    QObject::connect(dialog, &frmAddOPCGroup::AddGroup, &m_control,
                     [this, dialog](const QString& name, const QString& rate, float deadband, bool active,
                                    bool subscribed) {
                         // The dialog's Abort that follows is not for the control.
                         QObject::disconnect(dialog, nullptr, &m_control, nullptr);
                         // A rate text that ParseInt32 rejects adds no group, but the dialog is
                         // still closed.
                         if (const std::optional<qint32> updateRate = NumberEntry::ParseInt32(rate))
                             m_control.Configuration().AddGroupCore(toStd(name), *updateRate, deadband,
                                                                    active, subscribed);
                         DialogClosed(dialog);
                     });
    QObject::connect(dialog, &frmAddOPCGroup::Abort, &m_control, [this, dialog] { DialogClosed(dialog); });
    ShowDialog(*dialog);
}

void XOPCCommands::NewItems()
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    auto* dialog = new frmAddOPCItem(&m_control);
    // AddItem can fire many times while the dialog is open. Each time, one item is added with
    // fixed settings: not logged, updates displayed, and placeholder alias and tags. The fourth
    // argument is ignored.
    QObject::connect(dialog, &frmAddOPCItem::AddItem, &m_control,
                     [this](const QString& itemId, qint16 dataType, bool active, bool) {
                         ConfigBuilder::ItemSettings settings;
                         settings.ItemID = toStd(itemId);
                         settings.DataType = dataType;
                         settings.ActiveState = active;
                         settings.Logged = false;
                         settings.DisplayUpdates = true;
                         settings.Alias = NewItemAlias;
                         settings.CustomTag1 = NewItemTag1;
                         settings.CustomTag2 = NewItemTag2;
                         m_control.Configuration().AddItemCore(settings);
                     });
    // Browse errors are passed on as the control's OPCError signal.
    QObject::connect(dialog, &frmAddOPCItem::BrowserError, &m_control,
                     [this](const QString& text) { emit m_control.OPCError(text); });
    // Only Closed ends this dialog; the list is then refreshed to show any items that were added.
    QObject::connect(dialog, &frmAddOPCItem::Closed, &m_control, [this, dialog] {
        DialogClosed(dialog);
        m_control.Views().ShowGroupItems();
    });
    // With no selected server the dialog is shown without Setup.
    if (c && c->SelectedOPCServer)
        step([&] {
            dialog->Setup(toQ(c->SelectedOPCServer->GetNodeName()), toQ(c->SelectedOPCServer->GetServerName()));
        });
    ShowDialog(*dialog);
}

void XOPCCommands::TreeProperties()
{
    const QString key = m_control.Views().SelectedNodeKey();
    // The root node has no properties; other keys that are neither server nor group also do
    // nothing.
    if (isRootKey(key))
        return;
    if (isServerKey(key))
        ServerProperties();
    else if (isGroupKey(key))
        GroupProperties();
}

void XOPCCommands::ServerProperties()
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    // Nothing opens without a selected server, so the tree stays enabled.
    const std::shared_ptr<cOPCServer> server = c ? c->SelectedOPCServer : nullptr;
    if (!server)
        return;
    auto* dialog = new frmOPCServerProperties(&m_control);
    QObject::connect(dialog, &frmOPCServerProperties::Closed, &m_control, [this, dialog] { DialogClosed(dialog); });
    step([&] { dialog->Setup(toQ(server->GetNodeName()), toQ(server->GetServerName()), server); });
    ShowDialog(*dialog);
}

void XOPCCommands::GroupProperties()
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    const std::shared_ptr<cOPCGroup> group = c ? c->SelectedOPCGroup : nullptr;
    // These zero and false values are what the dialog shows when no group is selected, along with
    // an empty name.
    int32_t rate = 0, timeBias = 0;
    float deadband = 0;
    bool active = false, subscribed = false;
    if (group) {
        step([&] { group->GetGroupUpdateRate(rate); });
        step([&] { group->GetGroupDeadBand(deadband); });
        step([&] { group->GetGroupTimeBias(timeBias); });
        step([&] { group->GetGroupActiveState(active); });
        step([&] { group->GetGroupSubscribed(subscribed); });
    }
    auto* dialog = new frmOPCGroupProperties(&m_control);
    // Each change is applied at once to the group shown in the list.
    const auto onGroup = [this](auto apply) {
        return [this, apply](auto value) {
            const std::shared_ptr<cCollector> current = m_control.CollectorRef();
            if (current && current->SelectedOPCGroup)
                step([&] { apply(*current->SelectedOPCGroup, value); });
        };
    };
    QObject::connect(dialog, &frmOPCGroupProperties::UpdateRateChanged, &m_control,
                     onGroup([](cOPCGroup& g, qint32 v) { g.SetGroupUpdateRate(v); }));
    QObject::connect(dialog, &frmOPCGroupProperties::DeadbandChanged, &m_control,
                     onGroup([](cOPCGroup& g, float v) { g.SetGroupDeadBand(v); }));
    QObject::connect(dialog, &frmOPCGroupProperties::TimeBiasChanged, &m_control,
                     onGroup([](cOPCGroup& g, qint32 v) { g.SetGroupTimeBias(v); }));
    QObject::connect(dialog, &frmOPCGroupProperties::ActiveStateChanged, &m_control,
                     onGroup([](cOPCGroup& g, bool v) { g.SetGroupActiveState(v); }));
    QObject::connect(dialog, &frmOPCGroupProperties::SubscribedStateChanged, &m_control,
                     onGroup([](cOPCGroup& g, bool v) { g.SetGroupSubscribed(v); }));
    QObject::connect(dialog, &frmOPCGroupProperties::Closed, &m_control, [this, dialog] { DialogClosed(dialog); });
    // Setup runs after every connection has been made, then the dialog is shown.
    dialog->Setup(group ? toQ(group->GetGroupName()) : QString(), rate, deadband, timeBias, active, subscribed);
    ShowDialog(*dialog);
}

void XOPCCommands::ItemProperties()
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return;
    auto* dialog = new frmOPCItemProperties(&m_control);
    QObject::connect(dialog, &frmOPCItemProperties::Apply, &m_control,
                     [this](const std::string& alias, const std::string& tag1, const std::string& tag2) {
                         // The item is looked up again when Apply fires. ItemTagsEdited is emitted
                         // even when no item is selected and nothing was set.
                         const std::shared_ptr<cCollector> current = m_control.CollectorRef();
                         if (current && current->SelectedOPCItem) {
                             const std::shared_ptr<cOPCItem> item = current->SelectedOPCItem;
                             step([&] { item->SetItemAlias(alias); });
                             step([&] { item->SetItemCustomTag1(tag1); });
                             step([&] { item->SetItemCustomTag2(tag2); });
                         }
                         emit m_control.ItemTagsEdited(toQ(alias), toQ(tag1), toQ(tag2));
                     });
    QObject::connect(dialog, &frmOPCItemProperties::Closed, &m_control, [this, dialog] { DialogClosed(dialog); });
    // Setup receives whatever server and item pointers the collector holds now, which may be null.
    dialog->Setup(c->SelectedOPCServer, c->SelectedOPCItem);
    // Each label is the control's caption plus ": ", so a caption of "Unit" gives "Unit: ".
    dialog->lblCustomTag(0)->setText(m_control.CustomTag1Caption() + ": ");
    dialog->lblCustomTag(1)->setText(m_control.CustomTag2Caption() + ": ");
    ShowDialog(*dialog);
}

// The value goes to the selected item through its group: a one-element
// write, synchronous or asynchronous (transaction 1).
void XOPCCommands::WriteValue()
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return;
    auto* dialog = new frmWriteOPCItem(&m_control);
    // Nothing is written unless both a group and an item are selected at the moment of the write.
    const auto write = [this](const Variant& value, bool async) {
        const std::shared_ptr<cCollector> current = m_control.CollectorRef();
        if (!current || !current->SelectedOPCGroup || !current->SelectedOPCItem)
            return;
        // Both arrays hold a single element at the same index, which pairs the item with its
        // value.
        const auto items = OleArray<std::shared_ptr<cOPCItem>>::oneBased({current->SelectedOPCItem});
        const auto values = OleArray<Variant>::oneBased({value});
        step([&] {
            if (async)
                current->SelectedOPCGroup->AsyncWriteOPCGroup(items, values, WriteTransactionId);
            else
                current->SelectedOPCGroup->SyncWriteOPCGroup(items, values);
        });
    };
    // write is captured by value, so these lambdas stay valid after WriteValue returns.
    QObject::connect(dialog, &frmWriteOPCItem::SyncWrite, &m_control,
                     [write](const Variant& value) { write(value, false); });
    QObject::connect(dialog, &frmWriteOPCItem::AsyncWrite, &m_control,
                     [write](const Variant& value) { write(value, true); });
    QObject::connect(dialog, &frmWriteOPCItem::Closed, &m_control, [this, dialog] { DialogClosed(dialog); });
    dialog->Setup(c->SelectedOPCItem);
    ShowDialog(*dialog);
}

void XOPCCommands::About() { frmAbout::Show(&m_control); }

bool XOPCCommands::OpenItemPlot()
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    // Refuses while m_plot still refers to a live plot. The QPointer becomes null once the plot is
    // destroyed, so a deleted plot does not block a new one.
    if (!c || !c->SelectedOPCItem || m_plot)
        return false;
    // The tree is disabled here directly rather than through ShowDialog; OnPlotClosed re-enables
    // it.
    m_control.Views().SetTreeEnabled(false);
    auto* plot = new frmOPCItemPlot(&m_control);
    QObject::connect(plot, &frmOPCItemPlot::Closed, &m_control, [this, plot] { OnPlotClosed(plot); });
    // m_plot is set before Setup; if Setup fails, false is returned without running the plot.
    m_plot = plot;
    if (!plot->Setup(c->SelectedOPCServer, c->SelectedOPCItem))
        return false;
    DialogRunner::exec(*plot);
    return true;
}

frmOPCItemPlot* XOPCCommands::ItemPlot() const { return m_plot.data(); }

void XOPCCommands::OnPlotClosed(frmOPCItemPlot* plot)
{
    m_control.Views().SetTreeEnabled(true);
    // m_plot is cleared only if it still refers to this plot.
    if (m_plot == plot)
        m_plot = nullptr;
    plot->deleteLater();
}

void XOPCCommands::DropPlot()
{
    if (frmOPCItemPlot* plot = m_plot.data()) {
        // Disconnecting first keeps any Closed from the plot away from OnPlotClosed, so the views
        // are not touched. The delete destroys the plot at once, and m_plot becomes null.
        QObject::disconnect(plot, nullptr, &m_control, nullptr);
        delete plot;
    }
}

// ---- Commands without dialogs ---------------------------------------------------------

// Disconnect (a server) or Remove Group, for the tree's selected node. The
// first failure ends the command; what was done stays done.
void XOPCCommands::DeleteNode()
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return;
    XOPCViews& views = m_control.Views();
    const QString key = views.SelectedNodeKey();
    if (isRootKey(key))
        return;
    // For a server, the tree key is also its key in the collector's server map. Its groups are
    // removed and the list is emptied before the server disconnects and leaves the map.
    if (isServerKey(key)) {
        const std::shared_ptr<cOPCServer> server = c->SelectedOPCServer;
        if (!server)
            return;
        m_control.Configuration().RemoveServerGroups(*server, std::string());
        views.ClearList();
        views.ShowNoGroupTitle();
        server->DisconnectOPCServer(std::string());
        c->Servers().remove(toStd(key));
        views.RemoveNode(key);
        c->SelectedOPCServer.reset();
    } else if (isGroupKey(key)) {
        // A missing server or a failed removal returns at once, leaving the node, the list and the
        // selection as they were.
        if (!c->SelectedOPCServer || !c->SelectedOPCServer->RemoveOPCGroup(toStd(key), std::string()))
            return;
        c->SelectedOPCGroup.reset();
        views.RemoveNode(key);
        views.ClearList();
        views.ShowNoGroupTitle();
    }
}

void XOPCCommands::RemoveItem()
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c || !c->SelectedOPCGroup)
        return;
    XOPCViews& views = m_control.Views();
    // This acts on the list's selected row, which need not be the row that was right-clicked.
    const int row = views.List().SelectedRow();
    if (row < 0)
        return;
    const QString key = views.ListModel().RowKey(row);
    int32_t error = 0;
    // Only a successful removal clears the selected item and lowers the global count by one; the
    // error code is not read. The list is refreshed either way.
    if (c->SelectedOPCGroup->RemoveOPCItem(toStd(key), error)) {
        c->SelectedOPCItem.reset();
        c->GlobalItemCount -= 1;
    }
    views.ShowGroupItems();
    // The title is refreshed only if a group is still selected after the removal.
    if (c->SelectedOPCGroup)
        views.ShowMemberTitle(c->SelectedOPCGroup->GetGroupName(), false);
}

void XOPCCommands::SetItemActive(bool active)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (c && c->SelectedOPCItem)
        step([&] { c->SelectedOPCItem->SetItemActiveState(active); });
}

void XOPCCommands::ClearLog()
{
    // The information event is sent before the log is cleared; the new log then starts with a
    // single line.
    emit m_control.Information("New log session commenced");
    m_control.Views().ClearLog();
    m_control.Views().AddLogLine("New log session commenced...");
}

void XOPCCommands::HideLog()
{
    // This toggles rather than hides, so the Hide entry shows the log again when it is already
    // hidden. MarkChanged records the property by its name.
    m_control.setShowLog(!m_control.ShowLog());
    m_control.MarkChanged("ShowLog");
    emit m_control.Information("Information Log Shown or Hidden");
}

void XOPCCommands::OnRowCheckChanged(int row, bool checked)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c || !c->SelectedOPCGroup)
        return;
    // Ticking a row also makes that row's item the collector's selected item. With no group
    // selected, the tick reaches no item.
    c->SelectedOPCItem = cCollector::ItemOfKey(*c->SelectedOPCGroup,
                                               m_control.Views().ListModel().RowKey(row).toStdString());
    if (c->SelectedOPCItem)
        c->SelectedOPCItem->SetItemLogged(checked);
}

}  // namespace tagwell
