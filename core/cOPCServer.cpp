/*
 * Keeps one connection to an OPC server through its automation object and the groups added on it,
 * keyed by group key in m_groups, with indexes from m_groupIndexes. Most public calls go through
 * ReportedCall, which reports a failure under a label and returns false. A loss arrives through
 * ConnectionLost or ServerShutDown and goes to loseConnection: a backend that can reconnect in
 * place only has its groups suspended, otherwise every automation object is released. With
 * auto-reconnect on, a backoff timer runs attemptReconnect, which either reconnects in place or
 * opens a new connection and rebuilds each group. m_connectionLost, m_inPlace, m_rebuilding and
 * m_reconnectTimer carry that state between these calls.
 */
#include "core/cOPCServer.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "core/AutomationCall.h"
#include "core/ErrorReport.h"
#include "core/MGlobal.h"
#include "core/MItems.h"
#include "core/OPCKeys.h"
#include "core/cOPCBrowser.h"
#include "core/cOPCGroup.h"

namespace tagwell {

namespace {

// Source name given to the errors thrown here.
constexpr const char* Source = "cOPCServer";
// A reason equal to this text makes DisconnectOPCServer and RemoveOPCGroup skip their calls to the
// server.
constexpr const char* ShutdownReason = "ServerShutdown";
// Defaults given to the groups object right after a connection is made.
constexpr bool NewGroupsActive = true;
constexpr int32_t NewGroupsUpdateRate = 100;
constexpr float NewGroupsDeadBand = 0;

// Formats a code as 8 hex digits, e.g. -2147023174 gives "0x800706BA"; 16 chars hold the 10
// characters and the terminator.
std::string errorText(int32_t error)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(error));
    return text;
}

// Whole milliseconds as seconds with one decimal, e.g. 2500 ms gives "2.5 s".
std::string secondsText(std::chrono::milliseconds wait)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", double(wait.count()) / 1000.0);
    return text;
}

// A name in braces, such as "{...}", is connected by class id and not by name; even "{}" counts.
bool isClassIdText(const std::string& name)
{
    return name.size() >= 2 && name.front() == '{' && name.back() == '}';
}

}  // namespace

// An unconnected automation object exists from the start, so openConnection has one to connect.
cOPCServer::cOPCServer() : m_server(std::make_unique<OPCServer>()) {}

// The timer is stopped first, so no attempt runs on a dying object; failures while removing groups
// or disconnecting are ignored.
cOPCServer::~cOPCServer()
{
    stopReconnect();
    // AutomationCall returns a nonzero code on failure, which the empty branch discards.
    if (m_automationGroups && AutomationCall([&] {
            if (m_automationGroups->Count() > 0)
                m_automationGroups->RemoveAll();
        }) != 0) {
        // The server may already be gone; there is nobody left to tell.
    }
    m_groups.clearFromLast();
    // The event sink is detached before the disconnect, so nothing calls back into this object
    // while it is destroyed.
    if (m_server) {
        m_server->setEventSink(nullptr);
        AutomationCall([&] {
            if (m_server->isConnected())
                m_server->Disconnect();
        });
        m_server.reset();
    }
}

// While the connection is lost, and also during a rebuild, every call through here throws
// RPC_S_SERVER_UNAVAILABLE, so reported calls fail with that code; openConnection uses m_server
// directly and so still works then.
OPCServer& cOPCServer::server()
{
    if (m_connectionLost)
        throw ComError(errors::RPC_S_SERVER_UNAVAILABLE_, "cOPCServer",
                       "The connection to the server is lost");
    if (!m_server)
        throw ComError(errors::ObjectVariableNotSet, Source,
                       "The server object was released by a disconnect");
    return *m_server;
}

// Same rule as server(); the groups object exists only between openConnection and a disconnect or
// loss.
OPCGroups& cOPCServer::automationGroups()
{
    if (m_connectionLost)
        throw ComError(errors::RPC_S_SERVER_UNAVAILABLE_, "cOPCServer",
                       "The connection to the server is lost");
    if (!m_automationGroups)
        throw ComError(errors::ObjectVariableNotSet, Source,
                       "The server is not connected");
    return *m_automationGroups;
}

