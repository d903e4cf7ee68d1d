#pragma once

#include <QAbstractListModel>
#include <QString>
#include <string>
#include <vector>

namespace tagwell {

// Names read from a server's address space, as the item explorer's lists
// show them, in the order they were read.
//
// Whether an entry is a branch is kept apart from its name: a branch is shown
// with a leading "+" marker, which is never part of the name, so a branch
// "A+B" and a leaf "+X" keep their names whole. An entry may carry its full
// item ID (empty until known).
//
// A view asks only for the rows it shows, so a listing of 100,000 names costs
// one vector of names and nothing per row until a row comes into view.
class BrowseEntryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Entry {
        std::string name;
        bool branch = false;
        std::string itemId;
    };

    enum Role : int {
        NameRole = Qt::UserRole + 1,  // the name without the marker
        BranchRole,                   // whether the entry is a branch
        ItemIdRole,                   // the full item ID, empty until known
    };

    static constexpr const char* BranchMarker = "+";

    explicit BrowseEntryListModel(QObject* parent = nullptr);

    // The text a list shows for an entry: the name, after the marker for a
    // branch.
    static QString DisplayText(const Entry& entry);

    // Replaces every entry at once (one reset of the views).
    void SetEntries(std::vector<Entry> entries);
    void Append(Entry entry);
    void RemoveEntry(int row);
    void Clear();

    int Count() const { return int(m_entries.size()); }
    bool Contains(int row) const { return row >= 0 && row < Count(); }
    // Rows outside the list are not asked for.
    const Entry& At(int row) const { return m_entries[size_t(row)]; }
    void SetItemId(int row, std::string itemId);
    const std::vector<Entry>& Entries() const { return m_entries; }

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<Entry> m_entries;
};

}  // namespace tagwell
