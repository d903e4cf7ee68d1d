/*
 * Builds server-side OPC UA binary chunks for tests. chunk() frames any payload with a three-byte
 * type, a kind byte and the total size; the ACK, ERR, OPN and MSG builders encode their own fields
 * with BinaryEncoder and frame the result through it. openResponseBody() makes the body an OPN
 * chunk carries, starting with writeResponseStart().
 */
#pragma once

// Chunks as a server sends them, built byte by byte for the tests of the
// client's transport and for the loopback test server.

#include <cstdint>
#include <string>
#include <string_view>

#include "automation/opcua/BinaryEncoder.h"
#include "automation/opcua/SecureChannel.h"
#include "automation/opcua/ServiceCodec.h"

namespace tagwell::opcua::test {

// The size counts the 8 header bytes (type, kind and the size field) plus the payload: a 16-byte
// payload gives 24.
inline std::string chunk(std::string_view type, char kind, std::string_view payload)
{
    BinaryEncoder e;
    e.writeRaw(type);
    e.writeByte(uint8_t(kind));
    e.writeUInt32(uint32_t(8 + payload.size()));
    e.writeRaw(payload);
    return e.take();
}

// A leading zero field, then the server's receive buffer, send buffer, maximum message size and
// maximum chunk count.
inline std::string ackChunk(uint32_t receiveBuffer, uint32_t sendBuffer, uint32_t maxMessage, uint32_t maxChunks)
{
    BinaryEncoder e;
    e.writeUInt32(0);
    e.writeUInt32(receiveBuffer);
    e.writeUInt32(sendBuffer);
    e.writeUInt32(maxMessage);
    e.writeUInt32(maxChunks);
    return chunk("ACK", 'F', e.bytes());
}

// A status followed by a reason string, in one final chunk.
inline std::string errChunk(uint32_t status, std::string_view reason)
{
    BinaryEncoder e;
    e.writeUInt32(status);
    e.writeString(reason);
    return chunk("ERR", 'F', e.bytes());
}

// A response header with the given service result, after the encoding id.
inline void writeResponseStart(BinaryEncoder& e, uint32_t typeId, uint32_t requestHandle, uint32_t result = 0)
{
    // The encoding id in namespace 0, a timestamp at the Unix epoch, the request handle, the
    // service result, a zero diagnostics mask, -1 for a null string table and an empty extension
    // object.
    e.writeNodeId(NodeId(0, typeId));
    e.writeDateTime(DateTime::fromUnixMilliseconds(0));
    e.writeUInt32(requestHandle);
    e.writeUInt32(result);
    e.writeByte(0);    // no diagnostics
    e.writeInt32(-1);  // string table
    e.writeExtensionObject(ExtensionObject{});
}

inline std::string openResponseBody(uint32_t channelId, uint32_t tokenId, uint32_t lifetime, uint32_t result = 0)
{
    BinaryEncoder e;
    writeResponseStart(e, typeids::OpenSecureChannelResponse, 0, result);
    // After the header: a zero field, the channel id, the token id, a creation time at the epoch,
    // the lifetime, and an empty byte string.
    e.writeUInt32(0);
    e.writeUInt32(channelId);
    e.writeUInt32(tokenId);
    e.writeDateTime(DateTime::fromUnixMilliseconds(0));
    e.writeUInt32(lifetime);
    e.writeByteString(ByteString{std::string()});
    return e.take();
}

inline std::string opnChunk(uint32_t channelId, uint32_t sequence, uint32_t requestId, std::string_view body,
                            std::string_view policy = SecurityPolicyNone)
{
    // The channel id, the policy URI (None unless given), two empty byte strings, then the
    // sequence number and request id ahead of the body.
    BinaryEncoder e;
    e.writeUInt32(channelId);
    e.writeString(policy);
    e.writeByteString(ByteString());
    e.writeByteString(ByteString());
    e.writeUInt32(sequence);
    e.writeUInt32(requestId);
    e.writeRaw(body);
    return chunk("OPN", 'F', e.bytes());
}

inline std::string msgChunk(uint32_t channelId, uint32_t sequence, uint32_t requestId, std::string_view body,
                            char kind = 'F', uint32_t tokenId = 1)
{
    BinaryEncoder e;
    e.writeUInt32(channelId);
    // The token defaults to 1, the token the tests' open channel has; the kind lets tests send
    // 'C', 'A' or unknown kinds as well as 'F'.
    e.writeUInt32(tokenId);
    e.writeUInt32(sequence);
    e.writeUInt32(requestId);
    e.writeRaw(body);
    return chunk("MSG", kind, e.bytes());
}

}  // namespace tagwell::opcua::test
