/*
 * Builds the control's panes and keeps them in step with the collector's selection: a toolbar of
 * buttons placed in twips with a title label, a tree of servers and groups, an item list backed by
 * a row model, and an activity log. Tree clicks and key releases set the collector's selected
 * server and group and refill the list from the group's items. While a list or log batch depth is
 * above zero, fills, clears, appended rows, the title and log lines are recorded instead and
 * applied once, when the outermost End call runs. ArrangeLayout takes pane rectangles from
 * XOPCLayout in twips and converts them to pixels. Build must run before any other method, since
 * every method works on the widgets it creates.
 */
#include "controls/xopc/XOPCViews.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <bit>
#include <iterator>
#include <optional>
#include <utility>

#include "controls/xopc/XOPC.h"
#include "controls/xopc/XOPCCommands.h"
#include "controls/xopc/XOPCItemListView.h"
#include "controls/xopc/XOPCSupport.h"
#include "controls/xopc/XOPCTreeView.h"
#include "controls/xopc/XOPCUpdates.h"
#include "controls/xopc/cCollector.h"
#include "core/OPCKeys.h"
#include "core/OPCText.h"
#include "core/cMousePointer.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"
#include "graph/Twips.h"
#include "platform/ComError.h"
#include "platform/OleDate.h"
#include "platform/ValueText.h"

