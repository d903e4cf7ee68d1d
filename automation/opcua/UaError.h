#pragma once

#include <stdexcept>
#include <string>

#include "automation/opcua/StatusCode.h"

namespace tagwell::opcua {

// The error every layer of the OPC UA client throws internally: a status code
// from the protocol's table (BadDecodingError for malformed input,
// BadTcpMessageTooLarge for an oversized chunk, ...) and a sentence that says
// what was wrong ("String of 70000 bytes does not fit in the 12 bytes left").
// It never crosses the public client API: there every failure arrives as a
// status with its text in a completion or in the connection-loss event.
class UaError : public std::runtime_error {
public:
    UaError(StatusCode status, const std::string& what) : std::runtime_error(what), m_status(status) {}

    StatusCode status() const { return m_status; }

private:
    StatusCode m_status;
};

}  // namespace tagwell::opcua
