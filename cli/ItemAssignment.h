#pragma once

#include <string>

#include "cli/ValueLiteral.h"

namespace tagwell::cli {

// One ITEMID=VALUE operand of the write command.
//
// It is split at the last "=", so that an ItemID may hold "=" itself
// ("ns=2;s=Line1.Speed=1500"). A VALUE in double quotes or brackets may hold
// "=" too: when the operand ends in a quoted text or an array, the split is
// at the first "=" after which one complete quoted text or array runs to the
// end ("Recipe.Name=\"a=b\"", "Limits=[\"x=1\",\"y=2\"]").
//
// parse() throws a usage CommandError when there is no "=", the ItemID is
// not acceptable (ItemIdText) or the VALUE is malformed (ValueLiteral).
struct ItemAssignment {
    std::string itemId;
    std::string valueText;
    ValueLiteral value;

    static ItemAssignment parse(const std::string& operand);
};

}  // namespace tagwell::cli
