/*
 * Builds a fixed-size property dialog from twip positions, fills it from the first selected
 * XOPCGroup, and writes it back on Apply or OK. The m_showing counter stops change marking while
 * ReadFromControl fills the boxes. SetChanged keeps Apply enabled only while there are unapplied
 * edits. Numeric boxes pass through ConvertOrReport, which stops WriteToControl at the first box
 * that does not convert. The server browser is a child dialog held through a QPointer. It is
 * released with deleteLater once it reports a choice or an abort.
 */
#include "controls/binding/ServerGroupProperties.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controls/binding/XOPCGroup.h"
#include "controls/explorers/frmSelectOPCServer.h"
#include "graph/Twips.h"
#include "platform/Services.h"
#include "platform/Variant.h"
#include "platform/qt/DialogRunner.h"

namespace tagwell {

namespace {

// Design positions, twips: the group frame on the left, the server frame on
// the right, the host's buttons below both. In each frame a row is a label
// over its box.
constexpr int Margin = 120;
constexpr int FrameTop = 60;
constexpr int FrameHeight = 2820;
constexpr int GroupWidth = 3180;
// The server frame starts after the group frame and one margin on each side: 120 + 3180 + 120 =
// 3420 twips.
constexpr int ServerLeft = Margin + GroupWidth + Margin;
// The server frame takes what remains of the page after one more margin: 5715 − 3420 − 120 = 2175
// twips.
constexpr int ServerWidth = ServerGroupProperties::PageWidth - ServerLeft - Margin;
constexpr int InnerLeft = 120;
constexpr int RowTop = 270;
constexpr int RowPitch = 570;
constexpr int LabelHeight = 225;
constexpr int BoxHeight = 315;
constexpr int CheckTop = 2010;
constexpr int CheckPitch = 255;
constexpr int CheckHeight = 255;
constexpr int BrowseWidth = 1035;
constexpr int ButtonsGap = 60;
constexpr int ButtonsHeight = 375;

// A row number multiplies the pitch. For example, the time-out row (2) starts 270 + 2·570 = 1410
// twips from the frame top, with its box at 1635.
enum GroupRow { UpdateRateRow, DeadbandRow, TimeoutRow };
enum ServerRow { NodeRow, ProgIdRow, BrowseRow };
// The check boxes have their own rows from CheckTop. AutoConnect (2) sits at 2010 + 2·255 = 2520
// and ends at 2775, inside the 2820-twip frame.
enum CheckRow { ItemEventsRow, GroupEventsRow, AutoConnectRow };

// These captions are also used as the message text of ConvertOrReport, so a report names the box
// the way the page shows it.
const char* const UpdateRateLabel = "UpdateRate:";
const char* const DeadbandLabel = "Deadband:";
const char* const TimeoutLabel = "Autoconnect Timeout (sec):";

QRect twipRect(int left, int top, int width, int height)
{
    return QRect(twips::toPixels(left), twips::toPixels(top), twips::toPixels(width),
                 twips::toPixels(height));
}

// Formats through Variant's text conversion, the same type that parses the text back in
// WriteToControl.
QString numberText(double value) { return QString::fromStdString(Variant(value).toString()); }

}  // namespace

ServerGroupProperties::ServerGroupProperties(QWidget* parent) : QDialog(parent)
{
    setObjectName("ServerGroupProperties");
    setWindowTitle(Caption);
    // The height covers the page, the gap, the button row and a bottom margin: 3000 + 60 + 375 +
    // 120 = 3555 twips.
    setFixedSize(twips::toPixels(PageWidth),
                 twips::toPixels(PageHeight + ButtonsGap + ButtonsHeight + Margin));
    BuildControls();
    // The page starts unchanged, which also disables Apply; m_buttons already exists because
    // BuildControls made it.
    SetChanged(false);
}

// A browser that is still open is disconnected from the page and scheduled for deletion.
ServerGroupProperties::~ServerGroupProperties() { ReleaseBrowser(); }

void ServerGroupProperties::BuildControls()
{
    m_fraGroup = new QGroupBox("OPC Group Properties", this);
    m_fraGroup->setObjectName("fraGroup");
    m_fraGroup->setGeometry(twipRect(Margin, FrameTop, GroupWidth, FrameHeight));
    // Creation order is the order of the frame's children, and so the order MFormControls lists
    // them and the default tab order.
    m_txtUpdateRate = AddTextBox(m_fraGroup, GroupWidth, "txtUpdateRate", UpdateRateLabel, UpdateRateRow);
    m_txtDeadband = AddTextBox(m_fraGroup, GroupWidth, "txtDeadband", DeadbandLabel, DeadbandRow);
    m_txtTimeout = AddTextBox(m_fraGroup, GroupWidth, "txtTimeout", TimeoutLabel, TimeoutRow);
    m_chkReceiveItemUpdateEvents = AddCheckBox(m_fraGroup, GroupWidth, "ReceiveItemUpdateEvents", ItemEventsRow);
    m_chkReceiveGroupUpdateEvents = AddCheckBox(m_fraGroup, GroupWidth, "ReceiveGroupUpdateEvents", GroupEventsRow);
    m_chkAutoConnect = AddCheckBox(m_fraGroup, GroupWidth, "AutoConnect", AutoConnectRow);

    m_fraServer = new QGroupBox("OPC Server Properties", this);
    m_fraServer->setObjectName("fraServer");
    m_fraServer->setGeometry(twipRect(ServerLeft, FrameTop, ServerWidth, FrameHeight));
    m_txtServerNode = AddTextBox(m_fraServer, ServerWidth, "txtServerNode", "ServerNode:", NodeRow);
    m_txtServerProgID = AddTextBox(m_fraServer, ServerWidth, "txtServerProgID", "ServerProgID:", ProgIdRow);
    m_cmdBrowseServers = new QPushButton("Browse...", m_fraServer);
    m_cmdBrowseServers->setObjectName("cmdBrowseServers");
    m_cmdBrowseServers->setAutoDefault(false);
    // The Browse button takes the third row's box place, right-aligned: left = 2175 − 120 − 1035 =
    // 1020 and top = 270 + 2·570 + 225 = 1635 twips. It is 30 twips taller than a text box.
    m_cmdBrowseServers->setGeometry(
        twipRect(ServerWidth - InnerLeft - BrowseWidth, RowTop + BrowseRow * RowPitch + LabelHeight, BrowseWidth,
                 BoxHeight + 30));
    connect(m_cmdBrowseServers, &QPushButton::clicked, this, &ServerGroupProperties::BrowseServers);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    m_buttons->setObjectName("buttons");
    m_buttons->setGeometry(twipRect(Margin, PageHeight + ButtonsGap, PageWidth - 2 * Margin, ButtonsHeight));
    // The box holds only standard buttons, which Qt makes as push buttons; OnButton turns each one
    // back into its role.
    connect(m_buttons, &QDialogButtonBox::clicked, this,
            [this](QAbstractButton* button) { OnButton(static_cast<QPushButton*>(button)); });
}

QLineEdit* ServerGroupProperties::AddTextBox(QGroupBox* frame, int frameWidth, const char* name,
                                             const char* label, int row)
{
    const int width = frameWidth - 2 * InnerLeft;
    const int top = RowTop + row * RowPitch;
    auto* caption = new QLabel(label, frame);
    // The label's name is the box's name with its first three characters replaced, so
    // "txtDeadband" becomes "lblDeadband".
    caption->setObjectName(QString::fromLatin1(name).replace(0, 3, "lbl"));
    caption->setGeometry(twipRect(InnerLeft, top, width, LabelHeight));
    auto* box = new QLineEdit(frame);
    box->setObjectName(name);
    box->setGeometry(twipRect(InnerLeft, top + LabelHeight, width, BoxHeight));
    // As the buddy, the box receives focus when the label's mnemonic is used.
    caption->setBuddy(box);
    // textEdited fires for user edits only, not for setText, so filling the box does not mark the
    // page changed.
    connect(box, &QLineEdit::textEdited, this, [this] { SetChanged(true); });
    return box;
}

QCheckBox* ServerGroupProperties::AddCheckBox(QGroupBox* frame, int frameWidth, const char* caption, int row)
{
    auto* box = new QCheckBox(caption, frame);
    box->setObjectName(QStringLiteral("chk") + caption);
    box->setGeometry(twipRect(InnerLeft, CheckTop + row * CheckPitch, frameWidth - 2 * InnerLeft, CheckHeight));
    // toggled also fires on setChecked, which is why ReadFromControl raises m_showing while it
    // fills the page.
    connect(box, &QCheckBox::toggled, this, [this] { SetChanged(true); });
    return box;
}

XOPCGroup* ServerGroupProperties::FirstControl() const
{
    // Only the first selected control is shown and written; the rest of the selection is left
    // alone.
    return m_controls.First();
}

void ServerGroupProperties::SetSelectedControls(const QList<XOPCGroup*>& controls)
{
    m_controls.Set(controls);
    if (XOPCGroup* control = FirstControl())
        ReadFromControl(*control);
    // Cleared after filling, so a freshly shown page has Apply disabled even when the selection is
    // empty.
    SetChanged(false);
}

QList<XOPCGroup*> ServerGroupProperties::SelectedControls() const
{
    return m_controls.List();
}

void ServerGroupProperties::ReadFromControl(const XOPCGroup& control)
{
    // While m_showing is above zero SetChanged returns at once. A counter rather than a flag lets
    // fills nest.
    ++m_showing;
    m_txtServerNode->setText(control.ServerNode());
    m_txtDeadband->setText(numberText(control.DeadBand()));
    m_txtUpdateRate->setText(QString::number(control.UpdateRate()));
    m_txtServerProgID->setText(control.ServerProgID());
    m_txtTimeout->setText(numberText(control.Timeout()));
    m_chkAutoConnect->setChecked(control.AutoConnect());
    m_chkReceiveGroupUpdateEvents->setChecked(control.ReceiveGroupUpdateEvents());
    m_chkReceiveItemUpdateEvents->setChecked(control.ReceiveItemUpdateEvents());
    --m_showing;
}

bool ServerGroupProperties::ApplyChanges()
{
    // An exception from any setter counts as a failed apply and leaves the page changed.
    try {
        XOPCGroup* control = FirstControl();
        // With no selected control, the result is false and no message is shown.
        if (!control || !WriteToControl(*control))
            return false;
        SetChanged(false);
        return true;
    } catch (...) {
        return false;
    }
}

bool ServerGroupProperties::WriteToControl(XOPCGroup& control)
{
    // The setters run in the order documented on the class. ServerNode has no conversion, so it is
    // written before any number is checked.
    control.setServerNode(m_txtServerNode->text());
    // A conversion that throws is caught by ConvertOrReport. The return of false then skips every
    // setting after this one.
    if (!ConvertOrReport(m_txtDeadband, DeadbandLabel,
                         [&](const QString& text) { control.setDeadBand(Variant(text.toStdString()).toR4()); }))
        return false;
    if (!ConvertOrReport(m_txtUpdateRate, UpdateRateLabel,
                         [&](const QString& text) { control.setUpdateRate(Variant(text.toStdString()).toI4()); }))
        return false;
    control.setServerProgID(m_txtServerProgID->text());
    control.setAutoConnect(m_chkAutoConnect->isChecked());
    if (!ConvertOrReport(m_txtTimeout, TimeoutLabel,
                         [&](const QString& text) { control.setTimeout(Variant(text.toStdString()).toR4()); }))
        return false;
    control.setReceiveGroupUpdateEvents(m_chkReceiveGroupUpdateEvents->isChecked());
    control.setReceiveItemUpdateEvents(m_chkReceiveItemUpdateEvents->isChecked());
    return true;
}

// Stores the box's text through store; a text that is not a number of the
// setting's kind is reported and nothing is stored.
bool ServerGroupProperties::ConvertOrReport(const QLineEdit* box, const char* label,
                                            const std::function<void(const QString&)>& store)
{
    try {
        store(box->text());
        return true;
    } catch (...) {
        // Example: the Deadband text "abc" gives the message Deadband: "abc" is not a valid
        // number, followed by the notice that it and the later settings were not applied.
        const std::string prompt = std::string(label) + " \"" + box->text().toStdString() +
                                   "\" is not a valid number. It and the settings after it were "
                                   "not applied.";
        Services::messageBox().show(prompt, msgbox::OKOnly | msgbox::Exclamation, Caption);
        return false;
    }
}

// ---- Choosing a server ------------------------------------------------------------------

void ServerGroupProperties::BrowseServers()
{
    // Only one browser runs at a time. A click while one is open does nothing, and the QPointer
    // becomes null once the old one is deleted.
    if (m_selector)
        return;
    auto* selector = new frmSelectOPCServer(this);
    m_selector = selector;
    connect(selector, &frmSelectOPCServer::ConnectServer, this, &ServerGroupProperties::OnServerChosen);
    connect(selector, &frmSelectOPCServer::Abort, this, &ServerGroupProperties::ReleaseBrowser);
    // m_selector stays set until ReleaseBrowser clears it, whether or not exec has returned.
    DialogRunner::exec(*selector);
}

void ServerGroupProperties::OnServerChosen(const QString& server, const QString& node)
{
    m_txtServerProgID->setText(server);
    m_txtServerNode->setText(node);
    SetChanged(true);
    // The boxes are filled before the browser is released. Its signal is still running, hence the
    // deleteLater in ReleaseBrowser.
    ReleaseBrowser();
}

// The dialog is inside its own signal: it goes once that has returned.
void ServerGroupProperties::ReleaseBrowser()
{
    if (frmSelectOPCServer* selector = m_selector.data()) {
        // Disconnecting first keeps a dialog that is going away from delivering another
        // ConnectServer or Abort to this page.
        disconnect(selector, nullptr, this, nullptr);
        selector->deleteLater();
    }
    m_selector = nullptr;
}

void ServerGroupProperties::SetChanged(bool changed)
{
    // Changes reported while ReadFromControl fills the page are ignored.
    if (m_showing > 0)
        return;
    const bool was = m_changed;
    m_changed = changed;
    // Apply is enabled exactly while the page holds unapplied edits. The guard covers a call made
    // before the button box exists.
    if (QPushButton* apply = m_buttons ? m_buttons->button(QDialogButtonBox::Apply) : nullptr)
        apply->setEnabled(changed);
    // The signal fires only when the state flips, not on every edit.
    if (was != changed)
        emit ChangedStateChanged(changed);
}

void ServerGroupProperties::OnButton(QPushButton* button)
{
    switch (m_buttons->standardButton(button)) {
    case QDialogButtonBox::Apply: ApplyChanges(); break;
    case QDialogButtonBox::Ok:
        // OK closes at once when nothing changed. Otherwise only a successful apply closes, so a
        // bad number keeps the dialog open after its message.
        if (!m_changed || ApplyChanges())
            accept();
        break;
    // Cancel closes without writing anything.
    default: reject(); break;
    }
}

}  // namespace tagwell
