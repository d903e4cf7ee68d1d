#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tagwell::cli {

// The server, group and item of every item a store has seen, each named
// once and known by its index from then on.
class ItemNames {
public:
    struct Name {
        std::string server;
        std::string group;
        std::string item;
    };

    // The index of the name, added when it is new.
    uint32_t intern(std::string_view server, std::string_view group, std::string_view item);
    const Name& operator[](uint32_t index) const { return m_names[index]; }
    size_t size() const { return m_names.size(); }

private:
    std::vector<Name> m_names;
    std::unordered_map<std::string, uint32_t> m_index;
};

}  // namespace tagwell::cli
