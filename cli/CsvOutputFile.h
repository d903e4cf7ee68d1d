#pragma once

#include <string>

namespace tagwell::cli {

// The file a collection appends its rows to.
//
// A missing or empty file is created and wants the heading. A file that
// already holds rows of a collection (its first line is the heading) is
// appended to; when its last row was cut short (a run that was killed in the
// middle of writing), that part row is removed first, so that the file stays
// valid CSV. Any other file is refused, so that a mistyped path does not add
// rows to something else. Failures throw a usage CommandError.
class CsvOutputFile {
public:
    CsvOutputFile(const std::string& path, const std::string& heading);
    ~CsvOutputFile();
    CsvOutputFile(const CsvOutputFile&) = delete;
    CsvOutputFile& operator=(const CsvOutputFile&) = delete;

    int fd() const { return m_fd; }
    bool wantsHeading() const { return m_wantsHeading; }
    // The bytes of a cut row that were removed, 0 when none.
    size_t removedPartRow() const { return m_removed; }

private:
    int m_fd = -1;
    bool m_wantsHeading = false;
    size_t m_removed = 0;
};

}  // namespace tagwell::cli
