/*
 * A fixed-size item explorer widget that connects to one OPC server and creates a temporary group
 * for validating item IDs. The user browses branches in a tree that fills as it is expanded, lists
 * and filters the leaves of a branch, and validates single or multiple items, which are handed to
 * the host through signals. Every browser move goes through the BrowserWalk, and m_listingPath and
 * m_listingGeneration record which branch the leaf list shows, so later reads and item-ID lookups
 * return there. Tree nodes carry a key and their path as item data, and unread children are marked
 * by placeholder nodes.
 */
#include "controls/explorers/XOPCItemExplorer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <exception>

#include "controls/explorers/BrowseEntryListModel.h"
#include "controls/explorers/BrowserWalk.h"
#include "controls/explorers/FormParts.h"
#include "graph/Twips.h"
#include "core/MGlobal.h"
#include "dialogs/frmAbout.h"
#include "core/OPCKeys.h"
#include "core/OPCText.h"
#include "core/cMousePointer.h"
#include "core/cOPCBrowser.h"
#include "core/cOPCGroup.h"
#include "core/cOPCServer.h"
#include "graph/OleColour.h"
#include "platform/ComError.h"
#include "platform/ValueText.h"

namespace tagwell {

namespace {

// Tree item data roles: the node's key string, and its path as a QByteArrayList of branch names
// from the root.
constexpr int KeyRole = Qt::UserRole;
constexpr int PathRole = Qt::UserRole + 1;

constexpr int32_t FlatOrganization = OPCFlat;
constexpr int32_t HierarchicalOrganization = OPCHierarchical;
// Text of the placeholder put under the server root of a hierarchical browser; deeper placeholders
// have empty text.
constexpr const char* RootPlaceholderText = "Test";
// Number of dashes in the rule line printed before each properties report.
constexpr int PropertiesRuleLength = 67;

constexpr OleColour ReportBackColour = 0x8000000Bu;
constexpr OleColour ReportForeColour = 0x80000002u;

// Texts of the control.
constexpr const char* ItemIdInitialText = "Controller1.PV";
constexpr const char* NameFilterInitialText = "*";
constexpr const char* TestingItem = "Testing Item";
// Ends with a space because the item ID text is appended to it.
constexpr const char* ValidatingItem = "Validating Item ";
constexpr const char* ItemRejected = "Error - Check ItemID or Datatype";
constexpr const char* ItemAccepted = "ItemID and Datatype Accepted";
constexpr const char* NoBrowsing = "Server does not support browsing";
constexpr const char* BrowsingSupported = "Server supports browsing";
constexpr const char* NothingSelected = "Add attempt failed  - no items selected";
constexpr const char* HideDetailsCaption = "Hide Details <<<";
constexpr const char* ShowDetailsCaption = "Show Details >>>";

// Where each part sits, twips: frames relative to the control, their parts
// relative to the frame.
namespace layout {
constexpr TwipsRect Frame1{60, 60, 6840, 2100};
constexpr TwipsRect ItemIDLabel{120, 300, 960, 255};
constexpr TwipsRect ItemID{1080, 270, 3480, 315};
constexpr TwipsRect DataTypeLabel{120, 735, 960, 255};
constexpr TwipsRect DataType{1080, 690, 1800, 315};
constexpr TwipsRect chkIntellisense{2970, 720, 1740, 255};
constexpr TwipsRect cmdProperties{4740, 240, 1980, 375};
constexpr TwipsRect cmdValidate{4740, 690, 1980, 375};
constexpr TwipsRect cmdAddItem{4740, 1140, 1980, 375};
constexpr TwipsRect ReportLabel{120, 1650, 960, 255};
constexpr TwipsRect Report{1080, 1620, 5640, 315};
// Below ItemID, over whatever lies there, in control coordinates.
constexpr double IntellisenseHeight = 2700;

// Starts at 2220, which is 60 twips below Frame1's bottom edge at 60 + 2100.
constexpr TwipsRect Browsing{60, 2220, 6840, 5280};
constexpr TwipsRect tvBranchView{120, 300, 3240, 3600};
constexpr TwipsRect FilterLabel{3480, 300, 1320, 255};
constexpr TwipsRect ItemNameFilter{4800, 270, 1920, 315};
constexpr TwipsRect AccessLabel{3480, 690, 1320, 255};
constexpr TwipsRect AccessFilter{4800, 660, 1920, 315};
constexpr TwipsRect DataTypeFilterLabel{3480, 1080, 1320, 255};
constexpr TwipsRect DataTypeFilter{4800, 1050, 1920, 315};
constexpr TwipsRect lstAvailable{3480, 1440, 3240, 2460};
constexpr TwipsRect lstSelected{120, 4020, 3240, 1110};
constexpr TwipsRect ActiveState{3480, 4020, 1620, 255};
constexpr TwipsRect chkLogged{5160, 4020, 1560, 255};
constexpr TwipsRect cmdAddToList{3480, 4350, 1590, 375};
constexpr TwipsRect cmdAddToGroup{5130, 4350, 1590, 375};
constexpr TwipsRect cmdShowReport{3480, 4770, 1590, 375};
constexpr TwipsRect Abort{5130, 4770, 1590, 375};

// Sits on the control itself, below the Browsing frame, which ends at 2220 + 5280 = 7500 twips.
constexpr TwipsRect lstReport{60, 7560, 6840, 1785};
}  // namespace layout

// Pairs each access-rights text with its position as its code, so the first choice is 0, the
// second 1 and so on; the list is built once, on the first call.
const std::vector<std::pair<std::string, int16_t>>& AccessChoices()
{
    static const std::vector<std::pair<std::string, int16_t>> choices = [] {
        std::vector<std::pair<std::string, int16_t>> made;
        int16_t code = 0;
        for (const std::string& text : OPCText::AccessRightsChoices())
            made.emplace_back(text, code++);
        return made;
    }();
    return choices;
}

// Converts a path so that it can be stored as a tree item's PathRole data.
QByteArrayList ToByteArrays(const BrowserWalk::Path& path)
{
    QByteArrayList list;
    list.reserve(qsizetype(path.size()));
    for (const std::string& name : path)
        list.append(QByteArray::fromStdString(name));
    return list;
}

// The value part of a property line: a scalar's text, or every element of
// an array from its lower bound, each followed by ", ". An element that has
// no text is left out.
QString PropertyValueText(const Variant& value)
{
    // Any failure converting the value or reading the array gives an empty text.
    try {
        if (!value.isArray())
            return QString::fromStdString(value.toString());
        const OleArray<Variant>& elements = value.toArray().elements;
        QString text;
        // The bounds are inclusive: an array with lbound 1 and ubound 3 yields three elements, for
        // example "a, b, c, " with the trailing separator.
        for (int32_t i = elements.lbound(); i <= elements.ubound(); ++i) {
            try {
                text += QString::fromStdString(elements[i].toString()) + ", ";
            } catch (...) {
            }
        }
        return text;
    } catch (...) {
        return {};
    }
}

// Splits the item ID box text on dots into a branch path. "A.B." gives A, B and an empty last
// name, and a leading dot gives an empty first name. Empty text gives the root.
BrowserWalk::Path SplitTypedId(const QString& text)
{
    BrowserWalk::Path path;
    if (text.isEmpty())
        return path;
    for (const QString& piece : text.split('.'))
        path.push_back(piece.toStdString());
    return path;
}

}  // namespace

XOPCItemExplorer::XOPCItemExplorer(QWidget* parent)
    : QWidget(parent), m_walk(std::make_unique<BrowserWalk>())
{
    setObjectName("XOPCItemExplorer");
    FormParts::UseDesignFont(this);
    // Fixed to the designed size, given in twips and converted to pixels.
    setFixedSize(twips::toPixels(WidthTwips), twips::toPixels(HeightTwips));
    m_available = new BrowseEntryListModel(this);
    m_selected = new BrowseEntryListModel(this);
    m_assistant = new BrowseEntryListModel(this);
    // A single-shot timer with zero interval: restarting it on each filter keystroke defers the
    // listing until the event loop is idle, so a burst of keystrokes gives one read.
    m_filterTimer = new QTimer(this);
    m_filterTimer->setSingleShot(true);
    m_filterTimer->setInterval(0);
    BuildControls();
    ConnectHandlers();
    // Add and Validate start disabled; typing an ID enables Validate, and pressing Validate
    // enables Add.
    m_cmdAddItem->setEnabled(false);
    m_cmdValidate->setEnabled(false);
    m_detailsShown = true;
    // Properties is built hidden and disabled and is offered only when this platform check passes.
    if (MGlobal::IsNT5OrLater()) {
        m_cmdProperties->setVisible(true);
        m_cmdProperties->setEnabled(true);
    }
}

XOPCItemExplorer::~XOPCItemExplorer()
{
    try {
        // Removes the groups and disconnects the server. Failures are ignored so that destruction
        // always finishes; the temporary group is then released before the server.
        Disconnect();
    } catch (...) {
    }
    m_tempGroup.reset();
    m_server.reset();
}

// ---- Building -----------------------------------------------------------------

void XOPCItemExplorer::BuildControls()
{
    BuildItemEntry();
    BuildBrowsing();
    BuildReport();
    // Over the parts below the item ID box, so it is built last.
    m_lstIntellisense = new QListView(this);
    m_lstIntellisense->setObjectName("lstIntellisense");
    m_lstIntellisense->setModel(m_assistant);
    m_lstIntellisense->setUniformItemSizes(true);
    m_lstIntellisense->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The frame offset is added because the list is a child of the control, not of Frame1: left 60
    // + 1080 = 1140, top 60 + 270 + 315 = 645 twips.
    const TwipsRect below{layout::Frame1.left + layout::ItemID.left,
                          layout::Frame1.top + layout::ItemID.top + layout::ItemID.height,
                          layout::ItemID.width, layout::IntellisenseHeight};
    FormParts::Place(m_lstIntellisense, below);
    // Its key presses and its loss of focus are handled in eventFilter.
    m_lstIntellisense->installEventFilter(this);
    // Stays hidden until a dot typed in the item ID box opens it.
    m_lstIntellisense->setVisible(false);
    m_lstIntellisense->setEnabled(false);
}

void XOPCItemExplorer::BuildItemEntry()
{
    m_Frame1 = new QGroupBox("OPC ItemID Entry - Single ItemID", this);
    m_Frame1->setObjectName("Frame1");
    FormParts::Place(m_Frame1, layout::Frame1);

    FormParts::AddLabel(m_Frame1, "lblItemID", "Item ID:", layout::ItemIDLabel);
    m_ItemID = new QLineEdit(ItemIdInitialText, m_Frame1);
    m_ItemID->setObjectName("ItemID");
    m_ItemID->setToolTip("Enter a valid Item ID String, including the full branch path");
    FormParts::Place(m_ItemID, layout::ItemID);
    // Filtered so that a typed dot can open the typing assistant.
    m_ItemID->installEventFilter(this);

    FormParts::AddLabel(m_Frame1, "lblDataType", "Data Type:", layout::DataTypeLabel);
    m_DataType = AddCodeBox(m_Frame1, "DataType", OPCText::DataTypeChoices());
    m_DataType->setToolTip("Select the datatype that will be applied to this item");
    FormParts::Place(m_DataType, layout::DataType);

    m_chkIntellisense = new QCheckBox("Typing Assistant", m_Frame1);
    m_chkIntellisense->setObjectName("chkIntellisense");
    m_chkIntellisense->setChecked(true);
    m_chkIntellisense->setToolTip(
        "Use \".\" to automatically obtain list of items at next level in browser hierarchy");
    FormParts::Place(m_chkIntellisense, layout::chkIntellisense);

    m_cmdProperties = FormParts::AddButton(m_Frame1, "cmdProperties", "&Properties ...", layout::cmdProperties,
                                "Enter an ItemID and click here to view the item's properties in "
                                "the details box at the bottom of this dialog");
    m_cmdProperties->setVisible(false);
    m_cmdProperties->setEnabled(false);
    m_cmdValidate = FormParts::AddButton(m_Frame1, "cmdValidate", "&Validate", layout::cmdValidate,
                              "Once you have entered an ItemID and Datatype click here to test "
                              "the entry");
    // Filtered so that a press of any mouse button enables Add; see eventFilter.
    m_cmdValidate->installEventFilter(this);
    m_cmdAddItem = FormParts::AddButton(m_Frame1, "cmdAddItem", "&Add", layout::cmdAddItem,
                             "Click here to add the item to the current group");

    FormParts::AddLabel(m_Frame1, "lblReport", "Last Status:", layout::ReportLabel);
    m_Report = new QLineEdit(m_Frame1);
    m_Report->setObjectName("Report");
    m_Report->setReadOnly(true);
    m_Report->setToolTip("This box will report the results of the Validate Item button");
    FormParts::Place(m_Report, layout::Report);
}

void XOPCItemExplorer::BuildBrowsing()
{
    m_Browsing = new QGroupBox("OPC Item Browser - Multiple ItemIDs", this);
    m_Browsing->setObjectName("Browsing");
    FormParts::Place(m_Browsing, layout::Browsing);

    m_tvBranchView = new QTreeWidget(m_Browsing);
    m_tvBranchView->setObjectName("tvBranchView");
    m_tvBranchView->setHeaderHidden(true);
    m_tvBranchView->setColumnCount(1);
    m_tvBranchView->setUniformRowHeights(true);
    m_tvBranchView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tvBranchView->setToolTip(
        "Expand the branches of the browser tree to access individual item names");
    FormParts::Place(m_tvBranchView, layout::tvBranchView);
    // Key releases here list the leaves of the current node again.
    m_tvBranchView->installEventFilter(this);

    FormParts::AddLabel(m_Browsing, "lblFilter", "String Filter:", layout::FilterLabel);
    m_ItemNameFilter = new QLineEdit(NameFilterInitialText, m_Browsing);
    m_ItemNameFilter->setObjectName("ItemNameFilter");
    m_ItemNameFilter->setToolTip("Enter a filter expression to reduce the number of item "
                                 "displayed Ex. Temp* , N* ,  *");
    FormParts::Place(m_ItemNameFilter, layout::ItemNameFilter);

    FormParts::AddLabel(m_Browsing, "lblAccessFilter", "Access Filter:", layout::AccessLabel);
    m_AccessFilter = AddCodeBox(m_Browsing, "AccessFilter", AccessChoices());
    m_AccessFilter->setToolTip("Select an access type to filter the list of items displayed");
    FormParts::Place(m_AccessFilter, layout::AccessFilter);

    FormParts::AddLabel(m_Browsing, "lblDataTypeFilter", "Data Type Filter:", layout::DataTypeFilterLabel);
    m_DataTypeFilter = AddCodeBox(m_Browsing, "DataTypeFilter", OPCText::DataTypeChoices());
    m_DataTypeFilter->setToolTip("Select a datatype to filter the list of items displayed");
    FormParts::Place(m_DataTypeFilter, layout::DataTypeFilter);

    m_lstAvailable = new QListView(m_Browsing);
    m_lstAvailable->setObjectName("lstAvailable");
    m_lstAvailable->setModel(m_available);
    m_lstAvailable->setUniformItemSizes(true);
    m_lstAvailable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lstAvailable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lstAvailable->setToolTip("Select items from this list then click below. Multiple selections "
                               "using CTRL, click, shift, up/down arrows and/or the mouse.");
    FormParts::Place(m_lstAvailable, layout::lstAvailable);

    m_lstSelected = new QListView(m_Browsing);
    m_lstSelected->setObjectName("lstSelected");
    m_lstSelected->setModel(m_selected);
    m_lstSelected->setUniformItemSizes(true);
    m_lstSelected->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lstSelected->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lstSelected->setToolTip("Click below to add all items from this list to the group");
    FormParts::Place(m_lstSelected, layout::lstSelected);
    // The viewport gets the mouse events, which eventFilter uses to remove an entry dragged out of
    // the list.
    m_lstSelected->viewport()->installEventFilter(this);

    m_ActiveState = new QCheckBox("Create Active", m_Browsing);
    m_ActiveState->setObjectName("ActiveState");
    m_ActiveState->setChecked(true);
    m_ActiveState->setToolTip("Set the initial Active state of the item to be added");
    FormParts::Place(m_ActiveState, layout::ActiveState);

    m_chkLogged = new QCheckBox("Create Logged", m_Browsing);
    m_chkLogged->setObjectName("chkLogged");
    m_chkLogged->setChecked(false);
    m_chkLogged->setEnabled(false);
    m_chkLogged->setToolTip("Currently unavailable");
    FormParts::Place(m_chkLogged, layout::chkLogged);

    // The details start shown, so the caption offers to hide them.
    m_cmdShowReport = FormParts::AddButton(m_Browsing, "cmdShowReport", "&Hide Details <<<",
                                layout::cmdShowReport, "Click here to show or hide the details report");
    m_cmdAddToGroup = FormParts::AddButton(m_Browsing, "cmdAddToGroup", "Add &Item(s)", layout::cmdAddToGroup,
                                "Click here to add above list to group");
    m_cmdAddToList = FormParts::AddButton(m_Browsing, "cmdAddToList", "&Select + Validate",
                               layout::cmdAddToList,
                               "Select items from list above and click here to validate");
    m_Abort = FormParts::AddButton(m_Browsing, "Abort", "&Done", layout::Abort,
                        "Click here when you have finished adding items");
}

void XOPCItemExplorer::BuildReport()
{
    m_lstReport = new QListWidget(this);
    m_lstReport->setObjectName("lstReport");
    m_lstReport->setUniformItemSizes(true);
    m_lstReport->setToolTip("This is the activity report display");
    QPalette colours = m_lstReport->palette();
    colours.setColor(QPalette::Base, olecolour::toQColor(ReportBackColour, colours));
    colours.setColor(QPalette::Text, olecolour::toQColor(ReportForeColour, colours));
    m_lstReport->setPalette(colours);
    FormParts::Place(m_lstReport, layout::lstReport);
}

// Editable so the user can type, but typed text is never added as an item; BoxCode treats text
// that differs from the current item as code 0. Each item's data holds its code.
QComboBox* XOPCItemExplorer::AddCodeBox(QWidget* frame, const char* name,
                                        const std::vector<std::pair<std::string, int16_t>>& choices)
{
    auto* box = new QComboBox(frame);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const auto& [text, code] : choices)
        box->addItem(QString::fromStdString(text), int(code));
    box->setCurrentIndex(0);
    return box;
}

