#pragma once

#include <string>
#include <vector>

#include "automation/OPCBrowser.h"
#include "core/cOPCBrowser.h"

namespace tagwell::cli {

// Moves a browser to a branch named by its ItemID: the position text the
// automation browser reports once it stands in that branch ("Plant.Area1"
// in a tree whose IDs are paths, a node identifier on other servers).
//
// A server that takes the ItemID itself for a branch at the top (an OPC UA
// server takes a branch's node id) is moved there at once. Otherwise it walks
// down from the top through the branches whose position begins the
// ItemID (exactly, then without regard to letter case), backing up from dead
// ends; when no such path leads there, it searches the tree breadth first,
// at most MaximumDepth levels deep and MaximumVisits branches wide.
class BranchFinder {
public:
    static constexpr int MaximumDepth = 16;
    static constexpr int MaximumVisits = 5000;

    BranchFinder(cOPCBrowser& browser, OPCBrowser& automation) : m_browser(browser), m_automation(automation) {}

    // True when the browser now stands in the branch.
    bool moveTo(const std::string& branchId);
    // The ItemID of a branch at the current position (empty when it cannot
    // be entered); the position stays where it was.
    std::string branchId(const std::string& branchName);
    std::string position();

private:
    std::vector<std::string> branchesHere();
    bool descend(const std::string& target, bool folded, int depth);
    bool search(const std::string& target);
    bool moveAlong(const std::vector<std::string>& path);

    cOPCBrowser& m_browser;
    OPCBrowser& m_automation;
};

}  // namespace tagwell::cli
