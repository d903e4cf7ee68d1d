#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "automation/OPCItem.h"
#include "core/IBindableControl.h"
#include "core/IItemCallback.h"
#include "core/Trackable.h"
#include "platform/OleArray.h"
#include "platform/Variant.h"

namespace tagwell {

// One OPC item in one group. It holds the automation item, the user's
// descriptions of it, the last update it stored, its display and logging
// flags, its buffer of updates for per-item collection and an optional
// binding to a property of a control.
//
// Live reads and writes go to the automation item; a failure is reported
// once (report text, DCOM hint, the owner's OPCItemError, PendingMessages)
// and the operation returns its failure value. Stored reads never fail.
// Owner thread only.
class cOPCItem {
public:
    // Values of Desired_Mode: read the automation item now, or the stored
    // update (any mode other than ReadLive reads the stored update).
    static constexpr int16_t ReadLive = 1;
    static constexpr int16_t ReadStored = 2;

    cOPCItem();
    ~cOPCItem();
    cOPCItem(const cOPCItem&) = delete;
    cOPCItem& operator=(const cOPCItem&) = delete;

    // An ItemID text that never changes once made, shared by whoever keeps
    // it (the item, its group's ItemID map): one copy of the characters per
    // group however many hold it.
    using SharedText = std::shared_ptr<const std::string>;

    // Takes the automation item and everything the user gave the item; the
    // update buffer starts empty.
    void SetOPCItem(std::shared_ptr<OPCItem> OPCItemObject, const std::string& OPCItem_IDval,
                    int32_t OPCItemIndex, int16_t DataType, bool New_IsLogged,
                    bool New_IsDisplayUpdated, const std::string& New_ItemAlias,
                    const std::string& New_CustomTag1, const std::string& New_CustomTag2);
    // The same with an ItemID text shared with the caller (never null).
    void SetOPCItem(std::shared_ptr<OPCItem> OPCItemObject, SharedText OPCItem_IDval,
                    int32_t OPCItemIndex, int16_t DataType, bool New_IsLogged,
                    bool New_IsDisplayUpdated, const std::string& New_ItemAlias,
                    const std::string& New_CustomTag1, const std::string& New_CustomTag2);
    void SetItemOwner(IItemCallback* owner) { m_owner = OwnerRef<IItemCallback>(owner); }

    void SetItemLogged(bool Logged) { m_logged = Logged; }
    bool GetItemLogged() const { return m_logged; }
    void SetItemDisplayUpdates(bool DisplayUpdates) { m_displayUpdates = DisplayUpdates; }
    bool GetItemDisplayUpdates() const { return m_displayUpdates; }
    void SetItemAlias(const std::string& Alias) { m_alias = Alias; }
    const std::string& GetItemAlias() const { return m_alias; }
    void SetItemCustomTag1(const std::string& CustomTag1);
    const std::string& GetItemCustomTag1() const;
    void SetItemCustomTag2(const std::string& CustomTag2);
    const std::string& GetItemCustomTag2() const;
    const std::string& GetItemID() const { return *m_itemId; }
    // The ItemID text itself, for a holder that wants to keep it.
    const SharedText& GetSharedItemID() const { return m_itemId; }
    // The client handle the item was added with.
    int32_t GetItemIndex() const { return m_index; }

    // Live (ReadLive) or stored values. Failure values: empty, 0, 0, 0.
    Variant GetItemValue(int16_t Desired_Mode);
    int32_t GetItemQuality(int16_t Desired_Mode);
    double GetItemTimeStamp(int16_t Desired_Mode);
    // Live: the requested type at the server; stored: the type given at addition.
    int16_t GetItemDataType(int16_t Desired_Mode);
    // The full text of the stored quality ("Good", "Bad, Non Specific", ...).
    std::string GetItemQualityString() const;
    void SetItemQuality(int32_t New_Quality);

    // Writes synchronously through the automation item. Label "Set Item Value".
    bool SetItemValue(const Variant& Item_Value);

    // Live properties of the automation item; 0 or empty after a failure.
    int32_t GetItemClientHandle();
    int32_t GetItemServerHandle();
    int32_t GetItemAccessRights();
    int16_t GetItemCanonicalType();
    int16_t GetItemEUType();
    std::string GetItemAccessPath();
    Variant GetItemEUInfo();
    // The name of the automation item's group.
    std::string GetItemParentName();
    // False after a failure.
    bool GetItemActiveState();
    bool SetItemActiveState(bool ActiveState);

    // One update from the group, in this order:
    //  1. with DisplayUpdates on, the update is stored;
    //  2. the owner, if any, receives the stored fields (so with DisplayUpdates
    //     off it sees the last stored update, not this one);
    //  3. with Logged on while collection runs, the update is stored and
    //     appended to this item's buffer (cmItem) or to the process-wide
    //     buffer (cmAll);
    //  4. a registered control, while it exists and binding is active,
    //     receives the stored value, scaled, in its bound property.
    // A failure of the owner or of the control does not stop the other steps;
    // the last one is rethrown at the end for the group to pass on.
    void UpdateOPCItemData(const Variant& ItmVal, int32_t ItmQuality, double ItmTime);

