/*
 * Finds a branch by ItemID through two views of the same server's browser: m_browser lists and
 * enters branches by name, and m_automation reports the current position and tries a direct move.
 * moveTo tries the direct move first. Next it uses descend, a depth-first walk pruned to branches
 * whose position is a prefix of the target, first exact and then case-folded. Last comes search, a
 * breadth-first walk. All helpers share the browser's single current position, so each exploring
 * step moves back up or re-walks from the root before going on.
 */
#include "cli/BranchFinder.h"

#include <deque>

#include "core/AutomationCall.h"
#include "platform/TextCase.h"

namespace tagwell::cli {

namespace {

bool sameId(const std::string& a, const std::string& b, bool folded)
{
    // Folding compares TextCase::lower of both sides, so "plant.area1" matches "Plant.Area1".
    return folded ? TextCase::lower(a) == TextCase::lower(b) : a == b;
}

bool begins(const std::string& target, const std::string& prefix, bool folded)
{
    // Only a strict, non-empty prefix counts: "Plant" begins "Plant.Area1", but an equal or empty
    // position does not, since equality is checked separately.
    if (prefix.empty() || prefix.size() >= target.size())
        return false;
    return sameId(target.substr(0, prefix.size()), prefix, folded);
}

}  // namespace

std::string BranchFinder::position()
{
    std::string text;
    // The call's outcome is not checked; text stays empty when the lambda does not finish.
    AutomationCall([&] { text = m_automation.CurrentPosition(); });
    return text;
}

std::vector<std::string> BranchFinder::branchesHere()
{
    std::vector<std::string> names;
    if (!m_browser.ShowBranches())
        return names;
    const int32_t count = m_browser.GetItemCount();
    // Item indices run from 1 to the count, and names that cannot be read are left out.
    for (int32_t i = 1; i <= count; ++i) {
        std::string name;
        if (m_browser.GetItemName(name, i))
            names.push_back(name);
    }
    return names;
}

std::string BranchFinder::branchId(const std::string& branchName)
{
    if (!m_browser.MoveDown(branchName))
        return {};
    std::string id = position();
    // Moving back up keeps the caller's position, which lets a caller list branches and ask each
    // one's ID in turn.
    m_browser.MoveUp();
    return id;
}

bool BranchFinder::descend(const std::string& target, bool folded, int depth)
{
    if (depth > MaximumDepth)
        return false;
    for (const std::string& name : branchesHere()) {
        if (!m_browser.MoveDown(name))
            continue;
        const std::string here = position();
        // On a match the browser is left inside the branch with no MoveUp, which is where moveTo
        // wants it.
        if (sameId(here, target, folded))
            return true;
        // Only branches on the way to the target are entered further; after a failed subtree,
        // MoveUp restores this level for the next sibling.
        if (begins(target, here, folded) && descend(target, folded, depth + 1))
            return true;
        m_browser.MoveUp();
    }
    return false;
}

bool BranchFinder::moveAlong(const std::vector<std::string>& path)
{
    if (!m_browser.MoveToRoot())
        return false;
    for (const std::string& name : path)
        if (!m_browser.MoveDown(name))
            return false;
    return true;
}

bool BranchFinder::search(const std::string& target)
{
    std::deque<std::vector<std::string>> waiting{{}};
    int visits = 0;
    while (!waiting.empty() && visits < MaximumVisits) {
        const std::vector<std::string> path = std::move(waiting.front());
        waiting.pop_front();
        // Because the browser holds one position, each queued path is re-walked from the root, and
        // a path that no longer walks is dropped.
        if (!moveAlong(path))
            continue;
        for (const std::string& name : branchesHere()) {
            // visits counts entries over the whole search, so at most MaximumVisits branches are
            // entered in all.
            if (++visits > MaximumVisits || !m_browser.MoveDown(name))
                break;
            if (position() == target)
                return true;
            m_browser.MoveUp();
            // Paths are extended only below MaximumDepth: with 16, a path of 14 names is extended
            // to 15, but a path of 15 is not.
            if (int(path.size()) + 1 < MaximumDepth) {
                auto longer = path;
                longer.push_back(name);
                waiting.push_back(std::move(longer));
            }
        }
    }
    return false;
}

bool BranchFinder::moveTo(const std::string& branchId)
{
    // A server that enters a branch by its ID from the top (an OPC UA server
    // takes a node id of any branch) needs no walk; asked of the automation
    // browser, a server that does not takes it as a name and says no quietly.
    bool entered = false;
    AutomationCall([&] {
        m_automation.MoveToRoot();
        m_automation.MoveDown(branchId);
        // entered is set only when the lambda runs to its end. The position is then compared
        // exactly, so a server that took the ID as a name does not pass.
        entered = true;
    });
    if (entered && position() == branchId)
        return true;
    for (const bool folded : {false, true}) {
        // Each pass starts from the root, first comparing exactly and then case-folded.
        if (!m_browser.MoveToRoot())
            return false;
        if (descend(branchId, folded, 0))
            return true;
    }
    // The breadth-first search compares exactly and is the last resort.
    return search(branchId);
}

}  // namespace tagwell::cli
