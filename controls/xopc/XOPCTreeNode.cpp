/*
 * Holds a tree node's key, text, picture key and picture as members and answers the tree's roles
 * from them in column 0. Writes to those roles change the member and raise the item's data-changed
 * notice; other roles and columns go to QTreeWidgetItem. The destructor removes the node from an
 * XOPCTreeView's key index first.
 */
#include "controls/xopc/XOPCTreeNode.h"

#include "controls/xopc/XOPCImages.h"
#include "controls/xopc/XOPCTreeView.h"

namespace tagwell {

namespace {

constexpr int NodeColumn = 0;

}  // namespace

XOPCTreeNode::XOPCTreeNode(const QString& key, const QString& text, const QString& imageKey)
    : QTreeWidgetItem(UserType), m_key(key), m_text(text), m_imageKey(imageKey),
      m_icon(XOPCImages::large(imageKey))
{
    // Clearing the editable flag keeps the text out of reach of in-place editing even if the
    // tree's edit triggers change.
    setFlags(flags() & ~Qt::ItemIsEditable);
}

XOPCTreeNode::~XOPCTreeNode()
{
    // The cast is null when the node is not in a tree or its tree is not an XOPCTreeView; then
    // there is no index to update.
    if (auto* tree = qobject_cast<XOPCTreeView*>(treeWidget()))
        tree->ForgetNode(this);
}

QVariant XOPCTreeNode::data(int column, int role) const
{
    if (column == NodeColumn) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return m_text;
        case Qt::DecorationRole:
            return m_icon;
        case KeyRole:
            return m_key;
        case ImageKeyRole:
            return m_imageKey;
        default:
            break;
        }
    }
    // Other roles, and every role of other columns, come from the base class's own storage.
    return QTreeWidgetItem::data(column, role);
}

void XOPCTreeNode::setData(int column, int role, const QVariant& value)
{
    if (column != NodeColumn) {
        QTreeWidgetItem::setData(column, role, value);
        return;
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        m_text = value.toString();
        break;
    case Qt::DecorationRole:
        m_icon = value.value<QIcon>();
        break;
    case KeyRole:
        m_key = value.toString();
        break;
    case ImageKeyRole:
        m_imageKey = value.toString();
        break;
    default:
        QTreeWidgetItem::setData(column, role, value);
        return;
    }
    // Only the member roles reach this; the base-class path above returns early because it
    // notifies the tree itself.
    emitDataChanged();
}

}  // namespace tagwell
