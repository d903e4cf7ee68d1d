/*
 * Builds and runs the data control's property dialog. BuildControls lays out check boxes and
 * captioned text boxes with spacing given in twips. SetSelectedControls loads the first chosen
 * control's values into them, and ApplyChanges writes them back. Every edit goes through
 * SetChanged, which keeps the Apply button and ChangedStateChanged in step with whether anything
 * is unsaved; m_showing suppresses this while values are loaded. OK, Cancel and Apply all go
 * through OnButton.
 */
#include "controls/xopc/XOPCProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/xopc/XOPC.h"
#include "graph/Twips.h"
#include "platform/Services.h"
#include "platform/Variant.h"

namespace tagwell {

namespace {

const char* const Caption = "XOPC Properties";

// Spacing of the page, twips. The boxes are placed by layouts, so that every
// caption and box gets the room its font needs; the page is never smaller
// than its design size.
constexpr int Margin = 120;
constexpr int CheckSpacing = 45;
constexpr int LabelSpacing = 15;
constexpr int BoxSpacing = 90;
constexpr int ColumnSpacing = 240;

// The same text is used for the caption and for the error report, so the report names the box as
// the user sees it.
const char* const IntervalLabel = "CollectionInterval:";
const char* const TimeoutLabel = "Timeout (seconds):";

}  // namespace

XOPCProperties::XOPCProperties(QWidget* parent) : QDialog(parent)
{
    setObjectName("XOPCProperties");
    setWindowTitle(Caption);
    BuildControls();
    SetChanged(false);
}

// Check boxes down the left, captioned boxes down the right; under the page,
// the buttons a property frame would add.
void XOPCProperties::BuildControls()
{
    m_page = new QWidget(this);
    m_page->setObjectName("Page");
    // The page keeps at least its design size in pixels; the layouts may make it larger.
    m_page->setMinimumSize(twips::toPixels(PageWidth), twips::toPixels(PageHeight));
    auto* columns = new QHBoxLayout(m_page);
    columns->setContentsMargins(twips::toPixels(Margin), twips::toPixels(Margin),
                                twips::toPixels(Margin), twips::toPixels(Margin));
    columns->setSpacing(twips::toPixels(ColumnSpacing));
    m_checks = new QVBoxLayout;
    m_checks->setSpacing(twips::toPixels(CheckSpacing));
    m_boxes = new QVBoxLayout;
    m_boxes->setSpacing(twips::toPixels(BoxSpacing));
    columns->addLayout(m_checks);
    columns->addLayout(m_boxes, 1);

    m_chkShowLog = AddCheckBox("ShowLog");
    m_chkShowToolbar = AddCheckBox("ShowToolbar");
    m_chkShowTree = AddCheckBox("ShowTree");
    m_chkReceiveItemUpdateEvents = AddCheckBox("ReceiveItemUpdateEvents");
    m_chkReceiveGroupUpdateEvents = AddCheckBox("ReceiveGroupUpdateEvents");
    m_chkAllowEdit = AddCheckBox("AllowEdit");
    m_chkShowItemQualityAsText = AddCheckBox("ShowItemQualityAsText");
    m_chkAutoReconnect = AddCheckBox("AutoReconnect");
    // Kept for hosts that look for it; it edits nothing.
    m_chkAutoStartCollection = AddCheckBox("AutoStartCollection");
    // Disabled and hidden, so the user can never change it.
    m_chkAutoStartCollection->setEnabled(false);
    m_chkAutoStartCollection->setVisible(false);
    m_checks->addStretch(1);

    m_txtCollectInterval = AddTextBox("txtCollectInterval", IntervalLabel);
    m_cboCollectionMode = new QComboBox(m_page);
    m_cboCollectionMode->setObjectName("cboCollectionMode");
    // Each entry's position equals its collection mode value, which both ReadFromControl and
    // WriteToControl rely on.
    m_cboCollectionMode->addItems({"0 - cmNone", "1 - cmItem", "2 - cmAll"});
    AddCaptioned(m_cboCollectionMode, "lblCollectionMode", "CollectionMode:");
    connect(m_cboCollectionMode, &QComboBox::currentIndexChanged, this, [this] { SetChanged(true); });
    m_txtTimeout = AddTextBox("txtTimeout", TimeoutLabel);
    m_txtCustomTag1Caption = AddTextBox("txtCustomTag1Caption", "CustomTag1Caption:");
    m_txtCustomTag2Caption = AddTextBox("txtCustomTag2Caption", "CustomTag2Caption:");
    m_boxes->addStretch(1);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                         QDialogButtonBox::Apply,
                                     this);
    m_buttons->setObjectName("buttons");
    connect(m_buttons, &QDialogButtonBox::clicked, this,
            [this](QAbstractButton* button) { OnButton(static_cast<QPushButton*>(button)); });

