// Configuration files of the data control: what WriteConfig puts in the file
// and in which order, what LoadConfig builds from a file, where a load stops
// and what it leaves, and what a failed write leaves on disk.

#include "XOPCFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <cctype>
#include <tuple>

#include "automation/sim/SimServer.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/PendingMessages.h"
#include "core/cOPCServer.h"
#include "platform/ComError.h"
#include "platform/PrivateProfile.h"

namespace tagwell::test {
namespace {

// Size of the first group that buildTwoServers fills, and the number of generated "Bulk" tags
// SetUp gives the demonstration server, so the item IDs Bulk.Tag1 up to Bulk.Tag12 used by the
// tests can be found.
constexpr int ItemsInFirstGroup = 12;

// A test name made of a text: letters and digits kept, "." as "_", any
// other character dropped ("1E-05" gives "1E05", " 4 " gives "4").
std::string readableName(const std::string& text)
{
    // Test parameter names may hold only letters, digits and underscores, so the text is filtered
    // here before it becomes part of a name.
    std::string name;
    for (char ch : text) {
        if (std::isalnum(static_cast<unsigned char>(ch)))
            name += ch;
        else if (ch == '.')
            name += '_';
    }
    // A text with no kept characters would give an empty name, which is not a valid test name,
    // hence "Empty"; "12.345678" for instance becomes "12_345678".
    return name.empty() ? "Empty" : name;
}

class XOPCConfigFile : public XOPCFixture {
protected:
    void SetUp() override
    {
        XOPCFixture::SetUp();
        // Every test writes into this folder, so a folder that failed to be created stops the test
        // before any step runs.
        ASSERT_TRUE(folder.isValid());
        // The tags must exist before any test names them as item IDs; items whose ID the server
        // lacks are the ones the tests expect to fail.
        demo().addGeneratedTags("Bulk", ItemsInFirstGroup, SimSignal::Ramp);
    }

    // Each test's files live in the fixture's own temporary folder, so names such as "two.ini"
    // never clash between tests.
    QString path(const QString& name) const { return folder.filePath(name); }

    // Writes the bytes unchanged, with no encoding step, so a test can put non-UTF-8 text or an
    // exact byte count on disk; the path is returned even when opening failed, and the EXPECT then
    // reports it.
    QString writeFile(const QString& name, const QByteArray& text) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path(name);
    }

    // A case's file, "%1" in its text standing for the demonstration ProgID.
    QString writeCaseFile(const QString& name, const std::string& text) const
    {
        // Every "%1" is replaced, so a case may name the demonstration server several times; the
        // case texts go through UTF-8, which leaves their plain ASCII as it is.
        return writeFile(name, QString::fromStdString(text).replace("%1", DemoProgId).toUtf8());
    }

    static QByteArray readFile(const QString& filePath)
    {
        QFile file(filePath);
        // A file that cannot be opened reads as an empty array, so a missing file compares equal
        // to an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The key names of one section, in file order.
    static QStringList keysOf(const QString& filePath, const QString& section)
    {
        // A plain scan of the raw lines, separate from PrivateProfile, so the tests see keys in
        // the order the file holds them; the section match is exact and case-sensitive, and a key
        // is the text before the first '=' of the trimmed line.
        QStringList keys;
        bool inside = false;
        for (const QByteArray& raw : readFile(filePath).split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith('['))
                inside = line == '[' + section + ']';
            else if (inside && line.contains('='))
                keys << line.section('=', 0, 0);
        }
        return keys;
    }

    static QString value(const QString& filePath, const std::string& section, const std::string& key)
    {
        // "<missing>" stands for an absent key, so it can be told apart from a key whose value is
        // empty, as the Node check needs.
        return QString::fromStdString(
            PrivateProfile::ReadString(filePath.toStdString(), section, key).value_or("<missing>"));
    }

    // Two servers with two groups each. The first group holds the generated
    // tags with flags, aliases and tags that differ from item to item; the
    // groups start inactive or unsubscribed, with fractional dead bands.
    void buildTwoServers()
    {
        // Server s gets "G<s>a" with rate 100+s and dead band 2.5, and "G<s>b" with rate 250 and
        // dead band 0.125; the two groups get the two boolean arguments in opposite settings,
        // false/true and true/false.
        for (int s = 0; s < 2; ++s) {
            const qint16 id = control->AddNewServer(DemoProgId);
            ASSERT_GE(id, 0);
            const QString first = control->AddNewGroup(QString("G%1a").arg(s), 100 + s, 2.5f, false,
                                                       true, id);
            control->AddNewGroup(QString("G%1b").arg(s), 250, 0.125f, true, false, id);
            ASSERT_FALSE(first.isEmpty());
            // Only server 0's first group gets all twelve items; server 1's first group gets one,
            // so 13 items exist in all.
            const int items = s == 0 ? ItemsInFirstGroup : 1;
            for (int i = 1; i <= items; ++i) {
                // For item i the fifth argument is true for even i, and the texts are "alias i",
                // "t1-i" and "t2-i"; for i = 12 that gives active, and the two flags below give
                // logged (12 % 3 == 0) and not updated (12 % 4 == 0).
                const QString key = control->AddNewItem(id, first, QString("Bulk.Tag%1").arg(i),
                                                        vtR8, i % 2 == 0, QString("alias %1").arg(i),
                                                        QString("t1-%1").arg(i), QString("t2-%1").arg(i));
                ASSERT_FALSE(key.isEmpty());
                // The flags are set on the stored item after AddNewItem, through the server found
                // by its ID and the group key AddNewGroup returned.
                cOPCItem& item = itemOf(collector().ServerById(id), first, key);
                item.SetItemLogged(i % 3 == 0);
                item.SetItemDisplayUpdates(i % 4 != 0);
            }
        }
    }

    static cOPCItem& itemOf(const std::shared_ptr<cOPCServer>& server, const QString& groupKey,
                            const QString& itemKey)
    {
        // Both lookups dereference find's result without a check, so callers pass keys that exist;
        // the item is looked up by its key without the first four characters, "Item 3" giving "
        // 3".
        cOPCGroup& group = **server->GetOPCServerGroupCollection().find(groupKey.toStdString());
        return **group.GetOPCGroupItemsCollection().find(itemKey.mid(4).toStdString());
    }

    // The configuration as lines: servers, groups with name, rate and dead
    // band, items with every saved setting and the requested data type.
    QStringList describe()
    {
        // Walks every collection in its own iteration order, so comparing two results also
        // compares the order of servers, groups and items.
        QStringList lines;
        for (auto& server : collector().Servers()) {
            lines << "server " + QString::fromStdString(server.value->GetServerName());
            for (auto& group : server.value->GetOPCServerGroupCollection()) {
                // Start values of 0 keep the line defined when a getter reports nothing; the dead
                // band goes through double, so 2.5 prints as "2.5".
                int32_t rate = 0;
                float deadband = 0;
                group.value->GetGroupUpdateRate(rate);
                group.value->GetGroupDeadBand(deadband);
                lines << QString(" group %1 %2 %3")
                             .arg(QString::fromStdString(group.value->GetGroupName()))
                             .arg(rate)
                             .arg(double(deadband));
                for (auto& entry : group.value->GetOPCGroupItemsCollection()) {
                    cOPCItem& item = *entry.value;
                    // Flags print as 1 or 0, as Tag1Line below shows; the data type is not part of
                    // these lines, and RoundTrip checks it on its own.
                    lines << QString("  %1 active=%2 logged=%3 updated=%4 [%5] [%6] [%7]")
                                 .arg(QString::fromStdString(item.GetItemID()))
                                 .arg(item.GetItemActiveState())
                                 .arg(item.GetItemLogged())
                                 .arg(item.GetItemDisplayUpdates())
                                 .arg(QString::fromStdString(item.GetItemAlias()))
                                 .arg(QString::fromStdString(item.GetItemCustomTag1()))
                                 .arg(QString::fromStdString(item.GetItemCustomTag2()));
                }
            }
        }
        return lines;
    }

