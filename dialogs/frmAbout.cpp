/*
 * The About box builds its page once in the constructor and closes through done, which every way
 * of closing passes through. The labels and the OK button send their events to eventFilter. A
 * released click on a filtered label accepts the box, and OK gaining the focus centres the mouse
 * pointer, which done restores. m_cursorCentred links the two, so the pointer is restored only
 * after it was moved.
 */
#include "dialogs/frmAbout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/MGlobal.h"
#include "dialogs/AboutPage.h"
#include "dialogs/HelpPage.h"
#include "graph/Twips.h"
#include "platform/MessageBoxService.h"
#include "platform/Services.h"
#include "platform/ShellService.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/QtWindowHandle.h"

namespace tagwell {

namespace {

constexpr int WebButtonHeight = 600;  // twips

}  // namespace

frmAbout::frmAbout(QWidget* owner) : QDialog(owner)
{
    setObjectName("frmAbout");
    setWindowTitle(QStringLiteral("About ") + ProductName);
    // Only a title and a close button: no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(twips::toPixels(FormWidth), twips::toPixels(FormHeight));
    AboutPage::paint(this);
    // Looked up once here; setHelpPath can replace it before the help button is used.
    m_helpPath = HelpPage::Path(QString::fromLatin1(HelpPage::ContentsPage));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddLabel("lblTitle", QStringLiteral("About ") + ProductName, AboutPage::TitlePoints, true));
    layout->addWidget(AddLabel("lblProduct", AboutPage::Purpose, AboutPage::TextPoints, false));
    layout->addWidget(AddLabel("lblSlogan", Slogan, AboutPage::TextPoints, false));
    layout->addWidget(AddLabel("lblMaker", QStringLiteral("by ") + MakerName, AboutPage::TextPoints, true));

    m_cmdWeb = new QPushButton(QString::fromLatin1(WebAddress), this);
    m_cmdWeb->setObjectName("cmdWeb");
    m_cmdWeb->setMinimumHeight(twips::toPixels(WebButtonHeight));
    // Not auto-default, so Enter still reaches OK even while this button has the focus.
    m_cmdWeb->setAutoDefault(false);
    connect(m_cmdWeb, &QPushButton::clicked, this, &frmAbout::cmdWeb_Click);
    layout->addWidget(m_cmdWeb);

    auto* buttons = new QHBoxLayout;
    m_cmdHelp = new QPushButton("&Help", this);
    m_cmdHelp->setObjectName("cmdHelp");
    m_cmdHelp->setAutoDefault(false);
    connect(m_cmdHelp, &QPushButton::clicked, this, &frmAbout::cmdHelp_Click);
    m_cmdOK = new QPushButton("&OK", this);
    m_cmdOK->setObjectName("cmdOK");
    m_cmdOK->setDefault(true);
    // Watched for FocusIn, which centres the pointer on the button.
    m_cmdOK->installEventFilter(this);
    connect(m_cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_cmdHelp);
    buttons->addStretch();
    buttons->addWidget(m_cmdOK);
    layout->addLayout(buttons);
}

void frmAbout::Show(QWidget* control)
{
    // The box lives on the stack for this call, and any exception is swallowed, so showing it
    // never throws into the control.
    try {
        frmAbout box(control);
        DialogRunner::exec(box);
    } catch (...) {
    }
}

QLabel* frmAbout::AddLabel(const char* name, const QString& text, int pointSize, bool bold)
{
    QLabel* label = AboutPage::addLabel(this, name, text, pointSize, bold);
    // A click on the title, product or slogan closes the box, as one on the
    // page does; the maker's line does not.
    if (qstrcmp(name, "lblMaker") != 0)
        label->installEventFilter(this);
    return label;
}

void frmAbout::cmdWeb_Click()
{
    try {
        // A failure to open the address is ignored; the box closes either way.
        MGlobal::ShellOpen(QtWindowHandle::of(this), WebAddress);
    } catch (...) {
    }
    accept();
}

void frmAbout::cmdHelp_Click()
{
    try {
        if (m_helpPath.isEmpty()) {
            Services::messageBox().show("The help pages were not found: they belong in help/ beside the "
                                        "program or in share/tagwell/help of the installation.",
                                        msgbox::OKOnly | msgbox::Exclamation, "");
            return;
        }
        const int32_t code = MGlobal::ShellOpen(QtWindowHandle::of(this), m_helpPath.toStdString());
        // The shell's return code is checked apart from exceptions: a failing code brings a
        // message, and the box stays open.
        if (!shell::succeeded(code))
            Services::messageBox().show("The help pages could not be opened: " + m_helpPath.toStdString(),
                                        msgbox::OKOnly | msgbox::Exclamation, "");
    } catch (...) {
    }
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_cmdOK && event->type() == QEvent::FocusIn) {
        try {
            MGlobal::CentreCursor(QtWindowHandle::of(m_cmdOK), true);
            // Set only after CentreCursor has returned, so done never restores a pointer that was
            // not moved.
            m_cursorCentred = true;
        } catch (...) {
        }
    } else if (qobject_cast<QLabel*>(watched) && event->type() == QEvent::MouseButtonRelease) {
        accept();
        // True stops the release here; FocusIn on OK falls through, so the button still gets its
        // focus.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::mouseReleaseEvent(QMouseEvent* event)
{
    QDialog::mouseReleaseEvent(event);
    // A release on the page's own background closes the box after the base handling.
    accept();
}

void frmAbout::done(int result)
{
    if (m_cursorCentred) {
        // Cleared before restoring, so a second done does not restore again.
        m_cursorCentred = false;
        try {
            MGlobal::RestoreCursor();
        } catch (...) {
        }
    }
    QDialog::done(result);
}

}  // namespace tagwell
