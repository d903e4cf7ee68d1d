// Properties of the data control as a host sees them: dispatch ids and help
// strings, what a write marks changed, saving to and reading from a property
// bag, the values of a new control, the shared collection mode; the property
// page and the About page.

#include "XOPCFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <cctype>

#include "controls/xopc/About.h"
#include "controls/xopc/XOPCProperties.h"
#include "core/MCollector.h"
#include "graph/Twips.h"
#include "platform/RecordingCursorService.h"
#include "platform/RecordingShellService.h"
#include "platform/Services.h"
#include "platform/qt/FilePropertyBag.h"
#include "platform/qt/MemoryPropertyBag.h"
#include "platform/qt/QtWindowHandle.h"

namespace tagwell::test {
namespace {

using XOPCProperty = XOPCFixture;

// A bag that remembers the order of the writes.
class RecordingBag : public MemoryPropertyBag {
public:
    // Records the key before delegating, so the order holds every write call, including writes
    // whose value equals the default and is not stored (AutoReconnect is written here but, when
    // off, does not appear in the bag's values).
    void write(const QString& key, const QVariant& value, const QVariant& defaultValue) override
    {
        order << key;
        MemoryPropertyBag::write(key, value, defaultValue);
    }
    // Keys in the order WriteProperties wrote them, duplicates kept.
    QStringList order;
};

QString classInfo(const QObject& object, const QString& name)
{
    const QMetaObject* meta = object.metaObject();
    const int index = meta->indexOfClassInfo(name.toLatin1().constData());
    return index < 0 ? QStringLiteral("<none>") : QString::fromLatin1(meta->classInfo(index).value());
}

// ---- Type information -----------------------------------------------------------

struct MemberInfo {
    // Property or method name as declared on the control; dispId is the hex dispatch id as text,
    // compared to the class-info value string.
    const char* name;
    const char* dispId;
    const char* help;
};

// The first 13 rows are properties and the last two are configuration methods; the read/write test
// below relies on that split.
const MemberInfo PropertyTable[] = {
    {"Font", "0x6803000c", "Sets/Returns the font to be used for the OPC Server and Group Tree and OPC Item List."},
    {"CollectInterval", "0x6803000b", "Set in milliseconds to determine the frequencey of collection events."},
    {"CollectMode", "0x6803000a", "Sets/Returns a value that determines whether there are to be no updates, or whether updates are to be grouped by OPC Item, or all together."},
    {"AllowEdit", "0x68030009", "Enable/disable GUI editing functions."},
    {"CustomTag1Caption", "0x68030008", "Sets/Returns the text to be displayed for the first caption related to an OPC Item."},
    {"CustomTag2Caption", "0x68030007", "Sets/Returns the text to be displayed for the first caption related to an OPC Item."},
    {"ShowItemQualityAsText", "0x68030006", "Sets/Returns a value that determines whether the OPC Item Quality will be displayed in numeric code format or in meaningful text format."},
    {"ShowLog", "0x68030005", "Sets/Returns a value that determines whether the the OPC information log will be displayed."},
    {"ShowToolbar", "0x68030004", "Sets/Returns a value that determines whether the the OPC toolbar will be displayed."},
    {"ShowTree", "0x68030003", "Sets/Returns a value that determines whether the the OPC tree will be displayed."},
    {"Timeout", "0x68030002", "Sets/Returns a value that determines the maximum duration of delay allowed in establishing an OPC connection."},
    {"ReceiveItemUpdateEvents", "0x68030001", "Sets/Returns a value that determines whether or not the client application is to receive Item Update events."},
    {"ReceiveGroupUpdateEvents", "0x68030000", "Sets/Returns a value that determines whether or not the client application is to receive Group Update events."},
    {"LoadConfig", "0x6003005b", "Loads an existing OPC configuration from a file as specified by the Path parameter."},
    {"WriteConfig", "0x60030062", "Saves the current OPC configuration to a file as specified by the Path parameter."},
};

// Each row's DispId: and Help: class-info entries must match the table exactly; the streamed
// member name labels any failure with the row it came from.
TEST_F(XOPCProperty, EveryPropertyAndConfigurationMethodCarriesItsDispatchIdAndHelpString)
{
    for (const MemberInfo& member : PropertyTable) {
        EXPECT_EQ(classInfo(*control, QString("DispId:") + member.name), member.dispId) << member.name;
        EXPECT_EQ(classInfo(*control, QString("Help:") + member.name), member.help) << member.name;
    }
}

TEST_F(XOPCProperty, EveryPropertyCanBeReadAndWrittenThroughTheMetaObject)
{
    const QMetaObject* meta = control->metaObject();
    // Only the first 13 rows are properties. A missing name gives index -1, and property(-1) is an
    // invalid QMetaProperty that is neither readable nor writable, so a missing property also
    // fails here.
    for (int i = 0; i < 13; ++i) {
        const char* name = PropertyTable[i].name;
        const QMetaProperty property = meta->property(meta->indexOfProperty(name));
        EXPECT_TRUE(property.isReadable() && property.isWritable()) << name;
    }
    // The page list is one semicolon-separated string, compared in order.
    EXPECT_EQ(classInfo(*control, "PropertyPages"), "XOPCProperties;StandardFont;About");
}

// ---- Marking changes ---------------------------------------------------------------

struct Write {
    const char* property;
    QVariant value;
    // Whether the write is expected to emit propertyChanged for that property.
    bool marks;
};

TEST_F(XOPCProperty, WritesMarkThePropertyChangedExceptTheShowFlags)
{
    // The three Show flags are the only rows expected to write without marking anything.
    const Write writes[] = {
        {"Font", QFont("Serif", 14), true},       {"CollectInterval", 1000, true},
        {"CollectMode", 1, true},                 {"AllowEdit", false, true},
        {"CustomTag1Caption", "Plant", true},     {"CustomTag2Caption", "Unit", true},
        {"ShowItemQualityAsText", true, true},    {"Timeout", 2.5f, true},
        {"ReceiveItemUpdateEvents", true, true},  {"ReceiveGroupUpdateEvents", true, true},
        {"ShowLog", false, false},                {"ShowToolbar", false, false},
        {"ShowTree", false, false},
    };
    for (const Write& w : writes) {
        // A fresh spy per write, so each row is judged on its own emissions only.
        QSignalSpy changed(control, &XOPC::propertyChanged);
        // QObject::setProperty returns true only for a declared property whose write succeeded, so
        // a misspelt name or a rejected value stops the test here.
        ASSERT_TRUE(control->setProperty(w.property, w.value)) << w.property;
        // A marking write must produce exactly one emission naming the property; a Show flag must
        // produce none.
        EXPECT_EQ(firstArguments(changed), w.marks ? QStringList{w.property} : QStringList{})
            << w.property;
    }
}

TEST_F(XOPCProperty, ToolbarButtonsThatToggleTreeAndLogMarkThem)
{
    QSignalSpy changed(control, &XOPC::propertyChanged);

    // The clicks toggle tree and log from shown to hidden; unlike the Show property writes above,
    // the buttons do mark them, in click order.
    control->findChild<QToolButton*>("cmdTree")->click();
    control->findChild<QToolButton*>("cmdShowLog")->click();

    EXPECT_EQ(firstArguments(changed), QStringList({"ShowTree", "ShowLog"}));
    EXPECT_FALSE(control->ShowTree());
    EXPECT_FALSE(control->ShowLog());
}

// ---- Saving and reading --------------------------------------------------------------

TEST_F(XOPCProperty, PropertiesAreSavedInTheOrderOfTheTable)
{
    RecordingBag bag;
    control->WriteProperties(bag);

    // AllowEdit is saved after the two captions, and AutoReconnect comes last, so this order
    // differs from the dispatch-id table above.
    EXPECT_EQ(bag.order, QStringList({"Font", "CollectInterval", "CollectMode", "CustomTag1Caption",
                                      "CustomTag2Caption", "AllowEdit", "ShowItemQualityAsText",
                                      "Timeout", "ReceiveItemUpdateEvents",
                                      "ReceiveGroupUpdateEvents", "ShowLog", "ShowToolbar",
                                      "ShowTree", "AutoReconnect"}));
}

TEST_F(XOPCProperty, NewControlSavedAtOnceStoresItsStartValuesAndReadsThemBack)
{
    // InitProperties sets start values that differ from the saving defaults in four places:
    // CollectInterval 0 against 5000, both captions empty against "Custom Tag 1" and "Custom Tag
    // 2", and ShowItemQualityAsText false against true. Only those four reach the bag.
    control->InitProperties();
    MemoryPropertyBag bag;
    control->WriteProperties(bag);

    // Only what differs from the saving defaults is stored.
    EXPECT_EQ(bag.values(), (QVariantMap{{"CollectInterval", 0},
                                         {"CustomTag1Caption", QString()},
                                         {"CustomTag2Caption", QString()},
                                         {"ShowItemQualityAsText", false}}));

    auto* second = new XOPC(host.get());
    second->ReadProperties(bag);
    EXPECT_EQ(second->CollectInterval(), 0);
    EXPECT_EQ(second->CustomTag1Caption(), "");
    EXPECT_EQ(second->CustomTag2Caption(), "");
    EXPECT_FALSE(second->ShowItemQualityAsText());
    // Timeout is not in the bag, so it reads as its saving default of 5.0, which equals the start
    // value.
    EXPECT_EQ(second->Timeout(), 5.0f);
    EXPECT_TRUE(second->AllowEdit() && second->ShowLog() && second->ShowToolbar() && second->ShowTree());
}

TEST_F(XOPCProperty, EmptyBagReadsAsTheSavingDefaults)
{
    MemoryPropertyBag empty;
    // These values differ from the saving defaults, so the expectations below prove that reading
    // an empty bag overwrites them.
    control->setCollectMode(cmItem);
    control->setShowLog(false);

    control->ReadProperties(empty);

    EXPECT_EQ(control->CollectInterval(), 5000);
    EXPECT_EQ(control->CollectMode(), XOPC::cmNone);
    EXPECT_EQ(control->CustomTag1Caption(), "Custom Tag 1");
    EXPECT_EQ(control->CustomTag2Caption(), "Custom Tag 2");
    EXPECT_TRUE(control->AllowEdit());
    EXPECT_TRUE(control->ShowItemQualityAsText());
    EXPECT_TRUE(control->ShowLog() && control->ShowToolbar() && control->ShowTree());
    // Reading also rearranges the layout, so the log pane is shown again and not only the flag.
    EXPECT_TRUE(control->CurrentLayout().logVisible) << "the layout is arranged after reading";
    EXPECT_EQ(control->Timeout(), 5.0f);
    EXPECT_FALSE(control->ReceiveItemUpdateEvents());
    EXPECT_FALSE(control->ReceiveGroupUpdateEvents());
    // Without a stored font, the control takes the font of the host it sits in.
    EXPECT_EQ(control->Font().toString(), host->font().toString());
}

TEST_F(XOPCProperty, ChangedValuesSurviveAFileBagAndReadingMarksNothing)
{
    QFont font("Serif", 14);
    font.setBold(true);
    control->setControlFont(font);
    control->setCollectInterval(750);
    control->setCustomTag1Caption("Plant");
    control->setTimeout(2.5f);
    control->setReceiveGroupUpdateEvents(true);
    control->setShowToolbar(false);
    // The temporary folder and the file in it are removed when the test ends.
    QTemporaryDir folder;
    FilePropertyBag saved;
    control->WriteProperties(saved);
    ASSERT_TRUE(saved.save(folder.filePath("form.ini")));

    FilePropertyBag loaded;
    ASSERT_TRUE(loaded.load(folder.filePath("form.ini")));
    auto* second = new XOPC(host.get());
    // The spy is attached before reading, so any propertyChanged raised by ReadProperties would be
    // counted.
    QSignalSpy changed(second, &XOPC::propertyChanged);
    second->ReadProperties(loaded);

    EXPECT_EQ(second->Font().toString(), font.toString());
    // The font read back is also applied to the list view inside the control.
    EXPECT_EQ(second->findChild<QWidget*>("lvListView")->font().toString(), font.toString());
    EXPECT_EQ(second->CollectInterval(), 750);
    EXPECT_EQ(second->CustomTag1Caption(), "Plant");
    EXPECT_EQ(second->Timeout(), 2.5f);
    EXPECT_TRUE(second->ReceiveGroupUpdateEvents());
    EXPECT_FALSE(second->ShowToolbar());
    EXPECT_FALSE(second->CurrentLayout().toolbarVisible);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(XOPCProperty, ValueThatDoesNotConvertLeavesItsPropertyAndReadingGoesOn)
{
    // Each preset differs from its saving default (1234 against 5000, 7 against 5.0, and so on),
    // so a fallback to the default would show up as a wrong value.
    control->setCollectInterval(1234);
    control->setTimeout(7);
    control->setAllowEdit(false);
    control->setReceiveItemUpdateEvents(true);
    MemoryPropertyBag bag;
    bag.write("CollectInterval", "often", 5000);
    bag.write("Timeout", "soon", 5.0f);
    bag.write("AllowEdit", "maybe", true);
    bag.write("ReceiveItemUpdateEvents", "nope", false);
    // The bag's own default is true, so ending up false proves the numeric text "0" was read and
    // taken as a flag.
    bag.write("ShowItemQualityAsText", "0", true);
    bag.write("Font", "not a font description", "");
    // A mode of 9 is outside 0 to 2; the mode is expected to end as cmNone.
    bag.write("CollectMode", 9, 0);
    // A valid entry among the failing ones shows that reading carries on past each bad value.
    bag.write("CustomTag2Caption", "Unit", "Custom Tag 2");

    control->ReadProperties(bag);

    EXPECT_EQ(control->CollectInterval(), 1234);
    EXPECT_EQ(control->Timeout(), 7.0f);
    EXPECT_EQ(control->CollectMode(), XOPC::cmNone);
    EXPECT_FALSE(control->AllowEdit());
    EXPECT_TRUE(control->ReceiveItemUpdateEvents());
    EXPECT_FALSE(control->ShowItemQualityAsText());  // a number is a flag: 0 is False
    EXPECT_EQ(control->CustomTag2Caption(), "Unit");
}

TEST_F(XOPCProperty, CollectModeReadIntoOneControlHoldsForEveryControl)
{
    auto* other = new XOPC(host.get());
    MemoryPropertyBag bag;
    // 2 is cmAll, matching the "2 - cmAll" entry of the page's combo box.
    bag.write("CollectMode", 2, 0);

    // Only one control reads the bag, yet the mode is checked on the other control and on
    // MCollector's global mode, because the setting is shared.
    control->ReadProperties(bag);

    EXPECT_EQ(other->CollectMode(), XOPC::cmAll);
    EXPECT_EQ(MCollector::GetCollectionMode(), cmAll);
}

TEST_F(XOPCProperty, ReceiveGroupUpdateEventsReachesOnlyGroupsAddedAfterwards)
{
    const qint16 server = addServer();
    const QString before = addGroup(server, "Before");
    addItem(server, before, Ramp1);
    // The flag is set between the two groups, so only the group added afterwards should raise
    // group updates.
    control->setReceiveGroupUpdateEvents(true);
    const QString after = addGroup(server, "After");
    addItem(server, after, Ramp2);
    QSignalSpy updates(control, &XOPC::GroupDataUpdate);

    advance(1000);

    ASSERT_GT(updates.count(), 0);
    QStringList groups = firstArguments(updates);
    // A group can update several times in a second of simulated time, so duplicates are dropped
    // before comparing.
    groups.removeDuplicates();
    EXPECT_EQ(groups, QStringList({after}));
}

TEST_F(XOPCProperty, ReadingTakesTheWindowItSitsInAsItsHost)
{
    auto window = std::make_unique<QWidget>();
    // The control is created under the window but never shown; the test expects ReadProperties to
    // take that window as its host.
    auto* hidden = new XOPC(window.get());  // never shown: no other way to find its window
    MemoryPropertyBag bag;

    hidden->ReadProperties(bag);
    window->close();

    // A null collector after the window closes shows that the control was bound to that window
    // when reading.
    EXPECT_EQ(hidden->Collector(), nullptr) << "closing the host tears the control down";
}

// ---- Property page -----------------------------------------------------------------

class XOPCPropertyPage : public XOPCFixture {
protected:
    template <class W>
    W* child(const char* name)
    {
        W* widget = page.findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* box(const char* name) { return child<QLineEdit>(name); }
    QCheckBox* check(const char* name) { return child<QCheckBox>(name); }

    // Each test gets its own page, made afresh by the fixture.
    XOPCProperties page;
};

TEST_F(XOPCPropertyPage, PageHasItsCaptionSizeAndControls)
{
    EXPECT_EQ(page.windowTitle(), "XOPC Properties");
    // The design size is the least the page takes; a font that needs more
    // room makes it larger (see the test of its layout below).
    QWidget* area = child<QWidget>("Page");
    ASSERT_NE(area, nullptr);
    page.show();
    // At 1440 twips to the inch, the least design size is just under 4 by about 2.4 inches,
    // converted to pixels for the screen in use.
    EXPECT_GE(area->width(), twips::toPixels(5715));
    EXPECT_GE(area->height(), twips::toPixels(3510));
    for (const char* name : {"ShowLog", "ShowToolbar", "ShowTree", "ReceiveItemUpdateEvents",
                             "ReceiveGroupUpdateEvents", "AllowEdit", "ShowItemQualityAsText",
                             "AutoReconnect", "AutoStartCollection"}) {
        // Each box is named "chk" plus the property name, and its caption is the bare property
        // name.
        QCheckBox* box = check(QByteArray("chk").append(name).constData());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), name);
    }
    // The AutoStartCollection box exists but is disabled and hidden, so users cannot reach it.
    QCheckBox* autoStart = check("chkAutoStartCollection");
    EXPECT_FALSE(autoStart->isEnabled());
    EXPECT_TRUE(autoStart->isHidden());

    // Labels are matched only by text anywhere on the page, not by their position beside the named
    // box.
    const std::pair<const char*, const char*> labelled[] = {
        {"txtCollectInterval", "CollectionInterval:"}, {"cboCollectionMode", "CollectionMode:"},
        {"txtTimeout", "Timeout (seconds):"},          {"txtCustomTag1Caption", "CustomTag1Caption:"},
        {"txtCustomTag2Caption", "CustomTag2Caption:"}};
    QStringList labels;
    for (QLabel* label : page.findChildren<QLabel*>())
        labels << label->text();
    for (const auto& [name, label] : labelled) {
        EXPECT_NE(page.findChild<QWidget*>(name), nullptr) << name;
        EXPECT_TRUE(labels.contains(label)) << label;
    }
    QComboBox* modes = child<QComboBox>("cboCollectionMode");
    // Item index equals the mode value: 0 none, 1 item, 2 all.
    EXPECT_EQ(QStringList({modes->itemText(0), modes->itemText(1), modes->itemText(2)}),
              QStringList({"0 - cmNone", "1 - cmItem", "2 - cmAll"}));
    EXPECT_EQ(modes->count(), 3);
}

TEST_F(XOPCPropertyPage, EveryBoxCaptionAndButtonIsWholeAndNothingOverlaps)
{
    page.show();
    // Pending layout and polish events are processed so the geometry read below is final.
    QApplication::processEvents();

    struct Placed {
        QString name;
        QRect rect;
    };
    std::vector<Placed> placed;
    for (QWidget* widget : page.findChildren<QWidget*>()) {
        // Only widgets that show text or take input are measured; containers are skipped because
        // they enclose other widgets and would always overlap them.
        const bool leaf = qobject_cast<QCheckBox*>(widget) || qobject_cast<QLabel*>(widget) ||
                          qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                          qobject_cast<QPushButton*>(widget);
        // Hidden widgets and the parts inside a combo box are skipped, since those parts lie
        // within the combo's own rectangle.
        if (!leaf || !widget->isVisibleTo(&page) || widget->parentWidget()->inherits("QComboBox"))
            continue;
        // Widgets with no object name, such as labels and buttons, are named by their text in
        // messages.
        const QString name = widget->objectName().isEmpty() ? widget->property("text").toString()
                                                            : widget->objectName();
        // Rectangles are mapped into page coordinates so that widgets inside nested containers can
        // be compared.
        const QRect rect(widget->mapTo(&page, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(page.rect().contains(rect)) << name.toStdString() << " lies outside the page";
        // A caption is whole when the widget is at least as large as its text needs.
        const QSize needed = qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget)
                                 ? widget->minimumSizeHint()
                                 : widget->sizeHint();
        EXPECT_GE(rect.width(), needed.width()) << name.toStdString() << " is clipped";
        EXPECT_GE(rect.height(), needed.height()) << name.toStdString() << " is clipped";
        // Each widget is checked against every widget placed before it, so each pair is tested
        // once.
        for (const Placed& other : placed)
            EXPECT_FALSE(rect.intersects(other.rect))
                << name.toStdString() << " covers " << other.name.toStdString();
        placed.push_back({name, rect});
    }
    // 8 visible check boxes (AutoStartCollection is hidden), 5 labels, 4 line edits plus the combo
    // box, and 3 buttons give at least 21.
    EXPECT_GE(placed.size(), 8u + 5u + 5u + 3u) << "check boxes, labels, boxes and buttons";
}

TEST_F(XOPCPropertyPage, PageShowsAndChangesOnlyTheFirstSelectedControl)
{
    auto* second = new XOPC(host.get());
    control->setCustomTag1Caption("First");
    control->setCollectInterval(300);
    control->setCollectMode(cmItem);
    control->setTimeout(2.5f);
    control->setShowTree(false);
    second->setCustomTag1Caption("Second");

    // The page loads from the first control only: 2.5 shows as "2.5", and cmItem selects combo
    // index 1.
    page.SetSelectedControls({control, second});
    EXPECT_EQ(box("txtCustomTag1Caption")->text(), "First");
    EXPECT_EQ(box("txtCollectInterval")->text(), "300");
    EXPECT_EQ(box("txtTimeout")->text(), "2.5");
    EXPECT_EQ(child<QComboBox>("cboCollectionMode")->currentIndex(), 1);
    EXPECT_FALSE(check("chkShowTree")->isChecked());
    EXPECT_TRUE(check("chkShowLog")->isChecked());
    // Loading values into the boxes must not count as an edit.
    EXPECT_FALSE(page.Changed());

    box("txtCustomTag1Caption")->setText("Edited");
    check("chkAllowEdit")->click();
    ASSERT_TRUE(page.ApplyChanges());

    EXPECT_EQ(control->CustomTag1Caption(), "Edited");
    EXPECT_FALSE(control->AllowEdit());
    // The second control keeps its own caption and AllowEdit, so apply touched only the first.
    EXPECT_EQ(second->CustomTag1Caption(), "Second");
    EXPECT_TRUE(second->AllowEdit());
}

TEST_F(XOPCPropertyPage, ApplyWritesInItsOrder)
{
    page.SetSelectedControls({control});
    QSignalSpy changed(control, &XOPC::propertyChanged);

    // Nothing is edited, yet apply still writes every property, so each marking property appears
    // once in apply order, which differs from the saving order.
    ASSERT_TRUE(page.ApplyChanges());

    // The Show flags are written between ShowItemQualityAsText and
    // CollectMode but mark nothing.
    EXPECT_EQ(firstArguments(changed),
              QStringList({"CustomTag2Caption", "CustomTag1Caption", "CollectInterval", "AllowEdit",
                           "ShowItemQualityAsText", "CollectMode", "Timeout",
                           "ReceiveGroupUpdateEvents", "ReceiveItemUpdateEvents", "AutoReconnect"}));
}

// The check box shows the control's AutoReconnect and writes it back, to be
// saved with the control.
TEST_F(XOPCPropertyPage, AutoReconnectBoxEditsTheProperty)
{
    // Both start states are run, so the box is shown to follow the property and write it back in
    // each direction.
    for (const bool start : {false, true}) {
        control->setAutoReconnect(start);
        page.SetSelectedControls({control});
        QCheckBox* box = check("chkAutoReconnect");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), start);
        EXPECT_FALSE(page.Changed());

        box->click();
        EXPECT_TRUE(page.Changed());
        ASSERT_TRUE(page.ApplyChanges());
        EXPECT_EQ(control->AutoReconnect(), !start);
        EXPECT_FALSE(page.Changed());

        MemoryPropertyBag bag;
        control->WriteProperties(bag);
        // AutoReconnect is stored only when on, so an absent key is read here as false.
        EXPECT_EQ(bag.values().value("AutoReconnect", false).toBool(), !start);
    }
}

struct StopCase {
    const char* box;
    const char* text;
    // Apply-order name of the property where applying halts; every property before it is expected
    // to be written.
    const char* firstNotApplied;
};

// Lets googletest print a case as the box name and quoted text in its messages.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.box << " \"" << c.text << '"'; }

class XOPCPropertyPageStop : public XOPCPropertyPage, public ::testing::WithParamInterface<StopCase> {};

TEST_P(XOPCPropertyPageStop, TextThatIsNotANumberStopsApplyingAtItsProperty)
{
    page.SetSelectedControls({control});
    box(GetParam().box)->setText(GetParam().text);
    QSignalSpy changed(control, &XOPC::propertyChanged);

    EXPECT_FALSE(page.ApplyChanges());

    const QStringList order = {"CustomTag2Caption", "CustomTag1Caption", "CollectInterval",
                               "AllowEdit", "ShowItemQualityAsText", "CollectMode", "Timeout",
                               "ReceiveGroupUpdateEvents", "ReceiveItemUpdateEvents", "AutoReconnect"};
    // For "often" in txtCollectInterval, indexOf gives 2, so only the two captions are expected;
    // for the Timeout cases it gives 6, and the six properties before Timeout are expected.
    EXPECT_EQ(firstArguments(changed), order.mid(0, order.indexOf(GetParam().firstNotApplied)));
    // Exactly one message box must appear, and its prompt must quote the rejected text.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].prompt.find(GetParam().text), std::string::npos) << boxes.shown[0].prompt;
    EXPECT_TRUE(page.Changed()) << "the page keeps its changes for another try";
}

// "99999999999" is all digits but larger than 2147483647, the largest 32-bit int, so it must still
// be refused as a number.
INSTANTIATE_TEST_SUITE_P(Boxes, XOPCPropertyPageStop,
                         ::testing::Values(StopCase{"txtCollectInterval", "often", "CollectInterval"},
                                           StopCase{"txtCollectInterval", "99999999999", "CollectInterval"},
                                           StopCase{"txtTimeout", "", "Timeout"},
                                           StopCase{"txtTimeout", "5 s", "Timeout"}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             // Test names may hold only letters, digits and underscores, so other
                             // characters are dropped and empty text becomes "Empty", giving names
                             // such as txtTimeout_5s.
                             std::string text;
                             for (const char* ch = info.param.text; *ch; ++ch)
                                 if (std::isalnum(static_cast<unsigned char>(*ch)))
                                     text += *ch;
                             return std::string(info.param.box) + "_" + (text.empty() ? "Empty" : text);
                         });

TEST_F(XOPCPropertyPage, AnyClickOrEditMarksThePageChanged)
{
    page.SetSelectedControls({control});
    ASSERT_FALSE(page.Changed());
    QPushButton* apply = child<QDialogButtonBox>("buttons")->button(QDialogButtonBox::Apply);
    ASSERT_NE(apply, nullptr);
    // Apply starts disabled and is enabled by the first change.
    EXPECT_FALSE(apply->isEnabled());

    check("chkShowLog")->click();
    EXPECT_TRUE(page.Changed());
    EXPECT_TRUE(apply->isEnabled());
    // Clicking Apply applies the change and clears the changed state, so ShowLog is now off on the
    // control.
    apply->click();
    EXPECT_FALSE(page.Changed());
    EXPECT_FALSE(control->ShowLog());

    box("txtTimeout")->setText("3");
    EXPECT_TRUE(page.Changed());
    ASSERT_TRUE(page.ApplyChanges());

    // Changing the combo's selection also counts as an edit.
    child<QComboBox>("cboCollectionMode")->setCurrentIndex(2);
    EXPECT_TRUE(page.Changed());
}

TEST_F(XOPCPropertyPage, WithNoControlSelectedNothingIsApplied)
{
    // With no control selected, apply reports failure and shows no message.
    page.SetSelectedControls({});
    EXPECT_FALSE(page.ApplyChanges());
    EXPECT_TRUE(boxes.shown.empty());
}

// ---- About page ------------------------------------------------------------------------

class XOPCAboutPage : public XOPCFixture {
protected:
    void SetUp() override
    {
        XOPCFixture::SetUp();
        // Recording services are installed after the base setup, so the About page's shell and
        // cursor calls are captured instead of reaching the system.
        Services::installShell(&shell);
        Services::installCursor(&cursor);
    }
    void TearDown() override
    {
        // Uninstalled before the base teardown, so the installed services do not keep pointing at
        // members destroyed with the fixture.
        Services::installShell(nullptr);
        Services::installCursor(nullptr);
        XOPCFixture::TearDown();
    }