    std::vector<std::shared_ptr<cOPCGroup>> allGroups()
    {
        // Collected server by server, each server's groups in collection order; tests pair these
        // by index with values taken before a load.
        std::vector<std::shared_ptr<cOPCGroup>> groups;
        for (auto& server : collector().Servers())
            for (auto& group : server.value->GetOPCServerGroupCollection())
                groups.push_back(group.value);
        return groups;
    }

    size_t itemCount()
    {
        size_t n = 0;
        for (const auto& group : allGroups())
            n += group->GetOPCGroupItemsCollection().count();
        return n;
    }

    bool stateWatchRuns() const
    {
        // The state watch counts as running only when a timer exists, is enabled and has its third
        // timer on; the display update is the first timer, which the shown-group test checks
        // separately.
        const auto timer = control->Timer();
        return timer && timer->Enabled() && timer->Time3Enabled();
    }

    // QTemporaryDir removes the folder and everything in it when the fixture is destroyed.
    QTemporaryDir folder;
};

// ---- Writing -----------------------------------------------------------------

TEST_F(XOPCConfigFile, SectionsFollowServersEachWithItsGroups)
{
    buildTwoServers();
    const QString file = path("two.ini");

    ASSERT_TRUE(control->WriteConfig("Two servers", file));

    PrivateProfile profile;
    ASSERT_TRUE(profile.load(file.toStdString()));
    // Group sections follow their server and are named by the 1-based server position and the
    // 0-based group position, so server 0's groups are "Group 1 0" and "Group 1 1".
    EXPECT_EQ(profile.sections(),
              (std::vector<std::string>{"Header", "Server 0", "Group 1 0", "Group 1 1", "Server 1",
                                        "Group 2 0", "Group 2 1"}));
    // keysOf reads the lines themselves, so these checks hold the key order, which a lookup
    // through PrivateProfile would not show.
    EXPECT_EQ(keysOf(file, "Header"), QStringList({"ConfigurationName", "Servers"}));
    EXPECT_EQ(keysOf(file, "Server 1"), QStringList({"ProgID", "Node", "Groups"}));
    EXPECT_EQ(value(file, "Header", "ConfigurationName"), "Two servers");
    EXPECT_EQ(value(file, "Header", "Servers"), "2");
    EXPECT_EQ(value(file, "Server 0", "Node"), "") << "the local computer is stored as no node";
}

TEST_F(XOPCConfigFile, ItemKeysCarryTheItemPositionWithoutSeparator)
{
    buildTwoServers();
    const QString file = path("two.ini");
    ASSERT_TRUE(control->WriteConfig("x", file));

    const QStringList keys = keysOf(file, "Group 1 0");
    // Four group keys, then seven keys per item: 4 + 7 × 12 = 88.
    ASSERT_EQ(keys.size(), 4 + 7 * ItemsInFirstGroup);
    EXPECT_EQ(keys.mid(0, 5), QStringList({"GroupName", "UpdateRate", "Deadband", "Items", "Item1"}));
    // The item number is appended with no separator, so item 12's first custom tag key is
    // "CustomTag1" followed by "12".
    EXPECT_EQ(keys.mid(keys.size() - 7),
              QStringList({"Item12", "Active12", "Logged12", "Updated12", "Alias12", "CustomTag112",
                           "CustomTag212"}));
    // Item 12 as buildTwoServers made it: even, so active; divisible by 3, so logged; divisible by
    // 4, so not updated; second custom tag "t2-12".
    EXPECT_EQ(value(file, "Group 1 0", "Item12"), "Bulk.Tag12");
    EXPECT_EQ(value(file, "Group 1 0", "Active12"), "True");
    EXPECT_EQ(value(file, "Group 1 0", "Logged12"), "True");
    EXPECT_EQ(value(file, "Group 1 0", "Updated12"), "False");
    EXPECT_EQ(value(file, "Group 1 0", "CustomTag212"), "t2-12");
    EXPECT_EQ(value(file, "Group 1 0", "Items"), QString::number(ItemsInFirstGroup));
}

// One dead band to write, with the exact text the Deadband key must hold; the same value must also
// come back from a load as the identical float.
struct DeadbandCase {
    float deadband;
    const char* written;
};

// Failure messages show the expected text rather than the raw bytes of the float.
void PrintTo(const DeadbandCase& c, std::ostream* os) { *os << '"' << c.written << '"'; }

class XOPCConfigDeadbandWrite : public XOPCConfigFile,
                                public ::testing::WithParamInterface<DeadbandCase> {};

TEST_P(XOPCConfigDeadbandWrite, DeadbandIsWrittenUnroundedInGeneralForm)
{
    const qint16 id = addServer();
    ASSERT_FALSE(control->AddNewGroup("G", 100, GetParam().deadband, true, true, id).isEmpty());
    const QString file = path("deadband.ini");

    ASSERT_TRUE(control->WriteConfig("x", file));
    // With one server and one group, the group's section is "Group 1 0".
    EXPECT_EQ(value(file, "Group 1 0", "Deadband"), GetParam().written);

    // Loading into the same control replaces its configuration, so the first group afterwards is
    // the loaded one.
    ASSERT_TRUE(control->LoadConfig(file));
    float loaded = -1;
    ASSERT_TRUE(allGroups().at(0)->GetGroupDeadBand(loaded));
    // Exact float equality: the written text must carry enough digits to give back the very same
    // float.
    EXPECT_EQ(loaded, GetParam().deadband);
}

// The expected texts show the form: no trailing zeros ("2", "0"), up to eight significant digits
// kept ("12.345678", "99.99999"), and an upper-case E with a signed two-digit exponent for small
// values ("1E-05").
INSTANTIATE_TEST_SUITE_P(Values, XOPCConfigDeadbandWrite,
                         ::testing::Values(DeadbandCase{2.5f, "2.5"}, DeadbandCase{3.5f, "3.5"},
                                           DeadbandCase{0.125f, "0.125"}, DeadbandCase{2.0f, "2"},
                                           DeadbandCase{0.0f, "0"}, DeadbandCase{12.345678f, "12.345678"},
                                           DeadbandCase{0.1f, "0.1"}, DeadbandCase{99.99999f, "99.99999"},
                                           DeadbandCase{1e-5f, "1E-05"}),
                         [](const ::testing::TestParamInfo<DeadbandCase>& info) {
                             return readableName(info.param.written);
                         });

TEST_F(XOPCConfigFile, EveryDeadbandComesBackAsTheSameFloat)
{
    // Dead bands spread over the whole range, most of them needing all the
    // digits a 32-bit float has.
    constexpr int Groups = 60;
    std::vector<float> written;
    uint32_t seed = 12345;
    const qint16 id = addServer();
    for (int g = 0; g < Groups; ++g) {
        // A linear congruential step; from 12345 the first seed becomes 87628868, since 12345 ×
        // 1664525 + 1013904223 wraps modulo 2^32.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits over 2^24 give a value in [0, 1), times 100 a value in [0, 100); the
        // first seed gives 342300 / 16777216 × 100, about 2.04.
        const float deadband = float(seed >> 8) / float(1u << 24) * 100.0f;
        ASSERT_FALSE(control->AddNewGroup(QString("G%1").arg(g), 100, deadband, true, true, id).isEmpty());
        float stored = -1;
        // The value compared later is the one the group reports after it was created, not the
        // requested one, so only the file's round trip is measured.
        ASSERT_TRUE(allGroups().back()->GetGroupDeadBand(stored));
        written.push_back(stored);
    }
    const QString file = path("deadbands.ini");
    ASSERT_TRUE(control->WriteConfig("x", file));

    ASSERT_TRUE(control->LoadConfig(file));

    const auto groups = allGroups();
    // Equal counts let group g be paired with written[g], as allGroups keeps the order of the
    // loaded file.
    ASSERT_EQ(groups.size(), written.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        float loaded = -1;
        ASSERT_TRUE(groups[g]->GetGroupDeadBand(loaded));
        // On a mismatch the message shows the text the file held for that group.
        EXPECT_EQ(loaded, written[g]) << "group " << g << " written as "
                                      << value(file, "Group 1 " + std::to_string(g), "Deadband").toStdString();
    }
}

TEST_F(XOPCConfigFile, WriteIntoMissingFolderFailsAndMakesNoFile)
{
    buildTwoServers();
    const QString file = path("missing/folder/config.ini");

    // Neither the file nor any of the missing folders may be created by a write that fails.
    EXPECT_FALSE(control->WriteConfig("x", file));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QDir(path("missing")).exists());
}

