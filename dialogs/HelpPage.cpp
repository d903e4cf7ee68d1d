/*
 * Turns a help page's name into an absolute file path. Path supplies the program's folder and the
 * build's source help folder, and PathFrom tries the candidates in order and returns the first
 * regular file.
 */
#include "dialogs/HelpPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tagwell {

namespace {

#ifdef TAGWELL_SOURCE_HELP_DIR
constexpr const char* SourceHelpFolder = TAGWELL_SOURCE_HELP_DIR;
#else
// Without the build's folder the source tree is never searched, since PathFrom stops at an empty
// folder.
constexpr const char* SourceHelpFolder = "";
#endif

QString existing(const QString& path)
{
    // A directory with that name does not count.
    return QFileInfo(path).isFile() ? QFileInfo(path).absoluteFilePath() : QString();
}

}  // namespace

QString HelpPage::Path(const QString& page)
{
    return PathFrom(QCoreApplication::applicationDirPath(), QString::fromUtf8(SourceHelpFolder), page);
}

QString HelpPage::PathFrom(const QString& programFolder, const QString& sourceHelpFolder, const QString& page)
{
    if (page.isEmpty())
        return {};
    if (!programFolder.isEmpty()) {
        for (const char* folder : {HelpFolder, InstalledHelpFolder}) {
            const QString found = existing(QDir(programFolder).filePath(QString::fromLatin1(folder) + '/' + page));
            if (!found.isEmpty())
                return found;
        }
    }
    if (sourceHelpFolder.isEmpty())
        return {};
    return existing(QDir(sourceHelpFolder).filePath(page));
}

}  // namespace tagwell
