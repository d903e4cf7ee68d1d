/*
 * Keeps rows on disk as one file per tick. push serializes a batch with its names and a trailing
 * checksum, makes room under the byte limit, and writes the file through a ".part" file that is
 * then renamed into place. readOldest parses and verifies the front file back into a batch, and
 * popOldest deletes that file once it has been handled. m_files, sorted by number, mirrors the
 * directory, and m_rows and m_bytes are running totals over its entries.
 */
#include "cli/RowSpool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace tagwell::cli {

namespace {

constexpr char Magic[8] = {'T', 'W', 'S', 'P', 'O', 'O', 'L', '1'};
constexpr const char* Extension = ".rows";
constexpr const char* PartExtension = ".part";
// The header holds the magic, a 32-bit row count and the collection time as a double: 8 + 4 + 8 =
// 20 bytes.
constexpr size_t HeaderBytes = sizeof Magic + sizeof(uint32_t) + sizeof(double);
constexpr size_t ChecksumBytes = sizeof(uint64_t);
// File numbers are zero-padded to this width so that names sort by number; 20 digits hold any
// uint64_t.
constexpr size_t NumberDigits = 20;
// No file of ours is larger: a bigger one is not trusted.
constexpr uint64_t MaximumFileBytes = uint64_t(1) << 32;
constexpr uint64_t FnvOffset = 14695981039346656037ull;
constexpr uint64_t FnvPrime = 1099511628211ull;

// An FNV-1a hash: each byte is XORed in and then multiplied by the prime. It covers every byte
// that comes before the stored checksum.
uint64_t checksum(const char* data, size_t size)
{
    uint64_t hash = FnvOffset;
    for (size_t i = 0; i < size; ++i) {
        hash ^= uint8_t(data[i]);
        hash *= FnvPrime;
    }
    return hash;
}

template <typename T>
void put(std::string& out, T value)
{
    // Writes the value's raw bytes in host order, so reading a file back depends on the same byte
    // order and layout.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putText(std::string& out, std::string_view text)
{
    // Texts are stored length-prefixed: a 32-bit size followed by the bytes.
    put(out, uint32_t(text.size()));
    out.append(text);
}

// Reads from a file's bytes, checking every size against what is left.
class Reader {
public:
    Reader(const char* data, size_t size) : m_data(data), m_left(size) {}

    template <typename T>
    bool get(T& value)
    {
        // Fails without moving forward, so a short file stops parsing instead of reading past its
        // end.
        if (m_left < sizeof value)
            return false;
        // memcpy is used because fields in the buffer have no alignment.
        std::memcpy(&value, m_data, sizeof value);
        m_data += sizeof value;
        m_left -= sizeof value;
        return true;
    }
    bool getText(std::string_view& text)
    {
        uint32_t size = 0;
        // A stored size larger than what remains fails here, so a damaged length cannot point
        // outside the buffer.
        if (!get(size) || m_left < size)
            return false;
        // The view points into the file buffer and stays valid only while that buffer is
        // unchanged.
        text = {m_data, size};
        m_data += size;
        m_left -= size;
        return true;
    }
    size_t left() const { return m_left; }

private:
    const char* m_data;
    size_t m_left;
};

std::runtime_error failure(const std::string& what, const std::string& path, int error)
{
    return std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(error));
}

void writeWhole(const std::string& path, const std::string& bytes)
{
    // The bytes go to a side file first and are renamed over the target, so a ".rows" file is
    // never seen half-written; a run that stops midway leaves a ".part" file that scan removes.
    const std::string part = path + PartExtension;
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw failure("write the spool file", part, errno);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried, and a partial write continues from done.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(part.c_str());
            throw failure("write the spool file", part, error);
        }
        done += size_t(n);
    }
    // The rename happens only after close succeeds; if either fails, the part file is removed.
    if (::close(fd) != 0 || ::rename(part.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(part.c_str());
        throw failure("write the spool file", path, error);
    }
}

bool readWhole(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // Only regular files no larger than MaximumFileBytes (4 GiB) are read; anything else counts as
    // unreadable.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || uint64_t(info.st_size) > MaximumFileBytes) {
        ::close(fd);
        return false;
    }
    bytes.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // If the file ends before st_size bytes, the loop stops and the size comparison below
        // returns false.
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    return done == bytes.size();
}