// A failed connect is reported and returns false; true also needs the object to outlive the
// owner's csConnected handler.
bool cOPCServer::ConnectOPCServer(const std::string& ServerName, const std::string& ServerKey,
                                  int16_t ServerIndex, const std::string& NodeName)
{
    // Each report below may lead the owner to drop this server.
    const std::shared_ptr<cOPCServer> keepAlive = weak_from_this().lock();
    m_serverName = ServerName;
    m_serverIndex = ServerIndex;
    m_serverKey = ServerKey;

    const std::string localName = MGlobal::GetLocalComputerName();
    // An empty NodeName or the local computer's name means local, and m_node then holds the local
    // name.
    m_isLocal = NodeName.empty() || NodeName == localName;
    m_node = m_isLocal ? localName : NodeName;

    const bool connected = ReportedCall(*this, "Connect", [&] { openConnection(); });
    if (!connected)
        return false;
    // Failures of these setters are reported but do not fail the connect.
    SetDefaultGroupIsActive(NewGroupsActive);
    SetDefaultGroupUpdateRate(NewGroupsUpdateRate);
    SetDefaultGroupDeadBand(NewGroupsDeadBand);
    const auto alive = std::weak_ptr<char>(m_alive);
    notifyState(csConnected, {});
    return !alive.expired();
}

// Throws on any failure, so callers wrap it; a missing automation object, released by a
// disconnect, is made anew first.
void cOPCServer::openConnection()
{
    if (!m_server)
        m_server = std::make_unique<OPCServer>();
    OPCServer& automation = *m_server;
    // The sink is set before connecting, so events raised during the connect reach this object.
    automation.setEventSink(this);
    if (isClassIdText(m_serverName))
        automation.ConnectByClassId(m_serverName, m_node);
    else
        automation.Connect(m_serverName, m_node);
    m_automationGroups = automation.OPCGroups();
}

// Turning auto-reconnect on while lost starts a timer only if no rebuild is running and none is
// pending; turning it off cancels a pending one.
void cOPCServer::SetAutoReconnect(bool AutoReconnect)
{
    m_autoReconnect = AutoReconnect;
    if (!AutoReconnect)
        stopReconnect();
    else if (m_connectionLost && !m_rebuilding && !m_reconnectTimer)
        scheduleReconnect();
}

// Drops the automation side of the connection: the groups' and items'
// automation objects, the groups object and the server object, which is
// replaced by a fresh unconnected one for the next attempt.
void cOPCServer::releaseConnection()
{
    // Groups let go of their automation objects before the groups object and the server object
    // they came from.
    for (auto& entry : m_groups)
        entry.value->ReleaseOPCGroupForLostConnection();
    m_automationGroups.reset();
    if (m_server) {
        m_server->setEventSink(nullptr);
        AutomationCall([&] {
            if (m_server->isConnected())
                m_server->Disconnect();
        });
        // The loss may be reported from inside the old object: it goes once
        // that report has returned.
        Dispatcher::current().post([old = std::shared_ptr<OPCServer>(std::move(m_server))] {});
    }
    // The fresh object is what the next openConnection connects.
    m_server = std::make_unique<OPCServer>();
}

// Returns false only if an owner's handler ended this object; a second loss before recovery does
// nothing and returns true.
bool cOPCServer::loseConnection(const std::string& reason)
{
    if (m_connectionLost)
        return true;  // one loss is handled once
    m_connectionLost = true;
    // In-place recovery depends on the backend's CanReconnect at the moment of the loss.
    m_inPlace = m_server && m_server->CanReconnect();
    if (m_inPlace) {
        for (auto& entry : m_groups)
            entry.value->SuspendOPCGroupForLostConnection();
    } else {
        releaseConnection();
    }
    const auto alive = std::weak_ptr<char>(m_alive);
    // A copy of the group pointers, so handlers run by MarkCommunicationLost may change m_groups
    // without breaking the loop, and each group stays alive.
    std::vector<std::shared_ptr<cOPCGroup>> groups;
    for (auto& entry : m_groups)
        groups.push_back(entry.value);
    // Every group is marked with the same date.
    const double date = Dispatcher::current().currentDate();
    for (const auto& group : groups) {
        AutomationCall([&] { group->MarkCommunicationLost(date); });
        if (alive.expired())
            return false;
    }
    return notifyState(csLost, reason);
}

