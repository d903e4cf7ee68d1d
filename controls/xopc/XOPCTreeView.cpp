/*
 * Shows the server tree and keeps an index from node key to node, so nodes are found by key
 * without walking the tree. Nodes leave the index through the model's removal and reset signals or
 * through a node's destructor. Selection and scrolling can be deferred between BeginBatch and
 * EndBatch and applied once at the end. Released mouse buttons, released keys, folding and the
 * keyboard menu request are turned into signals that carry node keys.
 */
#include "controls/xopc/XOPCTreeView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>


namespace tagwell {

XOPCTreeView::XOPCTreeView(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* node) {
        // The current node never hides under a folded one: the folded node
        // takes its place, so that keys released afterwards act on what is
        // seen.
        if (IsBelow(currentItem(), node))
            setCurrentItem(node);
        // Emitted after the current node has moved, so a handler that reads SelectedKey sees the
        // folded node.
        emit NodeCollapsed(KeyOf(node));
    });
    // Nodes leave the index however they leave the tree.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, &XOPCTreeView::forgetRows);
    // A reset drops every item at once, so the whole index is emptied rather than walked.
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_nodesByKey.clear(); });
}

XOPCTreeView::~XOPCTreeView()
{
    // The base class empties the model after this class's members are gone;
    // the index must not hear of it.
    disconnect(model(), nullptr, this, nullptr);
}

QTreeWidgetItem* XOPCTreeView::AddNode(const QString& parentKey, const QString& key,
                                       const QString& text, const QString& imageKey)
{
    // An empty parent key means a top-level node; a non-empty key that is not indexed creates
    // nothing and returns nullptr.
    QTreeWidgetItem* parent = nullptr;
    if (!parentKey.isEmpty()) {
        parent = Node(parentKey);
        if (!parent)
            return nullptr;
    }
    auto* node = new XOPCTreeNode(key, text, imageKey);
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    // A repeated key leaves the first node in the index; the later node is in the tree but Node()
    // does not find it.
    if (!m_nodesByKey.contains(key))
        m_nodesByKey.insert(key, node);
    return node;
}

QTreeWidgetItem* XOPCTreeView::Node(const QString& key) const { return m_nodesByKey.value(key, nullptr); }

void XOPCTreeView::forgetRows(const QModelIndex& parent, int first, int last)
{
    // Each removed row takes its whole subtree with it, so every descendant is dropped from the
    // index too.
    for (int row = first; row <= last; ++row)
        forgetSubtree(itemFromIndex(model()->index(row, 0, parent)));
}

void XOPCTreeView::forgetSubtree(QTreeWidgetItem* node)
{
    if (!node)
        return;
    // Children are forgotten before their parent; the order does not matter to the hash, only that
    // every level is visited.
    for (int i = 0; i < node->childCount(); ++i)
        forgetSubtree(node->child(i));
    ForgetNode(node);
}

void XOPCTreeView::ForgetNode(const QTreeWidgetItem* node)
{
    const auto found = m_nodesByKey.constFind(KeyOf(node));
    // The pointer check matters with repeated keys: deleting a second node with key "G1" must not
    // remove the first "G1" node from the index.
    if (found != m_nodesByKey.cend() && found.value() == node)
        m_nodesByKey.erase(found);
}

bool XOPCTreeView::RemoveNode(const QString& key)
{
    QTreeWidgetItem* node = Node(key);
    if (!node)
        return false;
    // Deleting the item removes it and its subtree from the tree; its destructor and the model's
    // removal signal take them out of the index.
    delete node;
    return true;
}

QString XOPCTreeView::KeyOf(const QTreeWidgetItem* node)
{
    // The key is read through the role, so this works for any item, giving empty text for one
    // without a key.
    return node ? node->data(0, KeyRole).toString() : QString();
}

bool XOPCTreeView::IsBelow(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor)
{
    // The walk starts at the parent, so a node is not below itself, and a null node is below
    // nothing.
    for (const QTreeWidgetItem* up = node ? node->parent() : nullptr; up; up = up->parent()) {
        if (up == ancestor)
            return true;
    }
    return false;
}

QString XOPCTreeView::SelectedKey() const { return KeyOf(currentItem()); }

void XOPCTreeView::SelectNode(QTreeWidgetItem* node)
{
    if (!node)
        return;
    if (m_batchDepth > 0) {
        m_batchSelection = KeyOf(node);
        // A selection noted after a scroll clears that scroll, so EndBatch only scrolls to the
        // selected node; a scroll noted after the selection still applies after it.
        m_batchScroll.clear();
        return;
    }
    setCurrentItem(node);
    scrollToItem(node);
}

void XOPCTreeView::ScrollToNode(QTreeWidgetItem* node)
{
    if (!node)
        return;
    if (m_batchDepth > 0) {
        m_batchScroll = KeyOf(node);
        return;
    }
    scrollToItem(node);
}

void XOPCTreeView::BeginBatch() { ++m_batchDepth; }

void XOPCTreeView::EndBatch()
{
    // An EndBatch without a matching BeginBatch does nothing; with nesting, Begin, Begin, End
    // leaves depth 1 and applies nothing, and the next End reaches 0 and applies.
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    // The notes are emptied before applying, so a batch begun by a handler during this sees none
    // of them.
    const QString selection = std::exchange(m_batchSelection, {});
    const QString scroll = std::exchange(m_batchScroll, {});
    // Keys are looked up now, so a node removed during the batch gives nullptr, and SelectNode and
    // ScrollToNode then do nothing.
    SelectNode(Node(selection));
    ScrollToNode(Node(scroll));
}

void XOPCTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    // The item is looked up after the base class has handled the release; empty space gives no
    // item and so an empty key.
    const QString key = KeyOf(itemAt(event->position().toPoint()));
    emit NodeMouseUp(key, event->button(), event->globalPosition().toPoint());
}

void XOPCTreeView::keyReleaseEvent(QKeyEvent* event)
{
    QTreeWidget::keyReleaseEvent(event);
    // Read after the base class has moved the current node, so arrow keys report the node they
    // land on.
    emit NodeKeyUp(SelectedKey());
}

void XOPCTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    // Mouse requests are ignored so they pass on; only the keyboard raises NodeMenuKey here.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        event->ignore();
        return;
    }
    QTreeWidgetItem* node = currentItem();
    // With no current node, the point is the viewport's top-left corner.
    const QPoint at = node ? visualItemRect(node).center() : QPoint();
    emit NodeMenuKey(KeyOf(node), viewport()->mapToGlobal(at));
}

}  // namespace tagwell
