#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "automation/opcua/StatusCode.h"
#include "automation/opcua/UaBuiltins.h"

namespace tagwell::opcua {

// Vendor-specific detail about an error: indexes into the response's string
// table, a free text, and the diagnostic of an inner operation, each present
// only when the server sent it.
struct DiagnosticInfo {
    std::optional<int32_t> symbolicId;
    std::optional<int32_t> namespaceUri;
    std::optional<int32_t> locale;
    std::optional<int32_t> localizedText;
    UaString additionalInfo;  // nullopt = absent
    std::optional<StatusCode> innerStatusCode;
    std::shared_ptr<const DiagnosticInfo> innerDiagnosticInfo;

    bool operator==(const DiagnosticInfo& other) const;
};

}  // namespace tagwell::opcua