// The key is copied because the handler may drop this server; a failure in the handler is caught
// by AutomationCall, and the return says whether m_alive is still there.
bool cOPCServer::notifyState(ConnectionState state, const std::string& reason)
{
    const auto alive = std::weak_ptr<char>(m_alive);
    if (IServerCallback* owner = MItems::ResolveOwner(m_owner)) {
        const std::string key = m_serverKey;
        AutomationCall([&] { owner->ServerConnectionStateChanged(key, state, reason); });
    }
    return !alive.expired();
}

// Cancels any pending timer, so at most one is pending; returns the backoff's delay for the
// caller's message.
std::chrono::milliseconds cOPCServer::scheduleReconnect()
{
    stopReconnect();
    const std::chrono::milliseconds wait = m_backoff.nextDelay();
    m_reconnectTimer = Dispatcher::current().startTimer(wait, [this] { attemptReconnect(); });
    return wait;
}

// Zero means no timer; the id is cleared before the timer is stopped.
void cOPCServer::stopReconnect()
{
    if (m_reconnectTimer)
        Dispatcher::current().stopTimer(std::exchange(m_reconnectTimer, 0));
}

// Timers are stopped on entry, so each attempt runs once; nothing is done if the loss ended or a
// rebuild is running.
void cOPCServer::attemptReconnect()
{
    stopReconnect();
    if (!m_connectionLost || m_rebuilding)
        return;
    if (m_inPlace)
        return reconnectInPlace();
    const std::shared_ptr<cOPCServer> keepAlive = weak_from_this().lock();
    std::vector<std::shared_ptr<cOPCGroup>> groups;
    for (auto& entry : m_groups)
        groups.push_back(entry.value);
    // Groups whose rebuild refused items, each with its refusals, reported only after the rebuild
    // succeeds.
    std::vector<std::pair<std::shared_ptr<cOPCGroup>, std::vector<cOPCGroup::Refusal>>> refused;
    int32_t itemCount = 0;
    int32_t refusedCount = 0;
    // Nobody is called while the connection is rebuilt, and the object still
    // counts as lost meanwhile, so that nothing reaches the half-made one.
    m_rebuilding = true;
    const int32_t error = AutomationCall([&] {
        openConnection();
        for (const auto& group : groups) {
            std::vector<cOPCGroup::Refusal> refusals = group->RebuildOPCGroup(*m_automationGroups);
            const auto groupItems = int32_t(group->GetOPCGroupItemsCollection().count());
            // A group with 10 items and 2 refusals adds 8 to itemCount and 2 to refusedCount.
            itemCount += groupItems - int32_t(refusals.size());
            refusedCount += int32_t(refusals.size());
            if (!refusals.empty())
                refused.emplace_back(group, std::move(refusals));
        }
    });
    m_rebuilding = false;
    // Any failure leaves a fresh unconnected server object and schedules the next attempt with a
    // longer delay.
    if (error != 0) {
        releaseConnection();
        attemptFailed(error);
        return;
    }
    // Cleared before the refusals are reported, so reports and handlers see a live connection.
    m_connectionLost = false;
    m_failedAttempts = 0;
    m_backoff.reset();
    const auto alive = std::weak_ptr<char>(m_alive);
    for (const auto& [group, refusals] : refused) {
        for (const cOPCGroup::Refusal& refusal : refusals) {
            group->DisplayOPC_COM_ErrorValue("Add Item", refusal.Error);
            if (alive.expired())
                return;
        }
    }
    // E.g. "3 groups and 25 items rebuilt, 2 items refused".
    std::string summary = std::to_string(groups.size()) + " groups and " + std::to_string(itemCount) +
                          " items rebuilt";
    if (refusedCount > 0)
        summary += ", " + std::to_string(refusedCount) + " items refused";
    notifyState(csReconnected, summary);
}

// The timer starts before the owner hears of the failure, so its handler can still cancel it;
// message e.g. "Attempt 2 failed (0x800706BA); next in 2.5 s".
void cOPCServer::attemptFailed(int32_t error)
{
    ++m_failedAttempts;
    const std::chrono::milliseconds wait = scheduleReconnect();
    notifyState(csReconnecting, "Attempt " + std::to_string(m_failedAttempts) + " failed (" +
                                    errorText(error) + "); next in " + secondsText(wait));
}

