/*
 * Shows one item's ID, canonical data type and access path, and lists the properties its server
 * reports. It lets the user change the item's active, logged and display-update flags and edit its
 * alias and two custom tags. Setup stores the server and item and fills the controls under
 * m_filling, so filling does not enable Apply. cmdApply_Click writes the three flags to the item
 * directly and hands the three texts out through the Apply signal. TextField returns a text's
 * original bytes while its box still shows them, and done drops both shared references and raises
 * Closed once.
 */
#include "dialogs/frmOPCItemProperties.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/MGlobal.h"
#include "core/OPCText.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"
#include "graph/Twips.h"
#include "platform/OleArray.h"
#include "platform/Variant.h"

namespace tagwell {

namespace {

QString toQ(const std::string& text) { return QString::fromStdString(text); }

// A property value as a line shows it: an array as its elements, each
// followed by ", ".
std::string propertyText(const Variant& value)
{
    // An empty or null value shows as nothing after the " = ".
    if (value.isEmpty() || value.isNull())
        return {};
    if (!value.isArray())
        return value.toString();
    // Every element, the last included, is followed by the separator: elements 1 and 2 give "1, 2,
    // ", and an empty element adds only ", ".
    std::string text;
    for (const Variant& element : value.toArray().elements)
        text += (element.isEmpty() ? std::string() : element.toString()) +
                frmOPCItemProperties::ArrayValueSeparator;
    return text;
}

// Puts a caption in column 0 and a box in column 1 of the given row; labelOut, when given,
// receives the caption so the caller can reach it later, as the custom tag labels are.
QLineEdit* addBox(QWidget* parent, QGridLayout* grid, int row, const char* label, const char* name,
                  const char* toolTip, bool readOnly, QLabel** labelOut = nullptr)
{
    auto* caption = new QLabel(QString::fromLatin1(label), parent);
    grid->addWidget(caption, row, 0);
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(QString::fromLatin1(toolTip));
    box->setReadOnly(readOnly);
    caption->setBuddy(box);
    grid->addWidget(box, row, 1);
    if (labelOut)
        *labelOut = caption;
    return box;
}

QCheckBox* addCheck(QWidget* parent, const char* name, const char* caption, const char* toolTip)
{
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(QString::fromLatin1(toolTip));
    // Checked until Setup reads the item's flags.
    box->setChecked(true);
    return box;
}

}  // namespace

std::string frmOPCItemProperties::TextField::value() const
{
    // fromStdString reads the bytes as UTF-8, so bytes that are not valid UTF-8 would not survive
    // toStdString. While the box still shows exactly what show() put there, the stored bytes are
    // returned instead.
    return box->text() == shown ? bytes : box->text().toStdString();
}

void frmOPCItemProperties::TextField::show(const std::string& text)
{
    // Both are stored before setText, so value() compares against the very text that was set.
    bytes = text;
    shown = toQ(text);
    box->setText(shown);
}

frmOPCItemProperties::frmOPCItemProperties(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmOPCItemProperties"));
    setWindowTitle(QString::fromLatin1(Caption));
    // A fixed tool window without minimise and maximise boxes.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    BuildControls();
    // m_filling is false here, so this really disables Apply.
    SetApplyEnabled(false);
}

void frmOPCItemProperties::BuildControls()
{
    auto* frame = new QGroupBox(QStringLiteral("Item Properties"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);
    m_itemId = addBox(frame, grid, 0, "ItemID (Server): ", "ItemID",
                      " The selected ItemID as obtained directly from the OPC server ", true);
    m_dataType = addBox(frame, grid, 1, "ItemCanonicalDataType (Server): ", "DataType",
                        " The selected Data Type as obtained directly from the OPC server ", true);
    m_accessPath = addBox(frame, grid, 2, "AccessPath (Server): ", "txtAccessPath",
                          " Not supported by all servers ", true);
    m_alias.box = addBox(frame, grid, 3, "Alias: ", "txtAlias", " Specific identifier for the selected item ",
                         false);
    m_customTag[0].box = addBox(frame, grid, 4, "Custom Tag 1: ", "txtCustomTag",
                                "Enter a descriptive string of your choice ", false, &m_lblCustomTag[0]);
    m_customTag[1].box = addBox(frame, grid, 5, "Custom Tag 2: ", "txtCustomTag",
                                " Enter a descriptive string of your choice ", false, &m_lblCustomTag[1]);
    for (int i = 0; i < 2; ++i) {
        // One control array: the elements carry their index.
        m_customTag[i].box->setProperty("Index", i);
        // Both labels share one name, as both boxes share "txtCustomTag"; the Index property tells
        // them apart.
        m_lblCustomTag[i]->setObjectName(QStringLiteral("lblCustomTag"));
        m_lblCustomTag[i]->setProperty("Index", i);
    }
    // Only the three editable texts and the three check boxes enable Apply; the read-only server
    // boxes are not connected.
    for (QLineEdit* box : {m_alias.box, m_customTag[0].box, m_customTag[1].box})
        connect(box, &QLineEdit::textChanged, this, [this] { SetApplyEnabled(true); });

    m_chkActive = addCheck(this, "chkActive", "Active", " Click here to change the active state of the item ");
    m_chkLogged = addCheck(this, "chkLogged", "Logged", " Check here to log the item ");
    m_chkDisplayUpdates =
        addCheck(this, "chkDisplayUpdates", "Display Updates", " Check here to display the updates in the listview ");
    for (QCheckBox* box : {m_chkActive, m_chkLogged, m_chkDisplayUpdates})
        connect(box, &QCheckBox::toggled, this, [this] { SetApplyEnabled(true); });

    m_cmdApply = new QPushButton(QStringLiteral("Apply"), this);
    m_cmdApply->setObjectName(QStringLiteral("cmdApply"));
    m_cmdApply->setAutoDefault(false);
    connect(m_cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
    m_cmdOK = new QPushButton(QStringLiteral("Close"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setAutoDefault(false);
    connect(m_cmdOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    m_cmdInfo = new QPushButton(QStringLiteral("More..."), this);
    m_cmdInfo->setObjectName(QStringLiteral("cmdInfo"));
    // Hidden and not connected in this class.
    m_cmdInfo->hide();

    m_properties = new QListWidget(this);
    m_properties->setObjectName(QStringLiteral("lstAvailableProperties"));
    // Stays hidden unless ListServerProperties runs.
    m_properties->hide();

    auto* checks = new QHBoxLayout;
    for (QCheckBox* box : {m_chkActive, m_chkLogged, m_chkDisplayUpdates})
        checks->addWidget(box);
    checks->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cmdInfo);
    buttons->addWidget(m_cmdApply);
    buttons->addWidget(m_cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(checks);
    layout->addLayout(buttons);
    // The stretch factor 1 gives the property list any extra height.
    layout->addWidget(m_properties, 1);
    setMinimumSize(twips::toPixels(FormWidth), twips::toPixels(FormHeight));
}

QLabel* frmOPCItemProperties::lblCustomTag(int index) const
{
    // Any index other than 0 or 1 yields nullptr instead of reading outside the array.
    return index == 0 || index == 1 ? m_lblCustomTag[index] : nullptr;
}

void frmOPCItemProperties::Setup(std::shared_ptr<cOPCServer> SelectedServer,
                                 std::shared_ptr<cOPCItem> SelectedItem)
{
    m_server = std::move(SelectedServer);
    m_item = std::move(SelectedItem);
    // textChanged and toggled fire for setText and setChecked too; this flag stops them from
    // enabling Apply while the item's values are set.
    m_filling = true;
    // With no item nothing is filled. A throw skips every later step, but m_filling is still
    // cleared and Apply disabled below.
    try {
        if (m_item) {
            m_itemId->setText(toQ(m_item->GetItemID()));
            m_dataType->setText(toQ(OPCText::PropertiesDataTypeText(m_item->GetItemCanonicalType())));
            m_chkActive->setChecked(m_item->GetItemActiveState());
            m_chkLogged->setChecked(m_item->GetItemLogged());
            m_chkDisplayUpdates->setChecked(m_item->GetItemDisplayUpdates());
            m_alias.show(m_item->GetItemAlias());
            m_accessPath->setText(toQ(m_item->GetItemAccessPath()));
            m_customTag[0].show(m_item->GetItemCustomTag1());
            m_customTag[1].show(m_item->GetItemCustomTag2());
            // The server's property list is only shown when MGlobal::IsNT5OrLater is true.
            if (MGlobal::IsNT5OrLater())
                ListServerProperties();
        }
    } catch (...) {
        // What was filled stays.
    }
    m_filling = false;
    // Runs after m_filling is cleared, so it takes effect.
    SetApplyEnabled(false);
}

void frmOPCItemProperties::ListServerProperties()
{
    // The list is shown and the form made taller before the server is checked, so with no server
    // the list appears but stays empty.
    m_properties->show();
    setMinimumHeight(twips::toPixels(FormHeightWithProperties));
    if (!m_server)
        return;
    int32_t count = 0;
    OleArray<int32_t> ids;
    OleArray<std::string> descriptions;
    OleArray<int16_t> types;
    OleArray<Variant> values;
    // On failure the list stays empty; on success the arrays are read at indices 1 to count.
    if (!m_server->GetAvailableProperties(m_item->GetItemID(), count, ids, descriptions, types, values))
        return;
    for (int32_t i = 1; i <= count; ++i) {
        // Listing stops at the first index missing from the descriptions or the values, so later
        // entries are not shown either.
        if (!descriptions.contains(i) || !values.contains(i))
            break;
        // One line per property, for example a description followed by " = 1, 2, " for an array
        // holding 1 and 2.
        m_properties->addItem(toQ(descriptions[i] + " = " + propertyText(values[i])));
    }
}

void frmOPCItemProperties::SetApplyEnabled(bool enabled)
{
    // Ignored while Setup fills the controls.
    if (!m_filling)
        m_cmdApply->setEnabled(enabled);
}

void frmOPCItemProperties::cmdApply_Click()
{
    // Without an item no flag is written, but Apply is still raised with the texts.
    if (m_item) {
        try {
            // The flags are written in the order logged, active, display updates. A throw skips
            // the remaining setters and is dropped, and the texts are raised all the same.
            m_item->SetItemLogged(m_chkLogged->isChecked());
            m_item->SetItemActiveState(m_chkActive->isChecked());
            m_item->SetItemDisplayUpdates(m_chkDisplayUpdates->isChecked());
        } catch (...) {
        }
    }
    // Texts the user left unchanged come back as the item's original bytes through
    // TextField::value.
    emit Apply(m_alias.value(), m_customTag[0].value(), m_customTag[1].value());
    m_cmdApply->setEnabled(false);
}

void frmOPCItemProperties::done(int result)
{
    if (!m_unloaded) {
        m_unloaded = true;
        // Releases the dialog's shares of the item and the server at unload rather than when the
        // dialog is deleted.
        m_item.reset();
        m_server.reset();
        hide();
        emit Closed();
    }
    QDialog::done(result);
}

}  // namespace tagwell
