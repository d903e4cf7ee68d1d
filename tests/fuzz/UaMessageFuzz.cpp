// Feeds arbitrary bytes to the client's receiving side: the transport and
// secure channel (chunk framing, assembly, limits), then every response
// decoder on what comes out. Whatever the input, decoding either succeeds or
// fails with UaError; anything else (a crash, a sanitizer report, another
// exception, an endless loop) is a finding.
//
// The first byte selects how the rest is used:
//   even: a byte stream from a server, read in pieces of (first byte / 2 + 1)
//         bytes by a channel that has sent HEL and OPN;
//   odd:  one response body (encoding id, header, fields), decoded directly.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "automation/opcua/BinaryDecoder.h"
#include "automation/opcua/SecureChannel.h"
#include "automation/opcua/ServiceCodec.h"
#include "automation/opcua/UaError.h"

namespace {

using namespace tagwell::opcua;

void decodeBody(std::string_view body)
{
    try {
        BinaryDecoder peek(body);
        const uint32_t typeId = peek.readNodeId().numeric();
        BinaryDecoder d(body);
        const ResponseHeader header = ServiceCodec::readResponseStart(d, typeId);
        if (header.serviceResult.isBad())
            return;
        switch (typeId) {
        case typeids::OpenSecureChannelResponse: ServiceCodec::readOpenSecureChannel(d); break;
        case typeids::FindServersResponse: ServiceCodec::readFindServers(d); break;
        case typeids::GetEndpointsResponse: ServiceCodec::readGetEndpoints(d); break;
        case typeids::CreateSessionResponse: ServiceCodec::readCreateSession(d); break;
        case typeids::ActivateSessionResponse: ServiceCodec::readActivateSession(d); break;
        case typeids::ReadResponse: ServiceCodec::readRead(d); break;
        case typeids::BrowseResponse:
        case typeids::BrowseNextResponse: ServiceCodec::readBrowse(d); break;
        case typeids::TranslateBrowsePathsResponse: ServiceCodec::readTranslateBrowsePaths(d); break;
        case typeids::CreateSubscriptionResponse: ServiceCodec::readCreateSubscription(d); break;
        case typeids::ModifySubscriptionResponse: ServiceCodec::readModifySubscription(d); break;
        case typeids::CreateMonitoredItemsResponse: ServiceCodec::readCreateMonitoredItems(d); break;
        case typeids::ModifyMonitoredItemsResponse: ServiceCodec::readModifyMonitoredItems(d); break;
        case typeids::PublishResponse: ServiceCodec::readPublish(d); break;
        case typeids::RepublishResponse: ServiceCodec::readRepublish(d); break;
        default: ServiceCodec::readStatusResults(d); break;
        }
    } catch (const UaError&) {
    }
}

void feedStream(std::string_view stream, size_t piece)
{
    SecureChannel channel(TransportLimits{8192, 8192, 65536, 16});
    channel.hello("opc.tcp://fuzz");
    std::vector<SecureChannel::Event> events;
    try {
        for (size_t at = 0; at < stream.size(); at += piece) {
            events.clear();
            channel.receive(stream.substr(at, piece), events);
            for (const SecureChannel::Event& event : events) {
                if (event.kind == SecureChannel::Event::Kind::Acknowledged) {
                    channel.open(1, "request");
                } else if (event.kind == SecureChannel::Event::Kind::Opened) {
                    BinaryDecoder d(event.body);
                    if (ServiceCodec::readResponseStart(d, typeids::OpenSecureChannelResponse).serviceResult.isGood())
                        channel.setToken(ServiceCodec::readOpenSecureChannel(d));
                } else if (event.kind == SecureChannel::Event::Kind::Response) {
                    decodeBody(event.body);
                }
            }
        }
    } catch (const UaError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        if (data[0] & 1)
            decodeBody(rest);
        else
            feedStream(rest, size_t(data[0] / 2) + 1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unexpected exception: %s\n", e.what());
        std::abort();
    }
    return 0;
}
