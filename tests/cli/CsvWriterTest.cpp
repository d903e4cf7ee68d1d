/*
 * Tests the pieces that store collected rows. CsvWriter quotes fields and holds rows in a buffer
 * until flush. CollectionFile opens an output file for appending after checking its heading and
 * trimming a cut-short last row. ProgressLine redraws one status line, and CollectionRows forms
 * each value as a CSV or JSON-lines row in a CsvWriter's buffer. Files are real temporary files
 * read back through a separate descriptor, so a test sees only the bytes that reached the file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <system_error>

#include "cli/CommandError.h"
#include "cli/CollectionFile.h"
#include "cli/CollectionRows.h"
#include "cli/CsvWriter.h"
#include "cli/ProgressLine.h"
#include "platform/OleDate.h"
#include "tests/cli/InZone.h"

using namespace tagwell;
using namespace tagwell::cli;

namespace {

// A temporary file, removed at the end.
class TempFile {
public:
    // mkstemp replaces the six X's in place with a unique suffix and returns a descriptor open for
    // reading and writing.
    TempFile()
    {
        char name[] = "/tmp/tagwell-csv-XXXXXX";
        m_fd = mkstemp(name);
        m_path = name;
    }
    ~TempFile()
    {
        ::close(m_fd);
        std::remove(m_path.c_str());
    }
    int fd() const { return m_fd; }
    // Reads through its own descriptor, so it starts at the beginning whatever the writer's file
    // offset is.
    std::string contents() const
    {
        std::string text;
        char buffer[4096];
        const int reader = ::open(m_path.c_str(), O_RDONLY);
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        ::close(reader);
        return text;
    }

private:
    int m_fd = -1;
    std::string m_path;
};

}  // namespace

// A comma, a double quote, a newline or a carriage return causes quoting, and inner quotes are
// doubled; blanks and an empty field stay bare.
TEST(CsvWriter, QuotesOnlyFieldsThatNeedItAndDoublesTheirQuotes)
{
    const struct {
        const char* field;
        const char* written;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"with blank", "with blank"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"[1,2,3]", "\"[1,2,3]\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        std::string out;
        CsvWriter::appendField(c.field, out);
        EXPECT_EQ(out, c.written);
    }
}

// writeRow only appends to the buffer; flush moves the rows from the waiting count to the written
// count.
TEST(CsvWriter, RowsWaitUntilFlushedAndAreCountedWhenWritten)
{
    TempFile file;
    CsvWriter writer(file.fd());
    writer.writeRow({"collected_at", "item", "value"});
    writer.writeRow({"t", "A,1", "x\"y"});
    EXPECT_EQ(writer.rowsWaiting(), 2u);
    EXPECT_EQ(file.contents(), "");
    writer.flush();
    EXPECT_EQ(writer.rowsWritten(), 2u);
    EXPECT_EQ(writer.rowsWaiting(), 0u);
    EXPECT_EQ(file.contents(), "collected_at,item,value\nt,\"A,1\",\"x\"\"y\"\n");
}

// The read-only descriptor makes the write fail, and the rows stay buffered, so a later flush
// could try them again.
TEST(CsvWriter, AFailedWriteThrowsAndKeepsTheRowsWaiting)
{
    const int readOnly = ::open("/dev/null", O_RDONLY);
    CsvWriter writer(readOnly);
    writer.writeRow({"a", "b"});
    EXPECT_THROW(writer.flush(), std::system_error);
    EXPECT_EQ(writer.rowsWaiting(), 1u);
    EXPECT_EQ(writer.rowsWritten(), 0u);
    EXPECT_EQ(writer.buffer(), "a,b\n");
    ::close(readOnly);
}

namespace {

constexpr const char* Heading = "collected_at,item\n";

std::string fileText(const std::string& path)
{
    std::string text;
    char buffer[4096];
    const int fd = ::open(path.c_str(), O_RDONLY);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    ::close(fd);
    return text;
}

void writeFile(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(fd);
}

}  // namespace

// A second open finds the heading already there, trims nothing and appends after the earlier rows.
TEST(CollectionFile, ANewFileWantsTheHeadingAndACollectionFileIsAppendedTo)
{
    const std::string path = "/tmp/tagwell-out-" + std::to_string(::getpid()) + ".csv";
    std::remove(path.c_str());
    {
        CollectionFile file(path, Heading);
        EXPECT_TRUE(file.wantsHeading());
        ASSERT_EQ(::write(file.fd(), "collected_at,item\nt1,A\n", 23), 23);
    }
    {
        CollectionFile file(path, Heading);
        EXPECT_FALSE(file.wantsHeading());
        EXPECT_EQ(file.removedPartRow(), 0u);
        ASSERT_EQ(::write(file.fd(), "t2,B\n", 5), 5);
    }
    EXPECT_EQ(fileText(path), "collected_at,item\nt1,A\nt2,B\n");
    std::remove(path.c_str());
}

TEST(CollectionFile, ARowCutShortAtTheEndIsRemovedBeforeAppending)
{
    const std::string path = "/tmp/tagwell-cut-" + std::to_string(::getpid()) + ".csv";
    // The last row stops inside a quoted field with no newline; its 5 bytes are cut before
    // anything is appended.
    writeFile(path, "collected_at,item\nt1,A\nt2,\"B");
    {
        CollectionFile file(path, Heading);
        EXPECT_EQ(file.removedPartRow(), 5u);
        ASSERT_EQ(::write(file.fd(), "t3,C\n", 5), 5);
    }
    EXPECT_EQ(fileText(path), "collected_at,item\nt1,A\nt3,C\n");
    std::remove(path.c_str());
}

// A file with a different heading is refused and left untouched; a missing folder and a directory
// are refused as well.
TEST(CollectionFile, AFileOfSomethingElseOrAPathThatCannotBeWrittenIsRefused)
{
    const std::string path = "/tmp/tagwell-other-" + std::to_string(::getpid()) + ".csv";
    writeFile(path, "name,age\nBob,42\n");
    EXPECT_THROW(CollectionFile(path, Heading), CommandError);
    EXPECT_EQ(fileText(path), "name,age\nBob,42\n");
    std::remove(path.c_str());
    EXPECT_THROW(CollectionFile("/no/such/folder/out.csv", Heading), CommandError);
    EXPECT_THROW(CollectionFile("/tmp", Heading), CommandError);
}

// The rate counts since the previous showing: (251000 - 1000) rows over (3500 - 1000) ms gives
// 100000 rows/s. The first showing has nothing before it and gives 0. With the terminal flag off
// nothing is written.
TEST(ProgressLine, RewritesItselfOnATerminalWithTheRateSinceTheLastShowing)
{
    std::ostringstream out;
    ProgressLine line(out, true);
    line.show(1000, 1, 1, std::chrono::milliseconds(1000));
    line.show(251000, 1, 2, std::chrono::milliseconds(3500));
    line.finish();
    EXPECT_EQ(out.str(), "\r\x1b[K1000 rows, 0 rows/s, 1 of 1 server connected"
                         "\r\x1b[K251000 rows, 100000 rows/s, 1 of 2 servers connected\n");
    std::ostringstream silent;
    ProgressLine off(silent, false);
    off.show(5, 1, 1, std::chrono::milliseconds(1));
    off.finish();
    EXPECT_EQ(silent.str(), "");
}

TEST(CollectionRows, WritesTheSameFieldsAsCsvAfterAHeadingOrAsJsonLines)
{
    // UTC0 makes local civil times equal UTC, so times print with the clock reading they were
    // built from.
    test::InZone utc("UTC0");
    const double collectedAt = OleDate::fromCivil({2026, 1, 5, 8, 0, 1, 0});
    const double stamp = OleDate::fromCivil({2026, 1, 5, 8, 0, 0, 500});
    const struct {
        CollectionRows::Format format;
        const char* expected;
    } cases[] = {
        {CollectionRows::Format::Csv,
         "collected_at,server,group,item,value,quality,timestamp\n"
         "2026-01-05T08:00:01.000Z,Sim,\"A,B\",X,\"say \"\"hi\"\"\",192,2026-01-05T08:00:00.500Z\n"
         "2026-01-05T08:00:01.000Z,Sim,\"A,B\",X,\"[1,2]\",0,\n"},
        {CollectionRows::Format::Json,
         "{\"collected_at\":\"2026-01-05T08:00:01.000Z\",\"server\":\"Sim\",\"group\":\"A,B\",\"item\":\"X\","
         "\"value\":\"say \\\"hi\\\"\",\"quality\":192,\"timestamp\":\"2026-01-05T08:00:00.500Z\"}\n"
         "{\"collected_at\":\"2026-01-05T08:00:01.000Z\",\"server\":\"Sim\",\"group\":\"A,B\",\"item\":\"X\","
         "\"value\":[1,2],\"quality\":0,\"timestamp\":null}\n"},
    };
    for (const auto& c : cases) {
        // Descriptor -1 is never written; only the buffer is checked.
        CsvWriter writer(-1);
        CollectionRows rows(writer, c.format);
        const std::string fields = rows.itemFields("Sim", "A,B", "X");
        rows.writeHeading();
        rows.beginTick(collectedAt);
        // An array is quoted as text in CSV but stays a JSON array in JSON lines; a timestamp of 0
        // gives an empty CSV field and null in JSON.
        rows.add(fields, Variant("say \"hi\""), 192, stamp);
        rows.add(fields, Variant::array(vtI4, {int32_t(1), int32_t(2)}), 0, 0);
        EXPECT_EQ(writer.buffer(), c.expected);
    }
}