TEST_F(XOPCConfigFile, WriteUnderAPathWhoseFolderIsAFileFails)
{
    buildTwoServers();
    const QString blocker = writeFile("plain-file", "not a folder");

    // A folder part that is a regular file cannot hold the new file; the blocking file must keep
    // its bytes.
    EXPECT_FALSE(control->WriteConfig("x", blocker + "/config.ini"));
    EXPECT_EQ(readFile(blocker), "not a folder");
}

TEST_F(XOPCConfigFile, FailedWriteLeavesTheEarlierFileWhole)
{
    buildTwoServers();
    const QString file = path("kept.ini");
    ASSERT_TRUE(control->WriteConfig("first", file));
    const QByteArray before = readFile(file);
    // The first group cannot tell its update rate: the write stops there.
    demo().faults().fail("UpdateRate", errors::E_FAIL_);
    EXPECT_FALSE(control->WriteConfig("second", file));
    demo().faults().clearAll();

    // Byte-for-byte the first write, so a failed write leaves neither a partial nor an emptied
    // file.
    EXPECT_EQ(readFile(file), before);
    // QDir::Files lists only files, so any file the failed write left in the folder would show up
    // here.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"kept.ini"}))
        << "no temporary file is left behind";
}

TEST_F(XOPCConfigFile, WriteReplacesTheEarlierFileInsteadOfAddingToIt)
{
    buildTwoServers();
    // A stale item key in a section the write produces again, and a whole section it does not
    // produce.
    const QString file = writeFile("old.ini", "[Group 1 0]\nItem99=Stale\n[Other]\nKey=1\n");

    ASSERT_TRUE(control->WriteConfig("x", file));

    // Both are gone, so the write makes the file anew rather than updating keys in place.
    EXPECT_EQ(value(file, "Group 1 0", "Item99"), "<missing>");
    EXPECT_EQ(value(file, "Other", "Key"), "<missing>");
}

// ---- Round trips -----------------------------------------------------------------

TEST_F(XOPCConfigFile, RoundTripKeepsServersGroupsItemsFlagsAndTags)
{
    buildTwoServers();
    // Snapshot taken before writing, compared with the configuration the load builds.
    const QStringList before = describe();
    const QString file = path("round.ini");
    ASSERT_TRUE(control->WriteConfig("x", file));

    ASSERT_TRUE(control->LoadConfig(file));

    EXPECT_EQ(describe(), before);
    for (const auto& group : allGroups()) {
        bool active = false, subscribed = false;
        ASSERT_TRUE(group->GetGroupActiveState(active));
        ASSERT_TRUE(group->GetGroupSubscribed(subscribed));
        // Every group comes back active and subscribed, although buildTwoServers made each one
        // either inactive or unsubscribed.
        EXPECT_TRUE(active && subscribed) << group->GetGroupName();
        for (auto& item : group->GetOPCGroupItemsCollection())
            EXPECT_EQ(item.value->GetItemDataType(cOPCItem::ReadStored), 0) << item.value->GetItemID();
    }
}

TEST_F(XOPCConfigFile, LongAndMultiLineTextsComeBackWhole)
{
    const qint16 id = addServer();
    const QString group = addGroup(id);
    // Texts that are long, hold a line break together with '=' and '%', or have blanks at both
    // ends must each come back unchanged after a write and a load.
    const QString longAlias(300, QChar('a'));
    const QString twoLines = "first line\nsecond line = 100%";
    ASSERT_FALSE(control->AddNewItem(id, group, Ramp1, 0, true, longAlias, twoLines, " padded ").isEmpty());
    const QString file = path("texts.ini");
    ASSERT_TRUE(control->WriteConfig("x", file));

    ASSERT_TRUE(control->LoadConfig(file));

    const auto& items = allGroups().at(0)->GetOPCGroupItemsCollection();
    ASSERT_FALSE(items.empty());
    const cOPCItem& item = *items.begin()->value;
    EXPECT_EQ(QString::fromStdString(item.GetItemAlias()), longAlias);
    EXPECT_EQ(QString::fromStdString(item.GetItemCustomTag1()), twoLines);
    EXPECT_EQ(QString::fromStdString(item.GetItemCustomTag2()), " padded ");
}

