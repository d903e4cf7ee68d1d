/*
 * Exercises cOPCGroup against the demo server set up by GroupFixture, with a simulated clock, a
 * record of message boxes and the PendingMessages log. The tests cover creating and removing
 * groups, adding, bulk adding, removing and validating items, reading back group settings, passing
 * server data changes to items and owners, writes, and refreshes. Failures are forced through
 * demo().faults(), which makes a named automation member fail with a given error. Each test then
 * compares the full report list, the owner's recorded errors and the hints shown in boxes.
 */
#include "GroupFixture.h"

#include <functional>
#include <limits>

#include "automation/OPCGroups.h"
#include "core/PendingMessages.h"
#include "platform/ValueText.h"

namespace tagwell::test {
namespace {

// The item ID the group gives in a data change's ID list for a row whose client handle matches no
// item, such as handle 7 in ThreeRows.
constexpr const char* UnknownRowText = "Invalid ItemID From Server - Please ignore";

// Returns every pending report in order, so one comparison checks both the number of reports and
// their wording.
std::vector<std::string> reports() { return PendingMessages::All(); }

// The report a group object makes for a label and error number.
std::string groupReport(const std::string& label, const std::string& number, const std::string& hex)
{
    // Builds the text a group logs and passes to its owner. The error is given in decimal and then
    // in hex without a prefix. The cases below expect a positive number to carry a leading blank,
    // as in " 5".
    return "OPC function '" + label + "' returned an error of " + number + " or Hex 0x" + hex;
}

// Converts to the event interface so a test can call DataChange directly, as the server would.
OPCGroupEvents& eventsOf(cOPCGroup& group) { return group; }

// ---------------------------------------------------------------- groups

using GroupCreationTest = GroupFixture;

// An empty name is an in/out parameter that the server fills in. The key comes back through the
// last argument.
TEST_F(GroupCreationTest, AGroupWithoutANameIsNamedByTheServerAndFoundThere)
{
    std::string name, key;
    ASSERT_TRUE(server->AddOPCGroup(name, 100, 0, true, true, key));
    EXPECT_FALSE(name.empty());
    // The first group gets key "Group 1 0". The collection is searched by this key, not by name.
    EXPECT_EQ(key, "Group 1 0");
    const std::shared_ptr<cOPCGroup>* group = server->GetOPCServerGroupCollection().find(key);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ((*group)->GetGroupName(), name);
    // The automation object must also know the group under the name the server chose, since
    // GetOPCGroup is expected to throw otherwise.
    EXPECT_NO_THROW(server->GetOPCServerObject()->OPCGroups()->GetOPCGroup(name));
}

TEST_F(GroupCreationTest, ADuplicateNameFailsWithItsHintAndTheCollectionKeepsOneGroup)
{
    std::string first = "Line", second = "Line", firstKey, secondKey;
    ASSERT_TRUE(server->AddOPCGroup(first, 100, 0, true, true, firstKey));
    // The second group with the same name is refused. Its key out-parameter stays empty and the
    // collection still holds one group.
    EXPECT_FALSE(server->AddOPCGroup(second, 100, 0, true, true, secondKey));

    EXPECT_EQ(server->GetOPCServerGroupCollection().count(), 1u);
    EXPECT_TRUE(secondKey.empty());
    EXPECT_EQ(boxes.prompts(), std::vector<std::string>{"Error! Possible cause: Cannot Add Duplicate Groupname"});
    // The server-level report uses the "Function" wording, not groupReport's "OPC function". It is
    // paired with the hint for this error.
    EXPECT_EQ(reports(), std::vector<std::string>{
                             "Function 'Add Group' returned an error of -1073479668 or Hex 0xC004000C"});
}

// Removing the middle group of three frees index 2, and the next group added takes that key and
// index.
TEST_F(GroupCreationTest, TheIndexOfARemovedGroupIsTakenByTheNextOne)
{
    std::vector<std::string> keys;
    for (const char* name : {"A", "B", "C"}) {
        std::string groupName = name, key;
        ASSERT_TRUE(server->AddOPCGroup(groupName, 100, 0, true, true, key));
        keys.push_back(key);
    }
    // The empty second argument is the removal reason. Unlike "ServerShutdown" below, it does not
    // suppress the removal at the server.
    ASSERT_TRUE(server->RemoveOPCGroup(keys[1], ""));

    std::string name = "D", key;
    ASSERT_TRUE(server->AddOPCGroup(name, 100, 0, true, true, key));
    // D reuses B's key exactly, not a fresh "Group 4" key.
    EXPECT_EQ(key, keys[1]);
    const std::shared_ptr<cOPCGroup>* group = server->GetOPCServerGroupCollection().find(key);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ((*group)->GetGroupIndex(), 2);
}

TEST_F(GroupCreationTest, ADestroyedGroupNoLongerReceivesTheAutomationGroupsEvents)
{
    auto group = addGroup("Gone", 60'000);
    auto item = addItem(*group, "Static.Long");
    // The automation group is reached through the item and kept alive here, so it outlives the
    // cOPCGroup under test.
    std::shared_ptr<OPCGroup> automation = item->GetOPCItemObject()->Parent();
    RecordingGroupOwner owner;
    group->SetGroupOwner(&owner);
    group->GroupUpdates(true);

    // Shut down: the server is not asked to remove the group, which lives on.
    ASSERT_TRUE(server->RemoveOPCGroup(group->GetGroupKey(), "ServerShutdown"));
    // Drops the test's own references so the cOPCGroup can be destroyed while its automation group
    // still exists.
    group.reset();
    item.reset();
    int32_t cancelId = 0;
    // A refresh on the surviving automation group raises its events. owner.updates must stay
    // empty, which shows the destroyed group no longer listens.
    automation->AsyncRefresh(OPCDevice, 5, cancelId);
    clock.runPending();

    EXPECT_TRUE(owner.updates.empty());
}

// ---------------------------------------------------------------- items

using GroupItemsTest = GroupFixture;

TEST_F(GroupItemsTest, ItemsAreKeyedByTheirClientHandleAndMappedByItemID)
{
    auto group = addGroup();
    std::string first, second, again;
    // The arguments are item ID, requested type, the Active, DisplayUpdated and Logged flags, the
    // out key, then alias and two custom tags, in the order bulk adds use below.
    ASSERT_TRUE(group->AddOPCItem("Static.Long", vtI4, true, true, false, first, "Level", "t1", "t2"));
    ASSERT_TRUE(group->AddOPCItem("Static.Double", vtEmpty, true, true, false, second));
    // The same ID in other letter case is accepted as a separate item and takes client handle 3.
    ASSERT_TRUE(group->AddOPCItem("STATIC.long", vtEmpty, true, true, false, again));

    EXPECT_EQ(first, "Item 1");
    EXPECT_EQ(second, "Item 2");
    EXPECT_EQ(again, "Item 3");
    auto item = itemOf(*group, first);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetItemIndex(), 1);
    EXPECT_EQ(item->GetItemClientHandle(), 1);
    EXPECT_EQ(item->GetItemAlias(), "Level");
    EXPECT_EQ(item->GetItemCustomTag1(), "t1");
    EXPECT_EQ(item->GetItemCustomTag2(), "t2");
    EXPECT_EQ(item->GetItemDataType(cOPCItem::ReadStored), vtI4);
    // The ID lookup ignores case. When two items share an ID, the first entry keeps answering, so
    // "Item 1" wins over "Item 3".
    EXPECT_EQ(group->GetItemKeyForItemID("static.LONG"), "Item 1") << "the first entry stays";
    EXPECT_EQ(group->GetItemKeyForItemID("Static.Double"), "Item 2");
    // An unknown ID gives an empty key, not a failure.
    EXPECT_EQ(group->GetItemKeyForItemID("Static.Missing"), "");
}

TEST_F(GroupItemsTest, AFreedClientHandleIsReusedWhileTheOldItemIDStillMapsToItsKey)
{
    auto group = addGroup();
    std::string first, second, third;
    ASSERT_TRUE(group->AddOPCItem("Static.Long", vtEmpty, true, true, false, first));
    ASSERT_TRUE(group->AddOPCItem("Static.Double", vtEmpty, true, true, false, second));
    int32_t error = 0;
    ASSERT_TRUE(group->RemoveOPCItem(first, error));
    // The freed handle 1 is the lowest free one, so the new item takes key "Item 1" instead of
    // "Item 3".
    ASSERT_TRUE(group->AddOPCItem("Static.String", vtEmpty, true, true, false, third));

    EXPECT_EQ(third, first);
    // The ID map keeps Static.Long pointing at "Item 1" after its removal. The old ID now leads to
    // the Static.String item, as the next lines show.
    EXPECT_EQ(group->GetItemKeyForItemID("Static.Long"), first);
    const auto reused = itemOf(*group, group->GetItemKeyForItemID("Static.Long"));
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->GetItemID(), "Static.String");
    EXPECT_EQ(group->GetOPCGroupItemsCollection().count(), 2u);
}

// A group owner that removes the group it hears from, as a host may do in
// its error handler, and lets go of its own reference.
class GroupRemovingOwner : public RecordingGroupOwner {
public:
    // Records the error, drops this owner's reference, and only then removes the group. From then
    // on, the group's life during the call depends only on what the group itself holds.
    void OPCGroupError(const std::string& GroupError) override
    {
        RecordingGroupOwner::OPCGroupError(GroupError);
        group.reset();
        removed = server->RemoveOPCGroup(key, "");
    }
    // Set by the test. It is used to remove the group by key from inside the callback.
    cOPCServer* server = nullptr;
    std::string key;
    // The only shared reference the test keeps. It is released inside the callback.
    std::shared_ptr<cOPCGroup> group;
    bool removed = false;
};

TEST_F(GroupItemsTest, AGroupItsOwnerRemovesWhileAFailedItemIsReportedLivesUntilTheCallEnds)
{
    GroupRemovingOwner owner;
    owner.group = addGroup("Doomed");
    owner.server = server.get();
    owner.key = owner.group->GetGroupKey();
    // A raw pointer is kept because owner.group is reset inside the callback. The weak pointer
    // then tells when the object really dies.
    cOPCGroup* group = owner.group.get();
    const std::weak_ptr<cOPCGroup> alive = owner.group;
    group->SetGroupOwner(&owner);
    // Counted at the automation level, to show later that the removal reached the server.
    const int32_t groupsAtServer = server->GetOPCServerObject()->OPCGroups()->Count();

    std::string key = "unchanged";
    // The unknown ID makes the group report an error to its owner, and the owner removes the group
    // in the middle of this call.
    EXPECT_FALSE(group->AddOPCItem("No.Such.Item", vtEmpty, true, true, false, key));

    EXPECT_TRUE(owner.removed);
    EXPECT_EQ(owner.errors, std::vector<std::string>{groupReport("Add Item", "-1073479673", "C0040007")});
    EXPECT_EQ(key, "unchanged");
    // The group must still exist while AddOPCItem finishes its cleanup, and must be gone once it
    // returns.
    EXPECT_TRUE(alive.expired()) << "released once the failed addition had cleaned up";
    EXPECT_EQ(server->GetOPCServerObject()->OPCGroups()->Count(), groupsAtServer - 1);
}

// A refused item gives a report but no hint box, leaves the key argument untouched, and uses up no
// client handle.
TEST_F(GroupItemsTest, AnItemTheServerDoesNotKnowIsReportedAndLeavesItsHandleFree)
{
    auto group = addGroup();
    std::string key = "unchanged";
    EXPECT_FALSE(group->AddOPCItem("No.Such.Item", vtEmpty, true, true, false, key));
    EXPECT_EQ(key, "unchanged");
    EXPECT_EQ(reports(), std::vector<std::string>{groupReport("Add Item", "-1073479673", "C0040007")});
    EXPECT_TRUE(boxes.shown.empty());

    ASSERT_TRUE(group->AddOPCItem("Static.Long", vtEmpty, true, true, false, key));
    // Handle 1 is still free after the refusal, so the first good item takes "Item 1".
    EXPECT_EQ(key, "Item 1");
}

// The items of the bulk tests: two good ones around an unknown one and one
// of a type the item cannot give, one of them inactive.
std::vector<cOPCGroup::ItemToAdd> bulkItems()
{
    // The fields follow ItemToAdd: ID, type, Active, DisplayUpdated, Logged, alias, tags. The
    // third item is inactive and logged. The fourth asks for Static.String as vtI4. The fifth asks
    // for vtR4 with DisplayUpdated off.
    return {
        {"Static.Long", vtEmpty, true, true, false, "Level", "t1", "t2"},
        {"No.Such.Item", vtEmpty, true, true, false, {}, {}, {}},
        {"Static.Wide.ULong", vtEmpty, false, true, true, {}, {}, {}},
        {"Static.String", vtI4, true, true, false, {}, {}, {}},
        {"Static.Double", vtR4, true, false, false, {}, {}, {}},
    };
}

TEST_F(GroupItemsTest, BulkAddReportsAndNumbersEachItemAsAddingItAloneWould)
{
    const std::vector<cOPCGroup::ItemToAdd> items = bulkItems();
    // One at a time, for the reports and keys to compare with.
    std::vector<std::string> aloneKeys;
    {
        // Scoped so the Alone group and its items are released before the bulk group is made. Its
        // reports remain in the log.
        auto alone = addGroup("Alone");
        for (const auto& item : items) {
            std::string key;
            alone->AddOPCItem(item.ItemID, item.DataType, item.Active, item.DisplayUpdated,
                              item.Logged, key, item.Alias, item.CustomTag1, item.CustomTag2);
            aloneKeys.push_back(key);
        }
    }
    const std::vector<std::string> aloneReports = reports();
    // Cleared so the bulk add's reports can be compared on their own.
    PendingMessages::Clear();
    // There are two refusals: the unknown ID and the string requested as vtI4.
    ASSERT_EQ(aloneReports.size(), 2u);
    // A refused item takes no number: the items after it close up.
    ASSERT_EQ(aloneKeys, (std::vector<std::string>{"Item 1", "", "Item 2", "", "Item 3"}));

    auto group = addGroup("Bulk");
    std::vector<std::string> keys;
    // The return value counts only the items actually added. The keys line up with the input, with
    // an empty entry for each refusal.
    EXPECT_EQ(group->AddOPCItems(items, keys), 3);
    EXPECT_EQ(reports(), aloneReports);
    EXPECT_EQ(keys, aloneKeys);
    EXPECT_EQ(group->GetOPCGroupItemsCollection().count(), 3u);
    // Each item's handle at the server equals its local index. Numbering after the refusals
    // therefore passed the closed-up handles 1 to 3 to the server.
    for (const auto& entry : group->GetOPCGroupItemsCollection())
        EXPECT_EQ(entry.value->GetOPCItemObject()->ClientHandle(), entry.value->GetItemIndex())
            << entry.value->GetItemID() << ": the server's item carries the item's handle";

    auto level = itemOf(*group, "Item 1");
    ASSERT_TRUE(level);
    EXPECT_EQ(level->GetItemAlias(), "Level");
    EXPECT_EQ(level->GetItemCustomTag2(), "t2");
    EXPECT_TRUE(level->GetOPCItemObject()->IsActive());
    auto wide = itemOf(*group, "Item 2");
    ASSERT_TRUE(wide);
    EXPECT_FALSE(wide->GetOPCItemObject()->IsActive());
    // The inactive item still holds its value, an unsigned 32-bit 4,000,000,000 that does not fit
    // an int32.
    EXPECT_EQ(wide->GetOPCItemObject()->Value(), Variant(uint32_t(4'000'000'000u)));
    auto single = itemOf(*group, "Item 3");
    ASSERT_TRUE(single);
    // The requested vtR4 reaches the server item, and the value arrives in that type instead of
    // the item's own.
    EXPECT_EQ(single->GetOPCItemObject()->RequestedDataType(), vtR4);
    EXPECT_EQ(single->GetOPCItemObject()->Value().type(), vtR4);
    EXPECT_EQ(group->GetItemKeyForItemID("static.wide.ulong"), "Item 2");

    // The next item takes the next number.
    std::string key;
    // Numbering continues after the highest handle used. The two refused items consumed none.
    ASSERT_TRUE(group->AddOPCItem("Static.Short", vtEmpty, true, true, false, key));
    EXPECT_EQ(key, "Item 4");
}

TEST_F(GroupItemsTest, BulkAddThatFailsAsAWholeReportsEveryItemWithTheCallsError)
{
    auto group = addGroup();
    // Makes the whole AddItems call fail, so no item gets a per-item result.
    demo().faults().fail("OPCItems.AddItems", errors::RPC_S_SERVER_UNAVAILABLE_);
    std::vector<std::string> keys;
    // Entries built from an ID alone leave the other ItemToAdd fields at their defaults.
    EXPECT_EQ(group->AddOPCItems({{"Static.Long"}, {"Static.Double"}}, keys), 0);
    EXPECT_EQ(keys, (std::vector<std::string>{"", ""}));
    // The call's single error is reported once for each item, not once for the call.
    EXPECT_EQ(reports(), std::vector<std::string>(2, groupReport("Add Item", "-2147023174", "800706BA")));
    EXPECT_EQ(group->GetOPCGroupItemsCollection().count(), 0u);

    demo().faults().clearAll();
    // The keys vector is replaced, not appended to: two entries become one. Handle 1 was never
    // taken by the failed call.
    EXPECT_EQ(group->AddOPCItems({{"Static.Long"}}, keys), 1);
    EXPECT_EQ(keys, std::vector<std::string>{"Item 1"});
}

TEST_F(GroupItemsTest, BulkAddedItemsReceiveTheirDataChanges)
{
    auto group = addGroup();
    RecordingGroupOwner owner;
    group->SetGroupOwner(&owner);
    // GroupUpdates(true) turns on the owner's whole-change notifications. Without it,
    // owner.updates stays empty.
    group->GroupUpdates(true);
    std::vector<cOPCGroup::ItemToAdd> items;
    for (const char* id : {"Static.Wide.LongLong", "Static.Wide.ULongLong", "Static.Wide.ULongArray"})
        items.push_back({id});
    std::vector<std::string> keys;
    ASSERT_EQ(group->AddOPCItems(items, keys), 3);
    // Moves the simulated clock so the subscription delivers a data change for all three items.
    advance(100);

    ASSERT_FALSE(owner.updates.empty());
    const GroupUpdate& update = owner.updates.back();
    ASSERT_EQ(update.values.size(), 3u);
    // The 64-bit extremes must survive the change unchanged, not pass through a narrower or
    // floating type.
    EXPECT_EQ(update.values[0], Variant(std::numeric_limits<int64_t>::min()));
    EXPECT_EQ(update.values[1], Variant(std::numeric_limits<uint64_t>::max()));
    EXPECT_EQ(update.values[2].toArray().elements[3], Variant(uint32_t(4'294'967'295u)));
    // The stored uint64 maximum converts to all twenty digits, so no double rounding takes place
    // in between.
    EXPECT_EQ(itemOf(*group, keys[1])->GetItemValue(cOPCItem::ReadStored).toString(), "18446744073709551615");
}

struct MissingKeyCase {
    const char* name;
    const char* itemKey;
};

// Lets gtest print the key when a parameterised case fails.
void PrintTo(const MissingKeyCase& c, std::ostream* os) { *os << "'" << c.itemKey << "'"; }

class RemoveMissingItemTest : public GroupFixture, public ::testing::WithParamInterface<MissingKeyCase> {};

TEST_P(RemoveMissingItemTest, FailsUnderRemoveItemAndKeepsEveryItem)
{
    auto group = addGroup();
    addItem(*group, "Static.Long");
    // A sentinel value, to show that a missing key leaves the error output unwritten.
    int32_t error = 12345;
    EXPECT_FALSE(group->RemoveOPCItem(GetParam().itemKey, error));
    EXPECT_EQ(error, 12345) << "only a refusal by the server sets the error";
    EXPECT_EQ(group->GetOPCGroupItemsCollection().count(), 1u);
    // A key naming no item is reported under "Remove Item" with the group's own number 5, not a
    // server error.
    EXPECT_EQ(reports(), std::vector<std::string>{groupReport("Remove Item", " 5", "5")});
}

// None of these keys equals a stored key. A missing blank, an unused handle, a doubled blank and
// an empty key all fail alike.
INSTANTIATE_TEST_SUITE_P(Keys, RemoveMissingItemTest,
                         ::testing::Values(MissingKeyCase{"NoBlank", "Item1"}, MissingKeyCase{"NoSuchHandle", "Item 2"},
                                           MissingKeyCase{"TwoBlanks", "Item  1"}, MissingKeyCase{"Empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupItemsTest, ARemovalTheServerRefusesLeavesTheItemAndReportsThePerItemError)
{
    auto group = addGroup();
    auto item = addItem(*group, "Static.Long");
    // The server already forgot the item: it refuses its handle.
    OPCItem* automation = item->GetOPCItemObject();
    OleArray<int32_t> refusals;
    // Removes the item straight from the automation OPCItems, with a count of 1 and a one-based
    // array of its server handle. The server then forgets the item while cOPCGroup still holds it.
    automation->Parent()->OPCItems()->Remove(1, OleArray<int32_t>::oneBased({automation->ServerHandle()}),
                                             refusals);

    int32_t error = 0;
    EXPECT_FALSE(group->RemoveOPCItem("Item 1", error));
    // The server's per-item refusal code is passed out through the error argument. The item stays
    // in the local collection.
    EXPECT_EQ(error, errors::OPC_E_INVALIDHANDLE);
    EXPECT_EQ(group->GetOPCGroupItemsCollection().count(), 1u);
    EXPECT_EQ(reports(), std::vector<std::string>{groupReport("Remove Item", "-1073479679", "C0040001")});
}

struct ValidationCase {
    const char* name;
    const char* itemId;
    int16_t type;
    bool valid;
    int32_t error;
};

void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.itemId << " as type " << c.type; }

class ValidateItemTest : public GroupFixture, public ::testing::WithParamInterface<ValidationCase> {};

// Validation gives its verdict and per-item code through the return value and out argument. It
// logs nothing and adds nothing to the collection.
TEST_P(ValidateItemTest, AnswersWithoutAReportAndAddsNothing)
{
    auto group = addGroup();
    int32_t error = 0;
    EXPECT_EQ(group->ValidateOPCItem(GetParam().itemId, GetParam().type, true, error), GetParam().valid);
    EXPECT_EQ(error, GetParam().error);
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(group->GetOPCGroupItemsCollection().count(), 0u);
}

// A known item validates with or without a requested type, including a conversion to vtR8. An
// unknown ID and a string requested as vtI4 each return their own per-item error.
INSTANTIATE_TEST_SUITE_P(Items, ValidateItemTest,
                         ::testing::Values(ValidationCase{"KnownItem", "Static.Long", vtEmpty, true, 0},
                                           ValidationCase{"KnownItemAsDouble", "Static.Long", vtR8, true, 0},
                                           ValidationCase{"UnknownItem", "No.Such.Item", vtEmpty, false,
                                                          errors::OPC_E_UNKNOWNITEMID},
                                           ValidationCase{"TextAsLong", "Static.String", vtI4, false,
                                                          errors::OPC_E_BADTYPE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupItemsTest, AValidationCallThatFailsIsReported)
{
    auto group = addGroup();
    // The whole Validate call is made to fail, as opposed to refusing a single item.
    demo().faults().fail("Validate", errors::RPC_E_CALL_REJECTED_);
    int32_t error = 0;
    EXPECT_FALSE(group->ValidateOPCItem("Static.Long", vtEmpty, true, error));
    EXPECT_EQ(reports(), std::vector<std::string>{groupReport("Validate Item", "-2147418111", "80010001")});
    // This error, unlike a per-item refusal, also shows a hint box.
    EXPECT_EQ(boxes.prompts(), std::vector<std::string>{"Error! Possible cause: DCOM Timeout on Remote OPC Server"});
}

// ---------------------------------------------------------------- settings

struct SettingCase {
    const char* name;
    // The same automation member serves both setter and getter, so one injected fault fails both
    // calls.
    const char* fault;  // the automation member whose failure both calls meet
    const char* setLabel;
    const char* getLabel;
    std::function<bool(cOPCGroup&)> set;
    std::function<bool(cOPCGroup&, std::string&)> get;  // the value read, as text
    const char* expected;
};

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

class GroupSettingTest : public GroupFixture, public ::testing::WithParamInterface<SettingCase> {};

// Each setting is set to a non-default value and read back as text through ValueText.
TEST_P(GroupSettingTest, ReadsBackWhatWasSet)
{
    auto group = addGroup();
    ASSERT_TRUE(GetParam().set(*group));
    std::string seen;
    ASSERT_TRUE(GetParam().get(*group, seen));
    EXPECT_EQ(seen, GetParam().expected);
    EXPECT_TRUE(reports().empty());
}

TEST_P(GroupSettingTest, ReportsEachFailureUnderItsOwnLabel)
{
    auto group = addGroup();
    RecordingGroupOwner owner;
    group->SetGroupOwner(&owner);
    // E_FAIL on the shared member makes both calls fail.
    demo().faults().fail(GetParam().fault, errors::E_FAIL_);
    std::string seen = "untouched";
    EXPECT_FALSE(GetParam().set(*group));
    EXPECT_FALSE(GetParam().get(*group, seen));
    EXPECT_EQ(seen, "untouched");
    // Each failure is logged under its own label, and the same texts reach the owner's
    // OPCGroupError in the same order.
    const std::vector<std::string> expected{groupReport(GetParam().setLabel, "-2147467259", "80004005"),
                                            groupReport(GetParam().getLabel, "-2147467259", "80004005")};
    EXPECT_EQ(reports(), expected);
    EXPECT_EQ(owner.errors, expected);
    EXPECT_TRUE(boxes.shown.empty()) << "0x80004005 has no hint for a group";
}

template <class T, class Text>
std::function<bool(cOPCGroup&, std::string&)> reading(bool (cOPCGroup::*get)(T&), Text text)
{
    // Turns a getter member pointer into SettingCase::get. The value starts value-initialised, and
    // seen is written only when the getter succeeds, so "untouched" survives a failure.
    return [get, text](cOPCGroup& group, std::string& seen) {
        T value{};
        if (!(group.*get)(value))
            return false;
        seen = text(value);
        return true;
    };
}

const auto boolText = [](bool v) { return ValueText::ofBoolean(v); };
// Converting to double lets one lambda serve every numeric getter. For example, 2.5f is exact as a
// double and prints as "2.5".
const auto numberText = [](auto v) { return ValueText::general(double(v), 7); };

// The labels differ between pairs: the Active and Subscribed setters lack the "Set" prefix. vtI4
// reads back as its numeric type value 3.
INSTANTIATE_TEST_SUITE_P(
    Settings, GroupSettingTest,
    ::testing::Values(
        SettingCase{"ActiveState", "IsActive", "Group Active State", "Get Group Active State",
                    [](cOPCGroup& g) { return g.SetGroupActiveState(false); },
                    reading(&cOPCGroup::GetGroupActiveState, boolText), "False"},
        SettingCase{"Subscribed", "IsSubscribed", "Group Subscribed", "Get Group Subscribed",
                    [](cOPCGroup& g) { return g.SetGroupSubscribed(false); },
                    reading(&cOPCGroup::GetGroupSubscribed, boolText), "False"},
        SettingCase{"UpdateRate", "UpdateRate", "Set Group Update Rate", "Get Group Update Rate",
                    [](cOPCGroup& g) { return g.SetGroupUpdateRate(250); },
                    reading(&cOPCGroup::GetGroupUpdateRate, numberText), "250"},
        SettingCase{"DeadBand", "DeadBand", "Set Group Dead Band", "Get Group Dead Band",
                    [](cOPCGroup& g) { return g.SetGroupDeadBand(2.5f); },
                    reading(&cOPCGroup::GetGroupDeadBand, numberText), "2.5"},
        SettingCase{"TimeBias", "TimeBias", "Set Group Time Bias", "Get Group Time Bias",
                    [](cOPCGroup& g) { return g.SetGroupTimeBias(60); },
                    reading(&cOPCGroup::GetGroupTimeBias, numberText), "60"},
        SettingCase{"DefaultDataType", "DefaultRequestedDataType", "Set OPC Item Default Data Type",
                    "Get OPC Item Default Data Type",
                    [](cOPCGroup& g) { return g.SetOPCItemsDefaultDataType(vtI4); },
                    reading(&cOPCGroup::GetOPCItemsDefaultDataType, numberText), "3"},
        SettingCase{"DefaultActive", "DefaultIsActive", "Set OPC Item Default Active State",
                    "Get OPC Item Default Active State",
                    [](cOPCGroup& g) { return g.SetOPCItemsDefaultActive(false); },
                    reading(&cOPCGroup::GetOPCItemsDefaultActive, boolText), "False"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- data changes

// Rows for the items with client handles 1 and 2 around a handle no item has.
struct ThreeRows {
    // One-based like the server's arrays. Handle 7, in the middle, belongs to no item.
    OleArray<int32_t> handles = OleArray<int32_t>::oneBased({1, 7, 2});
    OleArray<Variant> values = OleArray<Variant>::oneBased({Variant(int32_t(10)), Variant(int32_t(20)),
                                                            Variant(int32_t(30))});
    // The third quality differs from the first, so the test can tell that row 3's quality was
    // stored.
    OleArray<int32_t> qualities = OleArray<int32_t>::oneBased({192, 192, 216});
    OleArray<double> stamps = OleArray<double>::oneBased({46000.25, 46000.5, 46000.75});

    // Delivers the rows as a server event claiming three items, with the given transaction ID.
    void sendTo(cOPCGroup& group, int32_t transactionId = 0) const
    {
        eventsOf(group).DataChange(transactionId, 3, handles, values, qualities, stamps);
    }
};

struct FlagsCase {
    const char* name;
    bool groupUpdates;
    bool withItemIds;
    bool updateExpected;
    std::vector<std::string> itemIds;
};

void PrintTo(const FlagsCase& c, std::ostream* os)
{
    *os << "GroupUpdates " << c.groupUpdates << ", with item IDs " << c.withItemIds;
}

class ThreeRowDataChangeTest : public GroupFixture, public ::testing::WithParamInterface<FlagsCase> {};

// The known items are updated whatever the flags are. The owner gets the whole change only with
// GroupUpdates on, and item IDs are filled in only when both flags are on.
TEST_P(ThreeRowDataChangeTest, UpdatesTheKnownItemsAndPassesTheWholeChangeByTheFlags)
{
    // A 60-second rate keeps the subscription from sending its own change during the test.
    auto group = addGroup("Rows", 60'000);
    // The two items take client handles 1 and 2, matching rows 1 and 3 of ThreeRows.
    auto first = addItem(*group, "Static.Long");
    auto third = addItem(*group, "Static.Double");
    RecordingGroupOwner owner;
    group->SetGroupOwner(&owner);
    group->GroupUpdates(GetParam().groupUpdates);
    group->GroupUpdatesWithItemIDs(GetParam().withItemIds);

    ThreeRows rows;
    rows.sendTo(*group, 42);

    EXPECT_EQ(first->GetItemValue(cOPCItem::ReadStored), Variant(int32_t(10)));
    EXPECT_EQ(first->GetItemTimeStamp(cOPCItem::ReadStored), 46000.25);
    EXPECT_EQ(third->GetItemValue(cOPCItem::ReadStored), Variant(int32_t(30)));
    EXPECT_EQ(third->GetItemQuality(cOPCItem::ReadStored), 216);
    if (GetParam().updateExpected) {
        ASSERT_EQ(owner.updates.size(), 1u);
        const GroupUpdate& update = owner.updates[0];
        EXPECT_EQ(update.groupKey, group->GetGroupKey());
        EXPECT_EQ(update.transactionId, 42);
        EXPECT_EQ(update.numItems, 3);
        EXPECT_EQ(update.clientHandles, rows.handles.elements());
        EXPECT_EQ(update.values, rows.values.elements());
        // The ID list is passed with lower bound 1, like the one-based event arrays.
        EXPECT_EQ(update.itemIdsLowerBound, 1);
        EXPECT_EQ(update.itemIds, GetParam().itemIds);
    } else {
        EXPECT_TRUE(owner.updates.empty());
    }
    EXPECT_TRUE(owner.errors.empty());
    EXPECT_TRUE(reports().empty());
    EXPECT_TRUE(boxes.shown.empty());
}

// Without GroupUpdates nothing reaches the owner, even with item IDs on. With updates but no IDs,
// the list is a single empty string.
INSTANTIATE_TEST_SUITE_P(
    Flags, ThreeRowDataChangeTest,
    ::testing::Values(FlagsCase{"NoUpdates", false, false, false, {}},
                      FlagsCase{"ItemIDsWithoutUpdates", false, true, false, {}},
                      FlagsCase{"UpdatesWithoutItemIDs", true, false, true, {""}},
                      FlagsCase{"UpdatesWithItemIDs", true, true, true, {"Static.Long", UnknownRowText, "Static.Double"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CallbackFailureCase {
    const char* name;
    int32_t number;
    std::vector<std::string> passedOn;
};

void PrintTo(const CallbackFailureCase& c, std::ostream* os) { *os << "error " << c.number; }

class DataChangeFailureTest : public GroupFixture,
                              public ::testing::WithParamInterface<CallbackFailureCase> {};

// An item owner that fails while handling its row stops neither the later rows nor the group's
// update. Whether its error reaches the group owner depends on the error number.
TEST_P(DataChangeFailureTest, AFailingItemOwnerStopsNoRowAndOnlyItsDescriptionReachesTheGroupOwner)
{
    auto group = addGroup("Rows", 60'000);
    auto first = addItem(*group, "Static.Long");
    auto third = addItem(*group, "Static.Double");
    RecordingItemOwner itemOwner;
    // The item owner is set to fail with this number, source and description.
    itemOwner.failWith = ComError(GetParam().number, "Host", "The host failed");
    first->SetItemOwner(&itemOwner);
    RecordingGroupOwner owner;
    group->SetGroupOwner(&owner);
    group->GroupUpdates(true);

    ThreeRows().sendTo(*group);

    // Row 3 is still stored after the failure on row 1.
    EXPECT_EQ(third->GetItemValue(cOPCItem::ReadStored), Variant(int32_t(30)));
    EXPECT_EQ(owner.updates.size(), 1u);
    EXPECT_EQ(owner.errors, GetParam().passedOn);
    EXPECT_TRUE(reports().empty());
    EXPECT_TRUE(boxes.shown.empty());
}

// A type mismatch passes its description to the group owner. An invalid procedure call is
// swallowed with nothing forwarded.
INSTANTIATE_TEST_SUITE_P(Numbers, DataChangeFailureTest,
                         ::testing::Values(CallbackFailureCase{"TypeMismatch", errors::TypeMismatch, {"The host failed"}},
                                           CallbackFailureCase{"MissingKey", errors::InvalidProcedureCall, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupFixture, ACountTheArraysDoNotBearOutIsReportedAndOnlyTheRowsTheyHoldAreHandled)
{
    auto group = addGroup("Rows", 60'000);
    auto first = addItem(*group, "Static.Long");
    RecordingGroupOwner owner;
    group->SetGroupOwner(&owner);
    group->GroupUpdates(true);
    group->GroupUpdatesWithItemIDs(true);
    // For each case: the count claimed by the event, the length left in the handle and value
    // arrays, the rows expected to be handled, and the expected error.
    struct Case { int32_t numItems; int32_t rowsInArrays; int32_t rowsHandled; std::string error; };
    const Case cases[] = {
        {5, 3, 3, "A data change of 5 items carried 3 rows"},
        {4'000'000, 1, 1, "A data change of 4000000 items carried 1 rows"},
        {-1, 3, 0, "A data change of -1 items carried 0 rows"},
        {2, 3, 2, ""},  // fewer rows than the arrays hold: a normal change
    };
    for (const Case& c : cases) {
        owner.updates.clear();
        owner.errors.clear();
        // Resetting quality to 0 shows, per case, whether row 1 was handled and stored 192 again.
        first->SetItemQuality(0);
        ThreeRows rows;
        // Only handles and values are shrunk, while qualities and stamps keep three entries. The
        // rows handled follow the shorter arrays.
        rows.handles.redimPreserve(c.rowsInArrays);
        rows.values.redimPreserve(c.rowsInArrays);
        eventsOf(*group).DataChange(0, c.numItems, rows.handles, rows.values, rows.qualities, rows.stamps);

        EXPECT_EQ(first->GetItemQuality(cOPCItem::ReadStored), c.rowsHandled > 0 ? 192 : 0) << c.numItems;
        // Even a mismatched change still produces exactly one owner update, with numItems
        // corrected to the rows handled.
        ASSERT_EQ(owner.updates.size(), 1u) << c.numItems;
        EXPECT_EQ(owner.updates[0].numItems, c.rowsHandled);
        // The item-ID list always has at least one entry, even when zero rows were handled.
        EXPECT_EQ(owner.updates[0].itemIds.size(), size_t(std::max(c.rowsHandled, 1)));
        EXPECT_EQ(owner.errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    }
    EXPECT_TRUE(reports().empty());
}

// ---------------------------------------------------------------- writes and refreshes

class GroupWriteTest : public GroupFixture {
protected:
    // Builds a group with a 100 ms rate, one writable and one read-only item. One tick then makes
    // both start with good quality.
    void SetUp() override
    {
        GroupFixture::SetUp();
        group = addGroup("Writes", 100);
        group->SetGroupOwner(&owner);
        writable = addItem(*group, "Access.ReadWrite");
        readOnly = addItem(*group, "Access.ReadOnly");
        advance(100);  // the first tick stores every item with good quality
        ASSERT_EQ(readOnly->GetItemQuality(cOPCItem::ReadStored), 192);
    }

    std::shared_ptr<cOPCGroup> group;
    RecordingGroupOwner owner;
    std::shared_ptr<cOPCItem> writable, readOnly;
};

TEST_F(GroupWriteTest, AnAsyncWriteMarksTheItemThatFailedBadAndCompletesWithTheTransaction)
{
    // One-based arrays pair each item with its value. 77 is the transaction ID that the completion
    // must carry.
    ASSERT_TRUE(group->AsyncWriteOPCGroup(OleArray<std::shared_ptr<cOPCItem>>::oneBased({writable, readOnly}),
                                          OleArray<Variant>::oneBased({Variant(int32_t(5)), Variant(int32_t(6))}),
                                          77));
    EXPECT_TRUE(owner.completions.empty()) << "the completion comes later";
    // The completion and the per-item results arrive only when the simulated clock runs its
    // pending work.
    clock.runPending();

    EXPECT_EQ(owner.completions, std::vector<int32_t>{77});
    // The refused write to the read-only item sets its stored quality to 0 and its quality text to
    // "Bad, Non Specific".
    EXPECT_EQ(readOnly->GetItemQuality(cOPCItem::ReadStored), 0);
    EXPECT_EQ(readOnly->GetItemQualityString(), "Bad, Non Specific");
    EXPECT_EQ(writable->GetItemQuality(cOPCItem::ReadStored), 192);
    EXPECT_EQ(writable->GetItemValue(cOPCItem::ReadLive), Variant(int32_t(5)));
    EXPECT_TRUE(reports().empty());
}

TEST_F(GroupWriteTest, ASyncWriteIgnoresElementsBelowOne)
{
    // Lower bound 0. Element 0, a null item paired with a string, is skipped, and only element 1
    // is written.
    OleArray<std::shared_ptr<cOPCItem>> objects(0, {nullptr, writable});
    OleArray<Variant> values(0, {Variant("ignored"), Variant(int32_t(41))});
    ASSERT_TRUE(group->SyncWriteOPCGroup(objects, values));
    EXPECT_EQ(writable->GetItemValue(cOPCItem::ReadLive), Variant(int32_t(41)));
    EXPECT_TRUE(reports().empty());
}

TEST_F(GroupWriteTest, WritesThatCannotBeMadeAreReportedUnderTheirLabels)
{
    // Empty arrays with lower bound 1. A write with no items, and one with an item but no values,
    // each fail before reaching the server.
    const OleArray<std::shared_ptr<cOPCItem>> none(1, {});
    const OleArray<std::shared_ptr<cOPCItem>> missingValue = OleArray<std::shared_ptr<cOPCItem>>::oneBased({writable});
    const OleArray<Variant> noValues(1, {});
    EXPECT_FALSE(group->SyncWriteOPCGroup(none, noValues));
    EXPECT_FALSE(group->AsyncWriteOPCGroup(missingValue, noValues, 1));
    demo().faults().fail("AsyncWrite", errors::RPC_E_SERVERCALL_RETRYLATER_);
    EXPECT_FALSE(group->AsyncWriteOPCGroup(missingValue, OleArray<Variant>::oneBased({Variant(1.0)}), 2));

    // Both local refusals use number 9. The injected server error is reported with its own number
    // and is the only one given a hint box.
    EXPECT_EQ(reports(), (std::vector<std::string>{groupReport("Synchronous Write Item", " 9", "9"),
                                                   groupReport("Asynchronous Write Item", " 9", "9"),
                                                   groupReport("Asynchronous Write Item", "-2147418107", "80010005")}));
    EXPECT_EQ(boxes.prompts(), std::vector<std::string>{"Error! Possible cause: DCOM Timeout on Remote OPC Server"});
    // The item still holds its starting value, so none of the three writes reached it.
    EXPECT_EQ(writable->GetItemValue(cOPCItem::ReadLive), Variant(int32_t(0)));
}

TEST_F(GroupFixture, ARefreshFromTheCacheRepeatsTheLastReadingAndOneFromTheDeviceReadsAgain)
{
    auto group = addGroup("Refresh", 600'000);  // no subscription tick during the test
    auto ramp = addItem(*group, "SimulatePLC.PHASED.Ramp1");
    RecordingGroupOwner owner;
    group->SetGroupOwner(&owner);
    group->GroupUpdates(true);

    // Starts a refresh, expects a nonzero cancel ID, runs pending work, checks that the latest
    // update carries this transaction, and returns the ramp's stored value.
    const auto refreshed = [&](int32_t source, int32_t transaction) {
        EXPECT_NE(group->AsyncRefresh(source, transaction), 0);
        clock.runPending();
        if (owner.updates.empty()) {
            ADD_FAILURE() << "no refresh arrived";
            return Variant();
        }
        EXPECT_EQ(owner.updates.back().transactionId, transaction);
        return ramp->GetItemValue(cOPCItem::ReadStored);
    };
    const Variant atStart = refreshed(OPCDevice, 11);
    // The ramp changes on the device, but no subscription tick copies the new value into the
    // cache.
    advance(1000);
    const Variant fromCache = refreshed(OPCCache, 12);
    const Variant fromDevice = refreshed(OPCDevice, 13);

    // A cache refresh repeats the first reading, while a device refresh returns the value the
    // device now holds.
    EXPECT_EQ(fromCache, atStart);
    EXPECT_NE(fromDevice, atStart);
    EXPECT_EQ(fromDevice, ramp->GetItemValue(cOPCItem::ReadLive));
    // Exactly one owner update per refresh, and none from the subscription.
    EXPECT_EQ(owner.updates.size(), 3u);
}

TEST_F(GroupFixture, ARefreshThatCannotStartGivesCancelIdZeroAndIsReported)
{
    auto group = addGroup("Refresh", 600'000);
    addItem(*group, "Static.Long");
    // A cancel ID of 0 signals a refresh that did not start. The two sources fail with different
    // numbers: one from the server, and 6 from the group.
    EXPECT_EQ(group->AsyncRefresh(3, 1), 0);
    EXPECT_EQ(group->AsyncRefresh(70000, 1), 0);
    EXPECT_EQ(reports(), (std::vector<std::string>{groupReport("Asynchronous Refresh", "-2147024809", "80070057"),
                                                   groupReport("Asynchronous Refresh", " 6", "6")}));
}

}  // namespace
}  // namespace tagwell::test

namespace tagwell::test {
namespace {

// An item owner that removes the item it hears from, as a host may do in
// its handler.
class RemovingOwner : public RecordingItemOwner {
public:
    // Records the update, then removes its own item through the group by the key its ID maps to,
    // while the group is still handling the change.
    void OPCItemUpdate(const std::string& Alias, const std::string& ItemID, const Variant& Value, double TimeDate,
                       int32_t Quality) override
    {
        RecordingItemOwner::OPCItemUpdate(Alias, ItemID, Value, TimeDate, Quality);
        int32_t error = 0;
        removed = group->RemoveOPCItem(group->GetItemKeyForItemID(ItemID), error);
    }
    // Set by the test. It is raw because the test keeps the group alive.
    cOPCGroup* group = nullptr;
    bool removed = false;
};

TEST_F(GroupFixture, AnItemItsOwnerRemovesDuringADataChangeLivesUntilTheChangeEnds)
{
    auto group = addGroup("Rows", 60'000);
    // Only a weak reference is kept, so the item's death can be seen once the owner removes it.
    std::weak_ptr<cOPCItem> first = addItem(*group, "Static.Long");
    auto third = addItem(*group, "Static.Double");
    RemovingOwner owner;
    owner.group = group.get();
    first.lock()->SetItemOwner(&owner);

    ThreeRows().sendTo(*group);

    // The removal inside the callback succeeds. The item must stay alive until DataChange returns,
    // and row 3 must still be stored after it.
    EXPECT_TRUE(owner.removed);
    EXPECT_TRUE(first.expired()) << "released once the change was handled";
    EXPECT_EQ(group->GetOPCGroupItemsCollection().count(), 1u);
    EXPECT_EQ(third->GetItemValue(cOPCItem::ReadStored), Variant(int32_t(30)));
}

}  // namespace
}  // namespace tagwell::test
