/*
 * Implements the explorer's main window. The constructor builds the data control and the event
 * list, wires menu actions and control signals to member handlers, then sizes and centres the
 * window. Menu commands call the XOPC control and report their results as lines in the event list
 * through UpdateLineText. Control signals also become lines, except a batch item update, which
 * replaces the whole list with that item's lines. Each command and handler wraps its work in a
 * catch-all, so a throwing step ends only that command. Every resize lays out both children again,
 * resets the remembered display interval and resyncs the pane check marks.
 */
#include "explorer_app/frmTest.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>

#include "automation/OPCServer.h"
#include "controls/explorers/frmSelectOPCServer.h"
#include "controls/xopc/XOPC.h"
#include "core/ConnectionState.h"
#include "core/MGlobal.h"
#include "core/cMousePointer.h"
#include "dialogs/HelpPage.h"
#include "explorer_app/IntervalAnswer.h"
#include "explorer_app/SettingsTools.h"
#include "explorer_app/SpawnProgramStarter.h"
#include "explorer_app/UpdateLineText.h"
#include "graph/Twips.h"
#include "platform/ComError.h"
#include "platform/Dispatcher.h"
#include "platform/MessageBoxService.h"
#include "platform/PointerService.h"
#include "platform/Services.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/QtWindowHandle.h"

