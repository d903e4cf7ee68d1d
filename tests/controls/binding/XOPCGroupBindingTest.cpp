// Values of bound items arrive in properties of other widgets on the form:
// conversions and scaling per property type, control arrays, and how the
// buddy is found.

#include "BindingFixture.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <functional>

#include "controls/binding/MFormControls.h"
#include "controls/binding/cItems.h"

namespace tagwell::test {
namespace {

// ------------------------------------------------------------ property types

struct PropertyCase {
    // Printed by PrintTo and used as the generated test name, so each entry needs its own name
    // made only of letters, digits and underscores.
    const char* name;
    const char* itemId;
    // Creates the buddy as a child of the form, where the binding looks for it; the test gives it
    // its object name afterwards.
    std::function<QWidget*(QWidget* form)> make;
    const char* property;
    // Factor applied before the write: 2.25 with scaling 2 arrives as "4.5" and with 10 as 22.5,
    // while a string item ignores it ("Hello" stays "Hello" under scaling 5).
    double scaling;
    // Holds both the value and the type the property must end up with; the test checks both.
    QVariant expected;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }

QWidget* makeLabel(QWidget* form) { return new QLabel(form); }
QWidget* makeLineEdit(QWidget* form) { return new QLineEdit(form); }
QWidget* makeCheckBox(QWidget* form) { return new QCheckBox(form); }
QWidget* makeDoubleSpinBox(QWidget* form) { return new QDoubleSpinBox(form); }
QWidget* makeProgressBar(QWidget* form)
{
    auto* bar = new QProgressBar(form);
    // QProgressBar ignores setValue outside its range, so the default 0..100 would keep 61728
    // (Static.Long's 123456 times 0.5) from arriving.
    bar->setRange(0, 1000000);
    return bar;
}
QWidget* makeSlider(QWidget* form)
{
    auto* slider = new QSlider(form);
    // Wide enough for the slider cases, e.g. 12, which is Static.Short's value times -1.
    slider->setRange(-100, 100);
    return slider;
}

class PropertyTypeTest : public BindingFixture, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(PropertyTypeTest, TheScaledValueArrivesInThePropertyAsItsType)
{
    const PropertyCase& c = GetParam();
    QWidget* buddy = c.make(form.get());
    // Every row below names its buddy "Buddy", so the widget must carry that name before
    // connecting.
    buddy->setObjectName("Buddy");
    // Made before connecting so errors raised inside connectItems are recorded too.
    QSignalSpy errors(control, &XOPCGroup::OPCError);

    // Row fields: item ID, bound flag, buddy name, buddy property, scaling.
    connectItems({{c.itemId, true, "Buddy", c.property, c.scaling}});

