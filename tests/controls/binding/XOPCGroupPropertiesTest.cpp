// The binding control's settings: defaults, saving and loading, the
// indexed item settings, what a host can introspect.

#include "BindingFixture.h"

#include <QMetaClassInfo>
#include <QMetaProperty>
#include <functional>

#include "platform/qt/MemoryPropertyBag.h"

namespace tagwell::test {
namespace {

// Records every write, defaults included, in order.
class RecordingBag : public MemoryPropertyBag {
public:
    void write(const QString& key, const QVariant& value, const QVariant& defaultValue) override
    {
        order << key;
        MemoryPropertyBag::write(key, value, defaultValue);
    }
    QStringList order;
};

QString classInfo(const QObject& object, const QString& name)
{
    const QMetaObject* meta = object.metaObject();
    // Class-info names are C strings; a missing entry yields an empty QString, which the callers
    // treat as absent.
    const int index = meta->indexOfClassInfo(name.toLatin1().constData());
    return index < 0 ? QString() : QString::fromUtf8(meta->classInfo(index).value());
}

class PropertiesTest : public BindingFixture {
protected:
    // A control as a designer places it on the form: no settings of the fixture's.
    XOPCGroup* newControl(const QString& name = "XOPCGroup9")
    {
        auto* fresh = new XOPCGroup(form.get());
        fresh->setObjectName(name);
        fresh->setUserMode(false);
        // Gives the new control its initial settings, which the defaults test checks.
        fresh->InitProperties();
        return fresh;
    }
};

TEST_F(PropertiesTest, NewControlHasTheDefaultsAndSavesNothing)
{
    XOPCGroup* fresh = newControl();
    EXPECT_EQ(fresh->ServerNode(), "");
    EXPECT_EQ(fresh->ServerProgID(), "");
    EXPECT_EQ(fresh->UpdateRate(), 250);
    EXPECT_EQ(fresh->DeadBand(), 0.0f);
    EXPECT_TRUE(fresh->AutoConnect());
    EXPECT_EQ(fresh->Timeout(), 5.0f);
    EXPECT_FALSE(fresh->ReceiveGroupUpdateEvents());
    EXPECT_FALSE(fresh->ReceiveItemUpdateEvents());
    // A new control starts with one item, unbound and with scaling 1.
    EXPECT_EQ(fresh->ItemCount(), 1);
    EXPECT_EQ(fresh->BuddyScaling(1), 1.0);
    EXPECT_FALSE(fresh->Bound(1));

    MemoryPropertyBag bag;
    fresh->WriteProperties(bag);
    // Every setting is still at its default, so nothing is saved, and the key list is printed if
    // the bag turns out not empty.
    EXPECT_TRUE(bag.keys().isEmpty()) << bag.keys().join(", ").toStdString();
    // 570 twips at 15 twips per pixel is 38 pixels.
    EXPECT_EQ(fresh->size(), QSize(38, 38)) << "570 twips";
}

TEST_F(PropertiesTest, SettingsAreSavedInOrderAndLoadBackTheSame)
{
    XOPCGroup* saved = newControl();
    saved->setServerNode("PLANT7");
    saved->setServerProgID("Some.Server.2");
    saved->setDeadBand(1.5f);
    saved->setUpdateRate(500);
    saved->setAutoConnect(false);
    saved->setTimeout(2.5f);
    saved->setReceiveGroupUpdateEvents(true);
    saved->setReceiveItemUpdateEvents(true);
    OleArray<std::string> ids(1, {}), buddies(1, {}), properties(1, {});
    std::vector<Variant> flags;
    OleArray<double> scalings(1, {});
    // Even items are bound, and only item 12 gets a buddy, a property and a non-default scaling of
    // 0.5, so most per-item keys are written as defaults.
    for (int i = 1; i <= 12; ++i) {
        ids.append("Item." + std::to_string(i));
        flags.emplace_back(i % 2 == 0);
        buddies.append(i == 12 ? "lblValue(3)" : "");
        properties.append(i == 12 ? "text" : "");
        scalings.append(i == 12 ? 0.5 : 1.0);
    }
    ASSERT_TRUE(saved->AddItems(12, ids, OleArray<Variant>(1, std::move(flags)), buddies, properties, scalings));

    RecordingBag bag;
    saved->WriteProperties(bag);
    // Group settings and ItemCount come first, then five keys for each item in number order, then
    // Timeout and the two event flags.
    QStringList expectedOrder{"ServerNode", "ServerProgID", "Deadband", "UpdateRate", "AutoConnect", "ItemCount"};
    for (int i = 1; i <= 12; ++i)
        for (const char* key : {"Bound", "ItemID", "BuddyControl", "BuddyProperty", "BuddyScaling"})
            expectedOrder << key + QString::number(i);
    expectedOrder << "Timeout" << "ReceiveGroupUpdateEvents" << "ReceiveItemUpdateEvents";
    EXPECT_EQ(bag.order, expectedOrder);
    EXPECT_EQ(bag.read("ItemID12", QString()).toString(), "Item.12");
    // Item 1 is odd, so it is unbound and keeps scaling 1, and the base bag drops both as
    // defaults.
    EXPECT_FALSE(bag.contains("Bound1")) << "False is the default";
    EXPECT_FALSE(bag.contains("BuddyScaling1")) << "1 is the default";

    XOPCGroup* loaded = newControl("XOPCGroup8");
    // Loading into a second control and saving again must give the same stored values, which shows
    // that the round trip loses nothing.
    loaded->ReadProperties(bag);
    RecordingBag again;
    loaded->WriteProperties(again);
    EXPECT_EQ(again.values(), bag.values());
    EXPECT_EQ(loaded->BuddyControl(12), "lblValue(3)");
    EXPECT_EQ(loaded->BuddyScaling(12), 0.5);
    EXPECT_TRUE(loaded->Bound(12));
}

struct LoadedCountCase {
    const char* name;
    QVariant stored;
    int expected;
};

void PrintTo(const LoadedCountCase& c, std::ostream* os) { *os << c.name; }

class LoadedItemCountTest : public PropertiesTest, public ::testing::WithParamInterface<LoadedCountCase> {};

TEST_P(LoadedItemCountTest, IsBroughtIntoZeroToFifty)
{
    XOPCGroup* loaded = newControl();
    MemoryPropertyBag bag;
    bag.write("ItemCount", GetParam().stored, 1);
    bag.write("ItemID50", "Last", QString());
    loaded->ReadProperties(bag);
    EXPECT_EQ(loaded->ItemCount(), GetParam().expected);
    EXPECT_EQ(loaded->ItemID(50), GetParam().expected == 50 ? "Last" : "");
}

// 60 and 1e12 are cut to 50, -3 is raised to 0, the string "7" converts to 7, and "many" does not
// convert, so the initial count of 1 stays.
INSTANTIATE_TEST_SUITE_P(Saved, LoadedItemCountTest,
                         ::testing::Values(LoadedCountCase{"Sixty", 60, 50},
                                           LoadedCountCase{"Fifty", 50, 50},
                                           LoadedCountCase{"Seven", QString("7"), 7},
                                           LoadedCountCase{"Negative", -3, 0},
                                           LoadedCountCase{"Huge", 1e12, 50},
                                           LoadedCountCase{"NotANumber", QString("many"), 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PropertiesTest, ValuesThatDoNotConvertLeaveTheSettings)
{
    XOPCGroup* loaded = newControl();
    MemoryPropertyBag bag;
    // The stored key is "Deadband", while the accessor is DeadBand; the string "0.5" converts and
    // is loaded, unlike the other three values.
    bag.write("UpdateRate", "fast", 250);
    bag.write("AutoConnect", "perhaps", true);
    bag.write("Timeout", "soon", 5.0f);
    bag.write("Deadband", "0.5", 0.0f);
    loaded->ReadProperties(bag);
    EXPECT_EQ(loaded->UpdateRate(), 250);
    EXPECT_TRUE(loaded->AutoConnect());
    EXPECT_EQ(loaded->Timeout(), 5.0f);
    EXPECT_EQ(loaded->DeadBand(), 0.5f);
}

TEST_F(PropertiesTest, ItemCountCannotBeWritten)
{
    EXPECT_FALSE(control->metaObject()->property(control->metaObject()->indexOfProperty("ItemCount")).isWritable());
    // setProperty fails on the read-only property and leaves the count at 1.
    EXPECT_FALSE(control->setProperty("ItemCount", 3));
    EXPECT_EQ(control->ItemCount(), 1);
}

struct WriteCase {
    const char* name;
    std::function<bool(XOPCGroup&)> write;
    const char* reported;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class PropertyWriteTest : public PropertiesTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(PropertyWriteTest, StoresAndReportsTheChangeUnderItsName)
{
    QSignalSpy changed(control, &XOPCGroup::propertyChanged);
    // Each write returns whether the value reads back, and propertyChanged must fire once with the
    // reported name, which for DeadBand is "Deadband".
    EXPECT_TRUE(GetParam().write(*control));
    EXPECT_EQ(texts(changed), QStringList{GetParam().reported});
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PropertyWriteTest,
    ::testing::Values(
        WriteCase{"AutoConnect", [](XOPCGroup& c) { c.setAutoConnect(false); return !c.AutoConnect(); }, "AutoConnect"},
        WriteCase{"DeadBand", [](XOPCGroup& c) { c.setDeadBand(2); return c.DeadBand() == 2; }, "Deadband"},
        WriteCase{"ServerNode", [](XOPCGroup& c) { c.setServerNode("N"); return c.ServerNode() == "N"; }, "ServerNode"},
        WriteCase{"ServerProgID", [](XOPCGroup& c) { c.setServerProgID("P"); return c.ServerProgID() == "P"; }, "ServerProgID"},
        WriteCase{"UpdateRate", [](XOPCGroup& c) { c.setUpdateRate(7); return c.UpdateRate() == 7; }, "UpdateRate"},
        WriteCase{"Timeout", [](XOPCGroup& c) { c.setTimeout(9); return c.Timeout() == 9; }, "Timeout"},
        WriteCase{"ReceiveGroupUpdateEvents", [](XOPCGroup& c) { c.setReceiveGroupUpdateEvents(true); return c.ReceiveGroupUpdateEvents(); }, "ReceiveGroupUpdateEvents"},
        WriteCase{"ReceiveItemUpdateEvents", [](XOPCGroup& c) { c.setReceiveItemUpdateEvents(true); return c.ReceiveItemUpdateEvents(); }, "ReceiveItemUpdateEvents"},
        WriteCase{"Bound", [](XOPCGroup& c) { return c.setBound(50, true) && c.Bound(50); }, "Bound"},
        WriteCase{"BuddyProperty", [](XOPCGroup& c) { return c.setBuddyProperty(2, "value") && c.BuddyProperty(2) == "value"; }, "BuddyProperty"},
        WriteCase{"BuddyScaling", [](XOPCGroup& c) { return c.setBuddyScaling(3, 0.1) && c.BuddyScaling(3) == 0.1; }, "BuddyScaling"},
        WriteCase{"ItemID", [](XOPCGroup& c) { return c.setItemID(4, "A.B") && c.ItemID(4) == "A.B"; }, "ItemID"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PropertiesTest, ItemNumbersOutsideOneToFiftyStoreNothing)
{
    QSignalSpy changed(control, &XOPCGroup::propertyChanged);
    // 0, 51 and -1 lie outside 1 to 50: the setters return false, the getters give empty values,
    // and no change signal fires.
    for (qint16 number : {qint16(0), qint16(51), qint16(-1)}) {
        EXPECT_FALSE(control->setItemID(number, "X")) << number;
        EXPECT_FALSE(control->setBound(number, true)) << number;
        EXPECT_FALSE(control->setBuddyProperty(number, "text")) << number;
        EXPECT_FALSE(control->setBuddyScaling(number, 2)) << number;
        EXPECT_EQ(control->ItemID(number), "");
        EXPECT_FALSE(control->Bound(number));
        EXPECT_EQ(control->Quality(number), 0);
        EXPECT_TRUE(control->Value(number).isEmpty());
        EXPECT_TRUE(control->ReadItem(number).isEmpty());
        EXPECT_FALSE(control->WriteItem(number, Variant(1.0)));
    }
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(PropertiesTest, EveryMemberCarriesItsDispatchIdAndHelp)
{
    const char* members[] = {"ItemCount", "AutoConnect", "Bound", "BuddyProperty", "BuddyScaling",
                             "BuddyControl", "ItemID", "DeadBand", "ServerNode", "Disconnect", "About",
                             "ServerProgID", "UpdateRate", "AddItems", "Connect", "RefreshGroupAsync",
                             "WriteGroupAsynchronous", "WriteGroupSynchronous", "ReadItem", "WriteItem",
                             "QualityString", "Quality", "DateAndTime", "Value", "Timeout",
                             "ReceiveGroupUpdateEvents", "ReceiveItemUpdateEvents",
                             "WriteGroupAsynchronousByItemIDs", "WriteGroupSynchronousByItemIDs"};
    QStringList ids;
    for (const char* member : members) {
        const QString id = classInfo(*control, QString("DispId:") + member);
        EXPECT_FALSE(id.isEmpty()) << member;
        EXPECT_FALSE(classInfo(*control, QString("Help:") + member).isEmpty()) << member;
        // Each member's dispatch id must be new, so no two members share one.
        EXPECT_FALSE(ids.contains(id)) << member << " shares its id";
        ids << id;
    }
    const char* events[] = {"ItemUpdate", "GroupUpdate", "Connected", "Disconnected",
                            "OPCError", "ServerShutdown", "Information"};
    // Events take dispatch ids 1 to 7 in the order listed.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(classInfo(*control, QString("DispId:") + events[i]), QString::number(i + 1));
        EXPECT_FALSE(classInfo(*control, QString("Help:") + events[i]).isEmpty()) << events[i];
    }
    EXPECT_EQ(classInfo(*control, "DispId:About"), "-552");
    // Three pages, separated by semicolons, in this order.
    EXPECT_EQ(classInfo(*control, "PropertyPages"), "XOPCGroupProperties;ServerGroupProperties;About");
}

TEST_F(PropertiesTest, TheControlKeepsItsSizeAndShowsItsPictureOnlyInADesigner)
{
    control->resize(200, 100);
    // Resizing is ignored, and the control keeps its 38 by 38 pixel size.
    EXPECT_EQ(control->size(), QSize(38, 38));

    const QImage running = control->grab().toImage();
    control->setUserMode(false);
    const QImage designing = control->grab().toImage();
    EXPECT_NE(running, designing);
    // Only in designer mode does the top-left point at 12,12 differ from the point at 36,2 near
    // the top-right corner.
    EXPECT_NE(designing.pixelColor(12, 12), designing.pixelColor(36, 2)) << "a picture in the top left";
}

TEST_F(PropertiesTest, AboutShowsTheAboutBoxModally)
{
    control->About();
    // The about box opens through the fixture's dialog hook, which records its object name.
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0].objectName, "frmAbout");
}

}  // namespace
}  // namespace tagwell::test
