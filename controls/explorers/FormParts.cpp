/*
 * Creates labels and buttons as children of a form widget and positions them from twips
 * rectangles, converting each coordinate to pixels separately.
 */
#include "controls/explorers/FormParts.h"

#include <QLabel>
#include <QPushButton>

#include "graph/Twips.h"

namespace tagwell {

namespace {
constexpr double DesignPointSize = 8.25;
}

void FormParts::Place(QWidget* widget, const TwipsRect& rect)
{
    widget->setGeometry(twips::toPixels(rect.left), twips::toPixels(rect.top),
                        twips::toPixels(rect.width), twips::toPixels(rect.height));
}

QLabel* FormParts::AddLabel(QWidget* parent, const char* name, const QString& text,
                            const TwipsRect& rect)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    Place(label, rect);
    return label;
}

QPushButton* FormParts::AddButton(QWidget* parent, const char* name, const QString& caption,
                                  const TwipsRect& rect, const QString& toolTip)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    // Kept from becoming the default button, so Return pressed in the form does not press it.
    button->setAutoDefault(false);
    Place(button, rect);
    return button;
}

void FormParts::UseDesignFont(QWidget* control)
{
    QFont font = control->font();
    // Only the size changes; the family and other attributes stay those of the widget's current
    // font.
    font.setPointSizeF(DesignPointSize);
    control->setFont(font);
}

}  // namespace tagwell
