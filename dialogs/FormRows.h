#pragma once

class QCheckBox;
class QFormLayout;
class QLineEdit;
class QWidget;

namespace tagwell {

// Rows of the dialogs' forms: a named box or check box with its tool tip,
// added to the form in order.
class FormRows {
public:
    // A text box holding text, with its label in front of it.
    static QLineEdit* addTextBox(QWidget* parent, QFormLayout* form, const char* name, const char* label,
                                 const char* text, const char* toolTip);
    // A check box spanning the row, ticked to begin with.
    static QCheckBox* addCheckBox(QWidget* parent, QFormLayout* form, const char* name, const char* caption,
                                  const char* toolTip);
};

}  // namespace tagwell