namespace tagwell {

namespace {

// Texts and settings of the shared open/save dialog. ConfigSuffix is added by the save dialog when
// the typed name has none.
constexpr const char* FileDialogTitle = "Select Configuration File";
constexpr const char* FileDialogFilter = "Config (*.ini)";
constexpr const char* ConfigSuffix = "ini";
constexpr const char* IntervalPrompt = "Enter the display update interval in milliseconds";
constexpr const char* IntervalTitle = "Display Update Interval";
// LocalNode is passed as the node argument when the demonstration server is added. NoTitle is the
// title given to every message box.
constexpr const char* LocalNode = "";
constexpr const char* NoTitle = "";

// The font of the data control and of the event list.
constexpr const char* ControlFontFamily = "MS Sans Serif";
// The size is fractional, so it is applied through setPointSizeF rather than a whole point size.
constexpr double ControlFontPoints = 8.25;

// The demonstration groups: both update every 200 ms with a dead band of 2,
// active and subscribed; their items are added with the server's own type,
// active.
constexpr qint32 DemoUpdateRate = 200;
constexpr float DemoDeadBand = 2.0f;
constexpr bool DemoActive = true;
constexpr bool DemoSubscribed = true;
// Passed as the requested data type of every demonstration item.
constexpr qint16 ServerDataType = 0;

// The function-local static is built on the first call and shared afterwards, so repeated demo
// loads reuse one list. Both demonstration groups start with these five items.
const QStringList& RampItems()
{
    static const QStringList items{
        "SimulatePLC.PHASED.Ramp1", "SimulatePLC.PHASED.Ramp2", "SimulatePLC.PHASED.Ramp3",
        "SimulatePLC.PHASED.Ramp4", "SimulatePLC.PHASED.Ramp5"};
    return items;
}

// Only group Test2 gets these, appended after the five ramps, so Test2 holds nine items and Test1
// holds five.
const QStringList& BoolItems()
{
    static const QStringList items{"SimulatePLC.BOOL.In1", "SimulatePLC.BOOL.In2",
                                   "SimulatePLC.BOOL.Out1", "SimulatePLC.BOOL.Out2"};
    return items;
}

// Converts each of the four twip fields separately through twips::toPixels, ready for setGeometry.
QRect pixelRect(const ExplorerLayout::Rect& twips)
{
    return QRect(twips::toPixels(twips.left), twips::toPixels(twips.top),
                 twips::toPixels(twips.width), twips::toPixels(twips.height));
}

// Builds the warning for an answer that IntervalAnswer reports as out of range. It quotes the
// trimmed entry, gives IntervalAnswer's bounds and the control's display limits, and names the
// interval that stays in force. The chained arg calls fill %1 to %6 in order.
QString outOfRangeText(const QString& answer, qint16 remembered)
{
    return QStringLiteral("\"%1\" cannot be used as a display update interval: enter a whole "
                          "number of milliseconds from %2 to %3 (the list refreshes at most "
                          "every %4 and at least every %5 milliseconds). The interval stays at "
                          "%6 milliseconds.")
        .arg(answer.trimmed())
        .arg(IntervalAnswer::Smallest)
        .arg(IntervalAnswer::Largest)
        .arg(XOPC::MinimumDisplayInterval)
        .arg(XOPC::MaximumDisplayInterval)
        .arg(remembered);
}

}  // namespace

// Order matters here. The starter exists before any menu command can run. The controls exist
// before BuildMenus reads their flags in SyncPaneCheckMarks. ConnectControlEvents needs m_XOPC1.
// This first centring can only use the geometry known before showing; showEvent centres again once
// the frame is known.
frmTest::frmTest(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("frmTest");
    setWindowTitle(Caption);
    // m_ownStarter is the fallback that setProgramStarter returns to when it is given nullptr.
    m_ownStarter = std::make_unique<SpawnProgramStarter>();
    m_starter = m_ownStarter.get();
    BuildControls();
    BuildMenus();
    ConnectControlEvents();
    resize(twips::toPixels(DesignWidthTwips), twips::toPixels(DesignHeightTwips));
    CentreOnScreen();
}

// Disconnects every server before the control is destroyed along with its parent. A throw is
// swallowed, because an exception must not leave a destructor.
frmTest::~frmTest()
{
    try {
        if (m_XOPC1)
            m_XOPC1->DisconnectAll();
    } catch (...) {
    }
}

// ---- Building the window ------------------------------------------------

void frmTest::BuildControls()
{
    // The central widget parents both children but gets no layout: ArrangeChildren places them by
    // hand on each resize.
    auto* client = new QWidget(this);
    client->setObjectName("client");
    setCentralWidget(client);
    m_XOPC1 = new XOPC(client);
    m_XOPC1->setObjectName("XOPC1");
    m_XOPC1->setReceiveGroupUpdateEvents(true);
    m_lstUpdates = new QListWidget(client);
    m_lstUpdates->setObjectName("lstUpdates");
    // One font object serves both widgets, so the event list matches the control.
    QFont controlFont(QString::fromLatin1(ControlFontFamily));
    controlFont.setPointSizeF(ControlFontPoints);
    m_XOPC1->setControlFont(controlFont);
    m_lstUpdates->setFont(controlFont);
}

// Builds four menus. The toggles are kept in members so that the handlers and SyncPaneCheckMarks
// can read and set their check state. SyncPaneCheckMarks runs last, once every toggle it touches
// exists.
void frmTest::BuildMenus()
{
    QMenu* file = AddMenu("&File");
    AddCommand(file, "mnuOpen", "&Open...", &frmTest::mnuOpen_Click, QKeySequence("Ctrl+O"));
    file->addSeparator();
    AddCommand(file, "mnuSave", "&Save...", &frmTest::mnuSave_Click, QKeySequence("Ctrl+S"));
    file->addSeparator();
    AddCommand(file, "mnuLoadDefault", "Load &Default", &frmTest::mnuLoadDefault_Click,
               QKeySequence("Ctrl+H"));
    file->addSeparator();
    AddCommand(file, "mnuExit", "E&xit", &frmTest::mnuExit_Click, QKeySequence("Ctrl+Q"));

    QMenu* view = AddMenu("&View");
    AddCommand(view, "mnuBrowseServers", "&Browse All OPC Servers", &frmTest::mnuBrowseServers_Click);
    AddCommand(view, "mnuDisplayInterval", "&Display Update Interval",
               &frmTest::mnuDisplayInterval_Click);
    m_mnuShowLog = AddToggle(view, "mnuShowLog", "Show &Log", &frmTest::mnuShowLog_Click);
    m_mnuShowToolbar =
        AddToggle(view, "mnuShowToolbar", "Show &Toolbar", &frmTest::mnuShowToolbar_Click);
    m_mnuShowTree = AddToggle(view, "mnuShowTree", "Show &Tree", &frmTest::mnuShowTree_Click);

    QMenu* options = AddMenu("&Options");
    m_mnuAllowEdit = AddToggle(options, "mnuAllowEdit", "Allow &Edit", &frmTest::mnuAllowEdit_Click);
    m_mnuCollectionUpdates = AddToggle(options, "mnuCollectionUpdates", "&Collection Updates",
                                       &frmTest::mnuCollectionUpdates_Click);
    AddCommand(options, "mnuDisconnectAll", "&Disconnect All", &frmTest::mnuDisconnectAll_Click);
    // Routed straight to the member that forwards to m_registrations.
    AddCommand(options, "mnuCheckRegistrations", "Check Component &Registrations",
               &frmTest::CheckComponentRegistrations);

    QMenu* help = AddMenu("&Help");
    AddCommand(help, "mnuHelpXOPC", "&Tagwell Help For XOPC", &frmTest::mnuHelpXOPC_Click);
    AddCommand(help, "mnuNetworkConnections", "&Network Connections",
               &frmTest::mnuNetworkConnections_Click);
    AddCommand(help, "mnuPCIdentification", "&PC Identification",
               &frmTest::mnuPCIdentification_Click);
    AddCommand(help, "mnuDCOMConfiguration", "&DCOM Configuration",
               &frmTest::mnuDCOMConfiguration_Click);
    AddCommand(help, "mnuAbout", "&About", &frmTest::mnuAbout_Click);
    SyncPaneCheckMarks();
}

QMenu* frmTest::AddMenu(const QString& caption) { return menuBar()->addMenu(caption); }

// Names the action so it can be looked up by object name. The shortcut is added only when one is
// given; the default is an empty sequence. The triggered signal goes to the member function, and
// Qt drops its checked argument for a slot that takes none.
QAction* frmTest::AddCommand(QMenu* menu, const char* name, const QString& caption,
                             void (frmTest::*command)(), const QKeySequence& shortcut)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, command);
    return action;
}

