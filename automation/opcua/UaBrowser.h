#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "automation/OPCBrowser.h"
#include "automation/opcua/NodeId.h"
#include "automation/opcua/UaSession.h"

namespace tagwell::opcua {

// A walk through an OPC UA server's address space, as the automation browser
// offers it. The address space is hierarchical, rooted at the Objects folder
// (i=85); the walk follows hierarchical references forward.
//
//  branch   a child (Object or Variable) that has children of its own other
//           than properties; MoveDown takes its browse name, or the NodeId
//           text (ns= or nsu=) of a branch anywhere, which moves straight
//           there: the position is then that node alone, named by the text
//           given, and MoveUp leads back to the root
//  leaf     a child that is a Variable, reached by any hierarchical reference
//           but HasProperty: properties (EURange, EngineeringUnits, ...) are
//           facts about their parent, never leaves. A Variable with
//           components is a branch and a leaf at once.
//  names    the browse names (without their namespace index), in the
//           server's order; ShowLeafs(true) lists instead the NodeId text of
//           every Variable below the position, each once however many paths
//           lead to it, following at most MaxFlatDepth levels and listing at
//           most MaxFlatLeaves, so that cycles and huge spaces end
//  filters  Filter matches names ("*" and "?", letter case ignored); the
//           data type filter compares the canonical type that an item of the
//           variable would have; the access filter asks for the bits given
//           (1 readable, 2 writable) in the AccessLevel
//  item ID  GetItemID gives the NodeId text of a leaf at the position, or
//           takes back a NodeId text of the last flat listing at the position
//
// Every listing asks the server afresh: one Browse of the position, one of
// its children (to tell branches), and one Read of the leaves' attributes
// when a type or access filter is set; a flat listing one Browse per level.
// Failures throw ComError: MoveDown to a branch that is not here
// E_INVALIDARG, MoveUp at the root E_FAIL, GetItemID of a name that is no
// leaf here OPC_E_UNKNOWNITEMID, a lost connection 0x800706BA. Owner thread
// only; calls wait for the server as the other synchronous calls do.
class UaBrowser : public OPCBrowser {
public:
    static constexpr size_t MaxFlatDepth = 32;
    static constexpr size_t MaxFlatLeaves = 100'000;

    explicit UaBrowser(std::shared_ptr<UaSession> session);

    int32_t Organization() override { return OPCHierarchical; }
    std::string Filter() override { return m_filter; }
    void SetFilter(const std::string& pattern) override { m_filter = pattern; }
    int16_t DataType() override { return m_dataType; }
    void SetDataType(int16_t type) override { m_dataType = type; }
    int32_t AccessRights() override { return m_access; }
    void SetAccessRights(int32_t rights) override;
    std::string CurrentPosition() override;

    int32_t Count() override { return int32_t(m_listing.size()); }
    std::string Item(int32_t index) override;
    void ShowBranches() override;
    void ShowLeafs(bool Flat = false) override;
    void MoveUp() override;
    void MoveToRoot() override;
    void MoveDown(const std::string& Branch) override;
    std::string GetItemID(const std::string& Leaf) override;

private:
    struct Child {
        NodeId node;
        std::string name;
        bool variable = false;
        bool property = false;  // reached by HasProperty
        bool branch = false;
    };
    struct Position {
        NodeId node;
        std::string name;
    };

    NodeId positionNode() const;
    // The node a text names when it is the node id of a branch anywhere on
    // the server.
    std::optional<NodeId> branchNamedById(const std::string& text);
    // The children of the position, with their branch flags.
    std::vector<Child> children();
    // The non-property children of each node, in order.
    std::vector<std::vector<Child>> childrenOf(const std::vector<NodeId>& nodes);
    // Those leaves that pass the type and access filters.
    std::vector<NodeId> passingFilters(const std::vector<NodeId>& leaves);
    const Child* findChild(const std::vector<Child>& children, const std::string& name, bool branch) const;
    void forgetListings();

    std::shared_ptr<UaSession> m_session;
    std::vector<Position> m_path;  // below the Objects folder
    std::string m_filter;
    int16_t m_dataType = 0;
    int32_t m_access = 0;
    std::vector<std::string> m_listing;
    std::set<std::string> m_flatListing;  // NodeId texts of the last flat listing
    // The nodes of the names of the last listing of leaves at the position,
    // so that asking for the item ID of every leaf listed does not browse
    // the position once per leaf.
    std::map<std::string, NodeId> m_leafNodes;
};

}  // namespace tagwell::opcua
