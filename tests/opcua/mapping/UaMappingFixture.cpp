/*
 * Test fixture for OPC UA mapping tests: one test server is started lazily and shared by every
 * test in the program, and each test gets its own loop dispatcher, a fresh temporary folder for
 * the servers file and an OPC UA backend registered in the test's registry. SetUp installs the
 * loop, ensures the server and builds the backend; TearDown undoes this in reverse and runs
 * pending loop work before uninstalling the dispatcher. RecordingEvents collects the automation
 * layer's events in plain vectors, and helpers connect, add groups and items, and pump the loop
 * until a condition holds.
 */
#include "UaMappingFixture.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "platform/ComError.h"
#include "platform/Dispatcher.h"

namespace tagwell::test {

namespace {
// Created on the first call to server() and reset nowhere in this file (TearDownTestSuite is
// empty), so every test reuses the same process until the program exits.
std::unique_ptr<TestServerProcess> sharedServer;
// Text returned by the single start attempt; empty means success, and since start is never
// retried, a failed start fails every later SetUp at its assertion.
std::string startFailure;
}  // namespace

// For example, node("Scalars.UInt32") gives "ns=2;s=Scalars.UInt32".
std::string node(const std::string& id) { return "ns=2;s=" + id; }

// The event arrays are one-based, so the loop runs 1..NumItems; each event becomes one Change
// appended in arrival order.
void RecordingEvents::DataChange(int32_t TransactionID, int32_t NumItems, const OleArray<int32_t>& ClientHandles,
                                 const OleArray<Variant>& ItemValues, const OleArray<int32_t>& Qualities,
                                 const OleArray<double>& TimeStamps)
{
    Change change;
    change.transactionId = TransactionID;
    for (int32_t i = 1; i <= NumItems; ++i) {
        change.handles.push_back(ClientHandles[i]);
        change.values.push_back(ItemValues[i]);
        change.qualities.push_back(Qualities[i]);
        change.times.push_back(TimeStamps[i]);
    }
    changes.push_back(std::move(change));
}

// Client handles are ignored; only the per-item errors are kept, in the order of the event.
void RecordingEvents::AsyncWriteComplete(int32_t TransactionID, int32_t NumItems, const OleArray<int32_t>&,
                                         const OleArray<int32_t>& Errors)
{
    std::vector<int32_t> errs;
    for (int32_t i = 1; i <= NumItems; ++i)
        errs.push_back(Errors[i]);
    writes.emplace_back(TransactionID, std::move(errs));
}

// Scans the newest change first, so the latest report of a handle wins; the pointer points into
// changes and is invalidated once the vector grows, and quality is left untouched when nullptr is
// returned.
const Variant* RecordingEvents::lastValue(int32_t handle, int32_t* quality) const
{
    for (auto change = changes.rbegin(); change != changes.rend(); ++change)
        for (size_t i = 0; i < change->handles.size(); ++i)
            if (change->handles[i] == handle) {
                if (quality)
                    *quality = change->qualities[i];
                return &change->values[i];
            }
    return nullptr;
}

TestServerProcess& UaMappingTest::server()
{
    if (!sharedServer) {
        sharedServer = std::make_unique<TestServerProcess>();
        startFailure = sharedServer->start();
    }
    return *sharedServer;
}

void UaMappingTest::TearDownTestSuite() {}

// The skip check comes first, so no server is started or folder made when the server is
// unavailable.
void UaMappingTest::SetUp()
{
    SKIP_WITHOUT_UA_SERVER();
    Dispatcher::install(&loop);
    server();
    ASSERT_EQ(startFailure, "");
    char folder[] = "/tmp/tagwell-ua-XXXXXX";
    // mkdtemp creates the folder and rewrites the X's in place, so folder then holds the real
    // path; the servers file itself is only created by writeServersFile.
    ASSERT_NE(::mkdtemp(folder), nullptr);
    serversFile = std::string(folder) + "/opcua-servers.ini";
    backend = std::make_shared<opcua::UaBackend>(opcua::UaServersFile(serversFile), std::chrono::seconds(20));
    registry.addBackend(backend);
}

void UaMappingTest::TearDown()
{
    // serversFile is empty when SetUp stopped before setting it; the file is removed first because
    // rmdir only removes an empty folder, and the folder is the path cut at its last '/'.
    registry.removeBackend(backend);
    backend.reset();
    if (!serversFile.empty()) {
        std::remove(serversFile.c_str());
        ::rmdir(serversFile.substr(0, serversFile.rfind('/')).c_str());
    }
    // Queued work runs while the loop is still the installed dispatcher.
    loop.runPending();
    Dispatcher::install(nullptr);
}

// The condition is tested before the deadline, so one already true succeeds even with a zero
// limit; the loop runs in 20 ms slices, so the limit can be overshot by about one slice.
bool UaMappingTest::runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        loop.runFor(std::chrono::milliseconds(20));
    }
    return true;
}

std::unique_ptr<OPCServer> UaMappingTest::connect()
{
    auto server = std::make_unique<OPCServer>(&registry);
    server->Connect(UaMappingTest::server().endpointUrl());
    server->setEventSink(&events);
    return server;
}

std::shared_ptr<OPCGroup> UaMappingTest::addGroup(OPCServer& server, int32_t updateRate)
{
    auto groups = server.OPCGroups();
    groups->SetDefaultGroupUpdateRate(updateRate);
    auto group = groups->Add("");
    group->setEventSink(&events);
    return group;
}

// Client handle i belongs to itemIds[i-1]; for three ids the handles are 1, 2, 3; the returned
// errors and the server handles are zero-based vectors in the same order.
std::vector<int32_t> UaMappingTest::addItems(OPCGroup& group, const std::vector<std::string>& itemIds,
                                             std::vector<int32_t>* serverHandles)
{
    const auto count = int32_t(itemIds.size());
    std::vector<int32_t> clientHandles;
    for (int32_t i = 1; i <= count; ++i)
        clientHandles.push_back(i);
    OleArray<int32_t> handles;
    OleArray<int32_t> errs;
    group.OPCItems()->AddItems(count, OleArray<std::string>::oneBased(itemIds),
                               OleArray<int32_t>::oneBased(clientHandles), handles, errs, {});
    if (serverHandles)
        *serverHandles = handles.elements();
    return errs.elements();
}

void UaMappingTest::writeServersFile(const std::string& text)
{
    // The temporary stream truncates the file, writes the text and closes at the end of the
    // statement.
    std::ofstream(serversFile) << text;
}

// Returns the ComError number, or 0 when the call returns normally; any other exception propagates
// to the caller.
int32_t errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ComError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace tagwell::test
