/*
 * Builds and dismantles the binding-control fixture and gives tests helpers to move the manual
 * clock and load item tables. SetUp installs the manual dispatcher, the recording message box and
 * dialog runner and clears shared state before making the form and its control. TearDown destroys
 * the form first, runs what is left on the clock, and uninstalls the services in the reverse order
 * of SetUp.
 */
#include "BindingFixture.h"

#include "core/MItems.h"
#include "core/PendingMessages.h"
#include "platform/Services.h"

namespace tagwell::test {

void BindingFixture::SetUp()
{
    Dispatcher::install(&clock);
    Services::installMessageBox(&boxes);
    DialogRunner::install(&dialogs);
    SimulationBackend::shared()->reset();
    PendingMessages::Clear();
    MItems::ResetParentWindows();

    form = std::make_unique<QWidget>();
    form->setObjectName("Form1");
    form->resize(400, 300);
    control = new XOPCGroup(form.get());
    control->setObjectName("XOPCGroup1");
    control->setServerProgID(SimulationBackend::DemoProgId);
    control->setUpdateRate(UpdateRateMs);
    form->show();
}

void BindingFixture::TearDown()
{
    form.reset();  // the control goes with its form, before the clock
    // Work left on the clock, including any from the control's destruction, runs while the
    // dispatcher is still installed.
    clock.runPending();
    MItems::ResetParentWindows();
    PendingMessages::Clear();
    DialogRunner::install(nullptr);
    Services::installMessageBox(nullptr);
    Dispatcher::install(nullptr);
}

SimServer& BindingFixture::demo()
{
    return SimulationBackend::shared()->server(SimulationBackend::DemoProgId);
}

void BindingFixture::advance(int milliseconds) { clock.advance(std::chrono::milliseconds(milliseconds)); }

void BindingFixture::setItems(const std::vector<ItemRow>& rows)
{
    // Every array is one-based and starts empty, and each row appends to all of them in step, so
    // row n sits at index n in ids, flags, buddies, properties and scalings; the flags are
    // gathered first and wrapped once.
    OleArray<std::string> ids(1, {});
    std::vector<Variant> flags;
    OleArray<std::string> buddies(1, {});
    OleArray<std::string> properties(1, {});
    OleArray<double> scalings(1, {});
    for (const ItemRow& row : rows) {
        ids.append(row.itemId);
        flags.emplace_back(row.bound);
        buddies.append(row.buddyControl);
        properties.append(row.buddyProperty);
        scalings.append(row.scaling);
    }
    const OleArray<Variant> bound(1, std::move(flags));
    // The row count goes in as qint16.
    ASSERT_TRUE(control->AddItems(qint16(rows.size()), ids, bound, buddies, properties, scalings));
}

void BindingFixture::connectItems(const std::vector<ItemRow>& rows)
{
    setItems(rows);
    ASSERT_TRUE(control->Connect());
    // FirstValuesMs of clock time lets a group with the 100 ms update rate send its first values.
    advance(FirstValuesMs);
}

// Collects the first argument of every emission as text, in emission order.
QStringList BindingFixture::texts(const QSignalSpy& spy)
{
    QStringList all;
    for (const QList<QVariant>& emission : spy)
        all << emission.value(0).toString();
    return all;
}

}  // namespace tagwell::test
