/*
 * Property dialog for XOPCGroup controls that edits a list of up to MaxItems OPC items, one item
 * at a time. Widgets are placed at fixed twip positions and converted to pixels. Items are read
 * from the first selected control into a local page copy (m_items, m_count, m_current). The shown
 * item's box values are written back into that copy before every move, add, apply or browse result
 * is used, and ApplyChanges hands the whole copy to the first control through AddItems. The
 * m_showing counter lets the code fill boxes itself without marking the page changed, and
 * SetChanged drives the Apply button and the ChangedStateChanged signal.
 */
#include "controls/binding/XOPCGroupProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <string>

#include "controls/binding/MFormControls.h"
#include "controls/binding/XOPCGroup.h"
#include "controls/binding/cMember.h"
#include "dialogs/frmAddOPCItem.h"
#include "graph/Twips.h"
#include "platform/OleArray.h"
#include "platform/Variant.h"
#include "platform/qt/DialogRunner.h"

namespace tagwell {

namespace {

// Type name left out of the buddy control list, so no group of this type is offered as a buddy.
const char* const BindingControlType = "XOPCGroup";

// Design positions, twips. Frames hold their controls at positions of
// their own.
constexpr int Margin = 120;
// Leaves one Margin free on each side of the page.
constexpr int FrameWidth = XOPCGroupProperties::PageWidth - 2 * Margin;
constexpr int RowHeight = 315;
constexpr int LabelHeight = 255;
constexpr int SelectTop = 60;
constexpr int SelectHeight = 735;
constexpr int SelectRowTop = 300;
constexpr int ButtonWidth = 855;
constexpr int IndexLabelLeft = 2040;
constexpr int IndexBoxLeft = 3120;
constexpr int IndexBoxWidth = 480;
constexpr int GlyphLeft = 3720;
constexpr int GlyphWidth = 405;
constexpr int ItemsTop = 870;
constexpr int ItemsHeight = 2325;
constexpr int ItemRowTop = 300;
constexpr int LabelLeft = 120;
constexpr int BoxLeft = 1440;
constexpr int ItemIdWidth = 2880;
constexpr int BrowseLeft = 4440;
constexpr int BrowseWidth = 1035;
constexpr int BoundTop = 720;
constexpr int CheckWidth = 2000;
constexpr int BindingTop = 1050;
constexpr int BindingHeight = 1155;
constexpr int BindingInnerWidth = 5370;
constexpr int ControlRowTop = 270;
constexpr int PropertyRowTop = 690;
constexpr int BindingBoxLeft = 1560;
constexpr int ComboWidth = 3690;
constexpr int PropertyWidth = 1500;
constexpr int ScalingLabelLeft = 3120;
constexpr int ScalingBoxLeft = 4440;
constexpr int ScalingWidth = 810;
constexpr int ButtonsGap = 60;
constexpr int ButtonsHeight = 375;

// Each value is converted on its own, so every edge is rounded separately.
QRect twipRect(int left, int top, int width, int height)
{
    return QRect(twips::toPixels(left), twips::toPixels(top), twips::toPixels(width),
                 twips::toPixels(height));
}

// Text comes from Variant's string conversion, so scalings show as they would as Variant text.
QString numberText(double value) { return QString::fromStdString(Variant(value).toString()); }

}  // namespace

XOPCGroupProperties::XOPCGroupProperties(QWidget* parent) : QDialog(parent)
{
    setObjectName("XOPCGroupProperties");
    setWindowTitle(Caption);
    // The height adds the button row below PageHeight: the gap, the row itself and a bottom
    // margin.
    setFixedSize(twips::toPixels(PageWidth),
                 twips::toPixels(PageHeight + ButtonsGap + ButtonsHeight + Margin));
    // Widgets must exist before SetBindingEnabled and SetChanged touch them, and SetChanged needs
    // m_buttons for the Apply state.
    BuildControls();
    SetBindingEnabled(false);
    SetChanged(false);
}

XOPCGroupProperties::~XOPCGroupProperties()
{
    // Disconnecting first keeps signals the browser sends while it is being torn down from
    // reaching this dialog.
    if (frmAddOPCItem* browser = m_browser.data()) {
        disconnect(browser, nullptr, this, nullptr);
        browser->deleteLater();
    }
}

// ---- Layout -------------------------------------------------------------------------

void XOPCGroupProperties::BuildControls()
{
    // Each frame's children are positioned relative to that frame, not to the page.
    m_fraSelect = AddFrame(this, "fraSelect", "Edit Items", Margin, SelectTop, FrameWidth, SelectHeight);
    m_cmdAdd = AddButton(m_fraSelect, "cmdAdd", "New", LabelLeft, SelectRowTop, ButtonWidth, RowHeight);
    // Sits one button width plus a margin to the right of New.
    m_cmdRemove = AddButton(m_fraSelect, "cmdRemove", "Remove", LabelLeft + ButtonWidth + Margin,
                            SelectRowTop, ButtonWidth, RowHeight);
    m_txtItemIndex = AddTextBox(m_fraSelect, "txtItemIndex", "Item Index:", IndexLabelLeft,
                                IndexBoxLeft, SelectRowTop, IndexBoxWidth);
    m_txtItemIndex->setText("1");
    // Positions 0 to 3 place the four glyph buttons side by side from GlyphLeft.
    m_cmdFirst = AddGlyphButton("cmdFirst", QStringLiteral("|\u25C0"), "First Item", 0);
    m_cmdDown = AddGlyphButton("cmdDown", QStringLiteral("\u25C0"), "Previous Item", 1);
    m_cmdUp = AddGlyphButton("cmdUp", QStringLiteral("\u25B6"), "Next Item", 2);
    m_cmdLast = AddGlyphButton("cmdLast", QStringLiteral("\u25B6|"), "Last Item", 3);

    m_fraItems = AddFrame(this, "fraItems", "OPC Item Properties", Margin, ItemsTop, FrameWidth, ItemsHeight);
    m_txtItemID = AddTextBox(m_fraItems, "txtItemID", "ItemID:", LabelLeft, BoxLeft, ItemRowTop, ItemIdWidth);
    // Fifteen twips above the row and thirty taller, so the button stands out evenly above and
    // below the ItemID box.
    m_cmdBrowseItems = AddButton(m_fraItems, "cmdBrowseItems", "Browse...", BrowseLeft, ItemRowTop - 15,
                                 BrowseWidth, RowHeight + 30);
    m_chkBound = new QCheckBox("Bound", m_fraItems);
    m_chkBound->setObjectName("chkBound");
    m_chkBound->setGeometry(twipRect(LabelLeft, BoundTop, CheckWidth, LabelHeight));
    // Kept for hosts that look for it; it does nothing.
    m_chkDesignTimeBinding = new QCheckBox("DesignTimeBinding", m_fraItems);
    m_chkDesignTimeBinding->setObjectName("chkDesignTimeBinding");
    m_chkDesignTimeBinding->setGeometry(twipRect(LabelLeft + CheckWidth, BoundTop, CheckWidth, LabelHeight));
    m_chkDesignTimeBinding->setVisible(false);
    m_chkDesignTimeBinding->setEnabled(false);

    // A child of fraItems, so disabling fraItems disables the binding boxes too.
    m_fraBinding = AddFrame(m_fraItems, "fraBinding", "Binding", LabelLeft, BindingTop,
                            BindingInnerWidth, BindingHeight);
    m_cboBuddyControls = AddComboBox(m_fraBinding, "cboBuddyControls", "BuddyControl:", LabelLeft,
                                     BindingBoxLeft, ControlRowTop, ComboWidth);
    m_cboBuddyProperty = AddComboBox(m_fraBinding, "cboBuddyProperty", "BuddyProperty:", LabelLeft,
                                     BindingBoxLeft, PropertyRowTop, PropertyWidth);
    m_txtScaling = AddTextBox(m_fraBinding, "txtScaling", "BuddyScaling:", ScalingLabelLeft,
                              ScalingBoxLeft, PropertyRowTop, ScalingWidth);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    m_buttons->setObjectName("buttons");
    m_buttons->setGeometry(twipRect(Margin, PageHeight + ButtonsGap, FrameWidth, ButtonsHeight));

    connect(m_cmdAdd, &QPushButton::clicked, this, &XOPCGroupProperties::AddNewItem);
    connect(m_cmdRemove, &QPushButton::clicked, this, &XOPCGroupProperties::RemoveItem);
    connect(m_cmdFirst, &QToolButton::clicked, this, &XOPCGroupProperties::MoveFirst);
    connect(m_cmdDown, &QToolButton::clicked, this, &XOPCGroupProperties::MovePrevious);
    connect(m_cmdUp, &QToolButton::clicked, this, &XOPCGroupProperties::MoveNext);
    connect(m_cmdLast, &QToolButton::clicked, this, &XOPCGroupProperties::MoveLast);
    connect(m_txtItemIndex, &QLineEdit::editingFinished, this, &XOPCGroupProperties::OnIndexEntered);
    connect(m_cmdBrowseItems, &QPushButton::clicked, this, &XOPCGroupProperties::BrowseItems);
    // ShowItem's setChecked also fires this; SetBindingEnabled still runs then, but SetChanged is
    // ignored while m_showing is raised.
    connect(m_chkBound, &QCheckBox::toggled, this, [this](bool bound) {
        SetBindingEnabled(bound);
        SetChanged(true);
    });
    connect(m_txtItemID, &QLineEdit::textEdited, this, [this] { SetChanged(true); });
    connect(m_txtScaling, &QLineEdit::textEdited, this, [this] { SetChanged(true); });
    // textActivated fires only when the user picks an entry, so setCurrentIndex in FillControlList
    // does not refill the property list.
    connect(m_cboBuddyControls, &QComboBox::textActivated, this, &XOPCGroupProperties::OnBuddyControlChosen);
    // editTextChanged also fires when the code sets the text, which is why those updates run with
    // m_showing raised.
    connect(m_cboBuddyControls, &QComboBox::editTextChanged, this, [this] { SetChanged(true); });
    connect(m_cboBuddyProperty, &QComboBox::editTextChanged, this, [this] { SetChanged(true); });
    connect(m_buttons, &QDialogButtonBox::clicked, this,
            [this](QAbstractButton* button) { OnButton(static_cast<QPushButton*>(button)); });
}

QGroupBox* XOPCGroupProperties::AddFrame(QWidget* parent, const char* name, const char* title, int left,
                                         int top, int width, int height)
{
    auto* frame = new QGroupBox(title, parent);
    frame->setObjectName(name);
    frame->setGeometry(twipRect(left, top, width, height));
    return frame;
}

QPushButton* XOPCGroupProperties::AddButton(QWidget* parent, const char* name, const char* text, int left,
                                            int top, int width, int height)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setGeometry(twipRect(left, top, width, height));
    return button;
}

