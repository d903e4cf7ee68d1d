#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

class QProcess;

namespace tagwell {

// Finds computers on the local network where the desktop offers a way to:
// the zero-configuration service browser ("avahi-browse") when it is
// installed. Without it Start does nothing and nothing is said.
//
// The browser runs as a separate program and is read as its output arrives,
// so the window never waits for the network. Each host is announced once.
class NodeDiscovery : public QObject {
    Q_OBJECT
public:
    static constexpr const char* BrowserProgram = "avahi-browse";
    static constexpr int MaximumLineLength = 4096;

    explicit NodeDiscovery(QObject* parent = nullptr);
    ~NodeDiscovery() override;

    // Whether the desktop offers network discovery.
    static bool Available();
    // Starts looking; false when discovery is not available.
    bool Start();

    // The host name of one line of the browser's parsable output (a resolved
    // service: "=;interface;protocol;name;type;domain;host;address;port;..."),
    // nothing for any other line.
    static std::optional<QString> HostOfLine(const QByteArray& line);

signals:
    void HostFound(const QString& host);

private:
    void ReadOutput();

    QProcess* m_process = nullptr;
    QSet<QString> m_found;
};

}  // namespace tagwell
