#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "cli/ItemNames.h"
#include "cli/RowBatch.h"

namespace tagwell::cli {

// Rows waiting on disk for a store that cannot take them now, oldest first.
//
// The spool is a directory of files, one per collection tick, numbered in
// the order they were written ("00000000000000000042.rows"). Each file is
// written beside its place and renamed into it, so that a file is either
// whole or absent; each holds its own server, group and item names and ends
// with a checksum. A directory that already holds files (from a run that
// ended while its store was away) is taken over: those rows come first.
//
// The spool holds at most limitBytes of files. When a tick's rows do not fit,
// DropOldest deletes the oldest files until they do (a tick larger than the
// whole limit is dropped itself) and counts the rows dropped; Refuse throws
// std::runtime_error and keeps what it holds. A file that cannot be read
// back (damaged by something else) is renamed to "*.bad", counted and
// skipped. Failures to write (a full disk) throw std::runtime_error.
class RowSpool {
public:
    enum class WhenFull { DropOldest, Refuse };

    static constexpr uint64_t DefaultLimitBytes = uint64_t(1) << 30;

    RowSpool(std::string directory, uint64_t limitBytes, WhenFull whenFull);
    // A folder the spool made itself goes again when the spool ends empty;
    // a folder that was there before, or that still holds rows, stays.
    ~RowSpool();
    RowSpool(const RowSpool&) = delete;
    RowSpool& operator=(const RowSpool&) = delete;

    const std::string& directory() const { return m_directory; }
    bool empty() const { return m_files.empty(); }
    uint64_t rows() const { return m_rows; }
    uint64_t bytes() const { return m_bytes; }
    size_t files() const { return m_files.size(); }
    uint64_t droppedRows() const { return m_droppedRows; }
    uint64_t damagedFiles() const { return m_damagedFiles; }

    void push(const RowBatch& batch, const ItemNames& names);
    // Reads the oldest file; false (and the file set aside) when it is damaged.
    bool readOldest(RowBatch& batch, ItemNames& names);
    void popOldest();

private:
    struct File {
        uint64_t number = 0;
        uint64_t bytes = 0;
        uint64_t rows = 0;
    };

    std::string pathOf(uint64_t number) const;
    void scan();
    void dropOldest();

    std::string m_directory;
    bool m_madeDirectory = false;
    uint64_t m_limit;
    WhenFull m_whenFull;
    std::deque<File> m_files;
    uint64_t m_nextNumber = 1;
    uint64_t m_rows = 0;
    uint64_t m_bytes = 0;
    uint64_t m_droppedRows = 0;
    uint64_t m_damagedFiles = 0;
    std::string m_buffer;
};

}  // namespace tagwell::cli