namespace tagwell {

using namespace xopc;

namespace {

using Row = XOPCItemListModel::Row;

const QString RootText = QStringLiteral("OPC Servers");
// Picture keys of the tree's nodes in the large image list.
const QString RootImage = QStringLiteral("NetHood");
const QString ServerImage = QStringLiteral("Computer");
const QString GroupImage = QStringLiteral("Cardfile");
// Put before every item ID, both when a group fills the list and when a single row is appended.
const QString ItemIndent = QStringLiteral("    ");
const QString UnknownText = QStringLiteral("Unknown");
const QString BadText = QStringLiteral("Bad");
// Follows every element, the last one included, so an array of 1 and 2 reads "1, 2, ".
const QString ListSeparator = QStringLiteral(", ");

// Design positions of the toolbar, twips.
constexpr int ButtonTop = 120;
constexpr int ButtonSize = 360;
// The title is always placed at ButtonTop with this height; only its left edge and width come from
// the layout.
constexpr int TitleHeight = 375;
// Before the first layout each column gets a fifth of the list's width; ArrangeLayout then sets
// the widths from the layout.
constexpr int ColumnFractionAtStart = 5;
constexpr double TitleFontPoints = 9.75;

// The text of a value; an empty or null value has none.
QString scalarText(const Variant& value)
{
    // Empty and null both give an empty string, so a missing value shows as a blank cell.
    if (value.isEmpty() || value.isNull())
        return {};
    return toQ(value.toString());
}

// An array element the way the list is first filled: numbers zero or above
// get a leading blank, as in keys.
QString signedElementText(const Variant& element)
{
    // A numeric element 3 that passes the get<bool>() test becomes " 3", while -3 stays "-3";
    // non-numeric elements keep their text.
    const QString text = scalarText(element);
    if (element.isNumeric() && !element.get<bool>() && element.toR8() >= 0)
        return QLatin1Char(' ') + text;
    return text;
}

// A value as a cell shows it: arrays as their elements, each followed by
// ", ", in signed or plain form; anything else as its text.
QString valueCellText(const Variant& value, bool signedElements)
{
    // An array with no elements gives an empty text, because the loop never runs.
    if (!value.isArray())
        return scalarText(value);
    QString text;
    // FillList passes true and RefreshRow passes false, so an array cell loses its leading blanks
    // at its first refresh.
    for (const Variant& element : value.toArray().elements)
        text += (signedElements ? signedElementText(element) : scalarText(element)) + ListSeparator;
    return text;
}

// ItemIndent followed by the text, in one allocation when the text is ASCII.
QString indentedText(const std::string& text)
{
    // When every byte is below 0x80, each byte maps to one QChar, so the result can be sized
    // exactly and written in place; any other text goes through toQ.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    if (!ascii)
        return ItemIndent + toQ(text);
    // The length is the indent plus the byte count: "Tag1" gives 4 + 4 = 8 characters, the four
    // blanks copied first and the letters written after them.
    QString result(ItemIndent.size() + qsizetype(text.size()), Qt::Uninitialized);
    QChar* out = std::copy(ItemIndent.cbegin(), ItemIndent.cend(), result.data());
    for (char ch : text)
        *out++ = QLatin1Char(ch);
    return result;
}

QString dateText(double oleDate) { return toQ(OleDate::toText(oleDate)); }

}  // namespace

XOPCViews::XOPCViews(XOPC& control) : m_control(control) {}

// Makes the toolbar first, because AddToolButton parents each button to it; the tree, list and log
// are parented to the control and placed later by ArrangeLayout.
void XOPCViews::Build()
{
    m_toolbar = new QWidget(&m_control);
    m_toolbar->setObjectName("picTitles");
    // The buttons' left edges in twips are 150, 600, 1080 and 1560, each 360 twips square.
    m_cmdTree = AddToolButton("cmdTree", 150, "Show/Hide Server Tree");
    m_cmdTree->setIcon(m_control.style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_cmdShowLog = AddToolButton("cmdShowLog", 600, "Show/Hide Activity Log");
    m_cmdShowLog->setIcon(m_control.style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_cmdDisplay = AddToolButton("cmdDisplay", 1080, "Commence Display Updates");
    m_cmdDisplay->setIcon(m_control.style()->standardIcon(QStyle::SP_MediaPlay));
    m_cmdPause = AddToolButton("cmdPause", 1560, "Stop Display Updates");
    m_cmdPause->setIcon(m_control.style()->standardIcon(QStyle::SP_MediaPause));
    // No display update runs yet, so only the start button is usable; SetDisplayButtons keeps one
    // of the two enabled.
    m_cmdPause->setEnabled(false);
    // The tree and log buttons show or hide their pane and mark the setting
    // for saving; the display buttons switch themselves before they call.
    QObject::connect(m_cmdTree, &QToolButton::clicked, &m_control, [this] {
        m_control.setShowTree(!m_control.ShowTree());
        m_control.MarkChanged("ShowTree");
    });
    QObject::connect(m_cmdShowLog, &QToolButton::clicked, &m_control, [this] {
        m_control.setShowLog(!m_control.ShowLog());
        m_control.MarkChanged("ShowLog");
    });
    QObject::connect(m_cmdDisplay, &QToolButton::clicked, &m_control, [this] {
        SetDisplayButtons(true);
        m_control.Updates().StartDisplayUpdate(m_control.CurrentDisplayInterval());
    });
    QObject::connect(m_cmdPause, &QToolButton::clicked, &m_control, [this] {
        SetDisplayButtons(false);
        m_control.Updates().StopDisplayUpdate();
    });

    m_title = new QLabel("Item List: No Group Selected", m_toolbar);
    m_title->setObjectName("lblTitle");
    m_title->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_title->setAlignment(Qt::AlignCenter);
    // Replaced once ApplyFont passes in the control's font.
    QFont titleFont(QStringLiteral("MS Sans Serif"));
    titleFont.setPointSizeF(TitleFontPoints);
    m_title->setFont(titleFont);
    // The title's text takes the control's active Highlight colour.
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText,
                          m_control.palette().color(QPalette::Active, QPalette::Highlight));
    m_title->setPalette(titlePalette);

    m_tree = new XOPCTreeView(&m_control);
    m_tree->setObjectName("tvTreeView");
    // Mouse-ups, key releases and collapses go to this class's handlers, while the menu key goes
    // straight to the command handler and selects no node first.
    QObject::connect(m_tree, &XOPCTreeView::NodeMouseUp, &m_control,
                     [this](const QString& key, Qt::MouseButton button, const QPoint& globalPosition) {
                         OnNodeMouseUp(key, button, globalPosition);
                     });
    QObject::connect(m_tree, &XOPCTreeView::NodeKeyUp, &m_control,
                     [this](const QString& key) { OnNodeKeyUp(key); });
    QObject::connect(m_tree, &XOPCTreeView::NodeCollapsed, &m_control, [this] { OnNodeCollapsed(); });
    QObject::connect(m_tree, &XOPCTreeView::NodeMenuKey, &m_control,
                     [this](const QString& key, const QPoint& globalPosition) {
                         m_control.Commands().OnTreeRightButtonUp(key, globalPosition);
                     });

    m_listModel = new XOPCItemListModel(&m_control);
    m_list = new XOPCItemListView(&m_control);
    m_list->setObjectName("lvListView");
    m_list->setModel(m_listModel);
    QObject::connect(m_listModel, &XOPCItemListModel::RowCheckChanged, &m_control,
                     [this](int row, bool checked) { m_control.Commands().OnRowCheckChanged(row, checked); });
    // Only the right button is passed on; a left click on a list row does nothing here.
    QObject::connect(m_list, &XOPCItemListView::RowMouseUp, &m_control,
                     [this](int row, Qt::MouseButton button, const QPoint& globalPosition) {
                         if (button == Qt::RightButton)
                             m_control.Commands().OnListRightButtonUp(row, globalPosition);
                     });
    // A header click hands the clicked section's index to the model as its sort key.
    QObject::connect(m_list->header(), &QHeaderView::sectionClicked, m_listModel,
                     &XOPCItemListModel::SetSortKey);
    // This is the view's width before any layout has run, so the widths only serve until
    // ArrangeLayout replaces them.
    const int startWidth = m_list->width() / ColumnFractionAtStart;
    for (int c = 0; c < XOPCItemListModel::ColumnCount; ++c)
        m_list->setColumnWidth(c, startWidth);

    m_log = new QListWidget(&m_control);
    m_log->setObjectName("lstInfo");
    m_log->setToolTip("This is the activity log. Important events are notified here");
    // One line per entry: every row is as high as the first, so selecting
    // the newest line does not measure every line of a long log again.
    m_log->setUniformItemSizes(true);
    // The log's menu opens however the platform asks for a context menu
    // (the right button, or the menu key).
    m_log->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_log, &QListWidget::customContextMenuRequested, &m_control,
                     [this](const QPoint& position) {
                         // The request arrives in viewport coordinates and is mapped to global
                         // ones, the form the tree and list menu handlers also receive.
                         m_control.Commands().OnLogRightButtonUp(m_log->viewport()->mapToGlobal(position));
                     });
    // The log takes the control's Window colour as its background and the Highlight colour for its
    // text.
    QPalette logPalette = m_log->palette();
    logPalette.setColor(QPalette::Base, m_control.palette().color(QPalette::Window));
    logPalette.setColor(QPalette::Text, m_control.palette().color(QPalette::Active, QPalette::Highlight));
    m_log->setPalette(logPalette);
}

// Requires m_toolbar to exist; every button shares ButtonTop and ButtonSize, and only its left
// edge differs.
QToolButton* XOPCViews::AddToolButton(const char* name, int leftTwips, const QString& toolTip)
{
    auto* button = new QToolButton(m_toolbar);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    button->setAutoRaise(false);
    button->setGeometry(twips::toPixels(leftTwips), twips::toPixels(ButtonTop),
                        twips::toPixels(ButtonSize), twips::toPixels(ButtonSize));
    return button;
}

// The root has an empty parent key; if AddNode returns null, nothing is selected or expanded.
void XOPCViews::AddRootNode()
{
    if (QTreeWidgetItem* root = m_tree->AddNode({}, RootKey, RootText, RootImage)) {
        m_tree->SelectNode(root);
        root->setExpanded(true);
    }
}

// During a list batch, ClearList only records the clear; the tree is emptied at once.
void XOPCViews::Clear()
{
    m_tree->clear();
    ClearList();
}

// ---- Layout ----------------------------------------------------------------------

void XOPCViews::ArrangeLayout()
{
    // The control's size is converted to twips, because XOPCLayout works in twips.
    const double W = twips::fromPixels(m_control.width());
    const double H = twips::fromPixels(m_control.height());
    m_layout = XOPCLayout::Arrange(W, H, m_control.ShowToolbar(), m_control.ShowTree(), m_control.ShowLog());
    // Negative sizes, which occur when the control is smaller than its fixed parts, are clamped to
    // zero.
    const auto place = [](QWidget* widget, const XOPCLayout::Rect& r) {
        widget->setGeometry(twips::toPixels(r.left), twips::toPixels(r.top),
                            std::max(0, twips::toPixels(r.width)),
                            std::max(0, twips::toPixels(r.height)));
    };
    m_toolbar->setVisible(m_layout.toolbarVisible);
    m_tree->setVisible(m_layout.treeVisible);
    m_log->setVisible(m_layout.logVisible);
    place(m_toolbar, m_layout.toolbar);
    place(m_title, {m_layout.title.left, ButtonTop, m_layout.title.width, TitleHeight});
    place(m_tree, m_layout.tree);
    place(m_list, m_layout.list);
    place(m_log, m_layout.log);
    // The column count comes from XOPCLayout, not from the model.
    for (int c = 0; c < XOPCLayout::ColumnCount; ++c)
        m_list->setColumnWidth(c, twips::toPixels(m_layout.columnWidths[size_t(c)]));
}

// The title is included too, so the font set in Build no longer applies.
void XOPCViews::ApplyFont(const QFont& font)
{
    m_tree->setFont(font);
    m_list->setFont(font);
    m_log->setFont(font);
    m_title->setFont(font);
}

// The tree's font stands for all four panes, since ApplyFont gives each of them the same font.
QFont XOPCViews::Font() const { return m_tree->font(); }

// ---- The tree ------------------------------------------------------------------------

QString XOPCViews::SelectedNodeKey() const { return m_tree->SelectedKey(); }

// A new server node is scrolled into view but not selected, while a new group node is selected.
void XOPCViews::AddServerNode(const QString& serverKey, const QString& progId)
{
    m_tree->ScrollToNode(m_tree->AddNode(RootKey, serverKey, progId, ServerImage));
}

void XOPCViews::AddGroupNode(const QString& serverKey, const QString& groupKey, const QString& groupName)
{
    m_tree->SelectNode(m_tree->AddNode(serverKey, groupKey, groupName, GroupImage));
}

void XOPCViews::RemoveNode(const QString& key) { m_tree->RemoveNode(key); }

void XOPCViews::SetTreeEnabled(bool enabled) { m_tree->setEnabled(enabled); }

bool XOPCViews::TreeEnabled() const { return m_tree->isEnabled(); }

// The right button first chooses the node under the pointer, then offers
// the tree menu for it (over empty space too).
void XOPCViews::OnNodeMouseUp(const QString& key, Qt::MouseButton button, const QPoint& globalPosition)
{
    // A left release over empty space does nothing; a right release over empty space still opens
    // the tree menu, with an empty key.
    if (button == Qt::LeftButton && !key.isEmpty()) {
        ChooseNode(key, false);
    } else if (button == Qt::RightButton) {
        if (!key.isEmpty())
            ChooseNode(key, true);
        m_control.Commands().OnTreeRightButtonUp(key, globalPosition);
    }
}

// A key release chooses a node the same way a left click does, so keyboard moves change the
// selection.
void XOPCViews::OnNodeKeyUp(const QString& key)
{
    if (!key.isEmpty())
        ChooseNode(key, false);
}

// Does nothing without a collector. The root key clears only the selected server and shows the
// no-server title, leaving the selected group and the list as they are.
void XOPCViews::ChooseNode(const QString& key, bool byRightClick)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return;
    if (isRootKey(key)) {
        c->SelectedOPCServer.reset();
        ShowNoServerTitle();
    } else if (isServerKey(key)) {
        // A key that matches no server keeps the previous server, but the group is still cleared
        // and the list emptied.
        if (auto server = c->ServerByKey(toStd(key)))
            c->SelectedOPCServer = server;
        c->SelectedOPCGroup.reset();
        m_listModel->Clear();
        ShowNoGroupTitle();
    } else if (isGroupKey(key)) {
        ChooseGroupNode(key, byRightClick);
    }
}