    // Updates waiting in this item's buffer.
    int32_t GetItemUpdatesCount() const;
    // With updates waiting: the outputs receive the buffer's arrays (1 to the
    // count, in arrival order) and the buffer is emptied. With none the
    // outputs are left untouched.
    void GetAllItemUpdates(OleArray<Variant>& New_Values, OleArray<double>& New_DateTimes,
                           OleArray<int32_t>& New_Qualities);

    // Binds the item to a property of a control: every later update writes
    // the stored value times Scaling into it. The control is not owned.
    void RegisterXOPCGroupControl(IBindableControl* cControl, const std::string& PropertyName,
                                  double Scaling);
    void DeregisterXOPCGroupControl();

    // The automation item (nullptr before SetOPCItem and while the
    // connection is lost).
    OPCItem* GetOPCItemObject() { return m_item.get(); }

    // Connection loss: the automation item is released and every live call
    // fails with 0x800706BA until ReplaceOPCItem gives the item a new one.
    // Everything else of the item (stored update, settings, buffer, binding)
    // is kept.
    void ReleaseOPCItemForLostConnection();
    // Connection loss on a connection that comes back in place: the
    // automation item stays, but live calls fail as above until resumed.
    void SuspendOPCItemForLostConnection() { m_connectionLost = true; }
    void ResumeOPCItemAfterReconnect() { m_connectionLost = false; }
    void ReplaceOPCItem(std::shared_ptr<OPCItem> OPCItemObject);
    // The active state the item was added with or last set to, for a rebuild.
    bool GetItemRequestedActive() const { return m_requestedActive; }
    void SetItemRequestedActive(bool Active) { m_requestedActive = Active; }

    void DisplayOPC_COM_ErrorValue(const std::string& OPC_Function, int32_t ErrorCode);

    // Hints for a caller that will update this item soon: the first brings
    // the item's own cache lines closer, the second (once the item itself is
    // in the cache) what its fields point to, the third (once those are) the
    // characters of its ItemID. None changes anything.
    void PrefetchObject() const
    {
        const char* self = reinterpret_cast<const char*>(this);
        __builtin_prefetch(self);
        __builtin_prefetch(self + 64);
        __builtin_prefetch(self + 128);
    }
    void PrefetchReferenced() const;
    void PrefetchItemIdText() const;

private:
    struct UpdateBuffer;
    struct Binding;

    // Where the updates waiting for a take are. The first one of a batch is
    // the stored update itself (value, quality and timestamp are stored
    // before an update is collected), so it needs no room of its own and
    // sits in the cache lines every update touches anyway; it moves to the
    // buffer's arrays only when the stored update is about to change.
    enum class BufferState : uint8_t {
        Empty,     // nothing waiting
        InStored,  // one update waiting: the stored one
        InBuffer,  // one or more waiting in m_buffer's arrays
    };
    struct CustomTags;

    static const SharedText& EmptyText();
    OPCItem& automationItem();
    template <class Value, class Read>
    Value liveRead(const char* label, Value failureValue, Read read);
    void store(const Variant& value, int32_t quality, double time);
    // Moves the update waiting as the stored one (BufferState::InStored)
    // into the buffer's arrays, before the stored update changes.
    void keepStoredEntry();
    UpdateBuffer& heapBuffer();
    void notifyOwner();
    void collect(const Variant& value, int32_t quality, double time);
    void writeBoundProperty();
    // The tags' storage, made when a non-empty text is set; null while
    // the item has none and the text is empty.
    CustomTags* CustomTagsFor(const std::string& text);

    // What every update touches comes first, so that it shares few cache
    // lines: the stored update, the flags and the buffer in the first 64
    // bytes, then the owner, the binding and the texts the owner and the
    // all-items buffer receive. What updates never read comes last; what
    // most items never have (custom tags) lives apart, made on first use.
    Variant m_value;
    double m_timeStamp = 0;
    int32_t m_quality = 0;
    bool m_logged = false;
    bool m_displayUpdates = false;
    BufferState m_bufferState = BufferState::Empty;
    // Created when a second update comes before a take: an item that
    // collects one update between two takes keeps it as its stored update.
    std::unique_ptr<UpdateBuffer> m_buffer;
    OwnerRef<IItemCallback> m_owner;
    std::unique_ptr<Binding> m_binding;
    SharedText m_itemId = EmptyText();
    std::string m_alias;
    int32_t m_index = 0;
    bool m_requestedActive = true;
    bool m_connectionLost = false;
    int16_t m_dataType = 0;
    std::shared_ptr<OPCItem> m_item;
    std::unique_ptr<CustomTags> m_customTags;
};

}  // namespace tagwell
