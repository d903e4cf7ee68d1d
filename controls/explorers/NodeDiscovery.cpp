/*
 * Runs the service browser as a child process with its error output discarded and reads its
 * standard output line by line as it arrives. The host field is picked out of each
 * resolved-service line, and each host is emitted once, with names compared without letter case.
 * The destructor kills a browser that is still running.
 */
#include "controls/explorers/NodeDiscovery.h"

#include <QProcess>
#include <QStandardPaths>

#include "controls/explorers/NodeHistory.h"

namespace tagwell {

namespace {
constexpr char ResolvedMark = '=';
constexpr int HostField = 6;
}  // namespace

NodeDiscovery::NodeDiscovery(QObject* parent) : QObject(parent) {}

NodeDiscovery::~NodeDiscovery()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->kill();
        // A zero wait does not block; the process's signals were disconnected first, so ReadOutput
        // is not called on this object while it is being destroyed.
        m_process->waitForFinished(0);
    }
}

bool NodeDiscovery::Available()
{
    return !QStandardPaths::findExecutable(BrowserProgram).isEmpty();
}

bool NodeDiscovery::Start()
{
    const QString program = QStandardPaths::findExecutable(BrowserProgram);
    // A second Start while a process exists returns false and starts nothing.
    if (program.isEmpty() || m_process)
        return false;
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyReadStandardOutput, this, &NodeDiscovery::ReadOutput);
    m_process->start(program, {"--all", "--resolve", "--parsable", "--terminate"});
    return true;
}

std::optional<QString> NodeDiscovery::HostOfLine(const QByteArray& line)
{
    if (line.isEmpty() || line.front() != ResolvedMark || line.size() > MaximumLineLength)
        return std::nullopt;
    const QList<QByteArray> fields = line.split(';');
    // A line with fewer than seven fields, for example one cut short, yields nothing.
    if (fields.size() <= HostField)
        return std::nullopt;
    const QString host = QString::fromUtf8(fields[HostField]).trimmed();
    if (!NodeHistory::IsUsableHostName(host))
        return std::nullopt;
    return host;
}

void NodeDiscovery::ReadOutput()
{
    while (m_process->canReadLine()) {
        const QByteArray line = m_process->readLine(MaximumLineLength + 1).trimmed();
        const std::optional<QString> host = HostOfLine(line);
        if (!host || m_found.contains(host->toLower()))
            continue;
        m_found.insert(host->toLower());
        emit HostFound(*host);
    }
}

}  // namespace tagwell
