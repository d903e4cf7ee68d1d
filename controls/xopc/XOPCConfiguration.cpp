/*
 * Connects the data control to its configuration. Public methods pick the server and group the
 * caller names and make them the collector's selection. They then hand the work to the
 * ConfigBuilder, which calls back through the IConfigFileHost methods here to store, show and
 * announce each new server, group or item. Every method fetches the collector afresh through
 * CollectorRef and returns early when there is none; DisconnectAll replaces it with a new one. The
 * selection fields carry context between calls: AddGroupCore uses the selected server and
 * AddItemCore the selected group. The handlers at the end turn what servers, groups and items
 * report into the control's signals and log lines.
 */
#include "controls/xopc/XOPCConfiguration.h"

#include <QMetaMethod>

#include "controls/xopc/XOPC.h"
#include "controls/xopc/XOPCSupport.h"
#include "controls/xopc/XOPCUpdates.h"
#include "controls/xopc/XOPCViews.h"
#include "controls/xopc/cCollector.h"
#include "core/ConnectionState.h"
#include "core/PendingMessages.h"
#include "core/cMousePointer.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"
#include "platform/Dispatcher.h"
#include "platform/Services.h"

namespace tagwell {

using namespace xopc;

namespace {

// Passed as the reason both when the server's groups are removed and when the server is
// disconnected.
const char* const ShutdownReason = "ServerShutdown";
constexpr int ItemKeyPrefixLength = 4;  // "Item"
constexpr qint16 UnknownServerId = -1;

// The number n of "Server n"; -1 for a key of another form.
qint16 serverIdOfKey(const QString& serverKey)
{
    // Example: in "Server 12" the blank is at 6 and "12" parses to 12. "Server" has no blank, and
    // "Server x" or a number above 32767 fails toShort; all three give -1.
    const qsizetype blank = serverKey.indexOf(' ');
    bool ok = false;
    const qint16 id = blank < 0 ? UnknownServerId : serverKey.mid(blank + 1).toShort(&ok);
    return ok ? id : UnknownServerId;
}

}  // namespace

// The builder is given this object as its host, so every server, group or item it adds comes back
// through the callbacks below.
XOPCConfiguration::XOPCConfiguration(XOPC& control) : m_control(control), m_builder(*this) {}

// ---- Building ----------------------------------------------------------------------

int16_t XOPCConfiguration::AddServerCore(const std::string& ProgID, std::string& Node)
{
    // Without a collector nothing is built and -1 is returned. Otherwise serverId stays -1 unless
    // the builder fills it in, and the builder may rewrite Node through the reference.
    if (!m_control.CollectorRef())
        return -1;
    int16_t serverId = -1;
    m_builder.AddServer(ProgID, Node, serverId);
    return serverId;
}

QString XOPCConfiguration::AddGroupCore(const std::string& GroupName, int32_t UpdateRate,
                                        float DeadBand, bool ActiveState, bool Subscribed)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    // A group always goes into the selected server, so callers set SelectedOPCServer first, as
    // AddNewGroup does. An empty key means no server was selected or the builder made no group.
    if (!c || !c->SelectedOPCServer)
        return {};
    const std::shared_ptr<cOPCGroup> group =
        m_builder.AddGroup(c->SelectedOPCServer, GroupName, UpdateRate, DeadBand, ActiveState, Subscribed);
    return group ? toQ(group->GetGroupKey()) : QString();
}

QString XOPCConfiguration::AddItemCore(const ConfigBuilder::ItemSettings& settings)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return {};
    std::string itemKey;
    // The item joins whatever group is selected, which may be empty; the returned key stays empty
    // when the builder does not set it.
    m_builder.AddItem(c->SelectedOPCGroup, settings, itemKey);
    return toQ(itemKey);
}

QString XOPCConfiguration::AddNewGroup(const QString& GroupName, int32_t UpdateRate, float DeadBand,
                                       bool ActiveState, bool Subscribed, int16_t ServerID)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return {};
    // The selection is overwritten with whatever ServerById returns, so AddGroupCore either adds
    // to that server or returns an empty key when the selection is empty.
    c->SelectedOPCServer = c->ServerById(ServerID);
    return AddGroupCore(toStd(GroupName), UpdateRate, DeadBand, ActiveState, Subscribed);
}