// The automation objects stayed in place, so only the backend's Reconnect runs; its returned text
// ends the summary.
void cOPCServer::reconnectInPlace()
{
    const std::shared_ptr<cOPCServer> keepAlive = weak_from_this().lock();
    std::string how;
    // As for a rebuild: the object counts as lost until the backend is done.
    m_rebuilding = true;
    const int32_t error = AutomationCall([&] { how = m_server->Reconnect(); });
    m_rebuilding = false;
    if (error != 0)
        return attemptFailed(error);
    m_connectionLost = false;
    m_inPlace = false;
    m_failedAttempts = 0;
    m_backoff.reset();
    // Groups resume only after Reconnect succeeded; a failure keeps them suspended for the next
    // attempt.
    size_t itemCount = 0;
    for (auto& entry : m_groups) {
        entry.value->ResumeOPCGroupAfterReconnect();
        itemCount += entry.value->GetOPCGroupItemsCollection().count();
    }
    notifyState(csReconnected, std::to_string(m_groups.count()) + " groups and " + std::to_string(itemCount) +
                                   " items back (" + how + ")");
}

// Stops any pending attempt; returns true when there was nothing to disconnect at the server.
bool cOPCServer::DisconnectOPCServer(const std::string& Reason)
{
    stopReconnect();
    if (m_connectionLost) {
        // Nothing is left at the server: the waiting ends here.
        m_connectionLost = false;
        m_inPlace = false;
        releaseConnection();
        // No server object is left; a later openConnection makes a new one.
        m_server.reset();
        return true;
    }
    // A server that is shutting down is not called.
    if (Reason == ShutdownReason)
        return true;
    // If Disconnect throws, the sink and objects are kept and the failure is reported.
    return ReportedCall(*this, "Disconnect", [&] {
        server().Disconnect();
        m_server->setEventSink(nullptr);
        m_server.reset();
        m_automationGroups.reset();
    });
}

// A missing node is passed as an empty string; ServerList changes only on success.
void cOPCServer::GetOPCServerList(OleArray<std::string>& ServerList,
                                  const std::optional<std::string>& NodeName)
{
    ReportedCall(*this, "Get OPC Server List",
                 [&] { ServerList = server().GetOPCServers(NodeName.value_or(std::string())); });
}

// Available properties are queried first, then their values for the same ids; outputs are assigned
// only after both calls succeed, so a failure leaves them untouched.
bool cOPCServer::GetAvailableProperties(const std::string& QueryItemID, int32_t& Return_Count,
                                        OleArray<int32_t>& Return_PropertyIDs,
                                        OleArray<std::string>& Return_Descriptions,
                                        OleArray<int16_t>& Return_DataTypes,
                                        OleArray<Variant>& Return_Data)
{
    return ReportedCall(*this, "Get Available Properties", [&] {
        int32_t count = 0;
        OleArray<int32_t> ids;
        OleArray<std::string> descriptions;
        OleArray<int16_t> types;
        server().QueryAvailableProperties(QueryItemID, count, ids, descriptions, types);
        OleArray<Variant> values;
        OleArray<int32_t> perPropertyErrors;  // not examined: a value that failed stays empty
        server().GetItemProperties(QueryItemID, count, ids, values, perPropertyErrors);
        Return_Count = count;
        Return_PropertyIDs = std::move(ids);
        Return_Descriptions = std::move(descriptions);
        Return_DataTypes = std::move(types);
        Return_Data = std::move(values);
    });
}

// out is written only when read succeeds; label names the report of a failure.
template <class Value, class Read>
bool cOPCServer::readProperty(const char* label, Value& out, Read read)
{
    return ReportedCall(*this, label, [&] { out = read(server()); });
}

// Each getter below returns false, with its output unchanged, after a reported failure.
bool cOPCServer::GetServerState(int32_t& ServerState)
{
    return readProperty("ServerState", ServerState, [](OPCServer& s) { return s.ServerState(); });
}

bool cOPCServer::GetVendorInfo(std::string& VendorInfo)
{
    return readProperty("VendorInfo", VendorInfo, [](OPCServer& s) { return s.VendorInfo(); });
}

bool cOPCServer::GetStartTime(double& StartTime)
{
    return readProperty("StartTime", StartTime, [](OPCServer& s) { return s.StartTime(); });
}

bool cOPCServer::GetCurrentTime(double& CurrentTime)
{
    return readProperty("CurrentTime", CurrentTime, [](OPCServer& s) { return s.CurrentTime(); });
}

