#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/OPCGroup.h"
#include "automation/OPCGroupEvents.h"
#include "automation/OPCGroups.h"
#include "core/IGroupCallback.h"
#include "core/IndexAllocator.h"
#include "core/HandleCollection.h"
#include "core/ItemIdMap.h"
#include "core/ItemSlab.h"
#include "core/Trackable.h"
#include "core/cOPCItem.h"
#include "platform/OleArray.h"
#include "platform/Variant.h"

namespace tagwell {

// One OPC group on a connected server. It holds the automation group and
// receives its events, and keeps its items under their client handles (their
// collection keys are the handles in signed-field form, " 12"), which is
// also how the data-change path finds them.
//
// Every operation that calls the automation interface catches a failure,
// reports it once (report text, DCOM hint, the owner's OPCGroupError,
// PendingMessages) under its label and returns its failure value; SetOPCGroup
// is the exception. Refusals of single items come back through an Error
// parameter. Owner thread only.
class cOPCGroup : public OPCGroupEvents, public std::enable_shared_from_this<cOPCGroup> {
public:
    using ItemCollection = HandleCollection<std::shared_ptr<cOPCItem>>;

    // What a rebuild after a lost connection asks of the new automation
    // group: the values requested when the group was made or last set.
    struct RebuildSettings {
        int32_t updateRate = 100;
        float deadBand = 0;
        bool active = true;
        bool subscribed = false;
        int32_t timeBias = 0;
    };

    // Text of the item-ID row for a client handle that names no item.
    static constexpr const char* InvalidItemIdText = "Invalid ItemID From Server - Please ignore";

    cOPCGroup();
    // Stops the automation group's events and releases it.
    ~cOPCGroup() override;
    cOPCGroup(const cOPCGroup&) = delete;
    cOPCGroup& operator=(const cOPCGroup&) = delete;

    // Takes the automation group and its identity, sets the group's
    // subscription and starts receiving its events; a failure of the
    // subscription throws ComError to the caller.
    void SetOPCGroup(std::shared_ptr<OPCGroup> New_OPCGroupObject, const std::string& New_GroupName,
                     const std::string& New_GroupKey, int16_t GroupIndx, bool GroupSubscribed);
    void SetGroupOwner(IGroupCallback* owner) { m_owner = OwnerRef<IGroupCallback>(owner); }
    // Whether the owner receives Update on data changes, and whether that
    // Update carries the item IDs of the rows. Both start False.
    void GroupUpdates(bool New_GroupUpdates) { m_groupUpdates = New_GroupUpdates; }
    void GroupUpdatesWithItemIDs(bool New_WithItemIDs) { m_withItemIds = New_WithItemIDs; }

    // Adds an item under the smallest free client handle; ItemKey_ receives
    // "Item" and the signed-field handle. False without a report when the
    // server hands back no item. Label "Add Item".
    bool AddOPCItem(const std::string& NewOPCItemID, int16_t NewDataType, bool NewActiveState,
                    bool NewDisplayUpdated, bool NewLogged, std::string& ItemKey_,
                    const std::string& NewAlias = {}, const std::string& NewCustomTag1 = {},
                    const std::string& NewCustomTag2 = {});
    // One item for AddOPCItems: the arguments AddOPCItem takes.
    struct ItemToAdd {
        ItemToAdd(std::string itemId = {}, int16_t dataType = 0, bool active = true,
                  bool displayUpdated = true, bool logged = false, std::string alias = {},
                  std::string customTag1 = {}, std::string customTag2 = {})
            : ItemID(std::move(itemId)), DataType(dataType), Active(active),
              DisplayUpdated(displayUpdated), Logged(logged), Alias(std::move(alias)),
              CustomTag1(std::move(customTag1)), CustomTag2(std::move(customTag2))
        {
        }
        std::string ItemID;
        int16_t DataType;
        bool Active;
        bool DisplayUpdated;
        bool Logged;
        std::string Alias;
        std::string CustomTag1;
        std::string CustomTag2;
    };
    // Adds many items in as few server calls as possible: one for the active
    // items and one for the inactive ones, however many there are (over a
    // network each call is a round trip). ItemKeys receives one entry per
    // item, in order: its ItemKey, or empty text when it was not added. Each
    // item that is not added is reported as AddOPCItem reports it, under
    // "Add Item" with its own error number (the call's number when the whole
    // call failed). Items enter the group, and refusals are reported, in the
    // order given. Client handles are allocated in that order before the
    // calls; the numbers of refused items are free again afterwards.
    // Returns the number of items added.
    int32_t AddOPCItems(const std::vector<ItemToAdd>& Items, std::vector<std::string>& ItemKeys);
    // Removes the item named by ItemKey_ (its text from the first blank on).
    // A refusal by the server leaves the item in the group, puts the per-item
    // error in Error and is reported with that number. The ItemID map keeps
    // the item's entry. Label "Remove Item".
    bool RemoveOPCItem(const std::string& ItemKey_, int32_t& Error);
    // True when the server would accept the item; otherwise Error receives
    // the per-item error, unreported. Label "Validate Item".
    bool ValidateOPCItem(const std::string& DesiredOPCItemID, int16_t DesiredDataType,
                         bool DesiredActiveState, int32_t& Error);

