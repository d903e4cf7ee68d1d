// The nodes remembered for the server explorer, and hosts from network
// discovery.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "controls/explorers/NodeDiscovery.h"
#include "controls/explorers/NodeHistory.h"

namespace tagwell::test {
namespace {

// Each test gets its own temporary folder. file() names a file in a subfolder that the test itself
// never creates.
class NodeHistoryFile : public ::testing::Test {
protected:
    QString file() const { return folder.filePath("config/nodes"); }
    // Writes raw bytes to a separate file, so that a test can hand NodeHistory content it did not
    // write itself.
    void write(const QByteArray& content)
    {
        QFile out(folder.filePath("nodes-written"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }

    QTemporaryDir folder;
};

TEST_F(NodeHistoryFile, KeepsTheMostRecentFirstAcrossRuns)
{
    {
        NodeHistory history(file());
        EXPECT_TRUE(history.Hosts().isEmpty());
        for (const char* host : {"alpha", "beta", "ALPHA", "gamma.example.org"})
            history.Remember(host);
        EXPECT_EQ(history.Hosts(), (QStringList{"gamma.example.org", "ALPHA", "beta"}));
    }
    NodeHistory again(file());
    EXPECT_EQ(again.Hosts(), (QStringList{"gamma.example.org", "ALPHA", "beta"}));
}

TEST_F(NodeHistoryFile, KeepsAtMostTheLimitAndOnlyUsableNames)
{
    NodeHistory history(file());
    // None of these is kept: empty, containing a space, tab or line break, or 256 characters long.
    for (const QString& bad : {QString(), QString("two words"), QString("tab\there"),
                               QString("line\nbreak"), QString(256, 'x')})
        history.Remember(bad);
    EXPECT_TRUE(history.Hosts().isEmpty());
    // Five more names than the limit leave exactly MaximumHosts entries, headed by the newest,
    // host(MaximumHosts + 4).
    for (int i = 0; i < NodeHistory::MaximumHosts + 5; ++i)
        history.Remember(QString("host%1").arg(i));
    ASSERT_EQ(history.Hosts().size(), NodeHistory::MaximumHosts);
    EXPECT_EQ(history.Hosts().first(), QString("host%1").arg(NodeHistory::MaximumHosts + 4));
}

TEST_F(NodeHistoryFile, AFileFromOutsideIsCheckedBeforeItIsUsed)
{
    // Lines with spaces or control characters are dropped, and the repeated good1 is kept once.
    // GOOD2 loses its CRLF ending, and the 100 extra names plus a run of ReadLimit bytes go past
    // both limits.
    QByteArray content = "good1\n  spaced out  \n\x01control\ngood1\nGOOD2\r\n";
    for (int i = 0; i < 100; ++i)
        content += "many" + QByteArray::number(i) + "\n";
    content += QByteArray(NodeHistory::ReadLimit, 'z');
    write(content);
    NodeHistory history(folder.filePath("nodes-written"));

    const QStringList hosts = history.Hosts();
    ASSERT_EQ(hosts.size(), NodeHistory::MaximumHosts);
    EXPECT_EQ(hosts.mid(0, 3), (QStringList{"good1", "GOOD2", "many0"}));
}

TEST_F(NodeHistoryFile, AFileThatCannotBeWrittenLeavesTheHistoryInMemory)
{
    // A folder where the file should be: nothing can be written there.
    QDir(folder.path()).mkpath("blocked/nodes");
    // Remember still updates the list in memory when the file cannot be written.
    NodeHistory history(folder.filePath("blocked/nodes"));
    history.Remember("alpha");
    EXPECT_EQ(history.Hosts(), QStringList{"alpha"});
}

TEST(NodeDiscoveryLines, OnlyResolvedServicesNameAHost)
{
    struct Case {
        const char* line;
        std::optional<QString> host;
    };
    // In a line starting with "=", the seventh field is the host. Lines starting with "+", lines
    // with too few fields, a host containing a space and an empty line all give no host.
    const Case cases[] = {
        {"=;eth0;IPv4;Printer;_ipp._tcp;local;printer7.local;192.168.1.7;631;", QString("printer7.local")},
        {"=;eth0;IPv6;plc;_opcua-tcp._tcp;local;plc-1.local;fe80::1;4840;\"path=/\"", QString("plc-1.local")},
        {"+;eth0;IPv4;Printer;_ipp._tcp;local", std::nullopt},
        {"=;eth0;IPv4;short", std::nullopt},
        {"=;eth0;IPv4;x;_t._tcp;local;has space;1.2.3.4;1;", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto host = NodeDiscovery::HostOfLine(QByteArray(c.line));
        ASSERT_EQ(host.has_value(), c.host.has_value());
        if (host) {
            EXPECT_EQ(host->toStdString(), c.host->toStdString());
        }
    }
    // A line with thousands of extra bytes after the host gives no host, even though the fields
    // before it are well formed.
    EXPECT_FALSE(NodeDiscovery::HostOfLine("=;a;b;c;d;e;host;" + QByteArray(5000, 'x')).has_value());
}

}  // namespace
}  // namespace tagwell::test
