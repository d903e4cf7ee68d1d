/*
 * Test fixture for the group and item tests: it gives each test a manual clock, a recording
 * message box, a freshly reset simulation backend and collector, and a server already connected to
 * the demonstration ProgID. Tests add groups and items through helpers that throw when adding
 * fails, and they read what owners received through the recording owners. TearDown releases the
 * server before it uninstalls the clock and the message box.
 */
#include "GroupFixture.h"

#include <stdexcept>

#include "core/MCollector.h"
#include "core/MItems.h"
#include "core/OPCKeys.h"
#include "core/PendingMessages.h"
#include "platform/Services.h"

namespace tagwell::test {

void RecordingGroupOwner::Update(const std::string& GroupKey, int32_t TransactionID,
                                 int32_t NumItems, const OleArray<int32_t>& ClientHandles,
                                 const OleArray<Variant>& ItemValues,
                                 const OleArray<int32_t>& Qualities,
                                 const OleArray<double>& /*TimeStamps*/,
                                 const OleArray<std::string>& ItemIDs)
{
    // The timestamps are not kept; the ItemIDs lower bound is recorded so tests can check which
    // index the array starts at.
    updates.push_back({GroupKey, TransactionID, NumItems, ClientHandles.elements(),
                       ItemValues.elements(), Qualities.elements(), ItemIDs.lbound(),
                       ItemIDs.elements()});
}

void RecordingItemOwner::OPCItemUpdate(const std::string& Alias, const std::string& ItemID,
                                       const Variant& Value, double TimeDate, int32_t Quality)
{
    // The update is recorded before the throw, so a test can still see the call that failed.
    updates.push_back({Alias, ItemID, Value, TimeDate, Quality});
    if (failWith)
        throw *failWith;
}

void GroupFixture::SetUp()
{
    // Installs the clock first, because the server and its groups are created against it below.
    Dispatcher::install(&clock);
    Services::installMessageBox(&boxes);
    SimulationBackend::shared()->reset();
    PendingMessages::Clear();
    MCollector::SetCollectionMode(cmNone);
    MCollector::SetCollectionActive(false);
    MCollector::ClearAllUpdates();
    MItems::ResetParentWindows();

    server = std::make_unique<cOPCServer>();
    // An assert here stops SetUp, and so the test, when the demonstration server cannot be
    // connected.
    ASSERT_TRUE(server->ConnectOPCServer(SimulationBackend::DemoProgId, OPCKeys::ServerKey(0), 0, ""));
}

void GroupFixture::TearDown()
{
    // Destroying the server first means no group is still running when the dispatcher is
    // uninstalled below.
    server.reset();  // groups go before the clock they tick on
    MCollector::SetCollectionActive(false);
    MCollector::ClearAllUpdates();
    Services::installMessageBox(nullptr);
    Dispatcher::install(nullptr);
}

SimServer& GroupFixture::demo() { return SimulationBackend::shared()->server(SimulationBackend::DemoProgId); }

std::shared_ptr<cOPCGroup> GroupFixture::addGroup(std::string name, int32_t updateRate)
{
    std::string key;
    // Keeps the requested name so the error message shows it as it was before AddOPCGroup was
    // called.
    const std::string asked = name;
    const bool added = server->AddOPCGroup(name, updateRate, 0, true, true, key);
    // The group is looked up by the key AddOPCGroup returned; a missing entry counts as failure
    // even when the add reported success.
    std::shared_ptr<cOPCGroup>* group = server->GetOPCServerGroupCollection().find(key);
    if (!added || !group)
        throw std::runtime_error("the group '" + asked + "' could not be added");
    return *group;
}

std::shared_ptr<cOPCItem> GroupFixture::addItem(cOPCGroup& group, const std::string& itemId,
                                                bool logged, bool displayUpdated)
{
    std::string key;
    const bool added = group.AddOPCItem(itemId, vtEmpty, true, displayUpdated, logged, key);
    // An item that the add reports but that cannot be found under its key is also treated as a
    // failure.
    std::shared_ptr<cOPCItem> item = added ? itemOf(group, key) : nullptr;
    if (!item)
        throw std::runtime_error("the item '" + itemId + "' could not be added");
    return item;
}

std::shared_ptr<cOPCItem> GroupFixture::itemOf(cOPCGroup& group, const std::string& itemKey)
{
    // Item keys are turned into collection keys first; a key that cannot be turned into one yields
    // nullptr.
    const auto collectionKey = OPCKeys::CollectionKeyOfItemKey(itemKey);
    if (!collectionKey)
        return nullptr;
    const std::shared_ptr<cOPCItem>* item = group.GetOPCGroupItemsCollection().find(*collectionKey);
    return item ? *item : nullptr;
}

}  // namespace tagwell::test
