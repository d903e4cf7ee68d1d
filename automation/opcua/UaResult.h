#pragma once

#include <functional>
#include <string>
#include <utility>

#include "automation/opcua/StatusCode.h"

namespace tagwell::opcua {

// The outcome of one client call: a status, and on success the value.
//
// `status` is Good when the service as a whole succeeded; the value may then
// still carry per-operation statuses (one per node read, per item created).
// On failure `error` says what went wrong in a sentence fit for a user
// ("BadTimeout: no answer to Read within 10000 ms") and `value` is default.
template <class T>
struct UaResult {
    StatusCode status;
    std::string error;
    T value{};

    bool ok() const { return status.isGood(); }

    static UaResult success(T value) { return UaResult{StatusCode(), std::string(), std::move(value)}; }
    static UaResult failure(StatusCode status, std::string error)
    {
        return UaResult{status, std::move(error), T{}};
    }
};

// The result of calls that return nothing but their status.
struct Nothing {};
using UaStatus = UaResult<Nothing>;

// A completion: called exactly once per call, on the owner thread.
template <class T>
using Completion = std::function<void(UaResult<T>)>;

}  // namespace tagwell::opcua
