/*
 * Edits one group's update rate, dead band, time bias, and active and subscribed states, and shows
 * its name read-only. Setup fills the controls while m_filling silences MarkChanged, then clears
 * the per-setting flags in m_changed. After that, each user edit marks its setting and enables
 * Apply. ApplyChanges runs from Apply or from Enter: it parses every marked box first and only
 * then raises one signal per marked setting, so one bad box stops all of them. done hides the
 * dialog and raises Closed once, however often it is reached.
 */
#include "dialogs/frmOPCGroupProperties.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>
#include <optional>

#include "dialogs/FormRows.h"
#include "dialogs/NumberEntry.h"
#include "graph/Twips.h"
#include "platform/Services.h"
#include "platform/ValueText.h"

namespace tagwell {

namespace {

// Tool tips for the three boxes and two check boxes; the time bias range in the tip matches
// MinimumTimeBias and MaximumTimeBias.
const char* const UpdateRateTip = " Enter a new Group Update Rate 0 - 2147483647 milliseconds ";
const char* const DeadbandTip = " Enter a new Group DeadBand 0 - 100 ";
const char* const TimeBiasTip = " Enter a new Group Time Bias -1440 - 1440 minutes from UTC ";
const char* const ActiveTip = " Click here to change the active state of the group ";
const char* const SubscribedTip = " Click here to change the subscribed state of the group ";

}  // namespace

frmOPCGroupProperties::frmOPCGroupProperties(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmOPCGroupProperties"));
    setWindowTitle(QString::fromLatin1(Caption));
    // With CustomizeWindowHint and only WindowTitleHint, the title bar has no close, minimise or
    // maximise button, so the Close button and Escape are the ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    BuildControls();
}

void frmOPCGroupProperties::BuildControls()
{
    auto* form = new QFormLayout;
    m_txtGroupName = FormRows::addTextBox(this, form, "txtGroupName", "Group Name:", "Group Name",
                            " The Group Name cannot be edited. Remove the group and add a new group if "
                            "you wish to change the group name. ");
    // Read-only, and not connected to MarkChanged, so the name never takes part in an apply.
    m_txtGroupName->setReadOnly(true);
    m_txtUpdateRate = FormRows::addTextBox(this, form, "txtUpdateRate", "Update Rate (ms):", "100", UpdateRateTip);
    m_txtDeadband = FormRows::addTextBox(this, form, "txtDeadband", "Dead Band (% fs):", "0", DeadbandTip);
    // Limits typing to 16 characters; the parse in ApplyChanges still decides whether the value is
    // in range.
    m_txtDeadband->setMaxLength(DeadbandLength);
    m_txtTimeBias = FormRows::addTextBox(this, form, "txtTimeBias", "Time Bias (minutes from UTC):", "0", TimeBiasTip);
    // Five characters fit the longest valid value, "-1440".
    m_txtTimeBias->setMaxLength(TimeBiasLength);
    m_chkActiveState = new QCheckBox(QStringLiteral("Is Active:"), this);
    m_chkActiveState->setObjectName(QStringLiteral("chkActiveState"));
    m_chkActiveState->setToolTip(QString::fromLatin1(ActiveTip));
    // Checked until Setup sets the group's own states.
    m_chkActiveState->setChecked(true);
    m_chkSubscribed = new QCheckBox(QStringLiteral("Is Subscribed:"), this);
    m_chkSubscribed->setObjectName(QStringLiteral("chkSubscribed"));
    m_chkSubscribed->setToolTip(QString::fromLatin1(SubscribedTip));
    m_chkSubscribed->setChecked(true);
    form->addRow(m_chkActiveState);
    form->addRow(m_chkSubscribed);

    // textChanged fires for typing, pasting and setText alike, so Setup's own setText calls would
    // mark every box if m_filling did not stop them.
    connect(m_txtUpdateRate, &QLineEdit::textChanged, this, [this] { MarkChanged(UpdateRate); });
    connect(m_txtDeadband, &QLineEdit::textChanged, this, [this] { MarkChanged(Deadband); });
    connect(m_txtTimeBias, &QLineEdit::textChanged, this, [this] { MarkChanged(TimeBias); });
    connect(m_chkActiveState, &QCheckBox::toggled, this, [this] { MarkChanged(Active); });
    connect(m_chkSubscribed, &QCheckBox::toggled, this, [this] { MarkChanged(Subscribed); });

    m_cmdApply = new QPushButton(QStringLiteral("Apply"), this);
    m_cmdApply->setObjectName(QStringLiteral("cmdApply"));
    // Disabled until the first marked change; Setup and a successful apply disable it again.
    m_cmdApply->setEnabled(false);
    // Neither button becomes the default when focused, so Enter falls through to keyPressEvent and
    // applies instead of clicking a button.
    m_cmdApply->setAutoDefault(false);
    connect(m_cmdApply, &QPushButton::clicked, this, [this] { ApplyChanges(); });
    m_cmdClose = new QPushButton(QStringLiteral("Close"), this);
    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    m_cmdClose->setAutoDefault(false);
    connect(m_cmdClose, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cmdApply);
    buttons->addWidget(m_cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The minimum size is given in twips and converted to pixels.
    setMinimumSize(twips::toPixels(FormWidth), twips::toPixels(FormHeight));
}

void frmOPCGroupProperties::Setup(const QString& GroupName, qint32 UpdateRate, float DeadBand,
                                  qint32 TimeBias, bool ActiveState, bool Subscribed)
{
    // Setting the texts and check states below fires the change signals; this flag makes
    // MarkChanged ignore them.
    m_filling = true;
    m_txtGroupName->setText(GroupName);
    m_txtUpdateRate->setText(QString::fromStdString(ValueText::plain(UpdateRate)));
    m_txtDeadband->setText(QString::fromStdString(ValueText::ofFloat(DeadBand)));
    m_txtTimeBias->setText(QString::fromStdString(ValueText::plain(TimeBias)));
    m_chkActiveState->setChecked(ActiveState);
    m_chkSubscribed->setChecked(Subscribed);
    // Refuse reuses this title as the caption of its message box.
    setWindowTitle("Properties of OPC Group '" + GroupName + "'");
    m_filling = false;
    // Cleared after filling, so settings marked before this Setup, including ones an earlier Apply
    // raised, are not raised again.
    for (bool& changed : m_changed)
        changed = false;
    m_cmdApply->setEnabled(false);
}

void frmOPCGroupProperties::MarkChanged(Setting setting)
{
    if (m_filling)
        return;
    m_changed[setting] = true;
    m_cmdApply->setEnabled(true);
}

bool frmOPCGroupProperties::Refuse(const QLineEdit* box, const char* what)
{
    // The message quotes the box's text and the expected range, for example "1500" is not a time
    // bias from -1440 to 1440 minutes. Returning false lets ApplyChanges return the result
    // directly.
    Services::messageBox().show("\"" + box->text().toStdString() + "\" is not " + what +
                                    ". Nothing was applied.",
                                msgbox::OKOnly | msgbox::Exclamation, windowTitle().toStdString());
    return false;
}

bool frmOPCGroupProperties::ApplyChanges()
{
    // Every changed box is read before anything is raised: a typing error
    // in one box applies none of them.
    std::optional<float> deadband;
    std::optional<qint32> updateRate, timeBias;
    // Boxes are checked in the order dead band, update rate, time bias, so when two boxes are bad
    // the message names the earlier of these.
    if (m_changed[Deadband]) {
        deadband = NumberEntry::ParseDeadband(m_txtDeadband->text());
        if (!deadband)
            return Refuse(m_txtDeadband, NumberEntry::DeadbandRange);
    }
    if (m_changed[UpdateRate]) {
        updateRate = NumberEntry::ParseUpdateRate(m_txtUpdateRate->text());
        if (!updateRate)
            return Refuse(m_txtUpdateRate, NumberEntry::UpdateRateRange);
    }
    if (m_changed[TimeBias]) {
        timeBias = NumberEntry::ParseInt32(m_txtTimeBias->text());
        // The text is parsed as any 32-bit integer and then bounded: "1500" parses but exceeds
        // 1440 and is refused.
        if (!timeBias || *timeBias < MinimumTimeBias || *timeBias > MaximumTimeBias)
            return Refuse(m_txtTimeBias, "a time bias from -1440 to 1440 minutes");
    }
    // Signals go out in this fixed order. m_changed is not cleared, so the next Apply raises the
    // same settings again with the current contents.
    if (deadband)
        emit DeadbandChanged(*deadband);
    if (updateRate)
        emit UpdateRateChanged(*updateRate);
    if (timeBias)
        emit TimeBiasChanged(*timeBias);
    if (m_changed[Active])
        emit ActiveStateChanged(m_chkActiveState->isChecked());
    if (m_changed[Subscribed])
        emit SubscribedStateChanged(m_chkSubscribed->isChecked());
    // Only a successful apply disables Apply; after a refusal it stays enabled for another try.
    m_cmdApply->setEnabled(false);
    return true;
}

// Enter anywhere applies; Escape closes (QDialog).
void frmOPCGroupProperties::keyPressEvent(QKeyEvent* event)
{
    // Return and keypad Enter apply from any control, and the result is ignored because Refuse has
    // already told the user. Every other key, Escape included, goes to QDialog, whose Escape
    // handling calls reject and so done.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ApplyChanges();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmOPCGroupProperties::done(int result)
{
    // m_unloaded limits hiding and Closed to the first call; QDialog::done still runs every time.
    if (!m_unloaded) {
        m_unloaded = true;
        hide();
        emit Closed();
    }
    QDialog::done(result);
}

}  // namespace tagwell
