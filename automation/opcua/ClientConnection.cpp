/*
 * Runs one OPC UA client connection on a thread of its own. It resolves and connects a
 * non-blocking TCP socket, sends Hello, opens a secure channel once the server acknowledges, and
 * then moves queued requests out and responses in until it is stopped, closed or fails. Other
 * threads reach it only through send, close and stop, which change shared state (the queue under
 * m_mutex) and write to the eventfd so that poll wakes. The network thread owns the socket, m_out
 * and the channel. finish reports at most one final outcome, and the channel token is renewed
 * after 75% of its lifetime.
 */
#include "automation/opcua/ClientConnection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "automation/opcua/BinaryDecoder.h"
#include "automation/opcua/UaError.h"

namespace tagwell::opcua {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A message larger than this arrives over several recv calls, each one passed to
// m_channel.receive.
constexpr size_t ReadBufferSize = 65536;
// Renew the token when this share of its lifetime has passed.
constexpr int RenewalPercent = 75;

// Gives a poll timeout: a passed deadline becomes 0, and anything longer is capped at 60 s, so a
// distant renewal is waited out in slices of at most 60 s.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 60'000));
}

// Wall-clock time is used only for the request header's timestamp; every deadline uses the steady
// clock.
DateTime wallClockNow()
{
    const auto ms = std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    return DateTime::fromUnixMilliseconds(ms.count());
}

std::string errnoText(int error) { return std::strerror(error); }

}  // namespace

// The eventfd is non-blocking, so draining it in loop never stalls the thread.
ClientConnection::ClientConnection(Settings settings, Handlers handlers)
    : m_settings(settings), m_handlers(std::move(handlers)), m_channel(settings.limits),
      m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

// stop joins the thread first, so the eventfd is closed only once nothing polls it.
ClientConnection::~ClientConnection()
{
    stop();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

// start must be called at most once, because assigning over a joinable std::thread terminates the
// program.
void ClientConnection::start(const EndpointUrl& url, std::string endpointUrlText)
{
    m_thread = std::thread([this, url, text = std::move(endpointUrlText)] { run(url, text); });
}

void ClientConnection::wake()
{
    const uint64_t one = 1;
    // Raises the eventfd counter, which makes poll report it readable until loop reads it back.
    [[maybe_unused]] ssize_t ignored = ::write(m_wakeFd, &one, sizeof one);
}

void ClientConnection::send(uint32_t requestId, std::string body)
{
    {
        std::lock_guard lock(m_mutex);
        // Queued requests stay in the queue until the channel is open, since loop calls flushQueue
        // only then.
        m_queue.push_back(Outgoing{requestId, std::move(body), false});
    }
    wake();
}

void ClientConnection::close(std::string closeBody)
{
    {
        std::lock_guard lock(m_mutex);
        // A close entry ends flushQueue at that point, so requests queued after it are never sent.
        m_queue.push_back(Outgoing{0, std::move(closeBody), true});
    }
    wake();
}

void ClientConnection::stop()
{
    // Setting m_ended keeps finish silent for a shutdown the caller asked for; the wake makes poll
    // return so the loop sees m_stopping.
    m_stopping = true;
    m_ended = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    // The socket is closed only after the join, because the thread uses it until it exits.
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

TransportLimits ClientConnection::sendLimits() const
{
    std::lock_guard lock(m_mutex);
    return m_sendLimits;
}

void ClientConnection::finish(StatusCode status, const std::string& reason)
{
    // exchange lets only the first caller report. A failure before the channel opened goes to
    // opened with a bad status, and one after it goes to lost.
    if (m_ended.exchange(true))
        return;
    if (m_closing)
        return;
    if (m_open)
        m_handlers.lost(status, reason);
    else
        m_handlers.opened(status, reason);
}

void ClientConnection::run(EndpointUrl url, std::string endpointUrlText)
{
    // One deadline covers resolving, connecting and the Hello/Open exchange; loop uses it until
    // m_open is set.
    const Clock::time_point deadline = Clock::now() + m_settings.connectTimeout;
    if (!connectSocket(url, deadline)) {
        m_finished = true;
        return;
    }
    // Hello is the first data in m_out, and loop writes it out.
    m_out = m_channel.hello(endpointUrlText);
    loop(url.host + ":" + std::to_string(url.port), deadline);
    // Only shutdown here; stop closes the descriptor after the join.
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
    m_finished = true;
}

bool ClientConnection::connectSocket(const EndpointUrl& url, Clock::time_point deadline)
{
    const std::string where = url.host + ":" + std::to_string(url.port);
    addrinfo hints{};
    // AF_UNSPEC returns IPv4 and IPv6 addresses, which are tried in order until one connects.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(url.host.c_str(), std::to_string(url.port).c_str(), &hints, &found);
    if (resolved != 0) {
        finish(StatusCode(status::BadTcpEndpointUrlInvalid),
               "The host '" + url.host + "' is not known (" + ::gai_strerror(resolved) + ")");
        return false;
    }
    std::string failure = "no address";
    StatusCode failureStatus(status::BadConnectionRejected);
    for (addrinfo* a = found; a && !m_stopping; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            failure = errnoText(errno);
            continue;
        }
        int error = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            // A non-blocking connect finishes later: the result comes from SO_ERROR. A wake or the
            // shared deadline running out counts as ETIMEDOUT, so later addresses only get the
            // time that is left.
            if (error == EINPROGRESS) {
                pollfd fds[2] = {{fd, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
                const int ready = ::poll(fds, 2, millisecondsUntil(deadline));
                socklen_t length = sizeof error;
                if (ready > 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)))
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                else
                    error = ETIMEDOUT;
            }
        }
        if (error == 0) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            m_socket = fd;
            ::freeaddrinfo(found);
            return true;
        }
        ::close(fd);
        failure = errnoText(error);
        // The status stays BadTimeout once any address has timed out, while the text names the
        // last error.
        if (error == ETIMEDOUT)
            failureStatus = StatusCode(status::BadTimeout);
    }
    ::freeaddrinfo(found);
    finish(failureStatus, "Could not connect to " + where + ": " + failure);
    return false;
}

