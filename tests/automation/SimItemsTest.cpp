/*
 * Checks the item collection of a subscribed group and item writes. It covers which IDs and
 * requested types are refused and with which error, what an added item reports, and the per-item
 * error arrays of AddItems, Remove, Validate and SyncWrite. It also covers when AsyncWrite reports
 * its errors. SetUp subscribes a group at 100 ms and keeps its OPCItems collection. Arrays in and
 * out are one-based. In AddItems, Remove and Validate a failed element gets a nonzero error while
 * the others proceed. A short array or a zero count refuses the whole call with E_INVALIDARG_.
 */
#include "SimFixture.h"

namespace tagwell::test {
namespace {

class SimItemsTest : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        group = subscribedGroup(100);
        items = group->OPCItems();
    }
    std::shared_ptr<OPCGroup> group;
    std::shared_ptr<OPCItems> items;
};

// name labels the generated test. requestedType is set as the collection default before the add,
// so it applies to that item.
struct RefusedAdd {
    const char* name;
    const char* itemId;
    int16_t requestedType;
    int32_t error;
};

void PrintTo(const RefusedAdd& c, std::ostream* os) { *os << "'" << c.itemId << "' as type " << c.requestedType; }

class SimAddItemTest : public SimItemsTest, public ::testing::WithParamInterface<RefusedAdd> {};

