/*
 * Dialog that shows one OPC item's ID and canonical type, lets the user edit a value for it, and
 * emits that value as an asynchronous or synchronous write request instead of writing it. Setup
 * stores the item, reads its live value once to fill the editor, and clears the pending-edit flag.
 * Every later edit sets m_changed, which also enables Apply. Apply and Close both go through
 * HandOver, which builds the value with BuildValue or BuildArray and the file-local parsers, or
 * calls Refuse and leaves the edit pending. done releases the item and raises Closed only on its
 * first run.
 */
#include "dialogs/frmWriteOPCItem.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>

#include "core/OPCText.h"
#include "core/cOPCItem.h"
#include "dialogs/NumberEntry.h"
#include "graph/Twips.h"
#include "platform/Services.h"

namespace tagwell {

namespace {

// Joins elements for display; BuildArray splits on the bare comma and drops one blank after it, so
// a shown "1, 2, 3" reads back as the pieces "1", "2", "3".
const QString ElementSeparator = QStringLiteral(", ");
constexpr QChar PieceSeparator = QLatin1Char(',');

QString toQ(const std::string& text) { return QString::fromStdString(text); }

// The text of one element, as the box shows it.
QString elementText(const Variant& element)
{
    // Empty and null elements show as nothing: {1, empty, 3} shows as "1, , 3", and on read-back
    // that blank piece keeps the element in a non-string array.
    if (element.isEmpty() || element.isNull())
        return {};
    return toQ(element.toString());
}

// The current value as the box shows it: an array's elements from the first
// joined by ", ", anything else as its text.
QString valueText(const Variant& value)
{
    if (!value.isArray())
        return elementText(value);
    QStringList texts;
    for (const Variant& element : value.toArray().elements)
        texts << elementText(element);
    return texts.join(ElementSeparator);
}

// A piece of the box read as an element of that type; nothing when it is
// not one. Pieces after the first lose the blank the separator put there.
std::optional<Variant> elementOf(const QString& piece, uint16_t type)
{
    // Any exception from a Variant conversion turns into nullopt, which the caller refuses.
    try {
        switch (type) {
        // String elements keep the piece as given, inner and trailing blanks included.
        case vtString: return Variant(piece.toStdString());
        case vtBool: return Variant(Variant(piece.trimmed().toStdString()).toBool());
        case vtDate: return Variant(piece.trimmed().toStdString()).convertTo(vtDate);
        default:
            // Other types are parsed as a number and then converted to the element's type; a
            // failed parse returns nullopt before any conversion is tried.
            if (const std::optional<double> number = NumberEntry::Parse(piece))
                return Variant(*number).convertTo(type);
            return std::nullopt;
        }
    } catch (...) {
        return std::nullopt;  // not that type, or out of its range
    }
}

QLabel* addLabel(QWidget* parent, const char* name, const char* text)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit* addBox(QWidget* parent, const char* name, const char* toolTip, bool readOnly)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(QString::fromLatin1(toolTip));
    box->setReadOnly(readOnly);
    return box;
}

}  // namespace

frmWriteOPCItem::frmWriteOPCItem(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmWriteOPCItem"));
    setWindowTitle(QString::fromLatin1(Caption));
    // No control box: the dialog closes through its buttons and Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // SetChanged uses m_cmdApply, so it must follow BuildControls; starting unchanged leaves Apply
    // disabled.
    BuildControls();
    SetChanged(false);
}

