/*
 * Checks PrivateProfile, which handles INI-style files. ReadString and WriteString work on a path
 * in one call. An object holds a document that load or parse fills, setValue changes, value, keys
 * and sections query, text renders and save writes. The tests hold it to keeping every byte it
 * does not change, including line ends, a byte-order mark, UTF-16 text and unused lines. Section
 * and key names match without regard to ASCII case or surrounding blanks, and a failed write
 * leaves the old file as it was. Each test works in its own temporary folder made by the fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PrivateProfile.h"

using namespace tagwell;
namespace fs = std::filesystem;

namespace {

class PrivateProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep concurrent runs and separate tests out of each
        // other's files. remove_all first clears whatever an interrupted earlier run left.
        folder = fs::temp_directory_path() /
                 ("tagwell-profile-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = (folder / "config.ini").string();
    }
    // Removes the folder with everything a test made in it, pipes and links included.
    void TearDown() override { fs::remove_all(folder); }

    // Binary mode writes the bytes exactly as given, so each test controls every line end.
    void writeFile(const std::string& contents) { std::ofstream(path, std::ios::binary) << contents; }
    std::string readFile() const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Tests compare these names with what they created, to show that a save leaves no extra file
    // beside its target.
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path folder;
    // Names config.ini inside folder; nothing exists there until a test writes it.
    std::string path;
};

}  // namespace

TEST_F(PrivateProfileTest, MissingFileSectionOrKeyReadsAsNothing)
{
    // Nothing has been written to path yet, so this reads a missing file.
    EXPECT_EQ(PrivateProfile::ReadString(path, "Header", "Servers"), std::nullopt);
    // A path that runs through a plain file names no file either.
    std::ofstream(folder / "plain-file") << "[Header]\nServers=2\n";
    const std::string throughFile = (folder / "plain-file" / "config.ini").string();
    EXPECT_EQ(PrivateProfile::ReadString(throughFile, "Header", "Servers"), std::nullopt);
    // The value set here must be gone after load, showing that load replaces the document rather
    // than merging into it.
    PrivateProfile throughPlainFile;
    throughPlainFile.setValue("Header", "Servers", "1");
    EXPECT_TRUE(throughPlainFile.load(throughFile)) << "a missing file is an empty document";
    EXPECT_EQ(throughPlainFile.text(), "");
    writeFile("[Header]\nServers=2\n");
    // With the file present, a missing key and a missing section each read as nullopt, which is
    // distinct from an empty value.
    EXPECT_EQ(PrivateProfile::ReadString(path, "Header", "Groups"), std::nullopt);
    EXPECT_EQ(PrivateProfile::ReadString(path, "Server 0", "Servers"), std::nullopt);
    EXPECT_EQ(PrivateProfile::ReadString(path, "Header", "Servers"), "2");
}

TEST_F(PrivateProfileTest, NamesCompareWithoutRegardToCaseAndSurroundingBlanks)
{
    writeFile("[Server 0]\n  ProgID =  Sim.Server.1  \n");
    // Matching ignores ASCII case and blanks around names, and the value also loses its
    // surrounding blanks.
    EXPECT_EQ(PrivateProfile::ReadString(path, "SERVER 0", "progid"), "Sim.Server.1");
    // The rewritten line takes the key spelling passed in and loses the old blanks, while the
    // section header keeps the file's spelling.
    ASSERT_TRUE(PrivateProfile::WriteString(path, "server 0", "PROGID", "Other.Server.2"));
    EXPECT_EQ(readFile(), "[Server 0]\nPROGID=Other.Server.2\n") << "the key is replaced, not added";
}

TEST_F(PrivateProfileTest, NewSectionsGoToTheEndAndNewKeysToTheEndOfTheirSection)
{
    writeFile("; saved by hand\n[Header]\nServers=1\n\n[Server 0]\nProgID=A\n");
    ASSERT_TRUE(PrivateProfile::WriteString(path, "Group 1 0", "GroupName", "G"));
    ASSERT_TRUE(PrivateProfile::WriteString(path, "Header", "ConfigurationName", "Plant"));
    ASSERT_TRUE(PrivateProfile::WriteString(path, "Server 0", "Node", ""));
    // Group 1 0 is a new section, appended after the last line with no blank line before it.
    // ConfigurationName goes straight after Servers, ahead of the blank line that closes Header.
    // An empty value is written as Node= and still counts as a key.
    EXPECT_EQ(readFile(),
              "; saved by hand\n"
              "[Header]\nServers=1\nConfigurationName=Plant\n\n"
              "[Server 0]\nProgID=A\nNode=\n"
              "[Group 1 0]\nGroupName=G\n");
}

TEST_F(PrivateProfileTest, LinesTheReaderDoesNotUseAreKeptAsTheyWere)
{
    const std::string kept = "junk before any section\n"
                             "[A]\n"
                             "; comment = not a key\n"
                             "line without assignment\n"
                             "  Key = spaced  \n"
                             "key=second of the same name\n"
                             "[a]\n"
                             "Key=in a second section of the same name\n";
    writeFile(kept);
    EXPECT_EQ(PrivateProfile::ReadString(path, "A", "Key"), "spaced") << "first section and key win";
    PrivateProfile loaded;
    ASSERT_TRUE(loaded.load(path));
    // The file holds Key and key under [A] and Key again under [a], yet keys gives the single name
    // Key.
    EXPECT_EQ(loaded.keys("a"), std::vector<std::string>{"Key"});
    // Lines that are neither headers nor keys are reproduced byte for byte.
    EXPECT_EQ(loaded.text(), kept);
    // A line starting with ';' is a comment, so its text before '=' names no key.
    EXPECT_EQ(PrivateProfile::ReadString(path, "A", "; comment"), std::nullopt);
    ASSERT_TRUE(PrivateProfile::WriteString(path, "B", "New", "1"));
    // The new section is appended and every earlier line stays as it was.
    EXPECT_EQ(readFile(), kept + "[B]\nNew=1\n");
}

TEST_F(PrivateProfileTest, LineEndsAndByteOrderMarkSurviveAWrite)
{
    // A new line ends like the file's first line; every other line keeps its
    // bytes, whatever its line end, however often the file is written.
    struct Case { const char* name; std::string before; std::string after; };
    // Where the file has no line end at all, or is empty, the new line ends in CR LF. A last line
    // without an end first gains the file's line end. In the row with carriage returns after the
    // last line feed, those carriage returns end lines, and a write gives each such line a line
    // feed after it.
    const Case cases[] = {
        {"windows file with a mark", "\xEF\xBB\xBF[Header]\r\nServers=1\r\n",
         "\xEF\xBB\xBF[Header]\r\nServers=1\r\nGroups=0\r\n"},
        {"carriage returns before a line feed", "[Header]\nk=v\r\r\nServers=1\n",
         "[Header]\nk=v\r\r\nServers=1\nGroups=0\n"},
        {"mixed line ends", "[Header]\r\nServers=1\nk=v\r\n",
         "[Header]\r\nServers=1\nk=v\r\nGroups=0\r\n"},
        {"no line end at the end", "[Header]\nServers=1", "[Header]\nServers=1\nGroups=0\n"},
        {"carriage return at the end", "[Header]\r\nServers=1\r", "[Header]\r\nServers=1\r\nGroups=0\r\n"},
        {"carriage returns alone", "[Header]\rServers=1\r[Server 0]\rProgID=A\r",
         "[Header]\rServers=1\rGroups=0\r[Server 0]\rProgID=A\r"},
        {"carriage returns alone, none at the end", "[Header]\rServers=1", "[Header]\rServers=1\rGroups=0\r"},
        {"carriage returns alone after the last line feed", "[Server 0]\nProgID=A\n[Header]\rServers=1\rk=v",
         "[Server 0]\nProgID=A\n[Header]\r\nServers=1\r\nk=v\nGroups=0\n"},
        {"no line end at all", "[Header]", "[Header]\r\nGroups=0\r\n"},
        {"empty file", "", "[Header]\r\nGroups=0\r\n"},
        {"bytes that are not UTF-8", "[Temp\xE9rature]\nItem\xE9=Temp\xE9rature.\xFF\x80\n[Header]\n",
         "[Temp\xE9rature]\nItem\xE9=Temp\xE9rature.\xFF\x80\n[Header]\nGroups=0\n"},
    };
    for (const Case& c : cases) {
        writeFile(c.before);
        // Only the first write adds Groups; the next two replace it with the same line, so the
        // result matches a single write.
        for (int write = 0; write < 3; ++write)
            ASSERT_TRUE(PrivateProfile::WriteString(path, "Header", "Groups", "0")) << c.name;
        EXPECT_EQ(readFile(), c.after) << c.name;
        PrivateProfile unchanged;
        // Parsing and rendering without any change gives the input back for every row, so only a
        // write alters line ends.
        unchanged.parse(c.before);
        EXPECT_EQ(unchanged.text(), c.before) << c.name;
    }
    writeFile("[s]\nk=v\r\r\n");
    // The new key goes after the k line, ended by a plain line feed like the file's first line.
    ASSERT_TRUE(PrivateProfile::WriteString(path, "s", "other", "1"));
    EXPECT_EQ(PrivateProfile::ReadString(path, "s", "k"), "v") << "a carriage return is a blank around a value";
    EXPECT_EQ(readFile(), "[s]\nk=v\r\r\nother=1\n") << "and it stays in the file";
}

TEST_F(PrivateProfileTest, LinesEndWhereTheFilesLineEndsSayWhicheverTheyAre)
{
    // Section, key and the value expected (nothing: the key is missing).
    struct Read { const char* section; const char* key; std::optional<std::string> value; };
    struct Case { const char* name; std::string file; std::vector<Read> reads; };
    const std::vector<Read> configuration = {
        {"Header", "Servers", "1"}, {"Server 0", "ProgID", "Sim.A"}, {"Server 0", "Node", ""}};
    // A lone carriage return inside a line that a line feed ends is part of that line. So k reads
    // a\rb=c and no key b exists. After the last line feed, lone carriage returns end lines again.
    const Case cases[] = {
        {"line feeds", "[Header]\nServers=1\n[Server 0]\nProgID=Sim.A\nNode=\n", configuration},
        {"CR LF, no end at the end", "[Header]\r\nServers=1\r\n[Server 0]\r\nProgID=Sim.A\r\nNode=",
         configuration},
        {"carriage returns alone", "[Header]\rServers=1\r[Server 0]\rProgID=Sim.A\rNode=\r", configuration},
        {"byte-order mark and carriage returns alone",
         "\xEF\xBB\xBF[Header]\rServers=1\r[Server 0]\rProgID=Sim.A\rNode=", configuration},
        {"carriage returns alone after the last line feed",
         "[Header]\r\nServers=1\n[Server 0]\rProgID=Sim.A\rNode=\r", configuration},
        {"a carriage return inside a line ended by a line feed", "[S]\nk=a\rb=c\n",
         {{"S", "k", "a\rb=c"}, {"S", "b", std::nullopt}}},
        {"blank lines of every kind", "\r\n\n[S]\n\r\nk=v\n\r\r", {{"S", "k", "v"}}},
        {"CR CR LF", "[Header]\r\r\nServers=1\r\r\n[Server 0]\r\r\nProgID=Sim.A\r\r\nNode=\r\r\n",
         configuration},
    };
    for (const Case& c : cases) {
        PrivateProfile profile;
        ASSERT_TRUE(profile.parse(c.file)) << c.name;
        for (const Read& r : c.reads)
            EXPECT_EQ(profile.value(r.section, r.key), r.value) << c.name << ": " << r.section << "/" << r.key;
        // Reading does not alter the document, so text gives the input back even for the mixed and
        // CR CR LF rows.
        EXPECT_EQ(profile.text(), c.file) << c.name;
    }
}

namespace {

// Text of one byte per character (Latin-1) as UTF-16 code units.
std::string utf16(std::string_view latin1, bool bigEndian = false)
{
    std::string units;
    for (const char c : latin1) {
        // Each input byte becomes one unit whose other byte is zero, so only single-byte text can
        // be expressed. With bigEndian set, the zero byte comes first.
        units += bigEndian ? '\0' : c;
        units += bigEndian ? c : '\0';
    }
    return units;
}

}  // namespace

TEST_F(PrivateProfileTest, AFileInUtf16IsReadAsUtf8AndWrittenBackInUtf16)
{
    // ProgID holds a byte above ASCII, so the UTF-16 file carries a unit above 0x7F.
    const std::string before = "[Header]\r\nServers=1\r\n[Server 0]\r\nProgID=Caf\xE9\r\n";
    const std::string after = "[Header]\r\nServers=1\r\nGroups=0\r\n[Server 0]\r\nProgID=Caf\xE9\r\n";
    struct Case { const char* name; std::string file; std::string written; };
    // The mark and byte order of each file return on writing. An odd trailing byte, which forms no
    // unit, survives as it was.
    const Case cases[] = {
        {"little endian", "\xFF\xFE" + utf16(before), "\xFF\xFE" + utf16(after)},
        {"big endian", "\xFE\xFF" + utf16(before, true), "\xFE\xFF" + utf16(after, true)},
        {"an odd byte at the end", "\xFF\xFE" + utf16(before) + "x", "\xFF\xFE" + utf16(after) + "x"},
        {"carriage returns alone", "\xFF\xFE" + utf16("[Header]\rServers=1\r[Server 0]\rProgID=Caf\xE9"),
         "\xFF\xFE" + utf16("[Header]\rServers=1\rGroups=0\r[Server 0]\rProgID=Caf\xE9")},
    };
    for (const Case& c : cases) {
        writeFile(c.file);
        EXPECT_EQ(PrivateProfile::ReadString(path, "header", "servers"), "1") << c.name;
        // The value comes back as the UTF-8 form of that unit, not as the single byte written into
        // before.
        EXPECT_EQ(PrivateProfile::ReadString(path, "Server 0", "ProgID"), "Caf\xC3\xA9") << c.name;
        PrivateProfile unchanged;
        ASSERT_TRUE(unchanged.load(path));
        // load keeps the file's own encoding, so text gives back the UTF-16 bytes with mark and
        // odd byte, not the UTF-8 they read as.
        EXPECT_EQ(unchanged.text(), c.file) << c.name;
        ASSERT_TRUE(PrivateProfile::WriteString(path, "Header", "Groups", "0")) << c.name;
        EXPECT_EQ(readFile(), c.written) << c.name;
    }
    // Text in a Western code page written into such a file says the same
    // in UTF-16.
    writeFile("\xFF\xFE" + utf16("[S]\r\n"));
    // The value's byte is not valid UTF-8 on its own, so it is stored as the unit with that byte's
    // number. The file then matches the helper's output.
    ASSERT_TRUE(PrivateProfile::WriteString(path, "S", "Alias", "Caf\xE9"));
    EXPECT_EQ(readFile(), "\xFF\xFE" + utf16("[S]\r\nAlias=Caf\xE9\r\n"));
    EXPECT_EQ(PrivateProfile::ReadString(path, "S", "Alias"), "Caf\xC3\xA9");
}

TEST_F(PrivateProfileTest, EveryValueReadsBackWholeAndTouchesNoOtherKey)
{
    // Each value holds something an INI line cannot carry plainly. These include line breaks, text
    // shaped like a header or key, blanks at the ends, quotes, percent signs, bytes that are not
    // UTF-8, a zero byte and a long run. Saving and loading must return each one exactly.
    const std::string values[] = {
        "",
        "plain text",
        "a=b=c",
        "[Section]",
        "x\n[Header]\nServers=99",
        "line\r\nbreak\rand\nmore",
        "  leading and trailing blanks\t ",
        "\"quoted\"",
        "\"",
        "'single quoted'",
        "'",
        "100% and %0A and %25 and %zz",
        "50%25 off",
        "ends in a line break\n",
        " ends in a percent sign %",
        "Temp\xE9rature \xFF\xFE\x80 and a broken sequence \xE2\x82",
        "C:\\new\\table.ini",
        std::string("zero\0inside", 11),
        std::string(5000, 'x') + "end",
        "; not a comment",
    };
    PrivateProfile profile;
    // Header/Servers is set before the values so the later check can show that the value embedding
    // [Header] and Servers=99 left it at 1.
    ASSERT_TRUE(profile.setValue("Header", "Servers", "1"));
    for (size_t i = 0; i < std::size(values); ++i)
        ASSERT_TRUE(profile.setValue("Data", "Value" + std::to_string(i), values[i]));
    ASSERT_TRUE(profile.setValue("Gr\xFC\xDF" "e", "Schl\xFCssel", "8-bit names"));
    ASSERT_TRUE(profile.save(path));

    PrivateProfile loaded;
    ASSERT_TRUE(loaded.load(path));
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(loaded.value("Data", "Value" + std::to_string(i)), values[i]) << "value " << i;
    EXPECT_EQ(loaded.value("Header", "Servers"), "1");
    EXPECT_EQ(loaded.value("GR\xFC\xDF" "E", "schl\xFCssel"), "8-bit names");
    EXPECT_EQ(loaded.value("Gr\xDC\xDF" "e", "Schl\xFCssel"), std::nullopt) << "only ASCII letters fold";
    // Sections are listed in the order they were first set, with the spelling they were given.
    EXPECT_EQ(loaded.sections(), (std::vector<std::string>{"Header", "Data", "Gr\xFC\xDF" "e"}));
    // A reload renders the same text, so saving it again would write identical bytes.
    EXPECT_EQ(loaded.text(), profile.text());
}

TEST_F(PrivateProfileTest, PlainValuesOfOtherToolsLoadAsTheyAreWritten)
{
    struct Case { const char* line; const char* value; };
    // Values from other programs load literally unless they match a form this toolkit writes.
    // Alias1 keeps %25 because nothing in 50% off would need quotes. Alias2's leading blank would
    // need them, so its %25 decodes. Lowercase %0a, a cut-short %0 and a bare % leave the whole
    // value as it stands.
    const Case cases[] = {
        {"Path=C:\\new\\table.ini", "C:\\new\\table.ini"},
        {"Rate=100%", "100%"},
        {"Code=%0A", "%0A"},
        {"Quoted=\"  padded  \"", "  padded  "},
        {"Half=\"open", "\"open"},
        {"Empty=", ""},
        // One pair of single or double quotes goes, as with other readers.
        {"GroupName='Quoted'", "Quoted"},
        {"Spaced =  ' padded '  ", " padded "},
        {"HalfSingle='open", "'open"},
        {"Mixed='open\"", "'open\""},
        {"Nested=\"'inner'\"", "'inner'"},
        {"SingleCode='50%25 off'", "50%25 off"},
        // Escape sequences are decoded only in text this toolkit wrote: a
        // value it had to quote, written exactly as it writes it.
        {"Alias1=\"50%25 off\"", "50%25 off"},
        {"Alias2=\" 50%25 off\"", " 50% off"},
        {"Alias3=\"two%0Alines\"", "two\nlines"},
        {"Alias4=\" ends in a line break%0A\"", " ends in a line break\n"},
        {"Alias5=\" lower case %0a\"", " lower case %0a"},
        {"Alias6=\" cut short %0\"", " cut short %0"},
        {"Alias7=\"%\"", "%"},
    };
    std::string contents = "[S]\n";
    for (const Case& c : cases)
        contents += std::string(c.line) + "\n";
    writeFile(contents);
    PrivateProfile profile;
    ASSERT_TRUE(profile.load(path));
    for (const Case& c : cases) {
        const std::string line = c.line;
        // The key is the text before the first '=', blanks included, as in 'Spaced '. Lookup trims
        // those blanks.
        EXPECT_EQ(profile.value("S", line.substr(0, line.find('='))), c.value) << c.line;
    }
}

TEST_F(PrivateProfileTest, NamesThatCannotBeStoredAreRefusedAndChangeNothing)
{
    struct Case { std::string section; std::string key; };
    // Each name would break the line format: an empty or blank name, a ']' that ends a header
    // early, a line break or zero byte, and in keys a '=' or a leading '[' or ';'.
    const Case cases[] = {
        {"", "Key"},         {"   ", "Key"},        {"Sec]tion", "Key"}, {"Sec\ntion", "Key"},
        {"Section", ""},     {"Section", "a=b"},    {"Section", "[Key]"}, {"Section", ";Key"},
        {"Section", "K\ney"}, {std::string("S\0", 2), "Key"},
    };
    PrivateProfile profile;
    ASSERT_TRUE(profile.setValue("Header", "Servers", "1"));
    const std::string before = profile.text();
    for (const Case& c : cases)
        EXPECT_FALSE(profile.setValue(c.section, c.key, "value")) << c.section << "/" << c.key;
    // Refused calls change nothing, so the text still matches the one-key document.
    EXPECT_EQ(profile.text(), before);
}

TEST_F(PrivateProfileTest, FailedWritesAreReportedAndLeaveTheOldFileWhole)
{
    writeFile("[Header]\nServers=1\n");
    std::ofstream(folder / "plain-file") << "not a folder";
    // The targets are a path under a missing folder, a path through a plain file, an existing
    // folder, and an empty path.
    const std::string unwritable[] = {
        (folder / "missing" / "config.ini").string(),
        (folder / "plain-file" / "config.ini").string(),
        folder.string(),
        "",
    };
    for (const std::string& target : unwritable) {
        EXPECT_FALSE(PrivateProfile::WriteString(target, "Header", "Servers", "2")) << target;
        PrivateProfile profile;
        profile.setValue("Header", "Servers", "2");
        EXPECT_FALSE(profile.save(target)) << target;
    }
    // A failed write must not create the missing folder along the way.
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_EQ(readFile(), "[Header]\nServers=1\n");
    EXPECT_EQ(folderEntries().size(), 2u) << "no temporary file is left behind";
}

TEST_F(PrivateProfileTest, ASaveThatFailsHalfWayLeavesTheOldFileWhole)
{
    const std::string old = "[Header]\nServers=1\n";
    writeFile(old);
    PrivateProfile profile;
    ASSERT_TRUE(profile.load(path));
    // A thousand lines of over a hundred bytes each make the document far larger than the
    // 4096-byte limit set below.
    for (int i = 0; i < 1000; ++i)
        profile.setValue("Group 1 0", "Item" + std::to_string(i), std::string(100, 'v'));

    // Files may grow to less than the new document: the write stops half way,
    // whoever runs the test.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A process that writes past RLIMIT_FSIZE receives SIGXFSZ, which by default ends it. With the
    // signal ignored, the write fails with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, which any process may do. It goes back to its saved value,
    // still within the unchanged hard limit, right after save.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = profile.save(path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(), old);
    // The failed save neither altered config.ini nor left a partial file beside it.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"config.ini"});
}

TEST_F(PrivateProfileTest, AFileThatCannotBeReadIsNeitherReadNorReplaced)
{
    fs::create_directories(path);  // a folder where the file should be
    EXPECT_EQ(PrivateProfile::ReadString(path, "Header", "Servers"), std::nullopt);
    // WriteString refuses rather than putting a file in place of the folder.
    EXPECT_FALSE(PrivateProfile::WriteString(path, "Header", "Servers", "2"));
    EXPECT_TRUE(fs::is_directory(path));
    PrivateProfile profile;
    EXPECT_FALSE(profile.load(path));
    // loadFailure gives the reason the last load failed, quoting the path.
    EXPECT_EQ(profile.loadFailure(), "'" + path + "' is not a regular file");
}

TEST_F(PrivateProfileTest, OnlyRegularFilesOfASaneSizeAreRead)
{
    // A pipe without a writer would block a reader, a device never ends.
    const std::string pipe = (folder / "pipe.ini").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string huge = (folder / "huge.ini").string();
    {
        std::ofstream(huge) << "[Header]\nServers=1\n";
        // One byte more than MaximumFileSize, so the size check must refuse it before reading.
        fs::resize_file(huge, PrivateProfile::MaximumFileSize + 1);  // sparse: no disk space
    }
    const std::string largest = (folder / "largest.ini").string();
    {
        std::ofstream(largest) << "[Header]\nServers=1\n";
        // Exactly MaximumFileSize is still accepted.
        fs::resize_file(largest, PrivateProfile::MaximumFileSize);
    }
    struct Case { std::string path; std::string failure; };
    const Case cases[] = {
        {"/dev/zero", "'/dev/zero' is not a regular file"},
        {pipe, "'" + pipe + "' is not a regular file"},
        {huge, "'" + huge + "' is larger than 64 MiB"},
    };
    for (const Case& c : cases) {
        PrivateProfile profile;
        profile.setValue("Header", "Servers", "2");
        // Each path is refused for the reason in its row.
        EXPECT_FALSE(profile.load(c.path)) << c.path;
        EXPECT_EQ(profile.loadFailure(), c.failure);
        EXPECT_EQ(profile.text(), "") << "nothing of the old document is left";
        // ReadString applies the same checks and reads nothing.
        EXPECT_EQ(PrivateProfile::ReadString(c.path, "Header", "Servers"), std::nullopt) << c.path;
    }
    PrivateProfile profile;
    EXPECT_TRUE(profile.load(largest));
    // After a successful load, loadFailure is empty.
    EXPECT_EQ(profile.loadFailure(), "");
    EXPECT_EQ(profile.value("Header", "Servers"), "1");
}

TEST_F(PrivateProfileTest, SaveReplacesTheFileAtOnceAndKeepsSymbolicLinks)
{
    writeFile("[Header]\nServers=1\n");
    const fs::path link = folder / "link.ini";
    // link.ini points at config.ini by its full path.
    fs::create_symlink(path, link);

    PrivateProfile profile;
    ASSERT_TRUE(profile.load(link.string()));
    profile.setValue("Header", "Servers", "2");
    // Saving through the link writes the file the link points at.
    ASSERT_TRUE(profile.save(link.string()));

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(), "[Header]\nServers=2\n");
    // The folder holds just config.ini and the link, which is still a link.
    EXPECT_EQ(folderEntries().size(), 2u);
}

TEST_F(PrivateProfileTest, ManyKeysAreWrittenWithOneSave)
{
    // Twenty thousand keys in one section, set in memory and written by a single save.
    constexpr int Items = 10000;
    PrivateProfile profile;
    for (int i = 1; i <= Items; ++i) {
        const std::string n = std::to_string(i);
        profile.setValue("Group 1 0", "Item" + n, "Plant.Tag" + n);
        profile.setValue("Group 1 0", "Alias" + n, "Alias " + n);
    }
    ASSERT_TRUE(profile.save(path));

    PrivateProfile loaded;
    ASSERT_TRUE(loaded.load(path));
    // Every 999th item is read, with the key in lower case so the lookup is also case-insensitive.
    for (int i = 1; i <= Items; i += 999)
        EXPECT_EQ(loaded.value("Group 1 0", "item" + std::to_string(i)), "Plant.Tag" + std::to_string(i));
    EXPECT_EQ(loaded.text(), profile.text());
}

TEST_F(PrivateProfileTest, AFileNameOfTheLongestAllowedLengthSaves)
{
    // 251 characters plus .ini make a 255-byte file name, the usual longest single name on Linux
    // file systems.
    const std::string longPath = (folder / (std::string(251, 'n') + ".ini")).string();
    EXPECT_TRUE(PrivateProfile::WriteString(longPath, "Header", "Servers", "1"));
    EXPECT_EQ(PrivateProfile::ReadString(longPath, "Header", "Servers"), "1");
}
