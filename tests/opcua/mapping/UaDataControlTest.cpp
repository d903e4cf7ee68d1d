// The data control on an OPC UA server: a configuration file names the
// server by its endpoint URL and its items by NodeId texts (with "=" and ";"
// in them); loading it connects, adds the items and delivers their exact
// values; saving it writes the same names back; a shutdown reaches the host
// with the server's reason.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <fstream>
#include <limits>
#include <map>
#include <memory>

#include "TestServerProcess.h"
#include "controls/xopc/XOPC.h"
#include "core/PendingMessages.h"
#include "platform/LoopDispatcher.h"
#include "platform/PrivateProfile.h"
#include "platform/RecordingMessageBoxService.h"
#include "platform/Services.h"
#include "platform/qt/RecordingDialogRunner.h"

namespace tagwell::test {
namespace {

using namespace std::chrono_literals;

// One server for the program: node starts slowly on a loaded machine.
TestServerProcess& sharedServer(std::string& failure)
{
    // Function-local statics make the server start once for the whole test program; every later
    // call returns the same process and does not start it again.
    static TestServerProcess server;
    // The start result is computed once and kept; the fixture treats an empty text as success, so
    // a failed start fails every test with the same text and is never retried.
    static const std::string startFailure = server.start();
    // Copied out on every call so that each test's SetUp can assert on it.
    failure = startFailure;
    return server;
}

class UaDataControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment check comes before sharedServer, so a skipped run never starts the node
        // process.
        if (auto reason = TestServerProcess::unavailableReason())
            GTEST_SKIP() << *reason;
        std::string failure;
        endpointUrl = sharedServer(failure).endpointUrl();
        ASSERT_EQ(failure, "");
        ASSERT_TRUE(folder.isValid());
        // The loop dispatcher, the recording message box and the recording dialog runner are
        // installed before the control exists, so its queued work and any prompts go to these test
        // objects; TearDown uninstalls them in reverse order.
        Dispatcher::install(&loop);
        Services::installMessageBox(&boxes);
        DialogRunner::install(&dialogs);
        // Cleared so that the empty check at the end of a test sees only messages raised by that
        // test.
        PendingMessages::Clear();
        host = std::make_unique<QWidget>();
        // The fixture never deletes the control itself; it is created with host as its parent and
        // goes when host is reset.
        control = new XOPC(host.get());
        // The first test counts ItemDataUpdate signals through a spy, so item update events must
        // be on before any configuration is loaded.
        control->setReceiveItemUpdateEvents(true);
    }
    void TearDown() override
    {
        // The host goes first, while the dispatcher is still installed, and runPending then drains
        // whatever its destruction queued before everything is uninstalled.
        host.reset();
        loop.runPending();
        PendingMessages::Clear();
        DialogRunner::install(nullptr);
        Services::installMessageBox(nullptr);
        Dispatcher::install(nullptr);
    }

    // Polls the condition and, between checks, runs the dispatcher for 20 ms and then Qt's event
    // queue, because deliveries come through both; a condition already true returns at once, and
    // the deadline check gives false after the limit (60 s by default).
    bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            loop.runFor(20ms);
            QCoreApplication::processEvents();
        }
        return true;
    }

    std::string path(const char* name) const { return folder.filePath(name).toStdString(); }

    // A configuration of one server by URL, one group and the items.
    std::string writeConfiguration(const std::string& serverUrl, const std::vector<std::string>& items)
    {
        // Always the same name in the temporary folder, so a second call in one test overwrites
        // the first file.
        const std::string file = path("plant.ini");
        std::ofstream out(file);
        // One server whose ProgID key holds the endpoint URL with an empty Node, and one group
        // "Group 1 0" at rate 100 with dead band 0 whose Items count is the number of ids.
        out << "[Header]\nConfigurationName=Plant\nServers=1\n[Server 0]\nProgID=" << serverUrl
            << "\nNode=\nGroups=1\n[Group 1 0]\nGroupName=Line\nUpdateRate=100\nDeadband=0\nItems=" << items.size()
            << "\n";
        // Keys are numbered from 1, so Item1 is items[0]; with two ids the file gets Items=2,
        // Item1 and Item2, each active and updated, not logged, with empty alias and custom tags.
        for (size_t i = 1; i <= items.size(); ++i)
            out << "Item" << i << "=" << items[i - 1] << "\nActive" << i << "=True\nLogged" << i << "=False\nUpdated"
                << i << "=True\nAlias" << i << "=\nCustomTag1" << i << "=\nCustomTag2" << i << "=\n";
        return file;
    }

    std::string endpointUrl;
    QTemporaryDir folder;
    LoopDispatcher loop;
    RecordingMessageBoxService boxes;
    RecordingDialogRunner dialogs;
    std::unique_ptr<QWidget> host;
    XOPC* control = nullptr;
};