QAction* frmTest::AddToggle(QMenu* menu, const char* name, const QString& caption,
                            void (frmTest::*command)())
{
    // A checkable action flips its own check mark before it emits triggered, so the handlers read
    // the new state.
    QAction* action = AddCommand(menu, name, caption, command);
    action->setCheckable(true);
    return action;
}

// Most signals go straight to a member handler. BatchAllUpdates goes through a lambda that
// forwards only Count. ConnectionStateChanged goes through a lambda that drops the connected
// state.
void frmTest::ConnectControlEvents()
{
    connect(m_XOPC1, &XOPC::ServerAdded, this, &frmTest::XOPC1_ServerAdded);
    connect(m_XOPC1, &XOPC::ServerShutdown, this, &frmTest::XOPC1_ServerShutdown);
    connect(m_XOPC1, &XOPC::GroupAdded, this, &frmTest::XOPC1_GroupAdded);
    connect(m_XOPC1, &XOPC::ItemAdded, this, &frmTest::XOPC1_ItemAdded);
    connect(m_XOPC1, &XOPC::BatchItemUpdate, this, &frmTest::XOPC1_BatchItemUpdate);
    connect(m_XOPC1, &XOPC::BatchAllUpdates, this, [this](qint32 Count) { XOPC1_BatchAllUpdates(Count); });
    connect(m_XOPC1, &XOPC::OPCError, this, &frmTest::XOPC1_OPCError);
    connect(m_XOPC1, &XOPC::ConnectionStateChanged, this,
            [this](qint16 ServerID, qint32 State, const QString& Reason) {
                // A new connection is listed as "Server Added" already.
                if (State != csConnected)
                    AddLine(UpdateLineText::ConnectionStateChanged(ServerID, State, Reason));
            });
}