TEST_P(SimAddItemTest, RefusedItemsThrowTheirErrorAndAreNotAdded)
{
    items->SetDefaultRequestedDataType(GetParam().requestedType);
    EXPECT_EQ(errorOf([&] { items->AddItem(GetParam().itemId, 1); }), GetParam().error);
    // A refused add leaves the collection empty.
    EXPECT_EQ(items->Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimAddItemTest,
    ::testing::Values(RefusedAdd{"EmptyID", "", vtEmpty, errors::OPC_E_INVALIDITEMID},
                      RefusedAdd{"UnknownLeaf", "SimulatePLC.PHASED.Ramp9", vtEmpty, errors::OPC_E_UNKNOWNITEMID},
                      RefusedAdd{"Branch", "SimulatePLC.PHASED", vtEmpty, errors::OPC_E_UNKNOWNITEMID},
                      RefusedAdd{"TextAsLong", "Static.String", vtI4, errors::OPC_E_BADTYPE},
                      RefusedAdd{"ArrayAsLong", "Static.Arrays.LongArray", vtI4, errors::OPC_E_BADTYPE},
                      RefusedAdd{"LongAsBareArray", "Static.Long", vtArray, errors::OPC_E_BADTYPE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimItemsTest, ItemsKeepTheirHandlesAndDescribeTheirTag)
{
    // The default active flag applies to items added while it is set, so level is added inactive
    // and flag active.
    items->SetDefaultIsActive(false);
    // The ID is matched whatever its case, but ItemID returns it as given. Both items share client
    // handle 5 yet get distinct server handles.
    auto level = items->AddItem("static.analog.LEVEL", 5);
    items->SetDefaultIsActive(true);
    auto flag = items->AddItem("SimulatePLC.BOOL.In1", 5);
    EXPECT_NE(level->ServerHandle(), flag->ServerHandle());
    EXPECT_EQ(items->GetOPCItem(flag->ServerHandle()), flag);
    EXPECT_EQ(level->ClientHandle(), 5);
    EXPECT_EQ(level->ItemID(), "static.analog.LEVEL");
    EXPECT_FALSE(level->IsActive());
    EXPECT_TRUE(flag->IsActive());
    EXPECT_EQ(level->CanonicalDataType(), vtR8);
    EXPECT_EQ(flag->CanonicalDataType(), vtBool);
    EXPECT_EQ(flag->AccessRights(), OPCReadable);
    // The analog level is read-write with EU type 1 and a two-element EUInfo array. The boolean
    // input is read-only with EU type 0 and an empty EUInfo.
    EXPECT_EQ(level->AccessRights(), OPCReadable | OPCWritable);
    EXPECT_EQ(level->EUType(), 1);
    EXPECT_EQ(level->EUInfo().toArray().elements.size(), 2u);
    EXPECT_EQ(flag->EUType(), 0);
    EXPECT_TRUE(flag->EUInfo().isEmpty());
    EXPECT_EQ(level->Parent(), group);
    // Removing the group detaches its items, so Parent becomes null.
    server->OPCGroups()->Remove(group->Name());
    EXPECT_EQ(level->Parent(), nullptr);
}

TEST_F(SimItemsTest, AddItemsAddsEveryAcceptableItemAndRefusesTheRestOneByOne)
{
    items->SetDefaultIsActive(false);
    const auto ids = OleArray<std::string>::oneBased(
        {"Static.Wide.ULong", "Nope", "", "Static.String", "Static.Wide.ULongLong", "Static.Double"});
    const auto clientHandles = OleArray<int32_t>::oneBased({11, 12, 13, 14, 15, 16});
    // ULongLong is requested as vtString, so its value arrives as decimal text.
    const auto types = OleArray<int16_t>::oneBased({vtEmpty, vtEmpty, vtEmpty, vtI4, vtString, vtEmpty});
    OleArray<int32_t> serverHandles;
    OleArray<int32_t> errs;
    items->AddItems(6, ids, clientHandles, serverHandles, errs, types);

    EXPECT_EQ(errs.lbound(), 1);
    EXPECT_EQ(errs.elements(), (std::vector<int32_t>{0, errors::OPC_E_UNKNOWNITEMID, errors::OPC_E_INVALIDITEMID,
                                                     errors::OPC_E_BADTYPE, 0, 0}));
    EXPECT_EQ(serverHandles.lbound(), 1);
    // A refused entry gets server handle 0, here the unknown ID in slot 2. Three of the six items
    // are added.
    EXPECT_EQ(serverHandles[2], 0);
    EXPECT_EQ(items->Count(), 3);
    auto wide = items->GetOPCItem(serverHandles[1]);
    EXPECT_EQ(wide->ClientHandle(), 11);
    EXPECT_FALSE(wide->IsActive());
    EXPECT_EQ(wide->CanonicalDataType(), vtUI4);
    EXPECT_EQ(wide->Value(), Variant(uint32_t(4'000'000'000u)));
    auto asText = items->GetOPCItem(serverHandles[5]);
    EXPECT_EQ(asText->RequestedDataType(), vtString);
    // 18446744073709551615 is the largest 64-bit unsigned value, delivered as text.
    EXPECT_EQ(asText->Value(), Variant("18446744073709551615"));
    // Empty requested types: the default for every item.
    OleArray<int32_t> more;
    // An empty types array means vtEmpty for every item. serverHandles is overwritten with the new
    // one-element result.
    items->AddItems(1, OleArray<std::string>::oneBased({"Static.Long"}), OleArray<int32_t>::oneBased({17}),
                    serverHandles, more, OleArray<int16_t>());
    EXPECT_EQ(more[1], 0);
    EXPECT_EQ(items->GetOPCItem(serverHandles[1])->RequestedDataType(), vtEmpty);
}

TEST_F(SimItemsTest, AddItemsWithArraysShorterThanTheCountIsRefusedAsAWhole)
{
    OleArray<int32_t> serverHandles;
    OleArray<int32_t> errs;
    EXPECT_EQ(errorOf([&] {
                  // A count of 2 with only one client handle.
                  items->AddItems(2, OleArray<std::string>::oneBased({"Static.Long", "Static.Short"}),
                                  OleArray<int32_t>::oneBased({1}), serverHandles, errs, {});
              }),
              errors::E_INVALIDARG_);
    EXPECT_EQ(errorOf([&] {
                  // A count of 0 is refused even with matching empty arrays.
                  items->AddItems(0, OleArray<std::string>::oneBased({}), OleArray<int32_t>::oneBased({}),
                                  serverHandles, errs, {});
              }),
              errors::E_INVALIDARG_);
    EXPECT_EQ(items->Count(), 0);
}

TEST_F(SimItemsTest, RemoveAndValidateReportEachItemInOneBasedArrays)
{
    auto a = items->AddItem("Static.Short", 1);
    auto b = items->AddItem("Static.Long", 2);
    OleArray<int32_t> errs;
    // The second removal of the same handle, in slot 3, fails like an unknown handle because slot
    // 1 already removed it.
    items->Remove(3, OleArray<int32_t>::oneBased({a->ServerHandle(), 424242, a->ServerHandle()}), errs);
    EXPECT_EQ(errs.lbound(), 1);
    EXPECT_EQ(errs.elements(),
              (std::vector<int32_t>{0, errors::OPC_E_INVALIDHANDLE, errors::OPC_E_INVALIDHANDLE}));
    EXPECT_EQ(items->Count(), 1);
    EXPECT_EQ(errorOf([&] { items->GetOPCItem(a->ServerHandle()); }), errors::OPC_E_INVALIDHANDLE);

    // Static.String requested as vtR8 is refused as a bad type, as vtI4 is in AddItems.
    items->Validate(4, OleArray<std::string>::oneBased({"Static.Long", "Nope", "", "Static.String"}), errs,
                    OleArray<int16_t>::oneBased({vtEmpty, vtEmpty, vtEmpty, vtR8}));
    EXPECT_EQ(errs.lbound(), 1);
    EXPECT_EQ(errs.elements(), (std::vector<int32_t>{0, errors::OPC_E_UNKNOWNITEMID,
                                                     errors::OPC_E_INVALIDITEMID, errors::OPC_E_BADTYPE}));
    items->Validate(1, OleArray<std::string>::oneBased({"Static.Short"}), errs, {});
    EXPECT_EQ(errs[1], 0) << "no requested types means the default";
    EXPECT_EQ(items->Count(), 1) << "validation adds nothing";
    // A count of 2 against a one-element handle array is refused as a whole.
    EXPECT_EQ(errorOf([&] { items->Remove(2, OleArray<int32_t>::oneBased({b->ServerHandle()}), errs); }),
              errors::E_INVALIDARG_);
}

// error 0 means the write must succeed and the stored value must equal value converted to the
// item's canonical type.
struct WriteCase {
    const char* what;
    const char* itemId;
    Variant value;
    int32_t error;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.what; }

class SimWriteTest : public SimItemsTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(SimWriteTest, WriteConvertsToTheCanonicalTypeOrRefusesAndKeepsTheValue)
{
    const WriteCase& c = GetParam();
    auto item = items->AddItem(c.itemId, 1);
    // Reads the tag on the demo backend directly at the clock's current time rather than through
    // the item.
    const Variant before = demo().tag(c.itemId).valueAt(clock.now());
    EXPECT_EQ(errorOf([&] { item->Write(c.value); }), c.error);
    const Variant after = demo().tag(c.itemId).valueAt(clock.now());
    if (c.error)
        EXPECT_EQ(after, before);
    else
        EXPECT_EQ(after, c.value.convertTo(item->CanonicalDataType()));
    // Whether the write succeeds or is refused, the stored value keeps the canonical type.
    EXPECT_EQ(after.type(), item->CanonicalDataType());
}

// Parsable text, a double and a double array are converted. Unparsable text, empty, a scalar for
// an array and 100000 for a short are refused, and read-only tags refuse with bad rights.
INSTANTIATE_TEST_SUITE_P(
    Table, SimWriteTest,
    ::testing::Values(WriteCase{"TextToShort", "Static.Short", Variant("12"), 0},
                      WriteCase{"DoubleToLong", "Static.Long", Variant(7.0), 0},
                      WriteCase{"ArrayToArray", "Static.Arrays.LongArray",
                                Variant::array(vtR8, {1.0, 2.0}), 0},
                      WriteCase{"WordToShort", "Static.Short", Variant("abc"), errors::OPC_E_BADTYPE},
                      WriteCase{"EmptyToShort", "Static.Short", Variant(), errors::OPC_E_BADTYPE},
                      WriteCase{"ScalarToArray", "Static.Arrays.LongArray", Variant(1), errors::OPC_E_BADTYPE},
                      WriteCase{"TooBigForShort", "Static.Short", Variant(100000), errors::OPC_E_RANGE},
                      WriteCase{"ReadOnly", "Access.ReadOnly", Variant(1), errors::OPC_E_BADRIGHTS},
                      WriteCase{"ReadOnlyInput", "SimulatePLC.BOOL.In1", Variant(true), errors::OPC_E_BADRIGHTS}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SimItemsTest, WriteOnlyItemsTakeWritesButCannotBeRead)
{
    auto item = items->AddItem("Access.WriteOnly", 1);
    // Writing succeeds while reading throws bad rights, and the write-only item sends no data
    // change at its tick.
    item->Write(Variant(5));
    EXPECT_EQ(errorOf([&] { item->Value(); }), errors::OPC_E_BADRIGHTS);
    advance(100);
    EXPECT_TRUE(events.changes.empty());
}

TEST_F(SimItemsTest, SyncWriteGivesAnErrorPerItem)
{
    auto good = items->AddItem("Static.Double", 1);
    auto readOnly = items->AddItem("Access.ReadOnly", 2);
    OleArray<int32_t> errs;
    // Handle -3 is unknown. Each slot gets its own error, and the good write still lands.
    group->SyncWrite(3, OleArray<int32_t>::oneBased({good->ServerHandle(), readOnly->ServerHandle(), -3}),
                     OleArray<Variant>::oneBased({Variant(9.5), Variant(1), Variant(1)}), errs);
    EXPECT_EQ(errs.lbound(), 1);
    EXPECT_EQ(errs.elements(), (std::vector<int32_t>{0, errors::OPC_E_BADRIGHTS, errors::OPC_E_INVALIDHANDLE}));
    EXPECT_EQ(good->Value(), Variant(9.5));
}

TEST_F(SimItemsTest, AsyncWriteRefusesUnknownHandlesAtOnceAndReportsTheRestLater)
{
    auto good = items->AddItem("Static.Double", 11);
    auto readOnly = items->AddItem("Access.ReadOnly", 12);
    OleArray<int32_t> errs;
    int32_t cancel = 0;
    // Only unknown handles are refused in errs at once. Bad rights on the read-only item come with
    // the completion.
    group->AsyncWrite(3, OleArray<int32_t>::oneBased({good->ServerHandle(), -3, readOnly->ServerHandle()}),
                      OleArray<Variant>::oneBased({Variant(3.25), Variant(1), Variant(1)}), errs, 77, cancel);
    EXPECT_EQ(errs.elements(), (std::vector<int32_t>{0, errors::OPC_E_INVALIDHANDLE, 0}));
    EXPECT_TRUE(events.writes.empty()) << "completion comes later";
    clock.runPending();
    ASSERT_EQ(events.writes.size(), 1u);
    EXPECT_EQ(events.writes[0].transactionId, 77);
    // The completion lists client handles 11 and 12, for the accepted items only; the unknown
    // handle is left out.
    EXPECT_EQ(events.writes[0].handles, (std::vector<int32_t>{11, 12}));
    EXPECT_EQ(events.writes[0].errors, (std::vector<int32_t>{0, errors::OPC_E_BADRIGHTS}));
    EXPECT_EQ(good->Value(), Variant(3.25));

    group->AsyncWrite(1, OleArray<int32_t>::oneBased({good->ServerHandle()}),
                      OleArray<Variant>::oneBased({Variant(4.5)}), errs, 78, cancel);
    // Clearing the sink after queuing drops the second completion.
    group->setEventSink(nullptr);
    clock.runPending();
    EXPECT_EQ(events.writes.size(), 1u) << "no completion after the sink is cleared";
}

}  // namespace
}  // namespace tagwell::test