void ClientConnection::sendOpen(bool renew)
{
    RequestHeader header;
    header.timestamp = wallClockNow();
    // Open and close requests share m_nextOpenRequestId as both their request handle and their
    // channel request id.
    header.requestHandle = m_nextOpenRequestId;
    header.timeoutHint = uint32_t(m_settings.connectTimeout.count());
    const std::string body = ServiceCodec::openSecureChannel(header, renew, m_settings.channelLifetime);
    m_out += m_channel.open(m_nextOpenRequestId++, body);
    // No second renewal until this one is answered.
    m_renewAt = Clock::now() + std::chrono::hours(24);
}

bool ClientConnection::flushQueue()
{
    // The swap happens under the lock and encoding happens outside it, so send and close never
    // wait on encoding.
    std::deque<Outgoing> queue;
    {
        std::lock_guard lock(m_mutex);
        queue.swap(m_queue);
    }
    for (Outgoing& outgoing : queue) {
        if (outgoing.isClose) {
            m_out += m_channel.close(m_nextOpenRequestId++, outgoing.body);
            m_closing = true;
            m_ended = true;  // closed on request: no handler follows
            m_closeDeadline = Clock::now() + CloseTimeout;
            return false;
        }
        try {
            for (const std::string& chunk : m_channel.message(outgoing.requestId, outgoing.body))
                m_out += chunk;
        } catch (const UaError& e) {
            // A request that cannot be encoded fails on its own, and the rest of the batch still
            // goes out.
            if (!m_stopping)
                m_handlers.requestFailed(outgoing.requestId, e.status(), e.what());
        }
    }
    return true;
}

bool ClientConnection::writeOut()
{
    while (!m_out.empty()) {
        // MSG_NOSIGNAL turns a reset peer into an EPIPE error instead of a SIGPIPE. After a
        // partial send, only the sent bytes are erased.
        const ssize_t sent = ::send(m_socket, m_out.data(), m_out.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            if (errno == EINTR)
                continue;
            finish(StatusCode(status::BadConnectionClosed), "Sending to the server failed: " + errnoText(errno));
            return false;
        }
        m_out.erase(0, size_t(sent));
    }
    return true;
}

