/*
 * Builds the About dialog as a vertical stack of AboutPage labels and a web-page button, with a
 * minimum size taken from twip constants. Clicking the button calls OpenWebPage. An event filter
 * on the button centres the cursor on it whenever it gets the focus. Both MGlobal calls are
 * wrapped: a throw from ShellOpen becomes a zero result, and a throw from CentreCursor is ignored.
 */
#include "controls/xopc/About.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/MGlobal.h"
#include "dialogs/AboutPage.h"
#include "dialogs/frmAbout.h"
#include "graph/Twips.h"
#include "platform/qt/QtWindowHandle.h"

namespace tagwell {

namespace {

constexpr int PageWidth = 5715;  // twips, the size of the control's other page
constexpr int PageHeight = 3510;
constexpr int ButtonHeight = 720;
constexpr int ButtonIconSize = 32;  // pixels
const char* const Slogan = frmAbout::Slogan;

}  // namespace

About::About(QWidget* parent) : QDialog(parent)
{
    setObjectName("About");
    setWindowTitle(QStringLiteral("About ") + ProductName);
    // A minimum, not a fixed size: the layout can make the page larger than this but not smaller.
    setMinimumSize(twips::toPixels(PageWidth), twips::toPixels(PageHeight));
    AboutPage::paint(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AboutPage::addLabel(this, "lblProduct", ProductName, AboutPage::TitlePoints, true));
    layout->addWidget(AboutPage::addLabel(this, "lblPurpose", AboutPage::Purpose, AboutPage::TextPoints, false));
    layout->addWidget(
        AboutPage::addLabel(this, "lblMaker", QStringLiteral("by ") + MakerName, AboutPage::TextPoints, true));
    layout->addWidget(AboutPage::addLabel(this, "lblSlogan", Slogan, AboutPage::TextPoints, false));

    m_cmdWeb = new QPushButton(QStringLiteral("Visit the ") + ProductName + " web page", this);
    m_cmdWeb->setObjectName("cmdWeb");
    m_cmdWeb->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    m_cmdWeb->setIconSize(QSize(ButtonIconSize, ButtonIconSize));
    m_cmdWeb->setMinimumHeight(twips::toPixels(ButtonHeight));
    m_cmdWeb->setToolTip(WebAddress);
    m_cmdWeb->installEventFilter(this);
    connect(m_cmdWeb, &QPushButton::clicked, this, [this] { OpenWebPage(); });
    layout->addWidget(m_cmdWeb);
}

int About::OpenWebPage()
{
    try {
        return MGlobal::ShellOpen(QtWindowHandle::of(this), WebAddress);
    } catch (...) {
        // Zero is not above 32, so a caller reads a throw as a failed open.
        return 0;
    }
}

bool About::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_cmdWeb && event->type() == QEvent::FocusIn) {
        try {
            MGlobal::CentreCursor(QtWindowHandle::of(m_cmdWeb), true);
        } catch (...) {
        }
    }
    // The focus event is only observed, never consumed.
    return QDialog::eventFilter(watched, event);
}

}  // namespace tagwell
