/*
 * Gives the About boxes their shared look: paint colours a page, and addLabel puts one styled
 * label on it, which the caller then places in its own layout.
 */
#include "dialogs/AboutPage.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace tagwell {

namespace {

const QColor LightBlue(0xD6, 0xEA, 0xFF);

}  // namespace

void AboutPage::paint(QWidget* page)
{
    QPalette colours = page->palette();
    colours.setColor(QPalette::Window, LightBlue);
    page->setPalette(colours);
    // Without this, a widget that is not a window leaves its Window colour unpainted.
    page->setAutoFillBackground(true);
}

QLabel* AboutPage::addLabel(QWidget* page, const char* name, const QString& text, int pointSize, bool bold)
{
    auto* label = new QLabel(text, page);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

}  // namespace tagwell
