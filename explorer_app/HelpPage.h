#pragma once

#include <QString>

namespace tagwell {

// Finds the data control's help page: help/XOPC.html in the program's
// folder, where the build puts a copy; ../share/tagwell/help/XOPC.html from
// there, where an installed program finds it; or else the page in the source
// tree the program was built from.
class HelpPage {
public:
    static constexpr const char* RelativePath = "help/XOPC.html";
    static constexpr const char* InstalledRelativePath = "../share/tagwell/help/XOPC.html";

    // The page for this program; empty when neither copy exists.
    static QString Path();
    // The first that exists of help/XOPC.html and
    // ../share/tagwell/help/XOPC.html relative to programFolder and XOPC.html
    // in sourceHelpFolder; empty when none does.
    static QString PathFrom(const QString& programFolder, const QString& sourceHelpFolder);
};

}  // namespace tagwell
