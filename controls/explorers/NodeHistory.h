#pragma once

#include <QString>
#include <QStringList>

namespace tagwell {

// The nodes (host names) a user connected servers on before, most recent
// first, kept in a small text file in the user's configuration folder, one
// name a line, so that the server explorer can offer them again.
//
// What is read from the file is checked before it is used: at most
// ReadLimit bytes are read, at most MaximumHosts names are kept, and a line
// that is not a usable host name is skipped. A file that cannot be read is an
// empty history; one that cannot be written leaves the history in memory.
// Owner thread only.
class NodeHistory {
public:
    static constexpr int MaximumHosts = 20;
    static constexpr int MaximumNameLength = 255;
    static constexpr qint64 ReadLimit = 64 * 1024;

    // An empty file keeps the history in memory only.
    explicit NodeHistory(QString file = {});

    // The history every server explorer of the process shares, in
    // "tagwell/nodes" under the user's configuration folder unless
    // UseSharedFile chose another file.
    static NodeHistory& Shared();
    // Points the shared history at another file and reads it (tests use a
    // folder of their own).
    static void UseSharedFile(const QString& file);

    QStringList Hosts() const { return m_hosts; }
    // Puts the host first (letter case ignored when looking for it) and
    // writes the file. Names that are not usable are ignored.
    void Remember(const QString& host);

    // Not empty, at most MaximumNameLength characters, no blanks and no
    // control characters.
    static bool IsUsableHostName(const QString& host);

private:
    void Load();
    void Save() const;

    QString m_file;
    QStringList m_hosts;
};

}  // namespace tagwell