// Once shown, the window's frame is known, so the first showing centres the
// whole window, frame included.
void frmTest::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_centred) {
        // The flag is set before centring, so only the first showing centres the window again.
        m_centred = true;
        CentreOnScreen();
    }
}

// Moves the frame's centre to the centre of the primary screen's available area, which leaves out
// space the desktop reserves. With no primary screen the window stays where it is.
void frmTest::CentreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

// ---- Window layout ------------------------------------------------------

void frmTest::resizeEvent(QResizeEvent* event)
{
    // Each resize lays out both children again. It also resets the remembered interval to
    // DefaultDisplayInterval, so the next interval prompt offers 250, and refreshes the toggles
    // from the control.
    QMainWindow::resizeEvent(event);
    ArrangeChildren();
    m_rememberedInterval = DefaultDisplayInterval;
    SyncPaneCheckMarks();
}

void frmTest::ArrangeChildren()
{
    // ExplorerLayout::Arrange works in twips. The window size is converted in, Arrange fills the
    // two member rectangles, and these are converted back to pixels for setGeometry.
    ExplorerLayout::Arrange(twips::fromPixels(width()), twips::fromPixels(height()),
                            m_controlRect, m_listRect);
    m_XOPC1->setGeometry(pixelRect(m_controlRect));
    m_lstUpdates->setGeometry(pixelRect(m_listRect));
}

void frmTest::SyncPaneCheckMarks()
{
    // Copies the control's pane and edit flags to their toggles. Collection Updates is not
    // touched; its check follows only the user's clicks.
    m_mnuShowLog->setChecked(m_XOPC1->ShowLog());
    m_mnuShowToolbar->setChecked(m_XOPC1->ShowToolbar());
    m_mnuShowTree->setChecked(m_XOPC1->ShowTree());
    m_mnuAllowEdit->setChecked(m_XOPC1->AllowEdit());
}

void frmTest::closeEvent(QCloseEvent* event)
{
    // Disconnects all servers before the base class handles the close. A failure is ignored, so
    // closing still proceeds.
    try {
        m_XOPC1->DisconnectAll();
    } catch (...) {
    }
    QMainWindow::closeEvent(event);
}

// ---- File menu ----------------------------------------------------------

void frmTest::mnuOpen_Click()
{
    // Cancel yields an empty name. That skips the load but still restarts the display update at
    // DefaultDisplayInterval, not at the remembered interval. While the load runs, cMousePointer
    // keeps a busy pointer for its scope. The line is the fixed prefix followed by the path, e.g.
    // "Configuration loaded successfully from file " then the chosen .ini path.
    try {
        const QString file = ChooseConfigFile(false);
        if (!file.isEmpty()) {
            cMousePointer busy;
            const bool loaded = m_XOPC1->LoadConfig(file);
            AddLine((loaded ? UpdateLineText::ConfigLoaded : UpdateLineText::ConfigNotLoaded) + file);
        }
        m_XOPC1->StartDisplayUpdate(DefaultDisplayInterval);
    } catch (...) {
    }
}

void frmTest::mnuSave_Click()
{
    try {
        const QString file = ChooseConfigFile(true);
        if (file.isEmpty())
            return;
        // Writes under the fixed name SavedConfigName. Unlike Open, Save does not restart the
        // display update.
        const bool saved = m_XOPC1->WriteConfig(SavedConfigName, file);
        AddLine((saved ? UpdateLineText::ConfigSaved : UpdateLineText::ConfigNotSaved) + file);
    } catch (...) {
    }
}

