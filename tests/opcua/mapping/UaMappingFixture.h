#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestServerProcess.h"
#include "automation/AutomationRegistry.h"
#include "automation/OPCGroupEvents.h"
#include "automation/OPCServer.h"
#include "automation/OPCServerEvents.h"
#include "automation/opcua/UaBackend.h"
#include "platform/LoopDispatcher.h"

namespace tagwell::test {

// The node ids of the test server's namespace.
std::string node(const std::string& id);

// What a group raised.
struct Change {
    int32_t transactionId = 0;
    std::vector<int32_t> handles;
    std::vector<Variant> values;
    std::vector<int32_t> qualities;
    std::vector<double> times;
};

class RecordingEvents : public OPCGroupEvents, public OPCServerEvents {
public:
    void DataChange(int32_t TransactionID, int32_t NumItems, const OleArray<int32_t>& ClientHandles,
                    const OleArray<Variant>& ItemValues, const OleArray<int32_t>& Qualities,
                    const OleArray<double>& TimeStamps) override;
    void AsyncWriteComplete(int32_t TransactionID, int32_t NumItems, const OleArray<int32_t>& ClientHandles,
                            const OleArray<int32_t>& Errors) override;
    void ServerShutDown(const std::string& Reason) override { reasons.push_back(Reason); }

    // The last value raised for a client handle, and whether there is one.
    const Variant* lastValue(int32_t handle, int32_t* quality = nullptr) const;

    std::vector<Change> changes;
    std::vector<std::pair<int32_t, std::vector<int32_t>>> writes;  // transaction id, errors
    std::vector<std::string> reasons;
};

// One test server for the whole program, a loop dispatcher on the real
// clock, and a registry with the OPC UA backend (servers file in a folder of
// the test's own).
class UaMappingTest : public ::testing::Test {
public:
    static TestServerProcess& server();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the loop until the condition holds; false when it did not within
    // the time (generous: the test waits for a real server).
    bool runUntil(const std::function<bool()>& condition,
                  std::chrono::milliseconds limit = std::chrono::seconds(60));
    // A connected server object and a group with the recorder as sink.
    std::unique_ptr<OPCServer> connect();
    std::shared_ptr<OPCGroup> addGroup(OPCServer& server, int32_t updateRate = 100);
    // Adds items 1..n under client handles 1..n; returns the errors.
    std::vector<int32_t> addItems(OPCGroup& group, const std::vector<std::string>& itemIds,
                                  std::vector<int32_t>* serverHandles = nullptr);
    // Writes the servers file.
    void writeServersFile(const std::string& text);

    LoopDispatcher loop;
    RecordingEvents events;
    std::string serversFile;
    std::shared_ptr<opcua::UaBackend> backend;
    AutomationRegistry registry;
};

int32_t errorOf(const std::function<void()>& call);

#define SKIP_WITHOUT_UA_SERVER()                                      \
    if (auto reason = TestServerProcess::unavailableReason()) {       \
        GTEST_SKIP() << *reason;                                      \
    }

}  // namespace tagwell::test
