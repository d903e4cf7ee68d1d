#pragma once

#include <map>
#include <vector>

#include "automation/opcua/NodeId.h"

namespace tagwell::opcua {

class UaSession;
struct UaNodeInfo;

// The data types of variables as the automation mapping knows them. A
// server may give a variable a type of its own (a subtype of Double, an
// enumeration, a structure) or a standard subtype the mapping has no entry
// for (Counter, Image, NormalizedString, ...); such a type carries the
// values of its nearest ancestor with a built-in type, which is found by
// following HasSubtype references upwards (one Browse per step for every
// type asked about at once) and remembered for the session.
class DataTypeAncestry {
public:
    // Whether the mapping knows the type as it stands: a built-in type, one
    // that carries one's values, or an abstract type (BaseDataType, Number,
    // Integer, UInteger) whose values come in any concrete type.
    static bool known(const NodeId& dataType);

    // Replaces the data type of each good info whose type is not known by
    // its nearest known ancestor. A type without one, or whose ancestry the
    // server does not tell, stays as it is; after a failed Browse the types
    // stay as they are until the next call.
    void resolve(UaSession& session, const std::vector<UaNodeInfo*>& infos);

private:
    // Types looked up so far: the nearest known ancestor, or the type itself.
    std::map<NodeId, NodeId> m_ancestors;

    std::vector<NodeId> parentsOf(UaSession& session, const std::vector<NodeId>& types);
};

}  // namespace tagwell::opcua
