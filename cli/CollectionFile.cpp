/*
 * Opens or creates the file that a collection appends to and decides whether it may be used. Only
 * a regular file whose first bytes match the given start is accepted. A row cut short at the end
 * is truncated away, and the descriptor is left at the end of the file for writing.
 */
#include "cli/CollectionFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/CommandError.h"

namespace tagwell::cli {

namespace {

constexpr mode_t NewFileMode = 0644;
constexpr size_t TailBlock = 65536;

[[noreturn]] void refuse(const std::string& path, const std::string& why)
{
    throw CommandError::usage("cannot write to " + path + ": " + why);
}

// A failed or short read gives a shorter or empty string, so a comparison against it simply fails.
// pread does not move the file offset.
std::string readAt(int fd, off_t offset, size_t length)
{
    std::string bytes(length, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), length, offset);
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
}

// The length of the file up to and including its last line feed.
off_t endOfLastRow(int fd, off_t size)
{
    // Scans backwards one 64 KiB block at a time, so a large file is not read whole. For a
    // 100000-byte file with its last line feed at offset 99990, the first block read is
    // 34464..100000, and the result is 99991.
    for (off_t end = size; end > 0;) {
        const off_t start = end > off_t(TailBlock) ? end - off_t(TailBlock) : 0;
        const std::string block = readAt(fd, start, size_t(end - start));
        const size_t newline = block.rfind('\n');
        if (newline != std::string::npos)
            return start + off_t(newline) + 1;
        end = start;
    }
    return 0;
}

}  // namespace

CollectionFile::CollectionFile(const std::string& path, const std::string& firstLineStart)
{
    // O_RDWR is needed because the file is read and perhaps truncated before it is written. There
    // is no O_APPEND, so the lseek below is what places the writes at the end.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, NewFileMode);
    if (m_fd < 0)
        refuse(path, std::strerror(errno));
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(m_fd);
        refuse(path, "not a regular file");
    }
    if (info.st_size == 0) {
        m_wantsHeading = true;
    } else {
        // For CSV the expected start includes the heading's line feed, so a first line that merely
        // begins like the heading but goes on is refused.
        const std::string first = readAt(m_fd, 0, firstLineStart.size());
        if (first != firstLineStart) {
            ::close(m_fd);
            refuse(path, "it holds something other than collected rows");
        }
        const off_t end = endOfLastRow(m_fd, info.st_size);
        // Bytes after the last line feed belong to a row that was cut off. If 12 bytes follow it,
        // the file is cut back by 12 and removedPartRow reports 12.
        if (end < info.st_size) {
            m_removed = size_t(info.st_size - end);
            if (::ftruncate(m_fd, end) != 0) {
                ::close(m_fd);
                refuse(path, std::strerror(errno));
            }
        }
    }
    // Seeking to the end after any truncation makes the following writes append.
    if (::lseek(m_fd, 0, SEEK_END) < 0) {
        ::close(m_fd);
        refuse(path, std::strerror(errno));
    }
}

CollectionFile::~CollectionFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace tagwell::cli
