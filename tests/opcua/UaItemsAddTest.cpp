// Adding items to an OPC UA group against a loopback server that answers the
// attribute Read and CreateMonitoredItems node by node: the per-item errors
// come out the same whether the two calls go together (no dead band) or one
// after the other (a dead band needs the ranges first), a monitored item made
// for a node that turns out to be no variable is deleted again, and a Read
// that fails as a whole fails the call and leaves no monitored item behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "automation/opcua/UaGroup.h"
#include "automation/opcua/UaItems.h"
#include "platform/ManualDispatcher.h"
#include "tests/opcua/LoopbackServer.h"

namespace tagwell::opcua {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using Request = LoopbackServer::Request;
using Action = LoopbackServer::Action;

constexpr uint32_t DoubleType = 11;
constexpr uint8_t ReadWrite = 3;

// What the server says about one node: the status of its DataType attribute
// (a bad one: no variable) and of its monitored item.
struct NodeAnswer {
    uint32_t attributes = status::Good;
    uint32_t monitoring = status::Good;
};

struct ItemCase {
    std::string itemId;
    int32_t error;  // expected per-item error; 0 = added
    bool monitoredThenDeleted = false;  // with the calls together only
};

const std::map<std::string, NodeAnswer> Nodes = {
    {"ns=1;s=Variable", {}},
    {"ns=1;s=NoVariable", {status::BadAttributeIdInvalid, status::Good}},
    {"ns=1;s=Refused", {status::Good, status::BadUserAccessDenied}},
    {"ns=1;s=Unknown", {status::BadNodeIdUnknown, status::BadNodeIdUnknown}},
};

const std::vector<ItemCase> Cases = {
    {"ns=1;s=Variable", 0},
    {"ns=1;s=NoVariable", errors::OPC_E_UNKNOWNITEMID, true},
    {"ns=1;s=Refused", errors::OPC_E_BADRIGHTS},
    {"ns=1;s=Unknown", errors::OPC_E_UNKNOWNITEMID},
    {"no node id", errors::OPC_E_INVALIDITEMID},
    {"ns=1;s=Variable", 0},
};

// The monitored item id the server gives a node: its place in the request, from 100.
constexpr uint32_t FirstMonitoredItemId = 100;

NodeAnswer answerFor(const NodeId& node)
{
    for (const auto& [text, answer] : Nodes)
        if (ExpandedNodeId::tryParse(text)->nodeId == node)
            return answer;
    return {status::BadNodeIdUnknown, status::BadNodeIdUnknown};
}

ReadValueId readReadValueId(BinaryDecoder& d)
{
    ReadValueId id;
    id.nodeId = d.readNodeId();
    id.attributeId = AttributeId(d.readUInt32());
    d.readString();
    d.readQualifiedName();
    return id;
}

DataValue attributeValue(const ReadValueId& read)
{
    DataValue value;
    const NodeAnswer answer = answerFor(read.nodeId);
    if (answer.attributes != status::Good) {
        value.status = StatusCode(answer.attributes);
        return value;
    }
    switch (read.attributeId) {
    case AttributeId::DataType: value.value = UaVariant(NodeId(0, DoubleType)); break;
    case AttributeId::ValueRank: value.value = UaVariant(int32_t(-1)); break;
    case AttributeId::AccessLevel: value.value = UaVariant(ReadWrite); break;
    default: value.status = StatusCode(status::BadAttributeIdInvalid); break;
    }
    return value;
}

class UaItemsAddTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        Dispatcher::install(&dispatcher);
        answerNodeByNode();
        session = std::make_shared<UaSession>("loopback", server.url(), 5000ms);
        session->call<Nothing>("Connect", [&](auto done) { session->client().connect(server.url(), done); });
        UaGroup::Settings settings;
        settings.updateRate = 100;
        settings.deadband = deadBand() ? 10.0f : 0.0f;
        group = UaGroup::create(session, "Group", settings);
    }

    void TearDown() override
    {
        group.reset();
        session.reset();
        dispatcher.runPending();
        Dispatcher::install(nullptr);
    }

    bool deadBand() const { return GetParam(); }

    void answerNodeByNode()
    {
        server.handle(typeids::ReadRequest, [this](const Request& r) {
            // The connect's own reads (namespaces, limits) as usual.
            BinaryDecoder peek(r.body);
            peek.readDouble();
            peek.readInt32();
            if (peek.readInt32() > 0 && readReadValueId(peek).nodeId.namespaceIndex() == 0)
                return server.defaultAction(r);
            if (failReads)
                return Action{server.reply(r, LoopbackServer::responseBody(typeids::ServiceFault, r,
                                                                           status::BadTooManyOperations, nullptr))};
            BinaryDecoder d(r.body);
            d.readDouble();
            d.readInt32();
            const int32_t count = d.readInt32();
            std::vector<DataValue> values;
            for (int32_t i = 0; i < count; ++i)
                values.push_back(attributeValue(readReadValueId(d)));
            return Action{server.reply(r, LoopbackServer::responseBody(typeids::ReadResponse, r, 0,
                                                                       [&](BinaryEncoder& e) {
                                                                           e.writeArray(values, [](BinaryEncoder& x,
                                                                                                   const DataValue& v) {
                                                                               x.writeDataValue(v);
                                                                           });
                                                                           e.writeInt32(-1);
                                                                       }))};
        });
        server.handle(typeids::CreateMonitoredItemsRequest, [this](const Request& r) {
            BinaryDecoder d(r.body);
            d.readUInt32();
            d.readInt32();
            const int32_t count = d.readInt32();
            std::vector<uint32_t> statuses;
            for (int32_t i = 0; i < count; ++i) {
                statuses.push_back(answerFor(readReadValueId(d).nodeId).monitoring);
                d.readInt32();                // monitoring mode
                d.readUInt32();               // client handle
                d.readDouble();               // sampling interval
                d.readExtensionObject();      // filter
                d.readUInt32();               // queue size
                d.readBoolean();              // discard oldest
            }
            return Action{server.reply(
                r, LoopbackServer::responseBody(typeids::CreateMonitoredItemsResponse, r, 0, [&](BinaryEncoder& e) {
                    e.writeInt32(int32_t(statuses.size()));
                    for (size_t i = 0; i < statuses.size(); ++i) {
                        e.writeUInt32(statuses[i]);
                        e.writeUInt32(statuses[i] == status::Good ? FirstMonitoredItemId + uint32_t(i) : 0);
                        e.writeDouble(100);
                        e.writeUInt32(1);
                        e.writeExtensionObject(ExtensionObject{});
                    }
                    e.writeInt32(-1);
                }))};
        });
        // No node here is an analog item.
        server.handle(typeids::TranslateBrowsePathsRequest, [this](const Request& r) {
            BinaryDecoder d(r.body);
            const int32_t count = d.readInt32();
            return Action{server.reply(r, LoopbackServer::responseBody(typeids::TranslateBrowsePathsResponse, r, 0,
                                                                       [count](BinaryEncoder& e) {
                                                                           e.writeInt32(count);
                                                                           for (int32_t i = 0; i < count; ++i) {
                                                                               e.writeUInt32(status::BadNoMatch);
                                                                               e.writeInt32(-1);
                                                                           }
                                                                           e.writeInt32(-1);
                                                                       }))};
        });
        server.handle(typeids::DeleteMonitoredItemsRequest, [this](const Request& r) {
            BinaryDecoder d(r.body);
            d.readUInt32();
            const int32_t count = d.readInt32();
            {
                std::lock_guard lock(m_mutex);
                for (int32_t i = 0; i < count; ++i)
                    deleted.push_back(d.readUInt32());
            }
            return Action{server.reply(r, LoopbackServer::responseBody(typeids::DeleteMonitoredItemsResponse, r, 0,
                                                                       [count](BinaryEncoder& e) {
                                                                           e.writeInt32(count);
                                                                           for (int32_t i = 0; i < count; ++i)
                                                                               e.writeUInt32(status::Good);
                                                                           e.writeInt32(-1);
                                                                       }))};
        });
    }

    std::vector<uint32_t> deletedIds()
    {
        std::lock_guard lock(m_mutex);
        return deleted;
    }

    // The nodes of the CreateMonitoredItems requests, in order.
    std::vector<NodeId> monitoredNodes()
    {
        std::vector<NodeId> nodes;
        for (const Request& r : server.requests(typeids::CreateMonitoredItemsRequest)) {
            BinaryDecoder d(r.body);
            d.readUInt32();
            d.readInt32();
            const int32_t count = d.readInt32();
            for (int32_t i = 0; i < count; ++i) {
                nodes.push_back(readReadValueId(d).nodeId);
                d.readInt32();
                d.readUInt32();
                d.readDouble();
                d.readExtensionObject();
                d.readUInt32();
                d.readBoolean();
            }
        }
        return nodes;
    }

    void add(OleArray<int32_t>& handles, OleArray<int32_t>& errs)
    {
        std::vector<std::string> ids;
        std::vector<int32_t> clientHandles;
        for (const ItemCase& c : Cases) {
            ids.push_back(c.itemId);
            clientHandles.push_back(int32_t(clientHandles.size() + 1));
        }
        group->OPCItems()->AddItems(int32_t(ids.size()), OleArray<std::string>::oneBased(ids),
                                    OleArray<int32_t>::oneBased(clientHandles), handles, errs, {});
    }

    ManualDispatcher dispatcher;
    LoopbackServer server;
    std::shared_ptr<UaSession> session;
    std::shared_ptr<UaGroup> group;
    bool failReads = false;
    std::vector<uint32_t> deleted;

