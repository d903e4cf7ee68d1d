#pragma once

#include <QDialog>
#include <memory>

#include "platform/Variant.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tagwell {

class cOPCItem;

// "OPC Write Item": shows one item's ID and canonical data type, offers an
// editor for its type and hands the value the user entered to its opener as
// an asynchronous or synchronous write request. It never writes itself.
//
// Editors: On/Off for a Boolean item; a text box otherwise, which shows the
// item's current value (the elements of an array, each followed by ", "
// but the last), so that Apply without an edit writes the value back.
//
// Values handed over, by the item's canonical type:
//  - Boolean: True when On is chosen;
//  - an array (the item's current value is one): the current array with the
//    box's comma-separated pieces written over its elements from the first,
//    each piece read by the array's element type (strings as typed, Booleans
//    as True/False or a number, numbers as complete numbers); an empty piece
//    keeps its element, pieces beyond the last element are ignored;
//  - string: the box's text;
//  - anything else: the box read as a complete number (NumberEntry), as a
//    64-bit float.
// A piece or text that is not what its type needs is not guessed at: a
// message box says which, nothing is handed over, and the edit stays
// pending for another try.
//
// Apply hands over at once. Close hands over a pending edit, then unloads
// (a value that cannot be read keeps the dialog open); Escape and the
// window's close button unload without handing over. Unloading releases
// the item and raises Closed, once. Any change of the box or of the
// Boolean choice, however it was made, is an edit.
//
// Opening it: create one, connect its signals, call Setup, show it modally
// through DialogRunner, and in the Closed handler delete it with
// deleteLater(), never directly.
class frmWriteOPCItem : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "OPC Write Item";
    static constexpr int FormWidth = 6525;  // twips
    static constexpr int FormHeight = 2760;

    explicit frmWriteOPCItem(QWidget* owner = nullptr);

    void Setup(std::shared_ptr<cOPCItem> ItemToWrite);

    // Whether an edit waits to be handed over (Apply is enabled then).
    bool Changed() const { return m_changed; }
    bool Unloaded() const { return m_unloaded; }

    void done(int result) override;

signals:
    void AsyncWrite(const tagwell::Variant& Value);
    void SyncWrite(const tagwell::Variant& Value);
    void Closed();

private:
    void BuildControls();
    void SetChanged(bool changed);
    void OnModeToggled(QCheckBox* box, bool checked);
    void cmdApply_Click();
    void cmdClose_Click();
    // Builds the value and raises the write request when an edit is pending;
    // false when the value could not be built (the user has been told).
    bool HandOver();
    std::optional<Variant> BuildValue();
    std::optional<Variant> BuildArray(const Variant& current);
    void Refuse(const QString& text);

    QLineEdit* m_itemId = nullptr;
    QLineEdit* m_dataType = nullptr;
    QLabel* m_valueLabel = nullptr;
    QLineEdit* m_writeValue = nullptr;
    QLabel* m_booleanLabel = nullptr;
    QRadioButton* m_booleanOn = nullptr;
    QRadioButton* m_booleanOff = nullptr;
    QCheckBox* m_chkAsync = nullptr;
    QCheckBox* m_chkSynchronous = nullptr;
    QPushButton* m_cmdApply = nullptr;
    QPushButton* m_cmdClose = nullptr;

    std::shared_ptr<cOPCItem> m_item;
    int16_t m_canonicalType = 0;
    bool m_changed = false;
    bool m_settingMode = false;
    bool m_unloaded = false;
};

}  // namespace tagwell
