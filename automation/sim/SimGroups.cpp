/*
 * Keeps one connection's groups twice: in a vector in the order they were added, and in a map
 * keyed by case-folded name. Every add, rename and removal updates both. Defaults set here are
 * copied into a group at Add, so changing them leaves existing groups alone. RemoveAll and
 * closeAll both close every group through forgetAll; only closeAll also marks the collection
 * closed, after which every member throws E_FAIL.
 */
#include "automation/sim/SimGroups.h"

#include <algorithm>

#include "automation/GroupSettingsCheck.h"
#include "automation/sim/SimServer.h"
#include "platform/ComError.h"

namespace tagwell {

namespace {
constexpr const char* Source = "OPCGroups";
}  // namespace

SimGroups::SimGroups(std::shared_ptr<SimServer> server) : m_server(std::move(server)) {}

void SimGroups::check(const char* member)
{
    if (m_closed)
        throw ComError(errors::E_FAIL_, Source, "The server connection was closed");
    m_server->faults().check(Source, member);
}

bool SimGroups::DefaultGroupIsActive() { check("DefaultGroupIsActive"); return m_defaults.active; }

void SimGroups::SetDefaultGroupIsActive(bool active)
{
    check("DefaultGroupIsActive");
    m_defaults.active = active;
}

int32_t SimGroups::DefaultGroupUpdateRate()
{
    check("DefaultGroupUpdateRate");
    return m_defaults.updateRate;
}

void SimGroups::SetDefaultGroupUpdateRate(int32_t milliseconds)
{
    check("DefaultGroupUpdateRate");
    m_defaults.updateRate = GroupSettingsCheck::revisedUpdateRate(milliseconds);
}

float SimGroups::DefaultGroupDeadband() { check("DefaultGroupDeadband"); return m_defaults.deadband; }

void SimGroups::SetDefaultGroupDeadband(float percent)
{
    check("DefaultGroupDeadband");
    m_defaults.deadband = GroupSettingsCheck::checkedDeadband(percent);
}

int32_t SimGroups::DefaultGroupTimeBias() { check("DefaultGroupTimeBias"); return m_defaults.timeBias; }

void SimGroups::SetDefaultGroupTimeBias(int32_t minutes)
{
    check("DefaultGroupTimeBias");
    m_defaults.timeBias = minutes;
}

int32_t SimGroups::Count() { check("Count"); return int32_t(m_groups.size()); }

std::string SimGroups::nameKey(const std::string& name)
{
    std::string key = name;
    // Folds only ASCII A–Z; example: 'Line1' and 'LINE1' share the key 'line1', while other bytes
    // compare as they are.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
    });
    return key;
}

bool SimGroups::isNameTaken(const std::string& name, const SimGroup* except) const
{
    const auto found = m_byName.find(nameKey(name));
    // except lets a group take its own name in another letter case without counting as a
    // duplicate.
    return found != m_byName.end() && found->second.get() != except;
}

void SimGroups::rename(const SimGroup& group, const std::string& oldName, const std::string& newName)
{
    // The duplicate test comes first, so a refused rename changes neither the map nor the group's
    // name.
    if (isNameTaken(newName, &group))
        throw ComError(errors::OPC_E_DUPLICATENAME, Source, "The group name '" + newName + "' is in use");
    const auto found = m_byName.find(nameKey(oldName));
    if (found == m_byName.end() || found->second.get() != &group)
        return;  // not one of ours (any more)
    auto member = std::move(found->second);
    m_byName.erase(found);
    m_byName.emplace(nameKey(newName), std::move(member));
}

std::string SimGroups::generatedName()
{
    std::string name;
    // The counter only grows, and numbers whose name is already taken are skipped and never handed
    // out later.
    do
        name = GeneratedNameStem + std::to_string(++m_lastGeneratedNumber);
    while (isNameTaken(name, nullptr));
    return name;
}

std::shared_ptr<OPCGroup> SimGroups::Add(const std::string& Name)
{
    check("Add");
    // Only a given name is tested for duplicates; an empty name gets a generated one.
    if (!Name.empty() && isNameTaken(Name, nullptr))
        throw ComError(errors::OPC_E_DUPLICATENAME, Source, "The group name '" + Name + "' is in use");
    // The weak reference lets the group reach the collection without keeping it alive.
    auto group = SimGroup::create(m_server, weak_from_this(), Name.empty() ? generatedName() : Name,
                                  m_defaults);
    m_groups.push_back(group);
    m_byName.emplace(nameKey(group->name()), group);
    return group;
}

std::shared_ptr<SimGroup> SimGroups::findGroup(const std::string& name) const
{
    const auto found = m_byName.find(nameKey(name));
    return found == m_byName.end() ? nullptr : found->second;
}

std::shared_ptr<OPCGroup> SimGroups::GetOPCGroup(const std::string& Name)
{
    check("GetOPCGroup");
    auto found = findGroup(Name);
    if (!found)
        throw ComError(errors::E_INVALIDARG_, Source, "No group is named '" + Name + "'");
    return found;
}

void SimGroups::Remove(const std::string& Name)
{
    check("Remove");
    const auto group = findGroup(Name);
    if (!group)
        throw ComError(errors::E_INVALIDARG_, Source, "No group is named '" + Name + "'");
    // Erased under the group's stored name, whose key equals Name's.
    m_byName.erase(nameKey(group->name()));
    m_groups.erase(std::find(m_groups.begin(), m_groups.end(), group));
    // Closed last; a caller still holding the group gets E_FAIL from every member.
    group->close();
}

void SimGroups::forgetAll()
{
    // Taken out before closing, so the collection is already empty while each group closes.
    auto groups = std::move(m_groups);
    m_groups.clear();
    // Given back whole, table included, before the groups' own memory goes.
    decltype(m_byName)().swap(m_byName);
    for (const auto& group : groups)
        group->close();
}

void SimGroups::RemoveAll()
{
    check("RemoveAll");
    // Unlike closeAll, this leaves the collection open for new groups.
    forgetAll();
}

void SimGroups::closeAll()
{
    forgetAll();
    m_closed = true;
}

}  // namespace tagwell
