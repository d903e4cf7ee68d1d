#pragma once

#include <QIcon>
#include <QString>
#include <QTreeWidgetItem>

namespace tagwell {

// One node of the data control's tree: its key, text, picture key and
// picture, held as members and served through data() under the tree's roles
// (column 0 only). A plain item would keep each of them in a list of role
// values of its own, several heap blocks per node; a configuration of
// thousands of groups makes and drops thousands of nodes at every load.
//
// Writing one of these roles through setData() changes the member and tells
// the tree; every other role and column is the base class's. A node that is
// deleted while in an XOPCTreeView tells the tree first, while it can still
// say its key (the base class takes it out of the tree after the members
// are gone).
class XOPCTreeNode : public QTreeWidgetItem {
public:
    enum Role : int {
        KeyRole = Qt::UserRole + 1,
        ImageKeyRole,
    };

    XOPCTreeNode(const QString& key, const QString& text, const QString& imageKey);
    ~XOPCTreeNode() override;
    XOPCTreeNode(const XOPCTreeNode&) = delete;
    XOPCTreeNode& operator=(const XOPCTreeNode&) = delete;

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;

private:
    QString m_key;
    QString m_text;
    QString m_imageKey;
    QIcon m_icon;
};

}  // namespace tagwell
