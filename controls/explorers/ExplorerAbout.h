#pragma once

#include <QString>

class QWidget;

namespace tagwell {

// The about box of the explorer controls: the control's name and what it is
// for, with an OK button, shown modally through DialogRunner.
class ExplorerAbout {
public:
    static void Show(QWidget* control, const QString& controlName, const QString& description);
};

}  // namespace tagwell