QString XOPCConfiguration::AddNewItem(int16_t ServerID, const QString& GroupKey, const QString& ItemID,
                                      int16_t DataTypeSelected, bool ActiveState, const QString& Alias,
                                      const QString& CustomTag1, const QString& CustomTag2)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return {};
    c->SelectedOPCServer = c->ServerById(ServerID);
    const std::shared_ptr<cOPCGroup> group = c->GroupOf(c->SelectedOPCServer, toStd(GroupKey));
    if (group != c->SelectedOPCGroup)
        c->SelectedOPCGroup = group;
    // The list is switched to the group's items both before the add and after it; the member title
    // is set only when a group is selected.
    XOPCViews& views = m_control.Views();
    views.ShowGroupItems();
    ConfigBuilder::ItemSettings settings;
    settings.ItemID = toStd(ItemID);
    settings.DataType = DataTypeSelected;
    settings.ActiveState = ActiveState;
    // Items added this way are never logged and always show display updates; their other settings
    // come from the arguments.
    settings.Logged = false;
    settings.DisplayUpdates = true;
    settings.Alias = toStd(Alias);
    settings.CustomTag1 = toStd(CustomTag1);
    settings.CustomTag2 = toStd(CustomTag2);
    const QString itemKey = AddItemCore(settings);
    views.ShowGroupItems();
    if (c->SelectedOPCGroup)
        views.ShowMemberTitle(c->SelectedOPCGroup->GetGroupName(), false);
    return itemKey;
}

void XOPCConfiguration::DisconnectAll()
{
    // Kept as a local so it lasts through the whole teardown.
    cMousePointer busy;
    const std::shared_ptr<cCollector> old = m_control.CollectorRef();
    if (!old)
        return;
    XOPCViews& views = m_control.Views();
    // Servers leave the old collector before the views are cleared and the new collector takes its
    // place.
    step([&] { old->RemoveAllServers(); });
    views.Clear();
    emit m_control.Information("New configuration");
    views.AddLogLine("New configuration...");
    views.AddRootNode();
    // The fresh collector keeps only the display interval. ServerIndex restarts at 0, so the next
    // server gets index 0, and the running item count restarts as well.
    auto fresh = std::make_shared<cCollector>();
    fresh->DisplayInterval = old->DisplayInterval;
    fresh->ServerIndex = 0;
    fresh->GlobalItemCount = 0;
    m_control.ReplaceCollector(fresh);
    m_control.Updates().StopDisplayUpdate();
}

// ---- Writing values ------------------------------------------------------------------

int32_t XOPCConfiguration::RefreshGroupAsync(int32_t Source, int32_t TransactionID)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    // Returns 0 when nothing is selected; otherwise it returns the id that AsyncRefresh gives for
    // the selected group.
    if (!c || !c->SelectedOPCGroup)
        return 0;
    const std::shared_ptr<cOPCGroup> group = c->SelectedOPCGroup;
    int32_t cancelId = 0;
    step([&] { cancelId = group->AsyncRefresh(Source, TransactionID); });
    return cancelId;
}

bool XOPCConfiguration::WriteItem(int32_t ServerIndex, const QString& GroupKey, const QString& ItemKey,
                                  const Variant& Value)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return false;
    const std::shared_ptr<cOPCGroup> group = c->GroupOf(c->ServerById(ServerIndex), toStd(GroupKey));
    // The first four characters of ItemKey are dropped before the lookup, so "Item12" looks up
    // "12". A key of four characters or fewer, or an unknown group, returns false.
    if (!group || ItemKey.size() <= ItemKeyPrefixLength)
        return false;
    const std::shared_ptr<cOPCItem>* item =
        group->GetOPCGroupItemsCollection().find(toStd(ItemKey.mid(ItemKeyPrefixLength)));
    if (!item)
        return false;
    bool written = false;
    // True only when SetItemValue reports success.
    step([&] { written = (*item)->SetItemValue(Value); });
    return written;
}

