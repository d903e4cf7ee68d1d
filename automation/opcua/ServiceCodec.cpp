/*
 * Encodes the bodies of OPC UA service requests and decodes the bodies of their responses, field
 * by field in wire order. Each request starts through `startRequest` with its numeric type id in
 * namespace 0 and the request header, followed by that service's fields. For a response,
 * `readResponseStart` reads the type id and header first and marks faults and unexpected types in
 * serviceResult. The matching read function then expects the decoder to sit just past the header.
 * Fields that are not kept are still read so that the fields after them line up.
 */
#include "automation/opcua/ServiceCodec.h"

#include "automation/opcua/UaError.h"

namespace tagwell::opcua {

namespace {

// Sent in the OpenSecureChannel request as the client protocol version.
constexpr uint32_t ProtocolVersion = 0;
// The returnDiagnostics mask of every request header. Responses are still read past their
// diagnostic infos, because the arrays are present on the wire either way.
constexpr uint32_t NoDiagnostics = 0;

// Every type id here is a numeric NodeId in namespace 0.
void writeTypeId(BinaryEncoder& e, uint32_t typeId) { e.writeNodeId(NodeId(0, typeId)); }

// The type id and request header are written first because every request body begins that way.
// `reserve` is only a capacity hint.
BinaryEncoder startRequest(uint32_t typeId, const RequestHeader& header, size_t reserve = 256)
{
    BinaryEncoder e(reserve);
    writeTypeId(e, typeId);
    ServiceCodec::writeRequestHeader(e, header);
    return e;
}

// The length is written as Int32, so a count of 0 gives an empty array (length 0), unlike the null
// array that `writeNullArray` writes.
void writeUInt32Array(BinaryEncoder& e, const uint32_t* ids, size_t count)
{
    e.writeInt32(int32_t(count));
    for (size_t i = 0; i < count; ++i)
        e.writeUInt32(ids[i]);
}

// A length of -1 encodes a null array: the field is sent but carries nothing.
void writeNullArray(BinaryEncoder& e) { e.writeInt32(-1); }

// An empty signature is a null algorithm string and a null ByteString. With security None nothing
// is signed.
void writeSignatureData(BinaryEncoder& e)
{
    e.writeString(UaString());      // algorithm
    e.writeByteString(ByteString());  // signature
}

// The wire order is node, attribute id as UInt32, index range, data encoding.
void writeReadValueId(BinaryEncoder& e, const ReadValueId& r)
{
    e.writeNodeId(r.nodeId);
    e.writeUInt32(uint32_t(r.attributeId));
    e.writeString(r.indexRange);
    e.writeQualifiedName(r.dataEncoding);
}

// A filter is sent as a DataChangeFilter extension object whose binary body is trigger, deadband
// type and deadband value. With no filter, a null extension object is written instead.
void writeMonitoringParameters(BinaryEncoder& e, const MonitoringParameters& p)
{
    e.writeUInt32(p.clientHandle);
    e.writeDouble(p.samplingInterval);
    if (p.filter) {
        BinaryEncoder body(20);
        body.writeInt32(int32_t(p.filter->trigger));
        body.writeUInt32(uint32_t(p.filter->deadbandType));
        body.writeDouble(p.filter->deadbandValue);
        e.writeExtensionObject(
            ExtensionObject{NodeId(0, typeids::DataChangeFilter), ExtensionObject::Encoding::Binary, body.take()});
    } else {
        e.writeExtensionObject(ExtensionObject{});
    }
    e.writeUInt32(p.queueSize);
    e.writeBoolean(p.discardOldest);
}

// Null strings become empty strings, so the caller cannot tell null from empty.
std::vector<std::string> readStringArray(BinaryDecoder& d)
{
    return d.readArray([](BinaryDecoder& x) { return x.readString().value_or(std::string()); }, 4);
}

std::vector<StatusCode> readStatusArray(BinaryDecoder& d)
{
    return d.readArray([](BinaryDecoder& x) { return x.readStatusCode(); }, 4);
}

// The diagnostic infos are decoded and discarded only to move the decoder past them.
void skipDiagnosticInfos(BinaryDecoder& d)
{
    d.readArray([](BinaryDecoder& x) { return x.readDiagnosticInfo(); });
}

// Field order of a UserTokenPolicy; the token type is cast from Int32 as received.
UserTokenPolicy readUserTokenPolicy(BinaryDecoder& d)
{
    UserTokenPolicy p;
    p.policyId = d.readString();
    p.tokenType = UserTokenType(d.readInt32());
    p.issuedTokenType = d.readString();
    p.issuerEndpointUrl = d.readString();
    p.securityPolicyUri = d.readString();
    return p;
}

// Field order of a ReferenceDescription; the node class is cast from Int32 as received.
ReferenceDescription readReferenceDescription(BinaryDecoder& d)
{
    ReferenceDescription r;
    r.referenceTypeId = d.readNodeId();
    r.isForward = d.readBoolean();
    r.nodeId = d.readExpandedNodeId();
    r.browseName = d.readQualifiedName();
    r.displayName = d.readLocalizedText();
    r.nodeClass = NodeClass(d.readInt32());
    r.typeDefinition = d.readExpandedNodeId();
    return r;
}

// The continuation point is kept so a caller can continue with browseNext.
BrowseResult readBrowseResult(BinaryDecoder& d)
{
    BrowseResult r;
    r.status = d.readStatusCode();
    r.continuationPoint = d.readByteString();
    r.references = d.readArray(readReferenceDescription);
    return r;
}

// The notifications are decoded where they stay: a message carries thousands,
// and this is the path every value takes.
void readDataChangeNotification(std::string_view body, NotificationMessage& message)
{
    constexpr size_t MinNotificationSize = 5;  // client handle and an empty data value
    BinaryDecoder d(body);
    // A null (-1) or empty array leaves the loop without running it.
    const int32_t count = d.readArrayLength(MinNotificationSize);
    std::vector<MonitoredItemNotification>& changes = message.dataChanges;
    // The reservation is capped at ReserveLimit, so a huge declared count does not reserve memory
    // up front; elements are still appended one by one.
    if (count > 0)
        changes.reserve(changes.size() + size_t(std::min(count, BinaryDecoder::ReserveLimit)));
    for (int32_t i = 0; i < count; ++i) {
        // Each value is decoded straight into its vector slot. Several DataChangeNotification
        // objects in one message all append to the same dataChanges.
        MonitoredItemNotification& n = changes.emplace_back();
        n.clientHandle = d.readUInt32();
        d.readDataValue(n.value);
    }
    skipDiagnosticInfos(d);
}

}  // namespace

// ---------------------------------------------------------------- shared pieces

void ServiceCodec::writeRequestHeader(BinaryEncoder& e, const RequestHeader& h)
{
    // Wire order of the request header: token, timestamp, handle, diagnostics mask, audit entry
    // id, timeout hint, and a null additional header.
    e.writeNodeId(h.authenticationToken);
    e.writeDateTime(h.timestamp);
    e.writeUInt32(h.requestHandle);
    e.writeUInt32(NoDiagnostics);
    e.writeString(UaString());  // audit entry id
    e.writeUInt32(h.timeoutHint);
    e.writeExtensionObject(ExtensionObject{});
}

// The string table keeps its null strings as UaString, unlike `readStringArray`.
ResponseHeader ServiceCodec::readResponseHeader(BinaryDecoder& d)
{
    ResponseHeader h;
    h.timestamp = d.readDateTime();
    h.requestHandle = d.readUInt32();
    h.serviceResult = d.readStatusCode();
    h.serviceDiagnostics = d.readDiagnosticInfo();
    h.stringTable = d.readArray([](BinaryDecoder& x) { return x.readString(); }, 4);
    d.readExtensionObject();  // additional header
    return h;
}

// A ServiceFault carries only the header, so the header is read in every case. A fault that
// reports Good becomes BadUnexpectedError, so it is never taken as success. Any other unexpected
// type becomes BadUnknownResponse. In both cases the rest of the body does not match what the
// caller expects, so it should stop when serviceResult is bad.
ResponseHeader ServiceCodec::readResponseStart(BinaryDecoder& d, uint32_t expectedTypeId)
{
    const NodeId typeId = d.readNodeId();
    ResponseHeader header = readResponseHeader(d);
    if (typeId == NodeId(0, typeids::ServiceFault)) {
        if (header.serviceResult.isGood())
            header.serviceResult = StatusCode(status::BadUnexpectedError);
    } else if (typeId != NodeId(0, expectedTypeId)) {
        header.serviceResult = StatusCode(status::BadUnknownResponse);
    }
    return header;
}

// Discovery URLs are written as a string array; the remaining fields follow the
// ApplicationDescription order.
void ServiceCodec::writeApplicationDescription(BinaryEncoder& e, const ApplicationDescription& a)
{
    e.writeString(a.applicationUri);
    e.writeString(a.productUri);
    e.writeLocalizedText(a.applicationName);
    e.writeInt32(int32_t(a.applicationType));
    e.writeString(a.gatewayServerUri);
    e.writeString(a.discoveryProfileUri);
    e.writeArray(a.discoveryUrls, [](BinaryEncoder& x, const std::string& s) { x.writeString(std::string_view(s)); });
}

// The mirror of `writeApplicationDescription`; it is also used for each entry of a FindServers
// response.
ApplicationDescription ServiceCodec::readApplicationDescription(BinaryDecoder& d)
{
    ApplicationDescription a;
    a.applicationUri = d.readString();
    a.productUri = d.readString();
    a.applicationName = d.readLocalizedText();
    a.applicationType = ApplicationType(d.readInt32());
    a.gatewayServerUri = d.readString();
    a.discoveryProfileUri = d.readString();
    a.discoveryUrls = readStringArray(d);
    return a;
}

// Field order of an EndpointDescription; the nested server description is read in line.
EndpointDescription ServiceCodec::readEndpointDescription(BinaryDecoder& d)
{
    EndpointDescription e;
    e.endpointUrl = d.readString();
    e.server = readApplicationDescription(d);
    e.serverCertificate = d.readByteString();
    e.securityMode = MessageSecurityMode(d.readInt32());
    e.securityPolicyUri = d.readString();
    e.userIdentityTokens = d.readArray(readUserTokenPolicy);
    e.transportProfileUri = d.readString();
    e.securityLevel = d.readByte();
    return e;
}

// Each notification is an extension object. Non-binary ones and unknown types are consumed by
// `readExtensionObject` and skipped. A StatusChangeNotification adds only its first field, the
// status.
NotificationMessage ServiceCodec::readNotificationMessage(BinaryDecoder& d)
{
    NotificationMessage message;
    message.sequenceNumber = d.readUInt32();
    message.publishTime = d.readDateTime();
    const int32_t count = d.readArrayLength(3);
    for (int32_t i = 0; i < count; ++i) {
        const ExtensionObject data = d.readExtensionObject();
        if (data.encoding != ExtensionObject::Encoding::Binary)
            continue;
        if (data.typeId == NodeId(0, typeids::DataChangeNotification)) {
            readDataChangeNotification(data.body, message);
        } else if (data.typeId == NodeId(0, typeids::StatusChangeNotification)) {
            BinaryDecoder body(data.body);
            message.statusChanges.push_back(body.readStatusCode());
        }
    }
    return message;
}

// ---------------------------------------------------------------- requests

std::string ServiceCodec::openSecureChannel(const RequestHeader& header, bool renew, uint32_t lifetime)
{
    // The request type is Int32 1 for a renewal and 0 for a new token. Security mode None is
    // written, then an empty but not null client nonce, then the requested lifetime.
    BinaryEncoder e = startRequest(typeids::OpenSecureChannelRequest, header);
    e.writeUInt32(ProtocolVersion);
    e.writeInt32(renew ? 1 : 0);
    e.writeInt32(int32_t(MessageSecurityMode::None));
    e.writeByteString(ByteString{std::string()});  // client nonce
    e.writeUInt32(lifetime);
    return e.take();
}

// CloseSecureChannel has no fields beyond the request header.
std::string ServiceCodec::closeSecureChannel(const RequestHeader& header)
{
    return startRequest(typeids::CloseSecureChannelRequest, header).take();
}

// Null locale and server URI arrays put no filter on the servers returned.
std::string ServiceCodec::findServers(const RequestHeader& header, const std::string& endpointUrl)
{
    BinaryEncoder e = startRequest(typeids::FindServersRequest, header);
    e.writeString(std::string_view(endpointUrl));
    writeNullArray(e);  // locale ids
    writeNullArray(e);  // server uris
    return e.take();
}

// Null locale and profile URI arrays put no filter on the endpoints returned.
std::string ServiceCodec::getEndpoints(const RequestHeader& header, const std::string& endpointUrl)
{
    BinaryEncoder e = startRequest(typeids::GetEndpointsRequest, header);
    e.writeString(std::string_view(endpointUrl));
    writeNullArray(e);  // locale ids
    writeNullArray(e);  // profile uris
    return e.take();
}

// The server URI and client certificate are null. The client nonce is 32 zero bytes. The timeout
// and maxResponseMessageSize are the caller's requested values, and the server may revise them.
std::string ServiceCodec::createSession(const RequestHeader& header, const SessionRequest& r)
{
    BinaryEncoder e = startRequest(typeids::CreateSessionRequest, header);
    writeApplicationDescription(e, r.client);
    e.writeString(UaString());  // server uri
    e.writeString(std::string_view(r.endpointUrl));
    e.writeString(std::string_view(r.sessionName));
    e.writeByteString(ByteString{std::string(32, '\0')});  // client nonce
    e.writeByteString(ByteString());                        // client certificate
    e.writeDouble(r.sessionTimeout);
    e.writeUInt32(r.maxResponseMessageSize);
    return e.take();
}

// The identity is an AnonymousIdentityToken whose body is only the caller's policy id. Both
// signatures are empty, and the certificate and locale arrays are null.
std::string ServiceCodec::activateSessionAnonymous(const RequestHeader& header, const UaString& policyId)
{
    BinaryEncoder e = startRequest(typeids::ActivateSessionRequest, header);
    writeSignatureData(e);  // client signature
    writeNullArray(e);      // client software certificates
    writeNullArray(e);      // locale ids
    BinaryEncoder token;
    token.writeString(policyId);
    e.writeExtensionObject(ExtensionObject{NodeId(0, typeids::AnonymousIdentityToken),
                                           ExtensionObject::Encoding::Binary, token.take()});
    writeSignatureData(e);  // user token signature
    return e.take();
}

// The flag asks the server to delete the session's subscriptions along with the session.
std::string ServiceCodec::closeSession(const RequestHeader& header, bool deleteSubscriptions)
{
    BinaryEncoder e = startRequest(typeids::CloseSessionRequest, header);
    e.writeBoolean(deleteSubscriptions);
    return e.take();
}

// `nodes` must hold `count` entries, and a count of 0 sends an empty array. The reserve estimate
// grows with the count.
std::string ServiceCodec::read(const RequestHeader& header, double maxAge, TimestampsToReturn timestamps,
                               const ReadValueId* nodes, size_t count)
{
    BinaryEncoder e = startRequest(typeids::ReadRequest, header, 64 + count * 24);
    e.writeDouble(maxAge);
    e.writeInt32(int32_t(timestamps));
    e.writeInt32(int32_t(count));
    for (size_t i = 0; i < count; ++i)
        writeReadValueId(e, nodes[i]);
    return e.take();
}

// Each WriteValue is node, attribute id, index range and the value to write.
std::string ServiceCodec::write(const RequestHeader& header, const WriteValue* nodes, size_t count)
{
    BinaryEncoder e = startRequest(typeids::WriteRequest, header, 64 + count * 32);
    e.writeInt32(int32_t(count));
    for (size_t i = 0; i < count; ++i) {
        e.writeNodeId(nodes[i].nodeId);
        e.writeUInt32(uint32_t(nodes[i].attributeId));
        e.writeString(nodes[i].indexRange);
        e.writeDataValue(nodes[i].value);
    }
    return e.take();
}

// The view is a null NodeId with a null timestamp and version 0, so the browse covers the whole
// address space rather than a view.
std::string ServiceCodec::browse(const RequestHeader& header, uint32_t maxReferences, const BrowseDescription* nodes,
                                 size_t count)
{
    BinaryEncoder e = startRequest(typeids::BrowseRequest, header, 64 + count * 24);
    e.writeNodeId(NodeId());  // view: the whole address space
    e.writeDateTime(DateTime());
    e.writeUInt32(0);  // view version
    e.writeUInt32(maxReferences);
    e.writeInt32(int32_t(count));
    for (size_t i = 0; i < count; ++i) {
        const BrowseDescription& b = nodes[i];
        e.writeNodeId(b.nodeId);
        e.writeInt32(int32_t(b.direction));
        e.writeNodeId(b.referenceTypeId);
        e.writeBoolean(b.includeSubtypes);
        e.writeUInt32(b.nodeClassMask);
        e.writeUInt32(b.resultMask);
    }
    return e.take();
}

// With release true, the server frees the continuation points instead of returning more
// references.
std::string ServiceCodec::browseNext(const RequestHeader& header, bool release, const ByteString* points,
                                     size_t count)
{
    BinaryEncoder e = startRequest(typeids::BrowseNextRequest, header);
    e.writeBoolean(release);
    e.writeInt32(int32_t(count));
    for (size_t i = 0; i < count; ++i)
        e.writeByteString(points[i]);
    return e.take();
}

// Each path is a starting node followed by its relative path elements, in order.
std::string ServiceCodec::translateBrowsePaths(const RequestHeader& header, const BrowsePath* paths, size_t count)
{
    BinaryEncoder e = startRequest(typeids::TranslateBrowsePathsRequest, header);
    e.writeInt32(int32_t(count));
    for (size_t i = 0; i < count; ++i) {
        e.writeNodeId(paths[i].startingNode);
        e.writeArray(paths[i].elements, [](BinaryEncoder& x, const RelativePathElement& el) {
            x.writeNodeId(el.referenceTypeId);
            x.writeBoolean(el.isInverse);
            x.writeBoolean(el.includeSubtypes);
            x.writeQualifiedName(el.targetName);
        });
    }
    return e.take();
}

// CreateSubscription includes publishingEnabled; ModifySubscription below has no such field.
std::string ServiceCodec::createSubscription(const RequestHeader& header, const SubscriptionParameters& p)
{
    BinaryEncoder e = startRequest(typeids::CreateSubscriptionRequest, header);
    e.writeDouble(p.publishingInterval);
    e.writeUInt32(p.lifetimeCount);
    e.writeUInt32(p.maxKeepAliveCount);
    e.writeUInt32(p.maxNotificationsPerPublish);
    e.writeBoolean(p.publishingEnabled);
    e.writeByte(p.priority);
    return e.take();
}

// Same fields as create but with the subscription id first. publishingEnabled from the parameters
// is not sent.
std::string ServiceCodec::modifySubscription(const RequestHeader& header, uint32_t subscriptionId,
                                             const SubscriptionParameters& p)
{
    BinaryEncoder e = startRequest(typeids::ModifySubscriptionRequest, header);
    e.writeUInt32(subscriptionId);
    e.writeDouble(p.publishingInterval);
    e.writeUInt32(p.lifetimeCount);
    e.writeUInt32(p.maxKeepAliveCount);
    e.writeUInt32(p.maxNotificationsPerPublish);
    e.writeByte(p.priority);
    return e.take();
}

// The one flag applies to every listed subscription id.
std::string ServiceCodec::setPublishingMode(const RequestHeader& header, bool enabled, const uint32_t* ids,
                                            size_t count)
{
    BinaryEncoder e = startRequest(typeids::SetPublishingModeRequest, header);
    e.writeBoolean(enabled);
    writeUInt32Array(e, ids, count);
    return e.take();
}

// Only the subscription ids follow the header.
std::string ServiceCodec::deleteSubscriptions(const RequestHeader& header, const uint32_t* ids, size_t count)
{
    BinaryEncoder e = startRequest(typeids::DeleteSubscriptionsRequest, header);
    writeUInt32Array(e, ids, count);
    return e.take();
}

// Each item is its ReadValueId, its monitoring mode and its parameters.
std::string ServiceCodec::createMonitoredItems(const RequestHeader& header, uint32_t subscriptionId,
                                               TimestampsToReturn timestamps, const MonitoredItemCreateRequest* items,
                                               size_t count)
{
    BinaryEncoder e = startRequest(typeids::CreateMonitoredItemsRequest, header, 64 + count * 48);
    e.writeUInt32(subscriptionId);
    e.writeInt32(int32_t(timestamps));
    e.writeInt32(int32_t(count));
    for (size_t i = 0; i < count; ++i) {
        writeReadValueId(e, items[i].itemToMonitor);
        e.writeInt32(int32_t(items[i].monitoringMode));
        writeMonitoringParameters(e, items[i].parameters);
    }
    return e.take();
}

// Each item is its monitored item id and new parameters. The monitored node and mode cannot be
// changed this way.
std::string ServiceCodec::modifyMonitoredItems(const RequestHeader& header, uint32_t subscriptionId,
                                               TimestampsToReturn timestamps, const MonitoredItemModifyRequest* items,
                                               size_t count)
{
    BinaryEncoder e = startRequest(typeids::ModifyMonitoredItemsRequest, header, 64 + count * 40);
    e.writeUInt32(subscriptionId);
    e.writeInt32(int32_t(timestamps));
    e.writeInt32(int32_t(count));
    for (size_t i = 0; i < count; ++i) {
        e.writeUInt32(items[i].monitoredItemId);
        writeMonitoringParameters(e, items[i].parameters);
    }
    return e.take();
}

// The one mode applies to every listed item of the subscription.
std::string ServiceCodec::setMonitoringMode(const RequestHeader& header, uint32_t subscriptionId, MonitoringMode mode,
                                            const uint32_t* ids, size_t count)
{
    BinaryEncoder e = startRequest(typeids::SetMonitoringModeRequest, header);
    e.writeUInt32(subscriptionId);
    e.writeInt32(int32_t(mode));
    writeUInt32Array(e, ids, count);
    return e.take();
}

// Only the subscription id and item ids follow the header.
std::string ServiceCodec::deleteMonitoredItems(const RequestHeader& header, uint32_t subscriptionId,
                                               const uint32_t* ids, size_t count)
{
    BinaryEncoder e = startRequest(typeids::DeleteMonitoredItemsRequest, header);
    e.writeUInt32(subscriptionId);
    writeUInt32Array(e, ids, count);
    return e.take();
}

// The acknowledgements confirm notifications already received. An empty vector sends an empty
// array.
std::string ServiceCodec::publish(const RequestHeader& header, const std::vector<SubscriptionAcknowledgement>& acks)
{
    BinaryEncoder e = startRequest(typeids::PublishRequest, header);
    e.writeArray(acks, [](BinaryEncoder& x, const SubscriptionAcknowledgement& a) {
        x.writeUInt32(a.subscriptionId);
        x.writeUInt32(a.sequenceNumber);
    });
    return e.take();
}

// Requests again the notification message with this sequence number.
std::string ServiceCodec::republish(const RequestHeader& header, uint32_t subscriptionId, uint32_t sequenceNumber)
{
    BinaryEncoder e = startRequest(typeids::RepublishRequest, header);
    e.writeUInt32(subscriptionId);
    e.writeUInt32(sequenceNumber);
    return e.take();
}

// The ids come before the flag, matching the wire order of the request.
std::string ServiceCodec::transferSubscriptions(const RequestHeader& header, const uint32_t* ids, size_t count,
                                                bool sendInitialValues)
{
    BinaryEncoder e = startRequest(typeids::TransferSubscriptionsRequest, header);
    writeUInt32Array(e, ids, count);
    e.writeBoolean(sendInitialValues);
    return e.take();
}

// ---------------------------------------------------------------- responses

SecurityToken ServiceCodec::readOpenSecureChannel(BinaryDecoder& d)
{
    d.readUInt32();  // server protocol version
    SecurityToken token;
    token.channelId = d.readUInt32();
    token.tokenId = d.readUInt32();
    token.createdAt = d.readDateTime();
    token.revisedLifetime = d.readUInt32();
    d.readByteString();  // server nonce
    return token;
}

// Returns one ApplicationDescription per server found.
std::vector<ApplicationDescription> ServiceCodec::readFindServers(BinaryDecoder& d)
{
    return d.readArray(readApplicationDescription);
}

// Returns one EndpointDescription per endpoint offered.
std::vector<EndpointDescription> ServiceCodec::readGetEndpoints(BinaryDecoder& d)
{
    return d.readArray(readEndpointDescription);
}

// The nonce, certificate, software certificates (two ByteStrings each, with a placeholder return
// value) and signature are read only to reach maxRequestMessageSize, the last field kept.
SessionCreated ServiceCodec::readCreateSession(BinaryDecoder& d)
{
    SessionCreated s;
    s.sessionId = d.readNodeId();
    s.authenticationToken = d.readNodeId();
    s.revisedSessionTimeout = d.readDouble();
    d.readByteString();  // server nonce
    d.readByteString();  // server certificate
    s.serverEndpoints = d.readArray(readEndpointDescription);
    d.readArray([](BinaryDecoder& x) {  // server software certificates
        x.readByteString();
        x.readByteString();
        return 0;
    });
    d.readString();      // server signature: algorithm
    d.readByteString();  // and signature
    s.maxRequestMessageSize = d.readUInt32();
    return s;
}

// Used for responses that are just a status array followed by diagnostic infos.
std::vector<StatusCode> ServiceCodec::readStatusResults(BinaryDecoder& d)
{
    std::vector<StatusCode> results = readStatusArray(d);
    skipDiagnosticInfos(d);
    return results;
}

// The server nonce comes before the results and is read only to move past it.
std::vector<StatusCode> ServiceCodec::readActivateSession(BinaryDecoder& d)
{
    d.readByteString();  // server nonce
    return readStatusResults(d);
}

// One DataValue per node read, in request order.
std::vector<DataValue> ServiceCodec::readRead(BinaryDecoder& d)
{
    std::vector<DataValue> values = d.readArray([](BinaryDecoder& x) { return x.readDataValue(); });
    skipDiagnosticInfos(d);
    return values;
}

// Each result is decoded by `readBrowseResult`, including its continuation point.
std::vector<BrowseResult> ServiceCodec::readBrowse(BinaryDecoder& d)
{
    std::vector<BrowseResult> results = d.readArray(readBrowseResult, 12);
    skipDiagnosticInfos(d);
    return results;
}

// Each path result holds its status and a nested array of targets.
std::vector<BrowsePathResult> ServiceCodec::readTranslateBrowsePaths(BinaryDecoder& d)
{
    std::vector<BrowsePathResult> results = d.readArray(
        [](BinaryDecoder& x) {
            BrowsePathResult r;
            r.status = x.readStatusCode();
            r.targets = x.readArray(
                [](BinaryDecoder& y) {
                    BrowsePathTarget t;
                    t.targetId = y.readExpandedNodeId();
                    t.remainingPathIndex = y.readUInt32();
                    return t;
                },
                6);
            return r;
        },
        8);
    skipDiagnosticInfos(d);
    return results;
}

SubscriptionRevision ServiceCodec::readCreateSubscription(BinaryDecoder& d)
{
    SubscriptionRevision r;
    r.subscriptionId = d.readUInt32();
    r.publishingInterval = d.readDouble();
    r.lifetimeCount = d.readUInt32();
    r.maxKeepAliveCount = d.readUInt32();
    return r;
}

// The ModifySubscription response has no subscription id, so subscriptionId keeps its default.
SubscriptionRevision ServiceCodec::readModifySubscription(BinaryDecoder& d)
{
    SubscriptionRevision r;
    r.publishingInterval = d.readDouble();
    r.lifetimeCount = d.readUInt32();
    r.maxKeepAliveCount = d.readUInt32();
    return r;
}

// Per item: status, server-assigned id, revised sampling interval and queue size, and filter
// result.
std::vector<MonitoredItemCreateResult> ServiceCodec::readCreateMonitoredItems(BinaryDecoder& d)
{
    std::vector<MonitoredItemCreateResult> results = d.readArray(
        [](BinaryDecoder& x) {
            MonitoredItemCreateResult r;
            r.status = x.readStatusCode();
            r.monitoredItemId = x.readUInt32();
            r.revisedSamplingInterval = x.readDouble();
            r.revisedQueueSize = x.readUInt32();
            r.filterResult = x.readExtensionObject();
            return r;
        },
        23);
    skipDiagnosticInfos(d);
    return results;
}

// Same as the create result but without a monitored item id.
std::vector<MonitoredItemModifyResult> ServiceCodec::readModifyMonitoredItems(BinaryDecoder& d)
{
    std::vector<MonitoredItemModifyResult> results = d.readArray(
        [](BinaryDecoder& x) {
            MonitoredItemModifyResult r;
            r.status = x.readStatusCode();
            r.revisedSamplingInterval = x.readDouble();
            r.revisedQueueSize = x.readUInt32();
            r.filterResult = x.readExtensionObject();
            return r;
        },
        19);
    skipDiagnosticInfos(d);
    return results;
}

// Wire order: subscription id, available sequence numbers, more-notifications flag, notification
// message, and the results for the acknowledgements sent.
PublishResult ServiceCodec::readPublish(BinaryDecoder& d)
{
    PublishResult r;
    r.subscriptionId = d.readUInt32();
    r.availableSequenceNumbers = d.readArray([](BinaryDecoder& x) { return x.readUInt32(); }, 4);
    r.moreNotifications = d.readBoolean();
    r.message = readNotificationMessage(d);
    r.acknowledgementResults = readStatusArray(d);
    skipDiagnosticInfos(d);
    return r;
}

// The Republish response body after the header is just a notification message.
NotificationMessage ServiceCodec::readRepublish(BinaryDecoder& d) { return readNotificationMessage(d); }

// Per subscription: status and the sequence numbers still available for republish.
std::vector<TransferResult> ServiceCodec::readTransferSubscriptions(BinaryDecoder& d)
{
    std::vector<TransferResult> results = d.readArray(
        [](BinaryDecoder& x) {
            TransferResult r;
            r.status = x.readStatusCode();
            r.availableSequenceNumbers = x.readArray([](BinaryDecoder& y) { return y.readUInt32(); }, 4);
            return r;
        },
        8);
    skipDiagnosticInfos(d);
    return results;
}

}  // namespace tagwell::opcua