// Called only from ChooseNode after the collector was checked, so c is not null here. The server
// is taken from the group node's parent in the tree.
void XOPCViews::ChooseGroupNode(const QString& key, bool byRightClick)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (QTreeWidgetItem* node = m_tree->Node(key)) {
        if (auto server = c->ServerByKey(toStd(XOPCTreeView::KeyOf(node->parent()))))
            c->SelectedOPCServer = server;
    }
    // Choosing the group that is already selected returns here, so clicking it again neither
    // reloads the list nor changes the title.
    const std::shared_ptr<cOPCGroup> group = c->GroupOf(c->SelectedOPCServer, toStd(key));
    if (!group || group == c->SelectedOPCGroup)
        return;
    c->SelectedOPCGroup = group;
    ShowGroupItems();
    // A right click puts a blank before the group name in the title.
    ShowMemberTitle(group->GetGroupName(), byRightClick);
}

void XOPCViews::OnNodeCollapsed()
{
    // Nor does a group stay selected in the tree: a key released later, or
    // the next display update, would take it up again.
    if (QTreeWidgetItem* current = m_tree->currentItem();
        current && isGroupKey(XOPCTreeView::KeyOf(current)))
        m_tree->SelectNode(current->parent());
    if (const std::shared_ptr<cCollector> c = m_control.CollectorRef())
        c->SelectedOPCGroup.reset();
    m_listModel->Clear();
    ShowNoGroupTitle();
}