    auto* dialog = new QVBoxLayout(this);
    dialog->setContentsMargins(0, 0, twips::toPixels(Margin), twips::toPixels(Margin));
    // The dialog takes its layout's size and cannot be resized by the user.
    dialog->setSizeConstraint(QLayout::SetFixedSize);
    dialog->addWidget(m_page);
    dialog->addWidget(m_buttons);
}

QCheckBox* XOPCProperties::AddCheckBox(const char* caption)
{
    auto* box = new QCheckBox(caption, m_page);
    // Named "chk" plus the caption, for example "chkShowLog".
    box->setObjectName(QStringLiteral("chk") + caption);
    m_checks->addWidget(box);
    connect(box, &QCheckBox::clicked, this, [this] { SetChanged(true); });
    // toggled also fires on changes made in code; ReadFromControl keeps those from counting by
    // setting m_showing.
    connect(box, &QCheckBox::toggled, this, [this] { SetChanged(true); });
    return box;
}

void XOPCProperties::AddCaptioned(QWidget* box, const QString& labelName, const char* label)
{
    auto* pair = new QVBoxLayout;
    pair->setSpacing(twips::toPixels(LabelSpacing));
    auto* caption = new QLabel(label, m_page);
    caption->setObjectName(labelName);
    caption->setBuddy(box);
    pair->addWidget(caption);
    pair->addWidget(box);
    m_boxes->addLayout(pair);
}

QLineEdit* XOPCProperties::AddTextBox(const char* name, const char* label)
{
    auto* box = new QLineEdit(m_page);
    box->setObjectName(name);
    // The caption's name replaces the first three characters of the box's name with "lbl", so
    // "txtTimeout" gives "lblTimeout".
    AddCaptioned(box, QString::fromLatin1(name).replace(0, 3, "lbl"), label);
    connect(box, &QLineEdit::textChanged, this, [this] { SetChanged(true); });
    return box;
}

void XOPCProperties::SetSelectedControls(const QList<XOPC*>& controls)
{
    // Only the first control is read; SetChanged(false) then marks the values just read as
    // unchanged.
    m_controls.Set(controls);
    if (XOPC* control = m_controls.First())
        ReadFromControl(*control);
    SetChanged(false);
}

QList<XOPC*> XOPCProperties::SelectedControls() const
{
    return m_controls.List();
}

void XOPCProperties::ReadFromControl(const XOPC& control)
{
    // While m_showing is set, SetChanged ignores every change signal the setters below fire.
    m_showing = true;
    m_txtCustomTag2Caption->setText(control.CustomTag2Caption());
    m_txtCustomTag1Caption->setText(control.CustomTag1Caption());
    m_cboCollectionMode->setCurrentIndex(control.CollectMode());
    m_txtCollectInterval->setText(QString::number(control.CollectInterval()));
    m_chkShowItemQualityAsText->setChecked(control.ShowItemQualityAsText());
    m_chkShowLog->setChecked(control.ShowLog());
    m_chkShowToolbar->setChecked(control.ShowToolbar());
    m_chkShowTree->setChecked(control.ShowTree());
    m_chkAllowEdit->setChecked(control.AllowEdit());
    m_chkReceiveGroupUpdateEvents->setChecked(control.ReceiveGroupUpdateEvents());
    m_chkReceiveItemUpdateEvents->setChecked(control.ReceiveItemUpdateEvents());
    m_chkAutoReconnect->setChecked(control.AutoReconnect());
    // The timeout is shown in Variant's text form of the value.
    m_txtTimeout->setText(QString::fromStdString(Variant(control.Timeout()).toString()));
    m_showing = false;
}

