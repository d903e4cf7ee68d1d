#pragma once

// The structures the client's services take and return. They are plain
// aggregates named after the protocol's structures, with defaults that suit
// the common case (read the Value attribute, browse hierarchical references
// forward, report data changes of status and value).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "automation/opcua/DataValue.h"
#include "automation/opcua/DiagnosticInfo.h"
#include "automation/opcua/NodeId.h"
#include "automation/opcua/UaBuiltins.h"

namespace tagwell::opcua {

// Well-known nodes of namespace 0.
namespace nodes {
constexpr uint32_t ObjectsFolder = 85;
constexpr uint32_t HierarchicalReferences = 33;
constexpr uint32_t Organizes = 35;
constexpr uint32_t HasProperty = 46;
constexpr uint32_t HasComponent = 47;
constexpr uint32_t Server = 2253;
constexpr uint32_t NamespaceArray = 2255;
constexpr uint32_t ServerStatus = 2256;
constexpr uint32_t ServerStatusStartTime = 2257;
constexpr uint32_t ServerStatusCurrentTime = 2258;
constexpr uint32_t ServerStatusState = 2259;
constexpr uint32_t ServerStatusBuildInfo = 2260;
constexpr uint32_t MaxNodesPerRead = 11705;
constexpr uint32_t MaxNodesPerWrite = 11707;
constexpr uint32_t MaxNodesPerBrowse = 11710;
constexpr uint32_t MaxNodesPerTranslateBrowsePaths = 11712;
constexpr uint32_t MaxMonitoredItemsPerCall = 11714;
}  // namespace nodes

enum class AttributeId : uint32_t {
    NodeId = 1,
    NodeClass = 2,
    BrowseName = 3,
    DisplayName = 4,
    Description = 5,
    Value = 13,
    DataType = 14,
    ValueRank = 15,
    ArrayDimensions = 16,
    AccessLevel = 17,
    UserAccessLevel = 18,
    MinimumSamplingInterval = 19,
};

// Bits of the AccessLevel attribute.
namespace access {
constexpr uint8_t CurrentRead = 0x01;
constexpr uint8_t CurrentWrite = 0x02;
}  // namespace access

enum class NodeClass : int32_t {
    Unspecified = 0,
    Object = 1,
    Variable = 2,
    Method = 4,
    ObjectType = 8,
    VariableType = 16,
    ReferenceType = 32,
    DataType = 64,
    View = 128,
};

enum class TimestampsToReturn : int32_t { Source = 0, Server = 1, Both = 2, Neither = 3 };
enum class BrowseDirection : int32_t { Forward = 0, Inverse = 1, Both = 2 };
enum class MonitoringMode : int32_t { Disabled = 0, Sampling = 1, Reporting = 2 };
enum class DataChangeTrigger : int32_t { Status = 0, StatusValue = 1, StatusValueTimestamp = 2 };
enum class DeadbandType : uint32_t { None = 0, Absolute = 1, Percent = 2 };
enum class ServerState : int32_t {
    Running = 0,
    Failed = 1,
    NoConfiguration = 2,
    Suspended = 3,
    Shutdown = 4,
    Test = 5,
    CommunicationFault = 6,
    Unknown = 7,
};
enum class MessageSecurityMode : int32_t { Invalid = 0, None = 1, Sign = 2, SignAndEncrypt = 3 };
enum class UserTokenType : int32_t { Anonymous = 0, UserName = 1, Certificate = 2, IssuedToken = 3 };
enum class ApplicationType : int32_t { Server = 0, Client = 1, ClientAndServer = 2, DiscoveryServer = 3 };

constexpr char SecurityPolicyNone[] = "http://opcfoundation.org/UA/SecurityPolicy#None";

// ---------------------------------------------------------------- discovery

struct ApplicationDescription {
    UaString applicationUri;
    UaString productUri;
    LocalizedText applicationName;
    ApplicationType applicationType = ApplicationType::Client;
    UaString gatewayServerUri;
    UaString discoveryProfileUri;
    std::vector<std::string> discoveryUrls;
};

struct UserTokenPolicy {
    UaString policyId;
    UserTokenType tokenType = UserTokenType::Anonymous;
    UaString issuedTokenType;
    UaString issuerEndpointUrl;
    UaString securityPolicyUri;
};

struct EndpointDescription {
    UaString endpointUrl;
    ApplicationDescription server;
    ByteString serverCertificate;
    MessageSecurityMode securityMode = MessageSecurityMode::None;
    UaString securityPolicyUri;
    std::vector<UserTokenPolicy> userIdentityTokens;
    UaString transportProfileUri;
    uint8_t securityLevel = 0;
};

// ---------------------------------------------------------------- attributes

struct ReadValueId {
    NodeId nodeId;
    AttributeId attributeId = AttributeId::Value;
    UaString indexRange;
    QualifiedName dataEncoding;
};

struct WriteValue {
    NodeId nodeId;
    AttributeId attributeId = AttributeId::Value;
    UaString indexRange;
    DataValue value;
};

// ---------------------------------------------------------------- view

struct BrowseDescription {
    // Result mask bits: every field of ReferenceDescription.
    static constexpr uint32_t AllResults = 0x3F;