// ---- The list ----------------------------------------------------------------------------

void XOPCViews::ShowGroupItems()
{
    // Every group change drops held-back rows and forgets the first visible row.
    m_heldRows.clear();
    m_lastFirstVisibleRow = -1;
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    std::shared_ptr<cOPCGroup> group = c ? c->SelectedOPCGroup : nullptr;
    // Inside a batch, the fill is recorded and rows appended earlier in the batch are dropped,
    // because the fill replaces them.
    if (m_listBatchDepth > 0) {
        m_batchListStart = ListStart::Filled;
        m_batchGroup = std::move(group);
        m_batchRows.clear();
        ShowNoGroupTitle();
        return;
    }
    FillList(group.get());
}

void XOPCViews::FillList(const cOPCGroup* group)
{
    cMousePointer busy;
    m_listModel->Clear();
    // The title is reset even when there is no group to show.
    ShowNoGroupTitle();
    if (!group)
        return;
    const auto& items = group->GetOPCGroupItemsCollection();
    // Neighbouring items often share a quality and a time stamp: their texts
    // are made once and shared between the cells that show them.
    std::optional<int32_t> lastQuality;
    QString qualityText;
    std::optional<uint64_t> lastStamp;  // the bits, so that 0 and -0 stay apart
    QString stampText;
    std::vector<Row> rows;
    rows.reserve(items.count());
    for (const auto& entry : items) {
        cOPCItem& item = *entry.value;
        Row& row = rows.emplace_back();
        step([&] {
            row.icon = item.GetItemCanonicalType() == vtBool ? XOPCItemListModel::Icon::Boolean
                                                             : XOPCItemListModel::Icon::Sine;
        });
        // The handle is the item's index; RefreshRow turns it back into a collection key to find
        // the item.
        row.handle = item.GetItemIndex();
        row.cells[XOPCItemListModel::ItemIDColumn] = indentedText(item.GetItemID());
        step([&] {
            row.cells[XOPCItemListModel::ValueColumn] =
                valueCellText(item.GetItemValue(cOPCItem::ReadStored), true);
        });
        const int32_t quality = item.GetItemQuality(cOPCItem::ReadStored);
        // The optional starts empty, so the first item always makes a text; qualities 192, 192, 0
        // make two texts for three rows.
        if (lastQuality != quality) {
            qualityText = toQ(OPCText::ShortQualityText(quality));
            lastQuality = quality;
        }
        row.cells[XOPCItemListModel::QualityColumn] = qualityText;
        const double stamp = item.GetItemTimeStamp(cOPCItem::ReadStored);
        // Equal bits reuse the previous text, so a run of identical time stamps is formatted once.
        if (lastStamp != std::bit_cast<uint64_t>(stamp)) {
            stampText = dateText(stamp);
            lastStamp = std::bit_cast<uint64_t>(stamp);
        }
        row.cells[XOPCItemListModel::DateTimeColumn] = stampText;
        row.cells[XOPCItemListModel::ActiveColumn] = flagText(item.GetItemActiveState());
    }
    // The model receives all the rows in one call.
    m_listModel->SetRows(std::move(rows));
}

