#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <array>

#include "platform/qt/ControlSelection.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tagwell {

class XOPCGroup;
class frmAddOPCItem;

// The "OPC Items" property page of the binding control: its item table, one
// item at a time, with the item's ID (typed, or picked with the item
// browser), whether it is bound, and for a bound item its buddy widget
// (chosen from the widgets of the control's form), the buddy's property
// (chosen from the properties the widget lets one set) and the scaling.
//
// The page works on a copy of the first selected control's table. Whatever
// is in the boxes belongs to the item shown: it is kept in the page's copy
// before the page shows another item (First, Previous, Next, Last, an
// index typed into the index box, New, Remove) and before Apply, which
// hands the whole copy to the control (XOPCGroup::AddItems, which
// disconnects it). The index box only chooses which item is shown; a number
// outside 1 to the item count shows the nearest item.
//
// Any edit marks the page changed, which enables Apply; Apply clears it.
// New is disabled after it was used, until the next Apply. A new item
// starts empty, unbound, with scaling 1.
//
//     XOPCGroupProperties page;
//     page.SetSelectedControls({group1});   // shows item 1 of group1
//     ... user edits ...
//     page.ApplyChanges();                  // group1->AddItems(...)
class XOPCGroupProperties : public QDialog {
    Q_OBJECT
    Q_CLASSINFO("ClassId", "c26a83d1-5b47-4f9e-a0d2-7e14b9c6f3a8")
    Q_CLASSINFO("InterfaceId", "e9b3f6a2-1c8d-4e75-b0a4-3d62c7f195e0")

public:
    static constexpr const char* Caption = "OPC Items";
    // The page, twips; the host's buttons come below it.
    static constexpr int PageWidth = 5850;
    static constexpr int PageHeight = 3255;
    static constexpr int MaxItems = 50;

    explicit XOPCGroupProperties(QWidget* parent = nullptr);
    ~XOPCGroupProperties() override;

    // The controls the host has selected; the first one's items are shown,
    // from the item shown before (item 1 at first). An empty list shows
    // nothing and applies nothing.
    void SetSelectedControls(const QList<XOPCGroup*>& controls);
    QList<XOPCGroup*> SelectedControls() const;

    // Keeps the boxes in the item shown and hands the page's items to the
    // first selected control. False when there is none or it refused them.
    bool ApplyChanges();
    bool Changed() const { return m_changed; }

    // Moves, as the buttons and the index box do.
    void MoveFirst();
    void MovePrevious();
    void MoveNext();
    void MoveLast();
    void MoveTo(int itemNumber);
    void AddNewItem();
    void RemoveItem();
    // Opens the item browser on the control's server; each item it hands
    // over goes into the ItemID box (the last one wins).
    void BrowseItems();

    // The item shown (from 1) and the number of items on the page.
    int CurrentItem() const { return m_current; }
    int PageItemCount() const { return m_count; }

signals:
    void ChangedStateChanged(bool changed);

private:
    struct PageItem {
        QString itemId;
        QString buddyControl;
        QString buddyProperty;
        double scaling = 1;
        bool bound = false;
    };

    void BuildControls();
    QGroupBox* AddFrame(QWidget* parent, const char* name, const char* title, int left, int top,
                        int width, int height);
    QPushButton* AddButton(QWidget* parent, const char* name, const char* text, int left, int top,
                           int width, int height);
    QLineEdit* AddTextBox(QWidget* parent, const char* name, const char* label, int labelLeft,
                          int boxLeft, int top, int width);
    QComboBox* AddComboBox(QWidget* parent, const char* name, const char* label, int labelLeft,
                           int boxLeft, int top, int width);
    QToolButton* AddGlyphButton(const char* name, const QString& glyph, const char* toolTip, int left);

    void ReadFromControl(XOPCGroup& control);
    void StoreShownItem();
    void ShowItem(int itemNumber);
    void FillControlList(const QString& buddyControl, const QString& buddyProperty);
    void FillPropertyList(QWidget* candidate);
    QWidget* CandidateNamed(const QString& name) const;
    void SetBindingEnabled(bool enabled);
    void OnIndexEntered();
    void OnBuddyControlChosen(const QString& text);
    void OnItemAdded(const QString& itemId);
    void OnBrowserClosed();
    void SetChanged(bool changed);
    void OnButton(QPushButton* button);
    XOPCGroup* FirstControl() const;
    int Clamped(int itemNumber) const;

    QGroupBox* m_fraSelect = nullptr;
    QPushButton* m_cmdAdd = nullptr;
    QPushButton* m_cmdRemove = nullptr;
    QLineEdit* m_txtItemIndex = nullptr;
    QToolButton* m_cmdFirst = nullptr;
    QToolButton* m_cmdDown = nullptr;
    QToolButton* m_cmdUp = nullptr;
    QToolButton* m_cmdLast = nullptr;
    QGroupBox* m_fraItems = nullptr;
    QLineEdit* m_txtItemID = nullptr;
    QPushButton* m_cmdBrowseItems = nullptr;
    QCheckBox* m_chkBound = nullptr;
    QCheckBox* m_chkDesignTimeBinding = nullptr;
    QGroupBox* m_fraBinding = nullptr;
    QComboBox* m_cboBuddyControls = nullptr;
    QComboBox* m_cboBuddyProperty = nullptr;
    QLineEdit* m_txtScaling = nullptr;
    QDialogButtonBox* m_buttons = nullptr;

    ControlSelection<XOPCGroup> m_controls;
    std::array<PageItem, MaxItems> m_items;
    int m_count = 0;
    int m_current = 1;
    QPointer<frmAddOPCItem> m_browser;
    bool m_changed = false;
    // Filling the boxes marks nothing changed.
    int m_showing = 0;
};

}  // namespace tagwell
