#pragma once

#include <optional>

#include "automation/opcua/UaVariant.h"

namespace tagwell::opcua {

// A value with its status and timestamps, as Read and subscriptions deliver
// it. Every part is optional on the wire; an absent status means Good.
struct DataValue {
    std::optional<UaVariant> value;
    std::optional<StatusCode> status;
    std::optional<DateTime> sourceTimestamp;
    std::optional<uint16_t> sourcePicoseconds;
    std::optional<DateTime> serverTimestamp;
    std::optional<uint16_t> serverPicoseconds;

    StatusCode statusOrGood() const { return status.value_or(StatusCode(status::Good)); }
    bool operator==(const DataValue&) const = default;
};

}  // namespace tagwell::opcua
