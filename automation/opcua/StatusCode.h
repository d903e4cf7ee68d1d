/*
 * Wraps a raw 32-bit OPC UA status code with tests for its severity and for a named code, and
 * lists the named codes as integer constants. The severity tests read only the top two bits, while
 * is() and name() mask off the low 16 flag bits before comparing, so a code carrying flags still
 * matches its name. operator== instead compares all 32 bits. The implicit constructor turns the
 * plain integer constants into a StatusCode wherever one is expected.
 */
#pragma once

#include <cstdint>
#include <string>

namespace tagwell::opcua {

// An OPC UA status code: the top two bits are the severity (00 Good,
// 01 Uncertain, 10 Bad), bits 16-29 the code, the low bits flags that
// refine it (such as an overflow of a monitored item's queue).
struct StatusCode {
    // The raw value, flags included. Zero, the default, is Good with no flags.
    uint32_t code = 0;

    constexpr StatusCode() = default;
    // Not explicit, so a status constant or any uint32_t converts silently, as in StatusCode s =
    // status::BadTimeout or passing 0x800A0000 to a StatusCode parameter.
    constexpr StatusCode(uint32_t value) : code(value) {}

    // Shifting by 30 leaves just the severity bits: 0x00A50000 (GoodNoData) gives 0, so it is
    // good.
    constexpr bool isGood() const { return (code >> 30) == 0; }
    constexpr bool isUncertain() const { return (code >> 30) == 1; }
    // This covers both 10 and 11 in the top bits, so severity value 3, which has no name of its
    // own, also counts as bad. For example, 0x80340000 >> 30 is 2.
    constexpr bool isBad() const { return (code >> 30) >= 2; }
    // The code without its flag bits, for comparing with the named codes.
    constexpr uint32_t withoutFlags() const { return code & 0xFFFF0000u; }
    // Expects a flag-free constant. A value with low bits set could never match, since
    // withoutFlags() clears them on this side only.
    constexpr bool is(uint32_t named) const { return withoutFlags() == named; }

    // Compares the full value, flags included: StatusCode(0x80340400) == StatusCode(0x80340000) is
    // false, while is(status::BadNodeIdUnknown) holds for both.
    constexpr bool operator==(const StatusCode&) const = default;

