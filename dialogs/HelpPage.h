#pragma once

#include <QString>

namespace tagwell {

// Finds a page of the controls' HTML help: help/<page> in the program's
// folder, where the build puts a copy; ../share/tagwell/help/<page> from
// there, where an installed program finds it; or else the page in the source
// tree the library was built from.
class HelpPage {
public:
    // The data control's page, which the explorer's Help menu opens.
    static constexpr const char* ControlPage = "XOPC.html";
    // The contents page that leads to every other page.
    static constexpr const char* ContentsPage = "index.html";
    static constexpr const char* RelativePath = "help/XOPC.html";
    static constexpr const char* HelpFolder = "help";
    static constexpr const char* InstalledHelpFolder = "../share/tagwell/help";

    // The page for this program; empty when no copy exists.
    static QString Path(const QString& page = QString::fromLatin1(ControlPage));
    // The first that exists of help/<page> and ../share/tagwell/help/<page>
    // relative to programFolder and <page> in sourceHelpFolder; empty when
    // none does.
    static QString PathFrom(const QString& programFolder, const QString& sourceHelpFolder,
                            const QString& page = QString::fromLatin1(ControlPage));
};

}  // namespace tagwell
