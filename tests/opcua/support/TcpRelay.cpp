/*
 * Relays bytes on loopback between each accepted client and a new connection to the target port,
 * all on the one thread that runs run(). The constructor creates a non-blocking wake pipe and the
 * listener before it starts that thread, and wake() writes a byte so that a blocked poll() returns
 * and sees m_stopping or m_cutAsked. m_pairs is shared between the relay thread, accept() and
 * cut() under m_mutex, and run() polls a copy of it. Pairs that end or are cut are closed with
 * RST, so the client sees a broken connection rather than an orderly end.
 */
#include "TcpRelay.h"

#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tagwell::test {

namespace {

// Size of the largest chunk that one pass() moves; the buffer lives on the relay thread's stack.
constexpr size_t BufferSize = 65536;
constexpr int Backlog = 16;

// A close that sends RST instead of FIN: the peer sees a broken connection.
void reset(int fd)
{
    // accept() passes -1 here when socket() failed.
    if (fd < 0)
        return;
    // Linger on with a zero timeout makes close() drop unsent data and send RST.
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
}

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

// If the pipe or the listener fails, no thread starts and port() stays 0; the destructor still
// copes, since the descriptors stay -1 and m_thread is not joinable.
TcpRelay::TcpRelay(uint16_t targetPort) : m_targetPort(targetPort)
{
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    const LoopbackListener::Socket listener = LoopbackListener::open(Backlog);
    m_listen = listener.fd;
    if (m_listen < 0)
        return;
    m_port = listener.port;
    m_thread = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay()
{
    // Set before wake(), so the poll that the byte ends is followed by the loop test that sees the
    // flag.
    m_stopping = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    // After the join no other thread touches m_pairs, so no lock is taken.
    for (const Pair& pair : m_pairs) {
        reset(pair.client);
        reset(pair.server);
    }
    if (m_listen >= 0)
        ::close(m_listen);
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

void TcpRelay::wake()
{
    const char byte = 1;
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], &byte, 1);
}

size_t TcpRelay::cut()
{
    size_t count = 0;
    {
        std::lock_guard lock(m_mutex);
        count = m_pairs.size();
    }
    m_cutAsked = true;
    wake();
    // The relay thread resets the sockets; wait until it has.
    while (m_cutAsked)
        std::this_thread::yield();
    return count;
}

void TcpRelay::accept()
{
    // A blocking accept, but it is only called after poll() reported the listener readable.
    const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = loopback(m_targetPort);
    // When the target cannot be reached, both sockets are reset, so the client sees its connection
    // broken at once.
    if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        reset(server);
        reset(client);
        return;
    }
    // Counted only once both legs exist.
    ++m_accepted;
    std::lock_guard lock(m_mutex);
    m_pairs.push_back({client, server});
}

bool TcpRelay::pass(int from, int to, std::atomic<size_t>& moved)
{
    char buffer[BufferSize];
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    // A return of 0 is the end of that side and ends the pair; EINTR keeps the pair for the next
    // poll.
    if (n <= 0)
        return n < 0 && errno == EINTR;
    // write() on a stream can be partial: with n = 1000 and a first write of 600, the loop writes
    // the other 400 from buffer + 600.
    for (ssize_t written = 0; written < n;) {
        const ssize_t w = ::write(to, buffer + written, size_t(n - written));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        written += w;
    }
    moved += size_t(n);
    return true;
}

void TcpRelay::run()
{
    while (!m_stopping) {
        // The cut is done here, on the relay thread, after the wake byte made poll() return.
        if (m_cutAsked) {
            std::lock_guard lock(m_mutex);
            for (const Pair& pair : m_pairs) {
                reset(pair.client);
                reset(pair.server);
            }
            m_pairs.clear();
            m_cutAsked = false;
        }
        // Slot 0 is the wake pipe and slot 1 the listener; pair i has its client at 2 + 2i and its
        // server at 3 + 2i.
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        std::vector<Pair> pairs;
        {
            std::lock_guard lock(m_mutex);
            // A copy, so that poll() does not hold the mutex that cut() and accept() take.
            pairs = m_pairs;
        }
        for (const Pair& pair : pairs) {
            fds.push_back({pair.client, POLLIN, 0});
            fds.push_back({pair.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        // The pipe is non-blocking, so the drain stops at EAGAIN; left unread, the bytes would end
        // every later poll at once.
        if (fds[0].revents) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[1].revents & POLLIN)
            accept();
        std::vector<Pair> ended;
        for (size_t i = 0; i < pairs.size(); ++i) {
            const pollfd& fromClient = fds[2 + 2 * i];
            const pollfd& fromServer = fds[3 + 2 * i];
            bool alive = true;
            // Any event, hangups and errors included, goes to pass(), whose read then returns 0 or
            // -1 and ends the pair.
            if (fromClient.revents)
                alive = pass(pairs[i].client, pairs[i].server, m_bytesToServer);
            if (alive && fromServer.revents)
                alive = pass(pairs[i].server, pairs[i].client, m_bytesToClients);
            if (!alive)
                ended.push_back(pairs[i]);
        }
        if (ended.empty())
            continue;
        std::lock_guard lock(m_mutex);
        for (const Pair& pair : ended) {
            // Erased before the reset, since closing frees the descriptor number for the next
            // accept.
            std::erase_if(m_pairs, [&pair](const Pair& p) { return p.client == pair.client; });
            reset(pair.client);
            reset(pair.server);
        }
    }
}

}  // namespace tagwell::test
