// read and write, run in this process on the simulator.
#include <gtest/gtest.h>

#include "platform/ComError.h"
#include "tests/cli/CommandFixture.h"

using namespace tagwell;
using namespace tagwell::test;
using cli::ExitStatus;

namespace {
// Gives these command tests their own suite name.
class ReadWriteCommands : public CommandFixture {};
}  // namespace

// Items keep the order they were asked in, and an item asked twice is read and printed twice.
// Every item shares quality 192, shown as Good, and the same virtual timestamp.
TEST_F(ReadWriteCommands, ReadGivesEachItemsValueTypeQualityAndTimestampInTheOrderAsked)
{
    EXPECT_EQ(run({"read", Demo, "Static.String", "Static.Arrays.LongArray", "Static.Float", "Static.Boolean",
                   "Static.String", "--json"}),
              ExitStatus::Success);
    const std::string stamp = R"("quality":192,"qualityText":"Good","timestamp":"2026-01-05T08:00:00.000Z"})";
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           R"({"item":"Static.String","value":"Hello","type":8,)" + stamp,
                           R"({"item":"Static.Arrays.LongArray","value":[10,20,30],"type":8195,)" + stamp,
                           R"({"item":"Static.Float","value":1.5,"type":4,)" + stamp,
                           R"({"item":"Static.Boolean","value":true,"type":11,)" + stamp,
                           R"({"item":"Static.String","value":"Hello","type":8,)" + stamp}));
}

TEST_F(ReadWriteCommands, ReadForPeopleIsATableAndFailedItemsAreMessages)
{
    // Quality 24 is shown as text, and that item is still a table row. Failed items leave the
    // table and go as messages to standard error, which makes the run ItemFailed.
    demo().setTagQuality("Static.Double", 24);
    EXPECT_EQ(run({"read", Demo, "Static.Double", "No.Such.Item", "Access.WriteOnly", "--device"}),
              ExitStatus::ItemFailed);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "ITEM           VALUE       TYPE     QUALITY                      TIMESTAMP",
                           "Static.Double  2.25        Double   Bad - Communication failure  2026-01-05T08:00:00.000Z"}));
    EXPECT_EQ(err(), "tagwell: No.Such.Item: the server has no item of this ID (0xC0040007)\n"
                     "tagwell: Access.WriteOnly: the item's access rights do not allow this (0xC0040006)\n");
}

TEST_F(ReadWriteCommands, AReadTheServerRefusesFailsEveryItemWithItsError)
{
    // A refused AsyncRefresh call fails the whole read, and each item gets a record with the
    // call's error.
    demo().faults().fail("AsyncRefresh", errors::RPC_E_CALL_REJECTED_);
    EXPECT_EQ(run({"read", Demo, "Static.Long", "Static.Byte", "--json"}), ExitStatus::ItemFailed);
    const std::string failure = R"(","error":"0x80010001","message":"the server did not answer in time"})";
    EXPECT_EQ(lines(), (std::vector<std::string>{R"({"item":"Static.Long)" + failure,
                                                 R"({"item":"Static.Byte)" + failure}));
}

// Each text value is converted to its item's own type: a quoted string may hold = and commas, an
// array may have blanks after its commas, and 200 fits a Byte. tagValue then checks the simulated
// tags directly rather than the printed output.
TEST_F(ReadWriteCommands, WriteConvertsEachValueToItsItemsTypeAndWritesIt)
{
    EXPECT_EQ(run({"write", Demo, "Static.Long=-7", "Static.Float=0.25", "Static.Boolean=false",
                   "Static.String=\"a=b, c\"", "Static.Arrays.ShortArray=[4, 5]", "Static.Byte=200", "--json"}),
              ExitStatus::Success);
    EXPECT_EQ(lines(), (std::vector<std::string>{R"({"item":"Static.Long","value":-7,"type":3})",
                                                 R"({"item":"Static.Float","value":0.25,"type":4})",
                                                 R"({"item":"Static.Boolean","value":false,"type":11})",
                                                 R"({"item":"Static.String","value":"a=b, c","type":8})",
                                                 R"({"item":"Static.Arrays.ShortArray","value":[4,5],"type":8194})",
                                                 R"({"item":"Static.Byte","value":200,"type":17})"}));
    EXPECT_EQ(tagValue("Static.Long"), Variant(int32_t(-7)));
    EXPECT_EQ(tagValue("Static.Float"), Variant(0.25f));
    EXPECT_EQ(tagValue("Static.String"), Variant("a=b, c"));
    EXPECT_EQ(tagValue("Static.Arrays.ShortArray"), Variant::array(vtI2, {int16_t(4), int16_t(5)}));
    EXPECT_EQ(tagValue("Static.Byte"), Variant(uint8_t(200)));
}

