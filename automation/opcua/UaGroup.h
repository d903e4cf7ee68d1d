#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/GroupSettings.h"
#include "automation/OPCGroup.h"
#include "automation/opcua/UaSession.h"

namespace tagwell::opcua {

class UaItem;
class UaItems;

// One automation group on an OPC UA server: one subscription.
//
//  UpdateRate   the publishing interval and the items' sampling interval;
//               the server's revised interval is read back, as a revised
//               rate is
//  IsActive     publishing enabled
//  IsSubscribed whether data changes are raised (a local switch)
//  DeadBand     a DataChangeFilter with a percent dead band on the items that
//               have an EURange; the others have no filter, since a dead band
//               applies to analog items only
//  SyncWrite, AsyncWrite   Write, per-item statuses mapped by UaValues::itemError
//  AsyncRefresh Read of the active items (MaxAge 0 from the device, a large
//               MaxAge from the cache), raised as one DataChange with the
//               transaction id
//
// Events reach the sink on the owner thread, never inside the call that
// caused them.
class UaGroup : public OPCGroup, public std::enable_shared_from_this<UaGroup> {
public:
    using Settings = GroupSettings;

    // Creates the subscription; throws ComError when the server refuses it.
    static std::shared_ptr<UaGroup> create(std::shared_ptr<UaSession> session, std::string name,
                                           const Settings& settings);
    ~UaGroup() override;

    std::string Name() override { return m_name; }
    void SetName(const std::string& name) override { m_name = name; }
    bool IsActive() override { return m_settings.active; }
    void SetIsActive(bool active) override;
    bool IsSubscribed() override { return m_subscribed; }
    void SetIsSubscribed(bool subscribed) override { m_subscribed = subscribed; }
    int32_t UpdateRate() override { return m_settings.updateRate; }
    void SetUpdateRate(int32_t milliseconds) override;
    float DeadBand() override { return m_settings.deadband; }
    void SetDeadBand(float percent) override;
    int32_t TimeBias() override { return m_settings.timeBias; }
    void SetTimeBias(int32_t minutes) override { m_settings.timeBias = minutes; }
    std::shared_ptr<tagwell::OPCItems> OPCItems() override;
    void SyncWrite(int32_t NumItems, const OleArray<int32_t>& ServerHandles, const OleArray<Variant>& Values,
                   OleArray<int32_t>& Errors) override;
    void AsyncWrite(int32_t NumItems, const OleArray<int32_t>& ServerHandles, const OleArray<Variant>& Values,
                    OleArray<int32_t>& Errors, int32_t TransactionID, int32_t& CancelID) override;
    void AsyncRefresh(int16_t Source, int32_t TransactionID, int32_t& CancelID) override;
    void setEventSink(OPCGroupEvents* sink) override { m_sink = sink; }

    // For the items and the groups.
    uint32_t subscriptionId() const { return m_subscriptionId; }
    const Settings& settings() const { return m_settings; }
    UaItems& items() { return *m_items; }
    // The monitoring parameters of an item under the group's settings.
    MonitoringParameters monitoring(const UaItem& item) const;
    void setMonitoring(const std::vector<UaItem*>& items, bool active);
    // After a new session replaced a lost one: a subscription the server
    // handed over goes on as it was; otherwise the group gets a new
    // subscription and every item a new monitored item, under the same
    // handles. Returns how many items the server refused (they stay, without
    // values). Throws ComError when the server refuses the subscription.
    size_t resume(bool transferred);
    // Deletes the subscription (the group was removed); no event follows.
    void close();
    bool closed() const { return m_closed; }


private:
    UaGroup(std::shared_ptr<UaSession> session, std::string name, const Settings& settings);
    // Creates the group's subscription with its settings.
    void subscribe();
    void check(const char* member) const;
    void onDataChange(const std::vector<MonitoredItemNotification>& notifications, int32_t transactionId);
    // Notifications of the subscription were lost: the active items' values
    // are read afresh and raised as a data change of the subscription would
    // be (an item whose value cannot be sent gets its bad quality so).
    void readLostValues();
    // Whether a value the server does not let this client read is raised
    // with its bad status or left out of the data change.
    enum class Unreadable { Raised, LeftOut };
    // Reads the items that are wanted, with the age given, and raises their
    // values as a data change of the transaction when the answer comes.
    // False (and nothing read) when no item is wanted.
    bool readAsDataChange(const std::function<bool(UaItem&)>& wanted, double maxAge, int32_t transactionId,
                          Unreadable unreadable);
    void modifyItems(const std::vector<UaItem*>& items);
    struct WriteBatch;
    // The writes for the rows that name items and hold values that fit them;
    // errs receives the errors of the other rows.
    WriteBatch prepareWrite(int32_t count, const OleArray<int32_t>& handles, const OleArray<Variant>& values,
                            OleArray<int32_t>& errs);

    std::shared_ptr<UaSession> m_session;
    std::string m_name;
    Settings m_settings;
    bool m_subscribed = true;
    uint32_t m_subscriptionId = 0;
    std::shared_ptr<UaItems> m_items;
    OPCGroupEvents* m_sink = nullptr;
    int32_t m_lastCancelId = 0;
    bool m_closed = false;
};

}  // namespace tagwell::opcua
