// A control's life: start-up and its failure, the values a new control
// starts with, the state shared by every control of the process, what a host
// can read about the members, and the tear-down when the host window closes.

#include "XOPCFixture.h"

#include <QMetaClassInfo>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>

#include "core/MCollector.h"
#include "core/PendingMessages.h"
#include "core/cOPCServer.h"

namespace tagwell::test {
namespace {

using XOPCLifecycle = XOPCFixture;

// The defaults a fresh control reports. No message box appears during construction.
TEST_F(XOPCLifecycle, ANewControlStartsWithTheseValues)
{
    EXPECT_FALSE(control->ReceiveItemUpdateEvents());
    EXPECT_FALSE(control->ReceiveGroupUpdateEvents());
    EXPECT_EQ(control->CollectInterval(), 0);
    EXPECT_EQ(control->CollectMode(), XOPC::cmNone);
    EXPECT_TRUE(control->ShowLog());
    EXPECT_TRUE(control->ShowTree());
    EXPECT_TRUE(control->ShowToolbar());
    EXPECT_FALSE(control->ShowItemQualityAsText());
    EXPECT_TRUE(control->AllowEdit());
    EXPECT_EQ(control->CustomTag1Caption(), "");
    EXPECT_EQ(control->CustomTag2Caption(), "");
    EXPECT_FLOAT_EQ(control->Timeout(), 5.0f);
    EXPECT_EQ(collector().ServerIndex, 0);
    EXPECT_EQ(collector().GlobalItemCount, 0);
    EXPECT_TRUE(boxes.shown.empty());
}

// Qt's setProperty returns true only for declared properties, so a false result means the name is
// not a property of the control. Each value must also read back unchanged.
TEST_F(XOPCLifecycle, PropertiesAreReachableByName)
{
    struct Case {
        const char* name;
        QVariant value;
    };
    const Case cases[] = {{"ReceiveItemUpdateEvents", true}, {"ReceiveGroupUpdateEvents", true},
                          {"CollectInterval", 1500},        {"CollectMode", QVariant::fromValue(XOPC::cmItem)},
                          {"ShowItemQualityAsText", true},  {"AllowEdit", false},
                          {"CustomTag1Caption", "Plant"},   {"CustomTag2Caption", "Unit"},
                          {"Timeout", 2.5f},                {"ShowToolbar", false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(control->setProperty(c.name, c.value)) << c.name;
        EXPECT_EQ(control->property(c.name), c.value) << c.name;
    }
}

// A factory that gives no timer makes a second control show exactly one OK-only box. That control
// still adds a server, which gets ServerID 0.
TEST_F(XOPCLifecycle, WithoutATimerTheHostIsToldAndTheControlStillConfigures)
{
    XOPC::setTimerFactory([] { return std::shared_ptr<CPacetick>(); });
    XOPC bare;

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].prompt, "Check Registration of Pacetick.dll");
    EXPECT_EQ(boxes.shown[0].style, msgbox::OKOnly);
    EXPECT_EQ(bare.Timer(), nullptr);
    EXPECT_EQ(bare.AddNewServer(DemoProgId), 0);
}

// An exception from the factory is caught and handled like an empty timer: the same single prompt
// appears, and there is no timer.
TEST_F(XOPCLifecycle, ATimerThatFailsToBeMadeCountsAsNone)
{
    XOPC::setTimerFactory([]() -> std::shared_ptr<CPacetick> { throw std::runtime_error("no"); });
    XOPC bare;

    EXPECT_EQ(boxes.prompts(), std::vector<std::string>{"Check Registration of Pacetick.dll"});
    EXPECT_EQ(bare.Timer(), nullptr);
}

// Making another control clears the active collection, the stored updates and the pending
// messages. The collection mode is shared, not reset: the second control reads cmAll, and its
// change shows on the first.
TEST_F(XOPCLifecycle, ASecondControlResetsTheSharedCollectionState)
{
    control->setCollectInterval(1000);
    control->setCollectMode(cmAll);
    ASSERT_TRUE(control->StartCollectionUpdates());
    MCollector::AppendAllUpdate("a", "b", Variant(1.0), 0, 192);
    PendingMessages::Append("waiting");

    XOPC second;

    EXPECT_FALSE(MCollector::CollectionActive());
    EXPECT_EQ(MCollector::AllUpdatesCount(), 0);
    EXPECT_EQ(PendingMessages::Count(), 0u);
    EXPECT_EQ(second.CollectMode(), XOPC::cmAll);
    second.setCollectMode(cmItem);
    EXPECT_EQ(control->CollectMode(), XOPC::cmItem);
}

TEST_F(XOPCLifecycle, ClosingTheHostWindowTearsDownOnce)
{
    const qint16 server = addServer();
    addItem(server, addGroup(server), Ramp1);
    ASSERT_TRUE(control->StartDisplayUpdate(250));
    std::weak_ptr<CPacetick> timer = control->Timer();
    QSignalSpy info(control, &XOPC::Information);

    // Close, show again, close again. The single "Display update terminated" shows that the second
    // close does no second tear-down. The expired weak pointer shows that nothing still holds the
    // timer.
    host->close();
    host->show();
    host->close();

    EXPECT_EQ(firstArguments(info), QStringList{"Display update terminated"});
    EXPECT_EQ(control->Collector(), nullptr);
    EXPECT_EQ(control->Timer(), nullptr);
    EXPECT_TRUE(timer.expired());
    EXPECT_EQ(demo().connectionCount(), 0);
}

TEST_F(XOPCLifecycle, AControlMovedToAnotherWindowWatchesOnlyThatWindow)
{
    addServer();
    auto second = std::make_unique<QWidget>();
    // After it is moved, the control is a child of the second window, so destroying the first
    // window leaves it running. Closing the second window tears it down.
    control->setParent(second.get());
    control->show();
    second->show();

    host.reset();
    EXPECT_NE(control->Collector(), nullptr) << "the first window no longer concerns it";
    EXPECT_EQ(demo().connectionCount(), 1);

    second->close();
    EXPECT_EQ(control->Collector(), nullptr);
    EXPECT_EQ(demo().connectionCount(), 0);
}

TEST_F(XOPCLifecycle, AfterTearDownEveryMethodGivesItsFailureValue)
{
    const qint16 server = addServer();
    const QString group = addGroup(server);
    const QString item = addItem(server, group, "SimulatePLC.BOOL.Out1");
    // Called directly. Afterwards each method returns its failure value: -1 for a ServerID, an
    // empty key, false, or 0 for RefreshGroupAsync. The void methods must simply return, and the
    // collector stays null.
    control->TearDown();

    auto keys = OleArray<std::string>::oneBased({item.toStdString()});
    auto values = OleArray<Variant>::oneBased({Variant(true)});
    EXPECT_EQ(control->AddNewServer(DemoProgId), -1);
    EXPECT_EQ(control->AddNewGroup("G", 100, 0, true, true, server), "");
    EXPECT_EQ(control->AddNewItem(server, group, Ramp1, 0, true), "");
    EXPECT_FALSE(control->StartDisplayUpdate(250));
    EXPECT_FALSE(control->StartCollectionUpdates());
    EXPECT_FALSE(control->StartStateWatch());
    EXPECT_FALSE(control->WriteItem(server, group, item, Variant(true)));
    EXPECT_FALSE(control->WriteGroupSynchronous(server, group, keys, values));
    EXPECT_FALSE(control->WriteGroupAsynchronous(server, group, keys, values, 1));
    EXPECT_EQ(control->RefreshGroupAsync(1, 0), 0);
    EXPECT_FALSE(control->OpenItemPlot());
    control->DisconnectAll();
    control->StopDisplayUpdate();
    control->StopCollectionUpdates();
    control->RefreshItemList();
    control->RaiseBatchEvents();
    control->CheckServerState();
    control->ShowGroupItems();
    EXPECT_EQ(control->Collector(), nullptr);
}

TEST_F(XOPCLifecycle, DestroyingTheControlDisconnectsItsServers)
{
    addServer();
    ASSERT_EQ(demo().connectionCount(), 1);

    delete control;
    // Cleared because the control is already gone when the fixture's TearDown destroys the host.
    control = nullptr;

    EXPECT_EQ(demo().connectionCount(), 0);
}

TEST_F(XOPCLifecycle, MembersCarryTheirDispatchIdsAndHelpStrings)
{
    const QMetaObject* meta = control->metaObject();
    // Reads a class info entry by name; a missing entry gives an empty string.
    const auto info = [meta](const QString& name) {
        const int i = meta->indexOfClassInfo(name.toUtf8().constData());
        return i < 0 ? QString() : QString::fromUtf8(meta->classInfo(i).value());
    };
    EXPECT_EQ(info("DispId:AddNewServer"), "0x6003004c");
    EXPECT_EQ(info("DispId:WriteGroupAsynchronous"), "0x60030061");
    EXPECT_EQ(info("DispId:About"), "-552");
    EXPECT_EQ(info("Help:About"), "Shows the about box. ");
    EXPECT_EQ(info("DispId:Font"), "0x6803000c");
    EXPECT_EQ(info("ClassId"), "4949ed94-6724-4395-847e-e90650947bfb");

    const char* events[] = {"ServerAdded",    "ServerShutdown", "GroupAdded",   "ItemAdded",
                            "BatchItemUpdate", "BatchAllUpdates", "ItemTagsEdited", "OPCError",
                            "Information",    "GroupDataUpdate", "ItemDataUpdate"};
    // Event DispIds count from 1 in the listed order: ServerAdded is 1 and ItemDataUpdate is 11.
    // Each event must also have help text and a signal of that name.
    int dispId = 1;
    for (const char* event : events) {
        EXPECT_EQ(info(QString("DispId:") + event), QString::number(dispId++)) << event;
        EXPECT_FALSE(info(QString("Help:") + event).isEmpty()) << event;
        bool found = false;
        // Starts at methodOffset so that only signals declared by the control itself count, not
        // those of its Qt base classes.
        for (int m = meta->methodOffset(); m < meta->methodCount(); ++m)
            found |= meta->method(m).methodType() == QMetaMethod::Signal && meta->method(m).name() == event;
        EXPECT_TRUE(found) << event;
    }
}

TEST_F(XOPCLifecycle, MethodsCanBeCalledByTheMetaObject)
{
    qint16 id = -1;
    // The second argument is an empty string. The first server added gets ServerID 0.
    ASSERT_TRUE(QMetaObject::invokeMethod(control, "AddNewServer", Q_RETURN_ARG(qint16, id),
                                          Q_ARG(QString, DemoProgId), Q_ARG(QString, "")));
    EXPECT_EQ(id, 0);

    // Every method of the interface is there by name.
    const QMetaObject* meta = control->metaObject();
    for (const char* name : {"AddNewServer", "AddNewGroup", "AddNewItem", "StartDisplayUpdate",
                             "StartCollectionUpdates", "StopDisplayUpdate", "StopCollectionUpdates",
                             "DisconnectAll", "LoadConfig", "RefreshGroupAsync", "WriteItem",
                             "WriteGroupSynchronous", "WriteGroupAsynchronous", "WriteConfig", "About"}) {
        bool found = false;
        for (int m = meta->methodOffset(); m < meta->methodCount(); ++m)
            found |= meta->method(m).methodType() == QMetaMethod::Method && meta->method(m).name() == name;
        EXPECT_TRUE(found) << name;
    }
}

TEST_F(XOPCLifecycle, GroupWritesByNameChangeTheCallersKeysLikeTheDirectCall)
{
    const qint16 server = addServer();
    const QString group = addGroup(server);
    const QString key = addItem(server, group, "SimulatePLC.BOOL.Out1");
    auto keys = OleArray<std::string>::oneBased({"SimulatePLC.BOOL.Out1"});
    const auto values = OleArray<Variant>::oneBased({Variant(true)});

    bool written = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(
        control, "WriteGroupAsynchronous", Q_RETURN_ARG(bool, written), Q_ARG(qint32, server),
        Q_ARG(QString, group), Q_ARG(tagwell::OleArray<std::string>&, keys),
        Q_ARG(tagwell::OleArray<tagwell::Variant>, values), Q_ARG(qint32, 7)));
    EXPECT_TRUE(written);
    // The asynchronous write takes the key array by reference, so the caller's ItemID in slot 1,
    // the first of the one-based array, is replaced by the item's key.
    EXPECT_EQ(keys[1], key.toStdString()) << "the ItemID became its key in the caller's array";

