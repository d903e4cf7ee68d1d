// Adding items to an OPC UA group against a loopback server that answers the
// attribute Read and CreateMonitoredItems node by node: the per-item errors
// come out the same whether the add only monitors (no dead band; the
// attributes are read after it) or reads the attributes and ranges first (a
// dead band needs the ranges); a Read that the add waits for and that fails
// as a whole fails the call and leaves no monitored item behind; a Read after
// the add that fails fails the question that needed it, not the add.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "automation/opcua/UaGroup.h"
#include "automation/opcua/UaItems.h"
#include "platform/ManualDispatcher.h"
#include "tests/opcua/LoopbackServer.h"
#include "tests/opcua/support/DispatcherPump.h"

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
};

// A node without a value (an object) has no DataType and cannot be monitored
// on its Value either.
const std::map<std::string, NodeAnswer> Nodes = {
    {"ns=1;s=Variable", {}},
    {"ns=1;s=NoVariable", {status::BadAttributeIdInvalid, status::BadAttributeIdInvalid}},
    {"ns=1;s=Refused", {status::Good, status::BadUserAccessDenied}},
    {"ns=1;s=Unknown", {status::BadNodeIdUnknown, status::BadNodeIdUnknown}},
};

const std::vector<ItemCase> Cases = {
    {"ns=1;s=Variable", 0},
    {"ns=1;s=NoVariable", errors::OPC_E_UNKNOWNITEMID},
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

class UaItemsAddFixture : public testing::Test {
protected:
    explicit UaItemsAddFixture(bool deadBand) : m_deadBand(deadBand) {}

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

    bool deadBand() const { return m_deadBand; }

    void answerNodeByNode()
    {
        server.handle(typeids::ReadRequest, [this](const Request& r) {
            // The connect's own reads (namespaces, limits) as usual.
            if (!isAttributeRead(r))
                return server.defaultAction(r);
            if (failReads)
                return Action{server.reply(r, LoopbackServer::responseBody(typeids::ServiceFault, r,
                                                                           status::BadResourceUnavailable, nullptr))};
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
        server.handle(typeids::WriteRequest, [this](const Request& r) {
            BinaryDecoder d(r.body);
            const int32_t count = d.readInt32();
            return Action{server.reply(r, LoopbackServer::responseBody(typeids::WriteResponse, r, 0,
                                                                       [count](BinaryEncoder& e) {
                                                                           e.writeInt32(count);
                                                                           for (int32_t i = 0; i < count; ++i)
                                                                               e.writeUInt32(status::Good);
                                                                           e.writeInt32(-1);
                                                                       }))};
        });
        server.handle(typeids::DeleteMonitoredItemsRequest, [this](const Request& r) {
            BinaryDecoder d(r.body);
            d.readUInt32();
            const int32_t count = d.readInt32();
            return Action{server.reply(r, LoopbackServer::responseBody(typeids::DeleteMonitoredItemsResponse, r, 0,
                                                                       [count](BinaryEncoder& e) {
                                                                           e.writeInt32(count);
                                                                           for (int32_t i = 0; i < count; ++i)
                                                                               e.writeUInt32(status::Good);
                                                                           e.writeInt32(-1);
                                                                       }))};
        });
    }

    // Whether a Read asks for nodes of the items rather than the connect's own.
    static bool isAttributeRead(const Request& r)
    {
        BinaryDecoder d(r.body);
        d.readDouble();
        d.readInt32();
        return d.readInt32() > 0 && readReadValueId(d).nodeId.namespaceIndex() != 0;
    }

    // What the attribute Reads asked for, one list per request, in order.
    std::vector<std::vector<ReadValueId>> attributeReads()
    {
        std::vector<std::vector<ReadValueId>> reads;
        for (const Request& r : server.requests(typeids::ReadRequest)) {
            if (!isAttributeRead(r))
                continue;
            BinaryDecoder d(r.body);
            d.readDouble();
            d.readInt32();
            const int32_t count = d.readInt32();
            auto& ids = reads.emplace_back();
            for (int32_t i = 0; i < count; ++i)
                ids.push_back(readReadValueId(d));
        }
        return reads;
    }

    // Runs what the client posted until `done` holds (real time bounded: the
    // answers come from the server's thread).
    bool pumpUntil(const std::function<bool()>& done) { return tagwell::test::pumpUntil(dispatcher, done, 5s); }

    // The items added, by the rows of Cases that were added.
    std::vector<UaItem*> addedItems(const OleArray<int32_t>& handles, const OleArray<int32_t>& errs)
    {
        auto* items = dynamic_cast<UaItems*>(group->OPCItems().get());
        std::vector<UaItem*> added;
        for (size_t k = 0; k < Cases.size(); ++k)
            if (errs[int32_t(k + 1)] == 0)
                added.push_back(items->find(handles[int32_t(k + 1)]));
        return added;
    }

    // The ids of the DeleteMonitoredItems requests, in order. Read from the
    // requests as the server recorded them: the server records a request
    // before its handler runs, so once waitForRequests saw it, it is here.
    std::vector<uint32_t> deletedIds()
    {
        std::vector<uint32_t> ids;
        for (const Request& r : server.requests(typeids::DeleteMonitoredItemsRequest)) {
            BinaryDecoder d(r.body);
            d.readUInt32();
            const int32_t count = d.readInt32();
            for (int32_t i = 0; i < count; ++i)
                ids.push_back(d.readUInt32());
        }
        return ids;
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
    std::atomic<bool> failReads{false};  // read on the server's thread

private:
    bool m_deadBand;
};

class UaItemsAddTest : public UaItemsAddFixture, public testing::WithParamInterface<bool> {
protected:
    UaItemsAddTest() : UaItemsAddFixture(GetParam()) {}
};

// A dead band: the attributes and ranges are read before the monitored items
// are made.
class UaItemsAddRangesFirstTest : public UaItemsAddFixture {
protected:
    UaItemsAddRangesFirstTest() : UaItemsAddFixture(true) {}
};

// No dead band: the add only makes the monitored items.
class UaItemsAddMonitorOnlyTest : public UaItemsAddFixture {
protected:
    UaItemsAddMonitorOnlyTest() : UaItemsAddFixture(false) {}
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

    // Without a dead band every node that parses is monitored, and the server
    // tells which cannot be; with one, only the variables are. Either way no
    // monitored item is made that the items do not keep.
    size_t expectedMonitored = 0;
    for (const ItemCase& c : Cases) {
        const auto id = ExpandedNodeId::tryParse(c.itemId);
        if (id && (!deadBand() || answerFor(id->nodeId).attributes == status::Good))
            ++expectedMonitored;
    }
    EXPECT_EQ(monitoredNodes().size(), expectedMonitored);
    EXPECT_EQ(deletedIds(), std::vector<uint32_t>{});
}

TEST_F(UaItemsAddRangesFirstTest, AReadThatFailsAsAWholeFailsTheCallAndLeavesNoMonitoredItem)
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

TEST_F(UaItemsAddMonitorOnlyTest, TheAddReadsNoAttributesAndTheFirstQuestionReadsThoseOfTheWholeAddOnce)
{
    OleArray<int32_t> handles;
    OleArray<int32_t> errs;
    add(handles, errs);
    EXPECT_TRUE(attributeReads().empty()) << "the add waits for CreateMonitoredItems only";
    const std::vector<UaItem*> added = addedItems(handles, errs);
    ASSERT_EQ(added.size(), 2u);

    // Asked before any value arrived: one Read of the attributes of every
    // item of the add, then each item answers from what it learned.
    EXPECT_EQ(added[1]->CanonicalDataType(), vtR8);
    const auto reads = attributeReads();
    ASSERT_EQ(reads.size(), 1u);
    std::vector<NodeId> readNodes;
    for (const ReadValueId& read : reads.front())
        if (read.attributeId == AttributeId::DataType)
            readNodes.push_back(read.nodeId);
    EXPECT_EQ(readNodes, (std::vector<NodeId>{added[0]->info().nodeId, added[1]->info().nodeId}));
    for (UaItem* item : added) {
        EXPECT_TRUE(item->factsKnown());
        EXPECT_EQ(item->CanonicalDataType(), vtR8);
        EXPECT_EQ(item->AccessRights(), 3);
    }
    OleArray<int32_t> writeErrs;
    group->SyncWrite(1, OleArray<int32_t>::oneBased({added[0]->ServerHandle()}),
                     OleArray<Variant>::oneBased({Variant(2.5)}), writeErrs);
    EXPECT_EQ(writeErrs[1], 0);
    EXPECT_EQ(attributeReads().size(), 1u) << "what the items learned is not read again";
}

TEST_F(UaItemsAddMonitorOnlyTest, OnceEveryItemHadItsFirstValueTheAttributesAreReadWithoutAQuestion)
{
    OleArray<int32_t> handles;
    OleArray<int32_t> errs;
    add(handles, errs);
    const std::vector<UaItem*> added = addedItems(handles, errs);
    ASSERT_EQ(added.size(), 2u);
    DataValue first;
    first.value = UaVariant(1.5);
    added[0]->delivered(first);
    // A call answered after whatever was sent before it: had the first value
    // sent the Read, the server would have it now.
    session->call<std::vector<DataValue>>("Read", [&](auto done) {
        session->client().read({readOf(NodeId(0, nodes::NamespaceArray))}, 0, TimestampsToReturn::Neither, done);
    });
    EXPECT_TRUE(attributeReads().empty()) << "the Read waits for the first values of every item of the add";

    added[1]->delivered(first);
    ASSERT_TRUE(pumpUntil([&] { return added[0]->factsKnown() && added[1]->factsKnown(); }));
    EXPECT_EQ(added[0]->CanonicalDataType(), vtR8);
    EXPECT_EQ(added[1]->AccessRights(), 3);
    EXPECT_EQ(attributeReads().size(), 1u);
}

TEST_F(UaItemsAddMonitorOnlyTest, AnAttributeReadThatFailsFailsTheQuestionNotTheAdd)
{
    failReads = true;
    OleArray<int32_t> handles;
    OleArray<int32_t> errs;
    add(handles, errs);
    for (size_t k = 0; k < Cases.size(); ++k)
        EXPECT_EQ(errs[int32_t(k + 1)], Cases[k].error) << Cases[k].itemId;
    const std::vector<UaItem*> added = addedItems(handles, errs);
    ASSERT_EQ(added.size(), 2u);
    // The Read that follows the first values fails too: the items still wait.
    DataValue first;
    first.value = UaVariant(1.5);
    for (UaItem* item : added)
        item->delivered(first);
    ASSERT_TRUE(pumpUntil([&] { return attributeReads().size() == 1; }));
    dispatcher.runPending();

    try {
        added[0]->CanonicalDataType();
        FAIL() << "the canonical type was given although its Read failed";
    } catch (const ComError& e) {
        EXPECT_NE(std::string(e.what()).find("Read"), std::string::npos) << e.what();
    }
    OleArray<int32_t> writeErrs;
    EXPECT_THROW(group->SyncWrite(1, OleArray<int32_t>::oneBased({added[0]->ServerHandle()}),
                                  OleArray<Variant>::oneBased({Variant(2.5)}), writeErrs),
                 ComError)
        << "a write cannot be made without the node's DataType";
    EXPECT_EQ(group->OPCItems()->Count(), 2);
    const size_t readsAfterFailure = attributeReads().size();

    // Until the session's timeout has passed, the items answer with that
    // failure without asking the server again.
    failReads = false;
    EXPECT_THROW(added[1]->AccessRights(), ComError);
    EXPECT_EQ(attributeReads().size(), readsAfterFailure);
    dispatcher.advance(session->timeout());
    EXPECT_EQ(added[0]->CanonicalDataType(), vtR8);
    EXPECT_EQ(added[1]->AccessRights(), 3);
    EXPECT_EQ(attributeReads().size(), readsAfterFailure + 1);
}

INSTANTIATE_TEST_SUITE_P(DeadBand, UaItemsAddTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "RangesFirst" : "MonitorOnly";
                         });

}  // namespace
}  // namespace tagwell::opcua
