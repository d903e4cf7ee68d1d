// The transport and secure channel without I/O: HEL/ACK, opening, chunking
// both ways within the negotiated limits, and what ends a connection.
#include <gtest/gtest.h>

#include <tuple>

#include "automation/opcua/BinaryDecoder.h"
#include "automation/opcua/SecureChannel.h"
#include "automation/opcua/UaError.h"
#include "tests/opcua/HexBytes.h"
#include "tests/opcua/ServerChunks.h"

namespace tagwell::opcua {
namespace {

using test::ackChunk;
using test::hexBytes;
using test::msgChunk;
using test::toHex;
using Kind = SecureChannel::Event::Kind;

// The channel id the open response hands out; every MSG chunk the tests build carries it, and the
// AnotherChannel case uses the next id to be refused.
constexpr uint32_t ChannelId = 7;
// The smallest buffer the channel accepts, so it is the tightest chunk size; an MSG chunk of 8192
// bytes has 24 bytes of headers (type, kind, size, channel, token, sequence, request id), which
// leaves 8168 body bytes.
constexpr uint32_t SmallBuffer = 8192;

// A channel that has been acknowledged and opened, and the server's next
// sequence number.
struct OpenChannel {
    // With no limits of its own given, the server acknowledges 8192-byte buffers both ways and 0
    // for message size and chunk count, which the sending tests treat as no limit; firstSequence
    // is the sequence number of the open response, so the first msg() chunk gets firstSequence +
    // 1.
    explicit OpenChannel(TransportLimits ours = {}, std::string ack = ackChunk(SmallBuffer, SmallBuffer, 0, 0),
                         uint32_t firstSequence = 1)
        : channel(ours), sequence(firstSequence)
    {
        // Events from the handshake are thrown away; only what later receive() calls produce is
        // checked.
        std::vector<SecureChannel::Event> events;
        // The acknowledgement must come first, before open(); any other chunk then is refused.
        channel.receive(ack, events);
        channel.open(1, "body");
        // The open response answers request id 1 with token 1 and a 60000 ms lifetime, and sets
        // the baseline that later sequence numbers must follow.
        channel.receive(test::opnChunk(ChannelId, sequence, 1, test::openResponseBody(ChannelId, 1, 60000)), events);
        // Token id 1 matches msgChunk's default token, so chunks from msg() belong to this token.
        channel.setToken(SecurityToken{ChannelId, 1, DateTime(), 60000});
    }

    // One receive call on a fresh event list, so each call's events are seen alone.
    std::vector<SecureChannel::Event> receive(const std::string& bytes)
    {
        std::vector<SecureChannel::Event> events;
        channel.receive(bytes, events);
        return events;
    }

    std::string msg(uint32_t requestId, std::string_view body, char kind = 'F')
    {
        // The pre-increment makes consecutive calls produce consecutive sequence numbers; tests
        // that set `sequence` first rely on it.
        return msgChunk(ChannelId, ++sequence, requestId, body, kind);
    }

    // Chunks in the order given (each takes the next sequence number).
    std::string msgs(std::initializer_list<std::tuple<uint32_t, std::string, char>> parts)
    {
        std::string stream;
        for (const auto& [requestId, body, kind] : parts)
            stream += msg(requestId, body, kind);
        return stream;
    }