void XOPCItemExplorer::ConnectHandlers()
{
    connect(m_tvBranchView, &QTreeWidget::itemExpanded, this, &XOPCItemExplorer::tvBranchView_Expand);
    connect(m_tvBranchView, &QTreeWidget::itemCollapsed, this,
            &XOPCItemExplorer::tvBranchView_Collapse);
    // Lists the leaves of the current item rather than of the item the signal passes.
    connect(m_tvBranchView, &QTreeWidget::itemClicked, this, [this] { ListSelectedNode(); });
    // Name filter edits go through the timer; data type and access choices list at once.
    connect(m_ItemNameFilter, &QLineEdit::textChanged, this, &XOPCItemExplorer::ScheduleFilterListing);
    connect(m_filterTimer, &QTimer::timeout, this, &XOPCItemExplorer::ListWithFilters);
    connect(m_DataTypeFilter, &QComboBox::activated, this, &XOPCItemExplorer::ListWithFilters);
    connect(m_AccessFilter, &QComboBox::activated, this, &XOPCItemExplorer::ListWithFilters);
    connect(m_lstAvailable, &QListView::clicked, this, &XOPCItemExplorer::lstAvailable_Click);
    connect(m_lstAvailable, &QListView::doubleClicked, this, &XOPCItemExplorer::lstAvailable_DblClick);
    connect(m_lstIntellisense, &QListView::doubleClicked, this,
            &XOPCItemExplorer::AcceptAssistantEntry);
    connect(m_ItemID, &QLineEdit::textChanged, this, &XOPCItemExplorer::ItemID_Change);
    // Press and click are kept apart: the press reports that testing has started and enables Add,
    // and the click after the release runs the validation.
    connect(m_cmdValidate, &QPushButton::pressed, this, &XOPCItemExplorer::cmdValidate_Press);
    connect(m_cmdValidate, &QPushButton::clicked, this, &XOPCItemExplorer::cmdValidate_Release);
    connect(m_cmdAddItem, &QPushButton::clicked, this, &XOPCItemExplorer::cmdAddItem_Click);
    connect(m_cmdProperties, &QPushButton::clicked, this, &XOPCItemExplorer::cmdProperties_Click);
    connect(m_cmdAddToList, &QPushButton::clicked, this, &XOPCItemExplorer::cmdAddToList_Click);
    connect(m_cmdAddToGroup, &QPushButton::clicked, this, &XOPCItemExplorer::cmdAddToGroup_Click);
    connect(m_Abort, &QPushButton::clicked, this, &XOPCItemExplorer::Abort_Click);
    connect(m_cmdShowReport, &QPushButton::clicked, this, &XOPCItemExplorer::cmdShowReport_Click);
}

