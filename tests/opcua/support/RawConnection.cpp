/*
 * Connects a blocking TCP socket to a port on the loopback address, then sends and receives raw
 * bytes over it. The constructor leaves `m_fd` at -1 when the socket cannot be made or connected,
 * and `send` and `receive` then do nothing. `receive` sets `m_closed` once the peer ends the
 * stream. `hello` builds a HEL message to send first.
 */
#include "RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tagwell::test {

namespace {
// Appends the value little-endian, low byte first, as OPC UA binary encodes a UInt32: 65536 gives
// 00 00 01 00.
void put32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}
}  // namespace

RawConnection::RawConnection(uint16_t port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // On a failed connect the socket is closed and `m_fd` reset, so `connected()` reports false.
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

RawConnection::~RawConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RawConnection::send(const std::string& bytes)
{
    size_t sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    // False when there was never a socket; true for empty bytes on a connected one.
    return m_fd >= 0;
}

std::string RawConnection::receive(size_t count, std::chrono::milliseconds timeout)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (m_fd >= 0 && got.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is recomputed on each pass, so the timeout bounds the whole call, not each
        // poll.
        if (left.count() <= 0)
            break;
        pollfd fd{m_fd, POLLIN, 0};
        // A poll that times out or fails goes round again; the deadline check above ends the loop.
        if (::poll(&fd, 1, int(left.count())) <= 0)
            continue;
        // Reads at most what is still missing, so no bytes past `count` are taken from the socket.
        const ssize_t n = ::recv(m_fd, buffer, std::min(sizeof buffer, count - got.size()), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed its side; an error ends the read the same way.
        if (n <= 0) {
            m_closed = true;
            break;
        }
        got.append(buffer, size_t(n));
    }
    return got;
}

std::string RawConnection::hello(const std::string& endpointUrl)
{
    std::string body;
    put32(body, 0);        // protocol version
    put32(body, 65536);    // receive buffer
    put32(body, 65536);    // send buffer
    put32(body, 0);        // max message size: no limit
    put32(body, 0);        // max chunk count: no limit
    put32(body, uint32_t(endpointUrl.size()));
    body += endpointUrl;
    std::string message = "HELF";
    // The stated size counts the 8-byte header, "HELF" and the size itself: with a 30-byte URL the
    // body is 24 + 30 = 54 bytes and the size is 62.
    put32(message, uint32_t(8 + body.size()));
    return message + body;
}

}  // namespace tagwell::test
