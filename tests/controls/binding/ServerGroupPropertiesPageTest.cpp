// The binding control's "OPC Server And Group" page: what it shows, the
// order and the stops of Apply, what marks it changed, choosing a server.

#include "BindingFixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "controls/binding/ServerGroupProperties.h"
#include "controls/explorers/frmSelectOPCServer.h"

namespace tagwell::test {
namespace {

class ServerPageTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        // Settings other than the defaults are set before the page reads the control, so each box
        // starts with a known value.
        control->setServerNode("PLANT7");
        control->setDeadBand(1.5f);
        control->setTimeout(2.5f);
        control->setAutoConnect(false);
        control->setReceiveGroupUpdateEvents(true);
        page = std::make_unique<ServerGroupProperties>();
        page->SetSelectedControls({control});
        page->show();
    }

    void TearDown() override
    {
        // The page goes before the base tear-down destroys the form and the control it refers to.
        page.reset();
        BindingFixture::TearDown();
    }

public:
    template <class W>
    W* part(const char* name) const
    {
        // EXPECT rather than ASSERT: a missing part is reported with its name and comes back null.
        W* found = page->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* box(const char* name) const { return part<QLineEdit>(name); }
    QCheckBox* check(const char* name) const { return part<QCheckBox>(name); }

    static void type(QLineEdit* target, const QString& text)
    {
        // Clears the box by select-all and Delete, then types the text key by key, so the box sees
        // user edits; an empty text only clears it.
        target->selectAll();
        QTest::keyClick(target, Qt::Key_Delete);
        QTest::keyClicks(target, text);
    }

    std::unique_ptr<ServerGroupProperties> page;
};

TEST_F(ServerPageTest, ShowsTheControlsServerAndGroupSettings)
{
    EXPECT_EQ(page->windowTitle(), "OPC Server And Group");
    EXPECT_EQ(part<QGroupBox>("fraGroup")->title(), "OPC Group Properties");
    EXPECT_EQ(part<QGroupBox>("fraServer")->title(), "OPC Server Properties");
    EXPECT_EQ(part<QLabel>("lblUpdateRate")->text(), "UpdateRate:");
    EXPECT_EQ(part<QLabel>("lblDeadband")->text(), "Deadband:");
    EXPECT_EQ(part<QLabel>("lblTimeout")->text(), "Autoconnect Timeout (sec):");
    EXPECT_EQ(part<QLabel>("lblServerNode")->text(), "ServerNode:");
    EXPECT_EQ(part<QLabel>("lblServerProgID")->text(), "ServerProgID:");
    EXPECT_EQ(part<QPushButton>("cmdBrowseServers")->text(), "Browse...");

    EXPECT_EQ(box("txtServerNode")->text(), "PLANT7");
    EXPECT_EQ(box("txtServerProgID")->text(), SimulationBackend::DemoProgId);
    EXPECT_EQ(box("txtUpdateRate")->text(), "100");
    EXPECT_EQ(box("txtDeadband")->text(), "1.5");
    EXPECT_EQ(box("txtTimeout")->text(), "2.5");
    EXPECT_FALSE(check("chkAutoConnect")->isChecked());
    EXPECT_TRUE(check("chkReceiveGroupUpdateEvents")->isChecked());
    EXPECT_FALSE(check("chkReceiveItemUpdateEvents")->isChecked());
    EXPECT_FALSE(page->Changed());
}

TEST_F(ServerPageTest, ApplyWritesEverySettingInOrder)
{
    // An empty server node is a valid value and is written as "".
    type(box("txtServerNode"), "");
    type(box("txtUpdateRate"), "500");
    type(box("txtDeadband"), "0.25");
    type(box("txtTimeout"), "7");
    check("chkAutoConnect")->click();
    check("chkReceiveItemUpdateEvents")->click();
    QSignalSpy changed(control, &XOPCGroup::propertyChanged);

    ASSERT_TRUE(page->ApplyChanges());

    // Every setting is written, changed or not, one propertyChanged each, in the order ServerNode,
    // Deadband, UpdateRate, ServerProgID, AutoConnect, Timeout, then both event flags.
    EXPECT_EQ(texts(changed), (QStringList{"ServerNode", "Deadband", "UpdateRate", "ServerProgID", "AutoConnect",
                                           "Timeout", "ReceiveGroupUpdateEvents", "ReceiveItemUpdateEvents"}));
    EXPECT_EQ(control->ServerNode(), "");
    EXPECT_EQ(control->UpdateRate(), 500);
    EXPECT_EQ(control->DeadBand(), 0.25f);
    EXPECT_EQ(control->Timeout(), 7.0f);
    EXPECT_TRUE(control->AutoConnect());
    EXPECT_TRUE(control->ReceiveItemUpdateEvents());
    // A successful Apply clears the changed mark.
    EXPECT_FALSE(page->Changed());
}

// A box, the non-numeric text typed into it, and the properties written before Apply stops.
struct StopCase {
    const char* name;
    const char* box;
    const char* text;
    QStringList written;
};

// Lets gtest print the parameter by its name.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ApplyStopTest : public ServerPageTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ApplyStopTest, ABoxThatIsNoNumberStopsApplyThereWithAMessage)
{
    // Apply stops at the box holding no number: what comes before it in the write order is
    // written, nothing after. E.g. "fast" in UpdateRate leaves ServerNode and Deadband written.
    // One message box names the text, and the page stays changed.
    type(box(GetParam().box), GetParam().text);
    QSignalSpy changed(control, &XOPCGroup::propertyChanged);
    EXPECT_FALSE(page->ApplyChanges());
    EXPECT_EQ(texts(changed), GetParam().written);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].prompt.find(GetParam().text), std::string::npos) << boxes.shown[0].prompt;
    EXPECT_TRUE(page->Changed());
}

