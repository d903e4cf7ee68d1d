#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tagwell::test {

// A TCP relay on 127.0.0.1 between a client and a server: it listens on a
// free port and passes the bytes of every connection it accepts to and from
// a new connection to the target port, on a thread of its own. cut() breaks
// every connection that stands (both sockets are reset) while the relay
// goes on listening: a short network drop for the client, while the server
// stays up. The destructor closes everything and joins the thread.
class TcpRelay {
public:
    explicit TcpRelay(uint16_t targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    // 0 when the relay could not listen.
    uint16_t port() const { return m_port; }
    // Breaks every connection now; returns how many there were.
    size_t cut();
    // Connections accepted so far.
    size_t accepted() const { return m_accepted; }
    // Bytes passed from clients to the server so far.
    size_t bytesToServer() const { return m_bytesToServer; }

private:
    struct Pair {
        int client;
        int server;
    };
    void run();
    void accept();
    // Moves what one side has to the other and counts it in `moved`; false
    // when the pair ended.
    static bool pass(int from, int to, std::atomic<size_t>& moved);
    void wake();

    uint16_t m_targetPort;
    uint16_t m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_cutAsked{false};
    std::atomic<size_t> m_accepted{0};
    std::atomic<size_t> m_bytesToServer{0};
    std::atomic<size_t> m_bytesToClients{0};
    std::mutex m_mutex;  // guards m_pairs against cut()
    std::vector<Pair> m_pairs;
    std::thread m_thread;
};

}  // namespace tagwell::test
