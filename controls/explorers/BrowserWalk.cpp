/*
 * Keeps a browser and the branch path it is known to stand at, so MoveTo can skip the walk when it
 * is already there. The listing readers switch the browser to branches or leaves and then read the
 * names by one-based index through ReadListing.
 */
#include "controls/explorers/BrowserWalk.h"

#include <algorithm>

#include "core/cOPCBrowser.h"

namespace tagwell {

void BrowserWalk::SetBrowser(std::shared_ptr<cOPCBrowser> browser)
{
    m_browser = std::move(browser);
    m_position.reset();
}

bool BrowserWalk::MoveTo(const Path& path)
{
    if (!m_browser)
        return false;
    if (m_position == path)
        return true;
    // Cleared before walking, so a failure partway down leaves the position unknown rather than
    // stale.
    m_position.reset();
    if (!m_browser->MoveToRoot())
        return false;
    for (const std::string& branch : path)
        if (!m_browser->MoveDown(branch))
            return false;
    m_position = path;
    return true;
}

std::vector<std::string> BrowserWalk::ReadBranches()
{
    if (!m_browser || !m_browser->ShowBranches())
        return {};
    return ReadListing();
}

std::vector<std::string> BrowserWalk::ReadLeaves(std::optional<bool> flat)
{
    if (!m_browser || !m_browser->ShowLeafs(flat))
        return {};
    return ReadListing();
}

std::vector<std::string> BrowserWalk::ReadListing()
{
    const int32_t count = m_browser->GetItemCount();
    std::vector<std::string> names;
    if (count <= 0)
        return names;
    // Capped so that a huge reported count, such as two billion, does not reserve that much memory
    // up front.
    names.reserve(size_t(std::min(count, ReserveLimit)));
    for (int32_t i = 1; i <= count; ++i) {
        std::string name;
        if (!m_browser->GetItemName(name, i))
            break;
        names.push_back(std::move(name));
    }
    return names;
}

std::string BrowserWalk::ItemIdAt(const Path& path, const std::string& leaf)
{
    if (!MoveTo(path))
        return {};
    return m_browser->GetItemID(leaf);
}

}  // namespace tagwell
