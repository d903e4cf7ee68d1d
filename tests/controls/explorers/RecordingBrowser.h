#pragma once

#include <map>
#include <memory>
#include <string>

#include "automation/OPCBrowser.h"

namespace tagwell::test {

// How often each member of a browser was called, by member name.
using CallCounts = std::map<std::string, int>;

// A browser that passes every call on to another and counts it, so that a
// test can tell how often the server was asked.
class RecordingBrowser : public OPCBrowser {
public:
    RecordingBrowser(std::shared_ptr<OPCBrowser> inner, std::shared_ptr<CallCounts> calls)
        : m_inner(std::move(inner)), m_calls(std::move(calls))
    {
    }

    int32_t Organization() override { return count("Organization").Organization(); }
    std::string Filter() override { return count("Filter").Filter(); }
    void SetFilter(const std::string& pattern) override { count("SetFilter").SetFilter(pattern); }
    int16_t DataType() override { return count("DataType").DataType(); }
    void SetDataType(int16_t type) override { count("SetDataType").SetDataType(type); }
    int32_t AccessRights() override { return count("AccessRights").AccessRights(); }
    void SetAccessRights(int32_t rights) override { count("SetAccessRights").SetAccessRights(rights); }
    std::string CurrentPosition() override { return count("CurrentPosition").CurrentPosition(); }
    int32_t Count() override { return count("Count").Count(); }
    std::string Item(int32_t index) override { return count("Item").Item(index); }
    void ShowBranches() override { count("ShowBranches").ShowBranches(); }
    void ShowLeafs(bool Flat) override { count("ShowLeafs").ShowLeafs(Flat); }
    void MoveUp() override { count("MoveUp").MoveUp(); }
    void MoveToRoot() override { count("MoveToRoot").MoveToRoot(); }
    void MoveDown(const std::string& Branch) override { count("MoveDown").MoveDown(Branch); }
    std::string GetItemID(const std::string& Leaf) override { return count("GetItemID").GetItemID(Leaf); }

private:
    OPCBrowser& count(const char* member)
    {
        ++(*m_calls)[member];
        return *m_inner;
    }

    std::shared_ptr<OPCBrowser> m_inner;
    std::shared_ptr<CallCounts> m_calls;
};

}  // namespace tagwell::test