bool XOPCConfiguration::WriteGroup(int32_t ServerIndex, const QString& GroupKey,
                                   OleArray<std::string>& ItemIDsOrKeys, const OleArray<Variant>& Values,
                                   const int32_t* asyncTransactionID)
{
    try {
        const std::shared_ptr<cCollector> c = m_control.CollectorRef();
        if (!c)
            return false;
        const std::shared_ptr<cOPCGroup> group = c->GroupOf(c->ServerById(ServerIndex), toStd(GroupKey));
        if (!group)
            return false;
        // Entries are 1-based; an upper bound below 1 means there is nothing to write.
        const int32_t upper = ItemIDsOrKeys.ubound();
        if (upper < 1)
            return false;
        auto items = OleArray<std::shared_ptr<cOPCItem>>::withBounds(1, upper);
        // Every entry must resolve to an item before anything is written. The first missing entry
        // or unknown key returns false, and no write is made.
        for (int32_t i = 1; i <= upper; ++i) {
            if (!ItemIDsOrKeys.contains(i))
                return false;
            std::string& entry = ItemIDsOrKeys[i];
            // For an asynchronous write, an entry not starting with "Item " is taken as an ItemID
            // and replaced in the caller's array by the group's key for it. Entries replaced
            // before a later failure stay replaced. A synchronous write uses the entries as keys
            // exactly as given.
            if (asyncTransactionID && entry.rfind("Item ", 0) != 0)
                entry = group->GetItemKeyForItemID(entry);
            items[i] = cCollector::ItemOfKey(*group, entry);
            if (!items[i])
                return false;
        }
        return asyncTransactionID ? group->AsyncWriteOPCGroup(items, Values, *asyncTransactionID)
                                  : group->SyncWriteOPCGroup(items, Values);
    } catch (...) {
        return false;
    }
}

// ---- What the builder hands over ------------------------------------------------------------

void XOPCConfiguration::ClearConfiguration() { DisconnectAll(); }

int16_t XOPCConfiguration::TakeServerIndex()
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return -1;
    // Hands out the current index and advances it: after DisconnectAll the calls return 0, 1, 2
    // and so on. Without a collector the result is -1.
    const int16_t index = c->ServerIndex;
    c->ServerIndex = int16_t(index + 1);
    return index;
}

void XOPCConfiguration::ServerAdded(const std::shared_ptr<cOPCServer>& server, const std::string& ProgID,
                                    const std::string& Node)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return;
    XOPCViews& views = m_control.Views();
    const std::string serverKey = server->GetOPCServerKey();
    // The server is stored under its own key, which Shutdown later uses to find and remove it.
    step([&] { c->Servers().add(serverKey, server); });
    step([&] { views.AddServerNode(toQ(serverKey), toQ(ProgID)); });
    emit m_control.ServerAdded(toQ(serverKey), toQ(ProgID), toQ(Node));
    c->SelectedOPCServer = server;
    server->SetServerOwner(&m_control);
    server->SetAutoReconnect(m_control.AutoReconnect());
    // A server handed over by the builder is announced as connected, with no reason text.
    emit m_control.ConnectionStateChanged(server->GetOPCServerIndex(), csConnected, QString());
    // A new server has no groups yet, so the group and item selections and the list are cleared.
    c->SelectedOPCGroup.reset();
    c->SelectedOPCItem.reset();
    views.ClearList();
    views.ShowNoGroupTitle();
}

void XOPCConfiguration::GroupAdded(const std::shared_ptr<cOPCServer>& server,
                                   const std::shared_ptr<cOPCGroup>& group)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return;
    // The key texts for both the tree node and the signal come through m_serverKeyText and
    // m_groupKeyText.
    const QString serverKey = m_serverKeyText(server->GetOPCServerKey());
    const QString groupKey = m_groupKeyText(group->GetGroupKey());
    const QString groupName = toQ(group->GetGroupName());
    step([&] { m_control.Views().AddGroupNode(serverKey, groupKey, groupName); });
    emit m_control.GroupAdded(serverKey, groupKey, groupName);
    c->SelectedOPCServer = server;
    c->SelectedOPCGroup = group;
    // The control becomes the group's owner, with group updates that carry ItemIDs, only while
    // ReceiveGroupUpdateEvents is on.
    if (m_control.ReceiveGroupUpdateEvents()) {
        group->SetGroupOwner(&m_control);
        group->GroupUpdates(true);
        group->GroupUpdatesWithItemIDs(true);
    }
}

