// The data control's collection events as rows of a sink: ticks, names,
// arrays of any bounds, and a sink that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/BatchEventRows.h"
#include "platform/ManualDispatcher.h"

using namespace tagwell;
using namespace tagwell::cli;

namespace {

// A sink that writes down what it is given, one line per row, and a line
// per tick.
class RecordingSink : public RowSink {
public:
    // itemFields counts its calls, so tests can show that each item's name is resolved once and
    // then reused.
    std::string itemFields(std::string_view server, std::string_view group, std::string_view item) override
    {
        ++namesAsked;
        return std::string(server) + "/" + std::string(group) + "/" + std::string(item);
    }
    // Each tick is written as "tick" followed by its collection time. tickLine builds the same
    // text from the clock, so expected lines can be compared.
    void beginTick(double collectedAt) override { lines.push_back("tick " + std::to_string(collectedAt)); }
    void add(const std::string& fields, const Variant& value, int32_t quality, double timestamp) override
    {
        // The value is printed through toR8 and std::to_string, so every number appears with six
        // decimals, as in "1.000000".
        lines.push_back(fields + " " + std::to_string(value.toR8()) + " " + std::to_string(quality) + " " +
                        std::to_string(timestamp));
    }
    void endTick() override
    {
        // "end" is recorded before the throw, so a failed tick still shows up in the lines.
        lines.push_back("end");
        if (failing)
            throw std::runtime_error("no room");
    }
    uint64_t rowsWritten() const override { return 0; }

    std::vector<std::string> lines;
    int namesAsked = 0;
    bool failing = false;
};

class BatchEvents : public ::testing::Test {
protected:
    // The manual dispatcher is installed so that work BatchEventRows posts, such as closing a
    // tick, runs only when runPending is called. TearDown removes it again.
    void SetUp() override { Dispatcher::install(&clock); }
    void TearDown() override { Dispatcher::install(nullptr); }

    std::string tickLine() const { return "tick " + std::to_string(clock.currentDate()); }

    ManualDispatcher clock;
    RecordingSink sink;
};

// values builds an OleArray whose first index is lower, so tests can give arrays with different
// bounds.
OleArray<Variant> values(int32_t lower, std::vector<double> numbers)
{
    std::vector<Variant> out;
    for (double n : numbers)
        out.emplace_back(n);
    return {lower, out};
}

}  // namespace

TEST_F(BatchEvents, TheEventsOfOneCollectionUpdateAreOneTickWithTheItemsNamedOnce)
{
    // The resolver uses the alias as the group name, or "G" when the alias is empty. The expected
    // rows show this as Demo/G/A and Demo/R/A.
    BatchEventRows rows(sink, [](const std::string& id, const std::string& alias) {
        return BatchEventRows::Names{"Demo", alias.empty() ? "G" : alias, id};
    });
    for (int update = 0; update < 2; ++update) {
        // Two item events before runPending belong to one collection update, so together they form
        // a single tick of three rows.
        rows.itemBatch("A", 2, values(1, {1, 2}), {1, {10, 20}}, {1, {192, 0}});
        rows.itemBatch("B", 1, values(1, {3}), {1, {30}}, {1, {192}});
        // runPending runs the posted end of the tick, which closes it.
        clock.runPending();
    }
    // These arrays start at index 0, but the entries there give no row. The only row comes from
    // the index 1 entries: alias "R", item "A", value 4.
    rows.allBatch(2, {0, {"", "R"}}, {0, {"", "A"}}, values(0, {0, 4}), {0, {0, 40}}, {0, {0, 192}});
    clock.runPending();

    const std::vector<std::string> oneUpdate{tickLine(),
                                             "Demo/G/A 1.000000 192 10.000000",
                                             "Demo/G/A 2.000000 0 20.000000",
                                             "Demo/G/B 3.000000 192 30.000000",
                                             "end"};
    std::vector<std::string> expected = oneUpdate;
    expected.insert(expected.end(), oneUpdate.begin(), oneUpdate.end());
    // Here the alias "R" becomes the group, so this item is named again under Demo/R/A.
    expected.insert(expected.end(), {tickLine(), "Demo/R/A 4.000000 192 40.000000", "end"});
    EXPECT_EQ(sink.lines, expected);
    EXPECT_EQ(sink.namesAsked, 3);  // A, B, and A with its alias
    // The count is 3 rows for each of the two updates plus 1 from allBatch, which makes 7.
    EXPECT_EQ(rows.rowsAdded(), 7u);
}

TEST_F(BatchEvents, ArraysAreReadOnlyWhereAllHaveEntriesAndNoFurtherThanTheCount)
{
    BatchEventRows rows(sink);
    const struct {
        const char* name;
        int32_t count;
        OleArray<Variant> values;
        OleArray<double> dates;
        OleArray<int32_t> qualities;
        // rows is the number of rows each case should add.
        size_t rows;
    } cases[] = {
        {"count below the entries", 1, values(1, {1, 2}), {1, {1, 2}}, {1, {0, 0}}, 1},
        {"count beyond the entries", 9, values(1, {1, 2}), {1, {1, 2}}, {1, {0, 0}}, 2},
        {"one array shorter", 2, values(1, {1, 2}), {1, {1}}, {1, {0, 0}}, 1},
        {"an array starting later", 2, values(1, {1, 2}), {2, {2}}, {1, {0, 0}}, 0},
        {"a negative count", -1, values(1, {1}), {1, {1}}, {1, {0}}, 0},
        {"no entries", 0, {1, {}}, {1, {}}, {1, {}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = rows.rowsAdded();
        rows.itemBatch("A", c.count, c.values, c.dates, c.qualities);
        clock.runPending();
        // rowsAdded keeps counting across all the cases, so each case is measured by the
        // difference from its starting count.
        EXPECT_EQ(rows.rowsAdded() - before, c.rows);
    }
    // Only the events with rows opened a tick.
    EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), "end"), 3);
}

TEST_F(BatchEvents, ASinkThatFailsIsReportedAndTheNextUpdateIsAnotherTick)
{
    BatchEventRows rows(sink);
    std::vector<std::string> failures;
    // onFailure receives the text of the exception the sink throws.
    rows.onFailure = [&](const std::string& why) { failures.push_back(why); };
    // The sink fails only on the first update's endTick. The second update must still open and end
    // a fresh tick, which gives two "end" lines in total.
    sink.failing = true;
    rows.itemBatch("A", 1, values(1, {1}), {1, {1}}, {1, {192}});
    clock.runPending();
    sink.failing = false;
    rows.itemBatch("A", 1, values(1, {2}), {1, {2}}, {1, {192}});
    clock.runPending();
    EXPECT_EQ(failures, std::vector<std::string>{"no room"});
    EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), "end"), 2);
}

TEST_F(BatchEvents, AnOpenTickEndsWithTheObjectAndItsPostedEndDoesNothingLater)
{
    {
        // Destroying rows while its tick is still open must end that tick at once. The end it
        // posted earlier must then do nothing when runPending runs, so only one "end" appears.
        BatchEventRows rows(sink);
        rows.itemBatch("A", 1, values(1, {1}), {1, {1}}, {1, {192}});
    }
    ASSERT_EQ(sink.lines.back(), "end");
    clock.runPending();
    EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), "end"), 1);
}