QLineEdit* XOPCGroupProperties::AddTextBox(QWidget* parent, const char* name, const char* label,
                                           int labelLeft, int boxLeft, int top, int width)
{
    auto* caption = new QLabel(label, parent);
    // The label name replaces the first three letters of the box name, e.g. "txtItemID" becomes
    // "lblItemID".
    caption->setObjectName(QString::fromLatin1(name).replace(0, 3, "lbl"));
    // Centres the label on the row: (315 - 255) / 2 = 30 twips down, and it spans from labelLeft
    // to the box.
    caption->setGeometry(twipRect(labelLeft, top + (RowHeight - LabelHeight) / 2, boxLeft - labelLeft, LabelHeight));
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(twipRect(boxLeft, top, width, RowHeight));
    // The label's mnemonic then moves focus to the box.
    caption->setBuddy(box);
    return box;
}

QComboBox* XOPCGroupProperties::AddComboBox(QWidget* parent, const char* name, const char* label,
                                            int labelLeft, int boxLeft, int top, int width)
{
    auto* caption = new QLabel(label, parent);
    caption->setObjectName(QString::fromLatin1(name).replace(0, 3, "lbl"));
    caption->setGeometry(twipRect(labelLeft, top + (RowHeight - LabelHeight) / 2, boxLeft - labelLeft, LabelHeight));
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    // Editable with NoInsert, so any typed name is accepted but never added to the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setGeometry(twipRect(boxLeft, top, width, RowHeight));
    caption->setBuddy(box);
    return box;
}

