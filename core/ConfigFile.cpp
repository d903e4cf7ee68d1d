#include "core/ConfigFile.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "core/ConfigBuilder.h"
#include "core/ConfigFileKeys.h"
#include "core/ErrorReport.h"
#include "core/IConfigFileHost.h"
#include "core/cINI.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"
#include "platform/NumberRange.h"
#include "platform/PrivateProfile.h"
#include "platform/TextCase.h"
#include "platform/ValueText.h"

namespace tagwell {

namespace {

using namespace configfile;

// ---- Reading ------------------------------------------------------------------

// A count as stored: blanks, an optional sign and decimal digits, anything
// after them ignored; a missing key or one without a number counts 0.
// Nothing for a count beyond the maximum, or below its negative less one.
std::optional<int32_t> readCount(const cINI& ini, const std::string& section, const char* key,
                                 int32_t maximum = MaximumCount)
{
    const std::string text = ini.Text(section, key);
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos)
        return 0;
    const bool negative = text[at] == '-';
    if (text[at] == '+' || negative)
        ++at;
    const int64_t limit = int64_t(maximum) + (negative ? 1 : 0);
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > limit)
            return std::nullopt;
    }
    return int32_t(negative ? -value : value);
}

constexpr std::string_view NumberBlanks = " \t";
constexpr std::string_view TrueText = "True";
constexpr std::string_view FalseText = "False";

std::string_view withoutBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(NumberBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(NumberBlanks) - first + 1);
}

// A stored number: blanks around it, an optional sign, decimal digits with
// an optional fraction after "." and an optional exponent, read the same in
// every locale. Nothing for any other text: empty, hexadecimal, "inf",
// "nan", a decimal comma, trailing text, or a number beyond a double.
std::optional<double> storedNumber(std::string_view text)
{
    text = withoutBlanks(text);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                              std::chars_format::general);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A stored flag: "True" or "False" in any case, or a number (0 is False).
// Nothing for an empty or any other text.
std::optional<bool> readFlag(const cINI& ini, const std::string& section, const std::string& key)
{
    const std::string text = ini.Text(section, key);
    const std::string_view word = withoutBlanks(text);
    if (TextCase::equalFolded(word, TrueText))
        return true;
    if (TextCase::equalFolded(word, FalseText))
        return false;
    const std::optional<double> number = storedNumber(word);
    if (!number)
        return std::nullopt;
    return *number != 0;
}

// A stored update rate: a number rounded to a whole one, halves to the even
// neighbour, within 32 bits.
std::optional<int32_t> readUpdateRate(const cINI& ini, const std::string& section)
{
    const std::optional<double> number = storedNumber(ini.Text(section, UpdateRateKey));
    return number ? NumberRange::rounded<int32_t>(*number) : std::nullopt;
}

// A stored dead band: a number within the range of a float.
std::optional<float> readDeadband(const cINI& ini, const std::string& section)
{
    const std::optional<double> number = storedNumber(ini.Text(section, DeadbandKey));
    return number ? NumberRange::float32(*number) : std::nullopt;
}

// During a load, the object layer's reports go to the host, and of their
// hints only the first: a file naming thousands of servers that cannot
// connect would otherwise open a box for each.
class LoadReports : public ErrorReport::Sink {
public:
    explicit LoadReports(IConfigFileHost& host) : m_host(host) {}

    void Hint(const std::string& text) override
    {
        if (!std::exchange(m_hintShown, true))
            m_host.ShowHint(text);
    }
    void Pending(const std::string& text) override { m_host.PendingMessage(text); }

private:
    IConfigFileHost& m_host;
    bool m_hintShown = false;
};

// One load: the file's sections read in order and built through the builder.
class Loader {
public:
    Loader(const cINI& ini, IConfigFileHost& host) : m_ini(ini), m_builder(host) {}