// ---- Methods ------------------------------------------------------------------

void XOPCItemExplorer::Connect(const QString& Node, const QString& ProgID)
{
    try {
        cMousePointer busy;
        // Stops any pending filter listing and drops the old browser before the server is
        // replaced, so nothing reads through it in between.
        m_filterTimer->stop();
        m_walk->SetBrowser(nullptr);
        m_tempGroup.reset();
        // Each connect builds a new server object in place of any previous one.
        m_server = std::make_shared<cOPCServer>();
        m_server->ConnectOPCServer(ProgID.toStdString(), OPCKeys::ServerKey(ServerIndex),
                                   ServerIndex, Node.toStdString());

        // The temporary group is used only to validate items. If it cannot be added or found,
        // m_tempGroup stays empty, and Validate and Select + Validate then do nothing.
        std::string groupName = TempGroupName;
        std::string groupKey;
        if (m_server->AddOPCGroup(groupName, TempGroupUpdateRate, TempGroupDeadBand, false, false,
                                  groupKey)) {
            // The group is looked up by the key that AddOPCGroup returned.
            if (auto* group = m_server->GetOPCServerGroupCollection().find(groupKey))
                m_tempGroup = *group;
        }

        HideTypingAssistant();
        std::shared_ptr<cOPCBrowser> browser;
        m_server->GetServerBrowseObject(browser);
        // Made the owner so that the browser's failures come back through OPCBrowserError.
        if (browser)
            browser->SetBrowserOwner(this);
        m_walk->SetBrowser(browser);

        const QString serverName = QString::fromStdString(m_server->GetServerName());
        m_serverKey = QString::fromStdString(m_server->GetOPCServerKey());
        // The node counter restarts at 1 for each connection; it numbers the placeholder keys.
        m_nodeCounter = 1;
        m_tvBranchView->clear();
        m_listingPath.clear();
        // Tree, listing path and leaf list are reset for the new server, and the generation is
        // bumped so an item-ID lookup still running for the old list does not write into the new
        // one.
        ++m_listingGeneration;
        m_available->Clear();

        // Without a browser object from the server, the tree stays empty and only the report says
        // so.
        if (!m_walk->HasBrowser()) {
            AddReportLine(NoBrowsing);
        } else {
            AddReportLine(BrowsingSupported);
            // The root node carries the server key, the server name as its text and an empty path,
            // which MoveTo treats as the browser's root.
            QTreeWidgetItem* root = AddNode(nullptr, m_serverKey, serverName, {});
            m_tvBranchView->scrollToItem(root);
            int32_t organization = 0;
            m_walk->Browser()->GetBrowserOrganization(organization);
            // A flat server lists all its leaves at once at the root, unflattened. A hierarchical
            // one gets a placeholder under the root so the tree can be expanded. Any other
            // organization value shows only the root.
            if (organization == FlatOrganization) {
                std::vector<BrowseEntryListModel::Entry> entries;
                // A failed move to the root leaves the list empty.
                if (m_walk->MoveTo({}))
                    for (std::string& name : m_walk->ReadLeaves(false))
                        entries.push_back({std::move(name), false, {}});
                m_available->SetEntries(std::move(entries));
            } else if (organization == HierarchicalOrganization) {
                AddPlaceholder(root, RootPlaceholderText);
            }
        }

        ++m_nodeCounter;
        m_cmdAddItem->setEnabled(false);
        m_cmdValidate->setEnabled(false);
        SetDetailsShown(true);
    } catch (...) {
    }
}

