// The server properties dialog: what it shows of a server, "Check Offline"
// with a connection of its own, and which connection closing ends.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "automation/sim/SimulationBackend.h"
#include "core/cOPCServer.h"
#include "dialogs/frmOPCServerProperties.h"
#include "platform/ComError.h"
#include "platform/ManualDispatcher.h"
#include "platform/RecordingMessageBoxService.h"
#include "platform/Services.h"

namespace tagwell::test {
namespace {

// A short name for the simulated server's prog id, which is used throughout this file.
constexpr const char* DemoProgId = SimulationBackend::DemoProgId;

// Each test starts with a server connected to the demo server and a dialog that has not had Setup
// called yet; Closed signals are counted.
class ServerPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dispatcher::install(&clock);
        Services::installMessageBox(&boxes);
        SimulationBackend::shared()->reset();
        server = std::make_shared<cOPCServer>();
        ASSERT_TRUE(server->ConnectOPCServer(DemoProgId, "Server 0", 0, ""));
        dialog = std::make_unique<frmOPCServerProperties>();
        QObject::connect(dialog.get(), &frmOPCServerProperties::Closed, dialog.get(), [this] { ++closed; });
    }
    void TearDown() override
    {
        dialog.reset();
        server.reset();
        Services::installMessageBox(nullptr);
        Dispatcher::install(nullptr);
    }

    // The simulated server for the demo prog id on the given node, where an empty node means the
    // local machine. Tests use it to read connection counts and to inject faults.
    SimServer& demo(const std::string& node = {}) { return SimulationBackend::shared()->server(DemoProgId, node); }
    // Whether the connection still answers.
    static bool connected(cOPCServer& s)
    {
        int32_t state = 0;
        // GetServerState succeeds only while the connection answers. The state value it returns is
        // ignored.
        return s.GetServerState(state);
    }
    QString text(const char* box) { return dialog->findChild<QLineEdit*>(box)->text(); }
    QPushButton& button(const char* name) { return *dialog->findChild<QPushButton*>(name); }

    ManualDispatcher clock;
    RecordingMessageBoxService boxes;
    std::shared_ptr<cOPCServer> server;
    std::unique_ptr<frmOPCServerProperties> dialog;
    int closed = 0;
};

TEST_F(ServerPropertiesTest, ShowsWhatTheServerSaysOfItself)
{
    dialog->Setup("", DemoProgId, server);

    EXPECT_EQ(dialog->windowTitle(), "OPC Server Properties");
    EXPECT_EQ(text("ProgID"), DemoProgId);
    EXPECT_EQ(text("txtCLSID"), SimulationBackend::DemoClassId);
    EXPECT_EQ(text("txtFullProgID"), DemoProgId);
    EXPECT_FALSE(text("Vendor").isEmpty());
    EXPECT_NE(text("Vendor"), frmOPCServerProperties::NoVendorText);
    EXPECT_EQ(text("ServerState"), "SERVER RUNNING - NORMAL");
    EXPECT_FALSE(text("StartTime").isEmpty());
    EXPECT_FALSE(text("MajorVersion").isEmpty());
    // Close stays disabled until Check Offline has run. OwnsConnection is false because the server
    // was passed in.
    EXPECT_FALSE(button("OkButton").isEnabled()) << "Close waits for Check Offline";
    EXPECT_FALSE(dialog->OwnsConnection());
}

TEST_F(ServerPropertiesTest, EscapeLeavesAServerPassedInConnected)
{
    dialog->Setup("", DemoProgId, server);
    dialog->show();

    QTest::keyClick(dialog.get(), Qt::Key_Escape);

    EXPECT_EQ(closed, 1);
    // The server that was passed in is still connected after Escape: closing does not end a
    // connection the dialog did not open.
    EXPECT_TRUE(connected(*server));
}

TEST_F(ServerPropertiesTest, CheckOfflineShowsItsOwnConnectionAndClosingEndsOnlyThatOne)
{
    dialog->Setup("", DemoProgId, server);
    dialog->show();
    // The baseline already includes the fixture's connection.
    const int32_t before = demo().connectionCount();

    button("cmdRefresh").click();

    ASSERT_TRUE(dialog->OwnsConnection());
    std::shared_ptr<cOPCServer> own = dialog->Server();
    ASSERT_NE(own, server);
    EXPECT_TRUE(connected(*own));
    // Check Offline opened exactly one extra connection to the demo server.
    EXPECT_EQ(demo().connectionCount(), before + 1);
    EXPECT_EQ(text("ServerState"), "SERVER RUNNING - NORMAL");
    ASSERT_TRUE(button("OkButton").isEnabled());

    button("cmdRefresh").click();  // a second check replaces the first connection
    // The first connection of the dialog's own is no longer connected after the second check.
    EXPECT_FALSE(connected(*own));
    own = dialog->Server();

    button("OkButton").click();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(connected(*own));
    // Closing drops the dialog's own connection and clears Server(), while the passed-in server
    // stays connected and the count returns to the baseline.
    EXPECT_EQ(dialog->Server(), nullptr);
    EXPECT_TRUE(connected(*server));
    EXPECT_EQ(demo().connectionCount(), before);
}

TEST_F(ServerPropertiesTest, CheckOfflineOnAServerThatDoesNotAnswerEmptiesTheBoxes)
{
    dialog->Setup("", DemoProgId, server);
    ASSERT_FALSE(text("StartTime").isEmpty());
    // New connections are now refused with E_FAIL_, but the existing passed-in connection keeps
    // working. Check Offline cannot connect, so it empties every box and Vendor shows
    // NoVendorText.
    demo().faults().refuseConnections(errors::E_FAIL_);

    dialog->CheckOffline();

    EXPECT_EQ(text("Vendor"), frmOPCServerProperties::NoVendorText);
    for (const char* box : {"StartTime", "CurrentTime", "LastUpdate", "MajorVersion", "MinorVersion",
                            "BuildNumber", "ServerState"})
        EXPECT_TRUE(text(box).isEmpty()) << box;
}

TEST_F(ServerPropertiesTest, ARemoteServerHasNoClassIdsToShow)
{
    SimulationBackend::shared()->addNode("PLANT2");
    demo("PLANT2");
    auto remote = std::make_shared<cOPCServer>();
    // This connection is made to the demo server on node PLANT2, not on the local machine.
    ASSERT_TRUE(remote->ConnectOPCServer(DemoProgId, "Server 1", 1, "PLANT2"));

    dialog->Setup("PLANT2", DemoProgId, remote);

    EXPECT_EQ(text("txtNode"), "PLANT2");
    // For a server on another node, both class-id boxes show RemoteClassIdText instead of values.
    EXPECT_EQ(text("txtCLSID"), frmOPCServerProperties::RemoteClassIdText);
    EXPECT_EQ(text("txtFullProgID"), frmOPCServerProperties::RemoteClassIdText);
}

}  // namespace
}  // namespace tagwell::test