// The row count of a file's header; 0 when it has none.
uint64_t rowsInHeader(const std::string& path)
{
    char header[HeaderBytes];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const ssize_t n = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    // A short or foreign header counts as 0 rows here; readOldest still checks the whole file
    // later.
    if (n != ssize_t(sizeof header) || std::memcmp(header, Magic, sizeof Magic) != 0)
        return 0;
    uint32_t rows = 0;
    std::memcpy(&rows, header + sizeof Magic, sizeof rows);
    return rows;
}

}  // namespace

RowSpool::RowSpool(std::string directory, uint64_t limitBytes, WhenFull whenFull)
    : m_directory(std::move(directory)), m_limit(limitBytes), m_whenFull(whenFull)
{
    std::error_code error;
    // create_directories returns true only when it created the directory, and that decides whether
    // the destructor may remove it.
    m_madeDirectory = std::filesystem::create_directories(m_directory, error);
    if (error || !std::filesystem::is_directory(m_directory))
        throw std::runtime_error("cannot use " + m_directory + " as the spool: " +
                                 (error ? error.message() : std::string("not a directory")));
    // Checked here so that an unwritable spool fails at start instead of at the first push.
    if (::access(m_directory.c_str(), W_OK | X_OK) != 0)
        throw failure("write to the spool", m_directory, errno);
    scan();
}

RowSpool::~RowSpool()
{
    // remove() takes an empty folder only; files set aside keep it.
    std::error_code ignored;
    // remove() fails on a directory that still holds ".bad" or other files, and that error is
    // ignored.
    if (m_madeDirectory && m_files.empty())
        std::filesystem::remove(m_directory, ignored);
}

std::string RowSpool::pathOf(uint64_t number) const
{
    std::string digits = std::to_string(number);
    // Pads the number to 20 digits: 42 becomes eighteen zeros followed by 42, giving
    // "00000000000000000042.rows".
    digits.insert(0, NumberDigits - std::min(NumberDigits, digits.size()), '0');
    return m_directory + "/" + digits + Extension;
}