void XOPCItemExplorer::Disconnect()
{
    try {
        m_filterTimer->stop();
        m_walk->SetBrowser(nullptr);
        // Without a server, only the browser is dropped.
        if (!m_server)
            return;
        // The keys are collected first because removing groups while iterating the collection
        // would change it; they are then removed in the reverse of the collection's order.
        std::vector<std::string> groupKeys;
        for (const auto& entry : m_server->GetOPCServerGroupCollection())
            groupKeys.push_back(entry.value->GetGroupKey());
        for (auto key = groupKeys.rbegin(); key != groupKeys.rend(); ++key)
            m_server->RemoveOPCGroup(*key, "");
        m_tempGroup.reset();
        m_server->DisconnectOPCServer("");
    } catch (...) {
    }
}

void XOPCItemExplorer::About()
{
    frmAbout::Show(this);
}

// ---- Inspection ---------------------------------------------------------------

bool XOPCItemExplorer::HasBrowser() const { return m_walk->HasBrowser(); }

QString XOPCItemExplorer::NodeKey(const QTreeWidgetItem* node)
{
    return node ? node->data(0, KeyRole).toString() : QString();
}

// A node is a placeholder when its key contains PlaceholderKey anywhere, as in PlaceholderKey
// followed by a counter value.
bool XOPCItemExplorer::IsPlaceholder(const QTreeWidgetItem* node)
{
    return NodeKey(node).contains(PlaceholderKey);
}

