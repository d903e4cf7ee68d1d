/*
 * Browses a SimServer's address space while keeping the current branch, the filters and the last
 * listing. Every public member first passes its name to the server's faults().check. The Show
 * calls rebuild m_listing, which Count and Item read back. Moving only changes m_position, so a
 * listing stays as it is until the next Show call. GetItemID resolves either a leaf name at the
 * current branch or a full item ID below it.
 */
#include "automation/sim/SimBrowser.h"

#include "automation/NamePattern.h"
#include "automation/sim/SimServer.h"
#include "platform/ComError.h"
#include "platform/TextCase.h"

namespace tagwell {

namespace {
constexpr const char* Source = "OPCBrowser";
}  // namespace

// The browser starts at the root. m_server is dereferenced here, so it must not be null.
SimBrowser::SimBrowser(std::shared_ptr<SimServer> server)
    : m_server(std::move(server)), m_position(&m_server->addressSpace().root())
{
}

void SimBrowser::check(const char* member) { m_server->faults().check(Source, member); }

int32_t SimBrowser::Organization()
{
    check("Organization");
    return m_server->addressSpace().organization();
}

std::string SimBrowser::Filter() { check("Filter"); return m_filter; }
void SimBrowser::SetFilter(const std::string& pattern) { check("Filter"); m_filter = pattern; }
int16_t SimBrowser::DataType() { check("DataType"); return m_dataType; }
void SimBrowser::SetDataType(int16_t type) { check("DataType"); m_dataType = type; }
int32_t SimBrowser::AccessRights() { check("AccessRights"); return m_access; }

void SimBrowser::SetAccessRights(int32_t rights)
{
    check("AccessRights");
    // Rights form a mask of the readable and writable flags. Anything outside their combined range
    // is refused.
    if (rights < OPCAnyAccess || rights > (OPCReadable | OPCWritable))
        throw ComError(errors::E_INVALIDARG_, Source, "Access rights run from 0 to 3");
    m_access = rights;
}

std::string SimBrowser::CurrentPosition()
{
    check("CurrentPosition");
    std::string path;
    // This walks up to, but not including, the parentless root and prepends each name. Branch
    // Area1 under Plant gives "Plant" + separator + "Area1", and the root gives empty text.
    for (const SimBranch* b = m_position; b && b->parent; b = b->parent)
        path = path.empty() ? b->name : b->name + SimAddressSpace::Separator + path;
    return path;
}

int32_t SimBrowser::Count() { check("Count"); return int32_t(m_listing.size()); }

std::string SimBrowser::Item(int32_t index)
{
    check("Item");
    // Indices start at 1: with three entries only 1 to 3 are accepted, and 3 reads m_listing[2].
    if (index < 1 || index > int32_t(m_listing.size()))
        throw ComError(errors::E_INVALIDARG_, Source,
                       "The listing has no entry " + std::to_string(index));
    return m_listing[size_t(index - 1)];
}

bool SimBrowser::passesLeafFilters(const SimTag& tag) const
{
    // A data type of 0 accepts any type. The access test requires every bit of m_access, so 0
    // accepts all tags and 3 accepts only read/write tags.
    return NamePattern::matches(m_filter, tag.name()) && (m_dataType == 0 || tag.canonicalType() == uint16_t(m_dataType))
        && (tag.accessRights() & m_access) == m_access;
}

void SimBrowser::ShowBranches()
{
    check("ShowBranches");
    m_listing.clear();
    // Branches pass through the name filter only; the type and access filters apply to leaves.
    for (const auto& branch : m_position->branches)
        if (NamePattern::matches(m_filter, branch->name))
            m_listing.push_back(branch->name);
}

void SimBrowser::collectLeaves(const SimBranch& branch, std::vector<std::string>& into) const
{
    // The search is depth-first: this branch's leaves come first, then each child branch's. The
    // filter tests the short name, while the listing records the full item ID.
    for (const SimTag* tag : branch.leaves)
        if (passesLeafFilters(*tag))
            into.push_back(tag->itemId());
    for (const auto& child : branch.branches)
        collectLeaves(*child, into);
}

void SimBrowser::ShowLeafs(bool Flat)
{
    check("ShowLeafs");
    m_listing.clear();
    if (Flat) {
        collectLeaves(*m_position, m_listing);
        return;
    }
    for (const SimTag* tag : m_position->leaves)
        if (passesLeafFilters(*tag))
            m_listing.push_back(tag->name());
}

void SimBrowser::MoveUp()
{
    check("MoveUp");
    // Only the root has no parent.
    if (!m_position->parent)
        throw ComError(errors::E_FAIL_, Source, "The browser is at the root already");
    m_position = m_position->parent;
}

void SimBrowser::MoveToRoot()
{
    check("MoveToRoot");
    m_position = &m_server->addressSpace().root();
}

void SimBrowser::MoveDown(const std::string& Branch)
{
    check("MoveDown");
    // The map is searched with the lowered name, so the caller's capitalization does not matter.
    const auto found = m_position->branchByName.find(TextCase::lower(Branch));
    if (found == m_position->branchByName.end())
        throw ComError(errors::E_INVALIDARG_, Source, "No branch '" + Branch + "' here");
    m_position = found->second;
}

std::string SimBrowser::GetItemID(const std::string& Leaf)
{
    check("GetItemID");
    const auto found = m_position->leafByName.find(TextCase::lower(Leaf));
    if (found != m_position->leafByName.end())
        return found->second->itemId();
    // A name from a flat listing is the item ID of a leaf below this position.
    const std::string position = CurrentPosition();
    const SimTag* tag = m_server->addressSpace().find(Leaf);
    // This is a case-insensitive prefix test. At position "Plant.Area1", the name
    // "plant.area1.Line1.Counter" passes; at the root any found tag passes.
    const bool below = position.empty()
        || TextCase::lower(Leaf).rfind(TextCase::lower(position) + SimAddressSpace::Separator, 0) == 0;
    if (tag && below)
        return tag->itemId();
    // This is reached both for names the address space lacks and for tags outside the current
    // branch.
    throw ComError(errors::OPC_E_UNKNOWNITEMID, Source, "No leaf '" + Leaf + "' here");
}

}  // namespace tagwell
