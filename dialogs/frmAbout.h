#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace tagwell {

// The About box of every control: the product's title, a slogan and the
// maker's name on a light blue page.
//
//  - The wide web button shows the maker's web address; clicking it opens the
//    address through the shell service and closes the box.
//  - The help button opens the contents page of the controls' HTML help
//    (HelpPage) through the shell service; when no copy of the pages is
//    found, or the shell cannot open it, a message box says so.
//  - "&OK", Escape, the window's close button and a click on the page or on
//    the title, product or slogan label close the box.
//  - When "&OK" receives the focus the mouse pointer is remembered and moved
//    to the centre of the button; closing puts it back.
//
// Shown modally through DialogRunner; it has no events of its own.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* ProductName = "Tagwell";
    static constexpr const char* MakerName = "Amberlane";
    static constexpr const char* Slogan = "Your plant's data, one tag at a time.";
    // The maker's web page: a placeholder address until the project has a
    // public home.
    static constexpr const char* WebAddress = "https://tagwell.example.org/";
    static constexpr int FormWidth = 5730;  // twips
    static constexpr int FormHeight = 3900;

    explicit frmAbout(QWidget* owner = nullptr);

    // Shows the box modally over a control: what every control's About does.
    static void Show(QWidget* control);

    // The help page the help button opens: the contents page found beside
    // the program, in the installed tree or in the source tree; empty when
    // none is found. A host or test may name another.
    QString HelpPath() const { return m_helpPath; }
    void setHelpPath(const QString& path) { m_helpPath = path; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* AddLabel(const char* name, const QString& text, int pointSize, bool bold);
    void cmdWeb_Click();
    void cmdHelp_Click();

    QPushButton* m_cmdWeb = nullptr;
    QPushButton* m_cmdHelp = nullptr;
    QPushButton* m_cmdOK = nullptr;
    QString m_helpPath;
    bool m_cursorCentred = false;
};

}  // namespace tagwell