TEST_F(ReadWriteCommands, WriteRefusalsAreFailedItemsAndTheOthersAreStillWritten)
{
    // Static.Long gets a different value in each pass, so the second pass cannot pass on the first
    // pass's write.
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "async" : "sync");
        clearOutput();
        std::vector<std::string> args{"write", Demo, "Access.ReadOnly=1", "Static.Long=" + std::string(async ? "2" : "1"),
                                      "No.Such.Item=3", "--json"};
        if (async)
            args.push_back("--async");
        EXPECT_EQ(run(args), ExitStatus::ItemFailed);
        EXPECT_EQ(lines(), (std::vector<std::string>{
                               R"({"item":"Access.ReadOnly","error":"0xC0040006","message":"the item's access rights do not allow this"})",
                               std::string(R"({"item":"Static.Long","value":)") + (async ? "2" : "1") + R"(,"type":3})",
                               R"({"item":"No.Such.Item","error":"0xC0040007","message":"the server has no item of this ID"})"}));
        EXPECT_EQ(tagValue("Static.Long"), Variant(int32_t(async ? 2 : 1)));
        // The read-only tag keeps its starting value 42.
        EXPECT_EQ(tagValue("Access.ReadOnly"), Variant(int32_t(42)));
    }
}

TEST_F(ReadWriteCommands, AnUnsuitableValueStopsTheWholeWriteBeforeAnythingIsWritten)
{
    // Every value is checked against its item's type before any write. Both problems are reported
    // and the run is a usage error with a help hint. Static.Long keeps its starting 123456,
    // although its own value was fine.
    EXPECT_EQ(run({"write", Demo, "Static.Long=9", "Static.Short=70000", "Static.Boolean=maybe"}), ExitStatus::Usage);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(err(), "tagwell: Static.Short: VALUE '70000' is out of the range of a Short item (-32768 to 32767)\n"
                     "tagwell: write: Static.Boolean: VALUE 'maybe' is not true or false, as a Boolean item "
                     "needs; nothing was written\n"
                     "Try 'tagwell write --help'.\n");
    EXPECT_EQ(tagValue("Static.Long"), Variant(int32_t(123456)));
}

TEST_F(ReadWriteCommands, AnAsynchronousWriteTheServerRefusesAtOnceIsAFailedItem)
{
    // A refusal of the AsyncWrite call itself fails the item with the call's error, and the tag
    // keeps its starting value.
    demo().faults().fail("AsyncWrite", errors::E_FAIL_);
    EXPECT_EQ(run({"write", Demo, "Static.Long=5", "--async"}), ExitStatus::ItemFailed);
    EXPECT_EQ(err(), "tagwell: Static.Long: the server refused or is not available (0x80004005)\n");
    EXPECT_EQ(tagValue("Static.Long"), Variant(int32_t(123456)));
}

TEST_F(ReadWriteCommands, ReadAndWriteAgreeOnEveryTypeRoundTrip)
{
    // String array elements may be quoted, which keeps a comma inside, or bare, as z is.
    EXPECT_EQ(run({"write", Demo, "Static.Double=1e-7", "Static.Arrays.StringArray=[\"x,y\",z]",
                   "Static.Arrays.BooleanArray=[true,false]"}),
              ExitStatus::Success);
    clearOutput();
    EXPECT_EQ(run({"read", Demo, "Static.Double", "Static.Arrays.StringArray", "Static.Arrays.BooleanArray", "--json"}),
              ExitStatus::Success);
    ASSERT_EQ(lines().size(), 3u);
    // A double read back prints in exponent form, 1e-07; the array type codes show that each item
    // kept its array type.
    EXPECT_NE(lines()[0].find(R"("value":1e-07,"type":5)"), std::string::npos) << lines()[0];
    EXPECT_NE(lines()[1].find(R"("value":["x,y","z"],"type":8200)"), std::string::npos) << lines()[1];
    EXPECT_NE(lines()[2].find(R"("value":[true,false],"type":8203)"), std::string::npos) << lines()[2];
}
