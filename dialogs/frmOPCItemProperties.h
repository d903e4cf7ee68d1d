#pragma once

#include <QDialog>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tagwell {

class cOPCItem;
class cOPCServer;

// "Item Properties": one item's ID, data type and access path; its active,
// logged and display-update flags, which Apply sets on the item itself; its
// alias and two custom tags, which Apply hands to the opener; and the
// properties the server reports for the item, one line each.
//
// Apply is enabled by any change of a flag or a text, however it was made
// (mouse, keyboard, paste), and disabled by Setup and by Apply itself. A
// text the user did not change is handed back with the bytes the item has,
// whatever their code page. Close, Escape and the window's close button
// unload without applying; unloading raises Closed, once.
//
// Opening it: create one, connect Apply and Closed, call Setup, set the tag
// captions (lblCustomTag), show it modally through DialogRunner, and delete
// it with deleteLater() in the Closed handler.
class frmOPCItemProperties : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Item Properties";
    static constexpr int FormWidth = 6495;  // twips
    static constexpr int FormHeight = 4605;
    // The height with the server's property list shown.
    static constexpr int FormHeightWithProperties = 6810;
    static constexpr const char* ArrayValueSeparator = ", ";

    explicit frmOPCItemProperties(QWidget* owner = nullptr);

    // Fills the dialog; a step that fails ends it, leaving what was filled.
    void Setup(std::shared_ptr<cOPCServer> SelectedServer, std::shared_ptr<cOPCItem> SelectedItem);

    // The labels of the two custom tags, 0 and 1.
    QLabel* lblCustomTag(int index) const;
    bool Unloaded() const { return m_unloaded; }

    void done(int result) override;

signals:
    void Closed();
    void Apply(const std::string& Alias, const std::string& CustomTag1, const std::string& CustomTag2);

private:
    // A text box whose original bytes are kept while its text is unchanged.
    struct TextField {
        QLineEdit* box = nullptr;
        std::string bytes;
        QString shown;
        std::string value() const;
        void show(const std::string& text);
    };

    void BuildControls();
    void ListServerProperties();
    void cmdApply_Click();
    void SetApplyEnabled(bool enabled);

    QLineEdit* m_itemId = nullptr;
    QLineEdit* m_dataType = nullptr;
    QLineEdit* m_accessPath = nullptr;
    TextField m_alias;
    TextField m_customTag[2];
    QLabel* m_lblCustomTag[2] = {nullptr, nullptr};
    QCheckBox* m_chkActive = nullptr;
    QCheckBox* m_chkLogged = nullptr;
    QCheckBox* m_chkDisplayUpdates = nullptr;
    QPushButton* m_cmdApply = nullptr;
    QPushButton* m_cmdOK = nullptr;
    QListWidget* m_properties = nullptr;
    QPushButton* m_cmdInfo = nullptr;

    std::shared_ptr<cOPCServer> m_server;
    std::shared_ptr<cOPCItem> m_item;
    bool m_filling = false;
    bool m_unloaded = false;
};

}  // namespace tagwell
