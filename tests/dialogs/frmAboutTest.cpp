// The About box: the web button, the help button, the ways it closes, and
// the mouse pointer it moves to "&OK" and puts back.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "dialogs/HelpPage.h"
#include "dialogs/frmAbout.h"
#include "platform/RecordingCursorService.h"
#include "platform/RecordingMessageBoxService.h"
#include "platform/RecordingShellService.h"
#include "platform/Services.h"
#include "platform/qt/QtWindowHandle.h"

namespace tagwell::test {
namespace {

// The recording services are installed before the dialog is made. TearDown destroys the dialog
// before removing the services, so the dialog never outlives them.
class AboutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Services::installShell(&shell);
        Services::installMessageBox(&boxes);
        Services::installCursor(&cursor);
        // The starting pointer position, which the last test expects to be restored on close.
        cursor.cursor = {7, 9};
        open();
    }
    void TearDown() override
    {
        dialog.reset();
        Services::installCursor(nullptr);
        Services::installMessageBox(nullptr);
        Services::installShell(nullptr);
    }
    // Replaces any earlier dialog with a new, shown one. The closing test calls this once per
    // case, so each case starts with a visible box.
    void open()
    {
        dialog = std::make_unique<frmAbout>();
        dialog->show();
    }
    QPushButton& button(const char* name) { return *dialog->findChild<QPushButton*>(name); }

    RecordingShellService shell;
    RecordingMessageBoxService boxes;
    RecordingCursorService cursor;
    std::unique_ptr<frmAbout> dialog;
};

TEST_F(AboutTest, TheWebButtonOpensTheMakersAddressThroughTheShellAndCloses)
{
    EXPECT_EQ(button("cmdWeb").text(), frmAbout::WebAddress);

    button("cmdWeb").click();

    // Exactly one shell request: the web address, with nothing else opened.
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].target, frmAbout::WebAddress);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(AboutTest, TheHelpButtonOpensTheContentsOfTheHelpPages)
{
    const QString contents = HelpPage::Path(HelpPage::ContentsPage);
    // An empty contents path means the build's help pages were not found, which would make the
    // rest of the test meaningless.
    ASSERT_FALSE(contents.isEmpty()) << "the build's help pages are found";
    EXPECT_EQ(dialog->HelpPath(), contents);

    button("cmdHelp").click();

    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].target, contents.toStdString());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(dialog->isVisible()) << "help leaves the box open";
}

TEST_F(AboutTest, HelpThatCannotBeOpenedIsReported)
{
    // With no help path, the click makes no shell request and shows one message box.
    dialog->setHelpPath({});
    button("cmdHelp").click();
    EXPECT_TRUE(shell.requests.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);

    dialog->setHelpPath("/nowhere/index.html");
    // With the shell set to answer NoAssociation, the second click shows a second box whose prompt
    // names the path.
    shell.result = shell::NoAssociation;
    button("cmdHelp").click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_NE(boxes.shown[1].prompt.find("/nowhere/index.html"), std::string::npos);
}

TEST_F(AboutTest, OKEscapeAndClicksOnThePageOrItsTextsClose)
{
    // Each case closes a freshly opened box in one way. "page" clicks at (2, 2) in the dialog's
    // own coordinates, outside the labels.
    const struct {
        const char* how;
        std::function<void()> close;
    } cases[] = {
        {"OK", [&] { button("cmdOK").click(); }},
        {"Escape", [&] { QTest::keyClick(dialog.get(), Qt::Key_Escape); }},
        {"page", [&] { QTest::mouseClick(dialog.get(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2)); }},
        {"title", [&] { QTest::mouseClick(dialog->findChild<QLabel*>("lblTitle"), Qt::LeftButton); }},
        {"product", [&] { QTest::mouseClick(dialog->findChild<QLabel*>("lblProduct"), Qt::LeftButton); }},
        {"slogan", [&] { QTest::mouseClick(dialog->findChild<QLabel*>("lblSlogan"), Qt::LeftButton); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        open();
        c.close();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(shell.requests.empty());
    }
}

TEST_F(AboutTest, FocusOnOKCentresThePointerAndClosingPutsItBack)
{
    QPushButton& ok = button("cmdOK");
    // The rect runs from (100, 200) to (180, 220), so its centre is ((100+180)/2, (200+220)/2) =
    // (140, 210).
    cursor.windows[QtWindowHandle::of(&ok)] = ScreenRect{100, 200, 180, 220};
    ok.clearFocus();
    // The focus event is delivered synchronously through sendEvent, so the handler runs before the
    // check below.
    QFocusEvent focusIn(QEvent::FocusIn);
    QCoreApplication::sendEvent(&ok, &focusIn);
    ASSERT_FALSE(cursor.moves.empty());
    EXPECT_EQ(cursor.moves.back(), (ScreenPoint{140, 210}));

    ok.click();

    // Clicking OK closes the box, and the last move returns the pointer to {7, 9} from SetUp.
    EXPECT_EQ(cursor.moves.back(), (ScreenPoint{7, 9}));
}

}  // namespace
}  // namespace tagwell::test
