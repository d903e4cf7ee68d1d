// The table of waiting requests: whatever thread completes a request, what
// the caller handed in ends on the thread that runs the completion.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "automation/opcua/PendingRequests.h"

namespace tagwell::opcua {
namespace {

// Notes the thread on which the last reference to it went.
struct EndMarker {
    explicit EndMarker(std::thread::id* endedOn) : endedOn(endedOn) {}
    ~EndMarker() { *endedOn = std::this_thread::get_id(); }
    std::thread::id* endedOn;
};

TEST(PendingRequests, WhatTheCallerHandedInEndsOnTheThreadThatRunsTheCompletionNotTheOneThatCompletes)
{
    std::thread::id endedOn;
    PendingRequests table;
    std::promise<PendingRequests::Task> delivered;
    std::promise<void> ran;
    std::shared_future<void> ranDone = ran.get_future().share();
    {
        auto marker = std::make_shared<EndMarker>(&endedOn);
        PendingRequests::Entry entry;
        entry.service = "Read";
        // Like a completion that holds what owns the client.
        entry.finish = [marker](const PendingRequests::Outcome&) -> PendingRequests::Task {
            return [marker] {};
        };
        // The owner thread takes the task and runs it before the completing
        // thread is done with the entry.
        entry.deliver = [&delivered, ranDone](PendingRequests::Task task) {
            delivered.set_value(std::move(task));
            ranDone.wait();
        };
        table.add(1, std::move(entry));
    }
    std::thread network([&table] {
        std::optional<PendingRequests::Entry> entry = table.take(1);
        ASSERT_TRUE(entry);
        PendingRequests::complete(*entry, PendingRequests::Outcome{});
    });
    {
        PendingRequests::Task task = delivered.get_future().get();
        task();
    }
    ran.set_value();
    network.join();
    EXPECT_EQ(endedOn, std::this_thread::get_id());
}

// ---------------------------------------------------------------- late answers

using std::chrono::milliseconds;

// A request of id 7 on connection 1, due at 1000 ms, with a timeout of
// 1000 ms; its late handler notes the answers it gets, and its tasks are
// collected as the owner thread would get them.
struct LateTable {
    PendingRequests table;
    std::vector<std::string> answers;
    std::vector<PendingRequests::Task> delivered;
    int completions = 0;

    explicit LateTable(bool withLateHandler = true)
    {
        PendingRequests::Entry entry;
        entry.service = "CreateMonitoredItems";
        entry.finish = [this](const PendingRequests::Outcome&) -> PendingRequests::Task {
            return [this] { ++completions; };
        };
        entry.deliver = [this](PendingRequests::Task task) { delivered.push_back(std::move(task)); };
        entry.deadline = milliseconds(1000);
        entry.timeout = milliseconds(1000);
        entry.connection = 1;
        if (withLateHandler)
            entry.late = [this](std::string_view body) -> PendingRequests::Task {
                return [this, text = std::string(body)] { answers.push_back(text); };
            };
        table.add(7, std::move(entry));
    }

    void runDelivered()
    {
        for (auto& task : std::exchange(delivered, {}))
            task();
    }
};

TEST(PendingRequests, AnAnswerAfterTheTimeoutReachesTheLateHandlerOnceOnTheOwnersSide)
{
    LateTable t;
    auto expired = t.table.takeExpired(milliseconds(1000));
    ASSERT_EQ(expired.size(), 1u);
    PendingRequests::fail(expired, StatusCode(status::BadTimeout), "no answer");
    t.runDelivered();
    EXPECT_EQ(t.completions, 1);
    EXPECT_EQ(t.table.lateCount(), 1u);

    EXPECT_TRUE(t.table.answerLate(7, 1, "made"));
    EXPECT_TRUE(t.answers.empty());  // not on the receiving side
    t.runDelivered();
    EXPECT_EQ(t.answers, std::vector<std::string>{"made"});
    EXPECT_FALSE(t.table.answerLate(7, 1, "again"));
    EXPECT_EQ(t.table.lateCount(), 0u);
    EXPECT_EQ(t.completions, 1);
}

// How a record can end before its answer comes; the answer then does nothing.
struct ForgetCase {
    const char* name;
    std::function<void(PendingRequests&)> forget;
    uint64_t answeredOn;  // the connection the answer arrives on
};

const ForgetCase ForgetCases[] = {
    // Timed out at 1000 ms: kept for the timeout once more, until 2000 ms.
    {"TimeOver", [](PendingRequests& t) { t.forgetLate(milliseconds(2000)); }, 1},
    {"ConnectionGone", [](PendingRequests& t) { t.forgetLateOf(1); }, 1},
    {"AnswerOnAnotherConnection", [](PendingRequests&) {}, 2},
    // The request id is used again by a new request.
    {"IdUsedAgain", [](PendingRequests& t) {
         PendingRequests::Entry entry;
         entry.deadline = milliseconds(5000);
         t.add(7, std::move(entry));
         t.take(7);
     }, 1},
};

class PendingRequestsForget : public testing::TestWithParam<ForgetCase> {};

TEST_P(PendingRequestsForget, ALateAnswerAfterTheRecordEndedDoesNothing)
{
    LateTable t;
    auto expired = t.table.takeExpired(milliseconds(1000));
    ASSERT_EQ(expired.size(), 1u);
    t.table.forgetLate(milliseconds(1999));  // not yet over
    ASSERT_EQ(t.table.lateCount(), 1u);
    GetParam().forget(t.table);
    EXPECT_FALSE(t.table.answerLate(7, GetParam().answeredOn, "made"));
    t.runDelivered();
    EXPECT_TRUE(t.answers.empty());
    EXPECT_EQ(t.table.lateCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Records, PendingRequestsForget, testing::ValuesIn(ForgetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PendingRequests, OnlyTimeoutsOfRequestsWithALateHandlerLeaveARecord)
{
    LateTable without(false);
    EXPECT_EQ(without.table.takeExpired(milliseconds(1000)).size(), 1u);
    EXPECT_EQ(without.table.lateCount(), 0u);
    EXPECT_FALSE(without.table.answerLate(7, 1, "made"));

    // Taken with its answer, or with the connection's end: no timeout, no record.
    LateTable answered;
    ASSERT_TRUE(answered.table.take(7));
    LateTable lost;
    EXPECT_EQ(lost.table.takeWhere([](const auto&) { return true; }).size(), 1u);
    EXPECT_EQ(answered.table.lateCount() + lost.table.lateCount(), 0u);

    // A wait that gave up early: kept for the timeout after the deadline.
    LateTable waited;
    EXPECT_EQ(waited.table.takeTimedOut([](const auto&) { return true; }, milliseconds(10)).size(), 1u);
    waited.table.forgetLate(milliseconds(1999));
    EXPECT_TRUE(waited.table.answerLate(7, 1, "made"));
}

}  // namespace
}  // namespace tagwell::opcua
