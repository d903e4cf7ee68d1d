/*
 * Walks an OPC UA server's address space for the automation browser through a shared UaSession.
 * Every listing and every move asks the server again, through childrenOf, which Browses a batch of
 * nodes in one request and returns the local, non-property children of each. The position is a
 * path of nodes below the Objects folder. ShowBranches and ShowLeafs fill m_listing, which Count
 * and Item read. ShowLeafs also records the node behind each listed name, or the listed flat
 * texts, so that GetItemID can answer without a further Browse. Every move clears those records,
 * so GetItemID only uses a listing made at the current position.
 */
#include "automation/opcua/UaBrowser.h"

#include <strings.h>

#include "automation/opcua/UaNodeInfo.h"
#include "automation/NamePattern.h"
#include "platform/ComError.h"

namespace tagwell::opcua {

namespace {

constexpr const char* Source = "OPCBrowser";
constexpr const char* Separator = ".";
// Browse asks only for Objects and Variables, so methods, types and views never appear as
// children, branches or leaves.
constexpr uint32_t ObjectsAndVariables =
    uint32_t(NodeClass::Object) | uint32_t(NodeClass::Variable);

// The node of a reference when it lies on this server.
std::optional<NodeId> localTarget(const ReferenceDescription& reference)
{
    // A reference to another server, or one that names its namespace by URI, is skipped rather
    // than resolved, so only plain NodeIds of this server are ever listed or entered.
    if (reference.nodeId.serverIndex != 0 || reference.nodeId.namespaceUri)
        return std::nullopt;
    return reference.nodeId.nodeId;
}


}  // namespace

UaBrowser::UaBrowser(std::shared_ptr<UaSession> session) : m_session(std::move(session)) {}

void UaBrowser::SetAccessRights(int32_t rights)
{
    // OPCAnyAccess is the low end and readable plus writable together is the high end; these are
    // the two bits that passingFilters tests against the AccessLevel.
    if (rights < OPCAnyAccess || rights > (OPCReadable | OPCWritable))
        throw ComError(errors::E_INVALIDARG_, Source, "Access rights run from 0 to 3");
    m_access = rights;
}

std::string UaBrowser::CurrentPosition()
{
    std::string text;
    // Names are joined with dots from the top of the path: a path Tank then Level gives
    // "Tank.Level", and the root gives the empty text.
    for (const Position& p : m_path)
        text += (text.empty() ? "" : Separator) + p.name;
    return text;
}

std::string UaBrowser::Item(int32_t index)
{
    // Item counts from 1, as the automation collections do: with three entries, 1 to 3 are valid,
    // while 0 and 4 throw.
    if (index < 1 || index > int32_t(m_listing.size()))
        throw ComError(errors::E_INVALIDARG_, Source, "The listing has no entry " + std::to_string(index));
    return m_listing[size_t(index - 1)];
}

std::vector<std::vector<UaBrowser::Child>> UaBrowser::childrenOf(const std::vector<NodeId>& nodes)
{
    // Checked before anything is built, so a lost connection throws here even for an empty batch
    // of nodes.
    m_session->requireConnected(Source);
    std::vector<BrowseDescription> descriptions(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        descriptions[i].nodeId = nodes[i];
        descriptions[i].nodeClassMask = ObjectsAndVariables;
    }
    std::vector<BrowseResult> results;
    // An empty batch sends no Browse; the result list stays empty and every node below gets an
    // empty list of children.
    if (!descriptions.empty())
        results = m_session->call<std::vector<BrowseResult>>(
            "Browse", [&](auto done) { m_session->client().browseAll(descriptions, done); });
    std::vector<std::vector<Child>> children(nodes.size());
    // The bound on results.size() keeps a short answer from being indexed past its end; nodes
    // without a result simply stay childless.
    for (size_t i = 0; i < nodes.size() && i < results.size(); ++i) {
        // A node that cannot be browsed has no children worth listing.
        if (!results[i].status.isGood())
            continue;
        // A target reached by two references of the same node is listed once, at the place of its
        // first reference.
        std::set<NodeId> seen;
        for (const ReferenceDescription& reference : results[i].references) {
            const std::optional<NodeId> target = localTarget(reference);
            // HasProperty references are dropped by their type, so a Variable reached only as a
            // property never becomes a child, a branch or a leaf.
            if (!target || reference.referenceTypeId == NodeId(0, nodes::HasProperty) || !seen.insert(*target).second)
                continue;
            Child child;
            child.node = *target;
            // A null browse name is listed as the empty string.
            child.name = reference.browseName.name.value_or("");
            child.variable = reference.nodeClass == NodeClass::Variable;
            children[i].push_back(std::move(child));
        }
    }
    return children;
}

NodeId UaBrowser::positionNode() const
{
    // An empty path means the root, the Objects folder.
    return m_path.empty() ? NodeId(0, nodes::ObjectsFolder) : m_path.back().node;
}

std::vector<UaBrowser::Child> UaBrowser::children()
{
    // Two Browse round trips in all: the children of the position first, then the children of all
    // of them in one batch to tell which are branches.
    std::vector<Child> here = childrenOf({positionNode()}).front();
    std::vector<NodeId> nodes;
    nodes.reserve(here.size());
    for (const Child& child : here)
        nodes.push_back(child.node);
    const auto below = childrenOf(nodes);
    for (size_t i = 0; i < here.size(); ++i)
        here[i].branch = !below[i].empty();
    return here;
}

std::vector<NodeId> UaBrowser::passingFilters(const std::vector<NodeId>& leaves)
{
    // With neither filter set, every leaf passes and no Read goes out.
    if (m_dataType == 0 && m_access == 0)
        return leaves;
    std::vector<NodeId> passing;
    // A leaf whose attributes cannot be read is dropped, as is one failing either filter; the
    // order of the passing leaves follows what fetch returns.
    for (const UaNodeInfo& info : UaNodeInfo::fetch(*m_session, leaves, false)) {
        if (!info.status.isGood())
            continue;
        // The type filter compares against the canonical type an item of this variable would have,
        // taken as the 16-bit type the filter holds.
        const bool typeFits = m_dataType == 0 || info.canonicalType() == uint16_t(m_dataType);
        // Every requested bit must be set: with an access filter of 3, a leaf that is only
        // readable fails, since 1 & 3 gives 1, not 3.
        if (typeFits && (info.accessRights() & m_access) == m_access)
            passing.push_back(info.nodeId);
    }
    return passing;
}

void UaBrowser::ShowBranches()
{
    m_listing.clear();
    // Only children that have children of their own are branches; the name filter applies to
    // browse names.
    for (const Child& child : children())
        if (child.branch && NamePattern::matches(m_filter, child.name))
            m_listing.push_back(child.name);
}

void UaBrowser::ShowLeafs(bool Flat)
{
    m_listing.clear();
    // Both lookup tables are rebuilt with this listing, so GetItemID answers only from the latest
    // one.
    m_flatListing.clear();
    m_leafNodes.clear();
    const NodeId start = positionNode();
    // Breadth first, one Browse per level; each node is visited once, so a
    // cycle of references ends, and the depth is bounded.
    std::vector<NodeId> leaves;
    std::vector<std::string> names;
    std::set<NodeId> visited{start};
    std::vector<NodeId> level{start};
    // A plain listing looks one level deep; a flat one goes down to MaxFlatDepth levels.
    const size_t depth = Flat ? MaxFlatDepth : 1;
    // The leaf bound is checked before each level and again for each child, so no more than
    // MaxFlatLeaves leaves are gathered, though a level already started is still browsed to its
    // end.
    for (size_t d = 0; d < depth && !level.empty() && leaves.size() < MaxFlatLeaves; ++d) {
        std::vector<NodeId> next;
        for (const auto& children : childrenOf(level)) {
            for (const Child& child : children) {
                // A node seen before is skipped entirely, so neither a cycle nor a second path
                // adds a leaf twice or browses it again.
                if (!visited.insert(child.node).second)
                    continue;
                // Every new child goes on to the next level, leaves included, since a Variable
                // with components may have Variables below it.
                next.push_back(child.node);
                if (child.variable && leaves.size() < MaxFlatLeaves && NamePattern::matches(m_filter, child.name)) {
                    leaves.push_back(child.node);
                    names.push_back(child.name);
                }
            }
        }
        level = std::move(next);
    }
    // Filtering runs once after the walk, with a single fetch for all the gathered leaves.
    const std::vector<NodeId> passing = passingFilters(leaves);
    std::set<NodeId> passed(passing.begin(), passing.end());
    for (size_t i = 0; i < leaves.size(); ++i) {
        if (!passed.count(leaves[i]))
            continue;
        if (Flat) {
            // A flat listing holds NodeId texts, which are item IDs as they stand, so GetItemID
            // gives them back unchanged.
            m_listing.push_back(leaves[i].toText());
            m_flatListing.insert(m_listing.back());
        } else {
            m_listing.push_back(names[i]);
            // emplace keeps the node of the first leaf with a given name when two leaves share it.
            m_leafNodes.emplace(names[i], leaves[i]);
        }
    }
}

// Run after every move: the recorded names and flat texts belong to the position that was left.
void UaBrowser::forgetListings()
{
    m_flatListing.clear();
    m_leafNodes.clear();
}

void UaBrowser::MoveUp()
{
    if (m_path.empty())
        throw ComError(errors::E_FAIL_, Source, "The browser is at the root already");
    m_path.pop_back();
    forgetListings();
}

void UaBrowser::MoveToRoot()
{
    m_path.clear();
    forgetListings();
}

const UaBrowser::Child* UaBrowser::findChild(const std::vector<Child>& children, const std::string& name,
                                             bool branch) const
{
    // A branch is sought among the branch children and a leaf among the Variables, so a Variable
    // with components fits either search.
    const auto fits = [&](const Child& c) { return branch ? c.branch : c.variable; };
    // The exact name first: browse names may differ in letter case only.
    for (const Child& child : children)
        if (fits(child) && child.name == name)
            return &child;
    // Only when no exact match exists does a case-insensitive match count; the first such child
    // wins.
    for (const Child& child : children)
        if (fits(child) && strcasecmp(child.name.c_str(), name.c_str()) == 0)
            return &child;
    return nullptr;
}

void UaBrowser::MoveDown(const std::string& Branch)
{
    const std::vector<Child> here = children();
    // The children are fetched afresh, so a branch added since the last listing can be entered;
    // failing that, a NodeId text replaces the whole path with a single step named by that text.
    if (const Child* child = findChild(here, Branch, true))
        m_path.push_back(Position{child->node, child->name});
    else if (const std::optional<NodeId> node = branchNamedById(Branch))
        m_path.assign(1, Position{*node, Branch});
    else
        throw ComError(errors::E_INVALIDARG_, Source, "No branch '" + Branch + "' here");
    forgetListings();
}

std::optional<NodeId> UaBrowser::branchNamedById(const std::string& text)
{
    const std::optional<NodeId> node = UaNodeInfo::parseItemId(*m_session, text);
    // Text that does not parse as a NodeId, or names a node with no children, is not a branch; the
    // check costs one Browse.
    if (!node || childrenOf({*node}).front().empty())
        return std::nullopt;
    return node;
}

std::string UaBrowser::GetItemID(const std::string& Leaf)
{
    // Looked up in order: a text of the last flat listing, a name of the last leaf listing, then a
    // fresh Browse of the position.
    if (m_flatListing.count(Leaf))
        return Leaf;
    if (const auto listed = m_leafNodes.find(Leaf); listed != m_leafNodes.end())
        return listed->second.toText();
    const std::vector<Child> here = childrenOf({positionNode()}).front();
    // With no listing to go by, only a Variable directly below the position gives an item ID.
    if (const Child* child = findChild(here, Leaf, false))
        return child->node.toText();
    throw ComError(errors::OPC_E_UNKNOWNITEMID, Source, "No leaf '" + Leaf + "' here");
}

}  // namespace tagwell::opcua