    // The symbolic name ("BadNodeIdUnknown"), or "0x80AB0000" for a code
    // outside the table of names this client knows.
    std::string name() const;
};

// The codes this client produces or reacts to.
namespace status {
// Each value sets only severity and code bits, with the low 16 bits zero, so that is() and name()
// can match it.
constexpr uint32_t Good = 0x00000000;
constexpr uint32_t GoodNoData = 0x00A50000;
constexpr uint32_t GoodSubscriptionTransferred = 0x002D0000;
constexpr uint32_t Uncertain = 0x40000000;
// Bad is a bare severity with code zero, so is(status::Bad) matches only a code whose code bits
// are all zero, not every bad code; isBad() covers those.
constexpr uint32_t Bad = 0x80000000;
constexpr uint32_t BadUnexpectedError = 0x80010000;
constexpr uint32_t BadInternalError = 0x80020000;
constexpr uint32_t BadOutOfMemory = 0x80030000;
constexpr uint32_t BadResourceUnavailable = 0x80040000;
constexpr uint32_t BadCommunicationError = 0x80050000;
constexpr uint32_t BadEncodingError = 0x80060000;
constexpr uint32_t BadDecodingError = 0x80070000;
constexpr uint32_t BadEncodingLimitsExceeded = 0x80080000;
constexpr uint32_t BadUnknownResponse = 0x80090000;
constexpr uint32_t BadTimeout = 0x800A0000;
constexpr uint32_t BadServiceUnsupported = 0x800B0000;
constexpr uint32_t BadShutdown = 0x800C0000;
constexpr uint32_t BadServerNotConnected = 0x800D0000;
constexpr uint32_t BadServerHalted = 0x800E0000;
constexpr uint32_t BadNothingToDo = 0x800F0000;
constexpr uint32_t BadTooManyOperations = 0x80100000;
constexpr uint32_t BadUserAccessDenied = 0x801F0000;
constexpr uint32_t BadIdentityTokenInvalid = 0x80200000;
constexpr uint32_t BadSecurityChecksFailed = 0x80130000;
constexpr uint32_t BadSecureChannelIdInvalid = 0x80220000;
constexpr uint32_t BadSessionIdInvalid = 0x80250000;
constexpr uint32_t BadSessionClosed = 0x80260000;
constexpr uint32_t BadSessionNotActivated = 0x80270000;
constexpr uint32_t BadSubscriptionIdInvalid = 0x80280000;
constexpr uint32_t BadRequestCancelledByClient = 0x802C0000;
constexpr uint32_t BadNoCommunication = 0x80310000;
constexpr uint32_t BadWaitingForInitialData = 0x80320000;
constexpr uint32_t BadNodeIdInvalid = 0x80330000;
constexpr uint32_t BadNodeIdUnknown = 0x80340000;
constexpr uint32_t BadAttributeIdInvalid = 0x80350000;
constexpr uint32_t BadIndexRangeInvalid = 0x80360000;
constexpr uint32_t BadDataEncodingInvalid = 0x80380000;
constexpr uint32_t BadNotReadable = 0x803A0000;
constexpr uint32_t BadNotWritable = 0x803B0000;
constexpr uint32_t BadOutOfRange = 0x803C0000;
constexpr uint32_t BadMonitoringModeInvalid = 0x80410000;
constexpr uint32_t BadMonitoredItemIdInvalid = 0x80420000;
constexpr uint32_t BadMonitoredItemFilterUnsupported = 0x80440000;
constexpr uint32_t BadFilterNotAllowed = 0x80450000;
constexpr uint32_t BadContinuationPointInvalid = 0x804A0000;
constexpr uint32_t BadNoContinuationPoints = 0x804B0000;
constexpr uint32_t BadTooManySessions = 0x80560000;
constexpr uint32_t BadNoMatch = 0x806F0000;
constexpr uint32_t BadWriteNotSupported = 0x80730000;
constexpr uint32_t BadTypeMismatch = 0x80740000;
constexpr uint32_t BadTooManySubscriptions = 0x80770000;
constexpr uint32_t BadTooManyPublishRequests = 0x80780000;
constexpr uint32_t BadNoSubscription = 0x80790000;
constexpr uint32_t BadSequenceNumberUnknown = 0x807A0000;
constexpr uint32_t BadMessageNotAvailable = 0x807B0000;
constexpr uint32_t BadTcpServerTooBusy = 0x807D0000;
constexpr uint32_t BadTcpMessageTypeInvalid = 0x807E0000;
constexpr uint32_t BadTcpSecureChannelUnknown = 0x807F0000;
constexpr uint32_t BadTcpMessageTooLarge = 0x80800000;
constexpr uint32_t BadTcpInternalError = 0x80820000;
constexpr uint32_t BadTcpEndpointUrlInvalid = 0x80830000;
constexpr uint32_t BadRequestTimeout = 0x80850000;
constexpr uint32_t BadSecureChannelClosed = 0x80860000;
constexpr uint32_t BadSecureChannelTokenUnknown = 0x80870000;
constexpr uint32_t BadSequenceNumberInvalid = 0x80880000;
constexpr uint32_t BadNotConnected = 0x808A0000;
constexpr uint32_t BadDeadbandFilterInvalid = 0x808E0000;
constexpr uint32_t BadNoData = 0x809B0000;
constexpr uint32_t BadDataUnavailable = 0x809E0000;
constexpr uint32_t BadInvalidArgument = 0x80AB0000;
constexpr uint32_t BadConnectionRejected = 0x80AC0000;
constexpr uint32_t BadDisconnect = 0x80AD0000;
constexpr uint32_t BadConnectionClosed = 0x80AE0000;
constexpr uint32_t BadInvalidState = 0x80AF0000;
constexpr uint32_t BadRequestTooLarge = 0x80B80000;
constexpr uint32_t BadResponseTooLarge = 0x80B90000;
constexpr uint32_t BadProtocolVersionUnsupported = 0x80BE0000;
}  // namespace status

}  // namespace tagwell::opcua