void XOPCViews::ClearList()
{
    // A clear inside a batch also drops any recorded group and any rows appended so far.
    if (m_listBatchDepth > 0) {
        m_batchListStart = ListStart::Cleared;
        m_batchGroup.reset();
        m_batchRows.clear();
        return;
    }
    m_listModel->Clear();
}

void XOPCViews::AppendRows(std::vector<XOPCItemListModel::Row> rows)
{
    if (m_listBatchDepth > 0)
        std::move(rows.begin(), rows.end(), std::back_inserter(m_batchRows));
    else
        m_listModel->AppendRows(std::move(rows));
}

void XOPCViews::BeginListBatch() { ++m_listBatchDepth; }

void XOPCViews::EndListBatch()
{
    // An End with no matching Begin is ignored, and only the outermost End applies the recorded
    // work.
    if (m_listBatchDepth == 0 || --m_listBatchDepth > 0)
        return;
    // The recorded state is taken out before anything is applied; the depth is already zero, so
    // FillList and RequestTitle act at once, and the next batch starts empty.
    const ListStart start = std::exchange(m_batchListStart, ListStart::Unchanged);
    const std::shared_ptr<cOPCGroup> group = std::exchange(m_batchGroup, nullptr);
    std::vector<XOPCItemListModel::Row> rows = std::exchange(m_batchRows, {});
    std::optional<TitleRequest> title = std::exchange(m_batchTitle, std::nullopt);
    // The order is fill or clear, then appended rows, then the title, so a title requested during
    // the batch wins over the no-group title that FillList sets.
    if (start == ListStart::Filled)
        step([&] { FillList(group.get()); });
    else if (start == ListStart::Cleared)
        m_listModel->Clear();
    if (!rows.empty())
        m_listModel->AppendRows(std::move(rows));
    if (title)
        RequestTitle(std::move(*title));
}

