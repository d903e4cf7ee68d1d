// The data control's side of connection loss: the AutoReconnect property,
// ConnectionStateChanged and its activity-log lines.

#include "XOPCFixture.h"

#include "core/ConnectionState.h"
#include "core/ReconnectBackoff.h"
#include "core/cOPCServer.h"
#include "platform/ComError.h"
#include "platform/qt/MemoryPropertyBag.h"

namespace tagwell::test {
namespace {

constexpr const char* RampId = "SimulatePLC.PHASED.Ramp1";

class XOPCReconnect : public XOPCFixture {
protected:
    // One server with one group and one item; a fixed jitter of 0.5 makes every backoff delay the
    // same from run to run.
    void SetUp() override
    {
        XOPCFixture::SetUp();
        server = addServer();
        group = addGroup(server);
        addItem(server, group, RampId);
        collector().ServerById(server)->GetReconnectBackoff().setJitterSource([] { return 0.5; });
    }

    // Collects the second argument of each emission, the state; the first is the server id and the
    // third the reason text.
    static std::vector<qint32> states(const QSignalSpy& spy)
    {
        std::vector<qint32> out;
        for (const auto& emission : spy)
            out.push_back(emission[1].toInt());
        return out;
    }

    qint16 server = -1;
    QString group;
};

TEST_F(XOPCReconnect, OnRebuildsTheServerAndReportsEveryStateInEventsAndLog)
{
    control->setAutoReconnect(true);
    QSignalSpy changes(control, &XOPC::ConnectionStateChanged);
    QSignalSpy shutdowns(control, &XOPC::ServerShutdown);
    // The first Connect after the drop fails once, so the server must retry before it reconnects.
    demo().faults().fail("Connect", errors::RPC_S_SERVER_UNAVAILABLE_, 1);

    demo().dropConnections("Network down");
    advance(500 + 1000);

    // A full reconnect reports lost, reconnecting and reconnected without any ServerShutdown, and
    // the server count stays at one because the server is rebuilt in place.
    EXPECT_EQ(states(changes), (std::vector<qint32>{csLost, csReconnecting, csReconnected}));
    EXPECT_EQ(changes[0][0].toInt(), server);
    EXPECT_EQ(changes[0][2].toString(), "Network down");
    EXPECT_EQ(shutdowns.count(), 0);
    EXPECT_EQ(collector().Servers().count(), 1u);
    const QStringList log = control->LogLines();
    EXPECT_TRUE(log.contains("Server 0 connection lost: Network down")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("Server 0 connection reconnected: 1 groups and 1 items rebuilt"))
        << log.join('\n').toStdString();
}

TEST_F(XOPCReconnect, OffKeepsTheShutdownBehaviourAndAppliesToNewServers)
{
    QSignalSpy changes(control, &XOPC::ConnectionStateChanged);
    QSignalSpy shutdowns(control, &XOPC::ServerShutdown);
    EXPECT_FALSE(control->AutoReconnect());

    demo().shutdown("Maintenance");
    advance(1);
    EXPECT_EQ(shutdowns.count(), 1);
    EXPECT_EQ(changes.count(), 0);

    // Switching the property on affects a server added afterwards, which reports one csConnected
    // state and carries the setting.
    control->setAutoReconnect(true);
    const qint16 again = addServer();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toInt(), again);
    EXPECT_EQ(changes[0][1].toInt(), csConnected);
    EXPECT_TRUE(collector().ServerById(again)->GetAutoReconnect());
}

TEST_F(XOPCReconnect, DisconnectAllDuringTheWaitEndsIt)
{
    control->setAutoReconnect(true);
    demo().faults().refuseConnections(errors::RPC_S_SERVER_UNAVAILABLE_);
    demo().dropConnections("Network down");
    // Connections are refused, so after the drop the server is left waiting between attempts.
    advance(600);
    QSignalSpy changes(control, &XOPC::ConnectionStateChanged);
    QSignalSpy errorsSeen(control, &XOPC::OPCError);
    demo().faults().refuseConnections(std::nullopt);

    control->DisconnectAll();
    // Twice the longest backoff delay covers any retry still pending; none may report a state
    // change, raise an error or open a connection.
    advance(int(ReconnectBackoff::MaximumDelay.count()) * 2);

    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(errorsSeen.count(), 0);
    EXPECT_EQ(demo().connectionCount(), 0);
}

TEST_F(XOPCReconnect, SavedOnlyWhenOnAndReadBackIntoTheServersHeld)
{
    MemoryPropertyBag before;
    control->WriteProperties(before);
    EXPECT_FALSE(before.values().contains("AutoReconnect"));

    control->setAutoReconnect(true);
    MemoryPropertyBag saved;
    control->WriteProperties(saved);
    EXPECT_EQ(saved.values().value("AutoReconnect"), QVariant(true));

    // A bag saved before the key existed reads as off, for the servers held too.
    control->ReadProperties(before);
    EXPECT_FALSE(control->AutoReconnect());
    EXPECT_FALSE(collector().ServerById(server)->GetAutoReconnect());
    control->ReadProperties(saved);
    EXPECT_TRUE(control->AutoReconnect());
    EXPECT_TRUE(collector().ServerById(server)->GetAutoReconnect());
}

}  // namespace
}  // namespace tagwell::test