QStringList XOPCItemExplorer::ReportLines() const
{
    QStringList lines;
    for (int i = 0; i < m_lstReport->count(); ++i)
        lines << m_lstReport->item(i)->text();
    return lines;
}

QString XOPCItemExplorer::LastStatus() const { return m_Report->text(); }

// The code of the selected choice, or 0 when nothing is selected or when the user has edited the
// text so that it no longer matches the selected item.
int XOPCItemExplorer::BoxCode(const QComboBox& box)
{
    const int index = box.currentIndex();
    if (index < 0 || box.currentText() != box.itemText(index))
        return 0;
    return box.itemData(index).toInt();
}

// The item ID for a row of the leaf list, cached in the entry after the first browser lookup;
// empty for a row out of range or when the lookup fails.
std::string XOPCItemExplorer::AvailableItemId(int row)
{
    if (!m_available->Contains(row))
        return {};
    const BrowseEntryListModel::Entry& entry = m_available->At(row);
    if (!entry.itemId.empty())
        return entry.itemId;
    // Name and generation are copied before the lookup, since the browser call can report an error
    // to the host, which may change the list and leave the entry reference dangling.
    const std::string name = entry.name;
    const uint64_t generation = m_listingGeneration;
    std::string itemId = m_walk->ItemIdAt(m_listingPath, name);
    // The browser's report may have reached a host that changed the list.
    if (!itemId.empty() && generation == m_listingGeneration && m_available->Contains(row))
        m_available->SetItemId(row, itemId);
    return itemId;
}

// ---- Events -------------------------------------------------------------------

void XOPCItemExplorer::OPCBrowserError(const std::string& BrowserError)
{
    // Forwards browser failures, reported to this owner, to the host as the BrowserError signal.
    emit this->BrowserError(QString::fromStdString(BrowserError));
}

bool XOPCItemExplorer::eventFilter(QObject* watched, QEvent* event)
{
    try {
        const QEvent::Type type = event->type();
        if (watched == m_ItemID && type == QEvent::KeyPress) {
            // Opens on the dot's key press, before the line edit inserts the dot, so the assistant
            // lists what lies below the path typed so far.
            if (static_cast<QKeyEvent*>(event)->text() == ".")
                OpenTypingAssistant();
        } else if (watched == m_lstIntellisense && type == QEvent::KeyPress) {
            // Escape, Return, Enter and Space are consumed; other keys reach the list so the user
            // can move through it.
            if (AssistantKey(static_cast<QKeyEvent*>(event)->key()))
                return true;
        } else if (watched == m_lstIntellisense && type == QEvent::FocusOut) {
            HideTypingAssistant();
        } else if (watched == m_tvBranchView && type == QEvent::KeyRelease) {
            // Any key release, such as an arrow key moving the current item, lists that node's
            // leaves.
            ListSelectedNode();
        } else if (watched == m_cmdValidate && type == QEvent::MouseButtonPress) {
            // Any button enables Add; the left one also goes on as a press.
            m_cmdAddItem->setEnabled(true);
        } else if (watched == m_lstSelected->viewport() &&
                   (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)) {
            // Only mouse events are QMouseEvents: the cast waits for the type.
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
                // Remembers whether the left press landed on an entry; only then does a release
                // count as a drag.
                m_selectedPressed = m_lstSelected->indexAt(mouse->position().toPoint()).isValid();
            } else if (type == QEvent::MouseButtonRelease && m_selectedPressed) {
                m_selectedPressed = false;
                const QPoint inList = m_lstSelected->viewport()->mapTo(m_lstSelected,
                                                                       mouse->position().toPoint());
                // A release outside the list's rectangle removes the current entry, so dragging an
                // entry out of the list deletes it.
                if (!m_lstSelected->rect().contains(inList))
                    m_selected->RemoveEntry(m_lstSelected->currentIndex().row());
            }
        }
    } catch (...) {
    }
    // Apart from the assistant keys, events are not consumed here, so each watched widget still
    // receives them.
    return QWidget::eventFilter(watched, event);
}

// ---- Tree ---------------------------------------------------------------------

QTreeWidgetItem* XOPCItemExplorer::AddNode(QTreeWidgetItem* parent, const QString& key,
                                           const QString& text, const QByteArrayList& path)
{
    // Without a parent, the node becomes a top-level item of the tree.
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tvBranchView);
    node->setText(0, text);
    node->setData(0, KeyRole, key);
    node->setData(0, PathRole, QVariant::fromValue(path));
    return node;
}