// A missing item gives handle 0. The five cells are the indented ID, an empty value, BadText and
// UnknownText twice.
void XOPCViews::AppendItemRow(const cOPCItem* item, const std::string& itemId)
{
    Row row;
    row.handle = item ? item->GetItemIndex() : 0;
    row.icon = XOPCItemListModel::Icon::Other;
    row.cells = {indentedText(itemId), QString(), BadText, UnknownText, UnknownText};
    // Holding back takes precedence over a list batch.
    if (m_holdBackRows)
        m_heldRows.push_back(std::move(row));
    else if (m_listBatchDepth > 0)
        m_batchRows.push_back(std::move(row));
    else
        m_listModel->AppendRow(std::move(row));
}

// Released rows go through AppendRows, so they still wait if a list batch is open.
void XOPCViews::HoldBackItemRows(bool holdBack)
{
    m_holdBackRows = holdBack;
    if (!holdBack)
        AppendRows(std::exchange(m_heldRows, {}));
}

// Throws ComError when the row's handle finds no item in the group. Unlike the fill, quality shows
// either as the item's quality string or as a signed number, depending on the control's setting.
void XOPCViews::RefreshRow(int row, cOPCGroup& group)
{
    const std::string key = OPCKeys::ItemCollectionKey(m_listModel->RowHandle(row));
    const std::shared_ptr<cOPCItem>* found = group.GetOPCGroupItemsCollection().find(key);
    if (!found)
        throw ComError(errors::InvalidProcedureCall, "XOPC", "No item for row");
    cOPCItem& item = **found;
    m_listModel->SetCell(row, XOPCItemListModel::ValueColumn,
                         valueCellText(item.GetItemValue(cOPCItem::ReadStored), false));
    const int32_t quality = item.GetItemQuality(cOPCItem::ReadStored);
    m_listModel->SetCell(row, XOPCItemListModel::QualityColumn,
                         m_control.ShowItemQualityAsText() ? toQ(item.GetItemQualityString())
                                                           : toQ(ValueText::signedField(quality)));
    m_listModel->SetCell(row, XOPCItemListModel::DateTimeColumn,
                         dateText(item.GetItemTimeStamp(cOPCItem::ReadStored)));
    m_listModel->SetCell(row, XOPCItemListModel::ActiveColumn, flagText(item.GetItemActiveState()));
}

