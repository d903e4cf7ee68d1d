#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "automation/opcua/UaSession.h"

namespace tagwell::opcua {

class UaItem;

// The node attributes (DataType, ValueRank, AccessLevel) of the items of one
// add, which the add itself does not wait for: CreateMonitoredItems already
// tells unknown nodes and nodes without a value apart, and nothing of a
// monitored item depends on the attributes. One Read for all the items goes
// out once the add is done, and its answer fills the items that still lack
// their attributes. Whoever needs them before it arrived (the canonical type,
// the access rights, a write) has the attributes of every item of the add
// that still lacks them read at once and waits for that answer, at most the
// session's timeout.
//
// The Read waits until every item of the add has had its first value from
// the subscription: sent earlier, the server would answer it between the
// first values and hold them back. Items that get no value (inactive, or in
// an inactive group) leave it unsent; their attributes are read when asked.
//
// When such a read fails, the questions that follow get the same failure
// without a new Read until the session's timeout has passed: a list asking
// every item of a large add does not wait once per item.
class UaItemFacts : public std::enable_shared_from_this<UaItemFacts> {
public:
    // Marks the items as waiting for their attributes.
    static void start(const std::shared_ptr<UaSession>& session, const std::vector<std::shared_ptr<UaItem>>& items);
    // One of the items had its first value: after the last one, the Read goes.
    void firstValueArrived();

    // Reads and fills what is still missing now. Throws ComError when the
    // Read fails as a whole or answers with the wrong number of values, or
    // when the last such read failed less than the timeout ago.
    void complete();

    UaItemFacts(std::shared_ptr<UaSession> session, const std::vector<std::shared_ptr<UaItem>>& items);

private:
    // The items of the add that are still there and still lack their attributes.
    std::vector<std::shared_ptr<UaItem>> lacking() const;
    // Fills the items still there and still waiting from the values of the
    // attribute reads of their nodes; false when the values do not fit.
    static bool fill(const std::vector<std::weak_ptr<UaItem>>& items, const std::vector<NodeId>& nodes,
                     const std::vector<DataValue>& values);
    void send();
    // Reads and fills the items; throws as complete() does.
    void readNow(const std::vector<std::shared_ptr<UaItem>>& items);

    std::shared_ptr<UaSession> m_session;
    std::vector<std::weak_ptr<UaItem>> m_items;
    size_t m_awaitingFirstValues = 0;
    std::optional<ComError> m_failure;  // of the last read when it failed
    std::chrono::milliseconds m_failedAt{0};
};

}  // namespace tagwell::opcua
