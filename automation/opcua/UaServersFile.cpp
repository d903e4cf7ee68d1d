/*
 * Reads the server list anew on each query. entries scans the file line by line, tracks whether it
 * is inside the section named by Section (compared without regard to case), and keeps name = url
 * lines whose URL EndpointUrl::parse accepts. urlOf searches that list without regard to case, and
 * the first match wins. A file that cannot be opened yields no entries.
 */
#include "automation/opcua/UaServersFile.h"

#include <cstdlib>
#include <fstream>
#include <strings.h>

#include "automation/opcua/EndpointUrl.h"

namespace tagwell::opcua {

namespace {
constexpr const char* Section = "servers";
// Longer lines are no entries of this file.
constexpr size_t LongestLine = 4096;

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}
}  // namespace

UaServersFile::UaServersFile(std::string path) : m_path(std::move(path)) {}

std::string UaServersFile::defaultPath()
{
    // A variable that is set but empty counts as unset; with neither variable the path is empty,
    // so entries finds nothing.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/tagwell/opcua-servers.ini";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/tagwell/opcua-servers.ini";
    return {};
}

std::vector<std::pair<std::string, std::string>> UaServersFile::entries() const
{
    std::vector<std::pair<std::string, std::string>> found;
    std::ifstream in(m_path);
    bool inSection = false;
    std::string line;
    while (std::getline(in, line)) {
        // An overlong line is skipped whole and does not end the current section.
        if (line.size() > LongestLine)
            continue;
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == ';' || text[0] == '#')
            continue;
        if (text.front() == '[') {
            const auto close = text.find(']');
            // A header without ']' or with another name ends the section, so entries below it are
            // ignored until the next servers header.
            inSection = close != std::string::npos && strcasecmp(trimmed(text.substr(1, close - 1)).c_str(), Section) == 0;
            continue;
        }
        const auto equals = text.find('=');
        if (!inSection || equals == std::string::npos)
            continue;
        std::string name = trimmed(text.substr(0, equals));
        std::string url = trimmed(text.substr(equals + 1));
        // Duplicate names are all kept, and urlOf returns the first.
        if (!name.empty() && EndpointUrl::parse(url))
            found.emplace_back(std::move(name), std::move(url));
    }
    return found;
}

std::optional<std::string> UaServersFile::urlOf(const std::string& name) const
{
    for (const auto& [entry, url] : entries())
        if (strcasecmp(entry.c_str(), name.c_str()) == 0)
            return url;
    return std::nullopt;
}

}  // namespace tagwell::opcua