    SecureChannel channel;
    uint32_t sequence;
};

// What a server reads from one of our MSG chunks.
struct SentChunk {
    std::string type;
    char kind;
    uint32_t size, channelId, sequence, requestId;
    std::string body;
};

// Reads our MSG chunk field by field in wire order, which assumes no other header between the
// channel id and the body; the token id is read and dropped.
SentChunk parseSent(const std::string& bytes)
{
    BinaryDecoder d(bytes);
    SentChunk c;
    c.type = std::string(d.readRaw(3));
    c.kind = char(d.readByte());
    c.size = d.readUInt32();
    c.channelId = d.readUInt32();
    d.readUInt32();  // token
    c.sequence = d.readUInt32();
    c.requestId = d.readUInt32();
    c.body = std::string(d.readRaw(d.remaining()));
    return c;
}

// Passes only if the action throws UaError with the expected status, compared by name so a
// mismatch prints readably; the message is returned for substring checks, and if nothing is thrown
// an empty string is returned, so those later checks fail too.
std::string expectError(const std::function<void()>& action, uint32_t status)
{
    try {
        action();
    } catch (const UaError& e) {
        EXPECT_EQ(e.status().name(), StatusCode(status).name()) << e.what();
        return e.what();
    }
    ADD_FAILURE() << "no error";
    return {};
}

TEST(SecureChannelHello, OffersOurLimitsAndTheUrl)
{
    SecureChannel channel(TransportLimits{65536, 32768, 1048576, 16});
    // Compared as hex text, so a mismatch shows which bytes differ.
    EXPECT_EQ(toHex(channel.hello("opc.tcp://h:1")),
              toHex(hexBytes("48 45 4C 46 2D 00 00 00  00 00 00 00  00 00 01 00  00 80 00 00  00 00 10 00"
                             " 10 00 00 00  0D 00 00 00 6F 70 63 2E 74 63 70 3A 2F 2F 68 3A 31")));
}

TEST(SecureChannelHello, BuffersBelowTheMinimumAreRaisedToIt)
{
    // Buffers of 100 are raised to the minimum of 8192; zero message size and chunk count are left
    // as they are.
    SecureChannel channel(TransportLimits{100, 100, 0, 0});
    EXPECT_EQ(channel.receiveLimits().receiveBufferSize, TransportLimits::MinimumBufferSize);
    EXPECT_EQ(channel.receiveLimits().sendBufferSize, TransportLimits::MinimumBufferSize);
}

// Our send buffer becomes the smaller of ours and the server's receive buffer: 20000 against our
// 65536 gives 20000, and 20000 against our 9000 gives 9000.
TEST(SecureChannelAcknowledge, SendsChunksNoLargerThanBothSides)
{
    OpenChannel c(TransportLimits{65536, 65536, 0, 0}, ackChunk(20000, 65536, 0, 0));
    EXPECT_EQ(c.channel.sendLimits().sendBufferSize, 20000u);
    OpenChannel d(TransportLimits{65536, 9000, 0, 0}, ackChunk(20000, 65536, 0, 0));
    EXPECT_EQ(d.channel.sendLimits().sendBufferSize, 9000u);
}

TEST(SecureChannelAcknowledge, RefusesBuffersBelowTheMinimum)
{
    // Our default limits meet a server receive buffer of 1024, below 8192, so the acknowledgement
    // itself is refused.
    SecureChannel channel(TransportLimits{});
    std::vector<SecureChannel::Event> events;
    const std::string why = expectError([&] { channel.receive(ackChunk(1024, 8192, 0, 0), events); },
                                        status::BadConnectionRejected);
    EXPECT_NE(why.find("below the minimum of 8192"), std::string::npos) << why;
}

TEST(SecureChannelSending, SplitsALargeRequestIntoChunksOfTheServersBuffer)
{
    OpenChannel c;
    std::string body(20000, '\0');
    // The pattern i * 7 makes bytes differ by position, and a dropped, doubled or swapped stretch
    // changes the joined result; byte 0 is a zero, so embedded nulls are carried too.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char(i * 7);
    const auto chunks = c.channel.message(42, body);
    // 20000 bytes at 8168 per chunk is 8168 + 8168 + 3664.
    ASSERT_EQ(chunks.size(), 3u);  // 8168 body bytes per chunk of 8192
    std::string joined;
    uint32_t previous = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const SentChunk sent = parseSent(chunks[i]);
        EXPECT_EQ(sent.type, "MSG");
        // Every chunk but the last is 'C' and the last is 'F'.
        EXPECT_EQ(sent.kind, i + 1 == chunks.size() ? 'F' : 'C');
        EXPECT_EQ(sent.size, chunks[i].size());
        EXPECT_LE(sent.size, SmallBuffer);
        EXPECT_EQ(sent.channelId, ChannelId);
        EXPECT_EQ(sent.requestId, 42u);
        if (i > 0) {
            // Only the step between chunks is checked, not where the numbering starts.
            EXPECT_EQ(sent.sequence, previous + 1);
        }
        previous = sent.sequence;
        joined += sent.body;
    }
    EXPECT_EQ(joined, body);
}

TEST(SecureChannelSending, ARequestOverTheServersLimitsIsRefusedBeforeAnythingIsSent)
{
    // The server's maximum message size is 10000: one byte more throws, while exactly 10000 is
    // sent as two chunks because it exceeds the 8168 one chunk can hold.
    OpenChannel bySize(TransportLimits{}, ackChunk(SmallBuffer, SmallBuffer, 10000, 0));
    const std::string why = expectError([&] { bySize.channel.message(1, std::string(10001, 'x')); },
                                        status::BadRequestTooLarge);
    EXPECT_NE(why.find("10001 bytes exceeds the server's message size of 10000"), std::string::npos) << why;
    EXPECT_EQ(bySize.channel.message(2, std::string(10000, 'x')).size(), 2u);

    // With at most 2 chunks, 3 × 8168 bytes needs three and is refused, while 2 × 8168 fills two
    // exactly.
    OpenChannel byCount(TransportLimits{}, ackChunk(SmallBuffer, SmallBuffer, 0, 2));
    expectError([&] { byCount.channel.message(1, std::string(3 * 8168, 'x')); }, status::BadRequestTooLarge);
    EXPECT_EQ(byCount.channel.message(2, std::string(2 * 8168, 'x')).size(), 2u);
}

TEST(SecureChannelReceiving, AssemblesChunksWhateverTheReadsLookLike)
{
    OpenChannel c;
    // Built once on c and replayed on each fresh channel; both start from sequence 1, so the
    // numbers 2 to 5 in the stream fit every fresh channel.
    const std::string stream = c.msgs({{5, "first-", 'C'}, {5, "second-", 'C'}, {5, "last", 'F'}, {6, "x", 'F'}});
    // Reads of one byte, three bytes (splitting the headers), 29 bytes, and the whole stream at
    // once; substr stops at the end of the stream, so the last piece may be shorter.
    for (size_t step : {size_t(1), size_t(3), size_t(29), stream.size()}) {
        OpenChannel fresh;
        std::vector<SecureChannel::Event> events;
        for (size_t at = 0; at < stream.size(); at += step)
            fresh.channel.receive(std::string_view(stream).substr(at, step), events);
        ASSERT_EQ(events.size(), 2u) << "step " << step;
        EXPECT_EQ(events[0].kind, Kind::Response);
        EXPECT_EQ(events[0].requestId, 5u);
        EXPECT_EQ(events[0].body, "first-second-last");
        EXPECT_EQ(events[1].requestId, 6u);
        EXPECT_EQ(events[1].body, "x");
    }
}

TEST(SecureChannelReceiving, InterleavedMessagesAreAssembledApart)
{
    OpenChannel c;
    // Request ids 1 and 2 alternate; each request's parts are joined apart, and the events come in
    // the order of their final chunks.
    const auto events = c.receive(c.msgs({{1, "a", 'C'}, {2, "b", 'C'}, {1, "A", 'F'}, {2, "B", 'F'}}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].body, "aA");
    EXPECT_EQ(events[1].body, "bB");
}

// One response over our own limits: the limits we declare, how many chunks of how many body bytes
// request 9 sends, and the text the failure must contain.
struct OverLimit {
    const char* name;
    TransportLimits ours;
    int chunks;
    size_t chunkBody;
    const char* message;
};

class SecureChannelResponseLimitTest : public testing::TestWithParam<OverLimit> {};

TEST_P(SecureChannelResponseLimitTest, FailsThatRequestAndKeepsTheConnection)
{
    const OverLimit& p = GetParam();
    OpenChannel c(p.ours);
    std::string stream;
    for (int i = 0; i < p.chunks; ++i)
        stream += c.msg(9, std::string(p.chunkBody, 'z'), i + 1 == p.chunks ? 'F' : 'C');
    // A normal answer to request 10 after the oversized one shows the connection goes on.
    stream += c.msg(10, "next");
    const auto events = c.receive(stream);
    // Exactly two events: a single Failed for request 9 however many of its chunks went past the
    // limit, then request 10's response.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Failed);
    EXPECT_EQ(events[0].requestId, 9u);
    EXPECT_EQ(events[0].status, StatusCode(status::BadResponseTooLarge));
    EXPECT_NE(events[0].reason.find(p.message), std::string::npos) << events[0].reason;
    EXPECT_EQ(events[1].kind, Kind::Response);
    EXPECT_EQ(events[1].body, "next");
}

// 1001 bytes in one chunk against a limit of 1000; four chunks of 300 come to 1200, over 1000 only
// once they are added up; five chunks against at most 3.
const OverLimit OverLimits[] = {
    {"MessageSizeInOneChunk", TransportLimits{65536, 65536, 1000, 0}, 1, 1001, "exceeds the message size of 1000"},
    {"MessageSizeOverChunks", TransportLimits{65536, 65536, 1000, 0}, 4, 300, "exceeds the negotiated message size"},
    {"ChunkCount", TransportLimits{65536, 65536, 0, 3}, 5, 10, "more than 3 chunks"},
};

INSTANTIATE_TEST_SUITE_P(Limits, SecureChannelResponseLimitTest, testing::ValuesIn(OverLimits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SecureChannelReceiving, AnAbortedResponseFailsItsRequestWithTheServersReason)
{
    OpenChannel c;
    // The abort body is a status followed by a reason string, the same as the error payload.
    BinaryEncoder abort;
    abort.writeUInt32(status::BadTimeout);
    abort.writeString(std::string_view("too slow"));
    // The 'A' chunk ends request 3, so its "part" is dropped and the request fails instead of
    // being answered; request 4 then comes through.
    const auto events = c.receive(c.msgs({{3, "part", 'C'}, {3, abort.bytes(), 'A'}, {4, "ok", 'F'}}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Failed);
    EXPECT_EQ(events[0].status, StatusCode(status::BadTimeout));
    EXPECT_NE(events[0].reason.find("too slow"), std::string::npos) << events[0].reason;
    EXPECT_EQ(events[1].body, "ok");
}

TEST(SecureChannelReceiving, AnErrorMessageCarriesTheStatusAndReason)
{
    // Not acknowledged yet: an ERR may come first, and it becomes an Error event rather than a
    // thrown error.
    SecureChannel channel{TransportLimits{}};
    std::vector<SecureChannel::Event> events;
    channel.receive(test::errChunk(status::BadTcpServerTooBusy, "busy"), events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Error);
    EXPECT_EQ(events[0].status, StatusCode(status::BadTcpServerTooBusy));
    EXPECT_EQ(events[0].reason, "busy");
}

// Input that ends the connection: each case is fed to an open channel.
struct Fatal {
    // The byte builder gets the open channel so cases can use or move its sequence number.
    const char* name;
    std::function<std::string(OpenChannel&)> bytes;
    uint32_t status;
    const char* message;
};

// test::chunk counts its 8 header bytes in the size, so "12345678" makes a 16-byte MSG chunk, too
// short for the 24 bytes of MSG headers; the string holding the unknown type is given a length of
// 16 because it contains zero bytes.
const Fatal Fatals[] = {
    {"ChunkLargerThanOurBuffer", [](OpenChannel&) { return hexBytes("4D 53 47 46 00 00 00 80"); },
     status::BadTcpMessageTooLarge, "chunk of 2147483648 bytes, more than the receive buffer of 65536"},
    {"UnknownMessageType", [](OpenChannel&) { return std::string("XYZF\x10\0\0\0garbage!", 16); },
     status::BadTcpMessageTypeInvalid, "unknown type 'XYZ'"},
    {"SizeSmallerThanTheHeader", [](OpenChannel&) { return hexBytes("4D 53 47 46 04 00 00 00"); },
     status::BadTcpMessageTypeInvalid, "declaring only 4 bytes"},
    {"MessageChunkTooShortForItsHeaders", [](OpenChannel&) { return test::chunk("MSG", 'F', "12345678"); },
     status::BadTcpMessageTypeInvalid, "message chunk of only 16 bytes"},
    {"UnknownChunkKind", [](OpenChannel& c) { return c.msg(1, "x", 'Q'); }, status::BadTcpMessageTypeInvalid,
     "unknown kind 'Q'"},
    {"SequenceNumberJump",
     [](OpenChannel& c) {
         // After opening, sequence is 1; +5 gives 6 and msg() sends 7, hence "sequence number 7
         // after 1".
         c.sequence += 5;
         return c.msg(1, "x");
     },
     status::BadSequenceNumberInvalid, "sequence number 7 after 1"},
    {"AnotherChannel", [](OpenChannel& c) { return msgChunk(ChannelId + 1, ++c.sequence, 1, "x"); },
     status::BadSecureChannelIdInvalid, "secure channel 8"},
    {"CloseFromTheServer", [](OpenChannel&) { return test::chunk("CLO", 'F', std::string(16, '\0')); },
     status::BadTcpMessageTypeInvalid, "unexpected CLO"},
    {"ErrorInChunks", [](OpenChannel&) { return test::chunk("ERR", 'C', std::string(8, '\0')); },
     status::BadTcpMessageTypeInvalid, "in more than one chunk"},
    {"TruncatedError", [](OpenChannel&) { return test::chunk("ERR", 'F', "\x01\x02"); }, status::BadDecodingError,
     "does not fit"},
    {"OpenWithAnotherPolicy",
     [](OpenChannel& c) {
         // A second open response that names a security policy other than None.
         return test::opnChunk(ChannelId, ++c.sequence, 2, test::openResponseBody(ChannelId, 2, 1000),
                               "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256");
     },
     status::BadSecurityChecksFailed, "Basic256Sha256"},
};

class SecureChannelFatalTest : public testing::TestWithParam<Fatal> {};

TEST_P(SecureChannelFatalTest, EndsTheConnectionWithAClearError)
{
    const Fatal& f = GetParam();
    OpenChannel c;
    // The bytes are built before expectError, since the builder may move c.sequence.
    const std::string bytes = f.bytes(c);
    const std::string why = expectError([&] { c.receive(bytes); }, f.status);
    EXPECT_NE(why.find(f.message), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(BadInput, SecureChannelFatalTest, testing::ValuesIn(Fatals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SecureChannelReceiving, OnlyAcknowledgeOrErrorMayComeFirst)
{
    SecureChannel channel{TransportLimits{}};
    std::vector<SecureChannel::Event> events;
    // A MSG chunk before any acknowledgement is refused.
    const std::string why = expectError([&] { channel.receive(msgChunk(1, 1, 1, "x"), events); },
                                        status::BadTcpMessageTypeInvalid);
    EXPECT_NE(why.find("before acknowledging"), std::string::npos) << why;
}

TEST(SecureChannelReceiving, AcceptsTheWrapOfSequenceNumbers)
{
    // The open response has 4294966270, so the first MSG is 4294966271, the highest number after
    // which a wrap to a low number is accepted.
    OpenChannel c(TransportLimits{}, ackChunk(SmallBuffer, SmallBuffer, 0, 0), 4294966270u);
    EXPECT_EQ(c.receive(c.msg(1, "a")).size(), 1u);  // 4294966271, the last one
    // msg() pre-increments, so setting 0 makes the next chunk carry 1.
    c.sequence = 0;                                   // the next one is 1
    EXPECT_EQ(c.receive(c.msg(2, "b")).size(), 1u);
}

// A chunk after one with the sequence number `last`.
struct SequenceCase {
    const char* name;
    uint32_t last;
    uint32_t next;
    bool accepted;
};

// A wrap is accepted only after a last number of 4294966271 or higher, and only to a number below
// 1024: 4294966270 then 1 is refused, 4294966272 then 1024 is refused, 4294967295 then 0 is
// accepted, and repeating 4294967295 is refused.
const SequenceCase SequenceCases[] = {
    {"OnePastTheLimitWrapsToOne", 4294966272u, 1, true},
    {"AtTheLimitWrapsToBelow1024", 4294966271u, 1023, true},
    {"AtTheVeryEndWrapsToZero", 4294967295u, 0, true},
    {"PastTheLimitCountsOn", 4294966272u, 4294966273u, true},
    {"BeforeTheLimitMustNotWrap", 4294966270u, 1, false},
    {"TheWrapGoesBelow1024", 4294966272u, 1024, false},
    {"TheLastNumberIsNotFollowedByItsOverflow", 4294967295u, 4294967295u, false},
};

class SecureChannelSequenceTest : public testing::TestWithParam<SequenceCase> {};

TEST_P(SecureChannelSequenceTest, WrapsOnlyAsTheProtocolAllows)
{
    const SequenceCase& c = GetParam();
    OpenChannel channel(TransportLimits{}, ackChunk(SmallBuffer, SmallBuffer, 0, 0), c.last);
    // With next = 0 this subtraction wraps to 4294967295 and msg()'s increment wraps back to 0, so
    // the chunk carries exactly next.
    channel.sequence = c.next - 1;
    const std::string chunk = channel.msg(1, "a");
    if (c.accepted) {
        EXPECT_EQ(channel.receive(chunk).size(), 1u);
    } else {
        const std::string why = expectError([&] { channel.receive(chunk); }, status::BadSequenceNumberInvalid);
        // The refusal names the number received.
        EXPECT_NE(why.find("sequence number " + std::to_string(c.next)), std::string::npos) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(Wrap, SecureChannelSequenceTest, testing::ValuesIn(SequenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SecureChannelSending, SequenceNumbersWrapToOneOnlyPastTheLimit)
{
    OpenChannel c;
    // From 4294966270 our chunks go 4294966271, 4294966272, then 1 and 2; each one-byte request
    // fits in one chunk.
    c.channel.setLastSentSequence(4294966270u);
    std::vector<uint32_t> sent;
    for (uint32_t request = 1; request <= 4; ++request)
        for (const std::string& chunk : c.channel.message(request, "x"))
            sent.push_back(parseSent(chunk).sequence);
    EXPECT_EQ(sent, (std::vector<uint32_t>{4294966271u, 4294966272u, 1, 2}));
}

TEST(SecureChannelToken, ARenewalMustKeepTheChannel)
{
    OpenChannel c;
    // Renewing with a new token id on the same channel id is accepted, and token() then reports
    // it.
    c.channel.setToken(SecurityToken{ChannelId, 2, DateTime(), 60000});
    EXPECT_EQ(c.channel.token()->tokenId, 2u);
    // A token for another channel id is refused.
    expectError([&] { c.channel.setToken(SecurityToken{ChannelId + 1, 3, DateTime(), 60000}); },
                status::BadSecureChannelIdInvalid);
}

}  // namespace
}  // namespace tagwell::opcua
