/*
 * Declares a stateless codec that turns the client's service calls into binary message bodies and
 * parses the server's replies. Each request encoder takes a RequestHeader plus its operations
 * (usually a pointer and a count) and returns a string that starts with the request's id from
 * typeids. Decoding a reply starts with readResponseStart, which consumes the encoding id and
 * response header and flags a fault or an unexpected type through serviceResult. The matching
 * read* method then consumes the rest of the body from the same decoder. The shared pieces at the
 * end hold encodings that several messages reuse.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "automation/opcua/BinaryDecoder.h"
#include "automation/opcua/BinaryEncoder.h"
#include "automation/opcua/ServiceTypes.h"

namespace tagwell::opcua {

// Binary encoding ids (namespace 0) of the messages and structures the
// client sends and understands.
namespace typeids {
// readResponseStart accepts a ServiceFault in place of whatever response type it expects, so this
// id can answer any request.
constexpr uint32_t ServiceFault = 397;
constexpr uint32_t FindServersRequest = 422, FindServersResponse = 425;
constexpr uint32_t GetEndpointsRequest = 428, GetEndpointsResponse = 431;
constexpr uint32_t OpenSecureChannelRequest = 446, OpenSecureChannelResponse = 449;
// There is no response id here, and no reader for a close reply is declared below.
constexpr uint32_t CloseSecureChannelRequest = 452;
constexpr uint32_t CreateSessionRequest = 461, CreateSessionResponse = 464;
constexpr uint32_t ActivateSessionRequest = 467, ActivateSessionResponse = 470;
constexpr uint32_t CloseSessionRequest = 473, CloseSessionResponse = 476;
constexpr uint32_t BrowseRequest = 527, BrowseResponse = 530;
constexpr uint32_t BrowseNextRequest = 533, BrowseNextResponse = 536;
constexpr uint32_t TranslateBrowsePathsRequest = 554, TranslateBrowsePathsResponse = 557;
constexpr uint32_t ReadRequest = 631, ReadResponse = 634;
constexpr uint32_t WriteRequest = 673, WriteResponse = 676;
constexpr uint32_t CreateMonitoredItemsRequest = 751, CreateMonitoredItemsResponse = 754;
constexpr uint32_t ModifyMonitoredItemsRequest = 763, ModifyMonitoredItemsResponse = 766;
constexpr uint32_t SetMonitoringModeRequest = 769, SetMonitoringModeResponse = 772;
constexpr uint32_t DeleteMonitoredItemsRequest = 781, DeleteMonitoredItemsResponse = 784;
constexpr uint32_t CreateSubscriptionRequest = 787, CreateSubscriptionResponse = 790;
constexpr uint32_t ModifySubscriptionRequest = 793, ModifySubscriptionResponse = 796;
constexpr uint32_t SetPublishingModeRequest = 799, SetPublishingModeResponse = 802;
constexpr uint32_t PublishRequest = 826, PublishResponse = 829;
constexpr uint32_t RepublishRequest = 832, RepublishResponse = 835;
constexpr uint32_t TransferSubscriptionsRequest = 841, TransferSubscriptionsResponse = 844;
constexpr uint32_t DeleteSubscriptionsRequest = 847, DeleteSubscriptionsResponse = 850;
// From here on, the ids mark structures carried inside ExtensionObjects (identity tokens, filters,
// notifications, values) rather than whole message bodies.
constexpr uint32_t AnonymousIdentityToken = 321;
constexpr uint32_t BuildInfo = 340;
constexpr uint32_t DataChangeFilter = 724;
// The notification types that NotificationMessage decodes into dataChanges and statusChanges;
// other notification ids are skipped.
constexpr uint32_t DataChangeNotification = 811;
constexpr uint32_t StatusChangeNotification = 820;
constexpr uint32_t ServerStatusDataType = 864;
constexpr uint32_t Range = 886;
constexpr uint32_t EUInformation = 889;
}  // namespace typeids

struct RequestHeader {
    // In OPC UA this token is null before a session exists and afterwards carries
    // SessionCreated::authenticationToken; the server uses it to tie the request to the session.
    NodeId authenticationToken;
    DateTime timestamp;
    // The server echoes this value in ResponseHeader::requestHandle, which lets a reply be matched
    // to its request.
    uint32_t requestHandle = 0;
    // In OPC UA, 0 means no timeout hint.
    uint32_t timeoutHint = 0;  // ms
};

struct ResponseHeader {
    DateTime timestamp;
    uint32_t requestHandle = 0;
    StatusCode serviceResult;
    DiagnosticInfo serviceDiagnostics;
    // Per OPC UA, string indices in the DiagnosticInfo entries point into this table.
    std::vector<UaString> stringTable;
};

struct SecurityToken {
    uint32_t channelId = 0;
    uint32_t tokenId = 0;
    DateTime createdAt;
    // A channel survives only if openSecureChannel is called with renew set before this many
    // milliseconds after createdAt have passed.
    uint32_t revisedLifetime = 0;  // ms
};

struct SessionCreated {
    NodeId sessionId;
    NodeId authenticationToken;
    // In milliseconds. The server may choose a value other than the SessionRequest::sessionTimeout
    // it was asked for.
    double revisedSessionTimeout = 0;
    // In OPC UA, 0 means the server sets no limit.
    uint32_t maxRequestMessageSize = 0;
    std::vector<EndpointDescription> serverEndpoints;
};

struct SessionRequest {
    ApplicationDescription client;
    std::string endpointUrl;
    std::string sessionName;
    double sessionTimeout = 0;
    // In OPC UA, 0 asks for no limit.
    uint32_t maxResponseMessageSize = 0;
};

// Built from a received PublishResult's subscriptionId and message.sequenceNumber and passed to
// publish so the server can drop that message from its retransmission queue.
struct SubscriptionAcknowledgement {
    uint32_t subscriptionId = 0;
    uint32_t sequenceNumber = 0;
};

// A notification message with the notifications this client understands
// decoded; other notification types are skipped.
struct NotificationMessage {
    uint32_t sequenceNumber = 0;
    DateTime publishTime;
    std::vector<MonitoredItemNotification> dataChanges;
    std::vector<StatusCode> statusChanges;  // of the subscription itself
    // This also returns true for a message that held only skipped notification types. For example,
    // a message carrying one unknown notification decodes to two empty vectors and counts as a
    // keep-alive.
    bool isKeepAlive() const { return dataChanges.empty() && statusChanges.empty(); }
};

struct PublishResult {
    uint32_t subscriptionId = 0;
    // These messages can still be fetched with republish, using this subscriptionId and one of
    // these numbers.
    std::vector<uint32_t> availableSequenceNumbers;
    // When set, the server held back notifications that did not fit, and a further publish returns
    // them.
    bool moreNotifications = false;
    NotificationMessage message;
    // Holds one status for each acknowledgement passed to publish, in the same order.
    std::vector<StatusCode> acknowledgementResults;
};

// One subscription's outcome of TransferSubscriptions: whether it came over,
// and the sequence numbers of the messages the server still holds for it.
struct TransferResult {
    StatusCode status;
    std::vector<uint32_t> availableSequenceNumbers;
};

// Encodes request bodies (the encoding id, then the request) and decodes
// response bodies after their header. Decoding throws UaError for malformed
// input, exactly like BinaryDecoder.
class ServiceCodec {
public:
    // ------------------------------------------------------------ requests
    static std::string openSecureChannel(const RequestHeader& header, bool renew, uint32_t lifetime);
    // No reply is decoded for this request.
    static std::string closeSecureChannel(const RequestHeader& header);
    static std::string findServers(const RequestHeader& header, const std::string& endpointUrl);
    static std::string getEndpoints(const RequestHeader& header, const std::string& endpointUrl);
    static std::string createSession(const RequestHeader& header, const SessionRequest& request);
    static std::string activateSessionAnonymous(const RequestHeader& header, const UaString& policyId);
    // With deleteSubscriptions false, the subscriptions outlive the session and another session
    // can take them over with transferSubscriptions.
    static std::string closeSession(const RequestHeader& header, bool deleteSubscriptions);
    // maxAge is in milliseconds. In OPC UA, 0 asks the server for a fresh value from the source.
    // readRead returns one DataValue for each node, in order.
    static std::string read(const RequestHeader& header, double maxAge, TimestampsToReturn timestamps,
                            const ReadValueId* nodes, size_t count);
    static std::string write(const RequestHeader& header, const WriteValue* nodes, size_t count);
    static std::string browse(const RequestHeader& header, uint32_t maxReferences, const BrowseDescription* nodes,
                              size_t count);
    // With release set, the server frees the given continuation points and returns no further
    // references.
    static std::string browseNext(const RequestHeader& header, bool release, const ByteString* points,
                                  size_t count);
    static std::string translateBrowsePaths(const RequestHeader& header, const BrowsePath* paths, size_t count);
    static std::string createSubscription(const RequestHeader& header, const SubscriptionParameters& p);
    static std::string modifySubscription(const RequestHeader& header, uint32_t subscriptionId,
                                          const SubscriptionParameters& p);
    static std::string setPublishingMode(const RequestHeader& header, bool enabled, const uint32_t* ids,
                                         size_t count);
    static std::string deleteSubscriptions(const RequestHeader& header, const uint32_t* ids, size_t count);
    static std::string createMonitoredItems(const RequestHeader& header, uint32_t subscriptionId,
                                            TimestampsToReturn timestamps, const MonitoredItemCreateRequest* items,
                                            size_t count);
    static std::string modifyMonitoredItems(const RequestHeader& header, uint32_t subscriptionId,
                                            TimestampsToReturn timestamps, const MonitoredItemModifyRequest* items,
                                            size_t count);
    static std::string setMonitoringMode(const RequestHeader& header, uint32_t subscriptionId, MonitoringMode mode,
                                         const uint32_t* ids, size_t count);
    static std::string deleteMonitoredItems(const RequestHeader& header, uint32_t subscriptionId, const uint32_t* ids,
                                            size_t count);
    // acks may be empty, for example on the first publish or after a keep-alive.
    static std::string publish(const RequestHeader& header, const std::vector<SubscriptionAcknowledgement>& acks);
    // sequenceNumber is normally taken from a PublishResult's availableSequenceNumbers.
    static std::string republish(const RequestHeader& header, uint32_t subscriptionId, uint32_t sequenceNumber);
    // With sendInitialValues set, the server reports the current values of the transferred items
    // to this session.
    static std::string transferSubscriptions(const RequestHeader& header, const uint32_t* ids, size_t count,
                                             bool sendInitialValues);

    // ------------------------------------------------------------ responses

    // Reads the encoding id and the response header. A ServiceFault, or a
    // response of another type than `expectedTypeId`, is returned with the
    // fault's (or BadUnknownResponse) status as serviceResult.
    static ResponseHeader readResponseStart(BinaryDecoder& decoder, uint32_t expectedTypeId);

    // Like the readers that follow, this expects the decoder to be positioned just after a header
    // that readResponseStart has consumed.
    static SecurityToken readOpenSecureChannel(BinaryDecoder& d);
    static std::vector<ApplicationDescription> readFindServers(BinaryDecoder& d);
    static std::vector<EndpointDescription> readGetEndpoints(BinaryDecoder& d);
    static SessionCreated readCreateSession(BinaryDecoder& d);
    // ActivateSession, Write, SetPublishingMode, DeleteSubscriptions,
    // SetMonitoringMode, DeleteMonitoredItems: the per-operation statuses.
    static std::vector<StatusCode> readStatusResults(BinaryDecoder& d);
    static std::vector<StatusCode> readActivateSession(BinaryDecoder& d);
    static std::vector<DataValue> readRead(BinaryDecoder& d);
    static std::vector<BrowseResult> readBrowse(BinaryDecoder& d);
    static std::vector<BrowsePathResult> readTranslateBrowsePaths(BinaryDecoder& d);
    static SubscriptionRevision readCreateSubscription(BinaryDecoder& d);
    static SubscriptionRevision readModifySubscription(BinaryDecoder& d);
    static std::vector<MonitoredItemCreateResult> readCreateMonitoredItems(BinaryDecoder& d);
    static std::vector<MonitoredItemModifyResult> readModifyMonitoredItems(BinaryDecoder& d);
    static PublishResult readPublish(BinaryDecoder& d);
    static NotificationMessage readRepublish(BinaryDecoder& d);
    static std::vector<TransferResult> readTransferSubscriptions(BinaryDecoder& d);

    // ------------------------------------------------------------ shared pieces
    static void writeRequestHeader(BinaryEncoder& e, const RequestHeader& header);
    // Reads only the header fields. It neither reads nor checks the encoding id; readResponseStart
    // does both.
    static ResponseHeader readResponseHeader(BinaryDecoder& d);
    static ApplicationDescription readApplicationDescription(BinaryDecoder& d);
    static void writeApplicationDescription(BinaryEncoder& e, const ApplicationDescription& a);
    static EndpointDescription readEndpointDescription(BinaryDecoder& d);
    // Decodes the message body that both readPublish and readRepublish return.
    static NotificationMessage readNotificationMessage(BinaryDecoder& d);
};

}  // namespace tagwell::opcua
