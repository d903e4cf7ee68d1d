// The object layer on an OPC UA server, unchanged: a cOPCServer connects by
// endpoint URL, its group adds many items in one go and routes their values.

#include "UaMappingFixture.h"

#include <limits>

#include "core/IGroupCallback.h"
#include "core/PendingMessages.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"

namespace tagwell::test {
namespace {

class RecordingOwner : public IGroupCallback {
public:
    void Update(const std::string&, int32_t, int32_t NumItems, const OleArray<int32_t>& ClientHandles,
                const OleArray<Variant>& ItemValues, const OleArray<int32_t>&, const OleArray<double>&,
                const OleArray<std::string>&) override
    {
        for (int32_t i = 1; i <= NumItems; ++i)
            values[ClientHandles[i]] = ItemValues[i];
    }
    void OPCGroupError(const std::string& GroupError) override { errors.push_back(GroupError); }
    void AsyncWriteComplete(int32_t) override {}

    std::map<int32_t, Variant> values;
    std::vector<std::string> errors;
};

TEST_F(UaMappingTest, ObjectLayerAddsBulkItemsReportsTheUnknownOneAndReceivesExactValues)
{
    PendingMessages::Clear();
    cOPCServer opc;
    ASSERT_TRUE(opc.ConnectOPCServer(server().endpointUrl(), "Server 0", 0, ""));
    int32_t state = 0;
    ASSERT_TRUE(opc.GetServerState(state));
    EXPECT_EQ(state, 1);
    std::string name = "Bulk";
    std::string key;
    ASSERT_TRUE(opc.AddOPCGroup(name, 100, 0, true, true, key));
    std::shared_ptr<cOPCGroup> group = *opc.GetOPCServerGroupCollection().find(key);
    RecordingOwner owner;
    group->SetGroupOwner(&owner);
    group->GroupUpdates(true);

    std::vector<cOPCGroup::ItemToAdd> items;
    for (int i = 0; i < 200; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "Bulk.%05d", i);
        items.emplace_back(node(id));
    }
    items.emplace_back(node("No.Such.Node"));
    items.emplace_back(node("Scalars.UInt32"));
    std::vector<std::string> keys;
    EXPECT_EQ(group->AddOPCItems(items, keys), 201);
    EXPECT_TRUE(keys[200].empty());
    EXPECT_EQ(keys[201], "Item 202");
    EXPECT_EQ(PendingMessages::All(),
              std::vector<std::string>{"OPC function 'Add Item' returned an error of -1073479673 or Hex 0xC0040007"});

    ASSERT_TRUE(runUntil([&] { return owner.values.size() == 201; }));
    EXPECT_EQ(owner.values[202], Variant(uint32_t(4'000'000'000u)));
    EXPECT_EQ(owner.values[1], Variant(0.0));
    EXPECT_EQ(owner.values[200], Variant(199.0));
    group.reset();
    EXPECT_TRUE(opc.DisconnectOPCServer(""));
    PendingMessages::Clear();
}

}  // namespace
}  // namespace tagwell::test
