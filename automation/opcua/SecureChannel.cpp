/*
 * Builds the binary chunks this client sends (HEL, OPN, MSG, CLO) and turns the byte stream it
 * receives into events, with no I/O of its own. `receive` holds bytes in `m_buffer` until a whole
 * chunk is present and passes each chunk to `handleChunk`. That function accepts ACK or ERR first;
 * after ACK it accepts OPN and MSG, checking each against the token's channel id and the receive
 * sequence counter. MSG chunks are joined per request id in `m_partials`. The send and receive
 * sequence counters are kept apart, and both wrap near UInt32 max. Broken framing throws UaError
 * through `protocolError`, while a response over our own limits fails only its own request.
 */
#include "automation/opcua/SecureChannel.h"

#include <algorithm>

#include "automation/opcua/BinaryDecoder.h"
#include "automation/opcua/BinaryEncoder.h"
#include "automation/opcua/UaError.h"

namespace tagwell::opcua {

namespace {

// Sent in HEL as the transport protocol version; the version that comes back in ACK is read and
// ignored.
constexpr uint32_t ProtocolVersion = 0;
// Chunk sequence numbers without security: they wrap only once they are
// greater than UInt32 max - 1024, and the first number after the wrap is
// below 1024. We wrap at the first number past the limit, to 1. A peer that
// wraps right after reaching the limit itself is accepted too.
constexpr uint32_t WrapAbove = 4294966271u;
// `nextSequenceNumber` moves to this value once the counter is above WrapAbove, so the numbers
// sent run 4294966271, 4294966272, 1, 2 and so on.
constexpr uint32_t FirstAfterWrap = 1;
// After a received number at or above WrapAbove, `checkSequence` accepts any number below this.
// For example, 4294966271 followed by 5 passes, but 4294966270 followed by 5 throws.
constexpr uint32_t WrappedBelow = 1024;
// Messages assembled at once; more means a peer that never finishes them.
constexpr size_t MaxPartialMessages = 256;
// The body of an abort chunk is decoded as a status and a reason only when it has at least this
// many bytes. A shorter body keeps the default BadCommunicationError.
constexpr size_t AbortBodyMinimum = 8;

// Puts byte at+i into bits 8*i, so the bytes 10 00 00 00 give 16. There is no bounds check: each
// caller first makes sure at+4 is within the view.
uint32_t littleEndian32(std::string_view bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return v;
}

// Every framing violation leaves through here as a UaError carrying a status code, so the caller
// can treat the connection as unusable.
[[noreturn]] void protocolError(uint32_t status, const std::string& why) { throw UaError(status, why); }

// A limit of 0 means no limit, so error texts show "no limit" instead of 0.
std::string limitText(uint32_t limit) { return limit ? std::to_string(limit) : std::string("no limit"); }

}  // namespace

// Buffer sizes below MinimumBufferSize are raised to it, so a receiveBufferSize of 1000 becomes
// 8192. maxMessageSize and maxChunkCount are kept as given, and 0 there still means no limit.
SecureChannel::SecureChannel(TransportLimits ours) : m_ours(ours)
{
    m_ours.receiveBufferSize = std::max(m_ours.receiveBufferSize, TransportLimits::MinimumBufferSize);
    m_ours.sendBufferSize = std::max(m_ours.sendBufferSize, TransportLimits::MinimumBufferSize);
}

// Lays out the 8-byte chunk header: three type letters, the chunk kind ('F' final, 'C' continued)
// and the total chunk size including this header.
std::string SecureChannel::chunkHeader(const char* type, char chunkType, size_t size) const
{
    BinaryEncoder e(ChunkHeaderSize);
    e.writeRaw(std::string_view(type, 3));
    e.writeByte(uint8_t(chunkType));
    e.writeUInt32(uint32_t(size));
    return e.take();
}

// Increments before returning, so after setLastSentSequence(0) the first chunk carries 1. A
// counter already above WrapAbove goes to FirstAfterWrap instead of overflowing.
uint32_t SecureChannel::nextSequenceNumber()
{
    m_sendSequence = m_sendSequence > WrapAbove ? FirstAfterWrap : m_sendSequence + 1;
    return m_sendSequence;
}

// HEL is always one final chunk. Its size field is written as 0 and patched at offset 4 once the
// endpoint URL is written, because the URL length varies. It advertises our limits after the
// constructor has clamped them.
std::string SecureChannel::hello(const std::string& endpointUrl) const
{
    BinaryEncoder e(64 + endpointUrl.size());
    e.writeRaw("HELF");
    e.writeUInt32(0);  // size, patched below
    e.writeUInt32(ProtocolVersion);
    e.writeUInt32(m_ours.receiveBufferSize);
    e.writeUInt32(m_ours.sendBufferSize);
    e.writeUInt32(m_ours.maxMessageSize);
    e.writeUInt32(m_ours.maxChunkCount);
    e.writeString(std::string_view(endpointUrl));
    e.patchUInt32(4, uint32_t(e.size()));
    return e.take();
}

// The OPN header carries the asymmetric security header for policy None: the policy URI and two
// empty certificate fields. The sequence number and request id follow. The channel id is 0 before
// any token exists and the current id on a renewal.
std::string SecureChannel::open(uint32_t requestId, std::string_view body)
{
    BinaryEncoder e(128 + body.size());
    e.writeRaw("OPNF");
    e.writeUInt32(0);
    e.writeUInt32(m_token ? m_token->channelId : 0);
    e.writeString(std::string_view(SecurityPolicyNone));
    e.writeByteString(ByteString());  // sender certificate
    e.writeByteString(ByteString());  // receiver certificate thumbprint
    e.writeUInt32(nextSequenceNumber());
    e.writeUInt32(requestId);
    e.writeRaw(body);
    // Before ACK, m_theirs still holds default limits rather than the server's, so the size check
    // applies only once acknowledged. An OPN is never split into chunks.
    if (m_acknowledged && e.size() > m_theirs.sendBufferSize)
        protocolError(status::BadRequestTooLarge, "The OpenSecureChannel request does not fit in one chunk");
    e.patchUInt32(4, uint32_t(e.size()));
    return e.take();
}

// Each chunk holds at most perChunk body bytes: the negotiated send chunk size minus the 24 header
// bytes. With sendBufferSize 8192, perChunk is 8168, and a 20000-byte body becomes chunks of 8168,
// 8168 and 3664 bytes, the last marked 'F'. All chunks share the request id, but each takes its
// own sequence number.
std::vector<std::string> SecureChannel::message(uint32_t requestId, std::string_view body)
{
    const size_t perChunk = m_theirs.sendBufferSize - MessageHeaderSize;
    // Ceiling division, with a floor of one, so an empty body still produces a single final chunk.
    const size_t chunkCount = std::max<size_t>(1, (body.size() + perChunk - 1) / perChunk);
    // Both limit checks run before the loop, so a rejected request consumes no sequence numbers
    // and yields no chunks.
    if (m_theirs.maxMessageSize && body.size() > m_theirs.maxMessageSize)
        protocolError(status::BadRequestTooLarge, "A request of " + std::to_string(body.size()) +
                                                      " bytes exceeds the server's message size of " +
                                                      std::to_string(m_theirs.maxMessageSize) + " bytes");
    if (m_theirs.maxChunkCount && chunkCount > m_theirs.maxChunkCount)
        protocolError(status::BadRequestTooLarge, "A request of " + std::to_string(chunkCount) +
                                                      " chunks exceeds the server's limit of " +
                                                      std::to_string(m_theirs.maxChunkCount) + " chunks");
    std::vector<std::string> chunks;
    chunks.reserve(chunkCount);
    for (size_t i = 0; i < chunkCount; ++i) {
        // substr clamps the last piece to the bytes that remain.
        const std::string_view part = body.substr(i * perChunk, perChunk);
        std::string chunk = chunkHeader("MSG", i + 1 == chunkCount ? 'F' : 'C', MessageHeaderSize + part.size());
        // The 16 bytes after the chunk header are channel id, token id, sequence number and
        // request id, at offsets 8, 12, 16 and 20. `handleMessage` reads the same offsets on the
        // way in.
        BinaryEncoder e(16);
        e.writeUInt32(m_token ? m_token->channelId : 0);
        e.writeUInt32(m_token ? m_token->tokenId : 0);
        e.writeUInt32(nextSequenceNumber());
        e.writeUInt32(requestId);
        chunk += e.bytes();
        chunk += part;
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

// CLO is built as one final chunk with the same 24-byte header layout as MSG, with no splitting
// and no limit check.
std::string SecureChannel::close(uint32_t requestId, std::string_view body)
{
    std::string chunk = chunkHeader("CLO", 'F', MessageHeaderSize + body.size());
    BinaryEncoder e(16);
    e.writeUInt32(m_token ? m_token->channelId : 0);
    e.writeUInt32(m_token ? m_token->tokenId : 0);
    e.writeUInt32(nextSequenceNumber());
    e.writeUInt32(requestId);
    chunk += e.bytes();
    chunk += body;
    return chunk;
}

// The first token is taken as given. A later token, a renewal, must keep the channel id. Its token
// id replaces the old one in every MSG and CLO built after this call.
void SecureChannel::setToken(const SecurityToken& token)
{
    if (m_token && token.channelId != m_token->channelId)
        protocolError(status::BadSecureChannelIdInvalid, "The server renewed the token of another secure channel");
    m_token = token;
}

// The bytes are appended, and then whole chunks are walked by the offset `at`. The consumed prefix
// is erased once after the loop rather than after each chunk. The header is checked before the
// loop waits for the rest of the chunk, so a bogus or oversized declared size fails at once
// instead of being buffered.
void SecureChannel::receive(std::string_view bytes, std::vector<Event>& events)
{
    m_buffer.append(bytes);
    size_t at = 0;
    while (m_buffer.size() - at >= ChunkHeaderSize) {
        const std::string_view header(m_buffer.data() + at, ChunkHeaderSize);
        const std::string_view type = header.substr(0, 3);
        const char chunkType = header[3];
        const uint32_t size = littleEndian32(header, 4);
        if (type != "ACK" && type != "ERR" && type != "MSG" && type != "OPN" && type != "CLO")
            protocolError(status::BadTcpMessageTypeInvalid,
                          "The server sent a chunk of the unknown type '" + std::string(type) + "'");
        // A declared size below 8 could not even cover the header, and stepping `at` by it could
        // fail to advance.
        if (size < ChunkHeaderSize)
            protocolError(status::BadTcpMessageTypeInvalid,
                          "The server sent a chunk header declaring only " + std::to_string(size) + " bytes");
        // Our receive buffer is the largest chunk we accept, and it also caps how much `m_buffer`
        // holds for a single chunk.
        if (size > m_ours.receiveBufferSize)
            protocolError(status::BadTcpMessageTooLarge,
                          "The server sent a chunk of " + std::to_string(size) +
                              " bytes, more than the receive buffer of " + std::to_string(m_ours.receiveBufferSize) +
                              " bytes");
        // An incomplete chunk stays in `m_buffer` for the next call.
        if (m_buffer.size() - at < size)
            break;
        // The view points into `m_buffer`; it stays valid because `m_buffer` is only changed after
        // the loop ends.
        handleChunk(type, chunkType, std::string_view(m_buffer.data() + at, size), events);
        at += size;
    }
    m_buffer.erase(0, at);
}

// Only MSG may span several chunks. ERR is accepted at any time, even before ACK. Before ACK, only
// ACK is accepted. After ACK, OPN and MSG are handled, and anything else, including a second ACK
// or a CLO from the server, throws. ACK and ERR receive only the payload after the 8-byte header,
// while OPN and MSG receive the whole chunk because they read their own offsets.
void SecureChannel::handleChunk(std::string_view type, char chunkType, std::string_view chunk,
                                std::vector<Event>& events)
{
    if (type != "MSG" && chunkType != 'F')
        protocolError(status::BadTcpMessageTypeInvalid,
                      "The server sent a " + std::string(type) + " message in more than one chunk");
    if (type == "ERR")
        return handleError(chunk.substr(ChunkHeaderSize), events);
    if (!m_acknowledged) {
        if (type != "ACK")
            protocolError(status::BadTcpMessageTypeInvalid,
                          "The server sent " + std::string(type) + " before acknowledging the connection");
        return handleAcknowledge(chunk.substr(ChunkHeaderSize), events);
    }
    if (type == "OPN")
        return handleOpen(chunk, events);
    if (type == "MSG")
        return handleMessage(chunkType, chunk, events);
    protocolError(status::BadTcpMessageTypeInvalid, "The server sent an unexpected " + std::string(type) + " message");
}

// The payload is five UInt32 values. Our chunks are sent no larger than the smaller of our send
// buffer and the server's receive buffer. For example, with ours at 65536 and the server's at
// 16384, every chunk is at most 16384 bytes. The receive checks in `receive` keep using m_ours.
void SecureChannel::handleAcknowledge(std::string_view payload, std::vector<Event>& events)
{
    BinaryDecoder d(payload);
    d.readUInt32();  // protocol version
    TransportLimits ack;
    ack.receiveBufferSize = d.readUInt32();
    ack.sendBufferSize = d.readUInt32();
    ack.maxMessageSize = d.readUInt32();
    ack.maxChunkCount = d.readUInt32();
    if (ack.receiveBufferSize < TransportLimits::MinimumBufferSize ||
        ack.sendBufferSize < TransportLimits::MinimumBufferSize)
        protocolError(status::BadConnectionRejected, "The server offered buffers of " +
                                                         std::to_string(ack.receiveBufferSize) + "/" +
                                                         std::to_string(ack.sendBufferSize) +
                                                         " bytes, below the minimum of 8192");
    // We send chunks no larger than both our send buffer and the server's
    // receive buffer; the server's revised send buffer can only lower ours.
    m_theirs.sendBufferSize = std::min(m_ours.sendBufferSize, ack.receiveBufferSize);
    m_theirs.receiveBufferSize = std::min(m_ours.receiveBufferSize, ack.sendBufferSize);
    m_theirs.maxMessageSize = ack.maxMessageSize;
    m_theirs.maxChunkCount = ack.maxChunkCount;
    m_acknowledged = true;
    // Tells the caller that the limits are set and that an OPN can now be sent.
    events.push_back(Event{Event::Kind::Acknowledged, 0, {}, {}, {}});
}

// A null reason string becomes empty. The server is expected to close after an ERR, so nothing is
// reset here.
void SecureChannel::handleError(std::string_view payload, std::vector<Event>& events)
{
    BinaryDecoder d(payload);
    Event event{Event::Kind::Error, 0, {}, {}, {}};
    event.status = d.readStatusCode();
    event.reason = d.readString().value_or(std::string());
    events.push_back(std::move(event));
}

// The first number received is accepted as it is. After that, each number must be the previous one
// plus one, or must wrap from at least WrapAbove to below 1024. OPN and MSG chunks share this
// single counter.
void SecureChannel::checkSequence(uint32_t sequenceNumber)
{
    if (m_receiveSequence) {
        const uint32_t previous = *m_receiveSequence;
        // Excluding 0xFFFFFFFF keeps previous + 1 from overflowing to 0 and counting as the next
        // number.
        const bool next = previous != 0xFFFFFFFFu && sequenceNumber == previous + 1;
        const bool wrapped = previous >= WrapAbove && sequenceNumber < WrappedBelow;
        if (!next && !wrapped)
            protocolError(status::BadSequenceNumberInvalid, "The server sent sequence number " +
                                                                std::to_string(sequenceNumber) + " after " +
                                                                std::to_string(previous));
    }
    m_receiveSequence = sequenceNumber;
}

// The channel id is checked only on a renewal; the first open accepts whatever id the server
// assigns. The policy must be None. What remains after the sequence header is the encoded
// OpenSecureChannel response, which the caller decodes and passes to setToken.
void SecureChannel::handleOpen(std::string_view chunk, std::vector<Event>& events)
{
    BinaryDecoder d(chunk.substr(ChunkHeaderSize));
    const uint32_t channelId = d.readUInt32();
    if (m_token && channelId != m_token->channelId)
        protocolError(status::BadSecureChannelIdInvalid, "The server answered for secure channel " +
                                                             std::to_string(channelId) + " instead of " +
                                                             std::to_string(m_token->channelId));
    const UaString policy = d.readString();
    if (policy != std::string(SecurityPolicyNone))
        protocolError(status::BadSecurityChecksFailed,
                      "The server answered with the security policy '" + policy.value_or("") + "'");
    d.readByteString();  // sender certificate
    d.readByteString();  // receiver certificate thumbprint
    checkSequence(d.readUInt32());
    Event event{Event::Kind::Opened, d.readUInt32(), {}, {}, {}};
    event.body = std::string(d.readRaw(d.remaining()));
    events.push_back(std::move(event));
}

// The chunk is checked for kind, channel and sequence, and then either ends in an abort, is
// delivered whole, or is joined per request id. A MSG before any token exists throws, because no
// channel id can match it.
void SecureChannel::handleMessage(char chunkType, std::string_view chunk, std::vector<Event>& events)
{
    // This guarantees that offsets 8 to 23 exist before the fixed-offset reads below.
    if (chunk.size() < MessageHeaderSize)
        protocolError(status::BadTcpMessageTypeInvalid,
                      "The server sent a message chunk of only " + std::to_string(chunk.size()) + " bytes");
    if (chunkType != 'F' && chunkType != 'C' && chunkType != 'A')
        protocolError(status::BadTcpMessageTypeInvalid,
                      std::string("The server sent a chunk of the unknown kind '") + chunkType + "'");
    // The token id at offset 12 is not compared, so chunks under an earlier token of the same
    // channel are accepted.
    const uint32_t channelId = littleEndian32(chunk, 8);
    if (!m_token || channelId != m_token->channelId)
        protocolError(status::BadSecureChannelIdInvalid,
                      "The server sent a message for secure channel " + std::to_string(channelId));
    checkSequence(littleEndian32(chunk, 16));
    const uint32_t requestId = littleEndian32(chunk, 20);
    const std::string_view body = chunk.substr(MessageHeaderSize);

    // An abort drops anything already joined for the request and fails it with the server's status
    // when one is present. The reason always begins with "The server aborted the response:".
    if (chunkType == 'A') {
        m_partials.erase(requestId);
        Event event{Event::Kind::Failed, requestId, {}, StatusCode(status::BadCommunicationError), {}};
        if (body.size() >= AbortBodyMinimum) {
            BinaryDecoder d(body);
            event.status = d.readStatusCode();
            event.reason = d.readString().value_or(std::string());
        }
        event.reason = "The server aborted the response: " + event.status.name() +
                       (event.reason.empty() ? std::string() : " (" + event.reason + ")");
        events.push_back(std::move(event));
        return;
    }

    auto it = m_partials.find(requestId);
    if (it == m_partials.end()) {
        // A single final chunk never enters `m_partials`; only the message size limit can apply to
        // it.
        if (chunkType == 'F') {  // the common case: a message of one chunk
            if (m_ours.maxMessageSize && body.size() > m_ours.maxMessageSize) {
                events.push_back(Event{Event::Kind::Failed, requestId, {}, StatusCode(status::BadResponseTooLarge),
                                       "A response of " + std::to_string(body.size()) +
                                           " bytes exceeds the message size of " + limitText(m_ours.maxMessageSize)});
                return;
            }
            events.push_back(Event{Event::Kind::Response, requestId, std::string(body), {}, {}});
            return;
        }
        // A new unfinished message beyond 256 concurrent ones throws, so `m_partials` cannot grow
        // without bound.
        if (m_partials.size() >= MaxPartialMessages)
            protocolError(status::BadTcpInternalError, "The server interleaves more than " +
                                                           std::to_string(MaxPartialMessages) + " unfinished messages");
        it = m_partials.emplace(requestId, Partial{}).first;
    }
    Partial& partial = it->second;
    ++partial.chunks;
    // Only the chunk that crosses a limit emits Failed. Its body is freed, and later chunks are
    // still counted but dropped. For example, with maxChunkCount 4, the fifth chunk fails the
    // request and the rest are ignored until 'F'.
    if (!partial.discarding) {
        const bool tooManyChunks = m_ours.maxChunkCount && partial.chunks > m_ours.maxChunkCount;
        const bool tooLarge = m_ours.maxMessageSize && partial.body.size() + body.size() > m_ours.maxMessageSize;
        if (tooManyChunks || tooLarge) {
            partial.discarding = true;
            partial.body = std::string();
            events.push_back(Event{Event::Kind::Failed, requestId, {}, StatusCode(status::BadResponseTooLarge),
                                   tooManyChunks ? "A response of more than " + limitText(m_ours.maxChunkCount) +
                                                       " chunks exceeds the negotiated chunk count"
                                                 : "A response of more than " + limitText(m_ours.maxMessageSize) +
                                                       " bytes exceeds the negotiated message size"});
        } else {
            partial.body.append(body);
        }
    }
    // The final chunk always removes the entry, and a response is emitted only if the message
    // stayed within the limits.
    if (chunkType == 'F') {
        if (!partial.discarding)
            events.push_back(Event{Event::Kind::Response, requestId, std::move(partial.body), {}, {}});
        m_partials.erase(it);
    }
}

}  // namespace tagwell::opcua