void ClientConnection::loop(const std::string& where, Clock::time_point deadline)
{
    std::string readBuffer(ReadBufferSize, '\0');
    std::vector<SecureChannel::Event> events;
    // While closing the loop keeps running even though m_ended is set, so that the close message
    // can be written.
    while (!m_stopping && (!m_ended || m_closing)) {
        if (m_open && !m_closing)
            flushQueue();
        if (!writeOut())
            return;
        // Closing ends once the close message is fully written or CloseTimeout has passed.
        if (m_closing && (m_out.empty() || Clock::now() >= m_closeDeadline))
            return;
        int timeout;
        if (m_closing) {
            timeout = millisecondsUntil(m_closeDeadline);
        } else if (!m_open) {
            timeout = millisecondsUntil(deadline);
            if (timeout == 0) {
                finish(StatusCode(status::BadTimeout),
                       "No answer from " + where + " within " + std::to_string(m_settings.connectTimeout.count()) +
                           " ms");
                return;
            }
        } else {
            // When a renewal is due, the loop sends it and starts over, so it is written before
            // any waiting.
            timeout = millisecondsUntil(m_renewAt);
            if (timeout == 0) {
                sendOpen(true);
                continue;
            }
        }
        // POLLOUT is asked for only while bytes are pending; otherwise a writable socket would
        // make poll return at once.
        pollfd fds[2] = {{m_socket, short(POLLIN | (m_out.empty() ? 0 : POLLOUT)), 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0) {
            if (errno == EINTR)
                continue;
            finish(StatusCode(status::BadInternalError), "Waiting for the network failed: " + errnoText(errno));
            return;
        }
        // Draining the counter lets the next poll block again.
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t ignored = ::read(m_wakeFd, &count, sizeof count);
        }
        // A turn that was only a wake or only writability goes back to the top to flush and write.
        if (!(fds[0].revents & (POLLIN | POLLERR | POLLHUP)))
            continue;
        const ssize_t received = ::recv(m_socket, readBuffer.data(), readBuffer.size(), 0);
        if (received == 0) {
            finish(StatusCode(status::BadConnectionClosed), "The server closed the connection");
            return;
        }
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            finish(StatusCode(status::BadConnectionClosed), "Receiving from the server failed: " + errnoText(errno));
            return;
        }
        events.clear();
        try {
            // A UaError from decoding or from handling the events ends the connection with its
            // status.
            m_channel.receive(std::string_view(readBuffer.data(), size_t(received)), events);
            handleEvents(events);
        } catch (const UaError& e) {
            finish(e.status(), e.what());
            return;
        }
    }
}

void ClientConnection::handleEvents(std::vector<SecureChannel::Event>& events)
{
    using Kind = SecureChannel::Event::Kind;
    for (SecureChannel::Event& event : events) {
        // Once finish has run, for example after an Error event, the rest of the batch is dropped.
        if (m_ended)
            return;
        switch (event.kind) {
        case Kind::Acknowledged: {
            // Only this assignment is locked, because sendLimits() reads m_sendLimits from other
            // threads.
            std::lock_guard lock(m_mutex);
            m_sendLimits = m_channel.sendLimits();
        }
            sendOpen(false);
            break;
        case Kind::Error:
            finish(event.status, "The server reported " + event.status.name() +
                                     (event.reason.empty() ? std::string() : ": " + event.reason));
            return;
        case Kind::Opened:
            handleOpened(event.body);
            break;
        case Kind::Response:
            if (!m_stopping)
                m_handlers.response(event.requestId, event.body);
            break;
        case Kind::Failed:
            if (!m_stopping)
                m_handlers.requestFailed(event.requestId, event.status, event.reason);
            break;
        }
    }
}

void ClientConnection::handleOpened(const std::string& body)
{
    BinaryDecoder d(body);
    // A refused channel throws, and loop's catch turns that into finish.
    const ResponseHeader header = ServiceCodec::readResponseStart(d, typeids::OpenSecureChannelResponse);
    if (header.serviceResult.isBad())
        throw UaError(header.serviceResult,
                      "The server refused the secure channel: " + header.serviceResult.name());
    SecurityToken token = ServiceCodec::readOpenSecureChannel(d);
    // A revised lifetime of 0 falls back to the requested one. For 600000 ms, renewal comes after
    // 600000 × 75 / 100 = 450000 ms, computed in 64 bits so the product cannot overflow.
    const uint32_t lifetime = token.revisedLifetime ? token.revisedLifetime : m_settings.channelLifetime;
    m_channel.setToken(token);
    m_renewAt = Clock::now() + milliseconds(uint64_t(lifetime) * RenewalPercent / 100);
    // Renewal answers also arrive as Opened, but only the first one reports opened.
    if (!m_open) {
        m_open = true;
        m_handlers.opened(StatusCode(), std::string());
    }
}

}  // namespace tagwell::opcua