bool cOPCServer::GetLastUpdateTime(double& LastUpdateTime)
{
    return readProperty("LastUpdate", LastUpdateTime,
                        [](OPCServer& s) { return s.LastUpdateTime(); });
}

bool cOPCServer::GetMajorVersion(int16_t& MajorVersion)
{
    return readProperty("MajorVersion", MajorVersion, [](OPCServer& s) { return s.MajorVersion(); });
}

bool cOPCServer::GetMinorVersion(int16_t& MinorVersion)
{
    return readProperty("MinorVersion", MinorVersion, [](OPCServer& s) { return s.MinorVersion(); });
}

bool cOPCServer::GetBuildNumber(int16_t& BuildNumber)
{
    return readProperty("BuildNumber", BuildNumber, [](OPCServer& s) { return s.BuildNumber(); });
}

// Setters of the groups object's defaults; they fail while the connection is lost or not made.
bool cOPCServer::SetDefaultGroupIsActive(bool IsActive)
{
    return ReportedCall(*this, "DefaultGroupIsActive",
                        [&] { automationGroups().SetDefaultGroupIsActive(IsActive); });
}

bool cOPCServer::SetDefaultGroupUpdateRate(int32_t UpdateRate)
{
    return ReportedCall(*this, "SetDefaultGroupUpdateRate",
                        [&] { automationGroups().SetDefaultGroupUpdateRate(UpdateRate); });
}

bool cOPCServer::SetDefaultGroupDeadBand(float DeadBand)
{
    return ReportedCall(*this, "SetDefaultGroupDeadBand",
                        [&] { automationGroups().SetDefaultGroupDeadband(DeadBand); });
}

bool cOPCServer::SetDefaultGroupTimeBias(int32_t TimeBias)
{
    return ReportedCall(*this, "DefaultGroupTimeBias",
                        [&] { automationGroups().SetDefaultGroupTimeBias(TimeBias); });
}

// Getters leave their output unchanged after a reported failure.
bool cOPCServer::GetDefaultGroupIsActive(bool& IsActive)
{
    return ReportedCall(*this, "GetDefaultGroupIsActive",
                        [&] { IsActive = automationGroups().DefaultGroupIsActive(); });
}

bool cOPCServer::GetDefaultGroupUpdateRate(int32_t& UpdateRate)
{
    return ReportedCall(*this, "GetDefaultGroupUpdateRate",
                        [&] { UpdateRate = automationGroups().DefaultGroupUpdateRate(); });
}

bool cOPCServer::GetDefaultGroupDeadBand(float& DeadBand)
{
    return ReportedCall(*this, "GetDefaultGroupDeadBand",
                        [&] { DeadBand = automationGroups().DefaultGroupDeadband(); });
}

// The settings go in as the groups object's defaults just before Add, which takes only a name;
// failures of these setters are reported but do not stop the addition.
bool cOPCServer::AddOPCGroup(std::string& GroupName, int32_t UpdateRate, float DeadBand,
                             bool ActiveState, bool SubscribedState, std::string& GroupKey)
{
    // Each report below may lead the owner to drop this server; the clean-up
    // after a failure still needs it.
    const std::shared_ptr<cOPCServer> keepAlive = weak_from_this().lock();
    SetDefaultGroupTimeBias(0);
    SetDefaultGroupIsActive(ActiveState);
    SetDefaultGroupUpdateRate(UpdateRate);
    SetDefaultGroupDeadBand(DeadBand);

    std::shared_ptr<OPCGroup> added;
    int32_t index = 0;
    const bool ok = ReportedCall(*this, "Add Group", [&] {
        added = automationGroups().Add(GroupName);
        // An empty name takes the server's name for the group, and failing that the key.
        std::string name = GroupName.empty() ? added->Name() : GroupName;
        index = m_groupIndexes.allocate();
        // An index above MaximumGroupIndex is refused, and the clean-up below releases it.
        if (index > MaximumGroupIndex)
            throw ComError(errors::Overflow, Source, "Overflow");
        std::string key = OPCKeys::GroupKey(int16_t(index), m_serverIndex);
        if (name.empty())
            name = key;
        auto group = std::make_shared<cOPCGroup>();
        group->SetOPCGroup(added, name, key, int16_t(index), SubscribedState);
        // Kept so a rebuild after a loss can make the group again with the same settings.
        group->SetRebuildSettings({UpdateRate, DeadBand, ActiveState, SubscribedState, 0});
        m_groups.add(key, std::move(group));
        // GroupName and GroupKey change only once the group is in m_groups.
        GroupName = std::move(name);
        GroupKey = std::move(key);
    });
    // index stays 0 unless allocated, and added is set only once the server added the group.
    if (!ok) {
        // Leave nothing behind at the server that a retry would trip over.
        if (index)
            m_groupIndexes.release(index);
        if (added)
            AutomationCall([&] { automationGroups().Remove(added->Name()); });
    }
    return ok;
}

