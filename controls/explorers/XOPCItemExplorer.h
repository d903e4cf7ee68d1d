#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/IBrowserCallback.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QModelIndex;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tagwell {

class BrowseEntryListModel;
class BrowserWalk;
class cOPCGroup;
class cOPCServer;

// The item explorer: browses the address space of one server and hands the
// items the user picks to its host.
//
// Connect(Node, ProgID) opens a private connection with a browser and a
// temporary group ("TempGroup", inactive) that only validates item IDs. The
// address space shows as a tree of branches (tvBranchView) that reads a level
// from the server only when it is opened, and a list of the leaves of the
// chosen branch (lstAvailable) under a name pattern, a data type and access
// rights. An item ID can also be typed (ItemID); with the Typing Assistant on,
// "." offers the branches and leaves of the level typed so far. The control
// adds nothing anywhere itself: AddItem tells the host what to add.
//
// Item IDs. Each listed leaf keeps the branch it was listed at, and its full
// item ID is asked for at that branch, however the browser moved since (other
// branches opened, the typing assistant used): a click, a validation or an
// Add always hands on the ID of the entry the user sees. Entries moved to the
// selected list (lstSelected) carry the ID they were validated with.
//
// Large address spaces. The leaf lists are model/view lists that touch only
// the rows on screen; keystrokes of the name filter that arrive together
// give one listing; opening a branch asks the server once, and a branch is
// read again only after it was closed.
//
// Failures: every handler goes on past a failed step. The browser's reports
// reach the host as BrowserError; those of the control's own server and group
// only go to the pending reports. Nothing throws out of a member or handler.
// Works on any backend of the automation interface. Owner thread only.
class XOPCItemExplorer : public QWidget, public IBrowserCallback {
    Q_OBJECT
    Q_CLASSINFO("ClassId", "6b1d4c2e-8f37-4a5e-9c21-3e7f0a9d5b14")
    Q_CLASSINFO("InterfaceId", "b0a7e4d1-2c95-4f3b-8e6a-51d2c7f09a38")
    Q_CLASSINFO("EventsId", "d93f1a60-7b4e-4c82-a5f1-0e6c3b28d947")
    Q_CLASSINFO("Description", "A control that is used to browse and select the available OPC Items on a selected OPC Server.")
    Q_CLASSINFO("DispId:Connect", "0x60030000")
    Q_CLASSINFO("Help:Connect", "Connects to the specified OPC Server.")
    Q_CLASSINFO("DispId:Disconnect", "0x60030001")
    Q_CLASSINFO("Help:Disconnect", "Disconnnects from the current OPC Server.")
    Q_CLASSINFO("DispId:About", "-552")
    Q_CLASSINFO("Help:About", "Shows the about box.")
    Q_CLASSINFO("DispId:AddItem", "1")
    Q_CLASSINFO("Help:AddItem", "Occurs when the user adds an OPC Item.")
    Q_CLASSINFO("DispId:ValidateItem", "2")
    Q_CLASSINFO("Help:ValidateItem", "Occurs when an OPC Item selected from the browser has been validated.")
    Q_CLASSINFO("DispId:Closed", "3")
    Q_CLASSINFO("Help:Closed", "Occurs when the user has finished adding OPC Items.")
    Q_CLASSINFO("DispId:BrowserError", "4")
    Q_CLASSINFO("Help:BrowserError", "Occurs when the OPC browser reports an error.")

public:
    // The control's fixed size, twips.
    static constexpr double WidthTwips = 6960;
    static constexpr double HeightTwips = 9405;

    // Key of the private server object and its index.
    static constexpr int16_t ServerIndex = 99;
    static constexpr const char* TempGroupName = "TempGroup";
    static constexpr int32_t TempGroupUpdateRate = 500;
    static constexpr float TempGroupDeadBand = 10.0f;

    // Tree keys: the server key, then per branch the separator and its name.
    static constexpr char KeySeparator = '\x02';
    // Key prefix of the nodes that only make their parent expandable.
    static constexpr const char* PlaceholderKey = "TestDummyNode";

    explicit XOPCItemExplorer(QWidget* parent = nullptr);
    ~XOPCItemExplorer() override;

    // ---- Methods -------------------------------------------------------

    // Opens a new private connection (this computer when Node is empty) and
    // shows the server's address space: every leaf of a flat server at once,
    // the root of a hierarchical one ready to open. Every step goes on after
    // a failed one; a server that does not connect or offers no browser
    // leaves the report "Server does not support browsing" and an empty
    // tree. The selected list and the report stay; the available list is
    // emptied, its entries belonging to the connection before.
    Q_INVOKABLE void Connect(const QString& Node, const QString& ProgID);
    // Drops the browser, removes the temporary group and disconnects. The
    // tree and the lists stay as they are.
    Q_INVOKABLE void Disconnect();
    Q_INVOKABLE void About();

    // ---- Inspection ----------------------------------------------------

    // The private server object, or nullptr before the first Connect.
    cOPCServer* Server() const { return m_server.get(); }
    cOPCGroup* TempGroup() const { return m_tempGroup.get(); }
    bool HasBrowser() const;
    // Incremented per placeholder made; starts at 1 with every Connect.
    int64_t NodeCounter() const { return m_nodeCounter; }
    bool DetailsShown() const { return m_detailsShown; }
    QString ServerKey() const { return m_serverKey; }
    static QString NodeKey(const QTreeWidgetItem* node);
    static bool IsPlaceholder(const QTreeWidgetItem* node);

