/*
 * The group dialog checks its two number boxes when Add Group is pressed, and only then raises
 * AddGroup. Every way out, whether Add Group, Cancel or Escape, ends in done, which hides the
 * dialog and raises Abort only the first time. m_unloaded records that first time.
 */
#include "dialogs/frmAddOPCGroup.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>

#include "dialogs/FormRows.h"
#include "dialogs/NumberEntry.h"
#include "graph/Twips.h"
#include "platform/Services.h"

namespace tagwell {

frmAddOPCGroup::frmAddOPCGroup(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAddOPCGroup"));
    setWindowTitle(QString::fromLatin1(Caption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("TabStrip1"));
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("OPC Group"));
    auto* form = new QFormLayout(page);
    m_groupName = FormRows::addTextBox(page, form, "GroupName", "Group Name:", "MyGroup",
                         " Enter a group name here or leave blank to allow the server to provide a group name ");
    // Longer names cannot be typed: the box stops at 30 characters.
    m_groupName->setMaxLength(GroupNameLength);
    m_updateRate = FormRows::addTextBox(page, form, "UpdateRate", "Update Rate (ms):", "100",
                          " Enter a new Group Update Rate 0 - 2147483647 milliseconds ");
    m_deadBand = FormRows::addTextBox(page, form, "DeadBand", "DeadBand (% fs):", "0", " Enter a new Group DeadBand 0 - 100 ");
    m_chkActiveState = FormRows::addCheckBox(page, form, "chkActiveState", "Is Active:",
                                "Click here to set the active state of the group");
    m_chkSubscribed = FormRows::addCheckBox(page, form, "chkSubscribed", "Is Subscribed:",
                               "Click here to set the subscribed state of the group");

    m_addGroup = new QPushButton(QStringLiteral("Add Group"), this);
    m_addGroup->setObjectName(QStringLiteral("AddGroup"));
    m_addGroup->setDefault(true);
    connect(m_addGroup, &QPushButton::clicked, this, [this] { AddGroupClicked(); });
    m_abortAdd = new QPushButton(QStringLiteral("Cancel"), this);
    m_abortAdd->setObjectName(QStringLiteral("AbortAdd"));
    m_abortAdd->setAutoDefault(false);
    // Cancel rejects through done directly, so it raises Abort just as Escape does.
    connect(m_abortAdd, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_addGroup);
    buttons->addWidget(m_abortAdd);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    // The twips are turned into pixels for the minimum size; the dialog can grow beyond it.
    setMinimumSize(twips::toPixels(FormWidth), twips::toPixels(FormHeight));
}

bool frmAddOPCGroup::Refuse(const QLineEdit* box, const char* what)
{
    // The message quotes the text as typed and names the allowed range, for example "abc" is not a
    // dead band from 0 to 100.
    Services::messageBox().show("\"" + box->text().toStdString() + "\" is not " + what +
                                    ". The group was not added.",
                                msgbox::OKOnly | msgbox::Exclamation, Caption);
    // Returns false, so callers can return its result directly.
    return false;
}

bool frmAddOPCGroup::AddGroupClicked()
{
    // The update rate is checked first, so when both boxes are wrong only its message appears.
    if (!NumberEntry::ParseUpdateRate(m_updateRate->text()))
        return Refuse(m_updateRate, NumberEntry::UpdateRateRange);
    const std::optional<float> deadband = NumberEntry::ParseDeadband(m_deadBand->text());
    if (!deadband)
        return Refuse(m_deadBand, NumberEntry::DeadbandRange);
    // The rate is raised as its trimmed text, not as the parsed number, so " 250 " becomes "250";
    // the dead band goes as the checked float. AddGroup runs while the dialog is still open,
    // before done raises Abort.
    emit AddGroup(m_groupName->text(), m_updateRate->text().trimmed(), *deadband, m_chkActiveState->isChecked(),
                  m_chkSubscribed->isChecked());
    done(QDialog::Accepted);
    return true;
}

// A click on the form's background hands the focus to "Add Group".
void frmAddOPCGroup::mousePressEvent(QMouseEvent* event)
{
    m_addGroup->setFocus();
    QDialog::mousePressEvent(event);
}

void frmAddOPCGroup::done(int result)
{
    if (!m_unloaded) {
        m_unloaded = true;
        // Hidden before Abort, so its handlers see a dialog that is no longer on screen.
        hide();
        emit Abort();
    }
    QDialog::done(result);
}

}  // namespace tagwell
