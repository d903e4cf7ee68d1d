/*
 * Resolves the help page's path. It tries the build copy, then the installed copy, relative to the
 * program's folder, then the source folder compiled in through TAGWELL_SOURCE_HELP_DIR, and
 * returns the first file that exists as an absolute path, or an empty string.
 */
#include "explorer_app/HelpPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tagwell {

namespace {

constexpr const char* PageName = "XOPC.html";

#ifdef TAGWELL_SOURCE_HELP_DIR
constexpr const char* SourceHelpFolder = TAGWELL_SOURCE_HELP_DIR;
#else
// Without that definition the source fallback is empty, and PathFrom skips it.
constexpr const char* SourceHelpFolder = "";
#endif

QString existing(const QString& path)
{
    // Only a regular file counts; a directory with that name does not.
    return QFileInfo(path).isFile() ? QFileInfo(path).absoluteFilePath() : QString();
}

}  // namespace

QString HelpPage::Path()
{
    return PathFrom(QCoreApplication::applicationDirPath(), QString::fromUtf8(SourceHelpFolder));
}

QString HelpPage::PathFrom(const QString& programFolder, const QString& sourceHelpFolder)
{
    if (!programFolder.isEmpty()) {
        for (const char* relative : {RelativePath, InstalledRelativePath}) {
            const QString page = existing(QDir(programFolder).filePath(relative));
            if (!page.isEmpty())
                return page;
        }
    }
    if (sourceHelpFolder.isEmpty())
        return {};
    return existing(QDir(sourceHelpFolder).filePath(PageName));
}

}  // namespace tagwell
