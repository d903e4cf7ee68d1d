/*
 * Presents an OPC UA server as an automation server object: connecting, reconnecting, server
 * status and item properties, each done by waiting on the client through the shared UaSession's
 * call. The constructor connects first, then builds the UaGroups on the same session, then starts
 * the status watch, because both of those make calls on the connected client. The server status
 * reaches the session from one read and then from a subscription on ServerStatus; a Shutdown state
 * seen there is passed on to the session. Reconnect reuses the session and tries to transfer every
 * group's subscription and the status subscription before making them anew. After Disconnect,
 * Reconnect and the time and state getters throw.
 */
#include "automation/opcua/UaConnection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "automation/opcua/EndpointUrl.h"
#include "automation/opcua/UaBrowser.h"
#include "automation/opcua/KnownStructures.h"
#include "automation/opcua/UaNodeInfo.h"

namespace tagwell::opcua {

namespace {

// The source named in every ComError raised here.
constexpr const char* Source = "OPCServer";
// Used both as the status subscription's publishing interval and as the ServerStatus item's
// sampling interval.
constexpr double StatusInterval = 1000;  // ms between status notifications
// The automation state reported for a lost session and for every UA state without a code of its
// own.
constexpr int32_t Disconnected = 6;

// Property ids as clients pass them in; ids from 100 up describe the item rather than its value.
enum PropertyId : int32_t {
    CanonicalDataType = 1,
    Value = 2,
    Quality = 3,
    Timestamp = 4,
    AccessRights = 5,
    ScanRate = 6,
    EUUnits = 100,
    Description = 101,
    HighEU = 102,
    LowEU = 103,
};

// One row of the property table: the id, the text QueryAvailableProperties reports, and the
// variant type code of the value.
struct PropertyInfo {
    int32_t id;
    const char* description;
    int16_t type;
};

// QueryAvailableProperties lists properties in this order.
constexpr PropertyInfo Properties[] = {
    {CanonicalDataType, "Item Canonical DataType", vtI2},
    {Value, "Item Value", vtVariant},
    {Quality, "Item Quality", vtI2},
    {Timestamp, "Item Timestamp", vtDate},
    {AccessRights, "Item Access Rights", vtI4},
    {ScanRate, "Server Scan Rate", vtR4},
    {EUUnits, "EU Units", vtString},
    {Description, "Item Description", vtString},
    {HighEU, "High EU", vtR8},
    {LowEU, "Low EU", vtR8},
};

// These exist only for nodes with an EU range: other nodes don't list them and get
// OPC_E_INVALID_PID for them.
bool isAnalogOnly(int32_t id) { return id == EUUnits || id == HighEU || id == LowEU; }

// The first numbers of a version text ("2.5.0" -> 2 and 5); 0 where there is none.
int16_t versionPart(const std::string& text, int index)
{
    const char* at = text.c_str();
    // For index 1 of "2.5.0" the loop steps past the first '.', leaving "5.0"; for index 2 of
    // "2.5" no second '.' is found, at turns null and the result is 0.
    for (int i = 0; i < index && at; ++i) {
        at = std::strchr(at, '.');
        if (at)
            ++at;
    }
    // Also covers an empty text, and a text ending in '.' such as "2." asked for index 1.
    if (!at || !*at)
        return 0;
    // strtol stops at the first non-digit, so "5rc1" gives 5 and a text starting with a letter
    // gives 0.
    const long value = std::strtol(at, nullptr, 10);
    // Clamped to the int16_t range: "70000" gives 32767, "-3" gives 0.
    return int16_t(std::clamp<long>(value, 0, std::numeric_limits<int16_t>::max()));
}

}  // namespace

// Running to Test map to 1 to 5; Shutdown and every other state fall to Disconnected (6).
int32_t UaConnection::automationState(opcua::ServerState state)
{
    switch (state) {
    case opcua::ServerState::Running: return 1;
    case opcua::ServerState::Failed: return 2;
    case opcua::ServerState::NoConfiguration: return 3;
    case opcua::ServerState::Suspended: return 4;
    case opcua::ServerState::Test: return 5;
    default: return Disconnected;
    }
}

UaConnection::UaConnection(const std::string& serverName, const std::string& endpointUrl,
                           std::chrono::milliseconds timeout)
    : m_session(std::make_shared<UaSession>(serverName, endpointUrl, timeout))
{
    // Only a weak reference: a loss reported after the session is destroyed is dropped instead of
    // touching it.
    std::weak_ptr<UaSession> weak = m_session;
    m_session->client().setConnectionLostHandler([weak](const ConnectionLoss& loss) {
        if (auto session = weak.lock())
            session->lose(loss.reason);
    });
    connectSession();
    m_groups = std::make_shared<UaGroups>(m_session);
    watchStatus();
}

// The call is labelled with the URL, so a failure names the endpoint.
void UaConnection::connectSession()
{
    const std::string url = m_session->endpointUrl();
    m_session->call<Nothing>("Connect to " + url, [&](auto done) { m_session->client().connect(url, done); });
}

std::string UaConnection::Reconnect()
{
    // Disconnect is final; only a session that was lost may be reconnected.
    if (m_disconnected)
        throw ComError(errors::E_FAIL_, Source, "The server was disconnected");
    UaClient& client = m_session->client();
    if (client.state() != UaClient::State::Disconnected) {
        // A shutdown notice came while the old session still stood, or an
        // earlier attempt got halfway: start from a clean session.
        client.wait<Nothing>([&](auto done) { client.disconnect(done); }, m_session->timeout());
    }
    connectSession();

    // Ids in the order of m_groups->all(), with the status subscription appended last, so index i
    // of the transfer result belongs to group i and index groups.size() to the status watch.
    std::vector<uint32_t> ids;
    for (const auto& group : m_groups->all())
        ids.push_back(group->subscriptionId());
    ids.push_back(m_statusSubscription);
    // sendInitialValues is true, so the items that come over report their current values again.
    const UaResult<std::vector<StatusCode>> transfer = client.wait<std::vector<StatusCode>>(
        [&](auto done) { client.transferSubscriptions(ids, true, done); }, m_session->timeout());
    // A failed call, a short result or a bad status all count as not transferred, and the group is
    // made anew.
    auto transferred = [&](size_t i) { return transfer.ok() && i < transfer.value.size() && transfer.value[i].isGood(); };

    // With three groups of which two came over, taken is 2, made is 1 and the summary starts "2
    // subscriptions taken over, 1 made anew"; the status subscription is counted in neither.
    size_t taken = 0;
    size_t made = 0;
    size_t refused = 0;
    const auto& groups = m_groups->all();
    for (size_t i = 0; i < groups.size(); ++i) {
        transferred(i) ? ++taken : ++made;
        // resume is told whether the subscription came over; the count it returns adds to the
        // refused items.
        refused += groups[i]->resume(transferred(i));
    }
    // The status subscription did not come over: read the status again and subscribe anew, which
    // replaces m_statusSubscription.
    if (!transferred(groups.size()))
        watchStatus();
    // Reached only once the groups and the status watch are set up again.
    m_session->resumed();
    std::string summary = std::to_string(taken) + " subscriptions taken over, " + std::to_string(made) + " made anew";
    if (refused > 0)
        summary += ", " + std::to_string(refused) + " items refused";
    return summary;
}

UaConnection::~UaConnection()
{
    m_session->setShutdownSink(nullptr);
    // A destructor must not let an exception escape, so anything Disconnect throws stops here.
    try {
        Disconnect();
    } catch (...) {
        // Going away: a failed goodbye changes nothing.
    }
}

void UaConnection::watchStatus()
{
    // One read first, so a status is at hand before the first notification arrives.
    m_session->setStatus(m_session->call<opcua::ServerStatus>(
        "Read ServerStatus", [&](auto done) { m_session->client().readServerStatus(done); }));
    SubscriptionParameters parameters;
    parameters.publishingInterval = StatusInterval;
    std::weak_ptr<UaSession> weak = m_session;
    SubscriptionHandlers handlers;
    // Weak again: notifications arriving after the session is gone are dropped.
    handlers.dataChange = [weak](uint32_t, const std::vector<MonitoredItemNotification>& notifications) {
        auto session = weak.lock();
        if (!session)
            return;
        for (const MonitoredItemNotification& n : notifications) {
            // Notifications without a value, or whose value does not decode as ServerStatus, are
            // skipped; the rest update the status in order, so the last one wins.
            if (!n.value.value)
                continue;
            auto status = KnownStructures::serverStatus(*n.value.value);
            if (!status)
                continue;
            session->setStatus(*status);
            // The reason is the server's text, empty when it gave none.
            if (status->state == opcua::ServerState::Shutdown)
                session->shutDown(status->shutdownReason.text.value_or(std::string()));
        }
    };
    const SubscriptionRevision revision = m_session->call<SubscriptionRevision>("CreateSubscription", [&](auto done) {
        m_session->client().createSubscription(parameters, handlers, done);
    });
    // Kept so that Reconnect can ask to transfer it.
    m_statusSubscription = revision.subscriptionId;
    MonitoredItemCreateRequest request;
    request.itemToMonitor = readOf(NodeId(0, nodes::ServerStatus));
    request.parameters.samplingInterval = StatusInterval;
    m_session->call<std::vector<MonitoredItemCreateResult>>("CreateMonitoredItems", [&](auto done) {
        m_session->client().createMonitoredItems(m_statusSubscription, TimestampsToReturn::Both, {request}, done);
    });
}

void UaConnection::Disconnect()
{
    // Runs once; later calls, such as the one from the destructor after an explicit Disconnect,
    // return here.
    if (m_disconnected)
        return;
    m_disconnected = true;
    // m_groups is created only after the first connect succeeded.
    if (m_groups)
        m_groups->closeAll();
    // Only a Connected client gets the goodbye, waiting at most the session timeout.
    if (m_session->client().state() == UaClient::State::Connected)
        m_session->client().wait<Nothing>([&](auto done) { m_session->client().disconnect(done); },
                                          m_session->timeout());
}

// Throws unless the session is connected.
std::shared_ptr<tagwell::OPCGroups> UaConnection::OPCGroups()
{
    m_session->requireConnected(Source);
    return m_groups;
}

std::shared_ptr<OPCBrowser> UaConnection::CreateBrowser()
{
    m_session->requireConnected(Source);
    return std::make_shared<UaBrowser>(m_session);
}

void UaConnection::requireStatus(const char*) const
{
    // Throws only after Disconnect: a lost session still answers from its last known status.
    if (m_disconnected)
        throw ComError(errors::E_FAIL_, Source, "The server was disconnected");
}

double UaConnection::StartTime()
{
    requireStatus("StartTime");
    return UaValues::oleDate(m_session->status().startTime);
}

double UaConnection::CurrentTime()
{
    requireStatus("CurrentTime");
    return UaValues::oleDate(m_session->status().currentTime);
}

double UaConnection::LastUpdateTime()
{
    requireStatus("LastUpdateTime");
    return m_session->lastUpdate();
}

// For "2.5.0" the major version is 2 and the minor version is 5; an absent version text gives 0.
int16_t UaConnection::MajorVersion()
{
    return versionPart(m_session->status().buildInfo.softwareVersion.value_or(""), 0);
}

int16_t UaConnection::MinorVersion()
{
    return versionPart(m_session->status().buildInfo.softwareVersion.value_or(""), 1);
}

int16_t UaConnection::BuildNumber()
{
    return versionPart(m_session->status().buildInfo.buildNumber.value_or(""), 0);
}

std::string UaConnection::VendorInfo()
{
    const BuildInfo& info = m_session->status().buildInfo;
    const std::string maker = info.manufacturerName.value_or("");
    const std::string product = info.productName.value_or("");
    // A space only when both parts are present: "A" and "B" give "A B", "A" and "" give "A".
    return maker.empty() || product.empty() ? maker + product : maker + " " + product;
}

int32_t UaConnection::ServerState()
{
    requireStatus("ServerState");
    // A lost session reports Disconnected, whatever its last status said.
    if (m_session->lost())
        return Disconnected;
    return automationState(m_session->status().state);
}

std::string UaConnection::ServerNode()
{
    const auto url = EndpointUrl::parse(m_session->endpointUrl());
    // Empty when the endpoint URL does not parse.
    return url ? url->host : std::string();
}

UaNodeInfo UaConnection::itemInfo(const std::string& itemId)
{
    m_session->requireConnected(Source);
    const std::optional<NodeId> node = UaNodeInfo::parseItemId(*m_session, itemId);
    // Text that does not parse as a node id, in contrast to a node id the server lacks, which
    // fails below.
    if (!node)
        throw ComError(errors::OPC_E_INVALIDITEMID, Source, "'" + itemId + "' is no node id");
    // One node is fetched, so front() is its info.
    UaNodeInfo info = UaNodeInfo::fetch(*m_session, {*node}, true).front();
    if (!info.status.isGood())
        throw ComError(errors::OPC_E_UNKNOWNITEMID, Source, "The server has no variable '" + itemId + "'");
    return info;
}

void UaConnection::QueryAvailableProperties(const std::string& ItemID, int32_t& Count, OleArray<int32_t>& PropertyIDs,
                                            OleArray<std::string>& Descriptions, OleArray<int16_t>& DataTypes)
{
    const UaNodeInfo info = itemInfo(ItemID);
    std::vector<int32_t> ids;
    std::vector<std::string> texts;
    std::vector<int16_t> types;
    for (const PropertyInfo& p : Properties) {
        if (isAnalogOnly(p.id) && !info.euRange)
            continue;
        ids.push_back(p.id);
        texts.emplace_back(p.description);
        types.push_back(p.type);
    }
    // Count is 7 for a node without an EU range (ids 1 to 6 and 101) and 10 with one; the arrays
    // are one-based.
    Count = int32_t(ids.size());
    PropertyIDs = OleArray<int32_t>::oneBased(std::move(ids));
    Descriptions = OleArray<std::string>::oneBased(std::move(texts));
    DataTypes = OleArray<int16_t>::oneBased(std::move(types));
}

void UaConnection::GetItemProperties(const std::string& ItemID, int32_t Count, const OleArray<int32_t>& PropertyIDs,
                                     OleArray<Variant>& PropertyValues, OleArray<int32_t>& Errors)
{
    // Only the bounds are checked: indexes 1 and Count must exist in PropertyIDs, and Count must
    // be positive.
    if (Count <= 0 || !PropertyIDs.contains(1) || !PropertyIDs.contains(Count))
        throw ComError(errors::E_INVALIDARG_, Source, "The property IDs must run from 1 to " + std::to_string(Count));
    const UaNodeInfo info = itemInfo(ItemID);
    // The value and description of the node, and its units, in one read.
    std::vector<ReadValueId> reads = {readOf(info.nodeId), readOf(info.nodeId, AttributeId::Description)};
    if (info.engineeringUnits)
        reads.push_back(readOf(*info.engineeringUnits));
    const auto values = m_session->call<std::vector<DataValue>>("Read", [&](auto done) {
        // maxAge 0 asks the server for fresh values rather than its cache.
        m_session->client().read(reads, 0, TimestampsToReturn::Both, done);
    });
    // Missing results leave the value, description or units empty instead of failing the call.
    const DataValue value = values.size() > 0 ? values[0] : DataValue{};
    std::string description;
    if (values.size() > 1 && values[1].value)
        description = UaValues::toVariant(*values[1].value).toString();
    std::string units;
    if (values.size() > 2 && values[2].value)
        if (auto eu = KnownStructures::euInformation(*values[2].value))
            units = eu->displayName.text.value_or("");

    auto results = OleArray<Variant>::withBounds(1, Count);
    auto errs = OleArray<int32_t>::withBounds(1, Count);
    // Each requested id fills results[i] or errs[i]; an EU id on a node without an EU range, or an
    // unknown id, gets OPC_E_INVALID_PID.
    for (int32_t i = 1; i <= Count; ++i) {
        const int32_t id = PropertyIDs[i];
        if (isAnalogOnly(id) && !info.euRange) {
            errs[i] = errors::OPC_E_INVALID_PID;
            continue;
        }
        switch (id) {
        case CanonicalDataType: results[i] = Variant(int16_t(info.canonicalType())); break;
        case Value: results[i] = value.value ? UaValues::toVariant(*value.value) : Variant(); break;
        // The quality comes from the read's status, taken as Good when the value carries none.
        case Quality: results[i] = Variant(int16_t(UaValues::quality(value.statusOrGood()))); break;
        case Timestamp: {
            // A value without time stamps (a failed read) has no time: empty, not the zero date.
            const double time = UaValues::timestamp(value);
            results[i] = time != 0 ? Variant::fromDate(time) : Variant();
            break;
        }
        case AccessRights: results[i] = Variant(info.accessRights()); break;
        case ScanRate: results[i] = Variant(float(info.minimumSamplingInterval)); break;
        case EUUnits: results[i] = Variant(units); break;
        case Description: results[i] = Variant(description); break;
        case HighEU: results[i] = Variant(info.euRange->high); break;
        case LowEU: results[i] = Variant(info.euRange->low); break;
        default: errs[i] = errors::OPC_E_INVALID_PID; break;
        }
    }
    PropertyValues = std::move(results);
    Errors = std::move(errs);
}

}  // namespace tagwell::opcua
