#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tagwell::test {

// A TCP server on 127.0.0.1 that misbehaves as a test tells it to, for tests
// of how a client copes with a bad peer. It listens on a free port, accepts
// every connection and plays its script on each, in its own thread.
//
// A script is a list of steps: wait for a number of bytes from the client
// (or for the client's first whole message: an 8-byte header and the size it
// states), send bytes, close, or hold the connection open and silent until
// the peer is destroyed. The ready-made scripts answer a client's HEL with:
//   garbage()          bytes that are no OPC UA message, then hold
//   truncatedFrame()   an ACK header that announces 28 bytes, 12 of them, then hold
//   oversizedChunk()   a header that announces a chunk of 2 GiB, a few bytes, then hold
//   closeMidMessage()  the first half of a proper ACK, then close
//   silent()           nothing at all (holds the connection)
//   acknowledge()      a proper ACK, then garbage in place of the OPN answer
// The destructor closes every connection and joins the thread.
class ScriptedTcpPeer {
public:
    struct Step {
        enum Kind { WaitBytes, WaitMessage, Send, Close, Hold };
        Step(Kind k, std::string b = {}, size_t n = 0) : kind(k), bytes(std::move(b)), count(n) {}
        Kind kind;
        std::string bytes;  // Send
        size_t count;       // WaitBytes
    };
    using Script = std::vector<Step>;

    static Script garbage();
    static Script truncatedFrame();
    static Script oversizedChunk();
    static Script closeMidMessage();
    static Script silent();
    static Script acknowledge();

    // A proper ACK with the given limits (receive/send buffer sizes, max
    // message size, max chunk count).
    static std::string ackMessage(uint32_t bufferSize = 65536, uint32_t maxMessageSize = 0,
                                  uint32_t maxChunkCount = 0);

    explicit ScriptedTcpPeer(Script script);
    ~ScriptedTcpPeer();
    ScriptedTcpPeer(const ScriptedTcpPeer&) = delete;
    ScriptedTcpPeer& operator=(const ScriptedTcpPeer&) = delete;

    // 0 when no socket could be bound (the test fails on it).
    uint16_t port() const { return m_port; }
    std::string endpointUrl() const;
    // How many connections were accepted, and how many bytes all clients sent.
    int connections() const { return m_connections.load(); }
    size_t bytesReceived() const { return m_received.load(); }

private:
    void serve();
    void play(int fd);
    bool receive(int fd, size_t count, std::string& into);

    Script m_script;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};  // written to stop the thread
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<int> m_connections{0};
    std::atomic<size_t> m_received{0};
    std::atomic<bool> m_stopping{false};
};

}  // namespace tagwell::test