TEST_F(XOPCConfigFile, TextInAnEightBitCodePageKeepsItsBytesFromFileToServerAndBack)
{
    // "Temp\xE9rature" and friends as a program using a Western code page
    // writes them: bytes that are not UTF-8.
    const std::string itemId = "Temp\xE9rature.Tag1";
    // The server gets a tag under the same non-UTF-8 bytes, so the item ID in the file can be
    // found on it.
    demo().addGeneratedTags("Temp\xE9rature", 1, SimSignal::Ramp);
    // Built as bytes so they reach the file unchanged; "\xB0" "C" is split because a hex escape
    // would otherwise take the C as one more hex digit.
    const QByteArray text = QByteArray("[Header]\nServers=1\n[Server 0]\nProgID=") + DemoProgId +
                            "\nGroups=1\n[Group 1 0]\nGroupName=Halle \xC4\nUpdateRate=100\n"
                            "Deadband=0\nItems=1\nItem1=" + QByteArray::fromStdString(itemId) +
                            "\nActive1=True\nLogged1=False\nUpdated1=True\nAlias1=Caf\xE9\n"
                            "CustomTag11=\xB0" "C\nCustomTag21=\xFF\xFE\n";
    const QString file = writeFile("latin1.ini", text);

    ASSERT_TRUE(control->LoadConfig(file));

    // One item means the server was asked for the bytes as written and matched its tag.
    ASSERT_EQ(itemCount(), 1u) << "the server was asked for the item by its own name";
    const std::shared_ptr<cOPCGroup> group = allGroups().at(0);
    EXPECT_EQ(group->GetGroupName(), "Halle \xC4");
    const cOPCItem& item = *group->GetOPCGroupItemsCollection().begin()->value;
    EXPECT_EQ(item.GetItemID(), itemId);
    EXPECT_EQ(item.GetItemAlias(), "Caf\xE9");
    EXPECT_EQ(item.GetItemCustomTag1(), "\xB0" "C");
    EXPECT_EQ(item.GetItemCustomTag2(), "\xFF\xFE");

    // The write must put back the same bytes; PrivateProfile reads them raw, with no conversion.
    const QString saved = path("saved.ini");
    ASSERT_TRUE(control->WriteConfig("x", saved));
    for (const auto& [section, key, expected] :
         {std::tuple<std::string, std::string, std::string>{"Group 1 0", "GroupName", "Halle \xC4"},
          {"Group 1 0", "Item1", itemId},
          {"Group 1 0", "Alias1", "Caf\xE9"},
          {"Group 1 0", "CustomTag11", "\xB0" "C"},
          {"Group 1 0", "CustomTag21", "\xFF\xFE"}}) {
        EXPECT_EQ(PrivateProfile::ReadString(saved.toStdString(), section, key).value_or("<missing>"),
                  expected)
            << key;
    }
}

// ---- Loading -------------------------------------------------------------------------

struct DeadbandText {
    // Text of the Deadband key as the file holds it.
    const char* stored;
    // Float the load must give for that text.
    float loaded;
};

// Failure messages name the stored text.
void PrintTo(const DeadbandText& c, std::ostream* os) { *os << '"' << c.stored << '"'; }

class XOPCConfigDeadbandRead : public XOPCConfigFile,
                               public ::testing::WithParamInterface<DeadbandText> {};

TEST_P(XOPCConfigDeadbandRead, StoredDeadbandIsReadAsAFloat)
{
    // The group section has no Items key, so the group loads without items.
    const QString file = writeFile("d.ini", QByteArray("[Header]\nServers=1\n[Server 0]\nProgID=") +
                                                DemoProgId + "\nGroups=1\n[Group 1 0]\nGroupName=G\n"
                                                "UpdateRate=100\nDeadband=" + GetParam().stored + "\n");

    ASSERT_TRUE(control->LoadConfig(file));

    float loaded = -1;
    ASSERT_TRUE(allGroups().at(0)->GetGroupDeadBand(loaded));
    // The float the group reports must equal the expected one exactly: blanks around " 4 " are
    // dropped and "1E-2" is read in exponent form.
    EXPECT_EQ(loaded, GetParam().loaded);
}

INSTANTIATE_TEST_SUITE_P(Texts, XOPCConfigDeadbandRead,
                         ::testing::Values(DeadbandText{"2", 2.0f}, DeadbandText{"2.5", 2.5f},
                                           DeadbandText{" 4 ", 4.0f}, DeadbandText{"1E-2", 0.01f}),
                         [](const ::testing::TestParamInfo<DeadbandText>& info) {
                             // The names come out as "2", "2_5", "4" and "1E2".
                             return readableName(info.param.stored);
                         });

TEST_F(XOPCConfigFile, LoadShowsTheLastGroupWithItsItemsAndStartsTheStateWatch)
{
    buildTwoServers();
    const QString file = path("shown.ini");
    ASSERT_TRUE(control->WriteConfig("x", file));
    // The display update is started first so the test can see the load turn it off.
    control->StartDisplayUpdate(100);

    ASSERT_TRUE(control->LoadConfig(file));

    // The last group in the file, G1b, has no items; the one before it shows
    // how the title reads after items were loaded.
    EXPECT_EQ(collector().SelectedOPCGroup->GetGroupName(), "G1b");
    // G1b has no items, so the list ends empty.
    EXPECT_EQ(list().RowCount(), 0);
    EXPECT_TRUE(stateWatchRuns());
    EXPECT_FALSE(control->Timer()->Time1Enabled()) << "display updates stop";
    // 12 items in G0a and 1 in G1a, 13 in all.
    EXPECT_EQ(collector().GlobalItemCount, ItemsInFirstGroup + 1);
}

TEST_F(XOPCConfigFile, LoadedGroupIsListedWithEveryItemUnderItsMemberTitle)
{
    // Flags in several spellings: "True", "1", "-1" and "TRUE" as set, "False", "0" and "false" as
    // unset; Item2 is not on the server.
    const QString file = writeFile(
        "one.ini", QByteArray("[Header]\nServers=1\n[Server 0]\nProgID=") + DemoProgId +
                       "\nGroups=1\n[Group 1 0]\nGroupName=Only\nUpdateRate=100\nDeadband=0\nItems=3\n"
                       "Item1=Bulk.Tag1\nActive1=True\nLogged1=False\nUpdated1=True\n"
                       "Item2=No.Such.Item\nActive2=1\nLogged2=0\nUpdated2=-1\n"
                       "Item3=Bulk.Tag3\nActive3=false\nLogged3=TRUE\nUpdated3=0\n");

    ASSERT_TRUE(control->LoadConfig(file));

    ASSERT_EQ(list().RowCount(), 2);
    // A row starts with four blanks and the item ID, then " | "; an item that is not active is
    // listed like any other.
    EXPECT_TRUE(rowText(0).startsWith("    Bulk.Tag1 | "));
    EXPECT_TRUE(rowText(1).startsWith("    Bulk.Tag3 | "));
    // The title counts only the two items that were added.
    EXPECT_EQ(control->Title(), "Total Item Count = 2, Member(s) of Group 'Only':");
    EXPECT_TRUE(control->LogLines().contains("Unable to add Item No.Such.Item"));
    EXPECT_EQ(control->LogLines().first(), "New configuration...");
}

// The lines of a load come after the lines before it, in order, and the
// last of them is the log's selected line, however many loads there are.
TEST_F(XOPCConfigFile, ALoadsLogLinesFollowTheEarlierOnesAndTheLastIsSelected)
{
    const QString file = writeFile(
        "log.ini", QByteArray("[Header]\nServers=1\n[Server 0]\nProgID=") + DemoProgId +
                       "\nGroups=2\n[Group 1 0]\nGroupName=A\nUpdateRate=100\nDeadband=0\nItems=1\n"
                       "Item1=Bulk.Tag1\nActive1=True\nLogged1=False\nUpdated1=True\n"
                       "[Group 1 1]\nGroupName=B\nUpdateRate=100\nDeadband=0\nItems=0\n");
    // The log widget is found by its object name, so the test reads what the screen shows as well
    // as LogLines.
    auto* log = control->findChild<QListWidget*>("lstInfo");
    ASSERT_NE(log, nullptr);

    // A second load on top of the first shows its lines appended after the earlier ones rather
    // than replacing them.
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        const QStringList before = control->LogLines();
        ASSERT_TRUE(control->LoadConfig(file));
        const QStringList after = control->LogLines();
        ASSERT_GT(after.size(), before.size());
        // The earlier lines stay unchanged as the prefix.
        EXPECT_EQ(after.mid(0, before.size()), before);
        EXPECT_EQ(after.at(before.size()), "New configuration...");
        EXPECT_EQ(after.last(), "Group B added; Update Rate = 100, Deadband = 0, Active state = True");
        ASSERT_EQ(log->count(), after.size()) << "every line is in the widget";
        EXPECT_EQ(log->item(log->count() - 1)->text(), after.last());
        // The widget's current row is its last line.
        EXPECT_EQ(log->currentRow(), log->count() - 1);
    }
}