QToolButton* XOPCGroupProperties::AddGlyphButton(const char* name, const QString& glyph, const char* toolTip,
                                                 int position)
{
    auto* button = new QToolButton(m_fraSelect);
    button->setObjectName(name);
    button->setText(glyph);
    button->setToolTip(toolTip);
    // For example, position 2 gives a left edge of 3720 + 2 * 405 = 4530 twips.
    button->setGeometry(twipRect(GlyphLeft + position * GlyphWidth, SelectRowTop, GlyphWidth, RowHeight));
    return button;
}

void XOPCGroupProperties::SetBindingEnabled(bool enabled)
{
    // The children are switched individually as well as through the frame.
    m_fraBinding->setEnabled(enabled);
    m_cboBuddyControls->setEnabled(enabled);
    m_cboBuddyProperty->setEnabled(enabled);
    m_txtScaling->setEnabled(enabled);
}

// ---- Selection and showing items ------------------------------------------------------

void XOPCGroupProperties::SetSelectedControls(const QList<XOPCGroup*>& controls)
{
    // Only the first control is read; with no control the page keeps the items it had.
    m_controls.Set(controls);
    if (XOPCGroup* control = FirstControl())
        ReadFromControl(*control);
    SetChanged(false);
}

QList<XOPCGroup*> XOPCGroupProperties::SelectedControls() const
{
    return m_controls.List();
}