// The dialog opens in the application's directory, filtered to .ini files. Saving accepts any name
// and adds the ini suffix when it is missing; opening requires an existing file. Cancelling, or a
// dialog with no selected file, returns an empty string, and callers then do nothing.
QString frmTest::ChooseConfigFile(bool forSaving)
{
    QFileDialog dialog(this, FileDialogTitle, QCoreApplication::applicationDirPath(),
                       FileDialogFilter);
    dialog.setObjectName("dlgOpenAndSave");
    dialog.setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (forSaving)
        dialog.setDefaultSuffix(ConfigSuffix);
    if (DialogRunner::exec(dialog) != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

void frmTest::mnuLoadDefault_Click()
{
    LoadDefaultConfiguration();
    m_XOPC1->StartDisplayUpdate(DefaultDisplayInterval);
}

// Disconnects first, so the demonstration replaces whatever was connected. The server id returned
// by AddNewServer links both groups to that server. If any step throws, the remaining steps are
// skipped and the "loaded" line is never written.
void frmTest::LoadDefaultConfiguration()
{
    try {
        AddLine(UpdateLineText::LoadingDefault);
        m_XOPC1->DisconnectAll();
        const qint16 server = m_XOPC1->AddNewServer(DemoProgId, LocalNode);
        AddDemoGroup(server, "Test1", RampItems());
        AddDemoGroup(server, "Test2", RampItems() + BoolItems());
        AddLine(UpdateLineText::LoadedDefault);
    } catch (...) {
    }
}

void frmTest::AddDemoGroup(qint16 serverId, const QString& groupName, const QStringList& itemIds)
{
    // Items are added by the key that AddNewGroup returns, not by the group's name. Each item is
    // added in list order with the same data type and active flag.
    const QString group = m_XOPC1->AddNewGroup(groupName, DemoUpdateRate, DemoDeadBand, DemoActive,
                                               DemoSubscribed, serverId);
    for (const QString& itemId : itemIds)
        m_XOPC1->AddNewItem(serverId, group, itemId, ServerDataType, DemoActive);
}

void frmTest::mnuExit_Click()
{
    // close() runs closeEvent, which disconnects the servers. quit() then ends the application's
    // event loop.
    close();
    QCoreApplication::quit();
}

// ---- View menu ----------------------------------------------------------

void frmTest::mnuBrowseServers_Click()
{
    // m_selectServer keeps a second selector from opening while one exists; the QPointer clears
    // itself if the dialog is destroyed. The dialog is parented to this window and is released
    // through ReleaseSelectServer on either ConnectServer or Abort.
    try {
        if (m_selectServer)
            return;
        auto* dialog = new frmSelectOPCServer(this);
        m_selectServer = dialog;
        connect(dialog, &frmSelectOPCServer::ConnectServer, this,
                &frmTest::SelectServer_ConnectServer);
        connect(dialog, &frmSelectOPCServer::Abort, this, &frmTest::ReleaseSelectServer);
        DialogRunner::exec(*dialog);
    } catch (...) {
    }
}

void frmTest::SelectServer_ConnectServer(const QString& Server, const QString& Node)
{
    try {
        // Releases the dialog first, then asks the control to connect the chosen server on the
        // chosen node.
        ReleaseSelectServer();
        m_XOPC1->AddNewServer(Server, Node);
    } catch (...) {
    }
}

void frmTest::ReleaseSelectServer()
{
    // The dialog is still inside its signal; it goes once that returned.
    if (QDialog* dialog = m_selectServer.data()) {
        // Clearing the guard at once lets Browse open a new selector even before the old dialog
        // has been deleted.
        m_selectServer.clear();
        dialog->deleteLater();
    }
}

void frmTest::mnuDisplayInterval_Click()
{
    try {
        // The box starts with the remembered interval as its text. An accepted answer replaces the
        // remembered interval. An out-of-range answer keeps it and explains why, and any other
        // answer, or Cancel, keeps it silently. In every case the display update restarts with the
        // remembered value; e.g. an accepted 500 starts updates at 500 ms.
        QInputDialog box(this);
        box.setObjectName("InputBox");
        box.setWindowTitle(IntervalTitle);
        box.setLabelText(IntervalPrompt);
        box.setInputMode(QInputDialog::TextInput);
        box.setTextValue(QString::number(m_rememberedInterval));
        if (DialogRunner::exec(box) == QDialog::Accepted) {
            const IntervalAnswer answer = IntervalAnswer::Parse(box.textValue());
            if (answer.kind() == IntervalAnswer::Kind::Accepted)
                m_rememberedInterval = answer.milliseconds();
            else if (answer.kind() == IntervalAnswer::Kind::OutOfRange)
                ShowMessage(outOfRangeText(box.textValue(), m_rememberedInterval));
        }
        m_XOPC1->StartDisplayUpdate(m_rememberedInterval);
    } catch (...) {
    }
}

// Each pane toggle hands its action and the matching XOPC setter to ToggleProperty.
void frmTest::mnuShowLog_Click() { ToggleProperty(m_mnuShowLog, &XOPC::setShowLog); }
void frmTest::mnuShowToolbar_Click() { ToggleProperty(m_mnuShowToolbar, &XOPC::setShowToolbar); }
void frmTest::mnuShowTree_Click() { ToggleProperty(m_mnuShowTree, &XOPC::setShowTree); }

// The action has already inverted its check mark when this runs.
void frmTest::ToggleProperty(QAction* action, void (XOPC::*setter)(bool))
{
    // Calls the given XOPC setter through the member pointer, passing the action's check state.
    try {
        (m_XOPC1->*setter)(action->isChecked());
    } catch (...) {
    }
}

// ---- Options menu -------------------------------------------------------

void frmTest::mnuAllowEdit_Click() { ToggleProperty(m_mnuAllowEdit, &XOPC::setAllowEdit); }

void frmTest::mnuCollectionUpdates_Click()
{
    try {
        // Starts or stops collection updates to match the new check state. The check mark is the
        // only record of which one was asked for.
        if (m_mnuCollectionUpdates->isChecked())
            m_XOPC1->StartCollectionUpdates();
        else
            m_XOPC1->StopCollectionUpdates();
    } catch (...) {
    }
}

void frmTest::mnuDisconnectAll_Click()
{
    try {
        m_XOPC1->DisconnectAll();
    } catch (...) {
    }
}

void frmTest::CheckComponentRegistrations()
{
    try {
        // Forwards to the ComponentRegistrations member; any failure is swallowed like in the
        // other commands.
        m_registrations.CheckComponentRegistrations();
    } catch (...) {
    }
}

// ---- Help menu ----------------------------------------------------------

void frmTest::mnuHelpXOPC_Click()
{
    try {
        // An empty path from HelpPage::Path produces a message naming the page's expected relative
        // location, and no shell call is made.
        const QString page = HelpPage::Path();
        if (page.isEmpty()) {
            ShowMessage(QStringLiteral("The help page for XOPC was not found: it belongs in %1 "
                                       "beside the explorer.")
                            .arg(HelpPage::RelativePath));
            return;
        }
        // The page is opened by the shell with this window's native handle. A result that
        // shell::succeeded rejects shows a message with the page's path.
        const int32_t code = MGlobal::ShellOpen(QtWindowHandle::of(this), page.toStdString());
        if (!shell::succeeded(code))
            ShowMessage("The help page for XOPC could not be opened: " + page);
    } catch (...) {
    }
}

void frmTest::mnuNetworkConnections_Click()
{
    OpenSettings(static_cast<int>(SettingsTools::Tool::Network));
}

void frmTest::mnuPCIdentification_Click()
{
    OpenSettings(static_cast<int>(SettingsTools::Tool::Identification));
}

void frmTest::mnuDCOMConfiguration_Click()
{
    OpenSettings(static_cast<int>(SettingsTools::Tool::DCOM));
}

// The tool arrives as an int and is cast back to SettingsTools::Tool. The launch goes through
// m_starter, which is either the installed starter or the owned SpawnProgramStarter.
void frmTest::OpenSettings(int tool)
{
    try {
        SettingsTools::Open(static_cast<SettingsTools::Tool>(tool), *m_starter);
    } catch (...) {
    }
}

void frmTest::mnuAbout_Click()
{
    try {
        m_XOPC1->About();
    } catch (...) {
    }
}

void frmTest::setProgramStarter(ProgramStarter* starter)
{
    // nullptr restores the owned starter, so m_starter is never null after construction. A starter
    // passed in must outlive its use here.
    m_starter = starter ? starter : m_ownStarter.get();
}

// ---- Event lines --------------------------------------------------------

QStringList frmTest::UpdateLines() const
{
    // Reads the list row by row, top to bottom, so the event lines can be compared as plain text.
    QStringList lines;
    for (int row = 0; row < m_lstUpdates->count(); ++row)
        lines << m_lstUpdates->item(row)->text();
    return lines;
}

void frmTest::AddLine(const QString& line) { m_lstUpdates->addItem(line); }

void frmTest::ShowMessage(const QString& text)
{
    // Shows an OK-only box with the NoTitle title through the installed message box service.
    Services::messageBox().show(text.toStdString(), msgbox::OKOnly, NoTitle);
}

void frmTest::XOPC1_ServerAdded(const QString& ServerKey, const QString& ProgID, const QString&)
{
    try {
        // The line names the server twice over: by its key in the control
        // and by the ProgID it was connected with.
        AddLine(UpdateLineText::ServerAdded(ServerKey, ProgID));
    } catch (...) {
    }
}

void frmTest::XOPC1_ServerShutdown(const QString& ServerKey, const QString& ProgID,
                                   const QString& Node, const QString& Reason)
{
    try {
        // After logging the shutdown with its reason, reconnects the same ProgID on the same node
        // straight away.
        AddLine(UpdateLineText::ServerShutdown(ServerKey, Reason));
        m_XOPC1->AddNewServer(ProgID, Node);
    } catch (...) {
    }
}

void frmTest::XOPC1_GroupAdded(const QString& ServerKey, const QString& GroupKey,
                               const QString& GroupName)
{
    try {
        AddLine(UpdateLineText::GroupAdded(ServerKey, GroupKey, GroupName));
    } catch (...) {
    }
}

void frmTest::XOPC1_ItemAdded(const QString& ServerKey, const QString& GroupKey,
                              const QString& ItemKey, const QString& ItemName,
                              qint32 TotalItemCount)
{
    try {
        AddLine(UpdateLineText::ItemAdded(ServerKey, GroupKey, ItemKey, ItemName, TotalItemCount));
    } catch (...) {
    }
}

void frmTest::XOPC1_BatchItemUpdate(const QString& FullItemID, qint32 Count,
                                    const OleArray<Variant>& Values,
                                    const OleArray<double>& DateTimes,
                                    const OleArray<qint32>& Qualities)
{
    try {
        // Unlike the other events, this clears the list and shows only the lines of the one item
        // just reported. For Count 2 that is the ID, the count, then the value, time and quality
        // of updates 1 and 2.
        Services::pointer().setPointer(pointer::Hourglass);
        m_lstUpdates->clear();
        m_lstUpdates->addItems(
            UpdateLineText::BatchItemUpdate(FullItemID, Count, Values, DateTimes, Qualities));
    } catch (...) {
    }
    // The pointer is reset outside the try block, so it returns to normal even when a step throws.
    Services::pointer().setPointer(pointer::Default);
}

void frmTest::XOPC1_BatchAllUpdates(qint32 Count)
{
    try {
        // A batch of zero updates writes nothing. Otherwise the line carries the count and the
        // dispatcher's current date, formatted by UpdateLineText.
        if (Count == 0)
            return;
        cMousePointer busy;
        AddLine(UpdateLineText::BatchAllUpdates(Count, Dispatcher::current().currentDate()));
    } catch (...) {
    }
}

void frmTest::XOPC1_OPCError(const QString& Description)
{
    try {
        // Each error description becomes one line at the bottom of the list.
        AddLine(UpdateLineText::OPCError(Description));
    } catch (...) {
    }
}

}  // namespace tagwell