void XOPCItemExplorer::AddPlaceholder(QTreeWidgetItem* parent, const QString& text)
{
    // The key ends in the current counter value; callers bump the counter, so placeholders added
    // at different times get different keys.
    const QString key = PlaceholderKey + QString::fromStdString(ValueText::signedField(m_nodeCounter));
    AddNode(parent, key, text, {});
}

// Branch names from the root to the node, read back from PathRole; the server root holds an empty
// path.
BrowserWalk::Path XOPCItemExplorer::PathOf(const QTreeWidgetItem* node)
{
    BrowserWalk::Path path;
    if (!node)
        return path;
    for (const QByteArray& name : node->data(0, PathRole).value<QByteArrayList>())
        path.push_back(name.toStdString());
    return path;
}

void XOPCItemExplorer::tvBranchView_Expand(QTreeWidgetItem* node)
{
    try {
        // Without a browser, expanding shows only the children the node already holds.
        if (!m_walk->HasBrowser() || !node)
            return;
        // A node holding real children was read already and is not asked again.
        QTreeWidgetItem* first = node->child(0);
        if (!first || !IsPlaceholder(first))
            return;
        // The placeholder is removed before reading, so that only real branches remain.
        delete node->takeChild(0);

        cMousePointer busy;
        const BrowserWalk::Path path = PathOf(node);
        if (!m_walk->MoveTo(path)) {
            // Left openable, so that the user can try again.
            AddPlaceholder(node, QString());
            return;
        }
        // Clears the name filter so that every branch is listed, not only those matching the leaf
        // filter.
        m_walk->Browser()->SetFilter("");
        const QString nodeKey = NodeKey(node);
        const QByteArrayList nodePath = ToByteArrays(path);
        for (const std::string& name : m_walk->ReadBranches()) {
            ++m_nodeCounter;
            const QString text = QString::fromStdString(name);
            QByteArrayList childPath = nodePath;
            childPath.append(QByteArray::fromStdString(name));
            // A child's key extends its parent's key with KeySeparator and the name, for example
            // the server key, the separator, then "Area1". Each child starts with a placeholder so
            // it can be expanded.
            QTreeWidgetItem* child = AddNode(node, nodeKey + QChar(KeySeparator) + text, text,
                                             childPath);
            AddPlaceholder(child, QString());
        }
    } catch (...) {
    }
}

void XOPCItemExplorer::tvBranchView_Collapse(QTreeWidgetItem* node)
{
    try {
        if (!node)
            return;
        // All children are deleted and a single placeholder is put back, so the next expansion
        // reads the branch from the server again.
        const QList<QTreeWidgetItem*> children = node->takeChildren();
        qDeleteAll(children);
        // Bumped so that the new placeholder's key differs from the keys the node's children held.
        ++m_nodeCounter;
        AddPlaceholder(node, QString());
    } catch (...) {
    }
}

void XOPCItemExplorer::ListSelectedNode()
{
    try {
        QTreeWidgetItem* node = m_tvBranchView->currentItem();
        // A placeholder has no branch of its own to list.
        if (!node || IsPlaceholder(node))
            return;
        ListLeaves(PathOf(node));
    } catch (...) {
    }
}

// ---- Leaf list ----------------------------------------------------------------

void XOPCItemExplorer::ListLeaves(const BrowserWalk::Path& path)
{
    // A pending filter listing is dropped, since this listing replaces it.
    m_filterTimer->stop();
    cMousePointer busy;
    // The generation and path are recorded and both lists cleared before any browser call, so even
    // a failed move leaves an empty list tied to the new path.
    ++m_listingGeneration;
    m_listingPath = path;
    m_available->Clear();
    m_selected->Clear();
    if (!m_walk->MoveTo(path))
        return;
    cOPCBrowser& browser = *m_walk->Browser();
    // The name, data type and access filters are set on the browser before the leaves are read;
    // unmatched combo text gives code 0.
    browser.SetFilter(m_ItemNameFilter->text().toStdString());
    browser.SetDataTypeFilter(int16_t(BoxCode(*m_DataTypeFilter)));
    browser.SetAccessFilter(BoxCode(*m_AccessFilter));
    std::vector<std::string> names = m_walk->ReadLeaves();
    std::vector<BrowseEntryListModel::Entry> entries;
    entries.reserve(names.size());
    // Leaves go in unmarked as branches and with no item ID yet; AvailableItemId fills that in on
    // first use.
    for (std::string& name : names)
        entries.push_back({std::move(name), false, {}});
    m_available->SetEntries(std::move(entries));
}

void XOPCItemExplorer::ScheduleFilterListing()
{
    // Keystrokes that arrive together give one listing.
    m_filterTimer->start();
}

void XOPCItemExplorer::ListWithFilters()
{
    try {
        if (!m_walk->HasBrowser())
            return;
        // The list is read again at the branch it shows, wherever the
        // browser went meanwhile.
        ListLeaves(m_listingPath);
    } catch (...) {
    }
}

void XOPCItemExplorer::lstAvailable_Click(const QModelIndex& index)
{
    try {
        if (!index.isValid())
            return;
        // Shows the leaf's full item ID in the entry box; when the text changes, ItemID_Change
        // also clears the status and enables Validate.
        m_ItemID->setText(QString::fromStdString(AvailableItemId(index.row())));
    } catch (...) {
    }
}

void XOPCItemExplorer::lstAvailable_DblClick(const QModelIndex& index)
{
    try {
        if (!index.isValid() || !m_available->Contains(index.row()))
            return;
        // The name is copied first because the lookup and the validation may change the list.
        const std::string name = m_available->At(index.row()).name;
        const std::string itemId = AvailableItemId(index.row());
        // ValidateEntry makes server calls whose reports may reach the host, so the properties are
        // shown only if the control still exists afterwards.
        QPointer<XOPCItemExplorer> alive(this);
        ValidateEntry(name, itemId, false);
        if (alive)
            ShowItemProperties(m_ItemID->text());
    } catch (...) {
    }
}

