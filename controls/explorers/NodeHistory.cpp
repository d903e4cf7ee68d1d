/*
 * Keeps the recent host list in memory, reads it from the file once at construction and rewrites
 * the whole file on every Remember. The write goes through a save file, so a write that fails
 * leaves the old file as it was. A process-wide instance is created on first use on the default
 * path, or replaced by UseSharedFile.
 */
#include "controls/explorers/NodeHistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <memory>

namespace tagwell {

namespace {

QString DefaultFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // When there is no configuration folder the path is empty, which keeps the shared history in
    // memory only.
    return folder.isEmpty() ? QString() : folder + "/tagwell/nodes";
}

std::unique_ptr<NodeHistory>& SharedHistory()
{
    static std::unique_ptr<NodeHistory> shared;
    return shared;
}

}  // namespace

NodeHistory::NodeHistory(QString file) : m_file(std::move(file)) { Load(); }

NodeHistory& NodeHistory::Shared()
{
    auto& shared = SharedHistory();
    if (!shared)
        shared = std::make_unique<NodeHistory>(DefaultFile());
    return *shared;
}

void NodeHistory::UseSharedFile(const QString& file)
{
    // References taken from Shared earlier refer to the instance being replaced, which is
    // destroyed here.
    SharedHistory() = std::make_unique<NodeHistory>(file);
}

bool NodeHistory::IsUsableHostName(const QString& host)
{
    if (host.isEmpty() || host.size() > MaximumNameLength)
        return false;
    for (const QChar c : host)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    return true;
}

void NodeHistory::Remember(const QString& host)
{
    if (!IsUsableHostName(host))
        return;
    for (qsizetype i = 0; i < m_hosts.size(); ++i)
        if (m_hosts[i].compare(host, Qt::CaseInsensitive) == 0) {
            // An existing entry, matched without case, is removed so that the new spelling moves
            // to the front. With 20 names already kept and a new one added, the oldest one falls
            // off below.
            m_hosts.removeAt(i);
            break;
        }
    m_hosts.prepend(host);
    while (m_hosts.size() > MaximumHosts)
        m_hosts.removeLast();
    Save();
}

void NodeHistory::Load()
{
    m_hosts.clear();
    if (m_file.isEmpty())
        return;
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QByteArray content = file.read(ReadLimit);
    for (const QByteArray& line : content.split('\n')) {
        const QString host = QString::fromUtf8(line).trimmed();
        if (!IsUsableHostName(host) || m_hosts.contains(host, Qt::CaseInsensitive))
            continue;
        m_hosts.append(host);
        if (m_hosts.size() == MaximumHosts)
            break;
    }
}

void NodeHistory::Save() const
{
    if (m_file.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    for (const QString& host : m_hosts)
        file.write(host.toUtf8() + '\n');
    file.commit();
}

}  // namespace tagwell
