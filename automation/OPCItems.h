#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "automation/OPCItem.h"
#include "platform/OleArray.h"

namespace tagwell {

// The items of one automation group. Arrays run from 1 to NumItems; per-item
// results come back in Errors (0 for success, an OPC error number otherwise).
class OPCItems {
public:
    virtual ~OPCItems() = default;

    virtual int16_t DefaultRequestedDataType() = 0;
    virtual void SetDefaultRequestedDataType(int16_t type) = 0;
    virtual bool DefaultIsActive() = 0;
    virtual void SetDefaultIsActive(bool active) = 0;
    virtual int32_t Count() = 0;

    // Adds one item with the current defaults. Throws ComError with the
    // per-item error (an unknown item ID, a type the item cannot give, ...).
    virtual std::shared_ptr<OPCItem> AddItem(const std::string& ItemID, int32_t ClientHandle) = 0;
    // Adds items 1 to NumItems in one call, each active as DefaultIsActive
    // says and with its own requested type (RequestedDataTypes may be empty:
    // the default type for every item). ServerHandles(i) receives the new
    // item's handle (for GetOPCItem) and Errors(i) 0, or ServerHandles(i) 0
    // and Errors(i) the reason the item was refused, the number AddItem would
    // have thrown. A refused item does not stop the others. Throws ComError
    // only when the call as a whole fails (arrays that do not hold 1 to
    // NumItems, a lost connection); then no item was added.
    virtual void AddItems(int32_t NumItems, const OleArray<std::string>& ItemIDs,
                          const OleArray<int32_t>& ClientHandles, OleArray<int32_t>& ServerHandles,
                          OleArray<int32_t>& Errors, const OleArray<int16_t>& RequestedDataTypes) = 0;
    virtual std::shared_ptr<OPCItem> GetOPCItem(int32_t ServerHandle) = 0;
    virtual void Remove(int32_t NumItems, const OleArray<int32_t>& ServerHandles,
                        OleArray<int32_t>& Errors) = 0;
    // Checks item IDs without adding them. RequestedDataTypes may be empty
    // (the default type for every item).
    virtual void Validate(int32_t NumItems, const OleArray<std::string>& ItemIDs,
                          OleArray<int32_t>& Errors,
                          const OleArray<int16_t>& RequestedDataTypes) = 0;
};

}  // namespace tagwell
