// Items of OPC UA groups through the automation interface: exact values of
// every type, arrays, qualities, writes and their errors, refreshes, rates,
// dead bands and properties, against the test server.

#include "UaMappingFixture.h"

#include <algorithm>
#include <limits>

#include "automation/OPCItem.h"
#include "automation/OPCItems.h"
#include "platform/ComError.h"
#include "platform/OleDate.h"

namespace tagwell::test {
namespace {

using namespace std::chrono_literals;

// One row of the type table: the item name passed through node(), the first value expected, and
// the CanonicalDataType the item must report.
struct ValueCase {
    const char* itemId;
    Variant expected;
    int16_t canonicalType;
};

// Thin wrapper so table rows read as an element type plus elements.
Variant arrayOf(uint16_t type, std::vector<Variant> elements) { return Variant::array(type, std::move(elements)); }

// Turns raw bytes into a vtUI1 array with one Variant per byte, the shape in which encoded
// structure bodies arrive.
Variant bytes(std::vector<uint8_t> values) { return arrayOf(vtUI1, std::vector<Variant>(values.begin(), values.end())); }

const std::vector<ValueCase>& valueCases()
{
    // Built once, on first use. The test reads the value of row i under client handle i + 1, so
    // the order of this list must match the order of the ids added. The Limits rows include 64-bit
    // extremes that a double cannot hold exactly, so any pass through a double would change them;
    // the Matrix row is expected as a flat list of six elements, and the empty array still carries
    // its element type.
    static const std::vector<ValueCase> cases = {
        {"Scalars.Boolean", Variant(true), vtBool},
        {"Scalars.SByte", Variant(int8_t(-100)), vtI1},
        {"Scalars.Byte", Variant(uint8_t(200)), vtUI1},
        {"Scalars.Int16", Variant(int16_t(-30000)), vtI2},
        {"Scalars.UInt16", Variant(uint16_t(60000)), vtUI2},
        {"Scalars.Int32", Variant(int32_t(-2000000000)), vtI4},
        {"Scalars.UInt32", Variant(uint32_t(4'000'000'000u)), vtUI4},
        {"Scalars.Int64", Variant(int64_t(-1234567890123456789)), vtI8},
        {"Scalars.UInt64", Variant(uint64_t(12345678901234567890u)), vtUI8},
        {"Scalars.Float", Variant(3.25f), vtR4},
        {"Scalars.Double", Variant(1234.5678), vtR8},
        {"Scalars.String", Variant("Hello"), vtString},
        {"Scalars.EmptyString", Variant(""), vtString},
        {"Scalars.Guid", Variant("72962B91-FA75-4AE6-8D28-B404DC7DAF63"), vtString},
        {"Scalars.ByteString", arrayOf(vtUI1, {uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(255)}), 8209},
        {"Scalars.XmlElement", Variant("<a>b</a>"), vtString},
        {"Scalars.NodeId", Variant("ns=1;s=Scalars.Int32"), vtString},
        {"Scalars.StatusCode", Variant(uint32_t(0x803C0000u)), vtUI4},
        {"Scalars.LocalizedText", Variant("Localized"), vtString},
        {"Scalars.Variant", Variant(6.5), vtVariant},
        // A structure arrives as its encoded body: a Range is two Doubles (-1.5, 2.5).
        {"Scalars.Range", bytes({0, 0, 0, 0, 0, 0, 0xF8, 0xBF, 0, 0, 0, 0, 0, 0, 0x04, 0x40}), 8209},
        {"Arrays.Range", arrayOf(vtVariant, {bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}),
                                             bytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F})}),
         8204},
        {"Limits.Int64Min", Variant(std::numeric_limits<int64_t>::min()), vtI8},
        {"Limits.Int64Max", Variant(std::numeric_limits<int64_t>::max()), vtI8},
        {"Limits.UInt64Max", Variant(std::numeric_limits<uint64_t>::max()), vtUI8},
        {"Limits.UInt32Max", Variant(uint32_t(4'294'967'295u)), vtUI4},
        {"Limits.SByteMin", Variant(int8_t(-128)), vtI1},
        {"Limits.DoubleMax", Variant(std::numeric_limits<double>::max()), vtR8},
        {"Arrays.UInt32", arrayOf(vtUI4, {uint32_t(0), uint32_t(4'000'000'000u), uint32_t(4'294'967'295u)}), 8211},
        {"Arrays.Int64", arrayOf(vtI8, {std::numeric_limits<int64_t>::min(), int64_t(0),
                                        std::numeric_limits<int64_t>::max()}), 8212},
        {"Arrays.UInt64", arrayOf(vtUI8, {uint64_t(0), uint64_t(4'000'000'000u),
                                          std::numeric_limits<uint64_t>::max()}), 8213},
        {"Arrays.String", arrayOf(vtString, {"a", "", "c"}), 8200},
        {"Arrays.Boolean", arrayOf(vtBool, {true, false, true}), 8203},
        {"Arrays.Empty", arrayOf(vtI4, {}), 8195},
        {"Arrays.Matrix", arrayOf(vtI4, {1, 2, 3, 4, 5, 6}), 8195},
    };
    return cases;
}

TEST_F(UaMappingTest, FirstValuesOfEveryTypeArriveExactlyWithTheirCanonicalTypes)
{
    // The helpers connect, addGroup, addItems, node and events come from the fixture; addItems
    // fills the server handles in the order of the ids.
    auto opc = connect();
    auto group = addGroup(*opc);
    std::vector<std::string> ids;
    for (const ValueCase& c : valueCases())
        ids.push_back(node(c.itemId));
    std::vector<int32_t> handles;
    const std::vector<int32_t> errs = addItems(*group, ids, &handles);
    ASSERT_EQ(errs, std::vector<int32_t>(ids.size(), 0));
    // Waits until every client handle from 1 to the number of rows has a value, so the checks
    // below can dereference lastValue.
    ASSERT_TRUE(runUntil([&] {
        for (size_t i = 0; i < ids.size(); ++i)
            if (!events.lastValue(int32_t(i + 1)))
                return false;
        return true;
    }));
    for (size_t i = 0; i < ids.size(); ++i) {
        const ValueCase& c = valueCases()[i];
        int32_t quality = 0;
        // On a mismatch the message names the item and shows either "an array" or the arrived
        // value's text.
        EXPECT_EQ(*events.lastValue(int32_t(i + 1), &quality), c.expected) << c.itemId << " arrived as "
            << (events.lastValue(int32_t(i + 1))->isArray() ? "an array" : events.lastValue(int32_t(i + 1))->toString());
        EXPECT_EQ(quality, 192) << c.itemId;
        // The canonical type is asked of the item found by its server handle, not by its client
        // handle.
        EXPECT_EQ(group->OPCItems()->GetOPCItem(handles[i])->CanonicalDataType(), c.canonicalType) << c.itemId;
    }
}

TEST_F(UaMappingTest, WritesRoundTripExactlyAndRefusalsMapToTheirErrors)
{
    auto opc = connect();
    auto group = addGroup(*opc);
    std::vector<int32_t> handles;
    ASSERT_EQ(addItems(*group, {node("Scalars.UInt32"), node("Limits.Int64Max"), node("Limits.UInt64Max"),
                                node("Access.ReadOnly"), node("Access.Limited"), node("Arrays.UInt32"),
                                node("Scalars.Int16")},
                       &handles),
              std::vector<int32_t>(7, 0));
    OleArray<int32_t> errs;
    // Seven writes in one call, where value k goes to handle k. The text "4000000000" converts to
    // the UInt32 item, and Int64Max and UInt64Max receive other extremes. The read-only item is
    // refused for rights, 500 on Access.Limited for range, and 70000 on the Int16 item for type.
    group->SyncWrite(7, OleArray<int32_t>::oneBased(handles),
                     OleArray<Variant>::oneBased({Variant("4000000000"), Variant(std::numeric_limits<int64_t>::min()),
                                                  Variant(uint64_t(18446744073709551614u)), Variant(5), Variant(500),
                                                  arrayOf(vtI4, {7, 8}), Variant(70000)}),
                     errs);
    // One code per written item in the same order, 0 for success.
    EXPECT_EQ(errs.elements(), (std::vector<int32_t>{0, 0, 0, errors::OPC_E_BADRIGHTS, errors::OPC_E_RANGE, 0,
                                                     errors::OPC_E_BADTYPE}));
    // The written values come back exactly with the data changes that follow
    // the write; Value then gives them too.
    const std::vector<std::pair<int32_t, Variant>> arriving = {
        {1, Variant(uint32_t(4'000'000'000u))}, {2, Variant(std::numeric_limits<int64_t>::min())},
        {3, Variant(uint64_t(18446744073709551614u))}, {6, arrayOf(vtUI4, {uint32_t(7), uint32_t(8)})}};
    EXPECT_TRUE(runUntil([&] {
        return std::all_of(arriving.begin(), arriving.end(), [&](const auto& row) {
            const Variant* value = events.lastValue(row.first);
            return value && *value == row.second;
        });
    }));
    auto items = group->OPCItems();
    EXPECT_EQ(items->GetOPCItem(handles[0])->Value(), Variant(uint32_t(4'000'000'000u)));
    EXPECT_EQ(items->GetOPCItem(handles[1])->Value(), Variant(std::numeric_limits<int64_t>::min()));
    EXPECT_EQ(items->GetOPCItem(handles[2])->Value(), Variant(uint64_t(18446744073709551614u)));
    EXPECT_EQ(items->GetOPCItem(handles[5])->Value(), arrayOf(vtUI4, {uint32_t(7), uint32_t(8)}));
    // The read-only node reports rights 1 and the limited one 3, the same as the read-write items
    // in the later type test.
    EXPECT_EQ(items->GetOPCItem(handles[3])->AccessRights(), 1);
    EXPECT_EQ(items->GetOPCItem(handles[4])->AccessRights(), 3);
    // Put the 64-bit extreme and the array back for the other tests.
    items->GetOPCItem(handles[1])->Write(Variant(std::numeric_limits<int64_t>::max()));
    items->GetOPCItem(handles[5])->Write(
        arrayOf(vtUI4, {uint32_t(0), uint32_t(4'000'000'000u), uint32_t(4'294'967'295u)}));
    // A single-item Write reports a refusal by raising it rather than through an error array;
    // errorOf turns it into the code.
    EXPECT_EQ(errorOf([&] { items->GetOPCItem(handles[4])->Write(Variant(-1)); }), errors::OPC_E_RANGE);
}

// Items whose canonical type is not their DataType as it stands, with a
// value to write (a text where the type converts it) and what then arrives.
struct TypedWriteCase {
    const char* itemId;
    int16_t canonicalType;
    Variant written;  // Empty: not written
    // What the item's Value must give right after the write, or the node's own value when nothing
    // is written.
    Variant arriving;
};

// Each group's shared pointer is kept in m_groups for the whole test, because addAndWrite returns
// only the items collection.
class TypedWriteTest : public UaMappingTest {
protected:
    // Adds the items, checks their canonical types, writes the values in one
    // call, and checks what the items read then.
    std::shared_ptr<OPCItems> addAndWrite(OPCServer& opc, const std::vector<TypedWriteCase>& cases,
                                          std::vector<int32_t>& handles)
    {
        auto group = addGroup(opc);
        m_groups.push_back(group);
        std::vector<std::string> ids;
        for (const TypedWriteCase& c : cases)
            ids.push_back(node(c.itemId));
        EXPECT_EQ(addItems(*group, ids, &handles), std::vector<int32_t>(ids.size(), 0));
        auto items = group->OPCItems();
        // When an add failed the handles are fewer than the cases; the EXPECT above has already
        // failed, and returning avoids indexing past the end.
        if (handles.size() != cases.size())
            return items;
        std::vector<int32_t> writtenHandles;
        std::vector<Variant> written;
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(items->GetOPCItem(handles[i])->CanonicalDataType(), cases[i].canonicalType) << ids[i];
            // Unwritten cases are left out of the batch, so writtenHandles and written stay
            // parallel while handles keeps one entry per case.
            if (!cases[i].written.isEmpty()) {
                writtenHandles.push_back(handles[i]);
                written.push_back(cases[i].written);
            }
        }
        OleArray<int32_t> errs;
        // The count is the number actually written; for the six subtype cases, with the Image
        // skipped, it is 5.
        group->SyncWrite(int32_t(written.size()), OleArray<int32_t>::oneBased(writtenHandles),
                         OleArray<Variant>::oneBased(written), errs);
        EXPECT_EQ(errs.elements(), std::vector<int32_t>(written.size(), 0));
        // Checked immediately after the write, without running the loop, so Value must return the
        // written value in the canonical type.
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(items->GetOPCItem(handles[i])->Value(), cases[i].arriving) << ids[i];
        return items;
    }

    std::vector<std::shared_ptr<OPCGroup>> m_groups;
};

// Variables whose DataType is a subtype of a built-in type, standard or the
// server's own, one or two steps down: the item takes the built-in type's
// canonical type, and texts written to it go in that type. (The test server
// takes no writes to Image variables: that one is only read.)
TEST_F(TypedWriteTest, SubtypesOfBuiltInTypesTakeTheirAncestorsTypeForValuesAndWrites)
{
    auto opc = connect();
    std::vector<int32_t> handles;
    auto items = addAndWrite(*opc,
                             {
                                 {"Subtypes.Counter", vtUI4, Variant("9"), Variant(uint32_t(9))},
                                 {"Subtypes.Image", 8209, Variant(), bytes({0x89, 0x50})},
                                 {"Subtypes.Text", vtString, Variant(12), Variant("12")},
                                 {"Subtypes.Level", vtR8, Variant("1.5"), Variant(1.5)},
                                 {"Subtypes.Depth", vtR8, Variant("-3"), Variant(-3.0)},
                                 {"Subtypes.Colour", vtI4, Variant("2"), Variant(int32_t(2))},
                             },
                             handles);
    // All six must have been added before handles[3] (Subtypes.Level) is indexed below.
    ASSERT_EQ(handles.size(), 6u);
    // What does not suit the ancestor's type is refused.
    EXPECT_EQ(errorOf([&] { items->GetOPCItem(handles[3])->Write(Variant("deep")); }), errors::OPC_E_BADTYPE);
}

// Variables that may hold a single value or an array (ValueRank Any or
// ScalarOrOneDimension) are variants: both shapes are written, in the
// DataType's element type.
TEST_F(TypedWriteTest, NodesOfEitherShapeAreVariantsThatTakeBothShapes)
{
    auto opc = connect();
    std::vector<int32_t> handles;
    // AnyArray takes a mixed array of the text "5" and 6.0, and ScalarOrArray takes Int16
    // elements; both read back as Int32 arrays, and the scalar "9" reads back as Int32 9.
    addAndWrite(*opc,
                {
                    {"Shapes.AnyArray", vtVariant, arrayOf(vtVariant, {Variant("5"), Variant(6.0)}),
                     arrayOf(vtI4, {int32_t(5), int32_t(6)})},
                    {"Shapes.AnyScalar", vtVariant, Variant("9"), Variant(int32_t(9))},
                    {"Shapes.ScalarOrArray", vtVariant, arrayOf(vtI2, {int16_t(1), int16_t(2), int16_t(3)}),
                     arrayOf(vtI4, {int32_t(1), int32_t(2), int32_t(3)})},
                },
                handles);
}

TEST_F(UaMappingTest, ItemsTheServerDoesNotHaveAreRefusedOneByOne)
{
    auto opc = connect();
    auto group = addGroup(*opc);
    // Seven ids, each judged on its own: a name that is not in the server or names no variable
    // (Scalars) gives UNKNOWNITEMID. Text that is not a node id, or a namespace URI the server
    // lacks, gives INVALIDITEMID. A known namespace URI and the bare numeric "i=2258" are
    // accepted.
    const std::vector<int32_t> errs = addItems(
        *group, {node("Scalars.Int32"), node("No.Such.Node"), "not a node id", "nsu=urn:tagwell:test-server;s=Scalars.Byte",
                 "nsu=urn:no-such-namespace;s=X", node("Scalars"), "i=2258"});
    EXPECT_EQ(errs, (std::vector<int32_t>{0, errors::OPC_E_UNKNOWNITEMID, errors::OPC_E_INVALIDITEMID, 0,
                                          errors::OPC_E_INVALIDITEMID, errors::OPC_E_UNKNOWNITEMID, 0}));
    // Only the three accepted ids became items; refused ones leave no entry behind.
    EXPECT_EQ(group->OPCItems()->Count(), 3);
    // AddItem with a single id raises the refusal instead of returning it.
    EXPECT_EQ(errorOf([&] { group->OPCItems()->AddItem(node("Nope"), 9); }), errors::OPC_E_UNKNOWNITEMID);
}

TEST_F(UaMappingTest, FirstValuesArriveInTheRequestedTypeAndItemsKnowTheirNodeRightAfterTheAdd)
{
    struct Case {
        const char* id;
        int16_t requested;
        Variant expected;
        int32_t quality;
        int16_t canonicalType;
        int32_t accessRights;
    };
    // Scalars.UInt32 is added twice with different requested types, and each copy gets its own
    // client handle. A Byte of 200 requested as I2 arrives as 200, the Double arrives rounded to
    // float, and the read-only Int32 arrives as the text "42". As I4 the UInt32 copy arrives with
    // no value and quality 0.
    const std::vector<Case> cases = {
        {"Scalars.Int32", vtR8, Variant(-2000000000.0), 192, vtI4, 3},
        {"Scalars.UInt32", vtR8, Variant(4'000'000'000.0), 192, vtUI4, 3},
        {"Scalars.Byte", vtI2, Variant(int16_t(200)), 192, vtUI1, 3},
        {"Scalars.Double", vtR4, Variant(float(1234.5678)), 192, vtR8, 3},
        {"Access.ReadOnly", vtString, Variant("42"), 192, vtI4, 1},
        // 4,000,000,000 has no 32-bit signed value: no value, quality Bad.
        {"Scalars.UInt32", vtI4, Variant(), 0, vtUI4, 3},
    };
    auto opc = connect();
    auto group = addGroup(*opc);
    std::vector<std::string> ids;
    std::vector<int32_t> clientHandles;
    std::vector<int16_t> types;
    for (const Case& c : cases) {
        ids.push_back(node(c.id));
        // Client handles are 1 to n in case order, so events.lastValue(i) belongs to cases[i - 1].
        clientHandles.push_back(int32_t(clientHandles.size() + 1));
        types.push_back(c.requested);
    }
    const auto count = int32_t(ids.size());
    OleArray<int32_t> handles;
    OleArray<int32_t> errs;
    auto items = group->OPCItems();
    // All arrays are one-based, and the requested types go as the last argument, in the same order
    // as the ids.
    items->AddItems(count, OleArray<std::string>::oneBased(ids), OleArray<int32_t>::oneBased(clientHandles), handles,
                    errs, OleArray<int16_t>::oneBased(types));
    ASSERT_EQ(errs.elements(), std::vector<int32_t>(ids.size(), 0));
    // Asked before the loop ran, so before anything that followed the add
    // could arrive: the node's own type and rights, whatever was requested.
    for (int32_t i = 1; i <= count; ++i) {
        const Case& c = cases[size_t(i - 1)];
        auto item = items->GetOPCItem(handles[i]);
        EXPECT_EQ(item->CanonicalDataType(), c.canonicalType) << c.id;
        EXPECT_EQ(item->AccessRights(), c.accessRights) << c.id;
        // The requested type is kept as asked, while the canonical type and rights reported above
        // are the node's own.
        EXPECT_EQ(item->RequestedDataType(), c.requested) << c.id;
    }
    ASSERT_TRUE(runUntil([&] {
        for (int32_t i = 1; i <= count; ++i)
            if (!events.lastValue(i))
                return false;
        return true;
    }));
    for (int32_t i = 1; i <= count; ++i) {
        const Case& c = cases[size_t(i - 1)];
        // Starts at -1 so a quality that was never filled in cannot pass as Bad (0).
        int32_t quality = -1;
        EXPECT_EQ(*events.lastValue(i, &quality), c.expected) << c.id << " as type " << c.requested;
        EXPECT_EQ(quality, c.quality) << c.id << " as type " << c.requested;
    }
}

TEST_F(UaMappingTest, QualitiesFollowTheStatusCodes)
{
    struct Case { const char* id; int32_t quality; };
    const Case cases[] = {
        {"Quality.Good", 192}, {"Quality.GoodLocalOverride", 216}, {"Quality.Uncertain", 64},
        {"Quality.UncertainLastUsableValue", 68}, {"Quality.UncertainSensorNotAccurate", 80},
        {"Quality.UncertainEngineeringUnitsExceeded", 84}, {"Quality.UncertainSubNormal", 88}, {"Quality.Bad", 0},
        {"Quality.BadConfigurationError", 4}, {"Quality.BadNotConnected", 8}, {"Quality.BadDeviceFailure", 12},
        {"Quality.BadSensorFailure", 16}, {"Quality.BadNoCommunication", 24}, {"Quality.BadOutOfService", 28},
        {"Quality.BadWaitingForInitialData", 32},
    };
    auto opc = connect();
    auto group = addGroup(*opc);
    std::vector<std::string> ids;
    for (const Case& c : cases)
        ids.push_back(node(c.id));
    ASSERT_EQ(addItems(*group, ids), std::vector<int32_t>(ids.size(), 0));
    // Waits only for the last handle; any earlier handle still without a value is reported item by
    // item below instead of failing the wait.
    ASSERT_TRUE(runUntil([&] { return events.lastValue(int32_t(ids.size())) != nullptr; }));
    for (size_t i = 0; i < ids.size(); ++i) {
        int32_t quality = -1;
        if (events.lastValue(int32_t(i + 1), &quality))
            EXPECT_EQ(quality, cases[i].quality) << cases[i].id;
        else
            ADD_FAILURE() << "no value for " << cases[i].id;
    }
}

TEST_F(UaMappingTest, RefreshAndAsyncWriteCompleteWithTheirTransactionIds)
{
    auto opc = connect();
    auto group = addGroup(*opc);
    std::vector<int32_t> handles;
    ASSERT_EQ(addItems(*group, {node("Access.ReadWrite"), node("Timestamps.Fixed"), node("Access.ReadOnly")}, &handles),
              std::vector<int32_t>(3, 0));
    ASSERT_TRUE(runUntil([&] { return events.lastValue(3) != nullptr; }));
    int32_t cancel = 0;
    OleArray<int32_t> errs;
    // Transaction 41 writes 77 to the read-write item and 1 to the read-only one; cancel receives
    // the id for cancelling.
    group->AsyncWrite(2, OleArray<int32_t>::oneBased({handles[0], handles[2]}),
                      OleArray<Variant>::oneBased({Variant(77), Variant(1)}), errs, 41, cancel);
    ASSERT_TRUE(runUntil([&] { return !events.writes.empty(); }));
    // Each completion is a pair of the transaction id and the per-item codes in write order.
    EXPECT_EQ(events.writes.front().first, 41);
    EXPECT_EQ(events.writes.front().second, (std::vector<int32_t>{0, errors::OPC_E_BADRIGHTS}));

    group->AsyncRefresh(OPCDevice, 42, cancel);
    // Finds the data change that carries transaction 42, telling the refresh apart from ordinary
    // deliveries; the pointer stays valid because nothing is added to changes between the wait and
    // its use.
    const auto refreshed = [&] {
        for (const Change& c : events.changes)
            if (c.transactionId == 42)
                return &c;
        return static_cast<const Change*>(nullptr);
    };
    ASSERT_TRUE(runUntil([&] { return refreshed() != nullptr; }));
    const Change& refresh = *refreshed();
    // The refresh covers all three items in client-handle order, and the first holds the 77
    // written just before.
    ASSERT_EQ(refresh.handles, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(refresh.values[0], Variant(77));
    // The source time stamp where the server gives one.
    const auto fixed = std::chrono::system_clock::time_point(std::chrono::seconds(1577934245));  // 2020-01-02 03:04:05 UTC
    // One millisecond of tolerance: 1/86,400,000 of a day.
    EXPECT_NEAR(refresh.times[1], OleDate::fromTimePoint(fixed), 1.0 / 86'400'000);
}

TEST_F(UaMappingTest, ValueIsTheDeliveredValueWhileTheSubscriptionDeliversAndReadsTheNodeOtherwise)
{
    auto opc = connect();
    auto group = addGroup(*opc);
    std::vector<int32_t> handles;
    // Each Bulk node's value equals its number: Bulk.01992 holds 1992.0.
    const std::vector<std::string> ids = {node("Bulk.01990"), node("Bulk.01991"), node("Bulk.01992")};
    ASSERT_EQ(addItems(*group, ids, &handles), std::vector<int32_t>(3, 0));
    auto items = group->OPCItems();
    auto item = [&](size_t i) { return items->GetOPCItem(handles[i]); };
    // A one-item SyncWrite whose code must be 0.
    auto write = [&](size_t i, double value) {
        OleArray<int32_t> errs;
        group->SyncWrite(1, OleArray<int32_t>::oneBased({handles[i]}), OleArray<Variant>::oneBased({Variant(value)}),
                         errs);
        ASSERT_EQ(errs[1], 0);
    };
    // Nothing delivered yet (the loop has not run): the node is read.
    EXPECT_EQ(item(2)->Value(), Variant(1992.0));
    // Waits for handles 1 and 2 only, because those are the items written below.
    ASSERT_TRUE(runUntil([&] { return events.lastValue(1) && events.lastValue(2); }));

    // Delivering: the value is the one delivered, until the change of the
    // write arrives (changes wait on the loop, which does not run inside calls).
    write(0, -1.5);
    // The write's change is queued on the loop, so the stored delivery, 1990, is still served.
    EXPECT_EQ(item(0)->Value(), Variant(1990.0)) << "a delivered value is served without a read";
    ASSERT_TRUE(runUntil([&] { return *events.lastValue(1) == Variant(-1.5); }));
    EXPECT_EQ(item(0)->Value(), Variant(-1.5));

    // An inactive item, or any item of an inactive group, gets no deliveries:
    // Value reads the node.
    item(1)->SetIsActive(false);
    write(1, -2.5);
    EXPECT_EQ(item(1)->Value(), Variant(-2.5));
    group->SetIsActive(false);
    write(0, -3.5);
    EXPECT_EQ(item(0)->Value(), Variant(-3.5));

    // Active again: reads until the next delivery makes the stored value current.
    group->SetIsActive(true);
    item(1)->SetIsActive(true);
    write(1, -4.5);
    EXPECT_EQ(item(1)->Value(), Variant(-4.5));
    ASSERT_TRUE(runUntil([&] { return *events.lastValue(2) == Variant(-4.5); }));
    write(1, -5.5);
    // After -4.5 has been delivered, the stored value is current again, so the new write is not
    // seen until its own change arrives.
    EXPECT_EQ(item(1)->Value(), Variant(-4.5));

    // Puts back the values the bulk nodes started with for the other tests; Bulk.01992 was never
    // written.
    write(0, 1990.0);
    write(1, 1991.0);
}

// Groups with a dead band over the analog item of range 0..100 (client handle 1).
class UaDeadBandTest : public UaMappingTest {
protected:
    // Under a dead band of 10 %, a change inside the band (50 to 55) is not
    // reported and one past it (to 70) is.
    void expectDeadBandOfTenPercent(OPCItem& setpoint)
    {
        // Writes 50, 55 and 70 with 400 ms of loop between them, so each value can be sampled on
        // its own. A 10 % band of the 0..100 range is 10, so 55 (5 from 50) must not be reported,
        // while 70 (20 from 50) must be.
        for (double value : {50.0, 55.0, 70.0}) {
            setpoint.Write(Variant(value));
            loop.runFor(400ms);
        }
        ASSERT_TRUE(runUntil([&] { return *events.lastValue(1) == Variant(70.0); }));
        // Every recorded change is scanned, since 55 may sit in any change next to other handles.
        for (const Change& c : events.changes)
            for (size_t i = 0; i < c.handles.size(); ++i)
                EXPECT_FALSE(c.handles[i] == 1 && c.values[i] == Variant(55.0)) << "55 is inside the dead band";
    }
};

TEST_F(UaDeadBandTest, GroupsReviseTheirRateStopWhenInactiveAndHonourTheDeadBandOfAnalogItems)
{
    auto opc = connect();
    // Asked for a rate of 0; the server revises it upward, and the checks only require at least
    // 10, and then at least 250.
    auto group = addGroup(*opc, 0);
    EXPECT_GE(group->UpdateRate(), 10) << "a rate of 0 is revised";
    group->SetUpdateRate(250);
    EXPECT_GE(group->UpdateRate(), 250);
    // Set before the items are added, so the analog item is created with the band.
    group->SetDeadBand(10);
    std::vector<int32_t> handles;
    ASSERT_EQ(addItems(*group, {node("Analog.Setpoint"), node("Access.ReadWrite")}, &handles), std::vector<int32_t>(2, 0));
    auto setpoint = group->OPCItems()->GetOPCItem(handles[0]);
    // The analog item reports EU type 1 with its range as a two-element Double array.
    EXPECT_EQ(setpoint->EUType(), 1);
    EXPECT_EQ(setpoint->EUInfo(), Variant::array(vtR8, {Variant(0.0), Variant(100.0)}));
    ASSERT_TRUE(runUntil([&] { return events.lastValue(1) != nullptr; }));
    expectDeadBandOfTenPercent(*setpoint);

    // The group stays active but unsubscribed, so the write to handle 1 (Access.ReadWrite) gives
    // no new entry during a full second of loop.
    group->SetIsSubscribed(false);
    const size_t before = events.changes.size();
    group->OPCItems()->GetOPCItem(handles[1])->Write(Variant(123));
    loop.runFor(1000ms);
    EXPECT_EQ(events.changes.size(), before) << "an unsubscribed group raises no data change";
    EXPECT_FALSE(group->IsSubscribed());
}

TEST_F(UaDeadBandTest, ItemsAddedWithoutADeadBandLearnTheirRangeWhenAskedAndWhenADeadBandIsSet)
{
    auto opc = connect();
    auto group = addGroup(*opc);
    std::vector<int32_t> handles;
    ASSERT_EQ(addItems(*group, {node("Analog.Setpoint"), node("Scalars.Double")}, &handles),
              std::vector<int32_t>(2, 0));
    auto items = group->OPCItems();
    // The plain Double item has no range: EU type 0 and an empty EUInfo.
    EXPECT_EQ(items->GetOPCItem(handles[1])->EUType(), 0);
    EXPECT_EQ(items->GetOPCItem(handles[1])->EUInfo(), Variant());
    ASSERT_TRUE(runUntil([&] { return events.lastValue(1) != nullptr; }));

    // The dead band set now reaches the analog item already added.
    group->SetDeadBand(10);
    auto setpoint = items->GetOPCItem(handles[0]);
    expectDeadBandOfTenPercent(*setpoint);
    EXPECT_EQ(setpoint->EUType(), 1);
    EXPECT_EQ(setpoint->EUInfo(), Variant::array(vtR8, {Variant(0.0), Variant(100.0)}));
    // Returns the shared setpoint to 50.
    setpoint->Write(Variant(50.0));
}

TEST_F(UaMappingTest, ItemPropertiesComeFromTheNodeAndItsAnalogProperties)
{
    auto opc = connect();
    int32_t count = 0;
    OleArray<int32_t> ids;
    OleArray<std::string> texts;
    OleArray<int16_t> types;
    opc->QueryAvailableProperties(node("Analog.Temperature"), count, ids, texts, types);
    // Six ids common to every item, then four more that only the analog node has.
    EXPECT_EQ(ids.elements(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 100, 101, 102, 103}));
    OleArray<Variant> values;
    OleArray<int32_t> errs;
    // Values and errors come back one-based in the order of ids, so values[k] belongs to ids[k]
    // and values[7] to id 100.
    opc->GetItemProperties(node("Analog.Temperature"), count, ids, values, errs);
    EXPECT_EQ(errs.elements(), std::vector<int32_t>(size_t(count), 0));
    EXPECT_EQ(values[1], Variant(int16_t(vtR8)));
    EXPECT_EQ(values[2], Variant(21.5));
    EXPECT_EQ(values[3], Variant(int16_t(192)));
    EXPECT_EQ(values[5], Variant(3));
    // Compared as escaped UTF-8 bytes so the result does not depend on the source file's encoding.
    EXPECT_EQ(values[7].toString(), "\xC2\xB0" "C");
    EXPECT_EQ(values[8], Variant("Room temperature"));
    EXPECT_EQ(values[9], Variant(150.0));
    EXPECT_EQ(values[10], Variant(-50.0));

    opc->QueryAvailableProperties(node("Scalars.Int32"), count, ids, texts, types);
    // A plain Int32 node lists the six common ids and only 101 of the analog group.
    EXPECT_EQ(ids.elements(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 101}));
    // An unknown item is refused by raising the error rather than by returning an empty list.
    EXPECT_EQ(errorOf([&] { opc->QueryAvailableProperties(node("Nope"), count, ids, texts, types); }),
              errors::OPC_E_UNKNOWNITEMID);
}

}  // namespace
}  // namespace tagwell::test