TEST_F(XOPCConfigFile, LoadAddsAGroupsItemsInOneServerCallPerActiveStateAndAnnouncesEachInOrder)
{
    const QString file = writeFile(
        "bulk.ini", QByteArray("[Header]\nServers=1\n[Server 0]\nProgID=") + DemoProgId +
                        "\nGroups=1\n[Group 1 0]\nGroupName=Many\nUpdateRate=100\nDeadband=0\nItems=5\n"
                        "Item1=Bulk.Tag1\nActive1=True\nLogged1=False\nUpdated1=True\n"
                        "Item2=No.Such.Item\nActive2=True\nLogged2=False\nUpdated2=True\n"
                        "Item3=Bulk.Tag3\nActive3=False\nLogged3=False\nUpdated3=True\n"
                        "Item4=Static.Wide.ULong\nActive4=True\nLogged4=False\nUpdated4=True\n"
                        "Item5=Bulk.Tag5\nActive5=False\nLogged5=False\nUpdated5=True\n");
    // QSignalSpy keeps each emission's arguments in emission order.
    QSignalSpy added(control, &XOPC::ItemAdded);
    QSignalSpy failed(control, &XOPC::OPCError);
    // Call counting must be on before the load for calls() to report it.
    demo().faults().countCalls(true);

    ASSERT_TRUE(control->LoadConfig(file));

    // Items 1, 2 and 4 are active and go in one call; items 3 and 5 are inactive and go in the
    // other.
    EXPECT_EQ(demo().faults().calls("OPCItems.AddItems"), 2) << "one for the active, one for the inactive items";
    EXPECT_EQ(demo().faults().calls("OPCItems.AddItem"), 0);
    // Four of the five: No.Such.Item is not on the server.
    ASSERT_EQ(added.count(), 4);
    QStringList ids, counts;
    for (const QList<QVariant>& event : added) {
        // Argument 3 is the item ID and argument 4 the running total.
        ids << event.at(3).toString();
        counts << event.at(4).toString();
    }
    EXPECT_EQ(ids, (QStringList{"Bulk.Tag1", "Bulk.Tag3", "Static.Wide.ULong", "Bulk.Tag5"}));
    // The total counts only added items, so it runs from 1 to 4 even though the failure sits at
    // position 2.
    EXPECT_EQ(counts, (QStringList{"1", "2", "3", "4"}));
    EXPECT_TRUE(firstArguments(failed).contains("Unable to add Item No.Such.Item"));
    const QStringList log = control->LogLines();
    // The failure is logged between its neighbours in file order, though Bulk.Tag1 and Bulk.Tag3
    // went to the server in different calls.
    EXPECT_LT(log.indexOf("Item Bulk.Tag1 added"), log.indexOf("Unable to add Item No.Such.Item"));
    EXPECT_LT(log.indexOf("Unable to add Item No.Such.Item"), log.indexOf("Item Bulk.Tag3 added"));
    ASSERT_EQ(list().RowCount(), 4);
    // Rows keep file order, so Static.Wide.ULong is third, after Bulk.Tag1 and Bulk.Tag3.
    EXPECT_TRUE(rowText(2).startsWith("    Static.Wide.ULong | "));
    const QString groupKey = QString::fromStdString(collector().SelectedOPCGroup->GetGroupKey());
    // Item keys follow the file position and the failed item leaves "Item 2" unused, so "Item 3"
    // is Bulk.Tag3, inactive, and "Item 4" is Static.Wide.ULong, active.
    EXPECT_FALSE(itemOf(collector().SelectedOPCServer, groupKey, "Item 3").GetOPCItemObject()->IsActive());
    EXPECT_TRUE(itemOf(collector().SelectedOPCServer, groupKey, "Item 4").GetOPCItemObject()->IsActive());
}

// The host hears a load as the methods would tell it, one join after the
// other: the new configuration, each server, group and item in file order
// with the keys they were given, and the log lines in the same order. A
// server that does not connect takes its number and is passed over without
// an event.
TEST_F(XOPCConfigFile, ALoadsEventsAndLogLinesComeInFileOrder)
{
    // Server 0 names no server that exists; only Server 1 connects, with groups A and B.
    const QString file = writeFile(
        "events.ini", QByteArray("[Header]\nServers=2\n[Server 0]\nProgID=No.Such.Server\n"
                                 "[Server 1]\nProgID=") + DemoProgId +
                          "\nGroups=2\n[Group 2 0]\nGroupName=A\nUpdateRate=100\nDeadband=1.5\nItems=2\n"
                          "Item1=Bulk.Tag1\nActive1=True\nLogged1=False\nUpdated1=True\n"
                          "Item2=Bulk.Tag2\nActive2=False\nLogged2=True\nUpdated2=False\n"
                          "[Group 2 1]\nGroupName=B\nUpdateRate=250\nDeadband=0\nItems=1\n"
                          "Item1=Bulk.Tag3\nActive1=True\nLogged1=False\nUpdated1=True\n");
    QStringList events;
    // Gone before the list, so that no later event reaches it.
    const QObject listening;
    QObject::connect(control, &XOPC::Information, &listening,
                     [&](const QString& text) { events << "Information " + text; });
    QObject::connect(control, &XOPC::ServerAdded, &listening,
                     [&](const QString& server, const QString& progId, const QString& node) {
                         events << QString("ServerAdded %1 %2 [%3]").arg(server, progId, node);
                     });
    QObject::connect(control, &XOPC::GroupAdded, &listening,
                     [&](const QString& server, const QString& group, const QString& name) {
                         events << QString("GroupAdded %1 %2 %3").arg(server, group, name);
                     });
    QObject::connect(control, &XOPC::ItemAdded, &listening,
                     [&](const QString& server, const QString& group, const QString& item, const QString& id,
                         qint32 total) {
                         events << QString("ItemAdded %1 %2 %3 %4 %5").arg(server, group, item, id).arg(total);
                     });
    QObject::connect(control, &XOPC::OPCError, &listening,
                     [&](const QString& text) { events << "OPCError " + text; });

    ASSERT_TRUE(control->LoadConfig(file));

    const QString demo = DemoProgId;
    // The keys differ from the section names: the server at file position 1 is "Server 1", its
    // groups are "Group 1 1" and "Group 2 1", group number first, and item keys start again at
    // "Item 1" in each group while the total goes on to 3; an empty node is sent as empty and
    // logged as "Local".
    const QStringList expectedEvents = {
        "Information New configuration", "Information Display update terminated",
        "ServerAdded Server 1 " + demo + " []",
        "GroupAdded Server 1 Group 1 1 A",
        "ItemAdded Server 1 Group 1 1 Item 1 Bulk.Tag1 1",
        "ItemAdded Server 1 Group 1 1 Item 2 Bulk.Tag2 2",
        "GroupAdded Server 1 Group 2 1 B",
        "ItemAdded Server 1 Group 2 1 Item 1 Bulk.Tag3 3"};
    const QStringList expectedLog = {
        "New configuration...", "Display update terminated...",
        "New Server connection to " + demo + " on node Local",
        "Group A added; Update Rate = 100, Deadband = 1.5, Active state = True",
        "Item Bulk.Tag1 added", "Item Bulk.Tag2 added",
        "Group B added; Update Rate = 250, Deadband = 0, Active state = True",
        "Item Bulk.Tag3 added"};
    // Joined into one string, so a mismatch prints both whole sequences.
    EXPECT_EQ(events.join('\n').toStdString(), expectedEvents.join('\n').toStdString());
    EXPECT_EQ(control->LogLines().join('\n').toStdString(), expectedLog.join('\n').toStdString());
    EXPECT_EQ(PendingMessages::Count(), 1u) << "the server that did not connect is reported once";
}

