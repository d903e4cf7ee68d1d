#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/opcua/ServiceCodec.h"
#include "automation/opcua/StatusCode.h"

namespace tagwell::opcua {

// The sizes of the transport: in HEL what this side accepts and sends, in
// ACK what the server revised. Bytes; a 0 message size or chunk count means
// "no limit".
struct TransportLimits {
    static constexpr uint32_t MinimumBufferSize = 8192;

    uint32_t receiveBufferSize = 65536;  // largest chunk accepted
    uint32_t sendBufferSize = 65536;     // largest chunk sent
    uint32_t maxMessageSize = 0;         // largest message body accepted
    uint32_t maxChunkCount = 0;          // most chunks of one message accepted
};

// The transport and the secure channel (SecurityPolicy None) without any
// I/O: it turns requests into chunks to send and received bytes into events.
// One object serves one connection; it is used from one thread at a time.
//
// Sequence numbers count chunks in each direction; they wrap once greater
// than UInt32 max - 1024 to a number below 1024.
//
// Received bytes are framed by the 8-byte chunk header; a chunk larger than
// our receive buffer, a header of an unknown type, a sequence number out of
// order, a chunk of another channel or a malformed header throw UaError:
// such a connection cannot continue. A response that exceeds our message
// size or chunk count does not end the connection: its request fails with
// BadResponseTooLarge and the rest of its chunks are dropped unread.
//
// Sending: a message body is cut into chunks of the server's receive buffer
// size; a body larger than the server's message size, or needing more chunks
// than it accepts, throws UaError (BadRequestTooLarge) before anything is
// produced.
class SecureChannel {
public:
    struct Event {
        enum class Kind {
            Acknowledged,  // ACK: the limits are negotiated
            Error,         // ERR from the server: status and reason; the server closes
            Opened,        // OPN response (body): decode it and call setToken
            Response,      // a complete MSG for requestId (body)
            Failed,        // the request failed in transport: status and reason
        };
        Kind kind;
        uint32_t requestId = 0;
        std::string body;
        StatusCode status;
        std::string reason;
    };

    explicit SecureChannel(TransportLimits ours);

    // ------------------------------------------------------------ sending
    std::string hello(const std::string& endpointUrl) const;
    // An OPN chunk with the OpenSecureChannel request body.
    std::string open(uint32_t requestId, std::string_view body);
    // The MSG chunks of a request body.
    std::vector<std::string> message(uint32_t requestId, std::string_view body);
    // A CLO chunk with the CloseSecureChannel request body.
    std::string close(uint32_t requestId, std::string_view body);

    // ------------------------------------------------------------ receiving
    // Consumes the bytes and appends the events they complete.
    void receive(std::string_view bytes, std::vector<Event>& events);

    void setToken(const SecurityToken& token);
    // Sending continues after this sequence number (a new channel starts
    // after 0; the numbers wrap as the protocol allows, see nextSequenceNumber).
    void setLastSentSequence(uint32_t sequence) { m_sendSequence = sequence; }
    bool isOpen() const { return m_token.has_value(); }
    bool isAcknowledged() const { return m_acknowledged; }
    const std::optional<SecurityToken>& token() const { return m_token; }
    // The limits in force: ours for receiving, the server's revision for
    // sending (sendBufferSize = the server's receive buffer, maxMessageSize
    // and maxChunkCount = what the server accepts).
    const TransportLimits& receiveLimits() const { return m_ours; }
    const TransportLimits& sendLimits() const { return m_theirs; }

    // The size of a MSG chunk's headers before its body.
    static constexpr size_t MessageHeaderSize = 24;
    static constexpr size_t ChunkHeaderSize = 8;

private:
    struct Partial {
        std::string body;
        uint32_t chunks = 0;
        bool discarding = false;  // over our limits: dropped until its final chunk
    };

    void handleChunk(std::string_view type, char chunkType, std::string_view chunk, std::vector<Event>& events);
    void handleAcknowledge(std::string_view payload, std::vector<Event>& events);
    void handleError(std::string_view payload, std::vector<Event>& events);
    void handleOpen(std::string_view chunk, std::vector<Event>& events);
    void handleMessage(char chunkType, std::string_view chunk, std::vector<Event>& events);
    void checkSequence(uint32_t sequenceNumber);
    uint32_t nextSequenceNumber();
    std::string chunkHeader(const char* type, char chunkType, size_t size) const;

    TransportLimits m_ours;
    TransportLimits m_theirs;
    bool m_acknowledged = false;
    std::optional<SecurityToken> m_token;
    uint32_t m_sendSequence = 0;
    std::optional<uint32_t> m_receiveSequence;
    std::string m_buffer;  // bytes of an incomplete chunk
    std::map<uint32_t, Partial> m_partials;
};

}  // namespace tagwell::opcua
