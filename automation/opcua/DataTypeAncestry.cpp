/*
 * Replaces variable data types the mapping does not know by their nearest known ancestor, climbing
 * HasSubtype references upwards. resolve keeps, for each type, the node its climb has reached,
 * asks parentsOf for the parents of all distinct reached nodes in one Browse, and repeats until no
 * climb moves, every reached node is known or has no parent, or MaxSteps levels are done. Each
 * outcome, including a type that found no known ancestor, is stored in m_ancestors, so later calls
 * do not browse for it again.
 */
#include "automation/opcua/DataTypeAncestry.h"

#include <algorithm>
#include <set>

#include "automation/opcua/UaNodeInfo.h"
#include "automation/opcua/UaSession.h"

namespace tagwell::opcua {

namespace {

constexpr uint32_t HasSubtype = 45;
constexpr uint32_t BaseDataType = 24;
constexpr uint32_t Number = 26;
constexpr uint32_t Integer = 27;
constexpr uint32_t UInteger = 28;
// Built-in types are at most a few subtypes below BaseDataType; a longer
// chain is a server's cycle.
constexpr int MaxSteps = 16;

}  // namespace

// A type with a built-in mapping is known at once; otherwise only the four abstract namespace-0
// numeric types below count.
bool DataTypeAncestry::known(const NodeId& dataType)
{
    if (UaValues::builtinOf(dataType) != BuiltinType::Null)
        return true;
    if (dataType.namespaceIndex() != 0 || dataType.kind() != NodeId::Kind::Numeric)
        return false;
    const uint32_t id = dataType.numeric();
    return id == BaseDataType || id == Number || id == Integer || id == UInteger;
}

std::vector<NodeId> DataTypeAncestry::parentsOf(UaSession& session, const std::vector<NodeId>& types)
{
    std::vector<BrowseDescription> browses;
    browses.reserve(types.size());
    for (const NodeId& type : types) {
        BrowseDescription browse;
        browse.nodeId = type;
        browse.direction = BrowseDirection::Inverse;
        browse.referenceTypeId = NodeId(0, HasSubtype);
        browse.includeSubtypes = false;
        browse.nodeClassMask = uint32_t(NodeClass::DataType);
        browses.push_back(std::move(browse));
    }
    const auto results = session.call<std::vector<BrowseResult>>(
        "Browse", [&](auto done) { session.client().browseAll(browses, done); });
    // No parent: the type itself, which ends its climb.
    std::vector<NodeId> parents(types);
    for (size_t i = 0; i < types.size() && i < results.size(); ++i) {
        for (const ReferenceDescription& reference : results[i].references) {
            const ExpandedNodeId& target = reference.nodeId;
            // Only a target on this server named by namespace index, not by URI, is taken; the
            // first such reference wins and any later ones are ignored.
            if (target.serverIndex == 0 && !target.namespaceUri) {
                parents[i] = target.nodeId;
                break;
            }
        }
    }
    return parents;
}

void DataTypeAncestry::resolve(UaSession& session, const std::vector<UaNodeInfo*>& infos)
{
    // Each unknown type not looked up yet, and where its climb stands.
    std::map<NodeId, NodeId> climbs;
    std::set<NodeId> topmost;  // types without a parent
    // Types already in m_ancestors are skipped, and a type shared by several infos gets a single
    // entry because emplace keeps the first.
    for (const UaNodeInfo* info : infos)
        if (info->status.isGood() && !info->dataType.isNull() && !known(info->dataType) &&
            !m_ancestors.contains(info->dataType))
            climbs.emplace(info->dataType, info->dataType);
    for (int step = 0; step < MaxSteps; ++step) {
        std::vector<NodeId> climbing;
        // Reached nodes are gathered without repeats, so types waiting at the same parent cost one
        // browse entry between them.
        for (const auto& [type, at] : climbs)
            if (!known(at) && !topmost.contains(at) &&
                std::find(climbing.begin(), climbing.end(), at) == climbing.end())
                climbing.push_back(at);
        if (climbing.empty())
            break;
        std::vector<NodeId> parents;
        try {
            parents = parentsOf(session, climbing);
        } catch (const ComError&) {
            return;  // the types stay as they are, to be looked up again later
        }
        bool moved = false;
        for (auto& [type, at] : climbs) {
            const auto k = std::find(climbing.begin(), climbing.end(), at) - climbing.begin();
            // Climbs whose node was not browsed this step, because it is known or has no parent,
            // keep their place.
            if (size_t(k) >= climbing.size())
                continue;
            if (parents[k] == at) {
                topmost.insert(at);
                continue;
            }
            // When the parent was resolved by an earlier call, the climb jumps straight to that
            // stored result.
            const auto earlier = m_ancestors.find(parents[k]);
            at = earlier != m_ancestors.end() ? earlier->second : parents[k];
            moved = true;
        }
        // Nothing moved means every browsed node turned out to have no parent.
        if (!moved)
            break;
    }
    // Example: ns=2;i=5001 under ns=2;i=5000 under Double reaches Double after two steps and is
    // stored as Double; a climb that stops at a parentless or still unknown node is stored as the
    // type itself.
    for (const auto& [type, at] : climbs)
        m_ancestors[type] = known(at) ? at : type;
    // Every info whose type is in the map is rewritten, including those skipped above for a bad
    // status.
    for (UaNodeInfo* info : infos)
        if (const auto found = m_ancestors.find(info->dataType); found != m_ancestors.end())
            info->dataType = found->second;
}

}  // namespace tagwell::opcua