    bool Run()
    {
        const std::optional<int32_t> servers = readCount(m_ini, HeaderSection, ServersKey);
        if (!servers)
            return false;
        for (int number = 1; number <= *servers; ++number) {
            if (!LoadServer(number))
                return false;
        }
        return m_builder.Host().LoadCompleted();
    }

private:
    // A server that does not connect is passed over, unless it has groups.
    bool LoadServer(int serverNumber)
    {
        const std::string section = serverSection(serverNumber - 1);
        std::string node = m_ini.Text(section, NodeKey);
        const std::string progId = m_ini.Text(section, ProgIDKey);
        int16_t serverId = -1;
        const std::shared_ptr<cOPCServer> server = m_builder.AddServer(progId, node, serverId);
        const std::optional<int32_t> groups = readCount(m_ini, section, GroupsKey);
        if (!groups)
            return false;
        for (int g = 0; g < *groups; ++g) {
            if (!LoadGroup(server, serverNumber, g))
                return false;
        }
        return true;
    }

    bool LoadGroup(const std::shared_ptr<cOPCServer>& server, int serverNumber, int groupPosition)
    {
        const std::string section = groupSection(serverNumber, groupPosition);
        const std::string groupName = m_ini.Text(section, GroupNameKey);
        if (!server)
            return false;
        // Both must be present and numbers.
        const std::optional<int32_t> updateRate = readUpdateRate(m_ini, section);
        const std::optional<float> deadband = readDeadband(m_ini, section);
        if (!updateRate || !deadband)
            return false;
        const std::shared_ptr<cOPCGroup> group =
            m_builder.AddGroup(server, groupName, *updateRate, *deadband, true, true);
        const std::optional<int32_t> items = readCount(m_ini, section, ItemsKey, MaximumItemCount);
        if (!items || !group)
            return false;
        return LoadItems(group, section, *items);
    }

    // The group's items are read up to the first bad flag and added
    // together; those before a bad flag stay.
    bool LoadItems(const std::shared_ptr<cOPCGroup>& group, const std::string& section, int32_t count)
    {
        IConfigFileHost& host = m_builder.Host();
        host.GroupItemsLoading(group);
        std::vector<ConfigBuilder::ItemSettings> items;
        bool complete = true;
        for (int64_t number = 1; number <= count; ++number) {
            const int i = int(number);
            const std::optional<bool> active = readFlag(m_ini, section, itemKey(ActiveKey, i));
            const std::optional<bool> updated = readFlag(m_ini, section, itemKey(UpdatedKey, i));
            const std::optional<bool> logged = readFlag(m_ini, section, itemKey(LoggedKey, i));
            if (!active || !updated || !logged) {
                complete = false;
                break;
            }
            ConfigBuilder::ItemSettings& item = items.emplace_back();
            item.ItemID = m_ini.Text(section, itemKey(ItemKey, i));
            item.DataType = 0;
            item.ActiveState = *active;
            item.Logged = *logged;
            item.DisplayUpdates = *updated;
            item.Alias = m_ini.Text(section, itemKey(AliasKey, i));
            item.CustomTag1 = m_ini.Text(section, itemKey(CustomTag1Key, i));
            item.CustomTag2 = m_ini.Text(section, itemKey(CustomTag2Key, i));
        }
        m_builder.AddItems(group, items);
        host.GroupItemsLoaded(group, int(items.size()));
        return complete;
    }

    const cINI& m_ini;
    ConfigBuilder m_builder;
};

// ---- Writing ----------------------------------------------------------------------

// A configuration document being built in memory; remembers whether any
// value could not be stored.
class ConfigDocument {
public:
    void put(const std::string& section, const std::string& key, const std::string& value)
    {
        m_complete = m_profile.setValue(section, key, value) && m_complete;
    }
    void putCount(const std::string& section, const std::string& key, size_t count)
    {
        put(section, key, ValueText::plain(int64_t(count)));
    }
    void putFlag(const std::string& section, const std::string& key, bool flag)
    {
        put(section, key, ValueText::ofBoolean(flag));
    }
    bool saveTo(const std::string& path) const { return m_complete && m_profile.save(path); }

private:
    PrivateProfile m_profile;
    bool m_complete = true;
};

