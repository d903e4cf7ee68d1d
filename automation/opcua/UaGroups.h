#pragma once

#include <memory>
#include <string>
#include <vector>

#include "automation/OPCGroups.h"
#include "automation/opcua/UaGroup.h"

namespace tagwell::opcua {

// The groups of one OPC UA connection: one subscription each. A group added
// without a name is named "Group" and a number; a name in use (in any
// letter case) is refused with 0xC004000C.
class UaGroups : public OPCGroups {
public:
    explicit UaGroups(std::shared_ptr<UaSession> session) : m_session(std::move(session)) {}
    ~UaGroups() override;

    bool DefaultGroupIsActive() override { return m_defaults.active; }
    void SetDefaultGroupIsActive(bool active) override { m_defaults.active = active; }
    int32_t DefaultGroupUpdateRate() override { return m_defaults.updateRate; }
    void SetDefaultGroupUpdateRate(int32_t milliseconds) override;
    float DefaultGroupDeadband() override { return m_defaults.deadband; }
    void SetDefaultGroupDeadband(float percent) override;
    int32_t DefaultGroupTimeBias() override { return m_defaults.timeBias; }
    void SetDefaultGroupTimeBias(int32_t minutes) override { m_defaults.timeBias = minutes; }
    int32_t Count() override { return int32_t(m_groups.size()); }

    std::shared_ptr<OPCGroup> Add(const std::string& Name) override;
    std::shared_ptr<OPCGroup> GetOPCGroup(const std::string& Name) override;
    void Remove(const std::string& Name) override;
    void RemoveAll() override;

    // Closes every group without asking the server (the connection is going).
    void closeAll();
    const std::vector<std::shared_ptr<UaGroup>>& all() const { return m_groups; }

private:
    std::vector<std::shared_ptr<UaGroup>>::iterator find(const std::string& name);

    std::shared_ptr<UaSession> m_session;
    UaGroup::Settings m_defaults;
    std::vector<std::shared_ptr<UaGroup>> m_groups;
    int m_lastNumber = 0;
};

}  // namespace tagwell::opcua