void RowSpool::scan()
{
    for (const auto& entry : std::filesystem::directory_iterator(m_directory)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(PartExtension)) {
            // Cut short by a run that ended while writing it: it never held rows.
            std::filesystem::remove(entry.path());
            continue;
        }
        // Only names of exactly 20 digits plus ".rows" are taken, so ".bad" files and any other
        // names are left alone.
        if (!name.ends_with(Extension) || name.size() != NumberDigits + std::strlen(Extension) ||
            !std::all_of(name.begin(), name.begin() + NumberDigits, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        File file;
        file.number = std::stoull(name.substr(0, NumberDigits));
        std::error_code error;
        file.bytes = entry.file_size(error);
        // The whole file is checked when it is read back.
        file.rows = error ? 0 : rowsInHeader(entry.path().string());
        m_files.push_back(file);
    }
    // The directory iterator's order is unspecified, so the files are sorted by number to put the
    // oldest first.
    std::sort(m_files.begin(), m_files.end(), [](const File& a, const File& b) { return a.number < b.number; });
    for (const File& file : m_files) {
        m_rows += file.rows;
        m_bytes += file.bytes;
    }
    // New files are numbered after the highest one found, so they come after the rows taken over.
    if (!m_files.empty())
        m_nextNumber = m_files.back().number + 1;
}

void RowSpool::push(const RowBatch& batch, const ItemNames& names)
{
    // m_buffer is reused across push and readOldest.
    m_buffer.clear();
    m_buffer.append(Magic, sizeof Magic);
    put(m_buffer, uint32_t(batch.rows.size()));
    put(m_buffer, batch.collectedAt);
    for (const StoredRow& row : batch.rows) {
        // Every row carries its names in full, so a file can be read back without the ItemNames of
        // the run that wrote it.
        const ItemNames::Name& name = names[row.item];
        put(m_buffer, row.seq);
        put(m_buffer, row.type);
        put(m_buffer, row.quality);
        put(m_buffer, row.timestamp);
        putText(m_buffer, name.server);
        putText(m_buffer, name.group);
        putText(m_buffer, name.item);
        putText(m_buffer, batch.value(row));
    }
    put(m_buffer, checksum(m_buffer.data(), m_buffer.size()));

    const uint64_t size = m_buffer.size();
    // For example, with a limit of 1000, 900 bytes held and a new file of 200 bytes: Refuse
    // throws, while DropOldest deletes the oldest files until the held bytes plus 200 come to at
    // most 1000.
    if (m_bytes + size > m_limit) {
        if (m_whenFull == WhenFull::Refuse)
            throw std::runtime_error("the spool " + m_directory + " is full (" + std::to_string(m_bytes) +
                                     " bytes of at most " + std::to_string(m_limit) + ")");
        while (!m_files.empty() && m_bytes + size > m_limit)
            dropOldest();
        // A file larger than the whole limit never fits: by this point the loop has emptied the
        // spool, and the batch's rows are counted as dropped without being written.
        if (size > m_limit) {
            m_droppedRows += batch.rows.size();
            return;
        }
    }
    const uint64_t number = m_nextNumber;
    // The file is written before any counter changes, so a write that throws leaves the totals and
    // the next number as they were.
    writeWhole(pathOf(number), m_buffer);
    ++m_nextNumber;
    m_files.push_back({number, size, batch.rows.size()});
    m_bytes += size;
    m_rows += batch.rows.size();
}

bool RowSpool::readOldest(RowBatch& batch, ItemNames& names)
{
    batch.clear();
    if (m_files.empty())
        return false;
    const std::string path = pathOf(m_files.front().number);
    bool whole = readWhole(path, m_buffer) && m_buffer.size() >= HeaderBytes + ChecksumBytes &&
                 std::memcmp(m_buffer.data(), Magic, sizeof Magic) == 0;
    if (whole) {
        uint64_t stored = 0;
        const size_t body = m_buffer.size() - ChecksumBytes;
        std::memcpy(&stored, m_buffer.data() + body, sizeof stored);
        // A checksum mismatch makes whole false, and the && chain below then skips parsing.
        whole = stored == checksum(m_buffer.data(), body);
        Reader in(m_buffer.data() + sizeof Magic, body - sizeof Magic);
        uint32_t count = 0;
        whole = whole && in.get(count) && in.get(batch.collectedAt);
        for (uint32_t i = 0; whole && i < count; ++i) {
            StoredRow row;
            std::string_view server, group, item, value;
            whole = in.get(row.seq) && in.get(row.type) && in.get(row.quality) && in.get(row.timestamp) &&
                    in.getText(server) && in.getText(group) && in.getText(item) && in.getText(value);
            if (!whole)
                break;
            // intern maps the stored names to this run's item indexes, which can differ from the
            // indexes of the run that wrote the file.
            row.item = names.intern(server, group, item);
            // Each value is appended to the shared values buffer, and the row records its offset
            // and length there.
            row.valueStart = uint32_t(batch.values.size());
            row.valueLength = uint32_t(value.size());
            batch.values.append(value);
            batch.rows.push_back(row);
        }
        // Bytes left over after the counted rows also mark the file as damaged.
        whole = whole && in.left() == 0;
    }
    if (whole)
        return true;
    std::error_code ignored;
    // The file is renamed, not deleted, and the ".bad" name keeps scan from taking it again. A
    // failed rename is ignored, and the file still leaves m_files.
    std::filesystem::rename(path, path + ".bad", ignored);
    ++m_damagedFiles;
    m_droppedRows += m_files.front().rows;
    m_rows -= m_files.front().rows;
    m_bytes -= m_files.front().bytes;
    m_files.pop_front();
    // Clears the batch so that a partly parsed batch is never handed on.
    batch.clear();
    return false;
}

void RowSpool::popOldest()
{
    if (m_files.empty())
        return;
    const File& file = m_files.front();
    // A file that is already gone (ENOENT) still leaves the spool. Any other unlink failure throws
    // and leaves the file at the front.
    if (::unlink(pathOf(file.number).c_str()) != 0 && errno != ENOENT)
        throw failure("remove the spool file", pathOf(file.number), errno);
    m_rows -= file.rows;
    m_bytes -= file.bytes;
    m_files.pop_front();
}

void RowSpool::dropOldest()
{
    m_droppedRows += m_files.front().rows;
    popOldest();
}

}  // namespace tagwell::cli