TEST_F(UaDataControlTest, AConfigurationNamingTheServerByUrlLoadsAndDeliversExactValues)
{
    const std::vector<std::string> items = {
        "ns=2;s=Scalars.UInt32",
        "nsu=urn:tagwell:test-server;s=Arrays.Int64",
        "ns=2;s=Dynamic.Counter",
        "ns=2;s=Analog.Temperature",
        "ns=2;s=Scalars.Range",
    };
    const std::string file = writeConfiguration(endpointUrl, items);
    // The spy exists before LoadConfig so that updates raised while the configuration loads are
    // not missed.
    QSignalSpy updates(control, &XOPC::ItemDataUpdate);
    ASSERT_TRUE(control->LoadConfig(QString::fromStdString(file)));

    std::map<std::string, Variant> last;
    std::map<std::string, int> qualities;
    ASSERT_TRUE(runUntil([&] {
        // Argument 1 of ItemDataUpdate is the item id, 2 the value and 4 the quality; a later
        // update for an id overwrites the earlier one, and clearing the spy makes each pass read
        // only new signals.
        for (const QList<QVariant>& args : updates) {
            last[args[1].toString().toStdString()] = args[2].value<Variant>();
            qualities[args[1].toString().toStdString()] = args[4].toInt();
        }
        updates.clear();
        // Done once every id has delivered at least one value; the map's size can only reach the
        // number of distinct ids.
        return last.size() == items.size();
    })) << last.size() << " of " << items.size() << " items delivered";
    EXPECT_EQ(last[items[0]], Variant(uint32_t(4'000'000'000u)));
    EXPECT_EQ(last[items[1]], Variant::array(vtI8, {std::numeric_limits<int64_t>::min(), int64_t(0),
                                                    std::numeric_limits<int64_t>::max()}));
    EXPECT_EQ(last[items[3]], Variant(21.5));
    // A structure (a Range of -1.5 to 2.5) as its encoded body.
    std::vector<Variant> range;
    for (uint8_t b : {0, 0, 0, 0, 0, 0, 0xF8, 0xBF, 0, 0, 0, 0, 0, 0, 0x04, 0x40})
        range.emplace_back(b);
    EXPECT_EQ(last[items[4]], Variant::array(vtUI1, std::move(range)));
    for (const auto& [id, quality] : qualities)
        EXPECT_EQ(quality, 192) << id;
    // Values that change keep coming.
    const Variant first = last[items[2]];
    EXPECT_TRUE(runUntil([&] {
        for (const QList<QVariant>& args : updates)
            if (args[1].toString().toStdString() == items[2])
                last[items[2]] = args[2].value<Variant>();
        updates.clear();
        return !(last[items[2]] == first);
    }));

    // Saved again, the server and the items keep their names.
    const std::string saved = path("saved.ini");
    // Written to a second file so that the names read back come from WriteConfig and not from the
    // file that was loaded.
    ASSERT_TRUE(control->WriteConfig("Plant", QString::fromStdString(saved)));
    EXPECT_EQ(PrivateProfile::ReadString(saved, "Server 0", "ProgID").value_or(""), endpointUrl);
    for (size_t i = 1; i <= items.size(); ++i)
        EXPECT_EQ(PrivateProfile::ReadString(saved, "Group 1 0", "Item" + std::to_string(i)).value_or(""), items[i - 1]);
    // Nothing was queued for the user during load, delivery or save.
    EXPECT_TRUE(PendingMessages::All().empty());
}

TEST_F(UaDataControlTest, AShutdownReachesTheHostWithTheServersReason)
{
    // This test shuts its server down, so it starts its own process and the shared server stays up
    // for the other tests.
    TestServerProcess own;
    ASSERT_EQ(own.start({{"--bulk", "10", "--shutdown-delay", "2000"}}), "");
    const std::string file = writeConfiguration(own.endpointUrl(), {"ns=2;s=Scalars.Int32"});
    QSignalSpy shutdowns(control, &XOPC::ServerShutdown);
    ASSERT_TRUE(control->LoadConfig(QString::fromStdString(file)));
    // The text after the command word is the reason the control must pass on.
    ASSERT_TRUE(own.command("shutdown Planned stop"));
    ASSERT_TRUE(runUntil([&] { return shutdowns.count() > 0; }));
    // Argument 1 of ServerShutdown carries the server's URL and argument 3 the reason.
    EXPECT_EQ(shutdowns[0][1].toString().toStdString(), own.endpointUrl());
    EXPECT_EQ(shutdowns[0][3].toString(), "Planned stop");
}

}  // namespace
}  // namespace tagwell::test
