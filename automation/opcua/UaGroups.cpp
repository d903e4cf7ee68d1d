/*
 * Keeps the connection's groups in insertion order, looked up by name regardless of case, with new
 * groups taking the default settings. Removal erases a group from the list before closing it, and
 * the destructor closes every group still held.
 */
#include "automation/opcua/UaGroups.h"

#include <algorithm>
#include <strings.h>

#include "automation/GroupSettingsCheck.h"

namespace tagwell::opcua {

namespace {
constexpr const char* Source = "OPCGroups";
}

UaGroups::~UaGroups() { closeAll(); }

void UaGroups::SetDefaultGroupUpdateRate(int32_t milliseconds)
{
    // The default is stored already revised, as every new group receives it.
    m_defaults.updateRate = GroupSettingsCheck::revisedUpdateRate(milliseconds);
}

void UaGroups::SetDefaultGroupDeadband(float percent) { m_defaults.deadband = GroupSettingsCheck::checkedDeadband(percent); }

std::vector<std::shared_ptr<UaGroup>>::iterator UaGroups::find(const std::string& name)
{
    return std::find_if(m_groups.begin(), m_groups.end(), [&](const std::shared_ptr<UaGroup>& group) {
        // Case is ignored, so "plant" finds "Plant".
        return strcasecmp(group->Name().c_str(), name.c_str()) == 0;
    });
}

std::shared_ptr<OPCGroup> UaGroups::Add(const std::string& Name)
{
    m_session->requireConnected(Source);
    // Only a name given by the caller can be a duplicate; an empty name gets a generated one.
    if (!Name.empty() && find(Name) != m_groups.end())
        throw ComError(errors::OPC_E_DUPLICATENAME, Source, "The group name '" + Name + "' is in use");
    std::string name = Name;
    // Generated names skip any in use: with "Group1" taken, the next is "Group2". The counter
    // never goes back, even after removals.
    while (name.empty() || find(name) != m_groups.end())
        name = "Group" + std::to_string(++m_lastNumber);
    // When the server refuses the subscription, create throws and the list is unchanged.
    auto group = UaGroup::create(m_session, name, m_defaults);
    m_groups.push_back(group);
    return group;
}

std::shared_ptr<OPCGroup> UaGroups::GetOPCGroup(const std::string& Name)
{
    const auto found = find(Name);
    if (found == m_groups.end())
        throw ComError(errors::E_INVALIDARG_, Source, "No group is named '" + Name + "'");
    return *found;
}

void UaGroups::Remove(const std::string& Name)
{
    const auto found = find(Name);
    if (found == m_groups.end())
        throw ComError(errors::E_INVALIDARG_, Source, "No group is named '" + Name + "'");
    std::shared_ptr<UaGroup> group = *found;
    m_groups.erase(found);
    group->close();
}

void UaGroups::RemoveAll()
{
    // The list is emptied before any group is closed; each group stays held by the loop while it
    // closes.
    for (auto& group : std::exchange(m_groups, {}))
        group->close();
}

void UaGroups::closeAll() { RemoveAll(); }

}  // namespace tagwell::opcua
