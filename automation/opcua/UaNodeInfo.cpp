/*
 * Turns node ids into the facts the mapping needs. attributeReads lays out one ReadValueId per
 * attribute per node, and the Read answers them in that order. fromAttributes then cuts the
 * answers back into one UaNodeInfo per node by a fixed stride. fetch runs these steps in sequence,
 * hands every info to the session's dataTypes().resolve, and on a full fetch calls fetchRanges,
 * which finds the EURange and EngineeringUnits properties of good nodes by browse path and reads
 * the ranges. Infos are filled in place through pointers, so their vector must stay unchanged
 * during those calls.
 */
#include "automation/opcua/UaNodeInfo.h"

#include "automation/opcua/KnownStructures.h"

namespace tagwell::opcua {

namespace {

// The attributes every fetch reads; a full fetch adds the minimum sampling
// interval (wanted by the item properties only).
constexpr AttributeId Attributes[] = {AttributeId::DataType, AttributeId::ValueRank, AttributeId::AccessLevel,
                                      AttributeId::MinimumSamplingInterval};
// The first three entries of Attributes; their order (DataType, ValueRank, AccessLevel) is the
// offset fromAttributes reads at base, base + 1 and base + 2.
constexpr size_t BasicAttributeCount = 3;
constexpr size_t FullAttributeCount = std::size(Attributes);

template <class T>
std::optional<T> scalarOf(const DataValue& value)
{
    // No value, an array, or a scalar of a type other than T all give none, so a mistyped
    // attribute falls back to the caller's default.
    if (!value.value || value.value->isArray())
        return std::nullopt;
    if (const T* v = std::get_if<T>(&value.value->scalar()))
        return *v;
    return std::nullopt;
}

// The node a browse path of one HasProperty step named `name` leads to.
std::vector<BrowsePath> propertyPaths(const std::vector<NodeId>& nodes, const char* name)
{
    std::vector<BrowsePath> paths;
    paths.reserve(nodes.size());
    for (const NodeId& node : nodes) {
        RelativePathElement step;
        // Namespace 0 for both the HasProperty reference type and the property's browse name.
        step.referenceTypeId = NodeId(0, nodes::HasProperty);
        step.targetName = QualifiedName{0, std::string(name)};
        paths.push_back(BrowsePath{node, {step}});
    }
    return paths;
}

std::optional<NodeId> targetOf(const BrowsePathResult& result)
{
    // Only the first target counts, and only when it is local to this server (server index 0, no
    // namespace URI), since it is returned as a plain NodeId.
    if (!result.status.isGood() || result.targets.empty() || result.targets.front().targetId.serverIndex != 0 ||
        result.targets.front().targetId.namespaceUri)
        return std::nullopt;
    return result.targets.front().targetId.nodeId;
}

}  // namespace

int32_t UaNodeInfo::accessRights() const
{
    int32_t rights = 0;
    // Only the CurrentRead and CurrentWrite bits count; every other access level bit is ignored.
    if (accessLevel & access::CurrentRead)
        rights |= 1;
    if (accessLevel & access::CurrentWrite)
        rights |= 2;
    return rights;
}

std::optional<NodeId> UaNodeInfo::parseItemId(UaSession& session, const std::string& itemId)
{
    const std::optional<ExpandedNodeId> expanded = ExpandedNodeId::tryParse(itemId);
    // Text that does not parse, or that points at another server, yields no node.
    if (!expanded || expanded->serverIndex != 0)
        return std::nullopt;
    if (!expanded->namespaceUri)
        return expanded->nodeId;
    // A namespace URI must be mapped to an index by the client; any exception from resolve, such
    // as one for an unknown URI, yields none.
    try {
        return session.client().resolve(*expanded);
    } catch (...) {
        return std::nullopt;
    }
}

void UaNodeInfo::fetchRanges(UaSession& session, const std::vector<UaNodeInfo*>& infos)
{
    std::vector<NodeId> variables;
    std::vector<UaNodeInfo*> at;
    for (UaNodeInfo* info : infos) {
        if (info->status.isGood() && !info->rangesFetched) {
            variables.push_back(info->nodeId);
            at.push_back(info);
        }
    }
    if (variables.empty())
        return;
    // All range paths come first, then all unit paths: for n variables, target k is node k's
    // EURange and target k + n its EngineeringUnits. With 2 variables, targets[3] is the units of
    // the second.
    std::vector<BrowsePath> paths = propertyPaths(variables, "EURange");
    std::vector<BrowsePath> unitPaths = propertyPaths(variables, "EngineeringUnits");
    paths.insert(paths.end(), unitPaths.begin(), unitPaths.end());
    const auto targets = session.call<std::vector<BrowsePathResult>>(
        "TranslateBrowsePathsToNodeIds", [&](auto done) { session.client().translateBrowsePaths(paths, done); });
    std::vector<ReadValueId> reads;
    std::vector<UaNodeInfo*> readFor;
    // A shorter answer than asked leaves the missing ranges unset and the missing units unchanged.
    for (size_t k = 0; k < variables.size() && k < targets.size(); ++k) {
        if (auto range = targetOf(targets[k])) {
            // Reads the Value of the EURange property node; readFor records which info each read
            // belongs to, since nodes without the property are skipped.
            reads.push_back(readOf(*range));
            readFor.push_back(at[k]);
        }
        if (k + variables.size() < targets.size())
            at[k]->engineeringUnits = targetOf(targets[k + variables.size()]);
    }
    std::vector<DataValue> values;
    if (!reads.empty()) {
        values = session.call<std::vector<DataValue>>("Read", [&](auto done) {
            session.client().read(reads, 0, TimestampsToReturn::Neither, done);
        });
    }
    // Marked fetched even when no range was found, so later calls skip them; if a call above
    // throws, none is marked.
    for (UaNodeInfo* info : at)
        info->rangesFetched = true;
    // A result without a Variant leaves euRange unset.
    for (size_t r = 0; r < values.size() && r < readFor.size(); ++r)
        if (values[r].value)
            readFor[r]->euRange = KnownStructures::range(*values[r].value);
}

size_t UaNodeInfo::attributeCount(bool full) { return full ? FullAttributeCount : BasicAttributeCount; }

std::vector<ReadValueId> UaNodeInfo::attributeReads(const std::vector<NodeId>& nodes, bool full)
{
    const size_t attributeCount = full ? FullAttributeCount : BasicAttributeCount;
    std::vector<ReadValueId> reads;
    reads.reserve(nodes.size() * attributeCount);
    for (const NodeId& node : nodes)
        for (size_t a = 0; a < attributeCount; ++a)
            reads.push_back(readOf(node, Attributes[a]));
    return reads;
}

std::vector<UaNodeInfo> UaNodeInfo::fromAttributes(const std::vector<NodeId>& nodes,
                                                   const std::vector<DataValue>& values, bool full)
{
    const size_t attributeCount = full ? FullAttributeCount : BasicAttributeCount;
    std::vector<UaNodeInfo> infos(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        UaNodeInfo& info = infos[i];
        info.nodeId = nodes[i];
        const size_t base = i * attributeCount;
        // A short answer marks the node BadUnexpectedError instead of reading past the end. With 2
        // nodes, basic, and 5 values: node 1 has base 3 and needs 6 values, so it fails.
        if (base + attributeCount > values.size()) {
            info.status = StatusCode(status::BadUnexpectedError);
            continue;
        }
        // A node without a DataType attribute is no variable.
        info.status = values[base].statusOrGood();
        // A DataType that is not a NodeId turns a good status into BadAttributeIdInvalid; a bad
        // status from the read itself is kept.
        if (auto type = scalarOf<NodeId>(values[base]))
            info.dataType = *type;
        else if (info.status.isGood())
            info.status = StatusCode(status::BadAttributeIdInvalid);
        // A missing or mistyped ValueRank falls back to -1, and AccessLevel to 0, which gives no
        // access rights.
        info.valueRank = scalarOf<int32_t>(values[base + 1]).value_or(-1);
        info.accessLevel = scalarOf<uint8_t>(values[base + 2]).value_or(0);
        if (full)
            info.minimumSamplingInterval = scalarOf<double>(values[base + 3]).value_or(0);
    }
    return infos;
}

std::vector<UaNodeInfo> UaNodeInfo::fetch(UaSession& session, const std::vector<NodeId>& nodes, bool full)
{
    const std::vector<ReadValueId> reads = attributeReads(nodes, full);
    std::vector<DataValue> values;
    // An empty node list sends no Read, and fromAttributes then returns an empty vector.
    if (!reads.empty()) {
        values = session.call<std::vector<DataValue>>("Read", [&](auto done) {
            session.client().read(reads, 0, TimestampsToReturn::Neither, done);
        });
    }
    std::vector<UaNodeInfo> infos = fromAttributes(nodes, values, full);
    // These pointers stay valid because infos is not resized again before it is returned.
    std::vector<UaNodeInfo*> all;
    for (UaNodeInfo& info : infos)
        all.push_back(&info);
    // Runs on every info, bad ones included, and before fetchRanges.
    session.dataTypes().resolve(session, all);
    if (full)
        fetchRanges(session, all);
    return infos;
}

}  // namespace tagwell::opcua