// 99999999999 is all digits yet stops Apply at UpdateRate just as "fast" does; the Timeout case
// stops after five settings, ServerProgID and AutoConnect included.
INSTANTIATE_TEST_SUITE_P(
    ServerPage, ApplyStopTest,
    ::testing::Values(StopCase{"Deadband", "txtDeadband", "wide", {"ServerNode"}},
                      StopCase{"UpdateRate", "txtUpdateRate", "fast", {"ServerNode", "Deadband"}},
                      StopCase{"UpdateRateTooLarge", "txtUpdateRate", "99999999999", {"ServerNode", "Deadband"}},
                      StopCase{"Timeout", "txtTimeout", "soon",
                               {"ServerNode", "Deadband", "UpdateRate", "ServerProgID", "AutoConnect"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct EditCase {
    const char* name;
    std::function<void(ServerPageTest&)> edit;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class ServerPageEditTest : public ServerPageTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(ServerPageEditTest, MarksThePageChanged)
{
    // A single edit, a typed box or a clicked check, marks the page changed and emits
    // ChangedStateChanged exactly once, although typing sends a Delete and then key clicks.
    QSignalSpy changed(page.get(), &ServerGroupProperties::ChangedStateChanged);
    GetParam().edit(*this);
    EXPECT_TRUE(page->Changed());
    EXPECT_EQ(changed.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    ServerPage, ServerPageEditTest,
    ::testing::Values(EditCase{"Node", [](ServerPageTest& t) { t.type(t.box("txtServerNode"), "X"); }},
                      EditCase{"ProgID", [](ServerPageTest& t) { t.type(t.box("txtServerProgID"), "X"); }},
                      EditCase{"UpdateRate", [](ServerPageTest& t) { t.type(t.box("txtUpdateRate"), "7"); }},
                      EditCase{"Deadband", [](ServerPageTest& t) { t.type(t.box("txtDeadband"), "7"); }},
                      EditCase{"Timeout", [](ServerPageTest& t) { t.type(t.box("txtTimeout"), "7"); }},
                      EditCase{"AutoConnect", [](ServerPageTest& t) { t.check("chkAutoConnect")->click(); }},
                      EditCase{"GroupEvents", [](ServerPageTest& t) { t.check("chkReceiveGroupUpdateEvents")->click(); }},
                      EditCase{"ItemEvents", [](ServerPageTest& t) { t.check("chkReceiveItemUpdateEvents")->click(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The dialog's outcome: a server and node chosen, or nothing.
struct BrowseCase {
    const char* name;
    // Whether the dialog picks a server; progId and node are what the boxes must then hold.
    bool choose;
    QString progId;
    QString node;
};

void PrintTo(const BrowseCase& c, std::ostream* os) { *os << c.name; }

class BrowseServersTest : public ServerPageTest, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(BrowseServersTest, TheChosenServerGoesIntoTheBoxesAndTheDialogGoesAfterwards)
{
    QPointer<frmSelectOPCServer> selector;
    // The recording runner hands the script each dialog it opens; for the server selector the
    // script emits ConnectServer with a prog id and an empty node, or presses Escape, and returns
    // 0 either way.
    dialogs.script = [&](QDialog& dialog) {
        selector = qobject_cast<frmSelectOPCServer*>(&dialog);
        if (!selector)
            return 0;
        if (GetParam().choose)
            emit selector->ConnectServer("Tagwell.FlatSimulator.1", "");
        else
            QTest::keyClick(selector, Qt::Key_Escape);
        return 0;
    };

    // Clicking Browse must open exactly one dialog.
    part<QPushButton>("cmdBrowseServers")->click();

    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(box("txtServerProgID")->text(), GetParam().progId);
    EXPECT_EQ(box("txtServerNode")->text(), GetParam().node);
    // Only a chosen server marks the page changed; after Escape the boxes keep PLANT7 and the demo
    // prog id from SetUp.
    EXPECT_EQ(page->Changed(), GetParam().choose);
    // QPointer turns null when the selector is deleted; it is still alive after the click and goes
    // only once DeferredDelete events are processed.
    EXPECT_FALSE(selector.isNull()) << "not deleted inside its own signal";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(selector.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    ServerPage, BrowseServersTest,
    ::testing::Values(BrowseCase{"Chosen", true, "Tagwell.FlatSimulator.1", ""},
                      BrowseCase{"Aborted", false, SimulationBackend::DemoProgId, "PLANT7"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tagwell::test