private:
    std::mutex m_mutex;
};

TEST_P(UaItemsAddTest, EachItemGetsItsOwnErrorAndNoStrayMonitoredItemStays)
{
    OleArray<int32_t> handles;
    OleArray<int32_t> errs;
    add(handles, errs);
    auto items = group->OPCItems();
    int32_t added = 0;
    for (size_t k = 0; k < Cases.size(); ++k) {
        const auto row = int32_t(k + 1);
        SCOPED_TRACE(Cases[k].itemId);
        EXPECT_EQ(errs[row], Cases[k].error);
        if (Cases[k].error != 0)
            continue;
        ++added;
        auto item = items->GetOPCItem(handles[row]);
        EXPECT_EQ(item->ClientHandle(), row);
        EXPECT_EQ(item->CanonicalDataType(), vtR8);
        EXPECT_EQ(item->AccessRights(), 3);
    }
    EXPECT_EQ(items->Count(), added);

    // Together: every node that parses is monitored, and the one that is no
    // variable loses its monitored item. One after the other: only the
    // variables are monitored.
    const std::vector<NodeId> monitored = monitoredNodes();
    std::vector<uint32_t> expectedDeleted;
    size_t expectedMonitored = 0;
    for (const ItemCase& c : Cases) {
        const auto id = ExpandedNodeId::tryParse(c.itemId);
        if (!id)
            continue;
        const bool variable = answerFor(id->nodeId).attributes == status::Good;
        if (!deadBand() || variable)
            ++expectedMonitored;
        if (!deadBand() && c.monitoredThenDeleted)
            expectedDeleted.push_back(FirstMonitoredItemId + uint32_t(expectedMonitored - 1));
    }
    EXPECT_EQ(monitored.size(), expectedMonitored);
    if (!expectedDeleted.empty()) {
        ASSERT_TRUE(server.waitForRequests(typeids::DeleteMonitoredItemsRequest, 1));
    }
    EXPECT_EQ(deletedIds(), expectedDeleted);
}