    RecordingShellService shell;
    RecordingCursorService cursor;
};

TEST_F(XOPCAboutPage, PageNamesProductMakerAndPurpose)
{
    About page;
    EXPECT_EQ(page.windowTitle(), "About Tagwell");
    QStringList texts;
    for (QLabel* label : page.findChildren<QLabel*>())
        texts << label->text();
    const QString all = texts.join('\n');
    EXPECT_TRUE(all.contains("Tagwell"));
    EXPECT_TRUE(all.contains("Amberlane"));
    EXPECT_TRUE(all.contains("OPC data"));
}

TEST_F(XOPCAboutPage, ButtonOpensTheWebPageThroughTheShell)
{
    About page;
    page.WebButton()->click();

    ASSERT_EQ(shell.requests.size(), 1u);
    // One request is expected, carrying the page's own window handle as its owner.
    EXPECT_EQ(shell.requests[0].target, About::WebAddress);
    EXPECT_EQ(shell.requests[0].owner, QtWindowHandle::of(&page));
}

TEST_F(XOPCAboutPage, FocusOnTheButtonCentresTheCursorOnIt)
{
    About page;
    QPushButton* button = page.WebButton();
    // Taking the rectangle as left, top, right and bottom, its centre is (100+301)/2 = 200 and
    // (200+251)/2 = 225 with integer division, the point expected below.
    cursor.windows[QtWindowHandle::of(button)] = ScreenRect{100, 200, 301, 251};

    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    // The focus event is sent straight to the button, so the page never has to be shown.
    QCoreApplication::sendEvent(button, &focus);

    EXPECT_EQ(cursor.moves, (std::vector<ScreenPoint>{{200, 225}}));
}

}  // namespace
}  // namespace tagwell::test
