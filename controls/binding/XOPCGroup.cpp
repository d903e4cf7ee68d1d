/*
 * Ties up to MaxItems OPC items to other widgets of its form and passes their events on as
 * signals. Connect prepares the holder, server and group once (PrepareGroup), then adds each item
 * (AddItem) and links bound items to a buddy widget (BindItem). DropConnection undoes all this and
 * passes the objects to Release, which defers destruction while m_callbackDepth shows a callback
 * or buddy write in progress. A generation counter, raised by every drop, lets a running Connect
 * notice it was torn down. Settings are saved through a PropertyBag. Auto-connect retries on a
 * timer until every item connects or the time-out passes.
 */
#include "controls/binding/XOPCGroup.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "controls/binding/MFormControls.h"
#include "controls/binding/cBuddyControl.h"
#include "controls/binding/cItems.h"
#include "dialogs/frmAbout.h"
#include "core/MItems.h"
#include "core/OPCKeys.h"
#include "core/OPCText.h"
#include "core/cMousePointer.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"
#include "graph/Twips.h"
#include "platform/ComError.h"
#include "platform/NumberRange.h"
#include "platform/Services.h"
#include "platform/ValueText.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/PropertyBag.h"
#include "platform/qt/QtWindowHandle.h"

namespace tagwell {

namespace {

using std::chrono::milliseconds;

// This reason is given to the server object when a shutdown removes the group and disconnects the
// server.
const char* const ShutdownReason = "ServerShutdown";
// This name is shown for an unnamed control. It is also the class name that keeps other controls
// of this type out of the buddy candidates.
const char* const TypeName = "XOPCGroup";
const char* const StartUpFailureMessage =
    "XOPC could not initialise corrrectly. Check ActiveX components registration. Error number ";

// A retry is scheduled 1 ms after the previous attempt ends, because the timer is stopped during
// each attempt.
constexpr milliseconds RetryInterval{1};
// Passed as the requested data type of every item this control adds.
constexpr int16_t NativeDataType = 0;
// What an item reads as once its server has shut down.
constexpr int32_t QualityNotConnected = 8;
// Longest time-out the clock arithmetic takes: about 24 days.
constexpr double LongestTimeoutMs = 2147483647.0;

QString toQ(const std::string& text) { return QString::fromStdString(text); }
std::string toStd(const QString& text) { return text.toStdString(); }

// Runs one independent step: a failure is dropped and the caller goes on.
template <class Step>
void step(Step&& body)
{
    try {
        body();
    } catch (...) {
    }
}

namespace saved {
const QString ServerNodeKey = QStringLiteral("ServerNode");
const QString ServerProgIDKey = QStringLiteral("ServerProgID");
const QString DeadbandKey = QStringLiteral("Deadband");
const QString UpdateRateKey = QStringLiteral("UpdateRate");
const QString AutoConnectKey = QStringLiteral("AutoConnect");
const QString ItemCountKey = QStringLiteral("ItemCount");
const QString BoundKey = QStringLiteral("Bound");
const QString ItemIDKey = QStringLiteral("ItemID");
const QString BuddyControlKey = QStringLiteral("BuddyControl");
const QString BuddyPropertyKey = QStringLiteral("BuddyProperty");
const QString BuddyScalingKey = QStringLiteral("BuddyScaling");
const QString TimeoutKey = QStringLiteral("Timeout");
const QString ReceiveGroupUpdateEventsKey = QStringLiteral("ReceiveGroupUpdateEvents");
const QString ReceiveItemUpdateEventsKey = QStringLiteral("ReceiveItemUpdateEvents");

// Item settings are stored under numbered keys: itemKey("ItemID", 3) gives "ItemID3".
QString itemKey(const QString& key, int number) { return key + QString::number(number); }

// Each reader leaves the target as it is when the stored value does not
// convert.
void readText(PropertyBag& bag, const QString& key, QString& target)
{
    // canConvert keeps a stored value that cannot become text from overwriting the target.
    const QVariant v = bag.read(key, QString());
    if (v.canConvert<QString>())
        target = v.toString();
}

template <class Number>
void readNumber(PropertyBag& bag, const QString& key, Number defaultValue, Number& target)
{
    bool ok = false;
    const double number = bag.read(key, defaultValue).toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return;
    if constexpr (std::is_integral_v<Number>) {
        // An integral target takes the value only when NumberRange::rounded yields one; an empty
        // result keeps the old value.
        if (const std::optional<Number> whole = NumberRange::rounded<Number>(number))
            target = *whole;
    } else {
        target = Number(number);
    }
}

void readFlag(PropertyBag& bag, const QString& key, bool defaultValue, bool& target)
{
    // An empty optional from the bag leaves the flag as it was.
    if (const std::optional<bool> flag = bag.readFlag(key, defaultValue))
        target = *flag;
}
}  // namespace saved

}  // namespace

// ---- Item table and released objects ---------------------------------------------

struct XOPCGroup::ItemSlot {
    // The saved settings of one item, changed through the properties, AddItems and the property
    // bag.
    QString itemId;
    bool bound = false;
    QString buddyControl;
    QString buddyProperty;
    double scaling = DefaultScaling;

    // Connection state, built by Connect and cleared by DropConnection. It holds the item object,
    // its buddy link, whether the item is in the group, and whether it is fully connected (added,
    // and also bound when bound is set).
    std::shared_ptr<cOPCItem> object;
    std::shared_ptr<cBuddyControl> buddy;
    // added without connected means the item is in the group but its buddy was not found; the next
    // Connect retries only the binding.
    bool added = false;
    bool connected = false;

