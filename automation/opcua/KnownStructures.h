#pragma once

#include <optional>

#include "automation/opcua/ServiceTypes.h"
#include "automation/opcua/UaVariant.h"

namespace tagwell::opcua {

// Decodes the structures that node attributes carry inside extension
// objects: an analog item's EURange and EngineeringUnits, the server's
// status. Each returns std::nullopt when the value is not that structure in
// binary encoding, or when its body is malformed.
class KnownStructures {
public:
    static std::optional<Range> range(const UaVariant& value);
    static std::optional<EUInformation> euInformation(const UaVariant& value);
    static std::optional<ServerStatus> serverStatus(const UaVariant& value);
    static std::optional<BuildInfo> buildInfo(const UaVariant& value);

    // The encoded bodies, for servers and tests that need to produce them.
    static ExtensionObject encode(const Range& range);
    static ExtensionObject encode(const EUInformation& units);
    static ExtensionObject encode(const ServerStatus& status);
};

}  // namespace tagwell::opcua
