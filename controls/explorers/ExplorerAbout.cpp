/*
 * Builds a throwaway modal dialog on the stack, parented to the control, with the name and
 * description in one wrapped label and an OK button that accepts it.
 */
#include "controls/explorers/ExplorerAbout.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/qt/DialogRunner.h"

namespace tagwell {

void ExplorerAbout::Show(QWidget* control, const QString& controlName, const QString& description)
{
    // Exceptions from building or running the box are swallowed, so the caller never sees them.
    try {
        QDialog box(control);
        box.setObjectName("frmAbout");
        box.setWindowTitle("About " + controlName);
        auto* layout = new QVBoxLayout(&box);
        auto* text = new QLabel(controlName + "\n" + description, &box);
        text->setWordWrap(true);
        layout->addWidget(text);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
        layout->addWidget(buttons);
        DialogRunner::exec(box);
    } catch (...) {
    }
}

}  // namespace tagwell