    // Write New_ValueToWrite(i) to New_ObjectToWrite(i) for i from 1 to the
    // upper bound of New_ObjectToWrite (elements below 1 are ignored). True
    // when the call was accepted; per-item results are not examined here,
    // but a caller that wants them gets them in Errors (1 to n, 0 for an
    // accepted item). Labels "Synchronous Write Item", "Asynchronous Write
    // Item".
    bool SyncWriteOPCGroup(const OleArray<std::shared_ptr<cOPCItem>>& New_ObjectToWrite,
                           const OleArray<Variant>& New_ValueToWrite,
                           OleArray<int32_t>* Errors = nullptr);
    bool AsyncWriteOPCGroup(const OleArray<std::shared_ptr<cOPCItem>>& New_ObjectToWrite,
                            const OleArray<Variant>& New_ValueToWrite, int32_t TransactionID,
                            OleArray<int32_t>* Errors = nullptr);
    // Source 1 reads the cache, 2 the device; the values arrive later as a
    // data change carrying TransID. The cancel id, 0 after a failure. Label
    // "Asynchronous Refresh".
    int32_t AsyncRefresh(int32_t Source, int32_t TransID);

    // Settings: each passes its value through the parameter and returns success.
    bool SetGroupActiveState(bool ActiveState);
    bool GetGroupActiveState(bool& ActiveState);
    bool SetGroupSubscribed(bool Subscribed);
    bool GetGroupSubscribed(bool& Subscribed);
    bool SetGroupUpdateRate(int32_t UpdateRate);
    bool GetGroupUpdateRate(int32_t& UpdateRate);
    bool SetGroupDeadBand(float DeadBand);
    bool GetGroupDeadBand(float& DeadBand);
    bool SetGroupTimeBias(int32_t TimeBias);
    bool GetGroupTimeBias(int32_t& TimeBias);
    bool SetOPCItemsDefaultDataType(int16_t DataType);
    bool GetOPCItemsDefaultDataType(int16_t& DataType);
    bool SetOPCItemsDefaultActive(bool Active);
    bool GetOPCItemsDefaultActive(bool& Active);

    const std::string& GetGroupName() const { return m_groupName; }
    const std::string& GetGroupKey() const { return m_groupKey; }
    int16_t GetGroupIndex() const { return m_groupIndex; }
    const ItemCollection& GetOPCGroupItemsCollection() const { return m_items; }
    // The ItemKey first added for this ItemID (any letter case), or empty
    // text. Entries are never removed: after the item went, the key may name
    // a later item that reused its client handle.
    std::string GetItemKeyForItemID(const std::string& sItemID) const;

    void DisplayOPC_COM_ErrorValue(const std::string& OPC_Function, int32_t ErrorCode);

    const RebuildSettings& GetRebuildSettings() const { return m_settings; }
    void SetRebuildSettings(const RebuildSettings& Settings) { m_settings = Settings; }
    // Connection loss: stops the automation group's events and releases it
    // and every item's automation item; from then on every call that needs
    // the server fails with 0x800706BA. Items, keys and handles stay.
    void ReleaseOPCGroupForLostConnection();
    // Connection loss on a connection that comes back in place (the backend
    // keeps its group and items): the automation objects stay and keep their
    // event sink, but every call that needs the server fails with 0x800706BA
    // until ResumeOPCGroupAfterReconnect. Items removed meanwhile leave the
    // automation group when it resumes.
    void SuspendOPCGroupForLostConnection();
    void ResumeOPCGroupAfterReconnect();
    // Gives every item the bad quality of a communication failure, its last
    // value kept and Date as time stamp, through the data-change path, so
    // that owners, collection and bound properties see it.
    void MarkCommunicationLost(double Date);
    // An item the server would not take back after a reconnect.
    struct Refusal {
        std::string ItemID;
        int32_t Error = 0;
    };
    // After a reconnect: a new automation group from Groups with this
    // group's name and rebuild settings, and every item added again under
    // its client handle with its ItemID, requested type and active state.
    // Calls nobody: the refused items are returned for the caller to report
    // once the whole connection stands. Throws ComError when the group or
    // the items as a whole cannot be made (the connection failed again).
    std::vector<Refusal> RebuildOPCGroup(OPCGroups& Groups);
    bool IsConnectionLost() const { return m_connectionLost; }

