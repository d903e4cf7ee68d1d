#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "cli/CsvWriter.h"

using namespace tagwell::cli;

namespace {

// A temporary file, removed at the end.
class TempFile {
public:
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