TEST_F(XOPCConfigFile, ManyFailingServersShowOneHintBoxAndReportEveryFailure)
{
    // 22 bytes: the most servers a file may name, none of them described.
    constexpr int Servers = 32767;
    const QString file = writeFile("many.ini", "[Header]\nServers=32767");
    ASSERT_EQ(QFileInfo(file).size(), 22);

    // None of the servers has a ProgID or groups, so each fails and is passed over.
    ASSERT_TRUE(control->LoadConfig(file)) << "servers without groups are passed over";

    // One box for the whole load, although all 32767 servers fail.
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(PendingMessages::Count(), size_t(Servers)) << "every failure still reaches the log";
    // Each failing server still takes its number.
    EXPECT_EQ(collector().ServerIndex, Servers);

    // Cleared so the second load's count stands on its own; boxes.shown is not cleared and keeps
    // counting.
    PendingMessages::Clear();
    ASSERT_TRUE(control->LoadConfig(writeFile("two.ini", "[Header]\nServers=2")));
    EXPECT_EQ(boxes.shown.size(), 2u) << "each load may show its own hint";
    EXPECT_EQ(PendingMessages::Count(), 2u);
}

TEST_F(XOPCConfigFile, LoadReplacesTheCurrentConfiguration)
{
    buildTwoServers();
    // The header has no Servers key, so the file describes no servers.
    const QString file = writeFile("empty.ini", "[Header]\nConfigurationName=Nothing\n");

    ASSERT_TRUE(control->LoadConfig(file));

    // Nothing of the two earlier servers is left.
    EXPECT_EQ(collector().Servers().count(), 0u);
    EXPECT_EQ(collector().GlobalItemCount, 0);
    EXPECT_TRUE(stateWatchRuns());
}

TEST_F(XOPCConfigFile, APathWithoutAFileFailsAndKeepsTheCurrentConfiguration)
{
    buildTwoServers();
    const size_t groupsBefore = allGroups().size();
    // path("") names the temporary folder itself, so both a missing file and a folder are checked
    // as not being files.
    for (const QString& missing : {path("no-such-config.ini"), path("")}) {
        EXPECT_FALSE(control->LoadConfig(missing)) << missing.toStdString();
        EXPECT_EQ(collector().Servers().count(), 2u);
        EXPECT_EQ(allGroups().size(), groupsBefore);
        // A load that fails here starts no state watch.
        EXPECT_FALSE(stateWatchRuns());
    }
}

// One file per failure point; each names what must be left loaded.
struct LoadCase {
    const char* name;
    std::string text;  // "%1" stands for the demonstration ProgID
    // Expected result of LoadConfig.
    bool result;
    // Groups that must exist after the load.
    size_t groups;
    // Items that must exist after the load.
    size_t items;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// A first server whose group loads with one item, before the case's own.
const std::string GoodServerWithOneItem =
    "[Header]\nServers=2\n"
    "[Server 0]\nProgID=%1\nGroups=1\n"
    "[Group 1 0]\nGroupName=Good\nUpdateRate=100\nDeadband=0\nItems=1\n"
    "Item1=Bulk.Tag1\nActive1=True\nLogged1=False\nUpdated1=True\n";

class XOPCConfigLoad : public XOPCConfigFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(XOPCConfigLoad, LoadStopsWhereTheFileFailsAndKeepsWhatWasLoaded)
{
    const LoadCase& c = GetParam();
    const QString file = writeCaseFile("case.ini", c.text);

    // EXPECT rather than ASSERT, so what was left loaded is checked even when the result differs.
    EXPECT_EQ(control->LoadConfig(file), c.result);

