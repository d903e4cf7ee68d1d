// The server selection dialog: one outcome per dialog, Escape as Cancel, and
// an opener that lets the dialog go after its signal.

#include "ServerExplorerFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "controls/explorers/frmSelectOPCServer.h"

namespace tagwell::test {
namespace {

// Each test gets a fresh dialog built with the shown owner widget, and spies on both outcome
// signals. The dialog is held in a QPointer, so tests can see when it is deleted.
class SelectServerDialog : public ServerExplorerFixture {
protected:
    void SetUp() override
    {
        ServerExplorerFixture::SetUp();
        owner = std::make_unique<QWidget>();
        owner->resize(800, 600);
        owner->show();
        dialog = new frmSelectOPCServer(owner.get());
        // The spies are connected before the dialog is shown, so a signal sent while it shows or
        // activates is counted too.
        connectSpy = std::make_unique<QSignalSpy>(dialog.data(), &frmSelectOPCServer::ConnectServer);
        abortSpy = std::make_unique<QSignalSpy>(dialog.data(), &frmSelectOPCServer::Abort);
        dialog->show();
        // Making the dialog the active window lets the key clicks below reach the widget that has
        // focus.
        QApplication::setActiveWindow(dialog);
    }

    void TearDown() override
    {
        // TearDown releases the spies and the owner but never deletes the dialog directly.
        connectSpy.reset();
        abortSpy.reset();
        owner.reset();
        ServerExplorerFixture::TearDown();
    }

    template <class W>
    W* part(const char* name) const
    {
        // This uses EXPECT rather than ASSERT because gtest's ASSERT macros only compile in
        // functions returning void. A missing child is recorded as a failure and comes back as
        // nullptr.
        W* widget = dialog->findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Both signals are added into one total, so "exactly one outcome" is a single comparison with
    // 1.
    int events() const { return int(connectSpy->count() + abortSpy->count()); }

    std::unique_ptr<QWidget> owner;
    QPointer<frmSelectOPCServer> dialog;
    std::unique_ptr<QSignalSpy> connectSpy;
    std::unique_ptr<QSignalSpy> abortSpy;
};

TEST_F(SelectServerDialog, IsASmallFixedToolWindowHoldingOneExplorer)
{
    EXPECT_EQ(dialog->windowTitle(), "Select Local OPC Server");
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    ASSERT_NE(dialog->Explorer(), nullptr);
    EXPECT_EQ(dialog->size(), dialog->Explorer()->size());
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
}

TEST_F(SelectServerDialog, EscapeAnywhereCountsAsCancelOnce)
{
    // Each focus case starts with TearDown and SetUp, so every case gets a new dialog and spies at
    // zero. The first pass also discards the dialog that the fixture had already set up.
    for (const char* focused : {"cboServerList", "txtNode", "cmdConnectToOPCServer"}) {
        SCOPED_TRACE(focused);
        TearDown();
        SetUp();
        QWidget* target = part<QWidget>(focused);
        // For an editable combo box, typed keys go to its line edit, so that is what takes the
        // focus.
        if (auto* box = qobject_cast<QComboBox*>(target))
            target = box->lineEdit();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        // The second Escape reaches a dialog that has already rejected, so it must not raise a
        // second Abort.
        QTest::keyClick(target, Qt::Key_Escape);

        EXPECT_EQ(abortSpy->count(), 1);
        EXPECT_EQ(connectSpy->count(), 0);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), int(QDialog::Rejected));
    }
}

TEST_F(SelectServerDialog, EachWayOutGivesExactlyOneEvent)
{
    struct Case {
        const char* button;  // nullptr: the window is closed
        int connects;
    };
    // Three cases: Connect gives one ConnectServer, the abort button gives one Abort, and closing
    // the window (nullptr) also counts as Abort.
    const Case cases[] = {{"cmdConnectToOPCServer", 1}, {"cmdAbortConnection", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button ? c.button : "window closed");
        TearDown();
        SetUp();
        if (c.button)
            QTest::mouseClick(part<QPushButton>(c.button), Qt::LeftButton);
        else
            dialog->close();
        // Whatever follows once the dialog gave its outcome adds nothing.
        QTest::keyClick(dialog, Qt::Key_Escape);
        // A second close after the outcome must not add an event either.
        dialog->close();

        EXPECT_EQ(events(), 1);
        EXPECT_EQ(connectSpy->count(), c.connects);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(dialog->Finished());
    }
}

TEST_F(SelectServerDialog, ConnectPassesTheExplorersChoiceOn)
{
    // With the node text empty, the second signal argument is expected to be localName() rather
    // than the empty string.
    part<QComboBox>("cboServerList")->setEditText(SimulationBackend::DemoClassId);
    part<QComboBox>("txtNode")->setEditText("");
    QTest::mouseClick(part<QPushButton>("cmdConnectToOPCServer"), Qt::LeftButton);

    ASSERT_EQ(connectSpy->count(), 1);
    EXPECT_EQ(connectSpy->at(0).at(0).toString(), SimulationBackend::DemoClassId);
    EXPECT_EQ(connectSpy->at(0).at(1).toString(), localName());
    EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
}

TEST_F(SelectServerDialog, AnOpenerThatDeletesTheDialogLaterFindsItGoneAfterwards)
{
    // The deletion is only posted, so right after Escape the dialog still exists but is hidden.
    // Flushing DeferredDelete then clears the QPointer.
    QObject::connect(dialog.data(), &frmSelectOPCServer::Abort, owner.get(),
                     [this] { dialog->deleteLater(); });
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_FALSE(dialog->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(abortSpy->count(), 1);
}

TEST_F(SelectServerDialog, AnOpenerThatDeletesTheDialogInsideItsSignalIsSurvived)
{
    // The dialog is deleted from inside its own ConnectServer emission. The click must come back
    // without touching it, and the QPointer reads null afterwards.
    QObject::connect(dialog.data(), &frmSelectOPCServer::ConnectServer, owner.get(),
                     [this] { delete dialog.data(); });
    QTest::mouseClick(part<QPushButton>("cmdConnectToOPCServer"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(connectSpy->count(), 1);
}

}  // namespace
}  // namespace tagwell::test
