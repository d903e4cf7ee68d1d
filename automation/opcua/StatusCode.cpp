/*
 * Turns a status code into text. A fixed table pairs named codes with their spelling, and
 * StatusCode::name scans it with the flag bits masked off. A code the table lacks comes out as
 * hexadecimal, so a caller always gets a printable string.
 */
#include "automation/opcua/StatusCode.h"

#include <cstdio>
#include <utility>

namespace tagwell::opcua {

namespace {
// Every value here has zero low 16 bits, because name() compares against withoutFlags(). The
// search is linear, so entry order does not change the result while no value appears twice. A code
// added to the status namespace is shown by name only once it is also listed here.
constexpr std::pair<uint32_t, const char*> Names[] = {
    {status::Good, "Good"},
    {status::GoodNoData, "GoodNoData"},
    {status::GoodSubscriptionTransferred, "GoodSubscriptionTransferred"},
    {status::Uncertain, "Uncertain"},
    {status::Bad, "Bad"},
    {status::BadUnexpectedError, "BadUnexpectedError"},
    {status::BadInternalError, "BadInternalError"},
    {status::BadOutOfMemory, "BadOutOfMemory"},
    {status::BadResourceUnavailable, "BadResourceUnavailable"},
    {status::BadCommunicationError, "BadCommunicationError"},
    {status::BadEncodingError, "BadEncodingError"},
    {status::BadDecodingError, "BadDecodingError"},
    {status::BadEncodingLimitsExceeded, "BadEncodingLimitsExceeded"},
    {status::BadUnknownResponse, "BadUnknownResponse"},
    {status::BadTimeout, "BadTimeout"},
    {status::BadServiceUnsupported, "BadServiceUnsupported"},
    {status::BadShutdown, "BadShutdown"},
    {status::BadServerNotConnected, "BadServerNotConnected"},
    {status::BadServerHalted, "BadServerHalted"},
    {status::BadNothingToDo, "BadNothingToDo"},
    {status::BadTooManyOperations, "BadTooManyOperations"},
    {status::BadUserAccessDenied, "BadUserAccessDenied"},
    {status::BadIdentityTokenInvalid, "BadIdentityTokenInvalid"},
    {status::BadSecurityChecksFailed, "BadSecurityChecksFailed"},
    {status::BadSecureChannelIdInvalid, "BadSecureChannelIdInvalid"},
    {status::BadSessionIdInvalid, "BadSessionIdInvalid"},
    {status::BadSessionClosed, "BadSessionClosed"},
    {status::BadSessionNotActivated, "BadSessionNotActivated"},
    {status::BadSubscriptionIdInvalid, "BadSubscriptionIdInvalid"},
    {status::BadRequestCancelledByClient, "BadRequestCancelledByClient"},
    {status::BadNoCommunication, "BadNoCommunication"},
    {status::BadWaitingForInitialData, "BadWaitingForInitialData"},
    {status::BadNodeIdInvalid, "BadNodeIdInvalid"},
    {status::BadNodeIdUnknown, "BadNodeIdUnknown"},
    {status::BadAttributeIdInvalid, "BadAttributeIdInvalid"},
    {status::BadIndexRangeInvalid, "BadIndexRangeInvalid"},
    {status::BadDataEncodingInvalid, "BadDataEncodingInvalid"},
    {status::BadNotReadable, "BadNotReadable"},
    {status::BadNotWritable, "BadNotWritable"},
    {status::BadOutOfRange, "BadOutOfRange"},
    {status::BadMonitoringModeInvalid, "BadMonitoringModeInvalid"},
    {status::BadMonitoredItemIdInvalid, "BadMonitoredItemIdInvalid"},
    {status::BadMonitoredItemFilterUnsupported, "BadMonitoredItemFilterUnsupported"},
    {status::BadFilterNotAllowed, "BadFilterNotAllowed"},
    {status::BadContinuationPointInvalid, "BadContinuationPointInvalid"},
    {status::BadNoContinuationPoints, "BadNoContinuationPoints"},
    {status::BadTooManySessions, "BadTooManySessions"},
    {status::BadNoMatch, "BadNoMatch"},
    {status::BadWriteNotSupported, "BadWriteNotSupported"},
    {status::BadTypeMismatch, "BadTypeMismatch"},
    {status::BadTooManySubscriptions, "BadTooManySubscriptions"},
    {status::BadTooManyPublishRequests, "BadTooManyPublishRequests"},
    {status::BadNoSubscription, "BadNoSubscription"},
    {status::BadSequenceNumberUnknown, "BadSequenceNumberUnknown"},
    {status::BadMessageNotAvailable, "BadMessageNotAvailable"},
    {status::BadTcpServerTooBusy, "BadTcpServerTooBusy"},
    {status::BadTcpMessageTypeInvalid, "BadTcpMessageTypeInvalid"},
    {status::BadTcpSecureChannelUnknown, "BadTcpSecureChannelUnknown"},
    {status::BadTcpMessageTooLarge, "BadTcpMessageTooLarge"},
    {status::BadTcpInternalError, "BadTcpInternalError"},
    {status::BadTcpEndpointUrlInvalid, "BadTcpEndpointUrlInvalid"},
    {status::BadRequestTimeout, "BadRequestTimeout"},
    {status::BadSecureChannelClosed, "BadSecureChannelClosed"},
    {status::BadSecureChannelTokenUnknown, "BadSecureChannelTokenUnknown"},
    {status::BadSequenceNumberInvalid, "BadSequenceNumberInvalid"},
    {status::BadNotConnected, "BadNotConnected"},
    {status::BadDeadbandFilterInvalid, "BadDeadbandFilterInvalid"},
    {status::BadNoData, "BadNoData"},
    {status::BadDataUnavailable, "BadDataUnavailable"},
    {status::BadInvalidArgument, "BadInvalidArgument"},
    {status::BadConnectionRejected, "BadConnectionRejected"},
    {status::BadDisconnect, "BadDisconnect"},
    {status::BadConnectionClosed, "BadConnectionClosed"},
    {status::BadInvalidState, "BadInvalidState"},
    {status::BadRequestTooLarge, "BadRequestTooLarge"},
    {status::BadResponseTooLarge, "BadResponseTooLarge"},
    {status::BadProtocolVersionUnsupported, "BadProtocolVersionUnsupported"},
};
}  // namespace

std::string StatusCode::name() const
{
    // This is a linear scan over 77 entries, paid each time a code is turned into text. The
    // severity tests and is() never touch this table.
    for (const auto& [value, text] : Names) {
        // Flags play no part in the match. 0x80340400 masks to 0x80340000 and yields
        // BadNodeIdUnknown, and a Good code with flags set, such as 0x00000400, yields Good.
        if (value == withoutFlags())
            return text;
    }
    // Sixteen bytes hold "0x", eight hex digits and the terminator (11 characters), so snprintf
    // never truncates.
    char hex[16];
    // The fallback prints the whole code, flags included, so 0x80FF0012 matches nothing and comes
    // out as "0x80FF0012", with its low bits kept.
    std::snprintf(hex, sizeof hex, "0x%08X", code);
    // The char array is copied into the returned std::string, so nothing refers to the local
    // buffer after the call.
    return hex;
}

}  // namespace tagwell::opcua
