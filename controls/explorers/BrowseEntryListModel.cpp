/*
 * A flat list model over a vector of entries. Each change is wrapped in the matching begin/end
 * notification, so attached views update. data builds each role's value from the entry only when a
 * view asks.
 */
#include "controls/explorers/BrowseEntryListModel.h"

namespace tagwell {

BrowseEntryListModel::BrowseEntryListModel(QObject* parent) : QAbstractListModel(parent) {}

QString BrowseEntryListModel::DisplayText(const Entry& entry)
{
    const QString name = QString::fromStdString(entry.name);
    // The marker is added only here; NameRole returns the bare name.
    return entry.branch ? QString(BranchMarker) + name : name;
}

void BrowseEntryListModel::SetEntries(std::vector<Entry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

void BrowseEntryListModel::Append(Entry entry)
{
    // The new row number is the count before the push: with 3 entries, the row is 3.
    const int row = Count();
    beginInsertRows({}, row, row);
    m_entries.push_back(std::move(entry));
    endInsertRows();
}

void BrowseEntryListModel::RemoveEntry(int row)
{
    // A row outside the list is ignored without an error.
    if (!Contains(row))
        return;
    beginRemoveRows({}, row, row);
    m_entries.erase(m_entries.begin() + row);
    endRemoveRows();
}

void BrowseEntryListModel::Clear()
{
    // An empty list is left alone so its views are not reset. shrink_to_fit frees the memory of a
    // large listing.
    if (m_entries.empty())
        return;
    beginResetModel();
    m_entries.clear();
    m_entries.shrink_to_fit();
    endResetModel();
}

void BrowseEntryListModel::SetItemId(int row, std::string itemId)
{
    if (!Contains(row))
        return;
    m_entries[size_t(row)].itemId = std::move(itemId);
    const QModelIndex changed = index(row);
    // Only ItemIdRole is reported, since the displayed text does not include the item ID.
    emit dataChanged(changed, changed, {ItemIdRole});
}

int BrowseEntryListModel::rowCount(const QModelIndex& parent) const
{
    // No entry has children: a valid parent has zero rows.
    return parent.isValid() ? 0 : Count();
}

QVariant BrowseEntryListModel::data(const QModelIndex& index, int role) const
{
    // Invalid indexes, other columns and rows outside the list all give an empty QVariant.
    if (!index.isValid() || index.column() != 0 || !Contains(index.row()))
        return {};
    const Entry& entry = At(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(entry);
    case NameRole:
        return QString::fromStdString(entry.name);
    case BranchRole:
        return entry.branch;
    case ItemIdRole:
        return QString::fromStdString(entry.itemId);
    default:
        return {};
    }
}

Qt::ItemFlags BrowseEntryListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid row is enabled and selectable and never has children.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace tagwell
