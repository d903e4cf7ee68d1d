/*
 * Builds one form row per call from Latin-1 texts: the widget is named, given its tool tip and
 * added as the form's next row, so rows appear in the order of the calls.
 */
#include "dialogs/FormRows.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

namespace tagwell {

QLineEdit* FormRows::addTextBox(QWidget* parent, QFormLayout* form, const char* name, const char* label,
                                const char* text, const char* toolTip)
{
    auto* box = new QLineEdit(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(QString::fromLatin1(toolTip));
    // addRow with a text makes the label in the first column, and the box takes the second.
    form->addRow(QString::fromLatin1(label), box);
    return box;
}

QCheckBox* FormRows::addCheckBox(QWidget* parent, QFormLayout* form, const char* name, const char* caption,
                                 const char* toolTip)
{
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(QString::fromLatin1(toolTip));
    box->setChecked(true);
    form->addRow(box);
    return box;
}

}  // namespace tagwell
