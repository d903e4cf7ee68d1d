#pragma once

#include <cstdint>
#include <string>

#include "core/Trackable.h"
#include "platform/Variant.h"

namespace tagwell {

// What an item object tells its owner. The members do nothing here; owners
// override the ones they need. The texts and the value an item passes are
// copies of its own: they stay as they came for the whole call, whatever the
// owner does to the item meanwhile (renames it, updates it, removes it).
class IItemCallback : public virtual Trackable {
public:
    virtual void OPCItemError(const std::string& /*ItemError*/) {}
    virtual void OPCItemUpdate(const std::string& /*Alias*/, const std::string& /*ItemID*/,
                               const Variant& /*Value*/, double /*TimeDate*/,
                               int32_t /*Quality*/)
    {
    }
    virtual void ParentFormClosing() {}
};

}  // namespace tagwell
