#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/xopc/XOPCItemListModel.h"
#include "controls/xopc/XOPCLayout.h"

class QLabel;
class QListWidget;
class QToolButton;
class QTreeWidgetItem;
class QWidget;

namespace tagwell {

class XOPC;
class XOPCItemListView;
class XOPCTreeView;
class cOPCGroup;
class cOPCItem;

// The panes of the data control and what they show: the toolbar with its
// buttons and title, the tree of servers and groups (tvTreeView), the list
// of the selected group's items (lvListView) and the activity log (lstInfo);
// their layout; and the selection that clicks and keys in the tree make.
//
// The widgets are children of the control and are built once, at start-up.
// The texts of the title are made here, from the control's item count.
class XOPCViews {
public:
    explicit XOPCViews(XOPC& control);

    void Build();
    void AddRootNode();
    void Clear();

    // ---- Layout ------------------------------------------------------------
    void ArrangeLayout();
    const XOPCLayout& CurrentLayout() const { return m_layout; }
    void ApplyFont(const QFont& font);
    QFont Font() const;

    // ---- The tree ------------------------------------------------------------
    XOPCTreeView& Tree() const { return *m_tree; }
    // The key of the tree's selected node, or empty text.
    QString SelectedNodeKey() const;
    // A node for a new server (under the root) or a new group (under its
    // server), scrolled into view; a group's node becomes the selected one.
    void AddServerNode(const QString& serverKey, const QString& progId);
    void AddGroupNode(const QString& serverKey, const QString& groupKey, const QString& groupName);
    void RemoveNode(const QString& key);
    // A disabled tree also tells the list that a dialog is open.
    void SetTreeEnabled(bool enabled);
    bool TreeEnabled() const;

    // ---- The list ---------------------------------------------------------------
    XOPCItemListModel& ListModel() const { return *m_listModel; }
    XOPCItemListView& List() const { return *m_list; }
    // Refills the list from the selected group; the title then says that no
    // group is selected until the caller sets its own.
    void ShowGroupItems();
    void ClearList();
    // Between these (they nest), filling and clearing the list and setting
    // the title are only noted, and EndListBatch applies the last of each:
    // a load of many groups fills the list once, from the group that the
    // last fill would have shown, instead of twice per group.
    void BeginListBatch();
    void EndListBatch();
    // The row of an item just added: empty cells but for its ItemID. While
    // rows are held back (a group loading), it waits for the next fill.
    void AppendItemRow(const cOPCItem* item, const std::string& itemId);
    void HoldBackItemRows(bool holdBack);
    // Writes the stored update of one row's item into its cells (the display
    // update). Throws when the row's item is not in the group.
    void RefreshRow(int row, cOPCGroup& group);
    // The position (1-based) of the first row on screen at the last display
    // update; -1 after every refill.
    int LastFirstVisibleRow() const { return m_lastFirstVisibleRow; }
    void SetLastFirstVisibleRow(int position) { m_lastFirstVisibleRow = position; }

    // ---- Title and log ----------------------------------------------------------
    // The title for each situation, with the control's item count as it is
    // now: "Total Item Count = " N ", Item List: No Group Selected", the
    // same with "No Server Selected", and the member title of a group.
    void ShowNoGroupTitle();
    void ShowNoServerTitle();
    void ShowMemberTitle(const std::string& groupName, bool byRightClick);
    QString Title() const;
    // Adds a line at the end and makes it the selected line, which scrolls
    // it into view. Inside a batch (they nest) the lines wait and go into
    // the log together at its end, where the last becomes the selected one.
    void AddLogLine(const QString& line);
    void BeginLogBatch();
    void EndLogBatch();
    // Selections and scrolls of the tree between these apply once, at the end.
    void BeginTreeBatch();
    void EndTreeBatch();
    void ClearLog();
    QStringList LogLines() const;
    bool LogVisible() const;

    // ---- Toolbar ------------------------------------------------------------------
    // Shows display updates as running (start disabled, stop enabled) or not.
    void SetDisplayButtons(bool running);

private:
    // A title as it was asked for. Its text is made when it is shown: a
    // load asks for two titles per group and shows only the last.
    struct TitleRequest {
        enum class Kind { NoGroup, NoServer, Member };
        Kind kind = Kind::NoGroup;
        int32_t itemCount = 0;
        std::string groupName;
        bool byRightClick = false;
    };
    static QString TitleText(const TitleRequest& request);
    void RequestTitle(TitleRequest request);

    QToolButton* AddToolButton(const char* name, int leftTwips, const QString& toolTip);
    void OnNodeMouseUp(const QString& key, Qt::MouseButton button, const QPoint& globalPosition);
    void OnNodeKeyUp(const QString& key);
    void OnNodeCollapsed();
    void ChooseNode(const QString& key, bool byRightClick);
    void ChooseGroupNode(const QString& key, bool byRightClick);
    void FillList(const cOPCGroup* group);
    void AppendRows(std::vector<XOPCItemListModel::Row> rows);

    XOPC& m_control;
    XOPCTreeView* m_tree = nullptr;
    XOPCItemListView* m_list = nullptr;
    XOPCItemListModel* m_listModel = nullptr;
    QListWidget* m_log = nullptr;
    QWidget* m_toolbar = nullptr;
    QToolButton* m_cmdTree = nullptr;
    QToolButton* m_cmdShowLog = nullptr;
    QToolButton* m_cmdDisplay = nullptr;
    QToolButton* m_cmdPause = nullptr;
    QLabel* m_title = nullptr;
    XOPCLayout m_layout;
    int m_lastFirstVisibleRow = -1;
    // While a configuration loads, the log's lines wait here and go in
    // together at the end (one insertion, one selection), and the rows of
    // added items wait here
    // (the list is filled from the group when its items are in; rows still
    // waiting when holding back ends are appended then).
    int m_logBatchDepth = 0;
    QStringList m_batchLogLines;
    bool m_holdBackRows = false;
    std::vector<XOPCItemListModel::Row> m_heldRows;
    // What a list batch has noted: how the list starts over at its end (not
    // at all, emptied, or filled from the group that was selected when the
    // last fill was asked for), the rows appended after that, and the last
    // title set.
    enum class ListStart { Unchanged, Cleared, Filled };
    int m_listBatchDepth = 0;
    ListStart m_batchListStart = ListStart::Unchanged;
    std::shared_ptr<cOPCGroup> m_batchGroup;
    std::vector<XOPCItemListModel::Row> m_batchRows;
    std::optional<TitleRequest> m_batchTitle;
};

}  // namespace tagwell