TEST_P(UaItemsAddTest, AReadThatFailsAsAWholeFailsTheCallAndLeavesNoMonitoredItem)
{
    failReads = true;
    OleArray<int32_t> handles;
    OleArray<int32_t> errs;
    try {
        add(handles, errs);
        FAIL() << "AddItems succeeded although the Read failed";
    } catch (const ComError& e) {
        EXPECT_NE(std::string(e.what()).find("Read"), std::string::npos) << e.what();
    }
    EXPECT_EQ(group->OPCItems()->Count(), 0);
    const size_t monitored = monitoredNodes().size();
    if (monitored > 0) {
        ASSERT_TRUE(server.waitForRequests(typeids::DeleteMonitoredItemsRequest, 1));
    }
    // Every monitored item the server made (all but the refused and unknown
    // nodes) is deleted again.
    std::vector<uint32_t> made;
    for (size_t i = 0, k = 0; k < Cases.size(); ++k) {
        const auto id = ExpandedNodeId::tryParse(Cases[k].itemId);
        if (!id)
            continue;
        if (answerFor(id->nodeId).monitoring == status::Good)
            made.push_back(FirstMonitoredItemId + uint32_t(i));
        ++i;
    }
    EXPECT_EQ(deletedIds(), monitored > 0 ? made : std::vector<uint32_t>{});
}

INSTANTIATE_TEST_SUITE_P(DeadBand, UaItemsAddTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "RangesFirst" : "CallsTogether";
                         });

}  // namespace
}  // namespace tagwell::opcua
