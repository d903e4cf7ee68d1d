// The table of waiting requests: whatever thread completes a request, what
// the caller handed in ends on the thread that runs the completion.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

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

}  // namespace
}  // namespace tagwell::opcua