// An unknown key is reported as InvalidProcedureCall; a failed removal at the server leaves the
// group, its key and its index in place.
bool cOPCServer::RemoveOPCGroup(const std::string& GroupKey, const std::string& Reason)
{
    return ReportedCall(*this, "Remove Group", [&] {
        std::shared_ptr<cOPCGroup>* group = m_groups.find(GroupKey);
        if (!group)
            throw ComError(errors::InvalidProcedureCall, Source,
                           "No group with the key '" + GroupKey + "'");
        // Shutdown drops the groups object without calling the server; a lost, released connection
        // has nothing left to remove at the server.
        if (Reason == ShutdownReason)
            m_automationGroups.reset();
        else if (!m_connectionLost)
            automationGroups().Remove((*group)->GetGroupName());
        else if (m_inPlace && m_automationGroups)  // kept for the reconnect: it goes now
            AutomationCall([&] { m_automationGroups->Remove((*group)->GetGroupName()); });
        // The index goes back for reuse only once the server side is dealt with.
        m_groupIndexes.release((*group)->GetGroupIndex());
        m_groups.remove(GroupKey);
    });
}

// A server that gives no browser leaves Browser null and still returns true.
bool cOPCServer::GetServerBrowseObject(std::shared_ptr<cOPCBrowser>& Browser)
{
    return ReportedCall(*this, "Browser Object", [&] {
        std::shared_ptr<OPCBrowser> automationBrowser = server().CreateBrowser();
        Browser.reset();
        if (!automationBrowser)
            return;
        auto browser = std::make_shared<cOPCBrowser>();
        browser->SetBrowserObject(std::move(automationBrowser));
        Browser = std::move(browser);
    });
}

// Not reported: while lost or unconnected, server() throws to the caller.
std::string cOPCServer::GetServerNameFromServer() { return server().ServerName(); }
std::string cOPCServer::GetNodeName() { return server().ServerNode(); }

// The report text goes to the owner's OPCServerError if an owner resolves.
void cOPCServer::DisplayOPC_COM_ErrorValue(const std::string& OPC_Function, int32_t ErrorCode)
{
    const std::shared_ptr<cOPCServer> keepAlive = weak_from_this().lock();
    ErrorReport::Report(ErrorReport::Reporter::Server, OPC_Function, ErrorCode,
                        [&](const std::string& text) {
                            if (IServerCallback* owner = MItems::ResolveOwner(m_owner))
                                owner->OPCServerError(text);
                        });
}

// With auto-reconnect, a shutdown is handled as a connection loss and retried.
void cOPCServer::ServerShutDown(const std::string& Reason)
{
    if (m_autoReconnect) {
        ConnectionLost(Reason);
        return;
    }
    // The owner drops the server in its handler, and may fail there: the
    // event comes from the server's loop, which nothing may escape to.
    const std::shared_ptr<cOPCServer> keepAlive = weak_from_this().lock();
    // Copies keep the texts valid even if the owner's handler ends this object.
    const std::string serverKey = m_serverKey;
    const std::string reason = Reason;
    if (IServerCallback* owner = MItems::ResolveOwner(m_owner)) {
        try {
            owner->Shutdown(serverKey, reason);
        } catch (...) {
            // Nobody else is told: the server is going away either way.
        }
    }
}

// Stops if loseConnection says the object is gone; a reconnect is scheduled only if the owner's
// handlers left it lost and started no timer themselves.
void cOPCServer::ConnectionLost(const std::string& Reason)
{
    if (m_connectionLost)
        return;
    const std::shared_ptr<cOPCServer> keepAlive = weak_from_this().lock();
    if (!loseConnection(Reason))
        return;
    if (m_autoReconnect && m_connectionLost && !m_reconnectTimer)
        scheduleReconnect();
}

}  // namespace tagwell
