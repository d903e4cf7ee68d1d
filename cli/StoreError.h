#pragma once

#include <stdexcept>
#include <string>

namespace tagwell::cli {

// A store's failure. Unreachable: the peer is not there now (connection
// refused or lost, a database locked by another writer); the rows wait and
// are sent again later. Refused: the peer will not take the rows (wrong
// credentials, a full disk, a table of another shape); the run ends.
class StoreError : public std::runtime_error {
public:
    enum class Kind { Unreachable, Refused };

    StoreError(Kind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

    static StoreError unreachable(const std::string& message) { return {Kind::Unreachable, message}; }
    static StoreError refused(const std::string& message) { return {Kind::Refused, message}; }

private:
    Kind m_kind;
};

}  // namespace tagwell::cli