    EXPECT_EQ(allGroups().size(), c.groups);
    EXPECT_EQ(itemCount(), c.items);
    EXPECT_EQ(stateWatchRuns(), c.result) << "the watch is started by a load that succeeds";
}

// A failing first server with groups stops the load with nothing kept, while one without groups is
// passed over. Group counts of 32768 and server counts of 40000 are rejected. Items=2147483648 is
// rejected before any item is added; 2147483647 is accepted but stops at the missing Item2 with
// Item1 kept. A bad or missing flag drops that item and stops the load. Missing counts mean none.
INSTANTIATE_TEST_SUITE_P(
    Cases, XOPCConfigLoad,
    ::testing::Values(
        LoadCase{"NoServersKey", "[Header]\nConfigurationName=x\n", true, 0, 0},
        LoadCase{"EmptyFile", "", true, 0, 0},
        LoadCase{"FirstServerFailsWithGroups",
                 "[Header]\nServers=2\n[Server 0]\nProgID=No.Such.Server\nGroups=1\n"
                 "[Group 1 0]\nGroupName=G\nUpdateRate=100\nDeadband=0\n"
                 "[Server 1]\nProgID=%1\nGroups=1\n"
                 "[Group 2 0]\nGroupName=G\nUpdateRate=100\nDeadband=0\n",
                 false, 0, 0},
        LoadCase{"FirstServerFailsWithoutGroups",
                 "[Header]\nServers=2\n[Server 0]\nProgID=No.Such.Server\n"
                 "[Server 1]\nProgID=%1\nGroups=1\n"
                 "[Group 2 0]\nGroupName=G\nUpdateRate=100\nDeadband=0\n",
                 true, 1, 0},
        LoadCase{"EmptyProgIdWithoutGroups",
                 "[Header]\nServers=1\n[Server 0]\nNode=\n", true, 0, 0},
        LoadCase{"MissingUpdateRate",
                 GoodServerWithOneItem + "[Server 1]\nProgID=%1\nGroups=1\n[Group 2 0]\nGroupName=G\nDeadband=0\n",
                 false, 1, 1},
        LoadCase{"UpdateRateNotANumber",
                 GoodServerWithOneItem + "[Server 1]\nProgID=%1\nGroups=1\n[Group 2 0]\nGroupName=G\nUpdateRate=fast\nDeadband=0\n",
                 false, 1, 1},
        LoadCase{"MissingDeadband",
                 GoodServerWithOneItem + "[Server 1]\nProgID=%1\nGroups=1\n[Group 2 0]\nGroupName=G\nUpdateRate=100\n",
                 false, 1, 1},
        LoadCase{"BadFlagKeepsTheItemsBeforeIt",
                 "[Header]\nServers=1\n[Server 0]\nProgID=%1\nGroups=1\n"
                 "[Group 1 0]\nGroupName=G\nUpdateRate=100\nDeadband=0\nItems=3\n"
                 "Item1=Bulk.Tag1\nActive1=True\nLogged1=False\nUpdated1=True\n"
                 "Item2=Bulk.Tag2\nActive2=Yes\nLogged2=False\nUpdated2=True\n"
                 "Item3=Bulk.Tag3\nActive3=True\nLogged3=False\nUpdated3=True\n",
                 false, 1, 1},
        LoadCase{"MissingFlag",
                 "[Header]\nServers=1\n[Server 0]\nProgID=%1\nGroups=1\n"
                 "[Group 1 0]\nGroupName=G\nUpdateRate=100\nDeadband=0\nItems=1\n"
                 "Item1=Bulk.Tag1\nActive1=True\nUpdated1=True\n",
                 false, 1, 0},
        LoadCase{"ItemCountBeyondThirtyTwoBits",
                 "[Header]\nServers=1\n[Server 0]\nProgID=%1\nGroups=1\n"
                 "[Group 1 0]\nGroupName=G\nUpdateRate=100\nDeadband=0\nItems=2147483648\n",
                 false, 1, 0},
        LoadCase{"ItemCountBeyondTheItemsListed",
                 "[Header]\nServers=1\n[Server 0]\nProgID=%1\nGroups=1\n"
                 "[Group 1 0]\nGroupName=G\nUpdateRate=100\nDeadband=0\nItems=2147483647\n"
                 "Item1=Bulk.Tag1\nActive1=True\nLogged1=False\nUpdated1=True\n",
                 false, 1, 1},
        LoadCase{"GroupCountBeyondSixteenBits",
                 "[Header]\nServers=1\n[Server 0]\nProgID=%1\nGroups=32768\n", false, 0, 0},
        LoadCase{"ServerCountBeyondSixteenBits", "[Header]\nServers=40000\n", false, 0, 0},
        LoadCase{"MissingCountsMeanNone",
                 "[Header]\nServers=1\n[Server 0]\nProgID=%1\n", true, 0, 0}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// What the list and the title show once a load is over: the rows and title
// of the last step that filled or cleared the list, whatever the load did
// after it.
struct ShownCase {
    const char* name;
    std::string text;  // "%1" stands for the demonstration ProgID
    bool result;
    // Item IDs of the rows, top to bottom.
    QStringList itemIds;  // the rows, in order
    // Full expected title text.
    QString title;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class XOPCConfigShown : public XOPCConfigFile, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(XOPCConfigShown, LoadEndsWithTheListAndTitleOfItsLastFill)
{
    const ShownCase& c = GetParam();
    const QString file = writeCaseFile("shown.ini", c.text);

    // The result is checked with EXPECT, so the list and title are still compared when it differs.
    EXPECT_EQ(control->LoadConfig(file), c.result);

    QStringList shown;
    // The part of a row before the first " | ", without its four leading blanks, is the item ID.
    for (int row = 0; row < list().RowCount(); ++row)
        shown << rowText(row).section(" | ", 0, 0).trimmed();
    EXPECT_EQ(shown, c.itemIds);
    EXPECT_EQ(control->Title(), c.title);
}

// Group A holds 2 items and group B 2 of its 3, No.Such.Item failing, so 4 items load and B's list
// shows Bulk.Tag4 and Bulk.Tag3.
const std::string TwoGroupsWithItems =
    "[Header]\nServers=1\n[Server 0]\nProgID=%1\nGroups=2\n"
    "[Group 1 0]\nGroupName=A\nUpdateRate=100\nDeadband=0\nItems=2\n"
    "Item1=Bulk.Tag1\nActive1=True\nLogged1=False\nUpdated1=True\n"
    "Item2=Bulk.Tag2\nActive2=False\nLogged2=False\nUpdated2=True\n"
    "[Group 1 1]\nGroupName=B\nUpdateRate=100\nDeadband=0\nItems=3\n"
    "Item1=Bulk.Tag4\nActive1=True\nLogged1=False\nUpdated1=True\n"
    "Item2=No.Such.Item\nActive2=True\nLogged2=False\nUpdated2=True\n"
    "Item3=Bulk.Tag3\nActive3=True\nLogged3=True\nUpdated3=False\n";

// substr from "[Server 0]" drops the Servers=1 header so a Servers=2 header can go in front. In
// GroupOfALaterServerFails the later group lacks its dead band, and the list ends cleared with a
// total of 1. In SecondGroupFailsAfterTheFirstWasShown the later group's item count is rejected,
// and Good's rows and title remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, XOPCConfigShown,
    ::testing::Values(
        ShownCase{"LastGroupWithItems", TwoGroupsWithItems, true, {"Bulk.Tag4", "Bulk.Tag3"},
                  "Total Item Count = 4, Member(s) of Group 'B':"},
        ShownCase{"LastGroupWithoutItems",
                  "[Header]\nServers=2\n" + TwoGroupsWithItems.substr(TwoGroupsWithItems.find("[Server 0]")) +
                      "[Server 1]\nProgID=%1\nGroups=1\n[Group 2 0]\nGroupName=C\nUpdateRate=100\nDeadband=0\n",
                  true, {}, "Total Item Count = 4, Item List: No Group Selected"},
        ShownCase{"ServerWithoutGroupsLast",
                  "[Header]\nServers=2\n" + TwoGroupsWithItems.substr(TwoGroupsWithItems.find("[Server 0]")) +
                      "[Server 1]\nProgID=%1\n",
                  true, {}, "Total Item Count = 4, Item List: No Group Selected"},
        ShownCase{"GroupOfALaterServerFails",
                  GoodServerWithOneItem + "[Server 1]\nProgID=%1\nGroups=1\n[Group 2 0]\nGroupName=G\nUpdateRate=100\n",
                  false, {}, "Total Item Count = 1, Item List: No Group Selected"},
        ShownCase{"SecondGroupFailsAfterTheFirstWasShown",
                  "[Header]\nServers=1\n[Server 0]\nProgID=%1\nGroups=2\n"
                  "[Group 1 0]\nGroupName=Good\nUpdateRate=100\nDeadband=0\nItems=1\n"
                  "Item1=Bulk.Tag1\nActive1=True\nLogged1=False\nUpdated1=True\n"
                  "[Group 1 1]\nGroupName=Bad\nUpdateRate=100\nDeadband=0\nItems=2147483648\n",
                  false, {"Bulk.Tag1"}, "Total Item Count = 1, Member(s) of Group 'Good':"},
        ShownCase{"BadFlagAfterAnItem",
                  "[Header]\nServers=1\n[Server 0]\nProgID=%1\nGroups=1\n"
                  "[Group 1 0]\nGroupName=G\nUpdateRate=100\nDeadband=0\nItems=2\n"
                  "Item1=Bulk.Tag1\nActive1=True\nLogged1=False\nUpdated1=True\n"
                  "Item2=Bulk.Tag2\nActive2=Yes\nLogged2=False\nUpdated2=True\n",
                  false, {"Bulk.Tag1"}, "Total Item Count = 1, Member(s) of Group 'G':"}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });


// Files as a person or another tool writes them: names in any letter case
// and with blanks around them, comments, blank lines, sections and keys in
// any order, keys and sections the control does not know, and counts that
// disagree with what the file holds. What loads is what the counts and the
// named sections give, nothing more.
struct HandWrittenCase {
    const char* name;
    std::string text;  // "%1" stands for the demonstration ProgID
    bool result;
    // The configuration expected after the load, in the form describe() gives, with order.
    QStringList loaded;  // as describe() gives it
};

void PrintTo(const HandWrittenCase& c, std::ostream* os) { *os << c.name; }

class XOPCConfigHandWritten : public XOPCConfigFile, public ::testing::WithParamInterface<HandWrittenCase> {};

TEST_P(XOPCConfigHandWritten, LoadsWhatTheCountsAndSectionsName)
{
    const HandWrittenCase& c = GetParam();
    const QString file = writeCaseFile("hand.ini", c.text);

    // Counts decide what loads: fewer items counted than listed leaves the extra ones out, while
    // more items or groups counted than listed fails the load and keeps what was listed. More
    // servers counted than listed still succeeds. Numbers with leading zeros ("Server 00", "Group
    // 1 00", "Item01") do not match their unpadded section or key. A second group with the same
    // name fails the load and keeps the first.
    EXPECT_EQ(control->LoadConfig(file), c.result);

    // The whole configuration is compared, names, rates, dead bands, flags and tags, so nothing
    // beyond what the counts name may load.
    EXPECT_EQ(describe(), c.loaded);
    EXPECT_EQ(stateWatchRuns(), c.result);
}

// Group "Line", rate 100, dead band 0, as describe() prints it.
const QString OneGroup = QString(" group Line 100 0");
const QString Tag1Line = "  Bulk.Tag1 active=1 logged=0 updated=1 [] [] []";
const QString Tag2Line = "  Bulk.Tag2 active=0 logged=1 updated=0 [Two] [] []";

// CRLF line ends, ';' lines and blank lines are skipped; section and key names match in any case;
// blanks and tabs around names and values are dropped ("groupname = Line " gives "Line"); the
// unknown [Plant] section and Comment key are ignored. Items load by number, so Bulk.Tag1 comes
// before Bulk.Tag2 although Item2 is written first. In the duplicate case the first Servers key
// and the first "Group 1 0" section are used, and Servers=1 leaves [Server 1] unread.
INSTANTIATE_TEST_SUITE_P(
    Cases, XOPCConfigHandWritten,
    ::testing::Values(
        HandWrittenCase{"AnyCaseBlanksCommentsAndOrder",
                        "; made in an editor\r\n\r\n"
                        "[group 1 0]\r\n  items = 2 \r\n\tdeadband\t=\t0\r\nUPDATERATE=100\r\ngroupname = Line \r\n"
                        "; the second item first\r\n"
                        "item2=Bulk.Tag2\r\nactive2=false\r\nLOGGED2=TRUE\r\nupdated2=0\r\nalias2=Two\r\n"
                        "Updated1=-1\r\nLogged1=0\r\nActive1=True\r\nItem1 = Bulk.Tag1 \r\n\r\n"
                        "[Plant]\r\nOwner=Shift B\r\n"
                        "[SERVER 0]\r\nComment=not read\r\ngroups=1\r\nprogid=%1\r\n"
                        "[HEADER]\r\nservers=1\r\nConfigurationName=By hand\r\n",
                        true,
                        {QString("server ") + DemoProgId, OneGroup, Tag1Line, Tag2Line}},
        HandWrittenCase{"FewerItemsCountedThanListed",
                        "[Header]\nServers=1\n[Server 0]\nProgID=%1\nGroups=1\n"
                        "[Group 1 0]\nGroupName=Line\nUpdateRate=100\nDeadband=0\nItems=1\n"
                        "Item1=Bulk.Tag1\nActive1=True\nLogged1=False\nUpdated1=True\n"
                        "Item2=Bulk.Tag2\nActive2=False\nLogged2=True\nUpdated2=False\nAlias2=Two\n",
                        true,
                        {QString("server ") + DemoProgId, OneGroup, Tag1Line}},
        HandWrittenCase{"MoreItemsCountedThanListed",
                        "[Header]\nServers=1\n[Server 0]\nProgID=%1\nGroups=1\n"
                        "[Group 1 0]\nGroupName=Line\nUpdateRate=100\nDeadband=0\nItems=3\n"
                        "Item1=Bulk.Tag1\nActive1=True\nLogged1=False\nUpdated1=True\n"
                        "Item2=Bulk.Tag2\nActive2=False\nLogged2=True\nUpdated2=False\nAlias2=Two\n",
                        false,
                        {QString("server ") + DemoProgId, OneGroup, Tag1Line, Tag2Line}},
        HandWrittenCase{"MoreServersCountedThanListed",
                        "[Header]\nServers=3\n[Server 0]\nProgID=%1\n[Server 1]\nProgID=%1\n", true,
                        {QString("server ") + DemoProgId, QString("server ") + DemoProgId}},
        HandWrittenCase{"MoreGroupsCountedThanListed",
                        "[Header]\nServers=1\n[Server 0]\nProgID=%1\nGroups=2\n"
                        "[Group 1 0]\nGroupName=Line\nUpdateRate=100\nDeadband=0\n",
                        false,
                        {QString("server ") + DemoProgId, OneGroup}},
        HandWrittenCase{"FirstOfTwoSectionsOrKeysOfOneName",
                        "[Header]\nServers=1\nServers=2\n[Server 0]\nProgID=%1\nGroups=1\n"
                        "[Group 1 0]\nGroupName=Line\nUpdateRate=100\nDeadband=0\nItems=1\n"
                        "Item1=Bulk.Tag1\nActive1=True\nLogged1=False\nUpdated1=True\n"
                        "[group 1 0]\nGroupName=Other\nItems=2\n[Server 1]\nProgID=%1\n",
                        true,
                        {QString("server ") + DemoProgId, OneGroup, Tag1Line}},
        HandWrittenCase{"NumbersWithLeadingZerosNameOtherSections",
                        "[Header]\nServers=1\n[Server 00]\nProgID=%1\nGroups=1\n"
                        "[Server 0]\nProgID=%1\nGroups=1\n"
                        "[Group 1 00]\nGroupName=Wrong\nUpdateRate=100\nDeadband=0\n"
                        "[Group 1 0]\nGroupName=Line\nUpdateRate=100\nDeadband=0\nItems=1\n"
                        "Item01=Bulk.Tag2\nActive01=True\nLogged01=True\nUpdated01=True\n"
                        "Item1=Bulk.Tag1\nActive1=True\nLogged1=False\nUpdated1=True\n",
                        true,
                        {QString("server ") + DemoProgId, OneGroup, Tag1Line}},
        HandWrittenCase{"TwoGroupsOfOneNameStopAtTheSecond",
                        "[Header]\nServers=1\n[Server 0]\nProgID=%1\nGroups=2\n"
                        "[Group 1 0]\nGroupName=Line\nUpdateRate=100\nDeadband=0\n"
                        "[Group 1 1]\nGroupName=Line\nUpdateRate=250\nDeadband=0\n",
                        false,
                        {QString("server ") + DemoProgId, OneGroup}}),
    [](const ::testing::TestParamInfo<HandWrittenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tagwell::test