void frmWriteOPCItem::BuildControls()
{
    auto* frame = new QGroupBox(QStringLiteral("Value to Write"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);

    grid->addWidget(addLabel(frame, "lblItemID", "ItemID (Server): "), 0, 0);
    m_itemId = addBox(frame, "ItemID", " ItemID as obtained from the OPC server ", true);
    grid->addWidget(m_itemId, 0, 1, 1, 2);
    grid->addWidget(addLabel(frame, "lblDataType", "ItemCanonicalDataType (Server): "), 1, 0);
    m_dataType = addBox(frame, "DataType", " Data Type as obtained from the OPC server ", true);
    grid->addWidget(m_dataType, 1, 1, 1, 2);

    m_valueLabel = addLabel(frame, "Label2", "Numeric and String Values: ");
    grid->addWidget(m_valueLabel, 2, 0);
    m_writeValue = addBox(frame, "WriteValue",
                          " Enter the value to be written here, then click Apply. Use a comma to "
                          "separate each element in an array. ",
                          false);
    // The default text is set before textChanged is connected, so it does not count as an edit.
    m_writeValue->setText(QStringLiteral("0"));
    grid->addWidget(m_writeValue, 2, 1, 1, 2);
    // The setText in Setup fires this too; Setup clears the flag afterwards.
    connect(m_writeValue, &QLineEdit::textChanged, this, [this] { SetChanged(true); });

    m_booleanLabel = addLabel(frame, "Label3", "Boolean Value: ");
    grid->addWidget(m_booleanLabel, 3, 0);
    m_booleanOn = new QRadioButton(QStringLiteral("On"), frame);
    m_booleanOn->setObjectName(QStringLiteral("BooleanOn"));
    m_booleanOff = new QRadioButton(QStringLiteral("Off"), frame);
    m_booleanOff->setObjectName(QStringLiteral("BooleanOff"));
    // The group makes On and Off exclusive; neither is checked until Setup checks one.
    auto* choice = new QButtonGroup(this);
    choice->addButton(m_booleanOn);
    choice->addButton(m_booleanOff);
    grid->addWidget(m_booleanOn, 3, 1);
    grid->addWidget(m_booleanOff, 3, 2);
    // toggled fires for the button turning off as well as the one turning on, so one user click
    // raises the flag twice, harmlessly.
    for (QRadioButton* button : {m_booleanOn, m_booleanOff})
        connect(button, &QRadioButton::toggled, this, [this] { SetChanged(true); });

    grid->addWidget(addLabel(frame, "lblWriteMode", "Write Mode: "), 4, 0);
    m_chkAsync = new QCheckBox(QStringLiteral("Asynchronous"), frame);
    m_chkAsync->setObjectName(QStringLiteral("chkAsync"));
    // Checked before the toggled connections below exist, so the modes start as Async on, Sync off
    // without calling OnModeToggled.
    m_chkAsync->setChecked(true);
    m_chkSynchronous = new QCheckBox(QStringLiteral("Synchronous"), frame);
    m_chkSynchronous->setObjectName(QStringLiteral("chkSynchronous"));
    grid->addWidget(m_chkAsync, 4, 1);
    grid->addWidget(m_chkSynchronous, 4, 2);
    connect(m_chkAsync, &QCheckBox::toggled, this, [this](bool on) { OnModeToggled(m_chkAsync, on); });
    connect(m_chkSynchronous, &QCheckBox::toggled, this,
            [this](bool on) { OnModeToggled(m_chkSynchronous, on); });

    m_cmdApply = new QPushButton(QStringLiteral("Apply"), this);
    m_cmdApply->setObjectName(QStringLiteral("cmdApply"));
    m_cmdApply->setToolTip(QStringLiteral(" Apply the changes "));
    // Neither button becomes the default through focus, so Enter in the value box presses neither.
    m_cmdApply->setAutoDefault(false);
    connect(m_cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
    m_cmdClose = new QPushButton(QStringLiteral("Close"), this);
    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    m_cmdClose->setToolTip(QStringLiteral(" Return to main window "));
    m_cmdClose->setAutoDefault(false);
    connect(m_cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cmdApply);
    buttons->addWidget(m_cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The fixed-size layout can grow past this minimum, which is 6525 by 2760 twips converted to
    // pixels.
    setMinimumSize(twips::toPixels(FormWidth), twips::toPixels(FormHeight));
}

void frmWriteOPCItem::Setup(std::shared_ptr<cOPCItem> ItemToWrite)
{
    // A null item returns at once and leaves the controls as they were.
    m_item = std::move(ItemToWrite);
    if (!m_item)
        return;
    try {
        m_canonicalType = m_item->GetItemCanonicalType();
        m_itemId->setText(toQ(m_item->GetItemID()));
        m_dataType->setText(toQ(OPCText::WriteDataTypeText(m_canonicalType)));
        // Only seeds the editor; BuildValue reads the live value again at hand-over time.
        const Variant current = m_item->GetItemValue(cOPCItem::ReadLive);
        const bool boolean = m_canonicalType == vtBool;
        // Only one editor is shown and enabled: On/Off with its label for a Boolean type, the text
        // box with its label for every other type.
        for (QWidget* w : {static_cast<QWidget*>(m_booleanOn), static_cast<QWidget*>(m_booleanOff),
                           static_cast<QWidget*>(m_booleanLabel)}) {
            w->setVisible(boolean);
            w->setEnabled(boolean);
        }
        for (QWidget* w : {static_cast<QWidget*>(m_writeValue), static_cast<QWidget*>(m_valueLabel)}) {
            w->setVisible(!boolean);
            w->setEnabled(!boolean);
        }
        if (boolean) {
            bool on = false;
            // A value that does not convert to Bool leaves Off chosen instead of ending Setup.
            try {
                on = current.toBool();
            } catch (...) {
            }
            (on ? m_booleanOn : m_booleanOff)->setChecked(true);
        } else {
            m_writeValue->setText(valueText(current));
            m_valueLabel->setText(m_canonicalType == vtString ? QStringLiteral("String values:")
                                                              : QStringLiteral("Numeric values:"));
        }
    } catch (...) {
        // What could be read is shown.
    }
    // Clears the flag raised by the setText or setChecked above, so Apply stays disabled until the
    // user edits.
    SetChanged(false);
}

void frmWriteOPCItem::SetChanged(bool changed)
{
    m_changed = changed;
    m_cmdApply->setEnabled(changed);
}

// The two write modes are one choice: checking one unchecks the other,
// unchecking one checks the other.
void frmWriteOPCItem::OnModeToggled(QCheckBox* box, bool checked)
{
    // setChecked on the other box fires its toggled, which calls back here. For example, checking
    // Synchronous sets Async to false, and Async's toggled(false) returns at this guard.
    if (m_settingMode)
        return;
    m_settingMode = true;
    (box == m_chkAsync ? m_chkSynchronous : m_chkAsync)->setChecked(!checked);
    m_settingMode = false;
}

void frmWriteOPCItem::cmdApply_Click()
{
    // A failed build leaves the flag set, so the edit stays pending for another try.
    SetChanged(true);
    HandOver();
}

void frmWriteOPCItem::cmdClose_Click()
{
    // Unloads only after a successful hand-over, or when nothing was pending.
    if (HandOver())
        done(QDialog::Accepted);
}

bool frmWriteOPCItem::HandOver()
{
    // No pending edit, or no item, counts as success, so Close just unloads.
    if (!m_changed || !m_item)
        return true;
    const std::optional<Variant> value = BuildValue();
    if (!value)
        return false;
    // OnModeToggled keeps exactly one mode box checked, so one of the two signals is emitted.
    if (m_chkAsync->isChecked())
        emit AsyncWrite(*value);
    else if (m_chkSynchronous->isChecked())
        emit SyncWrite(*value);
    SetChanged(false);
    return true;
}

std::optional<Variant> frmWriteOPCItem::BuildValue()
{
    if (m_canonicalType == vtBool)
        return Variant(m_booleanOn->isChecked());
    Variant current;
    // If reading fails, current stays empty, so the scalar path below is taken.
    try {
        current = m_item->GetItemValue(cOPCItem::ReadLive);
    } catch (...) {
    }
    // Whether the value is an array follows the live value's shape, not the canonical type.
    if (current.isArray())
        return BuildArray(current);
    const QString text = m_writeValue->text();
    if (m_canonicalType == vtString)
        return Variant(text.toStdString());
    // The number is handed over as a double without converting it to the canonical type; "42" for
    // an integer item goes out as 42.0.
    if (const std::optional<double> number = NumberEntry::Parse(text))
        return Variant(*number);
    Refuse(text);
    return std::nullopt;
}

std::optional<Variant> frmWriteOPCItem::BuildArray(const Variant& current)
{
    // Starts from the current array, so elements without a piece keep their values.
    VariantArray array = current.toArray();
    const QStringList pieces = m_writeValue->text().split(PieceSeparator);
    const int32_t lower = array.elements.lbound();
    const int32_t upper = array.elements.ubound();
    // Pieces map to lbound plus k and stop at ubound. For an array with bounds 1..3 and the text
    // "7, 8, 9, 10", elements 1 to 3 get 7, 8 and 9, and "10" is ignored.
    for (int k = 0; k < pieces.size() && lower + k <= upper; ++k) {
        QString piece = pieces[k];
        if (k > 0 && piece.startsWith(QLatin1Char(' ')))
            piece.remove(0, 1);  // the blank after the separator
        if (piece.trimmed().isEmpty() && array.elementType != vtString)
            continue;  // two commas in a row keep their element
        // In a string array an empty piece keeps its element, but a piece of blanks is written. In
        // "a,  ,b" the middle piece loses one blank and " " is written.
        if (piece.isEmpty())
            continue;
        Variant& element = array.elements[lower + k];
        // A vtVariant array reads each piece as the type its element already has.
        const uint16_t type = array.elementType == vtVariant ? element.type() : array.elementType;
        const std::optional<Variant> converted = elementOf(piece, type);
        if (!converted) {
            // One bad piece refuses the whole array; only the local copy was changed, and nothing
            // is emitted.
            Refuse(piece);
            return std::nullopt;
        }
        element = *converted;
    }
    return Variant(std::move(array));
}

void frmWriteOPCItem::Refuse(const QString& text)
{
    Services::messageBox().show("\"" + text.toStdString() + "\" is not a value of the item's type (" +
                                    OPCText::WriteDataTypeText(m_canonicalType) + "). Nothing was written.",
                                msgbox::OKOnly | msgbox::Exclamation, Caption);
}

void frmWriteOPCItem::done(int result)
{
    // The guard makes unloading run once, however often done is called; QDialog::done still runs
    // every time.
    if (!m_unloaded) {
        m_unloaded = true;
        m_item.reset();
        hide();
        emit Closed();
    }
    QDialog::done(result);
}

}  // namespace tagwell
