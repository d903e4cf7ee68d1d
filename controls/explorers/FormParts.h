#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace tagwell {

// A place on a form, twips, relative to the parent widget.
struct TwipsRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// The explorers are laid out in twips like the forms they were designed as;
// these put their parts in place through the one twips-to-pixels helper.
class FormParts {
public:
    static void Place(QWidget* widget, const TwipsRect& rect);
    static QLabel* AddLabel(QWidget* parent, const char* name, const QString& text,
                            const TwipsRect& rect);
    static QPushButton* AddButton(QWidget* parent, const char* name, const QString& caption,
                                  const TwipsRect& rect, const QString& toolTip);
    // The font the explorers are designed for: the host's family at 8.25 points.
    static void UseDesignFont(QWidget* control);
};

}  // namespace tagwell
