/*
 * Runs a fake server on a loopback port that plays a scripted list of steps on each connection.
 * The constructor makes a wake pipe and a listener, then starts a thread in `serve`. That thread
 * accepts one connection at a time, and `play` walks the script on it. `receive` polls both the
 * client socket and the wake pipe, so the destructor can end a blocked step by writing one byte.
 * The connection and byte counters are atomics read from the test thread.
 */
#include "ScriptedTcpPeer.h"

#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace tagwell::test {

namespace {

// 3 bytes of message type, 1 chunk-type byte and a 4-byte little-endian size.
constexpr size_t HeaderSize = 8;
// A client's first message is small (HEL with a URL); more than this is no
// message this peer waits for.
constexpr size_t LargestAwaitedMessage = 1 << 20;
constexpr int PollMillis = 50;
constexpr int Backlog = 8;

void put32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

// Little-endian UInt32 at `at`; needs four bytes there. Bytes 1C 00 00 00 give 28.
uint32_t get32(const std::string& in, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uint8_t(in[at + size_t(i)]);
    return value;
}

// Takes three characters of `type`, marks the chunk final with 'F', then adds the size, which
// includes these 8 bytes.
std::string header(const char* type, uint32_t size)
{
    std::string out(type, 3);
    out.push_back('F');
    put32(out, size);
    return out;
}

bool sendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

}  // namespace

// The body is five UInt32s, 20 bytes, so the ACK states and has 28 bytes.
std::string ScriptedTcpPeer::ackMessage(uint32_t bufferSize, uint32_t maxMessageSize, uint32_t maxChunkCount)
{
    std::string body;
    put32(body, 0);  // protocol version
    put32(body, bufferSize);
    put32(body, bufferSize);
    put32(body, maxMessageSize);
    put32(body, maxChunkCount);
    return header("ACK", uint32_t(HeaderSize + body.size())) + body;
}

ScriptedTcpPeer::Script ScriptedTcpPeer::garbage()
{
    return {{Step::WaitMessage}, {Step::Send, "this is no OPC UA message at all\r\n\x01\x02\x03\xff"}, {Step::Hold}};
}

ScriptedTcpPeer::Script ScriptedTcpPeer::truncatedFrame()
{
    // Keeps the 8-byte header and the protocol version: 12 of the 28 bytes the header states.
    return {{Step::WaitMessage}, {Step::Send, ackMessage().substr(0, 12)}, {Step::Hold}};
}

ScriptedTcpPeer::Script ScriptedTcpPeer::oversizedChunk()
{
    return {{Step::WaitMessage}, {Step::Send, header("ACK", 0x80000000u) + std::string(16, '\0')}, {Step::Hold}};
}

ScriptedTcpPeer::Script ScriptedTcpPeer::closeMidMessage()
{
    const std::string ack = ackMessage();
    // A default ACK is 28 bytes, so 14 are sent before the Close step returns and `serve` closes
    // the socket.
    return {{Step::WaitMessage}, {Step::Send, ack.substr(0, ack.size() / 2)}, {Step::Close}};
}

ScriptedTcpPeer::Script ScriptedTcpPeer::silent() { return {{Step::Hold}}; }

ScriptedTcpPeer::Script ScriptedTcpPeer::acknowledge()
{
    return {{Step::WaitMessage}, {Step::Send, ackMessage()},
            {Step::WaitMessage}, {Step::Send, header("OPN", 20) + "not a channel"}, {Step::Hold}};
}

ScriptedTcpPeer::ScriptedTcpPeer(Script script) : m_script(std::move(script))
{
    // If the pipe or the listener fails, no thread starts and `port()` stays 0.
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        return;
    const LoopbackListener::Socket listener = LoopbackListener::open(Backlog);
    m_listener = listener.fd;
    if (m_listener < 0)
        return;
    m_port = listener.port;
    // Started last, after the listener, pipe and port are set, since `serve` uses them at once.
    m_thread = std::thread([this] { serve(); });
}

ScriptedTcpPeer::~ScriptedTcpPeer()
{
    // The pipe byte is never read, so it stays readable and every poll in `serve` and `receive`
    // returns from then on, which lets `join` finish even while a connection is held.
    m_stopping = true;
    if (m_wake[1] >= 0) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &stop, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    // Closed only after the join, so the thread never polls a closed descriptor.
    for (int fd : {m_listener, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

std::string ScriptedTcpPeer::endpointUrl() const
{
    return "opc.tcp://127.0.0.1:" + std::to_string(m_port) + "/bad";
}

// One thread serves every connection in turn: the tests open one at a time.
void ScriptedTcpPeer::serve()
{
    while (!m_stopping) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // With no timeout, only a client or the wake pipe ends the wait.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Counted before the script plays, so a held connection already shows in `connections()`.
        ++m_connections;
        play(fd);
        ::close(fd);
    }
}

// Waits for `count` bytes from the client; false when the client closed or
// the peer is stopping.
bool ScriptedTcpPeer::receive(int fd, size_t count, std::string& into)
{
    char buffer[4096];
    while (into.size() < count) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return false;
        if (fds[1].revents)
            return false;
        // A hangup or error goes on to recv, which then returns 0 or -1 and ends the wait.
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // `into` may already hold bytes: for a HEL stating 60 bytes, the header read leaves 8 and
        // the second call reads the other 52.
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - into.size()), 0);
        if (n <= 0)
            return false;
        m_received += size_t(n);
        into.append(buffer, size_t(n));
    }
    return true;
}

void ScriptedTcpPeer::play(int fd)
{
    for (const Step& step : m_script) {
        std::string got;
        switch (step.kind) {
        case Step::WaitBytes:
            if (!receive(fd, step.count, got))
                return;
            break;
        case Step::WaitMessage: {
            if (!receive(fd, HeaderSize, got))
                return;
            const size_t size = get32(got, 4);
            // A stated size below 8 or above 1 MiB ends the connection without reading more.
            if (size < HeaderSize || size > LargestAwaitedMessage || !receive(fd, size, got))
                return;
            break;
        }
        case Step::Send:
            if (!sendAll(fd, step.bytes))
                return;
            break;
        case Step::Close:
            return;
        case Step::Hold: {
            // Swallow whatever the client sends until it closes or the peer stops.
            std::string sink;
            // Each call waits for 4096 more bytes than `sink` holds. After a full batch it clears
            // `sink` and waits again, until the client closes or the peer stops.
            while (receive(fd, sink.size() + 4096, sink))
                sink.clear();
            return;
        }
        }
    }
}

}  // namespace tagwell::test