// ---- Title and log ---------------------------------------------------------------------------

void XOPCViews::RequestTitle(TitleRequest request)
{
    // Inside a batch only the last requested title is kept.
    if (m_listBatchDepth > 0)
        m_batchTitle = std::move(request);
    else
        m_title->setText(TitleText(request));
}

void XOPCViews::ShowNoGroupTitle()
{
    // The item count is read when the title is requested, so a title recorded in a batch shows the
    // count from that moment.
    RequestTitle({TitleRequest::Kind::NoGroup, m_control.GlobalItemCount(), {}, false});
}

void XOPCViews::ShowNoServerTitle()
{
    RequestTitle({TitleRequest::Kind::NoServer, m_control.GlobalItemCount(), {}, false});
}

void XOPCViews::ShowMemberTitle(const std::string& groupName, bool byRightClick)
{
    RequestTitle({TitleRequest::Kind::Member, m_control.GlobalItemCount(), groupName, byRightClick});
}

// During a batch this returns the title still waiting to be shown, not the label's current text.
QString XOPCViews::Title() const { return m_batchTitle ? TitleText(*m_batchTitle) : m_title->text(); }

QString XOPCViews::TitleText(const TitleRequest& request)
{
    // Count 12, Member, byRightClick true, group "G1" gives "Total Item Count = 12, Member(s) of
    // Group ' G1':".
    const QString count = "Total Item Count = " + QString::number(request.itemCount);
    switch (request.kind) {
    case TitleRequest::Kind::NoServer:
        return count + ", Item List: No Server Selected";
    case TitleRequest::Kind::Member:
        return count + ", Member(s) of Group '" + (request.byRightClick ? " " : "") +
               toQ(request.groupName) + "':";
    // NoGroup leaves the switch for the shared return after it, as would any other value.
    case TitleRequest::Kind::NoGroup:
        break;
    }
    return count + ", Item List: No Group Selected";
}

// Outside a batch, each new line becomes the current row, which keeps the newest line in view.
void XOPCViews::AddLogLine(const QString& line)
{
    if (m_logBatchDepth > 0) {
        m_batchLogLines.append(line);
        return;
    }
    m_log->addItem(line);
    m_log->setCurrentRow(m_log->count() - 1);
}

void XOPCViews::BeginLogBatch() { ++m_logBatchDepth; }

void XOPCViews::EndLogBatch()
{
    if (m_logBatchDepth == 0 || --m_logBatchDepth > 0)
        return;
    const QStringList lines = std::exchange(m_batchLogLines, {});
    // An empty batch leaves the current row where it is.
    if (lines.isEmpty())
        return;
    m_log->addItems(lines);
    m_log->setCurrentRow(m_log->count() - 1);
}

// Tree batching is handled by the tree itself and is separate from the list and log depths.
void XOPCViews::BeginTreeBatch() { m_tree->BeginBatch(); }

void XOPCViews::EndTreeBatch() { m_tree->EndBatch(); }

// Pending lines are dropped too, so a later EndLogBatch adds nothing from before the clear.
void XOPCViews::ClearLog()
{
    m_batchLogLines.clear();
    m_log->clear();
}

// Shown lines come first, then lines still pending in the batch, in the order they were added.
QStringList XOPCViews::LogLines() const
{
    QStringList lines;
    lines.reserve(m_log->count() + m_batchLogLines.size());
    for (int i = 0; i < m_log->count(); ++i)
        lines << m_log->item(i)->text();
    return lines + m_batchLogLines;
}

// Uses isHidden, so a log that has not been hidden counts as visible even before the control
// itself is shown.
bool XOPCViews::LogVisible() const { return !m_log->isHidden(); }

// ---- Toolbar ------------------------------------------------------------------------------------

void XOPCViews::SetDisplayButtons(bool running)
{
    // Exactly one of the two buttons is enabled: start while stopped, pause while running.
    m_cmdDisplay->setEnabled(!running);
    m_cmdPause->setEnabled(running);
}

}  // namespace tagwell
