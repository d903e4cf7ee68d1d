#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tagwell {

// The look the About boxes share: a light blue page with the product's texts
// in centred, word-wrapped labels.
class AboutPage {
public:
    static constexpr const char* Purpose =
        "Controls for configuring, collecting and displaying OPC data from many groups on many "
        "servers.";
    static constexpr int TitlePoints = 16;
    static constexpr int TextPoints = 9;

    // Fills the page's background with the About boxes' light blue.
    static void paint(QWidget* page);
    // A centred, word-wrapped label on the page, in the given size and weight.
    static QLabel* addLabel(QWidget* page, const char* name, const QString& text, int pointSize, bool bold);
};

}  // namespace tagwell
