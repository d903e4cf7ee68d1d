#pragma once

#include <string>

namespace tagwell::cli {

// The file a collection appends its rows to.
//
// A missing or empty file is created (and wants the heading, when its rows
// have one). A file that already holds rows of a collection (its first line
// begins as given: the CSV heading, or the start of a JSON row) is appended
// to; when its last row was cut short (a run that was killed in the
// middle of writing), that part row is removed first, so that the file stays
// valid CSV. Any other file is refused, so that a mistyped path does not add
// rows to something else. Failures throw a usage CommandError.
class CollectionFile {
public:
    CollectionFile(const std::string& path, const std::string& firstLineStart);
    ~CollectionFile();
    CollectionFile(const CollectionFile&) = delete;
    CollectionFile& operator=(const CollectionFile&) = delete;

    int fd() const { return m_fd; }
    // True when the file was empty.
    bool wantsHeading() const { return m_wantsHeading; }
    // The bytes of a cut row that were removed, 0 when none.
    size_t removedPartRow() const { return m_removed; }

private:
    int m_fd = -1;
    bool m_wantsHeading = false;
    size_t m_removed = 0;
};

}  // namespace tagwell::cli