bool XOPCProperties::ApplyChanges()
{
    try {
        XOPC* control = m_controls.First();
        // Only the first selected control is written. A failed conversion or any exception leaves
        // the changed state as it was, so Apply stays enabled.
        if (!control || !WriteToControl(*control))
            return false;
        SetChanged(false);
        return true;
    } catch (...) {
        return false;
    }
}

bool XOPCProperties::WriteToControl(XOPC& control)
{
    control.setCustomTag2Caption(m_txtCustomTag2Caption->text());
    control.setCustomTag1Caption(m_txtCustomTag1Caption->text());
    // Settings are written in order and the first bad number stops there. The two tag captions are
    // always written; the next five are written only if the interval converts, and the last three
    // only if the timeout converts as well.
    if (!ConvertOrReport(m_txtCollectInterval, IntervalLabel, [&](const QString& text) {
            control.setCollectInterval(Variant(text.toStdString()).toI4());
        }))
        return false;
    control.setAllowEdit(m_chkAllowEdit->isChecked());
    control.setShowItemQualityAsText(m_chkShowItemQualityAsText->isChecked());
    control.setShowLog(m_chkShowLog->isChecked());
    control.setShowToolbar(m_chkShowToolbar->isChecked());
    control.setShowTree(m_chkShowTree->isChecked());
    // The combo box's index is cast directly to the mode.
    control.setCollectMode(XOPC::CollectionMode(m_cboCollectionMode->currentIndex()));
    if (!ConvertOrReport(m_txtTimeout, TimeoutLabel, [&](const QString& text) {
            control.setTimeout(Variant(text.toStdString()).toR4());
        }))
        return false;
    control.setReceiveGroupUpdateEvents(m_chkReceiveGroupUpdateEvents->isChecked());
    control.setReceiveItemUpdateEvents(m_chkReceiveItemUpdateEvents->isChecked());
    control.setAutoReconnect(m_chkAutoReconnect->isChecked());
    return true;
}

// Stores the box's text through store; a text that is not a number (or too
// large) is reported and nothing is stored.
bool XOPCProperties::ConvertOrReport(const QLineEdit* box, const char* label,
                                     const std::function<void(const QString&)>& store)
{
    try {
        store(box->text());
        return true;
    } catch (...) {
        // Example: an interval of "abc" is reported as CollectionInterval: "abc" is not a valid
        // number.
        const std::string prompt = std::string(label) + " \"" + box->text().toStdString() +
                                   "\" is not a valid number. It and the settings after it were "
                                   "not applied.";
        Services::messageBox().show(prompt, msgbox::OKOnly | msgbox::Exclamation, Caption);
        return false;
    }
}

void XOPCProperties::SetChanged(bool changed)
{
    if (m_showing)
        return;
    const bool was = m_changed;
    m_changed = changed;
    // Apply is enabled exactly while there are unsaved changes.
    if (QPushButton* apply = m_buttons ? m_buttons->button(QDialogButtonBox::Apply) : nullptr)
        apply->setEnabled(changed);
    // The signal fires only when the changed state actually flips.
    if (was != changed)
        emit ChangedStateChanged(changed);
}

void XOPCProperties::OnButton(QPushButton* button)
{
    switch (m_buttons->standardButton(button)) {
    case QDialogButtonBox::Apply: ApplyChanges(); break;
    case QDialogButtonBox::Ok:
        // OK closes at once when nothing changed and stays open when applying fails; Apply never
        // closes the dialog.
        if (!m_changed || ApplyChanges())
            accept();
        break;
    // Cancel, like any other button, closes without writing.
    default: reject(); break;
    }
}

}  // namespace tagwell
