#pragma once

#include <cstdint>

namespace tagwell::test {

// A TCP socket listening on 127.0.0.1 at a port the kernel picks, for the
// test peers that stand in for a server.
class LoopbackListener {
public:
    struct Socket {
        int fd = -1;  // -1 when no socket could be made to listen
        uint16_t port = 0;
    };
    static Socket open(int backlog);
};

}  // namespace tagwell::test