void writeItem(ConfigDocument& doc, const std::string& section, int i, cOPCItem& item)
{
    doc.put(section, itemKey(ItemKey, i), item.GetItemID());
    doc.putFlag(section, itemKey(ActiveKey, i), item.GetItemActiveState());
    doc.putFlag(section, itemKey(LoggedKey, i), item.GetItemLogged());
    doc.putFlag(section, itemKey(UpdatedKey, i), item.GetItemDisplayUpdates());
    doc.put(section, itemKey(AliasKey, i), item.GetItemAlias());
    doc.put(section, itemKey(CustomTag1Key, i), item.GetItemCustomTag1());
    doc.put(section, itemKey(CustomTag2Key, i), item.GetItemCustomTag2());
}

// False when the group cannot tell its update rate or dead band: a file
// with a made-up value would not load back what was configured.
bool writeGroup(ConfigDocument& doc, const std::string& section, cOPCGroup& group)
{
    int32_t updateRate = 0;
    float deadband = 0;
    if (!group.GetGroupUpdateRate(updateRate) || !group.GetGroupDeadBand(deadband))
        return false;
    doc.put(section, GroupNameKey, group.GetGroupName());
    doc.put(section, UpdateRateKey, ValueText::plain(updateRate));
    doc.put(section, DeadbandKey, ConfigFile::DeadbandText(deadband));
    const auto& items = group.GetOPCGroupItemsCollection();
    doc.putCount(section, ItemsKey, items.count());
    int i = 0;
    for (const auto& entry : items) {
        ++i;
        if (entry.value)
            writeItem(doc, section, i, *entry.value);
    }
    return true;
}

bool writeServer(ConfigDocument& doc, int position, cOPCServer& server)
{
    const std::string section = serverSection(position);
    doc.put(section, ProgIDKey, server.GetServerName());
    // The local computer is stored as no node, so that the file opens on
    // other computers too.
    doc.put(section, NodeKey, server.GetOPCServerIsLocal() ? std::string() : server.GetNodeName());
    auto& groups = server.GetOPCServerGroupCollection();
    doc.putCount(section, GroupsKey, groups.count());
    int g = 0;
    for (auto& entry : groups) {
        if (entry.value && !writeGroup(doc, groupSection(position + 1, g), *entry.value))
            return false;
        ++g;
    }
    return true;
}

// The value with that many significant digits in the general form of
// "%G", in every locale: 2.5 with 9 digits is "2.5", 1e-05 "1E-05".
std::string generalText(float value, int digits)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::general, digits);
    return TextCase::upper(std::string_view(buffer, size_t(result.ptr - buffer)));
}

bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace

bool ConfigFile::Load(const std::string& Path, IConfigFileHost& host)
{
    try {
        // A path that names no file is a mistake, not an empty configuration,
        // and a file that cannot be read is no configuration either: both
        // fail before the current configuration is dropped.
        if (!isRegularFile(Path))
            return false;
        cINI ini;
        ini.Create(Path);
        // One read of the file serves every key.
        if (!ini.BeginBatch())
            return false;
        host.ClearConfiguration();
        LoadReports reports(host);
        const ErrorReport::Redirect toHost(reports);
        return Loader(ini, host).Run();
    } catch (...) {
        return false;
    }
}

bool ConfigFile::Write(const std::vector<std::shared_ptr<cOPCServer>>& Servers,
                       const std::string& Name, const std::string& Path)
{
    try {
        ConfigDocument doc;
        doc.put(HeaderSection, ConfigurationNameKey, Name);
        doc.putCount(HeaderSection, ServersKey, Servers.size());
        int s = 0;
        for (const auto& server : Servers) {
            if (server && !writeServer(doc, s, *server))
                return false;
            ++s;
        }
        return doc.saveTo(Path);
    } catch (...) {
        return false;
    }
}

// Fewer digits are not always a shorter text: 100 with one digit is
// "1E+02", with three "100". Every precision is tried. The text does not
// depend on the locale: the decimal point is always ".".
std::string ConfigFile::DeadbandText(float DeadBand)
{
    std::string shortest = generalText(DeadBand, MaximumFloatDigits);
    if (!std::isfinite(DeadBand))
        return shortest;
    for (int digits = 1; digits < MaximumFloatDigits; ++digits) {
        std::string text = generalText(DeadBand, digits);
        const std::optional<double> back = storedNumber(text);
        if (text.size() < shortest.size() && back && float(*back) == DeadBand)
            shortest = std::move(text);
    }
    return shortest;
}

}  // namespace tagwell
