/*
 * Runs one automation group over one OPC UA subscription. create makes the group with its item
 * collection and then the subscription, whose handlers hold only weak pointers and ignore a closed
 * group. Values from the subscription (transaction id 0) and from reads made for a refresh or
 * after lost notifications all pass through onDataChange, which updates the items and raises one
 * DataChange with one-based arrays of the active items. Writes pass through prepareWrite, which
 * maps handles to items and converts values, then go out as one Write whose per-item statuses are
 * mapped back to rows. Most public members first call check, so a removed group or a lost
 * connection fails before any request.
 */
#include "automation/opcua/UaGroup.h"

#include "automation/GroupSettingsCheck.h"
#include "automation/OPCGroupEvents.h"
#include "automation/opcua/UaItems.h"
#include "platform/Dispatcher.h"

namespace tagwell::opcua {

namespace {
// The source named in every ComError this group throws.
constexpr const char* Source = "OPCGroup";
// MaxAge for a refresh from the cache: whatever the server holds.
constexpr double CacheMaxAge = 1e9;

// The arrays of one DataChange or AsyncWriteComplete.
struct Rows {
    // The four vectors grow together, so index k of each describes the same item.
    std::vector<int32_t> handles;
    std::vector<Variant> values;
    std::vector<int32_t> qualities;
    std::vector<double> times;
};
}  // namespace

// Index k of all three vectors belongs to one write, so the k-th status of the Write answer lands
// in errs at rows[k].
struct UaGroup::WriteBatch {
    std::vector<WriteValue> writes;
    std::vector<int32_t> rows;          // the automation row of each write
    std::vector<int32_t> clientHandles;  // of each write
};

UaGroup::UaGroup(std::shared_ptr<UaSession> session, std::string name, const Settings& settings)
    : m_session(std::move(session)), m_name(std::move(name)), m_settings(settings)
{
}

// The constructor is private, so the group is made with new directly inside a shared_ptr; only
// then can UaItems be handed the group and subscribe take weak_from_this. If subscribe throws, the
// new group is dropped and the ComError reaches the caller.
std::shared_ptr<UaGroup> UaGroup::create(std::shared_ptr<UaSession> session, std::string name,
                                         const Settings& settings)
{
    std::shared_ptr<UaGroup> group(new UaGroup(session, std::move(name), settings));
    group->m_items = std::make_shared<UaItems>(session, group);
    group->subscribe();
    return group;
}

void UaGroup::subscribe()
{
    // The requested rate is first revised locally, and publishing starts enabled only for an
    // active group.
    SubscriptionParameters parameters;
    parameters.publishingInterval = GroupSettingsCheck::revisedUpdateRate(m_settings.updateRate);
    parameters.publishingEnabled = m_settings.active;
    std::weak_ptr<UaGroup> weak = weak_from_this();
    SubscriptionHandlers handlers;
    // A weak pointer keeps a pending notification from holding the group alive; subscription
    // changes always arrive as transaction 0.
    handlers.dataChange = [weak](uint32_t, const std::vector<MonitoredItemNotification>& notifications) {
        if (auto self = weak.lock(); self && !self->m_closed)
            self->onDataChange(notifications, 0);
    };
    handlers.notificationsLost = [weak](uint32_t) {
        if (auto self = weak.lock(); self && !self->m_closed)
            self->readLostValues();
    };
    const SubscriptionRevision revision = m_session->call<SubscriptionRevision>("CreateSubscription", [&](auto done) {
        m_session->client().createSubscription(parameters, handlers, done);
    });
    m_subscriptionId = revision.subscriptionId;
    // The server's revised interval replaces the stored rate, truncated to whole milliseconds: a
    // revision of 250.5 is kept as 250.
    m_settings.updateRate = int32_t(revision.publishingInterval);
}

size_t UaGroup::resume(bool transferred)
{
    // A transferred subscription keeps its id and monitored items, and a closed group must not
    // subscribe again, so neither case has work or refused items.
    if (m_closed || transferred)
        return 0;
    // If the server refuses the new subscription, subscribe throws before any item is monitored
    // again.
    subscribe();
    return m_items->monitorAgain(*this);
}

UaGroup::~UaGroup() = default;

void UaGroup::check(const char*) const
{
    // The member name is not used; a removed group fails with E_FAIL before the session is asked
    // whether it is connected.
    if (m_closed)
        throw ComError(errors::E_FAIL_, Source, "The group was removed");
    m_session->requireConnected(Source);
}

void UaGroup::close()
{
    // A second close does nothing, so Remove and RemoveAll may both reach the same group.
    if (m_closed)
        return;
    m_closed = true;
    // Clearing the sink first means no completion or notification that arrives later raises an
    // event.
    m_sink = nullptr;
    // With a lost session there is nothing to delete on the server; otherwise the delete is sent
    // and its result ignored.
    if (!m_session->lost()) {
        const uint32_t id = m_subscriptionId;
        m_session->client().deleteSubscriptions({id}, [](auto) {});
    }
    m_items->clear();
}

std::shared_ptr<tagwell::OPCItems> UaGroup::OPCItems()
{
    check("OPCItems");
    return m_items;
}

MonitoringParameters UaGroup::monitoring(const UaItem& item) const
{
    MonitoringParameters parameters;
    // The monitored item's client handle is the item's server handle, which onDataChange looks up
    // in m_items to find the item again.
    parameters.clientHandle = uint32_t(item.serverHandle());
    parameters.samplingInterval = m_settings.updateRate;
    // The ranges are known whenever the dead band is set (see SetDeadBand and
    // UaItems::AddItems).
    if (m_settings.deadband > 0 && item.info().euRange) {
        // A percent dead band is measured against the EURange: 10 with a range of 0 to 200 reports
        // only changes larger than 20 units.
        DataChangeFilter filter;
        filter.deadbandType = DeadbandType::Percent;
        filter.deadbandValue = m_settings.deadband;
        parameters.filter = filter;
    }
    return parameters;
}

void UaGroup::setMonitoring(const std::vector<UaItem*>& items, bool active)
{
    check("IsActive");
    std::vector<uint32_t> ids;
    // The statuses come back in the order of these ids.
    for (UaItem* item : items)
        ids.push_back(item->monitoredItemId());
    const auto results = m_session->call<std::vector<StatusCode>>("SetMonitoringMode", [&](auto done) {
        m_session->client().setMonitoringMode(m_subscriptionId, active ? MonitoringMode::Reporting
                                                                       : MonitoringMode::Disabled, ids, done);
    });
    // The first bad status is thrown; items earlier in the list may already have switched mode.
    for (const StatusCode& status : results)
        if (!status.isGood())
            throw ComError(UaValues::itemError(status), Source, "SetMonitoringMode failed: " + status.name());
}

void UaGroup::SetIsActive(bool active)
{
    check("IsActive");
    const auto results = m_session->call<std::vector<StatusCode>>("SetPublishingMode", [&](auto done) {
        m_session->client().setPublishingMode(active, {m_subscriptionId}, done);
    });
    // An empty answer counts as success; the stored flag changes only after the server has
    // accepted the mode.
    if (!results.empty() && !results.front().isGood())
        throw ComError(errors::E_FAIL_, Source, "SetPublishingMode failed: " + results.front().name());
    // Only a real change of state resets every item's delivery, through forgetDelivery.
    if (active != m_settings.active)
        for (const auto& [handle, item] : m_items->all())
            item->forgetDelivery();
    m_settings.active = active;
}

void UaGroup::modifyItems(const std::vector<UaItem*>& items)
{
    if (items.empty())
        return;
    std::vector<MonitoredItemModifyRequest> requests;
    // Each request carries the parameters recomputed under the current settings, so a new rate or
    // dead band reaches every listed item.
    for (UaItem* item : items)
        requests.push_back(MonitoredItemModifyRequest{item->monitoredItemId(), monitoring(*item)});
    m_session->call<std::vector<MonitoredItemModifyResult>>("ModifyMonitoredItems", [&](auto done) {
        m_session->client().modifyMonitoredItems(m_subscriptionId, TimestampsToReturn::Both, requests, done);
    });
}

void UaGroup::SetUpdateRate(int32_t milliseconds)
{
    check("UpdateRate");
    SubscriptionParameters parameters;
    parameters.publishingInterval = GroupSettingsCheck::revisedUpdateRate(milliseconds);
    parameters.publishingEnabled = m_settings.active;
    const SubscriptionRevision revision = m_session->call<SubscriptionRevision>("ModifySubscription", [&](auto done) {
        m_session->client().modifySubscription(m_subscriptionId, parameters, done);
    });
    // The rate must be stored before modifyItems, because monitoring reads it as every item's
    // sampling interval.
    m_settings.updateRate = int32_t(revision.publishingInterval);
    std::vector<UaItem*> all;
    for (const auto& [handle, item] : m_items->all())
        all.push_back(item.get());
    modifyItems(all);
}

void UaGroup::SetDeadBand(float percent)
{
    check("DeadBand");
    const float deadband = GroupSettingsCheck::checkedDeadband(percent);
    std::vector<UaNodeInfo*> infos;
    for (const auto& [handle, item] : m_items->all())
        infos.push_back(&item->info());
    // Ranges are fetched only for a positive dead band; if fetching throws, the stored dead band
    // stays unchanged.
    if (deadband > 0)
        UaNodeInfo::fetchRanges(*m_session, infos);
    // Stored before modifyItems, since monitoring reads it; with 0, the analog items have their
    // filter removed.
    m_settings.deadband = deadband;
    std::vector<UaItem*> analog;
    for (const auto& [handle, item] : m_items->all())
        if (item->info().euRange)
            analog.push_back(item.get());
    modifyItems(analog);
}

void UaGroup::onDataChange(const std::vector<MonitoredItemNotification>& notifications, int32_t transactionId)
{
    Rows rows;
    for (const MonitoredItemNotification& n : notifications) {
        UaItem* item = m_items->find(int32_t(n.clientHandle));
        // A handle no longer in m_items belongs to an item removed while the notification was
        // under way.
        if (!item)
            continue;
        // Subscription values go through delivered, values read for a refresh through receive.
        if (transactionId == 0)
            item->delivered(n.value);
        else
            item->receive(n.value);
        // An inactive item still takes its new value but is not raised.
        if (!item->active())
            continue;
        rows.handles.push_back(item->ClientHandle());
        rows.values.push_back(item->value());
        rows.qualities.push_back(item->Quality());
        rows.times.push_back(item->TimeStamp());
    }
    if (rows.handles.empty())
        return;
    // The update time is recorded even when the checks below raise no event.
    m_session->touch(Dispatcher::current().currentDate());
    // A refresh is raised whether or not the group is subscribed: it was asked for.
    if (!m_sink || (transactionId == 0 && (!m_subscribed || !m_settings.active)))
        return;
    auto self = shared_from_this();  // the sink may remove this group
    const auto count = int32_t(rows.handles.size());
    m_sink->DataChange(transactionId, count, OleArray<int32_t>::oneBased(std::move(rows.handles)),
                       OleArray<Variant>::oneBased(std::move(rows.values)),
                       OleArray<int32_t>::oneBased(std::move(rows.qualities)),
                       OleArray<double>::oneBased(std::move(rows.times)));
}

UaGroup::WriteBatch UaGroup::prepareWrite(int32_t count, const OleArray<int32_t>& handles,
                                          const OleArray<Variant>& values, OleArray<int32_t>& errs)
{
    // Both arrays must hold elements 1 and count; count 0 or less is refused before any row is
    // looked at.
    if (count <= 0 || !handles.contains(1) || !handles.contains(count) || !values.contains(1) ||
        !values.contains(count))
        throw ComError(errors::E_INVALIDARG_, Source, "The arrays must hold elements 1 to " + std::to_string(count));
    errs = OleArray<int32_t>::withBounds(1, count);
    WriteBatch batch;
    for (int32_t i = 1; i <= count; ++i) {
        UaItem* item = m_items->find(handles[i]);
        // Unknown handles and values that do not convert fail only their own row: with three rows
        // and an unknown handle in row 2, the batch holds rows 1 and 3.
        if (!item) {
            errs[i] = errors::OPC_E_INVALIDHANDLE;
            continue;
        }
        // The value is made for the node's DataType: when that is not known
        // yet, reading it fails the whole call as any failed call does.
        item->facts();
        try {
            WriteValue write;
            write.nodeId = item->info().nodeId;
            write.value.value = item->toWrite(values[i]);
            batch.writes.push_back(std::move(write));
            batch.rows.push_back(i);
            batch.clientHandles.push_back(item->ClientHandle());
        } catch (const ComError&) {
            errs[i] = errors::OPC_E_BADTYPE;
        }
    }
    return batch;
}

void UaGroup::SyncWrite(int32_t NumItems, const OleArray<int32_t>& ServerHandles, const OleArray<Variant>& Values,
                        OleArray<int32_t>& Errors)
{
    check("SyncWrite");
    OleArray<int32_t> errs;
    const WriteBatch batch = prepareWrite(NumItems, ServerHandles, Values, errs);
    // With no valid row, no request is sent and errs keeps only the row errors.
    if (!batch.writes.empty()) {
        const auto results = m_session->call<std::vector<StatusCode>>("Write", [&](auto done) {
            m_session->client().write(batch.writes, done);
        });
        // A status missing from the answer leaves its row at E_FAIL.
        for (size_t k = 0; k < batch.rows.size(); ++k)
            errs[batch.rows[k]] = k < results.size() ? UaValues::itemError(results[k]) : errors::E_FAIL_;
    }
    // Errors is set only after the Write returns; when the call throws, it stays untouched.
    Errors = std::move(errs);
}

void UaGroup::AsyncWrite(int32_t NumItems, const OleArray<int32_t>& ServerHandles, const OleArray<Variant>& Values,
                         OleArray<int32_t>& Errors, int32_t TransactionID, int32_t& CancelID)
{
    check("AsyncWrite");
    OleArray<int32_t> errs;
    auto batch = std::make_shared<WriteBatch>(prepareWrite(NumItems, ServerHandles, Values, errs));
    // The row errors are returned at once; the statuses of the writes come only through
    // AsyncWriteComplete.
    Errors = std::move(errs);
    // A cancel id is handed out even when nothing is written, and then no event follows.
    CancelID = ++m_lastCancelId;
    if (batch->writes.empty())
        return;
    std::weak_ptr<UaGroup> weak = weak_from_this();
    // The shared batch keeps the writes and client handles alive until the answer comes.
    m_session->client().write(batch->writes, [weak, batch, TransactionID](UaResult<std::vector<StatusCode>> result) {
        auto self = weak.lock();
        if (!self || self->m_closed || !self->m_sink)
            return;
        // The event covers only the rows that were written; a failed call gives each of them the
        // call's error.
        std::vector<int32_t> errors(batch->writes.size());
        for (size_t k = 0; k < errors.size(); ++k)
            errors[k] = !result.ok()                ? UaValues::callError(result.status)
                        : k < result.value.size() ? UaValues::itemError(result.value[k])
                                                  : errors::E_FAIL_;
        const auto count = int32_t(errors.size());
        self->m_sink->AsyncWriteComplete(TransactionID, count, OleArray<int32_t>::oneBased(batch->clientHandles),
                                         OleArray<int32_t>::oneBased(std::move(errors)));
    });
}

void UaGroup::readLostValues()
{
    // Items that cannot be read have no value to lose.
    readAsDataChange([](UaItem& item) { return item.active(); }, 0, 0, Unreadable::LeftOut);
}

bool UaGroup::readAsDataChange(const std::function<bool(UaItem&)>& wanted, double maxAge, int32_t transactionId,
                               Unreadable unreadable)
{
    std::vector<ReadValueId> reads;
    // Shared with the completion, which pairs the k-th handle with the k-th value of the answer.
    auto handles = std::make_shared<std::vector<uint32_t>>();
    for (const auto& [handle, item] : m_items->all()) {
        if (wanted(*item)) {
            reads.push_back(readOf(item->info().nodeId));
            handles->push_back(uint32_t(handle));
        }
    }
    if (reads.empty())
        return false;
    std::weak_ptr<UaGroup> weak = weak_from_this();
    m_session->client().read(reads, maxAge, TimestampsToReturn::Both,
                             [weak, handles, transactionId, unreadable](UaResult<std::vector<DataValue>> result) {
                                 auto self = weak.lock();
                                 // A failed read raises nothing.
                                 if (!self || self->m_closed || !result.ok())
                                     return;
                                 std::vector<MonitoredItemNotification> rows;
                                 for (size_t k = 0; k < handles->size() && k < result.value.size(); ++k) {
                                     // A value without a status counts as Good.
                                     const StatusCode status = result.value[k].statusOrGood();
                                     if (unreadable == Unreadable::LeftOut &&
                                         (status.is(status::BadNotReadable) || status.is(status::BadUserAccessDenied)))
                                         continue;
                                     rows.push_back(MonitoredItemNotification{(*handles)[k], result.value[k]});
                                 }
                                 self->onDataChange(rows, transactionId);
                             });
    // True means the read was sent, not that values have arrived.
    return true;
}

void UaGroup::AsyncRefresh(int16_t Source_, int32_t TransactionID, int32_t& CancelID)
{
    check("AsyncRefresh");
    // Any other source is refused before a read is made.
    if (Source_ != OPCCache && Source_ != OPCDevice)
        throw ComError(errors::E_INVALIDARG_, Source, "A refresh reads from the cache (1) or the device (2)");
    const double maxAge = Source_ == OPCDevice ? 0 : CacheMaxAge;
    // Bit 1 of the access rights marks an item that can be read.
    const auto readable = [](UaItem& item) { return item.active() && (item.AccessRights() & 1); };
    // An inactive group is refused without reading; an active group with no readable active item
    // is refused too.
    if (!m_settings.active || !readAsDataChange(readable, maxAge, TransactionID, Unreadable::Raised))
        throw ComError(errors::E_FAIL_, Source, "Only an active group with active items can be refreshed");
    // The cancel id is taken only once the read has been sent.
    CancelID = ++m_lastCancelId;
}

}  // namespace tagwell::opcua
