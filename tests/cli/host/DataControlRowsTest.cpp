// A host of the data control keeps its collection in an SQLite store through
// the sink collect uses: every update the control's collection events carry
// is one row, each collection update one transaction.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "cli/BatchEventRows.h"
#include "cli/RowSpool.h"
#include "cli/SqliteStore.h"
#include "cli/StoreSink.h"
#include "core/MCollector.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"
#include "tests/controls/XOPCFixture.h"

using namespace tagwell;
using namespace tagwell::test;

namespace {

// One instantiation of the suite: name is the test-name suffix and the work directory suffix, and
// mode is the collection mode the control is set to.
struct ModeCase {
    const char* name;
    CollectionMode mode;
};

class DataControlRows : public XOPCFixture, public ::testing::WithParamInterface<ModeCase> {
protected:
    void SetUp() override
    {
        XOPCFixture::SetUp();
        // The process ID and the mode name keep each run and each of the two instantiations in its
        // own directory, for example /tmp/tagwell-host-rows-4711PerItem.
        m_work = "/tmp/tagwell-host-rows-" + std::to_string(::getpid()) + GetParam().name;
        std::filesystem::create_directories(m_work);
    }
    void TearDown() override
    {
        // Removes the directory, with the database and the spool files, before the fixture is torn
        // down.
        std::filesystem::remove_all(m_work);
        XOPCFixture::TearDown();
    }

    // The server (its ProgID), group and ItemID of the control's item with
    // the ItemID and alias, as a host would name its rows.
    cli::BatchEventRows::Names namesOf(const std::string& itemId, const std::string& alias)
    {
        // Walks every server, group and item of the collector and returns the first item whose
        // ItemID matches; an empty alias matches any alias.
        for (auto& server : collector().Servers())
            for (auto& group : server.value->GetOPCServerGroupCollection())
                for (auto& item : group.value->GetOPCGroupItemsCollection())
                    if (item.value->GetItemID() == itemId && (alias.empty() || item.value->GetItemAlias() == alias))
                        return {server.value->GetServerName(), group.value->GetGroupName(), itemId};
        // With no matching item the row still gets the ItemID, with empty server and group names.
        return {{}, {}, itemId};
    }

    std::string m_work;
};

std::string caseName(const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; }

}  // namespace

TEST_P(DataControlRows, EveryCollectedUpdateIsOneRowAndEachCollectionUpdateOneTransaction)
{
    const qint16 server = addServer();
    const QString group = addGroup(server, "Line 1", 100);
    for (const char* id : {Ramp1, Ramp2, Ramp3})
        addItem(server, group, id);
    // The name check below wants rows of all three ramps, so each item of the selected group is
    // marked logged before collection starts.
    for (auto& item : collector().SelectedOPCGroup->GetOPCGroupItemsCollection())
        item.value->SetItemLogged(true);
    control->setCollectMode(GetParam().mode);
    // The interval equals the tick of each pass below, so each pass should end in one collection
    // update.
    control->setCollectInterval(1000);

    const std::string path = m_work + "/rows.db";
    // Both handlers add to it, so the checks hold whichever of the two events the mode raises.
    int64_t carried = 0;  // updates the events carried
    {
        // The block ends the store, the spool and the sink before the database is opened again
        // read-only below.
        cli::SqliteStore store(path);
        cli::RowSpool spool(m_work + "/spool", cli::RowSpool::DefaultLimitBytes, cli::RowSpool::WhenFull::DropOldest);
        // Collection times come from the fixture's clock, the same one that advance and tick move.
        cli::StoreSink sink(store, spool, [this] { return clock.now(); });
        sink.open();
        cli::BatchEventRows rows(sink, [this](const std::string& id, const std::string& alias) {
            return namesOf(id, alias);
        });
        std::vector<std::string> failures;
        // Any failure reported while turning events into rows is kept here, and the list must stay
        // empty.
        rows.onFailure = [&](const std::string& why) { failures.push_back(why); };
        QObject::connect(control, &XOPC::BatchItemUpdate,
                         [&](const QString& id, qint32 count, const OleArray<Variant>& values,
                             const OleArray<double>& dates, const OleArray<qint32>& qualities) {
                             carried += count;
                             rows.itemBatch(id.toStdString(), count, values, dates, qualities);
                         });
        QObject::connect(control, &XOPC::BatchAllUpdates,
                         [&](qint32 count, const OleArray<std::string>& aliases, const OleArray<std::string>& ids,
                             const OleArray<Variant>& values, const OleArray<double>& dates,
                             const OleArray<qint32>& qualities) {
                             carried += count;
                             rows.allBatch(count, aliases, ids, values, dates, qualities);
                         });
        ASSERT_TRUE(control->StartCollectionUpdates());
        constexpr int Updates = 5;
        // Five passes at ten changes per ramp give at least 3 × 10 × 5 = 150 updates, the bound
        // checked after the loop.
        for (int update = 0; update < Updates; ++update) {
            advance(1000);  // ten data changes of each ramp
            tick(1000);
            // Runs the work queued on the clock, so that the pass's update is delivered and
            // written before the next pass.
            clock.runPending();
        }
        control->StopCollectionUpdates();
        EXPECT_TRUE(failures.empty());
        EXPECT_GE(carried, 3 * 10 * Updates);
        // Every carried update became a row and was written to the store; an empty spool means
        // none of them had to wait.
        EXPECT_EQ(rows.rowsAdded(), uint64_t(carried));
        EXPECT_EQ(sink.rowsWritten(), uint64_t(carried));
        EXPECT_TRUE(spool.empty());
    }

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    // "group" is quoted because GROUP is an SQL keyword.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT collected_at, server, \"group\", item FROM collected", -1, &query, nullptr),
              SQLITE_OK);
    int64_t stored = 0;
    std::set<std::string> collectedAt, names;
    while (sqlite3_step(query) == SQLITE_ROW) {
        ++stored;
        collectedAt.insert(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
        names.insert(std::string(reinterpret_cast<const char*>(sqlite3_column_text(query, 1))) + "|" +
                     reinterpret_cast<const char*>(sqlite3_column_text(query, 2)) + "|" +
                     reinterpret_cast<const char*>(sqlite3_column_text(query, 3)));
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    EXPECT_EQ(stored, carried);
    // Each pass writes its rows with one collection time, so five passes leave five distinct
    // values.
    EXPECT_EQ(collectedAt.size(), 5u) << "one collection time per collection update";
    EXPECT_EQ(names, (std::set<std::string>{std::string(DemoProgId) + "|Line 1|" + Ramp1,
                                            std::string(DemoProgId) + "|Line 1|" + Ramp2,
                                            std::string(DemoProgId) + "|Line 1|" + Ramp3}));
}

// caseName turns each case's name into the test-name suffix, PerItem or AllItems.
INSTANTIATE_TEST_SUITE_P(Modes, DataControlRows,
                         ::testing::Values(ModeCase{"PerItem", cmItem}, ModeCase{"AllItems", cmAll}), caseName);
