#pragma once

#include <QHash>
#include <QString>
#include <QTreeWidget>

#include "controls/xopc/XOPCTreeNode.h"

namespace tagwell {

// The server tree of the data control (tvTreeView): the root "OPC Servers",
// the servers below it and their groups below them. Every node carries a key
// (the ServerKey or GroupKey) and the key of its picture in the large image
// list. Label editing is refused.
//
// The control chooses its selection from what the user releases, not from
// what is pressed: NodeMouseUp after a mouse button is released over the
// tree (the key of the node under the pointer, empty over empty space),
// NodeKeyUp after a key is released while the tree has the focus (the key of
// the selected node, empty when none), NodeCollapsed when a node folds (a
// selected node it hides hands the selection to it first).
class XOPCTreeView : public QTreeWidget {
    Q_OBJECT
public:
    enum Role : int {
        KeyRole = XOPCTreeNode::KeyRole,
        ImageKeyRole = XOPCTreeNode::ImageKeyRole,
    };

    explicit XOPCTreeView(QWidget* parent = nullptr);
    ~XOPCTreeView() override;

    // Adds a node under the node with parentKey (at the top when parentKey is
    // empty); nullptr when the parent is unknown.
    QTreeWidgetItem* AddNode(const QString& parentKey, const QString& key, const QString& text,
                             const QString& imageKey);
    // The node with that key (the first added when keys repeat), or nullptr.
    QTreeWidgetItem* Node(const QString& key) const;
    // Removes the node and everything below it; false when there is none.
    bool RemoveNode(const QString& key);
    static QString KeyOf(const QTreeWidgetItem* node);
    // Drops the node from the index of keys (not its children); a node that
    // is being deleted calls this while it can still say its key.
    void ForgetNode(const QTreeWidgetItem* node);
    // Whether node lies somewhere below ancestor.
    static bool IsBelow(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor);
    // The key of the selected (current) node, or empty text.
    QString SelectedKey() const;
    void SelectNode(QTreeWidgetItem* node);
    void ScrollToNode(QTreeWidgetItem* node);

    // Between BeginBatch and EndBatch (they nest), selecting and scrolling
    // are only noted, and EndBatch applies the last of each. Selecting or
    // scrolling lays out the whole tree, so a load that selects each group it
    // adds would cost time in the square of the groups; batched it costs one
    // layout.
    void BeginBatch();
    void EndBatch();

signals:
    void NodeMouseUp(const QString& key, Qt::MouseButton button, const QPoint& globalPosition);
    void NodeKeyUp(const QString& key);
    void NodeCollapsed(const QString& key);
    // The keyboard asked for the context menu (menu key, Shift+F10): the
    // selected node and a screen point on it.
    void NodeMenuKey(const QString& key, const QPoint& globalPosition);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // A menu asked for by the mouse opens when the button is released.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void forgetRows(const QModelIndex& parent, int first, int last);
    void forgetSubtree(QTreeWidgetItem* node);

    QHash<QString, QTreeWidgetItem*> m_nodesByKey;
    int m_batchDepth = 0;
    QString m_batchSelection;
    QString m_batchScroll;  // empty when the selection came after the last scroll
};

}  // namespace tagwell
