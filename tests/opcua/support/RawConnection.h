#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tagwell::test {

// A plain blocking TCP connection to 127.0.0.1 for the tests of the test
// support: send bytes, receive what arrives within a time.
class RawConnection {
public:
    explicit RawConnection(uint16_t port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_fd >= 0; }
    bool send(const std::string& bytes);
    // Reads until `count` bytes arrived, the peer closed or the time ran out.
    std::string receive(size_t count, std::chrono::milliseconds timeout);
    // Whether the peer closed its side (after receive found no more bytes).
    bool peerClosed() const { return m_closed; }

    // A HEL message for the endpoint URL with 64 KiB buffers.
    static std::string hello(const std::string& endpointUrl);

private:
    int m_fd = -1;
    bool m_closed = false;
};

}  // namespace tagwell::test