XOPCGroup* XOPCGroupProperties::FirstControl() const
{
    return m_controls.First();
}

void XOPCGroupProperties::ReadFromControl(XOPCGroup& control)
{
    // Counts below 0 or above MaxItems are cut to that range, and later items are not read. The
    // control's item numbers start at 1, while m_items starts at 0.
    m_count = std::clamp(int(control.ItemCount()), 0, MaxItems);
    for (int i = 1; i <= m_count; ++i) {
        PageItem& item = m_items[size_t(i - 1)];
        item.itemId = control.ItemID(qint16(i));
        item.buddyControl = control.BuddyControl(qint16(i));
        item.buddyProperty = control.BuddyProperty(qint16(i));
        item.scaling = control.BuddyScaling(qint16(i));
        item.bound = control.Bound(qint16(i));
    }
    m_cmdAdd->setEnabled(m_count < MaxItems);
    // Keeps the shown number where possible: showing item 5 and then reading a control with 3
    // items shows item 3.
    ShowItem(Clamped(m_current));
}

// Nearest item number on the page: 1 to the count (1 when there is none).
int XOPCGroupProperties::Clamped(int itemNumber) const { return std::clamp(itemNumber, 1, std::max(m_count, 1)); }

void XOPCGroupProperties::ShowItem(int itemNumber)
{
    // A counter rather than a flag, so nested guarded updates still suppress SetChanged until the
    // outermost one ends.
    ++m_showing;
    m_current = Clamped(itemNumber);
    // With no items, Clamped gives 1, so the boxes show whatever the first slot holds.
    const PageItem& item = m_items[size_t(m_current - 1)];
    m_txtItemIndex->setText(QString::number(m_current));
    m_txtItemID->setText(item.itemId);
    m_chkBound->setChecked(item.bound);
    SetBindingEnabled(item.bound);
    m_txtScaling->setText(numberText(item.scaling));
    FillControlList(item.buddyControl, item.buddyProperty);
    // Without items there is nothing to edit until New.
    m_fraItems->setEnabled(m_count > 0);
    --m_showing;
}

