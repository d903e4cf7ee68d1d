#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "automation/opcua/ServiceTypes.h"
#include "automation/opcua/UaSession.h"

namespace tagwell::opcua {

// What the automation mapping needs to know about a variable before it
// monitors, writes or lists it, fetched for many nodes at once: one Read of
// three attributes per node (four with the minimum sampling interval), and,
// when asked for, one TranslateBrowsePaths and one Read for the EURange and
// EngineeringUnits of analog items (a few calls however many nodes; the
// client splits them by the server's operation limits).
// A ReadValueId for an attribute of a node (the Value when not given).
inline ReadValueId readOf(const NodeId& node, AttributeId attribute = AttributeId::Value)
{
    ReadValueId read;
    read.nodeId = node;
    read.attributeId = attribute;
    return read;
}

struct UaNodeInfo {
    // Good, or why the node is no readable variable (BadNodeIdUnknown, ...).
    StatusCode status;
    NodeId nodeId;
    // The DataType attribute; a type the mapping does not know is replaced by
    // its nearest known ancestor once fetched (DataTypeAncestry).
    NodeId dataType;
    int32_t valueRank = -1;
    uint8_t accessLevel = 0;
    double minimumSamplingInterval = 0;
    std::optional<Range> euRange;
    std::optional<NodeId> engineeringUnits;  // the EngineeringUnits property node
    bool rangesFetched = false;              // euRange and engineeringUnits are known

    uint16_t canonicalType() const { return UaValues::canonicalType(dataType, valueRank); }
    // 1 readable, 2 writable, 3 both.
    int32_t accessRights() const;

    // The node of an item ID: a NodeId text ("ns=2;s=Line1.Temp", "i=2258")
    // or an expanded one with the namespace URI ("nsu=urn:x;s=Temp"). None
    // when the text is malformed or names a namespace the server lacks.
    static std::optional<NodeId> parseItemId(UaSession& session, const std::string& itemId);
    // Fetches the facts of the nodes, in order; `full` adds the minimum
    // sampling interval and the analog ranges. Throws ComError when the calls
    // fail as a whole.
    static std::vector<UaNodeInfo> fetch(UaSession& session, const std::vector<NodeId>& nodes, bool full);
    // The two halves of fetch without the analog ranges, for callers that
    // send the Read along with other calls: the attribute reads of the nodes,
    // and the facts their values (in the same order) give.
    static std::vector<ReadValueId> attributeReads(const std::vector<NodeId>& nodes, bool full);
    // How many attributes attributeReads reads per node.
    static size_t attributeCount(bool full);
    static std::vector<UaNodeInfo> fromAttributes(const std::vector<NodeId>& nodes,
                                                  const std::vector<DataValue>& values, bool full);
    // Fetches the EURange and EngineeringUnits of the variables among the
    // infos whose ranges are not known yet.
    static void fetchRanges(UaSession& session, const std::vector<UaNodeInfo*>& infos);
};

}  // namespace tagwell::opcua
