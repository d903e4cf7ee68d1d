#include "cli/ItemNames.h"

namespace tagwell::cli {

uint32_t ItemNames::intern(std::string_view server, std::string_view group, std::string_view item)
{
    // NUL cannot occur in the names, so the joined key is unambiguous.
    std::string key;
    key.reserve(server.size() + group.size() + item.size() + 2);
    key.append(server).append(1, '\0').append(group).append(1, '\0').append(item);
    const auto [found, added] = m_index.try_emplace(std::move(key), uint32_t(m_names.size()));
    if (added)
        m_names.push_back({std::string(server), std::string(group), std::string(item)});
    return found->second;
}

}  // namespace tagwell::cli