// The form's widgets that can be buddies, the buddy selected when it is one
// of them (its settable properties then fill the property list).
void XOPCGroupProperties::FillControlList(const QString& buddyControl, const QString& buddyProperty)
{
    // The property list is refilled only when the stored buddy name matches a candidate.
    m_cboBuddyControls->clear();
    m_cboBuddyProperty->clear();
    XOPCGroup* control = FirstControl();
    if (!control)
        return;
    QStringList names;
    for (QWidget* candidate : control->BuddyCandidates()) {
        const QString name = MFormControls::NameOf(candidate);
        // This runs before the type filter, so a matching buddy of the excluded type still gets
        // its properties listed.
        if (!buddyControl.isEmpty() && name == buddyControl)
            FillPropertyList(candidate);
        if (MFormControls::TypeNameOf(candidate) != QLatin1String(BindingControlType))
            names << name;
    }
    // Sorted without regard to case.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    m_cboBuddyControls->addItems(names);
    // -1 when the stored name is not in the list, which leaves no entry selected.
    const int found = m_cboBuddyControls->findText(buddyControl, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_cboBuddyControls->setCurrentIndex(found);
    // Setting the edit text afterwards keeps a stored buddy name visible even when it is no longer
    // a candidate.
    m_cboBuddyControls->setEditText(buddyControl);
    m_cboBuddyProperty->setEditText(buddyProperty);
}

void XOPCGroupProperties::FillPropertyList(QWidget* candidate)
{
    // Clearing an editable combo also empties its text, so the typed property is saved first and
    // restored afterwards.
    const QString typed = m_cboBuddyProperty->currentText();
    m_cboBuddyProperty->clear();
    if (candidate)
        m_cboBuddyProperty->addItems(cMember::SettableNames(cMember::PropertiesOf(*candidate)));
    // Without this, the first listed property would replace the restored text.
    m_cboBuddyProperty->setCurrentIndex(-1);
    m_cboBuddyProperty->setEditText(typed);
}

// Returns the first candidate with that name. It returns null for an empty name or when no control
// is selected.
QWidget* XOPCGroupProperties::CandidateNamed(const QString& name) const
{
    XOPCGroup* control = FirstControl();
    if (!control || name.isEmpty())
        return nullptr;
    for (QWidget* candidate : control->BuddyCandidates()) {
        if (MFormControls::NameOf(candidate) == name)
            return candidate;
    }
    return nullptr;
}

void XOPCGroupProperties::OnBuddyControlChosen(const QString& text)
{
    SetChanged(true);
    if (QWidget* candidate = CandidateNamed(text)) {
        // The change is already marked, so the property text restore is not allowed to call
        // SetChanged again.
        ++m_showing;
        FillPropertyList(candidate);
        --m_showing;
    }
}

// ---- Keeping edits and moving -----------------------------------------------------------

// The boxes belong to the item shown.
void XOPCGroupProperties::StoreShownItem()
{
    // With no items, the boxes belong to no page item, so nothing is stored.
    if (m_count < 1)
        return;
    PageItem& item = m_items[size_t(Clamped(m_current) - 1)];
    item.itemId = m_txtItemID->text();
    item.bound = m_chkBound->isChecked();
    // The current text of an editable combo is its edit text, so typed names that are not in the
    // list are kept.
    item.buddyControl = m_cboBuddyControls->currentText();
    item.buddyProperty = m_cboBuddyProperty->currentText();
    try {
        // Conversion throws on text that is not a number, and the catch then keeps the earlier
        // scaling.
        item.scaling = Variant(m_txtScaling->text().toStdString()).toR8();
    } catch (...) {
        // A scaling that is not a number leaves the one stored.
    }
}

void XOPCGroupProperties::MoveTo(int itemNumber)
{
    // Storing first keeps the shown edits. ShowItem clamps the target, so Previous on item 1 and
    // Next on the last item stay put.
    StoreShownItem();
    ShowItem(itemNumber);
}

void XOPCGroupProperties::MoveFirst() { MoveTo(1); }
void XOPCGroupProperties::MovePrevious() { MoveTo(m_current - 1); }
void XOPCGroupProperties::MoveNext() { MoveTo(m_current + 1); }
void XOPCGroupProperties::MoveLast() { MoveTo(m_count); }

void XOPCGroupProperties::OnIndexEntered()
{
    bool isNumber = false;
    // Surrounding spaces are ignored; anything else that is not an integer counts as not a number.
    const int typed = m_txtItemIndex->text().trimmed().toInt(&isNumber);
    if (!isNumber) {
        ++m_showing;
        // Restores the shown number, guarded so the restore does not count as a change.
        m_txtItemIndex->setText(QString::number(m_current));
        --m_showing;
        return;
    }
    // Moves only to a different or out-of-range number. For example, typing 0 while on item 1
    // gives Clamped(0) = 1, not 0, so MoveTo shows item 1 and the box is reset to "1".
    if (typed != m_current || Clamped(typed) != typed)
        MoveTo(typed);
}

void XOPCGroupProperties::AddNewItem()
{
    if (m_count >= MaxItems)
        return;
    StoreShownItem();
    ++m_count;
    // The new last slot is reset to a default item before it is shown.
    m_items[size_t(m_count - 1)] = PageItem();
    ShowItem(m_count);
    m_cmdAdd->setEnabled(false);
    SetChanged(true);
}

void XOPCGroupProperties::RemoveItem()
{
    // With fewer than two items nothing is removed, so a page with items always keeps at least
    // one.
    if (m_count < 2)
        return;
    const int removed = Clamped(m_current);
    // Shifts the items after the removed one down by one. Removing item 2 of 4 moves slots 2 and 3
    // into slots 1 and 2, resets slot 3, and leaves 3 items with the former item 3 shown. Removing
    // item 4 moves nothing, and ShowItem(4) is clamped to 3.
    std::move(m_items.begin() + removed, m_items.begin() + m_count, m_items.begin() + removed - 1);
    m_items[size_t(m_count - 1)] = PageItem();
    --m_count;
    ShowItem(removed);
    SetChanged(true);
}

// ---- Browsing for items -----------------------------------------------------------------

void XOPCGroupProperties::BrowseItems()
{
    XOPCGroup* control = FirstControl();
    // Only one browser at a time, and it needs a control to supply the server node and ProgID.
    if (!control || m_browser)
        return;
    auto* browser = new frmAddOPCItem(this);
    // Held until the browser reports Closed.
    m_browser = browser;
    connect(browser, &frmAddOPCItem::AddItem, this,
            [this](const QString& itemId) { OnItemAdded(itemId); });
    connect(browser, &frmAddOPCItem::Closed, this, &XOPCGroupProperties::OnBrowserClosed);
    browser->Setup(control->ServerNode(), control->ServerProgID());
    DialogRunner::exec(*browser);
}

void XOPCGroupProperties::OnItemAdded(const QString& itemId)
{
    // Only the box changes; the page item takes the value on the next store.
    m_txtItemID->setText(itemId);
    SetChanged(true);
}

// The dialog is inside its Closed signal: it goes once that has returned.
void XOPCGroupProperties::OnBrowserClosed()
{
    if (frmAddOPCItem* browser = m_browser.data()) {
        // Disconnected first so nothing more arrives; clearing m_browser lets BrowseItems open a
        // new one.
        disconnect(browser, nullptr, this, nullptr);
        browser->deleteLater();
    }
    m_browser = nullptr;
}

// ---- Applying --------------------------------------------------------------------------

bool XOPCGroupProperties::ApplyChanges()
{
    XOPCGroup* control = FirstControl();
    if (!control)
        return false;
    // The shown item's boxes are stored first so they are part of what is applied.
    StoreShownItem();
    OleArray<std::string> ids(1, {});
    std::vector<Variant> boundFlags;
    OleArray<std::string> buddies(1, {});
    OleArray<std::string> properties(1, {});
    OleArray<double> scalings(1, {});
    // The arrays are filled in item order, so the same position in each array describes the same
    // item.
    for (int i = 0; i < m_count; ++i) {
        const PageItem& item = m_items[size_t(i)];
        ids.append(item.itemId.toStdString());
        boundFlags.emplace_back(item.bound);
        buddies.append(item.buddyControl.toStdString());
        properties.append(item.buddyProperty.toStdString());
        scalings.append(item.scaling);
    }
    // Bound flags are gathered as Variants in a vector and then wrapped, unlike the other arrays,
    // which are appended to directly.
    const OleArray<Variant> bound(1, std::move(boundFlags));
    // When AddItems fails, the page stays marked as changed so Apply remains available.
    const bool applied = control->AddItems(qint16(m_count), ids, bound, buddies, properties, scalings);
    m_cmdAdd->setEnabled(m_count < MaxItems);
    if (applied)
        SetChanged(false);
    return applied;
}

void XOPCGroupProperties::SetChanged(bool changed)
{
    // Both true and false are ignored while the code itself is filling the boxes.
    if (m_showing > 0)
        return;
    const bool was = m_changed;
    m_changed = changed;
    // The null check covers the case where the button box does not exist yet.
    if (QPushButton* apply = m_buttons ? m_buttons->button(QDialogButtonBox::Apply) : nullptr)
        apply->setEnabled(changed);
    // The signal fires only when the state actually flips.
    if (was != changed)
        emit ChangedStateChanged(changed);
}

void XOPCGroupProperties::OnButton(QPushButton* button)
{
    // Apply applies and keeps the dialog open. Ok applies only if something changed and closes
    // only on success. Any other button, such as Cancel, closes without applying.
    switch (m_buttons->standardButton(button)) {
    case QDialogButtonBox::Apply: ApplyChanges(); break;
    case QDialogButtonBox::Ok:
        if (!m_changed || ApplyChanges())
            accept();
        break;
    default: reject(); break;
    }
}

}  // namespace tagwell
