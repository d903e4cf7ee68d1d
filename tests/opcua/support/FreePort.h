#pragma once

#include <cstdint>

namespace tagwell::test {

// A TCP port on 127.0.0.1 that was free a moment ago: the kernel picks it for
// a socket bound to port 0, which is then closed. Another program may take it
// in between; callers that start a server on it retry with a new port when
// the server cannot listen. 0 when no socket could be bound.
class FreePort {
public:
    static uint16_t pick();
};

}  // namespace tagwell::test
