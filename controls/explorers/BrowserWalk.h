#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tagwell {

class cOPCBrowser;

// The item explorer's way through a server's address space: it moves the
// browser to a branch by its path from the root, remembers where the browser
// stands and reads whole listings.
//
// The browser moves only through this object, so a listing can always be read
// again at the branch it came from, whatever moved the browser in between.
// Every call goes to the browser, which reports its own failures (and with
// them, through its owner, the explorer's BrowserError).
//
// Works on any backend: it relies only on MoveToRoot, MoveDown, the listings
// and GetItemID. Owner thread only.
class BrowserWalk {
public:
    using Path = std::vector<std::string>;

    // Holds the browser (nullptr: none); the position is unknown until the
    // first move.
    void SetBrowser(std::shared_ptr<cOPCBrowser> browser);
    cOPCBrowser* Browser() const { return m_browser.get(); }
    bool HasBrowser() const { return m_browser != nullptr; }

    // Moves to the branch at path, from the root down: MoveToRoot, then one
    // MoveDown per name. The walk stops at the first move that fails and
    // returns false; the position is unknown then. Nothing is called when the
    // browser is known to stand there already.
    bool MoveTo(const Path& path);
    // Where the browser stands, when known.
    const std::optional<Path>& Position() const { return m_position; }

    // The names of ShowBranches, or of ShowLeafs (flat as given, omitted when
    // nullopt), at the current position, in the server's order. Nothing when
    // the listing fails; a name that cannot be read ends the reading there.
    std::vector<std::string> ReadBranches();
    std::vector<std::string> ReadLeaves(std::optional<bool> flat = std::nullopt);

    // The full item ID of a leaf of the branch at path; empty when the walk
    // or the browser fails.
    std::string ItemIdAt(const Path& path, const std::string& leaf);

    // More names than a listing is trusted to hold; a larger count from the
    // server is read only as far as names come back.
    static constexpr int32_t ReserveLimit = 1 << 20;

private:
    std::vector<std::string> ReadListing();

    std::shared_ptr<cOPCBrowser> m_browser;
    std::optional<Path> m_position;
};

}  // namespace tagwell