    // What the last read of Value, Quality, QualityString and DateAndTime gave.
    Variant lastValue;
    int32_t lastQuality = 0;
    QString lastQualityText;
    double lastTimeStamp = 0;
};

// What a disconnect lets go of. Members go in reverse order: buddies and
// items first, then the group, then the servers and their holder.
struct XOPCGroup::Released {
    std::shared_ptr<cItems> holder;
    std::shared_ptr<cOPCGroup> group;
    std::vector<std::shared_ptr<cOPCItem>> items;
    std::vector<std::shared_ptr<cBuddyControl>> buddies;
};

// Marks a call from the object layer (or a write into a buddy) in progress:
// objects that a handler lets go of meanwhile are released later.
class XOPCGroup::CallbackScope {
public:
    // Scopes nest. Each one raises m_callbackDepth and lowers it when it ends, so Release defers
    // while any of them is still running.
    explicit CallbackScope(XOPCGroup& control) : m_control(&control) { ++control.m_callbackDepth; }
    ~CallbackScope()
    {
        // The QPointer covers a handler that destroyed the control; then there is no counter left
        // to lower.
        if (m_control)
            --m_control->m_callbackDepth;
    }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    QPointer<XOPCGroup> m_control;
};

// ---- Construction ------------------------------------------------------------------

XOPCGroup::XOPCGroup(QWidget* parent) : QWidget(parent)
{
    // All MaxItems slots exist from the start, so SlotOf serves any number in range whatever
    // m_itemCount is.
    for (auto& slot : m_items)
        slot = std::make_unique<ItemSlot>();
    const int side = twips::toPixels(ControlSize);
    setFixedSize(side, side);
    StartUp();
}

void XOPCGroup::StartUp()
{
    try {
        // Starting up only marks binding active and makes an empty holder. No server is contacted
        // until Connect.
        if (!MItems::BindingActive())
            MItems::SetBindingActive(true);
        m_groupReady = false;
        m_allConnected = false;
        m_holder = std::make_shared<cItems>();
    } catch (const ComError& e) {
        Services::messageBox().show(StartUpFailureMessage + ValueText::plain(e.number()) + ", " +
                                        e.description(),
                                    msgbox::OKOnly, {});
    } catch (const std::exception& e) {
        Services::messageBox().show(StartUpFailureMessage + ValueText::plain(errors::InternalError) +
                                        ", " + e.what(),
                                    msgbox::OKOnly, {});
    }
}

XOPCGroup::~XOPCGroup()
{
    // Going away quietly: nobody is told about the disconnection.
    blockSignals(true);
    // The timer and the form watch stop first, so neither can call into the control during the
    // disconnect that follows.
    StopTimer();
    StopWatchingParentForm();
    // With signals blocked, Disconnect's Disconnected emission reaches no one; any failure is
    // dropped.
    step([&] { Disconnect(); });
    m_holder.reset();
}

XOPCGroup::ItemSlot* XOPCGroup::SlotOf(qint16 number)
{
    // Item numbers are 1-based, so number 1 is m_items[0]. Zero, negative numbers and numbers
    // above MaxItems give nullptr.
    return number >= 1 && number <= MaxItems ? m_items[size_t(number - 1)].get() : nullptr;
}

const XOPCGroup::ItemSlot* XOPCGroup::SlotOf(qint16 number) const
{
    return number >= 1 && number <= MaxItems ? m_items[size_t(number - 1)].get() : nullptr;
}

QString XOPCGroup::DisplayName() const
{
    const QString name = MFormControls::NameOf(this);
    // Example: an unnamed control shows as "XOPCGroup", and one named "grp" with Index 1 shows as
    // "grp(1)".
    return name.isEmpty() ? QString::fromLatin1(TypeName) : name;
}

// ---- Connecting ------------------------------------------------------------------

bool XOPCGroup::Connect()
{
    // A Connect reached again, for example from a modal loop inside this one, returns false at
    // once.
    if (m_connecting)
        return false;
    const QPointer<XOPCGroup> alive(this);
    // Every DropConnection raises m_generation, so a mismatch later means this connection was torn
    // down meanwhile.
    const uint64_t generation = m_generation;
    // A Disconnect from a handler, or the end of the control, ends the call.
    auto current = [&] { return alive && m_generation == generation; };
    m_connecting = true;
    bool ok = true;
    try {
        // The server and group are prepared once; later calls only add or bind the items still
        // missing.
        if (!m_groupReady)
            ok = PrepareGroup();
        if (ok && current()) {
            WatchParentForm();
            // These local copies keep the holder and group alive for the loop even if a handler
            // drops the members.
            const std::shared_ptr<cItems> holder = m_holder;
            const std::shared_ptr<cOPCGroup> group = m_group;
            for (qint16 i = 1; i <= m_itemCount && current(); ++i) {
                // Connected items are skipped, so repeated calls such as the auto-connect timer's
                // retry only what failed.
                if (m_items[size_t(i - 1)]->connected)
                    continue;
                // A failed addition ends the loop, and the items after it are not tried this
                // round.
                if (!m_items[size_t(i - 1)]->added && !AddItem(i, holder, group)) {
                    ok = false;
                    break;
                }
                if (!current())
                    break;
                ItemSlot& slot = *m_items[size_t(i - 1)];
                // An unbound item is connected once it is added. A bound item also needs its
                // buddy, and a failed binding leaves it added but unconnected while the loop goes
                // on.
                if (!slot.bound || BindItem(i)) {
                    slot.connected = true;
                    // Connected is emitted once for each item that becomes connected, not once per
                    // call.
                    emit Connected();
                }
            }
        }
    } catch (...) {
        ok = false;
    }
    // If a handler destroyed the control, no member may be touched, not even m_connecting.
    if (!alive)
        return false;
    m_connecting = false;
    // A disconnect during the call makes it fail without recomputing m_allConnected, which
    // DropConnection already cleared.
    if (m_generation != generation)
        return false;
    UpdateAllConnected();
    return ok;
}

bool XOPCGroup::PrepareGroup()
{
    const std::shared_ptr<cItems> holder = std::make_shared<cItems>();
    // The old holder and group pass through Release, which defers them inside a callback. The new
    // holder is in place before connecting, so a drop during the calls below shows as m_holder !=
    // holder.
    Release(Released{std::exchange(m_holder, holder), std::exchange(m_group, nullptr), {}, {}});
    m_itemOfHandle.clear();

    // The server key comes from the holder's running index, which is raised afterwards whether or
    // not the connection succeeded.
    const int16_t index = holder->ServerIndex;
    const std::string key = OPCKeys::ServerKey(index);
    const auto server = std::make_shared<cOPCServer>();
    if (server->ConnectOPCServer(toStd(m_serverProgID), key, index, toStd(m_serverNode))) {
        holder->Servers().add(key, server);
        holder->SelectedOPCServer = server;
        server->SetServerOwner(this);
        holder->SelectedOPCGroup.reset();
        holder->SelectedOPCItem.reset();
    }
    ++holder->ServerIndex;
    // Fails when the server did not connect, because nothing was selected, or when a callback
    // replaced the holder meanwhile.
    if (!holder->SelectedOPCServer || m_holder != holder)
        return false;

    std::string groupName;
    std::string groupKey;
    // An empty name is passed. The key that comes back in groupKey is the one used to look up the
    // group object.
    if (!server->AddOPCGroup(groupName, m_updateRate, m_deadBand, true, true, groupKey) ||
        m_holder != holder)
        return false;
    const std::shared_ptr<cOPCGroup>* added = server->GetOPCServerGroupCollection().find(groupKey);
    if (!added)
        return false;
    holder->SelectedOPCGroup = *added;
    m_group = *added;
    m_group->SetGroupOwner(this);
    // Group updates are switched on only when asked for, and without item IDs; Update then maps
    // handles to item numbers.
    if (m_receiveGroupUpdateEvents) {
        m_group->GroupUpdates(true);
        m_group->GroupUpdatesWithItemIDs(false);
    }
    m_groupReady = true;
    return true;
}

bool XOPCGroup::AddItem(qint16 number, const std::shared_ptr<cItems>& holder,
                        const std::shared_ptr<cOPCGroup>& group)
{
    if (!group || !holder)
        return false;
    const QString itemId = m_items[size_t(number - 1)]->itemId;
    std::string itemKey;
    const QPointer<XOPCGroup> alive(this);
    const bool added = group->AddOPCItem(toStd(itemId), NativeDataType, true, true, false, itemKey,
                                         ItemAlias, ItemCustomTag1, ItemCustomTag2);
    // The addition may run handlers, so a destroyed control, a failed addition and a group
    // replaced meanwhile all count as failure.
    if (!alive || !added || m_group != group)
        return false;
    ++holder->TotalItemsCount;
    // The item is the one under the key its addition returned.
    const std::optional<std::string> collectionKey = OPCKeys::CollectionKeyOfItemKey(itemKey);
    const std::shared_ptr<cOPCItem>* object =
        collectionKey ? group->GetOPCGroupItemsCollection().find(*collectionKey) : nullptr;
    // An item key with no collection key, or a key with no object, leaves the item not added.
    if (!object || !*object)
        return false;
    ItemSlot& slot = *m_items[size_t(number - 1)];
    slot.object = *object;
    slot.added = true;
    // The item's index is its client handle; mapping it to the slot number lets Update report item
    // numbers.
    m_itemOfHandle[slot.object->GetItemIndex()] = number;
    // Item events reach this control only when ReceiveItemUpdateEvents was on at the time the item
    // was added.
    if (m_receiveItemUpdateEvents)
        slot.object->SetItemOwner(this);
    return true;
}

bool XOPCGroup::BindItem(qint16 number)
{
    ItemSlot& slot = *m_items[size_t(number - 1)];
    QWidget* buddy = FindBuddy(slot.buddyControl);
    if (!buddy || !slot.object)
        return false;
    const QPointer<XOPCGroup> self(this);
    // Handed to the buddy: true raises m_callbackDepth and false lowers it, as CallbackScope does.
    // After the control is gone, it does nothing.
    auto guard = [self](bool writing) {
        if (!self)
            return;
        if (writing)
            ++self->m_callbackDepth;
        else
            --self->m_callbackDepth;
    };
    // A rebinding replaces the old buddy link, whose release waits while a callback is running.
    if (slot.buddy)
        Release(Released{{}, {}, {}, {std::move(slot.buddy)}});
    slot.buddy = std::make_shared<cBuddyControl>(buddy, guard);
    slot.object->RegisterXOPCGroupControl(slot.buddy.get(), toStd(slot.buddyProperty), slot.scaling);
    // The same window handle is later given to MItems::ParentWindowClosing when the form's window
    // closes.
    m_parentWindow = QtWindowHandle::of(FormWidget());
    MItems::RegisterParentWindow(m_parentWindow);
    return true;
}

// The first control of the form named exactly so (letter case included),
// this control left out.
QWidget* XOPCGroup::FindBuddy(const QString& name) const
{
    // An empty buddy name never matches, so a bound item without one stays unconnected.
    if (name.isEmpty())
        return nullptr;
    const QString own = DisplayName();
    for (QWidget* control : MFormControls::ControlsOf(FormWidget())) {
        const QString controlName = MFormControls::NameOf(control);
        // Skips this control and any control known by the same name, so an item cannot bind to its
        // own control.
        if (control == this || controlName == own)
            continue;
        // The comparison is exact and case-sensitive. setBuddyControl stores the candidate's own
        // spelling so that it matches here.
        if (controlName == name)
            return control;
    }
    return nullptr;
}

bool XOPCGroup::UpdateAllConnected()
{
    bool all = true;
    // Only the first m_itemCount slots count; with a count of 0 the control counts as all
    // connected.
    for (qint16 i = 1; i <= m_itemCount; ++i)
        all = all && m_items[size_t(i - 1)]->connected;
    m_allConnected = all;
    return all;
}

void XOPCGroup::Disconnect()
{
    try {
        cMousePointer busy;
        DropConnection();
    } catch (...) {
    }
    // Disconnected is emitted even when dropping the connection failed.
    emit Disconnected();
}

void XOPCGroup::DropConnection()
{
    // Raised first, so a Connect running further up the stack stops at its next check.
    ++m_generation;
    Released released;
    for (auto& slot : m_items) {
        // Buddies are detached and the group unsubscribed before any object is let go. Each step's
        // failure is dropped so the later steps still run.
        if (slot->object)
            step([&] { slot->object->DeregisterXOPCGroupControl(); });
    }
    if (m_group)
        step([&] { m_group->SetGroupSubscribed(false); });
    // A fresh empty holder replaces the old one, so the control always keeps a holder after a
    // drop.
    released.holder = std::exchange(m_holder, std::make_shared<cItems>());
    for (auto& slot : m_items) {
        if (slot->object)
            released.items.push_back(std::move(slot->object));
        if (slot->buddy)
            released.buddies.push_back(std::move(slot->buddy));
        slot->object.reset();
        slot->buddy.reset();
        slot->added = false;
        slot->connected = false;
    }
    released.group = std::exchange(m_group, nullptr);
    m_itemOfHandle.clear();
    // The next Connect therefore prepares a new server and group from scratch.
    m_groupReady = false;
    m_allConnected = false;
    Release(std::move(released));
}

void XOPCGroup::Release(Released released)
{
    if (m_callbackDepth == 0)
        return;  // everything goes now, the holder's servers last added first
    // An object of the connection, or a buddy, is calling: everything stays
    // until control is back in the event loop.
    auto kept = std::make_shared<Released>(std::move(released));
    // The posted lambda keeps the objects alive until it runs on a later turn of the event loop,
    // after the callback has returned.
    Dispatcher::current().post([kept]() mutable { kept.reset(); });
}

bool XOPCGroup::AddItems(qint16 Count, const OleArray<std::string>& ItemIDs,
                         const OleArray<Variant>& ItemsBound,
                         const OleArray<std::string>& BuddyControls,
                         const OleArray<std::string>& BuddyProperties,
                         const OleArray<double>& BuddyScalings)
{
    // The count is checked before anything changes; a bad count leaves the items as they were.
    if (Count < 0 || Count > MaxItems)
        return false;
    struct Entry {
        QString itemId;
        bool bound;
        QString buddyControl;
        QString buddyProperty;
        double scaling;
    };
    std::vector<Entry> entries;
    // All arrays are read into entries first, so a failure while reading leaves the control
    // untouched. Element i of each 1-based array becomes item i.
    try {
        for (int32_t i = 1; i <= Count; ++i)
            entries.push_back({toQ(ItemIDs[i]), ItemsBound[i].toBool(), toQ(BuddyControls[i]),
                               toQ(BuddyProperties[i]), BuddyScalings[i]});
    } catch (...) {
        return false;
    }
    for (const char* name :
         {"ItemCount", "Bound", "BuddyProperty", "BuddyScaling", "BuddyControl", "ItemID"})
        MarkChanged(name);
    // The existing connection goes before the items change; the new items connect only at the next
    // Connect.
    Disconnect();
    m_itemCount = Count;
    // Slots beyond Count keep their old settings but are unused while m_itemCount leaves them out.
    for (size_t i = 0; i < entries.size(); ++i) {
        ItemSlot& slot = *m_items[i];
        slot.itemId = entries[i].itemId;
        slot.bound = entries[i].bound;
        slot.buddyControl = entries[i].buddyControl;
        slot.buddyProperty = entries[i].buddyProperty;
        slot.scaling = entries[i].scaling;
    }
    return true;
}

void XOPCGroup::About()
{
    frmAbout::Show(this);
}

// ---- Reading and writing items ---------------------------------------------------

qint32 XOPCGroup::RefreshGroupAsync(qint32 Source, qint32 TransactionID)
{
    try {
        const std::shared_ptr<cOPCGroup> group = m_group;
        // With no group the result is 0, as it is on any exception.
        return group ? group->AsyncRefresh(Source, TransactionID) : 0;
    } catch (...) {
        return 0;
    }
}

Variant XOPCGroup::ReadItem(qint16 SelectedItem)
{
    try {
        const std::shared_ptr<cOPCItem> item = ItemObject(SelectedItem);
        // ReadLive asks the item for a current value, unlike the ReadStored that Value uses.
        return item ? item->GetItemValue(cOPCItem::ReadLive) : Variant();
    } catch (...) {
        return {};
    }
}

bool XOPCGroup::WriteItem(qint16 SelectedItem, const Variant& Value)
{
    try {
        const std::shared_ptr<cOPCItem> item = ItemObject(SelectedItem);
        return item && item->SetItemValue(Value);
    } catch (...) {
        return false;
    }
}

QString XOPCGroup::QualityString(qint16 SelectedItem)
{
    ItemSlot* slot = SlotOf(SelectedItem);
    if (!slot)
        return {};
    // Each of these getters keeps what it last read. After a disconnect or a failed read it
    // returns the last result, which Shutdown overwrites for quality and its text.
    if (const std::shared_ptr<cOPCItem> item = slot->object)
        step([&] { slot->lastQualityText = toQ(item->GetItemQualityString()); });
    return slot->lastQualityText;
}

qint32 XOPCGroup::Quality(qint16 SelectedItem)
{
    ItemSlot* slot = SlotOf(SelectedItem);
    if (!slot)
        return 0;
    if (const std::shared_ptr<cOPCItem> item = slot->object)
        step([&] { slot->lastQuality = item->GetItemQuality(cOPCItem::ReadStored); });
    return slot->lastQuality;
}

double XOPCGroup::DateAndTime(qint16 SelectedItem)
{
    ItemSlot* slot = SlotOf(SelectedItem);
    if (!slot)
        return 0;
    if (const std::shared_ptr<cOPCItem> item = slot->object)
        step([&] { slot->lastTimeStamp = item->GetItemTimeStamp(cOPCItem::ReadStored); });
    return slot->lastTimeStamp;
}

Variant XOPCGroup::Value(qint16 SelectedItem)
{
    ItemSlot* slot = SlotOf(SelectedItem);
    if (!slot)
        return {};
    if (const std::shared_ptr<cOPCItem> item = slot->object)
        step([&] { slot->lastValue = item->GetItemValue(cOPCItem::ReadStored); });
    return slot->lastValue;
}

bool XOPCGroup::ItemsByNumber(const OleArray<qint32>& numbers,
                              OleArray<std::shared_ptr<cOPCItem>>& items) const
{
    // Every number must lie within 1..m_itemCount and have an added item, or the whole list fails;
    // an empty list also gives false.
    for (int32_t k = 1; k <= numbers.ubound(); ++k) {
        const qint32 number = numbers[k];
        if (number < 1 || number > m_itemCount)
            return false;
        std::shared_ptr<cOPCItem> item = m_items[size_t(number - 1)]->object;
        if (!item)
            return false;
        items.append(std::move(item));
    }
    return !items.empty();
}

bool XOPCGroup::ItemsByItemID(const OleArray<std::string>& itemIDs,
                              OleArray<std::shared_ptr<cOPCItem>>& items) const
{
    if (!m_group)
        return false;
    for (int32_t k = 1; k <= itemIDs.ubound(); ++k) {
        // Each ID is turned from its item key into a collection key and then an object; one ID not
        // in the group fails the whole list.
        const std::optional<std::string> key =
            OPCKeys::CollectionKeyOfItemKey(m_group->GetItemKeyForItemID(itemIDs[k]));
        const std::shared_ptr<cOPCItem>* item =
            key ? m_group->GetOPCGroupItemsCollection().find(*key) : nullptr;
        if (!item || !*item)
            return false;
        items.append(*item);
    }
    return !items.empty();
}

bool XOPCGroup::WriteItems(const OleArray<std::shared_ptr<cOPCItem>>& items,
                           const OleArray<Variant>& values, const qint32* asyncTransactionID)
{
    const std::shared_ptr<cOPCGroup> group = m_group;
    if (!group)
        return false;
    OleArray<int32_t> errors;
    // The synchronous and asynchronous writes differ only in this call; both fill errors for the
    // check below.
    const bool accepted =
        asyncTransactionID ? group->AsyncWriteOPCGroup(items, values, *asyncTransactionID, &errors)
                           : group->SyncWriteOPCGroup(items, values, &errors);
    if (!accepted)
        return false;
    // An item the server refused is a failed write, whatever the call said.
    return std::all_of(errors.begin(), errors.end(), [](int32_t error) { return error == 0; });
}

// Each of the four group writes first picks the items and then writes them in one call; any
// exception gives false.
bool XOPCGroup::WriteGroupSynchronous(const OleArray<qint32>& ItemIndexes,
                                      const OleArray<Variant>& Values)
{
    try {
        OleArray<std::shared_ptr<cOPCItem>> items(1, {});
        return ItemsByNumber(ItemIndexes, items) && WriteItems(items, Values, nullptr);
    } catch (...) {
        return false;
    }
}

bool XOPCGroup::WriteGroupAsynchronous(const OleArray<qint32>& ItemIndexes,
                                       const OleArray<Variant>& Values, qint32 TransactionID)
{
    try {
        OleArray<std::shared_ptr<cOPCItem>> items(1, {});
        return ItemsByNumber(ItemIndexes, items) && WriteItems(items, Values, &TransactionID);
    } catch (...) {
        return false;
    }
}

bool XOPCGroup::WriteGroupSynchronousByItemIDs(const OleArray<std::string>& ItemIDs,
                                               const OleArray<Variant>& Values)
{
    try {
        OleArray<std::shared_ptr<cOPCItem>> items(1, {});
        return ItemsByItemID(ItemIDs, items) && WriteItems(items, Values, nullptr);
    } catch (...) {
        return false;
    }
}

bool XOPCGroup::WriteGroupAsynchronousByItemIDs(const OleArray<std::string>& ItemIDs,
                                                const OleArray<Variant>& Values,
                                                qint32 TransactionID)
{
    try {
        OleArray<std::shared_ptr<cOPCItem>> items(1, {});
        return ItemsByItemID(ItemIDs, items) && WriteItems(items, Values, &TransactionID);
    } catch (...) {
        return false;
    }
}

// ---- Buddies -----------------------------------------------------------------------

QList<QWidget*> XOPCGroup::BuddyCandidates() const
{
    QList<QWidget*> candidates;
    const QString own = DisplayName();
    for (QWidget* control : MFormControls::ControlsOf(FormWidget())) {
        // Other XOPCGroup controls are never offered as buddies, and neither is this control or
        // one known by its display name.
        if (control == this || MFormControls::TypeNameOf(control) == QLatin1String(TypeName) ||
            MFormControls::NameOf(control) == own)
            continue;
        candidates << control;
    }
    return candidates;
}

QWidget* XOPCGroup::BuddyWidget(qint16 SelectedItem) const
{
    const ItemSlot* slot = SlotOf(SelectedItem);
    // Null while the item has no buddy link, that is before binding or after a disconnect.
    return slot && slot->buddy ? slot->buddy->widget() : nullptr;
}

// ---- Owner callbacks -----------------------------------------------------------------

void XOPCGroup::Shutdown(const std::string& ServerKey, const std::string& Reason)
{
    // The scope is held throughout, so DropConnection below defers releasing the server whose call
    // is still running.
    const CallbackScope scope(*this);
    step([&] {
        const std::shared_ptr<cItems> holder = m_holder;
        // A shutdown of a server that is not in the current holder changes nothing, though
        // ServerShutdown is still emitted.
        const std::shared_ptr<cOPCServer>* found = holder ? holder->Servers().find(ServerKey) : nullptr;
        if (!found || !*found)
            return;
        const std::shared_ptr<cOPCServer> server = *found;
        // The group is removed before the server disconnects, and the timer is stopped so
        // auto-connect does not reconnect straight away.
        if (m_group)
            server->RemoveOPCGroup(m_group->GetGroupKey(), ShutdownReason);
        server->DisconnectOPCServer(ShutdownReason);
        StopTimer();
        DropConnection();
        // What the items showed last is no longer good.
        for (auto& slot : m_items) {
            slot->lastQuality = QualityNotConnected;
            slot->lastQualityText = toQ(OPCText::QualityText(QualityNotConnected));
        }
    });
    // Emitted outside step, so the form hears of the shutdown even when handling it failed.
    emit ServerShutdown(toQ(Reason));
}

void XOPCGroup::OPCServerError(const std::string& ServerError)
{
    const CallbackScope scope(*this);
    emit OPCError(toQ(ServerError));
}

void XOPCGroup::Update(const std::string& /*GroupKey*/, int32_t TransactionID, int32_t NumItems,
                       const OleArray<int32_t>& ClientHandles, const OleArray<Variant>& ItemValues,
                       const OleArray<int32_t>& Qualities, const OleArray<double>& TimeStamps,
                       const OleArray<std::string>& /*ItemIDs*/)
{
    const CallbackScope scope(*this);
    // Client handles become item numbers (they are the same as long as every
    // item of a fresh group was added in order).
    OleArray<qint32> itemIndexes = ClientHandles;
    // A handle with no entry in the map passes through unchanged.
    for (qint32& handle : itemIndexes) {
        const auto it = m_itemOfHandle.find(handle);
        if (it != m_itemOfHandle.end())
            handle = it->second;
    }
    // The signal takes time stamps before qualities, the reverse of the callback's order.
    emit GroupUpdate(NumItems, itemIndexes, ItemValues, TimeStamps, Qualities, TransactionID);
}

void XOPCGroup::OPCGroupError(const std::string& GroupError)
{
    const CallbackScope scope(*this);
    emit OPCError(toQ(GroupError));
}

void XOPCGroup::AsyncWriteComplete(int32_t TransactionID)
{
    const CallbackScope scope(*this);
    emit Information(QString::fromLatin1(WriteCompleteMessage) + toQ(ValueText::plain(TransactionID)));
}

void XOPCGroup::OPCItemUpdate(const std::string& /*Alias*/, const std::string& ItemID,
                              const Variant& Value, double TimeDate, int32_t Quality)
{
    const CallbackScope scope(*this);
    emit ItemUpdate(toQ(ItemID), Value, TimeDate, Quality);
}

void XOPCGroup::OPCItemError(const std::string& ItemError)
{
    const CallbackScope scope(*this);
    emit OPCError(toQ(ItemError));
}

void XOPCGroup::ParentFormClosing()
{
    const CallbackScope scope(*this);
    // false: the window is not closing, so MItems::ParentWindowClosing is skipped and only the
    // disconnect happens.
    OnFormClosing(false);
}

// ---- Automatic connection ---------------------------------------------------------

void XOPCGroup::StartAutoConnect()
{
    // The time-out counts from this moment, not from each retry.
    m_autoConnectStart = Dispatcher::current().now();
    StartTimer();
}

void XOPCGroup::StartTimer()
{
    // Only one timer runs at a time; a second start is ignored.
    if (m_timerId != 0)
        return;
    // The dispatcher is remembered so that StopTimer stops the timer where it was started.
    m_timerDispatcher = &Dispatcher::current();
    m_timerId = m_timerDispatcher->startTimer(RetryInterval, [this] { OnTimerTick(); });
}

void XOPCGroup::StopTimer()
{
    if (m_timerId == 0)
        return;
    m_timerDispatcher->stopTimer(m_timerId);
    m_timerId = 0;
    m_timerDispatcher = nullptr;
}

void XOPCGroup::OnTimerTick()
{
    // No tick while Connect runs: it may wait in a modal box whose event
    // loop would otherwise call it again and again.
    StopTimer();
    const QPointer<XOPCGroup> alive(this);
    if (!m_allConnected)
        Connect();
    // Connect may run handlers that destroy the control. Once every item is connected, the retries
    // end.
    if (!alive || m_allConnected)
        return;
    if (TimedOut()) {
        // On time-out the error is reported once and the retries stop. A later StartAutoConnect
        // starts over.
        emit OPCError(DisplayName() + QString::fromLatin1(TimeoutMessage));
        return;
    }
    StartTimer();
}

bool XOPCGroup::TimedOut() const
{
    // Example: a Timeout of 2.5 s gives 2500 ms. 0, negative values and NaN (which fails limit >
    // 0) give 0, and anything above LongestTimeoutMs is capped.
    double limit = std::round(double(m_timeout) * 1000.0);
    if (!(limit > 0))
        limit = 0;
    limit = std::min(limit, LongestTimeoutMs);
    return Dispatcher::current().now() > m_autoConnectStart + milliseconds(int64_t(limit));
}

// ---- The host form -------------------------------------------------------------------

QWidget* XOPCGroup::FormWidget() const
{
    QWidget* form = window();
    // A control that is its own window has no form.
    return form == this ? nullptr : form;
}

void XOPCGroup::WatchParentForm()
{
    QWidget* form = FormWidget();
    // Already watching this form means nothing to do; a different form replaces the old watch.
    if (!form || form == m_parentForm)
        return;
    StopWatchingParentForm();
    m_parentForm = form;
    form->installEventFilter(this);
    // Destruction of the form without a Close event also leads to a disconnect.
    m_formDestroyed = connect(form, &QObject::destroyed, this, [this] { OnFormClosing(true); });
}

void XOPCGroup::StopWatchingParentForm()
{
    if (m_parentForm)
        m_parentForm->removeEventFilter(this);
    disconnect(m_formDestroyed);
    m_parentForm = nullptr;
}

bool XOPCGroup::eventFilter(QObject* watched, QEvent* event)
{
    // The base result is returned, so the close itself is never blocked.
    if (watched == m_parentForm && event->type() == QEvent::Close)
        OnFormClosing(true);
    return QWidget::eventFilter(watched, event);
}

// The form is asked to close, closes or goes: its buddies stop receiving
// values, and the control lets go of its connection and of the form. This
// happens once per watch; a later Connect watches the form again.
void XOPCGroup::OnFormClosing(bool windowClosing)
{
    StopWatchingParentForm();
    StopTimer();
    if (windowClosing)
        step([&] { MItems::ParentWindowClosing(m_parentWindow); });
    Disconnect();
}

// ---- Properties ------------------------------------------------------------------------

void XOPCGroup::MarkChanged(const char* name) { emit propertyChanged(QString::fromLatin1(name)); }

// Each setter only stores the value and reports the change. A connection already made keeps its
// settings until the next Disconnect and Connect.
void XOPCGroup::setAutoConnect(bool value)
{
    m_autoConnect = value;
    MarkChanged("AutoConnect");
}

void XOPCGroup::setDeadBand(float value)
{
    m_deadBand = value;
    MarkChanged("Deadband");
}

void XOPCGroup::setServerNode(const QString& value)
{
    m_serverNode = value;
    MarkChanged("ServerNode");
}

void XOPCGroup::setServerProgID(const QString& value)
{
    m_serverProgID = value;
    MarkChanged("ServerProgID");
}

void XOPCGroup::setUpdateRate(qint32 value)
{
    m_updateRate = value;
    MarkChanged("UpdateRate");
}

void XOPCGroup::setTimeout(float value)
{
    m_timeout = value;
    MarkChanged("Timeout");
}

void XOPCGroup::setReceiveGroupUpdateEvents(bool value)
{
    m_receiveGroupUpdateEvents = value;
    MarkChanged("ReceiveGroupUpdateEvents");
}

void XOPCGroup::setReceiveItemUpdateEvents(bool value)
{
    m_receiveItemUpdateEvents = value;
    MarkChanged("ReceiveItemUpdateEvents");
}

bool XOPCGroup::Bound(qint16 SelectedItem) const
{
    const ItemSlot* slot = SlotOf(SelectedItem);
    return slot && slot->bound;
}

bool XOPCGroup::setBound(qint16 SelectedItem, bool value)
{
    ItemSlot* slot = SlotOf(SelectedItem);
    if (!slot)
        return false;
    slot->bound = value;
    MarkChanged("Bound");
    return true;
}

QString XOPCGroup::BuddyProperty(qint16 SelectedItem) const
{
    const ItemSlot* slot = SlotOf(SelectedItem);
    return slot ? slot->buddyProperty : QString();
}

bool XOPCGroup::setBuddyProperty(qint16 SelectedItem, const QString& value)
{
    ItemSlot* slot = SlotOf(SelectedItem);
    if (!slot)
        return false;
    slot->buddyProperty = value;
    MarkChanged("BuddyProperty");
    return true;
}

double XOPCGroup::BuddyScaling(qint16 SelectedItem) const
{
    const ItemSlot* slot = SlotOf(SelectedItem);
    return slot ? slot->scaling : 0;
}

bool XOPCGroup::setBuddyScaling(qint16 SelectedItem, double value)
{
    ItemSlot* slot = SlotOf(SelectedItem);
    if (!slot)
        return false;
    slot->scaling = value;
    MarkChanged("BuddyScaling");
    return true;
}

QString XOPCGroup::ItemID(qint16 SelectedItem) const
{
    const ItemSlot* slot = SlotOf(SelectedItem);
    return slot ? slot->itemId : QString();
}

bool XOPCGroup::setItemID(qint16 SelectedItem, const QString& value)
{
    ItemSlot* slot = SlotOf(SelectedItem);
    if (!slot)
        return false;
    slot->itemId = value;
    MarkChanged("ItemID");
    return true;
}

QString XOPCGroup::BuddyControl(qint16 SelectedItem) const
{
    const ItemSlot* slot = SlotOf(SelectedItem);
    return slot ? slot->buddyControl : QString();
}

bool XOPCGroup::setBuddyControl(qint16 SelectedItem, const QString& value)
{
    ItemSlot* slot = SlotOf(SelectedItem);
    if (!slot)
        return false;
    // Only a buddy candidate's name is accepted, matched without regard to letter case, and the
    // candidate's exact spelling is stored. An unknown name changes nothing and gives false.
    for (QWidget* candidate : BuddyCandidates()) {
        const QString name = MFormControls::NameOf(candidate);
        if (name.compare(value, Qt::CaseInsensitive) == 0) {
            slot->buddyControl = name;
            MarkChanged("BuddyControl");
            return true;
        }
    }
    return false;
}

bool XOPCGroup::ItemAdded(qint16 SelectedItem) const
{
    const ItemSlot* slot = SlotOf(SelectedItem);
    return slot && slot->added;
}

bool XOPCGroup::ItemConnected(qint16 SelectedItem) const
{
    const ItemSlot* slot = SlotOf(SelectedItem);
    return slot && slot->connected;
}

std::shared_ptr<cOPCItem> XOPCGroup::ItemObject(qint16 SelectedItem) const
{
    const ItemSlot* slot = SlotOf(SelectedItem);
    return slot ? slot->object : nullptr;
}

void XOPCGroup::setUserMode(bool userMode)
{
    m_userMode = userMode;
    // Repainting is needed because the picture appears only outside user mode.
    update();
}

// ---- Saved properties ----------------------------------------------------------------

void XOPCGroup::InitProperties()
{
    m_serverNode.clear();
    m_serverProgID.clear();
    m_updateRate = DefaultUpdateRate;
    m_deadBand = DefaultDeadBand;
    m_autoConnect = DefaultAutoConnect;
    m_timeout = DefaultTimeout;
    m_receiveGroupUpdateEvents = false;
    m_receiveItemUpdateEvents = false;
    m_itemCount = DefaultItemCount;
    // Only item 1's scaling and binding are set here; the other slots keep their values.
    m_items[0]->scaling = DefaultScaling;
    m_items[0]->bound = false;
}

void XOPCGroup::WriteProperties(PropertyBag& bag) const
{
    using namespace saved;
    bag.write(ServerNodeKey, m_serverNode, QString());
    bag.write(ServerProgIDKey, m_serverProgID, QString());
    bag.write(DeadbandKey, m_deadBand, DefaultDeadBand);
    bag.write(UpdateRateKey, m_updateRate, DefaultUpdateRate);
    bag.write(AutoConnectKey, m_autoConnect, DefaultAutoConnect);
    bag.write(ItemCountKey, int(m_itemCount), int(DefaultItemCount));
    // Items are saved only up to m_itemCount, under numbered keys.
    for (int i = 1; i <= m_itemCount; ++i) {
        const ItemSlot& slot = *m_items[size_t(i - 1)];
        bag.write(itemKey(BoundKey, i), slot.bound, false);
        bag.write(itemKey(ItemIDKey, i), slot.itemId, QString());
        bag.write(itemKey(BuddyControlKey, i), slot.buddyControl, QString());
        bag.write(itemKey(BuddyPropertyKey, i), slot.buddyProperty, QString());
        bag.write(itemKey(BuddyScalingKey, i), slot.scaling, DefaultScaling);
    }
    bag.write(TimeoutKey, m_timeout, DefaultTimeout);
    bag.write(ReceiveGroupUpdateEventsKey, m_receiveGroupUpdateEvents, false);
    bag.write(ReceiveItemUpdateEventsKey, m_receiveItemUpdateEvents, false);
}

void XOPCGroup::ReadProperties(PropertyBag& bag)
{
    using namespace saved;
    // Each setting is read in its own step, so one bad value does not stop the others. The form
    // watch is set up first.
    step([&] { WatchParentForm(); });
    step([&] { readNumber(bag, DeadbandKey, DefaultDeadBand, m_deadBand); });
    step([&] { readText(bag, ServerNodeKey, m_serverNode); });
    step([&] { readFlag(bag, AutoConnectKey, DefaultAutoConnect, m_autoConnect); });
    step([&] { readText(bag, ServerProgIDKey, m_serverProgID); });
    step([&] { readNumber(bag, UpdateRateKey, DefaultUpdateRate, m_updateRate); });
    step([&] {
        double count = m_itemCount;
        readNumber(bag, ItemCountKey, double(DefaultItemCount), count);
        // The count is read as a double, rounded and clamped: 3.6 becomes 4, -2 becomes 0, and
        // anything above MaxItems becomes MaxItems.
        m_itemCount = qint16(std::clamp(std::nearbyint(count), 0.0, double(MaxItems)));
    });
    // Items are read only up to the count just read.
    for (int i = 1; i <= m_itemCount; ++i) {
        ItemSlot& slot = *m_items[size_t(i - 1)];
        step([&] { readText(bag, itemKey(ItemIDKey, i), slot.itemId); });
        step([&] { readText(bag, itemKey(BuddyControlKey, i), slot.buddyControl); });
        step([&] { readText(bag, itemKey(BuddyPropertyKey, i), slot.buddyProperty); });
        step([&] { readFlag(bag, itemKey(BoundKey, i), false, slot.bound); });
        step([&] { readNumber(bag, itemKey(BuddyScalingKey, i), DefaultScaling, slot.scaling); });
    }
    step([&] { readNumber(bag, TimeoutKey, DefaultTimeout, m_timeout); });
    step([&] { readFlag(bag, ReceiveGroupUpdateEventsKey, false, m_receiveGroupUpdateEvents); });
    step([&] { readFlag(bag, ReceiveItemUpdateEventsKey, false, m_receiveItemUpdateEvents); });
    // Auto-connect starts only in user mode, only when asked for, and not while everything is
    // already connected.
    if (m_userMode && m_autoConnect && !m_allConnected)
        step([&] { StartAutoConnect(); });
}

// ---- Painting --------------------------------------------------------------------------

// In a designer: the window colour and the control's picture, a tag with a
// link to a widget. In a program the control shows nothing.
void XOPCGroup::paintEvent(QPaintEvent* /*event*/)
{
    if (m_userMode)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawing is clipped to the picture square; the rest of the control keeps the window colour.
    painter.setClipRect(0, 0, PictureSize, PictureSize);
    painter.setPen(QPen(palette().windowText(), 1.5));
    painter.setBrush(QColor(0xFF, 0xE0, 0x80));
    QPainterPath tag;
    tag.moveTo(2, 6);
    tag.lineTo(16, 6);
    tag.lineTo(22, 12);
    tag.lineTo(16, 18);
    tag.lineTo(2, 18);
    tag.closeSubpath();
    painter.drawPath(tag);
    painter.drawEllipse(QPointF(5.5, 12), 1.5, 1.5);
    painter.setBrush(QColor(0xC0, 0xD8, 0xF0));
    painter.drawRect(QRectF(14, 22, 16, 8));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(22, 12), QPointF(22, 22));
}

}  // namespace tagwell