void XOPCConfiguration::ItemAdded(const std::shared_ptr<cOPCGroup>& group,
                                  const std::shared_ptr<cOPCItem>& item, const std::string& ItemKey)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return;
    // A null item still gets a row with an empty ItemID and still adds to GlobalItemCount, but
    // never gets an owner.
    const std::string itemId = item ? item->GetItemID() : std::string();
    m_control.Views().AppendItemRow(item.get(), itemId);
    c->SelectedOPCItem = item;
    if (m_control.ReceiveItemUpdateEvents() && item)
        item->SetItemOwner(&m_control);
    // The running count is sent with ItemAdded, so the third item added since DisconnectAll is
    // announced as 3.
    c->GlobalItemCount += 1;
    // Its texts are made only for a host that listens.
    if (!m_control.isSignalConnected(QMetaMethod::fromSignal(&XOPC::ItemAdded)))
        return;
    // The server key comes from the selected server, not from group.
    const QString serverKey =
        c->SelectedOPCServer ? m_serverKeyText(c->SelectedOPCServer->GetOPCServerKey()) : QString();
    emit m_control.ItemAdded(serverKey, m_groupKeyText(group->GetGroupKey()), toQ(ItemKey), toQ(itemId),
                             c->GlobalItemCount);
}

void XOPCConfiguration::ItemRefused(const std::shared_ptr<cOPCGroup>&, const std::string& ItemID)
{
    emit m_control.OPCError("Unable to add Item " + toQ(ItemID));
}

// A loaded group is shown with its items under its member title; its rows
// are filled once its items are in, not one by one.
void XOPCConfiguration::GroupItemsLoading(const std::shared_ptr<cOPCGroup>& group)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    // Rows stay held back until GroupItemsLoaded releases them, so each call here needs a matching
    // GroupItemsLoaded.
    if (c && group != c->SelectedOPCGroup)
        c->SelectedOPCGroup = group;
    m_control.Views().ShowGroupItems();
    m_control.Views().HoldBackItemRows(true);
}

void XOPCConfiguration::GroupItemsLoaded(const std::shared_ptr<cOPCGroup>&, int itemsTried)
{
    XOPCViews& views = m_control.Views();
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    // The items and title are shown only when at least one item was tried; the rows are released
    // in every case.
    if (itemsTried > 0 && c && c->SelectedOPCGroup) {
        views.ShowGroupItems();
        views.ShowMemberTitle(c->SelectedOPCGroup->GetGroupName(), false);
    }
    views.HoldBackItemRows(false);
}

// The builder gets back whether the state watch started.
bool XOPCConfiguration::LoadCompleted() { return m_control.Updates().StartStateWatch(); }

void XOPCConfiguration::LogLine(const std::string& line) { m_control.Views().AddLogLine(toQ(line)); }

void XOPCConfiguration::ShowHint(const std::string& text)
{
    // Shown with an OK button only and an empty caption.
    Services::messageBox().show(text, msgbox::OKOnly, std::string());
}

// The state watch moves them into the log.
void XOPCConfiguration::PendingMessage(const std::string& text) { PendingMessages::Append(text); }

// ---- What the owner hears ----------------------------------------------------------------------------

void XOPCConfiguration::OPCItemUpdate(const std::string& Alias, const std::string& ItemID,
                                      const Variant& Value, double TimeDate, int32_t Quality)
{
    step([&] { emit m_control.ItemDataUpdate(toQ(Alias), toQ(ItemID), Value, TimeDate, Quality); });
}

void XOPCConfiguration::OPCItemError(const std::string& ItemError)
{
    step([&] { emit m_control.OPCError(toQ(ItemError)); });
}

void XOPCConfiguration::Update(const std::string& GroupKey, int32_t TransactionID, int32_t NumItems,
                               const OleArray<Variant>& ItemValues, const OleArray<int32_t>& Qualities,
                               const OleArray<double>& TimeStamps, const OleArray<std::string>& ItemIDs)
{
    step([&] {
        emit m_control.GroupDataUpdate(toQ(GroupKey), NumItems, ItemIDs, ItemValues, TimeStamps,
                                       Qualities, TransactionID);
    });
}