    written = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(
        control, "WriteGroupSynchronous", Q_RETURN_ARG(bool, written), Q_ARG(qint32, server),
        Q_ARG(QString, group), Q_ARG(tagwell::OleArray<std::string>, keys),
        Q_ARG(tagwell::OleArray<tagwell::Variant>, values)));
    // The synchronous call gets the array that already holds keys rather than ItemIDs.
    EXPECT_TRUE(written);
}

TEST_F(XOPCLifecycle, CollectionModeIsAnEnumerationWithItsIdentity)
{
    const QMetaObject* meta = control->metaObject();
    const int info = meta->indexOfClassInfo("CollectionModeId");
    ASSERT_GE(info, 0);
    EXPECT_STREQ(meta->classInfo(info).value(), "e37852c4-b8e1-464c-a310-1b330a96be28");

    const QMetaProperty property = meta->property(meta->indexOfProperty("CollectMode"));
    ASSERT_TRUE(property.isEnumType());
    const QMetaEnum modes = property.enumerator();
    EXPECT_STREQ(modes.name(), "CollectionMode");
    ASSERT_EQ(modes.keyCount(), 3);
    for (const auto& [key, value] : {std::pair{"cmNone", 0}, {"cmItem", 1}, {"cmAll", 2}})
        EXPECT_EQ(modes.keyToValue(key), value) << key;

    // Qt turns the key name "cmAll" into the enum's value 2. The process-wide mode changes along
    // with the property.
    ASSERT_TRUE(control->setProperty("CollectMode", "cmAll"));
    EXPECT_EQ(MCollector::GetCollectionMode(), cmAll);
    EXPECT_EQ(control->property("CollectMode").toInt(), 2);
}

TEST_F(XOPCLifecycle, AboutOpensItsBoxThroughTheDialogRunner)
{
    // The box goes through the dialog runner, so the recorder sees exactly one dialog, named
    // frmAbout.
    control->About();

    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0].objectName, "frmAbout");
}

}  // namespace
}  // namespace tagwell::test