    // Items are numbered from 1; the binding must resolve to the very widget made above.
    EXPECT_TRUE(control->ItemConnected(1));
    EXPECT_EQ(control->BuddyWidget(1), buddy);
    // Qt's own names are exact: read back under the property's real name.
    const QByteArray realName = QByteArray(c.property).toLower() == "text" ? "text" : c.property;
    const QVariant written = buddy->property(realName);
    // QVariant equality can match across numeric types, so the type id is compared first, e.g. a
    // double 61728.0 must not pass for the progress bar's int.
    EXPECT_EQ(written.typeId(), c.expected.typeId());
    EXPECT_EQ(written, c.expected);
    // On failure, prints every error text recorded, one per line.
    EXPECT_TRUE(texts(errors).isEmpty()) << texts(errors).join("\n").toStdString();
}

// A true Boolean written as text arrives as "-1", so it is converted like any number; the array
// case lists each element followed by ", ", including after the last.
INSTANTIATE_TEST_SUITE_P(
    Bindings, PropertyTypeTest,
    ::testing::Values(
        PropertyCase{"DoubleIntoLabelText", "Static.Double", makeLabel, "text", 1, QString("2.25")},
        PropertyCase{"DoubleScaledIntoLabelText", "Static.Double", makeLabel, "text", 2, QString("4.5")},
        PropertyCase{"TextIsNotScaled", "Static.String", makeLabel, "text", 5, QString("Hello")},
        PropertyCase{"PropertyNameInOtherLetterCase", "Static.Double", makeLineEdit, "TEXT", 1, QString("2.25")},
        PropertyCase{"LongScaledIntoProgressBar", "Static.Long", makeProgressBar, "value", 0.5, 61728},
        PropertyCase{"ShortNegatedIntoSlider", "Static.Short", makeSlider, "value", -1, 12},
        PropertyCase{"FloatRoundedHalfToEvenIntoSlider", "Static.Float", makeSlider, "value", 1, 2},
        PropertyCase{"DoubleScaledIntoDoubleSpinBox", "Static.Double", makeDoubleSpinBox, "value", 10, 22.5},
        PropertyCase{"BooleanIntoCheckBox", "Static.Boolean", makeCheckBox, "checked", 1, true},
        PropertyCase{"BooleanIntoTextIsANumberLikeAnyOther", "Static.Boolean", makeLabel, "text", 1, QString("-1")},
        PropertyCase{"ArrayIntoTextListsItsElements", "Static.Arrays.DoubleArray", makeLabel, "text", 2, QString("0.25, 0.5, 0.75, ")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BindingFixture, LaterUpdatesFollowTheItem)
{
    auto* check = addWidget<QCheckBox>("chkRunning");
    auto* label = addWidget<QLabel>("lblLevel");
    connectItems({{"Static.Boolean", true, "chkRunning", "checked", 1},
                  {"Static.Double", true, "lblLevel", "text", 100}});
    // Asserted because the later change to false only proves anything if the box started checked.
    ASSERT_TRUE(check->isChecked());

    demo().setTagValue("Static.Boolean", Variant(false));
    demo().setTagValue("Static.Double", Variant(0.125));
    // Two update periods so the group delivers the changed values before the checks.
    advance(UpdateRateMs * 2);

    EXPECT_FALSE(check->isChecked());
    // 0.125 times the row's scaling of 100 gives 12.5.
    EXPECT_EQ(label->text(), "12.5");
}

TEST_F(BindingFixture, TwoItemsBoundToOneBuddyBothWriteAndTheLaterWins)
{
    auto* label = addWidget<QLabel>("lblShared");
    // Both rows write the same label; after connecting it shows Static.Long's 123456, the value
    // from the second row.
    connectItems({{"Static.Double", true, "lblShared", "text", 1},
                  {"Static.Long", true, "lblShared", "text", 1}});
    EXPECT_EQ(label->text(), "123456");

    // Only Static.Double changes, so its update is the latest write and replaces "123456" with
    // "3.5".
    demo().setTagValue("Static.Double", Variant(3.5));
    advance(UpdateRateMs * 2);
    EXPECT_EQ(label->text(), "3.5");
}

// ------------------------------------------------------------ refused writes

struct RefusalCase {
    const char* name;
    const char* itemId;
    std::function<QWidget*(QWidget* form)> make;
    // Property each case names so that the write into the buddy must fail.
    const char* property;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedPropertyTest : public BindingFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedPropertyTest, IsReportedAsAnErrorAndLeavesTheBuddyAlone)
{
    const RefusalCase& c = GetParam();
    QWidget* buddy = c.make(form.get());
    buddy->setObjectName("Buddy");
    // QLabel has no "value" property, so the invalid result falls back to "text"; QSlider has a
    // "value" property.
    const QVariant before = buddy->property("value").isValid() ? buddy->property("value")
                                                                : buddy->property("text");
    QSignalSpy errors(control, &XOPCGroup::OPCError);

    connectItems({{c.itemId, true, "Buddy", c.property, 1}});

    // A refused write still leaves the item counted as connected.
    EXPECT_TRUE(control->ItemConnected(1));
    // Asserted so that first() below is called only on a list with entries.
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_FALSE(texts(errors).first().isEmpty());
    const QVariant after = buddy->property("value").isValid() ? buddy->property("value")
                                                               : buddy->property("text");
    EXPECT_EQ(after, before);
}

// Colour is no property of QLabel, hasSelectedText can only be read, and a string cannot become
// the slider's int value.
INSTANTIATE_TEST_SUITE_P(
    Bindings, RefusedPropertyTest,
    ::testing::Values(RefusalCase{"PropertyTheBuddyDoesNotHave", "Static.Double", makeLabel, "Colour"},
                      RefusalCase{"ReadOnlyProperty", "Static.Double", makeLabel, "hasSelectedText"},
                      RefusalCase{"TextIntoANumber", "Static.String", makeSlider, "value"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ finding the buddy

// Widgets as "name" or "name(index)"; a buddy name; which of the widgets
// receives the value (-1: none, the item stays unconnected).
struct LookupCase {
    const char* name;
    std::vector<std::string> widgets;
    std::string buddy;
    int receiver;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class BuddyLookupTest : public BindingFixture, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(BuddyLookupTest, FindsTheBuddyByItsExactName)
{
    const LookupCase& c = GetParam();
    std::vector<QLabel*> labels;
    for (const std::string& entry : c.widgets) {
        const QString text = QString::fromStdString(entry);
        // "name(index)" is split at the first '(': for "lblValue(1)" open is 8, mid(9) is "1)",
        // chopped(1) leaves "1", so the label is named "lblValue" with index 1.
        const qsizetype open = text.indexOf('(');
        labels.push_back(open < 0 ? addWidget<QLabel>(text)
                                  : addWidget<QLabel>(text.left(open), text.mid(open + 1).chopped(1).toInt()));
    }
    QSignalSpy connected(control, &XOPCGroup::Connected);

    connectItems({{"Static.Double", true, c.buddy, "text", 1}});

    // A case with receiver -1 expects no connection and no Connected signal; any other receiver
    // expects exactly one.
    EXPECT_EQ(control->ItemConnected(1), c.receiver >= 0);
    EXPECT_EQ(connected.count(), c.receiver >= 0 ? 1 : 0);
    EXPECT_TRUE(control->ItemAdded(1)) << "the item is added whether or not its buddy is found";
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(labels[i]->text(), int(i) == c.receiver ? "2.25" : "") << c.widgets[i];
}

// Matching is exact: other letter case, an array name without its index, an index on a plain name,
// an empty name and the control's own name XOPCGroup1 all leave the item unconnected.
INSTANTIATE_TEST_SUITE_P(
    Bindings, BuddyLookupTest,
    ::testing::Values(
        LookupCase{"ExactName", {"lblOther", "lblValue"}, "lblValue", 1},
        LookupCase{"OtherLetterCaseIsNotFound", {"lblValue"}, "LBLVALUE", -1},
        LookupCase{"ArrayMemberByItsIndex", {"lblValue(0)", "lblValue(1)", "lblValue(2)"}, "lblValue(1)", 1},
        LookupCase{"ArrayMemberNeedsItsIndex", {"lblValue(0)"}, "lblValue", -1},
        LookupCase{"PlainNameIsNoArrayMember", {"lblValue"}, "lblValue(0)", -1},
        LookupCase{"MissingBuddy", {"lblOther"}, "lblValue", -1},
        LookupCase{"EmptyBuddyName", {"lblValue"}, "", -1},
        LookupCase{"TheControlItselfIsNoBuddy", {"lblValue"}, "XOPCGroup1", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BindingFixture, NegativeOrNonIntegerIndexIsNoControlArray)
{
    auto* negative = addWidget<QLabel>("lblNegative", -1);
    // Index -1 and the string "1" are both set as the Index property, yet each label is still
    // found by its plain name below.
    negative->setProperty("Index", -1);
    auto* text = addWidget<QLabel>("lblText");
    text->setProperty("Index", "1");
    connectItems({{"Static.Double", true, "lblNegative", "text", 1},
                  {"Static.Long", true, "lblText", "text", 1}});
    EXPECT_EQ(negative->text(), "2.25");
    EXPECT_EQ(text->text(), "123456");
}

TEST_F(BindingFixture, BuddyInsideAFrameIsFound)
{
    // The label sits inside the group box, not directly on the form, so the search goes below the
    // form's direct children.
    auto* frame = addWidget<QGroupBox>("fraValues");
    auto* label = new QLabel(frame);
    label->setObjectName("lblInside");
    connectItems({{"Static.Double", true, "lblInside", "text", 1}});
    EXPECT_EQ(label->text(), "2.25");
}

TEST_F(BindingFixture, BuddyCreatedAfterTheControlIsFoundByTheNextConnect)
{
    QSignalSpy connected(control, &XOPCGroup::Connected);
    // setItems only fills the item table; nothing is added to the server until Connect.
    setItems({{"Static.Double", true, "lblLate", "text", 1}});
    EXPECT_TRUE(control->Connect()) << "a missing buddy is not a failed addition";
    // The item is added but not bound, so no Connected signal is emitted.
    EXPECT_FALSE(control->ItemConnected(1));
    EXPECT_EQ(connected.count(), 0);

    auto* label = addWidget<QLabel>("lblLate");
    // This Connect only binds the now existing label; the count check below shows the item is not
    // added a second time.
    EXPECT_TRUE(control->Connect());
    advance(FirstValuesMs);

    EXPECT_TRUE(control->ItemConnected(1));
    EXPECT_TRUE(control->AllConnected());
    EXPECT_EQ(connected.count(), 1);
    EXPECT_EQ(label->text(), "2.25");
    EXPECT_EQ(control->Holder()->TotalItemsCount, 1) << "the item was added once";
}

TEST_F(BindingFixture, BuddyDestroyedAfterBindingIsLeftAloneQuietly)
{
    auto* label = addWidget<QLabel>("lblGone");
    QSignalSpy errors(control, &XOPCGroup::OPCError);
    connectItems({{"Static.Double", true, "lblGone", "text", 1}});
    // The buddy is deleted while the item stays bound; the update that follows must neither raise
    // an error nor stop the item's own value.
    delete label;
    demo().setTagValue("Static.Double", Variant(4.0));
    advance(UpdateRateMs * 2);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(control->Value(1), Variant(4.0));
}

// ------------------------------------------------------------ naming buddies

TEST_F(BindingFixture, BuddyControlWrittenInOtherLetterCaseIsStoredInTheControlsOwn)
{
    addWidget<QLabel>("lblValue", 0);
    // Two members of one control array, lblValue(0) and lblValue(1).
    addWidget<QLabel>("lblValue", 1);
    // A second binding control, so "xopcgroup2" below differs from an existing control's name only
    // in letter case.
    auto* other = new XOPCGroup(form.get());
    other->setObjectName("XOPCGroup2");
    QSignalSpy changed(control, &XOPCGroup::propertyChanged);

    EXPECT_TRUE(control->setBuddyControl(1, "LBLVALUE(1)"));
    // Matching ignores case here, and the widget's own spelling is what gets stored.
    EXPECT_EQ(control->BuddyControl(1), "lblValue(1)");
    EXPECT_EQ(texts(changed), QStringList{"BuddyControl"});

    // Refused: an array name without index, a name no widget has, either binding control in other
    // case, and the empty name; none changes the stored name or emits propertyChanged.
    for (const char* refused : {"lblValue", "lblMissing", "xopcgroup2", "xopcgroup1", ""})
        EXPECT_FALSE(control->setBuddyControl(1, refused)) << refused;
    EXPECT_EQ(control->BuddyControl(1), "lblValue(1)");
    EXPECT_EQ(changed.count(), 1);
    // Item numbers run from 1 to 50, so 0 and 51 are refused.
    EXPECT_FALSE(control->setBuddyControl(0, "lblValue(0)"));
    EXPECT_FALSE(control->setBuddyControl(51, "lblValue(0)"));
}

TEST_F(BindingFixture, BuddyCandidatesAreTheFormsControlsButBindingControls)
{
    addWidget<QLabel>("lblA");
    addWidget<QSpinBox>("spnB");  // its own line edit is no control of the form
    auto* other = new XOPCGroup(form.get());
    other->setObjectName("XOPCGroup2");
    auto* frame = addWidget<QGroupBox>("fraC");
    (new QCheckBox(frame))->setObjectName("chkD");
    addWidget<QLabel>("lblE", 3);
    new QLabel(form.get());  // no name: no control

    QStringList names;
    for (QWidget* candidate : control->BuddyCandidates())
        names << MFormControls::NameOf(candidate);
    // Named widgets in this order, including chkD inside the frame; left out are the control
    // itself, the second binding control, the unnamed label and the spin box's inner line edit.
    EXPECT_EQ(names, (QStringList{"lblA", "spnB", "fraC", "chkD", "lblE(3)"}));
}

}  // namespace
}  // namespace tagwell::test