std::vector<int> XOPCItemExplorer::SelectedAvailableRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_lstAvailable->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    // Sorted so that the items are validated in list order, not in the order they were selected.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// ---- Typing assistant ---------------------------------------------------------

void XOPCItemExplorer::OpenTypingAssistant()
{
    // Does nothing while the assistant option is off or there is no browser; the dot is still
    // typed.
    if (!m_chkIntellisense->isChecked() || !m_walk->HasBrowser())
        return;
    cMousePointer busy;
    // Nothing is offered for a path that does not lead anywhere.
    if (!m_walk->MoveTo(SplitTypedId(m_ItemID->text()))) {
        HideTypingAssistant();
        return;
    }
    std::vector<BrowseEntryListModel::Entry> entries;
    // Branches come first, marked as branches, followed by the leaves at the same position.
    for (std::string& name : m_walk->ReadBranches())
        entries.push_back({std::move(name), true, {}});
    for (std::string& name : m_walk->ReadLeaves())
        entries.push_back({std::move(name), false, {}});
    m_assistant->SetEntries(std::move(entries));
    // The first entry is made current, so Return accepts it at once.
    if (m_assistant->Count() > 0)
        m_lstIntellisense->setCurrentIndex(m_assistant->index(0));
    m_lstIntellisense->setEnabled(true);
    m_lstIntellisense->setVisible(true);
    // Raised above the parts it overlaps below the item ID box.
    m_lstIntellisense->raise();
    // The caret is saved so that accepting an entry can place the caret after the inserted name.
    m_savedCaret = m_ItemID->cursorPosition();
    // Focus moves to the list; when it loses focus again, eventFilter hides it.
    m_lstIntellisense->setFocus();
}

bool XOPCItemExplorer::AssistantKey(int key)
{
    // Returns whether the key was handled, which tells eventFilter to consume it.
    switch (key) {
    case Qt::Key_Escape:
        HideTypingAssistant();
        // Escape returns focus to the item ID box without changing its text.
        m_ItemID->setFocus();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        AcceptAssistantEntry();
        return true;
    default:
        return false;
    }
}

void XOPCItemExplorer::AcceptAssistantEntry()
{
    try {
        const QModelIndex current = m_lstIntellisense->currentIndex();
        if (current.isValid() && m_assistant->Contains(current.row())) {
            // The entry's name, never its branch marker.
            const QString name = QString::fromStdString(m_assistant->At(current.row()).name);
            // The name is appended to the box text, which ends with the typed dot. A text that was
            // only "." loses its leading dot: "." + "Area1" gives ".Area1", which becomes "Area1".
            QString text = m_ItemID->text() + name;
            if (text.startsWith('.'))
                text.remove(0, 1);
            m_ItemID->setText(text);
            HideTypingAssistant();
            m_ItemID->setFocus();
            m_ItemID->deselect();
            // The +1 accounts for the typed dot: with the caret saved at 1 in "A" and "B" accepted
            // into "A.B", the caret goes to min(1 + 1 + 1, 3) = 3, just after the name.
            m_ItemID->setCursorPosition(std::min(m_savedCaret + int(name.size()) + 1, int(text.size())));
            return;
        }
        // Without a valid current entry, the list just closes.
        HideTypingAssistant();
        m_ItemID->setFocus();
    } catch (...) {
    }
}

void XOPCItemExplorer::HideTypingAssistant()
{
    // Does nothing before the list exists.
    if (!m_lstIntellisense)
        return;
    m_lstIntellisense->setVisible(false);
    m_lstIntellisense->setEnabled(false);
}

// ---- Item entry ---------------------------------------------------------------

void XOPCItemExplorer::ItemID_Change()
{
    // Any edit clears the last status and allows the new text to be validated.
    SetStatus(QString());
    m_cmdValidate->setEnabled(true);
}

void XOPCItemExplorer::cmdValidate_Press()
{
    // Written on the press, before the release runs the validation, so the status reads Testing
    // Item while the button is held down.
    SetStatus(TestingItem);
    AddReportLine(ValidatingItem + m_ItemID->text());
    m_cmdAddItem->setEnabled(true);
}

void XOPCItemExplorer::cmdValidate_Release()
{
    try {
        // Without the temporary group, the click adds nothing to what the press wrote.
        if (!m_tempGroup)
            return;
        // Whether accepted or rejected, the same text goes to the status box and to the report.
        const QString text = Validate(m_ItemID->text().toStdString()) ? ItemAccepted : ItemRejected;
        SetStatus(text);
        AddReportLine(text);
    } catch (...) {
        // An exception is turned into a status and report line instead of being dropped.
        ReportTrappedError(std::current_exception());
    }
}

void XOPCItemExplorer::cmdAddItem_Click()
{
    // The host adds the item; the data type is the box's code, which is 0 for edited text.
    emit AddItem(m_ItemID->text(), DataTypeCode(), CreateActive(), CreateLogged());
}

void XOPCItemExplorer::cmdProperties_Click()
{
    try {
        ShowItemProperties(m_ItemID->text());
    } catch (...) {
    }
}

void XOPCItemExplorer::ShowItemProperties(const QString& itemId)
{
    int32_t count = 0;
    OleArray<int32_t> ids;
    OleArray<std::string> descriptions;
    OleArray<int16_t> types;
    OleArray<Variant> values;
    // Without a server, the read counts as failed.
    const bool read = m_server && m_server->GetAvailableProperties(itemId.toStdString(), count, ids,
                                                                   descriptions, types, values);
    // The details are shown so that the lines written next are visible; the rule line precedes
    // every report, including a failed one.
    if (!m_detailsShown)
        SetDetailsShown(true);
    AddReportLine(QString(PropertiesRuleLength, '-'));
    if (!read) {
        AddReportLine("Item properties could not be obtained for " + itemId);
        return;
    }
    AddReportLine("Item properties obtained for " + itemId + ":");
    if (count <= 0) {
        AddReportLine("The server reports no properties for " + itemId);
        return;
    }
    // Properties are one-based. The loop stops at count or at the first index the descriptions
    // array lacks, and a missing value prints as empty: count 3 with descriptions 1 to 2 gives two
    // lines.
    for (int32_t i = 1; i <= count && descriptions.contains(i); ++i) {
        const QString value = values.contains(i) ? PropertyValueText(values[i]) : QString();
        AddReportLine(QString::fromStdString(descriptions[i]) + " = " + value);
    }
}