    NodeId nodeId;
    BrowseDirection direction = BrowseDirection::Forward;
    NodeId referenceTypeId = NodeId(0, nodes::HierarchicalReferences);
    bool includeSubtypes = true;
    uint32_t nodeClassMask = 0;  // 0 = every node class; else bits of NodeClass
    uint32_t resultMask = AllResults;
};

struct ReferenceDescription {
    NodeId referenceTypeId;
    bool isForward = true;
    ExpandedNodeId nodeId;
    QualifiedName browseName;
    LocalizedText displayName;
    NodeClass nodeClass = NodeClass::Unspecified;
    ExpandedNodeId typeDefinition;
};

struct BrowseResult {
    StatusCode status;
    ByteString continuationPoint;  // null when every reference was returned
    std::vector<ReferenceDescription> references;
};

struct RelativePathElement {
    NodeId referenceTypeId = NodeId(0, nodes::HierarchicalReferences);
    bool isInverse = false;
    bool includeSubtypes = true;
    QualifiedName targetName;
};

struct BrowsePath {
    NodeId startingNode;
    std::vector<RelativePathElement> elements;
};

struct BrowsePathTarget {
    ExpandedNodeId targetId;
    uint32_t remainingPathIndex = 0xFFFFFFFF;  // all elements followed
};

struct BrowsePathResult {
    StatusCode status;
    std::vector<BrowsePathTarget> targets;
};

// ---------------------------------------------------------------- subscriptions

struct SubscriptionParameters {
    double publishingInterval = 1000;  // ms
    uint32_t lifetimeCount = 60;       // publishing intervals without a Publish before the server drops it
    uint32_t maxKeepAliveCount = 10;   // publishing intervals without data before a keep-alive
    uint32_t maxNotificationsPerPublish = 0;  // 0 = no limit
    bool publishingEnabled = true;
    uint8_t priority = 0;
};

// The values the server chose for a subscription.
struct SubscriptionRevision {
    uint32_t subscriptionId = 0;
    double publishingInterval = 0;  // ms
    uint32_t lifetimeCount = 0;
    uint32_t maxKeepAliveCount = 0;
};

struct DataChangeFilter {
    DataChangeTrigger trigger = DataChangeTrigger::StatusValue;
    DeadbandType deadbandType = DeadbandType::None;
    double deadbandValue = 0;  // percent of the EURange span for Percent
};

struct MonitoringParameters {
    uint32_t clientHandle = 0;      // chosen by the caller, returned with every notification
    double samplingInterval = -1;   // ms; -1 = the subscription's publishing interval
    std::optional<DataChangeFilter> filter;
    uint32_t queueSize = 1;
    bool discardOldest = true;
};

struct MonitoredItemCreateRequest {
    ReadValueId itemToMonitor;
    MonitoringMode monitoringMode = MonitoringMode::Reporting;
    MonitoringParameters parameters;
};

struct MonitoredItemCreateResult {
    StatusCode status;
    uint32_t monitoredItemId = 0;
    double revisedSamplingInterval = 0;
    uint32_t revisedQueueSize = 0;
    ExtensionObject filterResult;
};

struct MonitoredItemModifyRequest {
    uint32_t monitoredItemId = 0;
    MonitoringParameters parameters;
};

struct MonitoredItemModifyResult {
    StatusCode status;
    double revisedSamplingInterval = 0;
    uint32_t revisedQueueSize = 0;
    ExtensionObject filterResult;
};

struct MonitoredItemNotification {
    uint32_t clientHandle = 0;
    DataValue value;
};

// ---------------------------------------------------------------- structures in values

// An analog item's EURange.
struct Range {
    double low = 0;
    double high = 0;
};

// An analog item's EngineeringUnits.
struct EUInformation {
    UaString namespaceUri;
    int32_t unitId = 0;
    LocalizedText displayName;
    LocalizedText description;
};

struct BuildInfo {
    UaString productUri;
    UaString manufacturerName;
    UaString productName;
    UaString softwareVersion;
    UaString buildNumber;
    DateTime buildDate;
};

// The Value of Server_ServerStatus (i=2256).
struct ServerStatus {
    DateTime startTime;
    DateTime currentTime;
    ServerState state = ServerState::Unknown;
    BuildInfo buildInfo;
    uint32_t secondsTillShutdown = 0;
    LocalizedText shutdownReason;
};

// How many operations the server takes in one call (0 = no limit). The
// client splits larger requests into calls of at most these sizes.
struct OperationLimits {
    uint32_t maxNodesPerRead = 0;
    uint32_t maxNodesPerWrite = 0;
    uint32_t maxNodesPerBrowse = 0;
    uint32_t maxNodesPerTranslateBrowsePaths = 0;
    uint32_t maxMonitoredItemsPerCall = 0;
};

}  // namespace tagwell::opcua