    BrowseEntryListModel* AvailableList() const { return m_available; }
    BrowseEntryListModel* SelectedList() const { return m_selected; }
    BrowseEntryListModel* AssistantList() const { return m_assistant; }
    // The branch the available list was read at, names from the root.
    const std::vector<std::string>& ListingPath() const { return m_listingPath; }
    // The full item ID of an entry of the available list (asked for at its
    // branch the first time, then kept); empty when it cannot be had.
    std::string AvailableItemId(int row);

    QStringList ReportLines() const;
    QString LastStatus() const;
    // The value of a data type or access box: the code of its list entry, 0
    // when its text is not the selected entry's.
    static int BoxCode(const QComboBox& box);

signals:
    void AddItem(QString ItemID, qint16 DataTypeSelected, bool ActiveState, bool LoggedState);
    void ValidateItem(QString ItemID, qint16 DataTypeSelected, bool ActiveState);
    void Closed();
    void BrowserError(QString ErrorInformarion);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // IBrowserCallback
    void OPCBrowserError(const std::string& BrowserError) override;

    // Building.
    void BuildControls();
    void BuildItemEntry();
    void BuildBrowsing();
    void BuildReport();
    QComboBox* AddCodeBox(QWidget* frame, const char* name,
                          const std::vector<std::pair<std::string, int16_t>>& choices);
    void ConnectHandlers();

    // Tree.
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& key, const QString& text,
                             const QByteArrayList& path);
    void AddPlaceholder(QTreeWidgetItem* parent, const QString& text);
    static std::vector<std::string> PathOf(const QTreeWidgetItem* node);
    void tvBranchView_Expand(QTreeWidgetItem* node);
    void tvBranchView_Collapse(QTreeWidgetItem* node);
    void ListSelectedNode();

    // Leaf list.
    void ListLeaves(const std::vector<std::string>& path);
    void ScheduleFilterListing();
    void ListWithFilters();
    void lstAvailable_Click(const QModelIndex& index);
    void lstAvailable_DblClick(const QModelIndex& index);
    std::vector<int> SelectedAvailableRows() const;

    // Typing assistant.
    void OpenTypingAssistant();
    void AcceptAssistantEntry();
    void HideTypingAssistant();
    bool AssistantKey(int key);

    // Item entry.
    void ItemID_Change();
    void cmdValidate_Press();
    void cmdValidate_Release();
    void cmdAddItem_Click();
    void cmdProperties_Click();
    void ShowItemProperties(const QString& itemId);

    // Browsing buttons.
    void cmdAddToList_Click();
    void cmdAddToGroup_Click();
    void Abort_Click();
    void cmdShowReport_Click();
    void SetDetailsShown(bool shown);

    // Validation: true when the temporary group accepts the item.
    bool Validate(const std::string& itemId);
    void ValidateEntry(const std::string& name, const std::string& itemId, bool raiseEvent);
    void ReportTrappedError(const std::exception_ptr& error);

    void AddReportLine(const QString& line);
    void SetStatus(const QString& text);
    qint16 DataTypeCode() const;
    bool CreateActive() const;
    bool CreateLogged() const;

    // Private object graph.
    std::shared_ptr<cOPCServer> m_server;
    std::shared_ptr<cOPCGroup> m_tempGroup;
    std::unique_ptr<BrowserWalk> m_walk;
    QString m_serverKey;
    int64_t m_nodeCounter = 1;
    bool m_detailsShown = true;
    int m_savedCaret = 0;
    std::vector<std::string> m_listingPath;
    // Counts fillings of the available list, so that an item ID looked up
    // while handlers ran is kept only for the listing it belongs to.
    uint64_t m_listingGeneration = 0;

    // Constituent controls.
    QGroupBox* m_Frame1 = nullptr;
    QLineEdit* m_ItemID = nullptr;
    QListView* m_lstIntellisense = nullptr;
    QComboBox* m_DataType = nullptr;
    QCheckBox* m_chkIntellisense = nullptr;
    QPushButton* m_cmdProperties = nullptr;
    QPushButton* m_cmdValidate = nullptr;
    QPushButton* m_cmdAddItem = nullptr;
    QLineEdit* m_Report = nullptr;
    QGroupBox* m_Browsing = nullptr;
    QTreeWidget* m_tvBranchView = nullptr;
    QLineEdit* m_ItemNameFilter = nullptr;
    QComboBox* m_AccessFilter = nullptr;
    QComboBox* m_DataTypeFilter = nullptr;
    QListView* m_lstAvailable = nullptr;
    QListView* m_lstSelected = nullptr;
    QCheckBox* m_ActiveState = nullptr;
    QCheckBox* m_chkLogged = nullptr;
    QPushButton* m_cmdShowReport = nullptr;
    QPushButton* m_cmdAddToGroup = nullptr;
    QPushButton* m_cmdAddToList = nullptr;
    QPushButton* m_Abort = nullptr;
    QListWidget* m_lstReport = nullptr;

    BrowseEntryListModel* m_available = nullptr;
    BrowseEntryListModel* m_selected = nullptr;
    BrowseEntryListModel* m_assistant = nullptr;
    QTimer* m_filterTimer = nullptr;
    // An entry of the selected list pressed on, for the drag-out removal.
    bool m_selectedPressed = false;
};

}  // namespace tagwell
