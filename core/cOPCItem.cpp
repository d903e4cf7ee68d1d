#include "core/cOPCItem.h"

#include <exception>
#include <utility>
#include <vector>

#include "automation/OPCGroup.h"
#include "core/AutomationCall.h"
#include "core/CollectionStorage.h"
#include "core/ErrorReport.h"
#include "core/MCollector.h"
#include "core/MItems.h"
#include "core/OPCText.h"

namespace tagwell {

// The per-item collection buffer: three parallel arrays indexed from 1.
struct cOPCItem::UpdateBuffer {
    // Up to this many updates a take copies and the buffer keeps its
    // storage; more are handed over as the arrays themselves.
    static constexpr size_t KeptCapacity = 4;
    // From this many updates in one take the next batch gets room for as
    // many (see GetAllItemUpdates).
    static constexpr size_t ReservedFrom = 65536;

    OleArray<Variant> values{1, {}};
    OleArray<double> dateTimes{1, {}};
    OleArray<int32_t> qualities{1, {}};
};

namespace {

// Owner calls under way in the process, and the ItemID texts that items gave
// up meanwhile (SetOPCItem from inside a call): those are kept until the
// outermost call has returned, so that no owner's ItemID argument goes while
// it may still be read. Owner thread only, as the items are.
struct OwnerCalls {
    int depth = 0;
    std::vector<cOPCItem::SharedText> retired;
};

OwnerCalls& ownerCalls()
{
    static OwnerCalls calls;
    return calls;
}

class OwnerCallScope {
public:
    OwnerCallScope() { ++ownerCalls().depth; }
    ~OwnerCallScope()
    {
        OwnerCalls& calls = ownerCalls();
        if (--calls.depth == 0 && !calls.retired.empty())
            calls.retired.clear();
    }
    OwnerCallScope(const OwnerCallScope&) = delete;
    OwnerCallScope& operator=(const OwnerCallScope&) = delete;
};

// Makes out a 1-based copy of from.
template <class T>
void copyInto(OleArray<T>& out, const OleArray<T>& from)
{
    if (out.lbound() != 1)
        out = OleArray<T>(1, {});
    out.elements().assign(from.begin(), from.end());
}

// Makes out a 1-based array of the one element value.
template <class T>
void copyOne(OleArray<T>& out, const T& value)
{
    if (out.lbound() != 1)
        out = OleArray<T>(1, {});
    out.elements().assign(1, value);
}

// out receives the buffer's array; the buffer keeps out's storage, emptied,
// with lower bound 1.
template <class T>
void handOver(OleArray<T>& out, OleArray<T>& buffer)
{
    out = std::exchange(buffer, OleArray<T>(1, CollectionStorage::emptied(out)));
}

}  // namespace

struct cOPCItem::Binding {
    OwnerRef<IBindableControl> control;
    std::string propertyName;
    double scaling = 1;
    int32_t memberId = -1;  // not yet looked up
};

struct cOPCItem::CustomTags {
    std::string tag1;
    std::string tag2;
};

cOPCItem::cOPCItem() = default;
cOPCItem::~cOPCItem() = default;

const cOPCItem::SharedText& cOPCItem::EmptyText()
{
    static const SharedText empty = std::make_shared<const std::string>();
    return empty;
}

void cOPCItem::SetOPCItem(std::shared_ptr<OPCItem> OPCItemObject, const std::string& OPCItem_IDval,
                          int32_t OPCItemIndex, int16_t DataType, bool New_IsLogged,
                          bool New_IsDisplayUpdated, const std::string& New_ItemAlias,
                          const std::string& New_CustomTag1, const std::string& New_CustomTag2)
{
    SetOPCItem(std::move(OPCItemObject), std::make_shared<const std::string>(OPCItem_IDval),
               OPCItemIndex, DataType, New_IsLogged, New_IsDisplayUpdated, New_ItemAlias,
               New_CustomTag1, New_CustomTag2);
}

void cOPCItem::SetOPCItem(std::shared_ptr<OPCItem> OPCItemObject, SharedText OPCItem_IDval,
                          int32_t OPCItemIndex, int16_t DataType, bool New_IsLogged,
                          bool New_IsDisplayUpdated, const std::string& New_ItemAlias,
                          const std::string& New_CustomTag1, const std::string& New_CustomTag2)
{
    if (ownerCalls().depth > 0)
        ownerCalls().retired.push_back(m_itemId);
    m_item = std::move(OPCItemObject);
    m_itemId = OPCItem_IDval ? std::move(OPCItem_IDval) : EmptyText();
    m_index = OPCItemIndex;
    m_dataType = DataType;
    m_logged = New_IsLogged;
    m_displayUpdates = New_IsDisplayUpdated;
    m_alias = New_ItemAlias;
    m_customTags.reset();
    SetItemCustomTag1(New_CustomTag1);
    SetItemCustomTag2(New_CustomTag2);
    m_buffer.reset();
    m_bufferState = BufferState::Empty;
}

cOPCItem::CustomTags* cOPCItem::CustomTagsFor(const std::string& text)
{
    // Most items never get a tag: an empty text needs no storage of its own.
    if (!m_customTags && !text.empty())
        m_customTags = std::make_unique<CustomTags>();
    return m_customTags.get();
}

void cOPCItem::SetItemCustomTag1(const std::string& CustomTag1)
{
    if (CustomTags* tags = CustomTagsFor(CustomTag1))
        tags->tag1 = CustomTag1;
}

const std::string& cOPCItem::GetItemCustomTag1() const
{
    return m_customTags ? m_customTags->tag1 : *EmptyText();
}

void cOPCItem::SetItemCustomTag2(const std::string& CustomTag2)
{
    if (CustomTags* tags = CustomTagsFor(CustomTag2))
        tags->tag2 = CustomTag2;
}

const std::string& cOPCItem::GetItemCustomTag2() const
{
    return m_customTags ? m_customTags->tag2 : *EmptyText();
}

void cOPCItem::ReleaseOPCItemForLostConnection()
{
    m_item.reset();
    m_connectionLost = true;
}

void cOPCItem::ReplaceOPCItem(std::shared_ptr<OPCItem> OPCItemObject)
{
    m_item = std::move(OPCItemObject);
    m_connectionLost = false;
}

OPCItem& cOPCItem::automationItem()
{
    if (m_connectionLost)
        throw ComError(errors::RPC_S_SERVER_UNAVAILABLE_, "cOPCItem",
                       "The connection to the server is lost");
    if (!m_item)
        throw ComError(errors::ObjectVariableNotSet, "cOPCItem", "The item has no automation item");
    return *m_item;
}

template <class Value, class Read>
Value cOPCItem::liveRead(const char* label, Value failureValue, Read read)
{
    Value value = failureValue;
    if (!ReportedCall(*this, label, [&] { value = read(automationItem()); }))
        return failureValue;
    return value;
}

Variant cOPCItem::GetItemValue(int16_t Desired_Mode)
{
    if (Desired_Mode != ReadLive)
        return m_value;
    return liveRead("GetItemValue", Variant(), [](OPCItem& item) { return item.Value(); });
}

int32_t cOPCItem::GetItemQuality(int16_t Desired_Mode)
{
    if (Desired_Mode != ReadLive)
        return m_quality;
    return liveRead("GetItemQuality", int32_t(0), [](OPCItem& item) { return item.Quality(); });
}

double cOPCItem::GetItemTimeStamp(int16_t Desired_Mode)
{
    if (Desired_Mode != ReadLive)
        return m_timeStamp;
    return liveRead("GetItemTimeStamp", 0.0, [](OPCItem& item) { return item.TimeStamp(); });
}

int16_t cOPCItem::GetItemDataType(int16_t Desired_Mode)
{
    if (Desired_Mode != ReadLive)
        return m_dataType;
    return liveRead("GetItemDataType", int16_t(0),
                    [](OPCItem& item) { return item.RequestedDataType(); });
}

std::string cOPCItem::GetItemQualityString() const { return OPCText::QualityText(m_quality); }

bool cOPCItem::SetItemValue(const Variant& Item_Value)
{
    return ReportedCall(*this, "Set Item Value", [&] { automationItem().Write(Item_Value); });
}

int32_t cOPCItem::GetItemClientHandle()
{
    return liveRead("GetItemClientHandle", int32_t(0),
                    [](OPCItem& item) { return item.ClientHandle(); });
}

int32_t cOPCItem::GetItemServerHandle()
{
    return liveRead("GetItemServerHandle", int32_t(0),
                    [](OPCItem& item) { return item.ServerHandle(); });
}

int32_t cOPCItem::GetItemAccessRights()
{
    return liveRead("GetItemAccessRights", int32_t(0),
                    [](OPCItem& item) { return item.AccessRights(); });
}

int16_t cOPCItem::GetItemCanonicalType()
{
    return liveRead("GetItemCanonicalType", int16_t(0),
                    [](OPCItem& item) { return item.CanonicalDataType(); });
}

int16_t cOPCItem::GetItemEUType()
{
    return liveRead("GetItemEUType", int16_t(0), [](OPCItem& item) { return item.EUType(); });
}

std::string cOPCItem::GetItemAccessPath()
{
    return liveRead("GetItemAccessPath", std::string(),
                    [](OPCItem& item) { return item.AccessPath(); });
}

Variant cOPCItem::GetItemEUInfo()
{
    return liveRead("GetItemEUInfo", Variant(), [](OPCItem& item) { return item.EUInfo(); });
}

std::string cOPCItem::GetItemParentName()
{
    return liveRead("GetItemParentName", std::string(), [](OPCItem& item) {
        std::shared_ptr<OPCGroup> parent = item.Parent();
        if (!parent)
            throw ComError(errors::ObjectVariableNotSet, "cOPCItem", "The item's group has gone");
        return parent->Name();
    });
}

bool cOPCItem::GetItemActiveState()
{
    return liveRead("GetItemActiveState", false, [](OPCItem& item) { return item.IsActive(); });
}

bool cOPCItem::SetItemActiveState(bool ActiveState)
{
    return ReportedCall(*this, "SetItemActiveState", [&] {
        automationItem().SetIsActive(ActiveState);
        m_requestedActive = ActiveState;
    });
}

void cOPCItem::UpdateOPCItemData(const Variant& ItmVal, int32_t ItmQuality, double ItmTime)
{
    if (m_displayUpdates)
        store(ItmVal, ItmQuality, ItmTime);

    // The owner and the bound control are outside code: a failure of one
    // must not cost the collection its entry, so it is held and passed on
    // once every step has run.
    std::exception_ptr failure;
    try {
        notifyOwner();
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_logged && MCollector::CollectionActive()) {
        store(ItmVal, ItmQuality, ItmTime);
        collect(ItmVal, ItmQuality, ItmTime);
    }
    try {
        writeBoundProperty();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void cOPCItem::SetItemQuality(int32_t New_Quality)
{
    if (m_bufferState == BufferState::InStored)
        keepStoredEntry();
    m_quality = New_Quality;
}

void cOPCItem::store(const Variant& value, int32_t quality, double time)
{
    // The check stays here, on the path of every update; the move is rare.
    if (m_bufferState == BufferState::InStored)
        keepStoredEntry();
    m_value = value;
    m_quality = quality;
    m_timeStamp = time;
}

void cOPCItem::notifyOwner()
{
    // The owner gets values of its own: what it changes in the item during
    // the call (SetItemAlias, a nested update, removing the item) must not
    // change its arguments. An ItemID text never changes, and one the item
    // gives up during the call (SetOPCItem) is kept until the call returned,
    // so the item's own text is as good as a copy of its characters: it
    // costs no allocation, nor the count of a shared text (an atomic
    // operation, which would make every update wait for the memory traffic
    // of the ones before).
    if (IItemCallback* owner = MItems::ResolveOwner(m_owner)) {
        const std::string alias = m_alias;
        const Variant value = m_value;
        const OwnerCallScope scope;
        owner->OPCItemUpdate(alias, *m_itemId, value, m_timeStamp, m_quality);
    }
}

inline cOPCItem::UpdateBuffer& cOPCItem::heapBuffer()
{
    if (!m_buffer)
        m_buffer = std::make_unique<UpdateBuffer>();
    return *m_buffer;
}

void cOPCItem::keepStoredEntry()
{
    UpdateBuffer& buffer = heapBuffer();
    buffer.values.append(m_value);
    buffer.dateTimes.append(m_timeStamp);
    buffer.qualities.append(m_quality);
    m_bufferState = BufferState::InBuffer;
}

void cOPCItem::collect(const Variant& value, int32_t quality, double time)
{
    switch (MCollector::GetCollectionMode()) {
    case cmItem:
        // The update has just been stored (see UpdateOPCItemData), and the
        // one stored before, if it was waiting, has moved to the arrays.
        if (m_bufferState == BufferState::Empty) {
            m_bufferState = BufferState::InStored;
            break;
        }
        heapBuffer().values.append(value);
        m_buffer->dateTimes.append(time);
        m_buffer->qualities.append(quality);
        m_bufferState = BufferState::InBuffer;
        break;
    case cmAll:
        MCollector::AppendAllUpdate(m_alias, *m_itemId, value, time, quality);
        break;
    default:
        break;
    }
}

void cOPCItem::writeBoundProperty()
{
    if (!m_binding || !MItems::BindingActive())
        return;
    IBindableControl* control = MItems::ResolveOwner(m_binding->control);
    if (!control)
        return;
    if (m_binding->memberId < 0)
        m_binding->memberId = MItems::LookupMemberId(*control, m_binding->propertyName);
    MItems::SetBoundProperty(control, m_binding->memberId, *this, m_binding->scaling);
}

void cOPCItem::PrefetchItemIdText() const { __builtin_prefetch(m_itemId->data()); }

void cOPCItem::PrefetchReferenced() const
{
    __builtin_prefetch(m_itemId.get());
    if (m_bufferState == BufferState::InBuffer) {
        __builtin_prefetch(m_buffer->values.elements().data());
        __builtin_prefetch(m_buffer->dateTimes.elements().data());
        __builtin_prefetch(m_buffer->qualities.elements().data());
    }
}

int32_t cOPCItem::GetItemUpdatesCount() const
{
    switch (m_bufferState) {
    case BufferState::InStored:
        return 1;
    case BufferState::InBuffer:
        return int32_t(m_buffer->qualities.size());
    default:
        return 0;
    }
}

void cOPCItem::GetAllItemUpdates(OleArray<Variant>& New_Values, OleArray<double>& New_DateTimes,
                                 OleArray<int32_t>& New_Qualities)
{
    const int32_t count = GetItemUpdatesCount();
    if (count <= 0)
        return;
    if (m_bufferState == BufferState::InStored) {
        copyOne(New_Values, m_value);
        copyOne(New_DateTimes, m_timeStamp);
        copyOne(New_Qualities, m_quality);
        m_bufferState = BufferState::Empty;
        return;
    }
    UpdateBuffer& buffer = *m_buffer;
    if (size_t(count) > UpdateBuffer::KeptCapacity) {
        // The arrays themselves are handed over; the buffer starts again
        // empty in the outputs' storage, so that a caller taking into the
        // same arrays every time recycles the storage of the batch before.
        handOver(New_Values, buffer.values);
        handOver(New_DateTimes, buffer.dateTimes);
        handOver(New_Qualities, buffer.qualities);
        if (size_t(count) >= UpdateBuffer::ReservedFrom) {
            // A stream this fast fills as much again: room for it from the
            // start instead of growth by copying. Storage of this size is
            // mapped page by page as it fills, so unused room costs no memory.
            CollectionStorage::reserve(buffer.values, size_t(count));
            CollectionStorage::reserve(buffer.dateTimes, size_t(count));
            CollectionStorage::reserve(buffer.qualities, size_t(count));
        }
        m_bufferState = BufferState::Empty;
        return;
    }
    // A few updates are copied into the outputs (into their own storage
    // when they have room), so that neither the buffer nor the outputs
    // allocate again on the next update and the next take.
    copyInto(New_Values, buffer.values);
    copyInto(New_DateTimes, buffer.dateTimes);
    copyInto(New_Qualities, buffer.qualities);
    buffer.values.elements().clear();
    buffer.dateTimes.elements().clear();
    buffer.qualities.elements().clear();
    m_bufferState = BufferState::Empty;
}

void cOPCItem::RegisterXOPCGroupControl(IBindableControl* cControl, const std::string& PropertyName,
                                        double Scaling)
{
    auto binding = std::make_unique<Binding>();
    binding->control = OwnerRef<IBindableControl>(cControl);
    binding->propertyName = PropertyName;
    binding->scaling = Scaling;
    m_binding = std::move(binding);
}

void cOPCItem::DeregisterXOPCGroupControl() { m_binding.reset(); }

void cOPCItem::DisplayOPC_COM_ErrorValue(const std::string& OPC_Function, int32_t ErrorCode)
{
    ErrorReport::Report(ErrorReport::Reporter::Item, OPC_Function, ErrorCode,
                        [&](const std::string& text) {
                            if (IItemCallback* owner = MItems::ResolveOwner(m_owner))
                                owner->OPCItemError(text);
                        });
}

}  // namespace tagwell