// ---- Browsing buttons ---------------------------------------------------------

void XOPCItemExplorer::cmdAddToList_Click()
{
    try {
        // Without the temporary group, nothing is validated.
        if (!m_tempGroup)
            return;
        cMousePointer busy;
        // Taken first: the host's handlers may change the list meanwhile.
        std::vector<std::pair<std::string, std::string>> chosen;
        for (int row : SelectedAvailableRows())
            chosen.emplace_back(m_available->At(row).name, AvailableItemId(row));
        QPointer<XOPCItemExplorer> alive(this);
        // Each validation can emit ValidateItem to the host, which may delete the control, so the
        // loop stops once the control is gone.
        for (const auto& [name, itemId] : chosen) {
            ValidateEntry(name, itemId, true);
            if (!alive)
                return;
        }
    } catch (...) {
    }
}

void XOPCItemExplorer::cmdAddToGroup_Click()
{
    try {
        // An empty selected list is only reported.
        if (m_selected->Count() == 0) {
            AddReportLine(NothingSelected);
            return;
        }
        std::vector<QString> itemIds;
        // The item IDs and options are captured before emitting, since a handler may change the
        // selected list or the boxes.
        for (const BrowseEntryListModel::Entry& entry : m_selected->Entries())
            itemIds.push_back(QString::fromStdString(entry.itemId));
        const qint16 dataType = DataTypeCode();
        const bool active = CreateActive();
        const bool logged = CreateLogged();
        QPointer<XOPCItemExplorer> alive(this);
        for (const QString& itemId : itemIds) {
            emit AddItem(itemId, dataType, active, logged);
            if (!alive)
                return;
        }
        // Cleared only after every item has been handed over; an early return because the control
        // is gone leaves nothing to clear.
        m_selected->Clear();
    } catch (...) {
    }
}

void XOPCItemExplorer::Abort_Click()
{
    // The host may close and delete the control from here; nothing follows.
    emit Closed();
}

void XOPCItemExplorer::cmdShowReport_Click() { SetDetailsShown(!m_detailsShown); }

void XOPCItemExplorer::SetDetailsShown(bool shown)
{
    m_detailsShown = shown;
    m_lstReport->setVisible(shown);
    m_cmdShowReport->setText(shown ? HideDetailsCaption : ShowDetailsCaption);
}

// ---- Validation ---------------------------------------------------------------

bool XOPCItemExplorer::Validate(const std::string& itemId)
{
    // An empty item ID is rejected without asking the server.
    if (!m_tempGroup || itemId.empty())
        return false;
    int32_t error = 0;
    // Uses the current data type code and active state; the error code it returns is discarded.
    return m_tempGroup->ValidateOPCItem(itemId, DataTypeCode(), CreateActive(), error);
}

void XOPCItemExplorer::ValidateEntry(const std::string& name, const std::string& itemId,
                                     bool raiseEvent)
{
    try {
        if (!m_tempGroup)
            return;
        const QString entry = QString::fromStdString(name);
        // A rejection writes the text to the status box and the report and does not add the entry.
        if (!Validate(itemId)) {
            SetStatus(QString(ItemRejected) + "  of " + entry);
            AddReportLine(QString(ItemRejected) + " of " + entry);
            return;
        }
        // Only the list path raises ValidateItem; a double click validates without it.
        if (raiseEvent) {
            // ValidateItem handlers may delete the control, so nothing more is done if it is gone.
            QPointer<XOPCItemExplorer> alive(this);
            emit ValidateItem(QString::fromStdString(itemId), DataTypeCode(), CreateActive());
            if (!alive)
                return;
        }
        SetStatus(entry + " " + ItemAccepted);
        AddReportLine(entry + " " + ItemAccepted);
        // Accepted entries keep their item ID, which Add Item(s) later sends; the new entry is
        // made current.
        m_selected->Append({name, false, itemId});
        m_lstSelected->setCurrentIndex(m_selected->index(m_selected->Count() - 1));
    } catch (...) {
        ReportTrappedError(std::current_exception());
    }
}

void XOPCItemExplorer::ReportTrappedError(const std::exception_ptr& error)
{
    QString text;
    try {
        // Rethrown so the message can be chosen by exception type. COM errors give their source,
        // number and description; other standard exceptions give E_FAIL_ with what(); anything
        // else gives E_FAIL_ with no text.
        std::rethrow_exception(error);
    } catch (const ComError& failure) {
        text = "OPC Error in " + QString::fromStdString(failure.source()) + ", Error number " +
               QString::fromStdString(ValueText::plain(failure.number())) + ", " +
               QString::fromStdString(failure.description());
    } catch (const std::exception& failure) {
        text = "OPC Error in XOPCItemExplorer, Error number " +
               QString::fromStdString(ValueText::plain(errors::E_FAIL_)) + ", " + failure.what();
    } catch (...) {
        text = "OPC Error in XOPCItemExplorer, Error number " +
               QString::fromStdString(ValueText::plain(errors::E_FAIL_)) + ", ";
    }
    SetStatus(text);
    AddReportLine(text);
}

// ---- Small helpers ------------------------------------------------------------

void XOPCItemExplorer::AddReportLine(const QString& line)
{
    m_lstReport->addItem(line);
    // Makes the newest line current, which brings it into view.
    m_lstReport->setCurrentRow(m_lstReport->count() - 1);
}

void XOPCItemExplorer::SetStatus(const QString& text) { m_Report->setText(text); }

qint16 XOPCItemExplorer::DataTypeCode() const { return qint16(BoxCode(*m_DataType)); }

bool XOPCItemExplorer::CreateActive() const
{
    // A partly checked box also counts as active.
    return m_ActiveState->checkState() != Qt::Unchecked;
}

bool XOPCItemExplorer::CreateLogged() const { return m_chkLogged->isChecked(); }

}  // namespace tagwell