void XOPCConfiguration::OPCGroupError(const std::string& GroupError)
{
    step([&] { emit m_control.OPCError(toQ(GroupError)); });
}

void XOPCConfiguration::AsyncWriteComplete(int32_t TransactionID)
{
    step([&] {
        emit m_control.Information("Asynchronous Write Complete: Transaction ID = " +
                                   QString::number(TransactionID));
    });
}

void XOPCConfiguration::OPCServerError(const std::string& ServerError)
{
    step([&] { emit m_control.OPCError(toQ(ServerError)); });
}

// The host hears every change of a connection's health and the activity log
// keeps it: "Server 0 connection lost: <reason>".
void XOPCConfiguration::ServerConnectionStateChanged(const std::string& ServerKey, int32_t State,
                                                     const std::string& Reason)
{
    const QString key = toQ(ServerKey);
    const QString reason = toQ(Reason);
    // Example: "Server 3" gives id 3 and the log line "Server 3 connection <state text>"; ":
    // reason" is added only when a reason was given. An unreadable key gives id -1.
    const qint16 serverId = serverIdOfKey(key);
    step([&] { emit m_control.ConnectionStateChanged(serverId, State, reason); });
    step([&] {
        QString line = key + " connection " + toQ(ConnectionStateText(State));
        if (!reason.isEmpty())
            line += ": " + reason;
        m_control.Views().AddLogLine(line);
    });
}

void XOPCConfiguration::ApplyAutoReconnect(bool on)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return;
    for (auto& entry : c->Servers())
        step([&] { entry.value->SetAutoReconnect(on); });
}

// A server announced that it is going away: its groups and then the server
// leave the configuration and the tree, and the host hears of it. The server
// object stays alive until the announcement has returned to it.
void XOPCConfiguration::Shutdown(const std::string& ServerKey, const std::string& Reason)
{
    step([&] {
        const std::shared_ptr<cCollector> c = m_control.CollectorRef();
        // A key no longer held, such as after DisconnectAll, ends the handler without a signal.
        if (!c)
            return;
        const std::shared_ptr<cOPCServer> server = c->ServerByKey(ServerKey);
        if (!server)
            return;
        // The posted task does nothing; its captured copy of server holds the object until the
        // dispatcher has run the task and dropped it.
        Dispatcher::current().post([keep = server] {});
        XOPCViews& views = m_control.Views();
        RemoveServerGroups(*server, ShutdownReason);
        views.ClearList();
        views.ShowNoGroupTitle();
        // The names are read before the disconnect and removal, while the server is still fully in
        // place.
        const QString progId = toQ(server->GetServerName());
        const QString node = toQ(server->GetNodeName());
        server->DisconnectOPCServer(ShutdownReason);
        c->Servers().remove(ServerKey);
        views.RemoveNode(toQ(ServerKey));
        // The signal names the server "Server " plus the text after the key's first blank, so key
        // "Server 4" gives "Server 4"; a key without a blank gives "Server " alone.
        const auto blank = ServerKey.find(' ');
        const std::string number = blank == std::string::npos ? std::string() : ServerKey.substr(blank + 1);
        emit m_control.ServerShutdown(toQ("Server " + number), progId, node, toQ(Reason));
    });
}

void XOPCConfiguration::RemoveServerGroups(cOPCServer& server, const std::string& reason)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    // The group pointers are copied first, so the groups are removed without walking the
    // collection they are being removed from.
    std::vector<std::shared_ptr<cOPCGroup>> groups;
    for (auto& entry : server.GetOPCServerGroupCollection())
        groups.push_back(entry.value);
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        const std::string key = (*it)->GetGroupKey();
        // Each group is the selection while it is removed, and the selection is cleared right
        // after.
        c->SelectedOPCGroup = *it;
        server.RemoveOPCGroup(key, reason);
        m_control.Views().RemoveNode(toQ(key));
        c->SelectedOPCGroup.reset();
    }
}

}  // namespace tagwell
