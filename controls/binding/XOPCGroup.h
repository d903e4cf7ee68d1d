#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/IGroupCallback.h"
#include "core/IItemCallback.h"
#include "core/IServerCallback.h"
#include "platform/Dispatcher.h"
#include "platform/OleArray.h"
#include "platform/Variant.h"
#include "platform/WindowHandle.h"
#include "platform/qt/VariantMetaTypes.h"

namespace tagwell {

class PropertyBag;
class cBuddyControl;
class cItems;
class cOPCGroup;
class cOPCItem;

// The binding control: binds up to 50 OPC items of one group to properties
// of other widgets on the same form, so that live values appear in those
// widgets without code.
//
// The host names one server (ServerNode, ServerProgID), the group's settings
// (UpdateRate, DeadBand) and, for each item i from 1 to ItemCount, its
// ItemID(i) and, when Bound(i), a buddy widget on the form (BuddyControl(i):
// its objectName, or "name(index)" for a member of a control array, see
// MFormControls.h), one of that widget's properties (BuddyProperty(i)) and a
// factor (BuddyScaling(i)). Every data change of a bound item writes the
// value, numbers multiplied by the factor, into that property.
//
//     XOPCGroup* group = new XOPCGroup(form);
//     group->setServerProgID("ICONICS.Simulator.1");
//     group->AddItems(1, ids, bound, buddies, properties, scalings);
//     group->Connect();            // or: load saved settings with AutoConnect
//
// Connecting. Connect connects the server, adds one group (named by the
// server) and then the items in order, registering each bound item with
// its buddy. A repeated Connect only does what is still missing. With
// AutoConnect, loading the saved settings at run time starts a retry timer
// (1 ms, on the owner thread's dispatcher) that calls Connect until every
// item is connected or Timeout seconds have passed; the time-out raises
// OPCError once. The timer is stopped while Connect runs, so that a Connect
// waiting in a modal box (an error hint, a host's dialog) is never entered
// again from that box's event loop.
//
// Events (signals) carry the documented arguments; ItemUpdate and
// GroupUpdate come only when ReceiveItemUpdateEvents or
// ReceiveGroupUpdateEvents was True when the group or item was connected.
//
// Failures are values: methods return False, 0 or an empty value and never
// throw; what the object layer reports arrives as OPCError. An item number
// outside 1 to 50 given to an indexed setting stores nothing and returns
// false.
//
// The host form: the control watches the window it sits in. When that
// window is asked to close (even when the close is then cancelled) or is
// destroyed, the control stops writing into buddies of that window (see
// MItems::ParentWindowClosing), disconnects and stops its retry timer. A
// later Connect registers its bindings again, which reopens the window's
// record, and watches the window again.
//
// Owner thread only.
class XOPCGroup : public QWidget,
                  public IServerCallback,
                  public IGroupCallback,
                  public IItemCallback {
    Q_OBJECT
    Q_CLASSINFO("ClassId", "7d1c5b0e-3f4a-4c61-9b2e-0f5b6a3c8d21")
    Q_CLASSINFO("InterfaceId", "3a9e6f12-8c0d-4e57-a1b3-5c7d9e2f4a60")
    Q_CLASSINFO("EventsId", "b84d2c71-6e1f-4a09-8d35-92c0f7e1b5a4")
    // The property pages a host shows for the control, in order.
    Q_CLASSINFO("PropertyPages", "XOPCGroupProperties;ServerGroupProperties;About")
    Q_CLASSINFO("Description", "A control that binds the values of OPC Items to properties of other controls on the same form.")
    Q_CLASSINFO("DispId:ItemCount", "0x68030000")
    Q_CLASSINFO("Help:ItemCount", "Returns the number of OPC Items configured in the control.")
    Q_CLASSINFO("DispId:AutoConnect", "0x68030001")
    Q_CLASSINFO("Help:AutoConnect", "Sets/Returns whether the control connects by itself when the form is loaded.")
    Q_CLASSINFO("DispId:Bound", "0x68030002")
    Q_CLASSINFO("Help:Bound", "Sets/Returns whether the value of the OPC Item is written into its buddy control.")
    Q_CLASSINFO("DispId:BuddyProperty", "0x68030003")
    Q_CLASSINFO("Help:BuddyProperty", "Sets/Returns the property of the buddy control that receives the value of the OPC Item.")
    Q_CLASSINFO("DispId:BuddyScaling", "0x68030004")
    Q_CLASSINFO("Help:BuddyScaling", "Sets/Returns the factor that numeric values are multiplied by before they are written into the buddy control.")
    Q_CLASSINFO("DispId:BuddyControl", "0x68030005")
    Q_CLASSINFO("Help:BuddyControl", "Sets/Returns the name of the control on the form that receives the value of the OPC Item.")
    Q_CLASSINFO("DispId:ItemID", "0x68030006")
    Q_CLASSINFO("Help:ItemID", "Sets/Returns the ItemID of the OPC Item.")
    Q_CLASSINFO("DispId:DeadBand", "0x68030007")
    Q_CLASSINFO("Help:DeadBand", "Sets/Returns the percentage change that an analog OPC Item must make before the OPC Server reports it.")
    Q_CLASSINFO("DispId:ServerNode", "0x68030008")
    Q_CLASSINFO("Help:ServerNode", "Sets/Returns the computer on which the OPC Server runs; empty for this computer.")
    Q_CLASSINFO("DispId:Disconnect", "0x60030009")
    Q_CLASSINFO("Help:Disconnect", "Disconnects all OPC Items, the OPC Group and the OPC Server.")
    Q_CLASSINFO("DispId:About", "-552")
    Q_CLASSINFO("Help:About", "Shows the about box. ")
    Q_CLASSINFO("DispId:ServerProgID", "0x6803000b")
    Q_CLASSINFO("Help:ServerProgID", "Sets/Returns the ProgID of the OPC Server.")
    Q_CLASSINFO("DispId:UpdateRate", "0x6803000c")
    Q_CLASSINFO("Help:UpdateRate", "Sets/Returns the update rate of the OPC Group in milliseconds.")
    Q_CLASSINFO("DispId:AddItems", "0x6003000d")
    Q_CLASSINFO("Help:AddItems", "Replaces the OPC Items of the control and their bindings. Call Connect afterwards.")
    Q_CLASSINFO("DispId:Connect", "0x6003000e")
    Q_CLASSINFO("Help:Connect", "Connects the OPC Server, the OPC Group and every OPC Item not yet connected.")
    Q_CLASSINFO("DispId:RefreshGroupAsync", "0x6003000f")
    Q_CLASSINFO("Help:RefreshGroupAsync", "Refreshes all OPC Item values of the group from the cache (1) or the device (2) and forces a GroupUpdate event.")
    Q_CLASSINFO("DispId:WriteGroupAsynchronous", "0x60030010")
    Q_CLASSINFO("Help:WriteGroupAsynchronous", "Asynchronously writes the array of values specified by Values() to the OPC Items numbered in ItemIndexes().")
    Q_CLASSINFO("DispId:WriteGroupSynchronous", "0x60030011")
    Q_CLASSINFO("Help:WriteGroupSynchronous", "Synchronously writes the array of values specified by Values() to the OPC Items numbered in ItemIndexes(). Returns True only when every OPC Item accepted its value.")
    Q_CLASSINFO("DispId:ReadItem", "0x60030012")
    Q_CLASSINFO("Help:ReadItem", "Reads the value of the OPC Item from the OPC Server.")
    Q_CLASSINFO("DispId:WriteItem", "0x60030013")
    Q_CLASSINFO("Help:WriteItem", "Writes a value to the OPC Item.")
    Q_CLASSINFO("DispId:QualityString", "0x68030014")
    Q_CLASSINFO("Help:QualityString", "Returns the quality of the last update of the OPC Item as text.")
    Q_CLASSINFO("DispId:Quality", "0x68030015")
    Q_CLASSINFO("Help:Quality", "Returns the quality of the last update of the OPC Item.")
    Q_CLASSINFO("DispId:DateAndTime", "0x68030016")
    Q_CLASSINFO("Help:DateAndTime", "Returns the time stamp of the last update of the OPC Item.")
    Q_CLASSINFO("DispId:Value", "0x68030017")
    Q_CLASSINFO("Help:Value", "Returns the value of the last update of the OPC Item.")
    Q_CLASSINFO("DispId:Timeout", "0x68030018")
    Q_CLASSINFO("Help:Timeout", "Sets/Returns the number of seconds the control keeps trying to connect by itself.")
    Q_CLASSINFO("DispId:ReceiveGroupUpdateEvents", "0x68030019")
    Q_CLASSINFO("Help:ReceiveGroupUpdateEvents", "Sets/Returns whether the control raises GroupUpdate events.")
    Q_CLASSINFO("DispId:ReceiveItemUpdateEvents", "0x6803001a")
    Q_CLASSINFO("Help:ReceiveItemUpdateEvents", "Sets/Returns whether the control raises ItemUpdate events.")
    Q_CLASSINFO("DispId:WriteGroupAsynchronousByItemIDs", "0x6003001b")
    Q_CLASSINFO("Help:WriteGroupAsynchronousByItemIDs", "Asynchronously writes the array of values specified by Values() to the OPC Items named in ItemIDs().")
    Q_CLASSINFO("DispId:WriteGroupSynchronousByItemIDs", "0x6003001c")
    Q_CLASSINFO("Help:WriteGroupSynchronousByItemIDs", "Synchronously writes the array of values specified by Values() to the OPC Items named in ItemIDs(). Returns True only when every OPC Item accepted its value.")
    Q_CLASSINFO("DispId:ItemUpdate", "1")
    Q_CLASSINFO("Help:ItemUpdate", "Occurs when an OPC Item data update has been received.")
    Q_CLASSINFO("DispId:GroupUpdate", "2")
    Q_CLASSINFO("Help:GroupUpdate", "Occurs when an OPC Group data update has been received.")
    Q_CLASSINFO("DispId:Connected", "3")
    Q_CLASSINFO("Help:Connected", "Occurs once for each OPC Item that has been connected.")
    Q_CLASSINFO("DispId:Disconnected", "4")
    Q_CLASSINFO("Help:Disconnected", "Occurs when the control has disconnected.")
    Q_CLASSINFO("DispId:OPCError", "5")
    Q_CLASSINFO("Help:OPCError", "Occurs when an error has been raised in an OPC object.")
    Q_CLASSINFO("DispId:ServerShutdown", "6")
    Q_CLASSINFO("Help:ServerShutdown", "Occurs when the OPC Server has been shutdown gracefully.")
    Q_CLASSINFO("DispId:Information", "7")
    Q_CLASSINFO("Help:Information", "Occurs when information is passed from the control detailing some important event(s).")

    // Read-only: items change only through AddItems (QObject::setProperty
    // on it fails).
    Q_PROPERTY(qint32 ItemCount READ ItemCount)
    Q_PROPERTY(bool AutoConnect READ AutoConnect WRITE setAutoConnect)
    // Percent.
    Q_PROPERTY(float DeadBand READ DeadBand WRITE setDeadBand)
    Q_PROPERTY(QString ServerNode READ ServerNode WRITE setServerNode)
    Q_PROPERTY(QString ServerProgID READ ServerProgID WRITE setServerProgID)
    // Milliseconds.
    Q_PROPERTY(qint32 UpdateRate READ UpdateRate WRITE setUpdateRate)
    // Seconds of automatic connection attempts.
    Q_PROPERTY(float Timeout READ Timeout WRITE setTimeout)
    Q_PROPERTY(bool ReceiveGroupUpdateEvents READ ReceiveGroupUpdateEvents WRITE setReceiveGroupUpdateEvents)
    Q_PROPERTY(bool ReceiveItemUpdateEvents READ ReceiveItemUpdateEvents WRITE setReceiveItemUpdateEvents)

public:
    static constexpr int MaxItems = 50;
    // Fixed size, twips.
    static constexpr int ControlSize = 570;
    static constexpr int PictureSize = 32;  // pixels

    // Settings of a new control.
    static constexpr qint32 DefaultUpdateRate = 250;
    static constexpr float DefaultDeadBand = 0;
    static constexpr bool DefaultAutoConnect = true;
    static constexpr float DefaultTimeout = 5;
    static constexpr qint16 DefaultItemCount = 1;
    static constexpr double DefaultScaling = 1;

    // Fixed texts of the items the control adds.
    static constexpr const char* ItemAlias = "New Item Test";
    static constexpr const char* ItemCustomTag1 = "New Tag # 1";
    static constexpr const char* ItemCustomTag2 = "New Tag # 2";
    static constexpr const char* TimeoutMessage = " failed to connect to at least one of the OPC Items.";
    static constexpr const char* WriteCompleteMessage = "Asynchronous Write Complete: Transaction ID = ";

    explicit XOPCGroup(QWidget* parent = nullptr);
    ~XOPCGroup() override;

    // ---- Methods -------------------------------------------------------

    // Connects what is still missing: the server and group when the group is
    // not ready (always with a new holder, so a failed attempt starts clean),
    // then each item from 1 to ItemCount that is not connected. An item is
    // taken by the key its addition returned. A bound item whose buddy is not
    // on the form stays unconnected and is looked for again next time.
    // Connected is raised once per item that becomes connected. True when no
    // server, group or item failed in this call; false too when called again
    // from inside a running Connect (a handler or a modal box's event loop),
    // which then does nothing.
    Q_INVOKABLE bool Connect();
    // Drops every binding, the group and the server; every item is
    // unconnected. Settings and the item table stay. Raises Disconnected.
    Q_INVOKABLE void Disconnect();
    // Replaces the item table by elements 1 to Count of the five arrays and
    // disconnects; the host calls Connect afterwards. False, with nothing
    // changed and nothing disconnected, when Count is outside 0 to 50 or an
    // array does not reach from 1 to Count or an element does not convert
    // (ItemsBound elements are Booleans, see Variant::toBool).
    bool AddItems(qint16 Count, const OleArray<std::string>& ItemIDs,
                  const OleArray<Variant>& ItemsBound, const OleArray<std::string>& BuddyControls,
                  const OleArray<std::string>& BuddyProperties,
                  const OleArray<double>& BuddyScalings);
    Q_INVOKABLE void About();
    // The group's refresh (Source 1 cache, 2 device); the values come as a
    // data change. The cancel id, 0 when it fails or there is no group.
    Q_INVOKABLE qint32 RefreshGroupAsync(qint32 Source, qint32 TransactionID = 0);
    // Writes Values(k) to the item numbered ItemIndexes(k), k from 1 to the
    // upper bound of ItemIndexes. False when an item number names no added
    // item, Values is too short, the call fails or (synchronous) any item
    // refused its value; the async form reports completion as Information.
    bool WriteGroupSynchronous(const OleArray<qint32>& ItemIndexes, const OleArray<Variant>& Values);
    bool WriteGroupAsynchronous(const OleArray<qint32>& ItemIndexes, const OleArray<Variant>& Values,
                                qint32 TransactionID);
    // The same with items named by ItemID (any letter case).
    bool WriteGroupSynchronousByItemIDs(const OleArray<std::string>& ItemIDs,
                                        const OleArray<Variant>& Values);
    bool WriteGroupAsynchronousByItemIDs(const OleArray<std::string>& ItemIDs,
                                         const OleArray<Variant>& Values, qint32 TransactionID);
    // The item's value read from the server now; empty after a failure.
    Q_INVOKABLE tagwell::Variant ReadItem(qint16 SelectedItem);
    Q_INVOKABLE bool WriteItem(qint16 SelectedItem, const tagwell::Variant& Value);
    // The item's last update. Without an item object (not connected) each
    // returns what it returned last time: empty, 0, "" and 0 at first.
    Q_INVOKABLE QString QualityString(qint16 SelectedItem);
    Q_INVOKABLE qint32 Quality(qint16 SelectedItem);
    Q_INVOKABLE double DateAndTime(qint16 SelectedItem);
    Q_INVOKABLE tagwell::Variant Value(qint16 SelectedItem);

    // The widgets of the form that can be buddies, in the form's order:
    // every control of the form except binding controls and this one.
    QList<QWidget*> BuddyCandidates() const;

    // ---- Properties ----------------------------------------------------
    //
    // Every write stores the value and raises propertyChanged with the
    // property's name ("Deadband" for DeadBand).

    qint32 ItemCount() const { return m_itemCount; }
    bool AutoConnect() const { return m_autoConnect; }
    void setAutoConnect(bool value);
    float DeadBand() const { return m_deadBand; }
    void setDeadBand(float value);
    QString ServerNode() const { return m_serverNode; }
    void setServerNode(const QString& value);
    QString ServerProgID() const { return m_serverProgID; }
    void setServerProgID(const QString& value);
    qint32 UpdateRate() const { return m_updateRate; }
    void setUpdateRate(qint32 value);
    float Timeout() const { return m_timeout; }
    void setTimeout(float value);
    bool ReceiveGroupUpdateEvents() const { return m_receiveGroupUpdateEvents; }
    void setReceiveGroupUpdateEvents(bool value);
    bool ReceiveItemUpdateEvents() const { return m_receiveItemUpdateEvents; }
    void setReceiveItemUpdateEvents(bool value);

    // Per item, numbered 1 to 50 (only 1 to ItemCount are used). Reads of a
    // number outside 1 to 50 give false, "" or 0; writes store nothing and
    // return false.
    Q_INVOKABLE bool Bound(qint16 SelectedItem) const;
    Q_INVOKABLE bool setBound(qint16 SelectedItem, bool value);
    Q_INVOKABLE QString BuddyProperty(qint16 SelectedItem) const;
    Q_INVOKABLE bool setBuddyProperty(qint16 SelectedItem, const QString& value);
    Q_INVOKABLE double BuddyScaling(qint16 SelectedItem) const;
    Q_INVOKABLE bool setBuddyScaling(qint16 SelectedItem, double value);
    Q_INVOKABLE QString ItemID(qint16 SelectedItem) const;
    Q_INVOKABLE bool setItemID(qint16 SelectedItem, const QString& value);
    Q_INVOKABLE QString BuddyControl(qint16 SelectedItem) const;
    // Stores the name of the first buddy candidate that the text names
    // without regard to letter case, in that candidate's own letter case
    // ("name(index)" for a member of a control array). False, with nothing
    // stored, when no candidate matches.
    Q_INVOKABLE bool setBuddyControl(qint16 SelectedItem, const QString& value);

    // ---- Saved properties ----------------------------------------------
    //
    // Keys, in the order they are written, each left out when it equals its
    // default:
    //
    //   ServerNode, ServerProgID         text          ""
    //   Deadband                         percent       0
    //   UpdateRate                       ms            250
    //   AutoConnect                      boolean       True
    //   ItemCount                        0 .. 50       1
    //   for i = 1 .. ItemCount: Bound<i>, ItemID<i>, BuddyControl<i>,
    //     BuddyProperty<i>, BuddyScaling<i>            False, "", "", "", 1
    //   Timeout                          seconds       5
    //   ReceiveGroupUpdateEvents, ReceiveItemUpdateEvents   boolean   False
    //
    // ("ItemID12" is the ID of item 12.)

    // The settings of a control placed on a form for the first time.
    void InitProperties();
    // Takes the window the control sits in as its host form, then reads every
    // key on its own (missing: its default; not convertible: the setting
    // stays). A stored ItemCount outside 0 to 50 is brought into that range.
    // At run time (UserMode) with AutoConnect, starts the retry timer.
    void ReadProperties(PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // Whether the control runs in a program (true, the default) or sits in a
    // designer (false): in a designer it shows its picture and never
    // connects by itself.
    bool UserMode() const { return m_userMode; }
    void setUserMode(bool userMode);

    // ---- Inspection ------------------------------------------------------

    bool GroupReady() const { return m_groupReady; }
    bool AllConnected() const { return m_allConnected; }
    bool ItemAdded(qint16 SelectedItem) const;
    bool ItemConnected(qint16 SelectedItem) const;
    // Whether the automatic connection's retry timer is running.
    bool AutoConnectRunning() const { return m_timerId != 0; }
    // The holder of the connection (servers, selection); nullptr before the
    // first Connect.
    cItems* Holder() const { return m_holder.get(); }
    std::shared_ptr<cOPCGroup> Group() const { return m_group; }
    std::shared_ptr<cOPCItem> ItemObject(qint16 SelectedItem) const;
    // The form the control watches, or nullptr.
    QWidget* ParentForm() const { return m_parentForm.data(); }
    // The buddy widget item i writes into, or nullptr.
    QWidget* BuddyWidget(qint16 SelectedItem) const;

signals:
    void ItemUpdate(const QString& ItemID, const tagwell::Variant& Value, double TimeStamp,
                    qint32 Quality);
    void GroupUpdate(qint32 Count, const tagwell::OleArray<qint32>& ItemIndexes,
                     const tagwell::OleArray<tagwell::Variant>& Value,
                     const tagwell::OleArray<double>& TimeStamp,
                     const tagwell::OleArray<qint32>& Quality, qint32 TransactionID);
    void Connected();
    void Disconnected();
    void OPCError(const QString& Description);
    void ServerShutdown(const QString& Reason);
    void Information(const QString& Report);
    // A property was written and needs saving with the host form.
    void propertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ItemSlot;
    struct Released;
    class CallbackScope;

    // Owner callbacks of the object layer.
    void Shutdown(const std::string& ServerKey, const std::string& Reason) override;
    void OPCServerError(const std::string& ServerError) override;
    void Update(const std::string& GroupKey, int32_t TransactionID, int32_t NumItems,
                const OleArray<int32_t>& ClientHandles, const OleArray<Variant>& ItemValues,
                const OleArray<int32_t>& Qualities, const OleArray<double>& TimeStamps,
                const OleArray<std::string>& ItemIDs) override;
    void OPCGroupError(const std::string& GroupError) override;
    void AsyncWriteComplete(int32_t TransactionID) override;
    void OPCItemUpdate(const std::string& Alias, const std::string& ItemID, const Variant& Value,
                       double TimeDate, int32_t Quality) override;
    void OPCItemError(const std::string& ItemError) override;
    void ParentFormClosing() override;

    // Connecting.
    bool PrepareGroup();
    bool AddItem(qint16 number, const std::shared_ptr<cItems>& holder,
                 const std::shared_ptr<cOPCGroup>& group);
    bool BindItem(qint16 number);
    QWidget* FindBuddy(const QString& name) const;
    bool UpdateAllConnected();
    // Drops bindings, items, group and holder (every slot, whatever
    // ItemCount says); the objects go at once, or once control is back in
    // the event loop when the object layer or a buddy is calling.
    void DropConnection();
    void Release(Released released);

    // Writing several items.
    bool WriteItems(const OleArray<std::shared_ptr<cOPCItem>>& items, const OleArray<Variant>& values,
                    const qint32* asyncTransactionID);
    bool ItemsByNumber(const OleArray<qint32>& numbers, OleArray<std::shared_ptr<cOPCItem>>& items) const;
    bool ItemsByItemID(const OleArray<std::string>& itemIDs,
                       OleArray<std::shared_ptr<cOPCItem>>& items) const;

    // Automatic connection.
    void StartAutoConnect();
    void StartTimer();
    void StopTimer();
    void OnTimerTick();
    bool TimedOut() const;

    // The host form.
    QWidget* FormWidget() const;
    void WatchParentForm();
    void StopWatchingParentForm();
    void OnFormClosing(bool windowClosing);

    // Items and names.
    ItemSlot* SlotOf(qint16 number);
    const ItemSlot* SlotOf(qint16 number) const;
    QString DisplayName() const;
    void MarkChanged(const char* name);
    void StartUp();

    std::array<std::unique_ptr<ItemSlot>, MaxItems> m_items;

    QString m_serverNode;
    QString m_serverProgID;
    qint32 m_updateRate = DefaultUpdateRate;
    float m_deadBand = DefaultDeadBand;
    bool m_autoConnect = DefaultAutoConnect;
    float m_timeout = DefaultTimeout;
    bool m_receiveGroupUpdateEvents = false;
    bool m_receiveItemUpdateEvents = false;
    qint16 m_itemCount = DefaultItemCount;

    std::shared_ptr<cItems> m_holder;
    std::shared_ptr<cOPCGroup> m_group;
    // Client handle -> item number, for GroupUpdate.
    std::unordered_map<int32_t, qint16> m_itemOfHandle;
    bool m_groupReady = false;
    bool m_allConnected = false;

    QPointer<QWidget> m_parentForm;
    QMetaObject::Connection m_formDestroyed;
    WindowHandle m_parentWindow = NoWindow;

    Dispatcher* m_timerDispatcher = nullptr;
    Dispatcher::TimerId m_timerId = 0;
    std::chrono::milliseconds m_autoConnectStart{0};

    bool m_userMode = true;
    bool m_connecting = false;
    // Depth of calls from the object layer and of writes into buddies.
    int m_callbackDepth = 0;
    // Grows with every Disconnect, so that a Connect can tell that a handler
    // it called disconnected meanwhile.
    uint64_t m_generation = 0;
};

}  // namespace tagwell