    // Automation events. A data change updates every row's item in order
    // (rows with unknown client handles are skipped), then gives the owner
    // the whole change when GroupUpdates is on; a failure of one row does not
    // stop the others, and the last one reaches the owner's OPCGroupError as
    // its description only. NumItems is checked against the arrays: only the
    // rows all of them hold are handled (and given to the owner as NumItems),
    // and a count they do not bear out is the failure the owner hears of. A
    // write completion sets quality 0 on every item that failed, then tells
    // the owner.
    //
    // The owner may remove this group, or items of it, from inside any
    // callback: a group held by shared_ptr keeps itself alive until the
    // operation or event that called out has ended.
    void DataChange(int32_t TransactionID, int32_t NumItems, const OleArray<int32_t>& ClientHandles,
                    const OleArray<Variant>& ItemValues, const OleArray<int32_t>& Qualities,
                    const OleArray<double>& TimeStamps) override;
    void AsyncWriteComplete(int32_t TransactionID, int32_t NumItems,
                            const OleArray<int32_t>& ClientHandles,
                            const OleArray<int32_t>& Errors) override;

private:
    struct WriteRows;
    struct EventScope;

    OPCGroup& group();
    OPCItems& automationItems();
    // Puts an item the server added under the handle into the collection,
    // the handle index and the ItemID map. Throws when it cannot; entered
    // tells whether the item made it into the collection before that.
    void enterItem(const std::shared_ptr<OPCItem>& added, const ItemToAdd& request,
                   int32_t handle, std::string& ItemKey_, bool& entered);
    // Frees the handle of an item that is not in the group and takes back
    // from the server an item it added under it.
    void forgetItem(int32_t handle, std::optional<int32_t> serverHandle);
    // What the server said to one item of AddOPCItems.
    struct AddOutcome {
        int32_t refusal = 0;
        std::optional<int32_t> serverHandle;
    };
    // One AddItems call that gives kept items, all active or all inactive,
    // new automation items; the ones refused are added to refusals.
    void addItemsAgain(const std::vector<std::shared_ptr<cOPCItem>>& items, bool active,
                       std::vector<Refusal>& refusals);
    // One AddItems call for the items at the given positions, all active or
    // all inactive; their outcomes go to the same positions.
    void addItemsAlike(const std::vector<ItemToAdd>& items, const std::vector<size_t>& positions,
                       const std::vector<int32_t>& handles, std::vector<AddOutcome>& outcomes);
    cOPCItem* itemByHandle(int32_t clientHandle) const;
    void prefetchItem(const OleArray<int32_t>& clientHandles, int32_t row) const;
    WriteRows writeRows(const OleArray<std::shared_ptr<cOPCItem>>& objects,
                        const OleArray<Variant>& values);
    template <class Value, class Read>
    bool readSetting(const char* label, Value& out, Read read);

    std::shared_ptr<OPCGroup> m_group;
    std::shared_ptr<OPCItems> m_automationItems;
    std::string m_groupName;
    std::string m_groupKey;
    int16_t m_groupIndex = 0;
    // The items themselves, side by side in the order they were added.
    ItemSlab::Allocator<cOPCItem> m_itemStorage = ItemSlab::make<cOPCItem>();
    // Handles are dense (the smallest free number is always reused), which
    // is what the collection's slots by handle want.
    ItemCollection m_items;
    // Items removed while an event is being handled live until it ends, so
    // that the handler may hold them by plain pointer.
    int m_eventDepth = 0;
    std::vector<std::shared_ptr<cOPCItem>> m_parked;
    IndexAllocator m_handles;
    // ItemID (any letter case) -> client handle of the ItemKey first added
    // for it; add-only. It keeps the ItemID texts the items share.
    ItemIdMap m_itemIds;
    OwnerRef<IGroupCallback> m_owner;
    // The item-ID array handed to the owner by the last data change, kept
    // for the next one (see DataChange).
    OleArray<std::string> m_itemIdsScratch;
    bool m_groupUpdates = false;
    bool m_withItemIds = false;
    RebuildSettings m_settings;
    bool m_connectionLost = false;
    // Server handles of items removed while suspended.
    std::vector<int32_t> m_removedWhileSuspended;
};

}  // namespace tagwell
