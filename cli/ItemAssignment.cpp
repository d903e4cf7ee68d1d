/*
 * Splits a write operand into ItemID and value, trying an enclosed value first so that an "="
 * inside quotes or brackets stays in the value. It then checks both halves.
 */
#include "cli/ItemAssignment.h"

#include "cli/CommandError.h"
#include "cli/ItemIdText.h"

namespace tagwell::cli {

namespace {

// Only a CommandError means the text is not one whole value; any other exception passes through.
bool parsesWhole(const std::string& value)
{
    try {
        ValueLiteral::parse(value);
        return true;
    } catch (const CommandError&) {
        return false;
    }
}

// Where a quoted or bracketed VALUE that runs to the end begins, after its "=".
size_t enclosedValueSplit(const std::string& operand)
{
    const char last = operand.empty() ? '\0' : operand.back();
    const char opening = last == '"' ? '"' : last == ']' ? '[' : '\0';
    if (!opening)
        return std::string::npos;
    // Tries each "=" from the left. For Limits=["x=1","y=2"], the first "=" is followed by "[" and
    // the rest parses, so the split is made there. The last "=", which rfind would pick, lies
    // inside "y=2".
    for (size_t equals = operand.find('='); equals != std::string::npos;
         equals = operand.find('=', equals + 1)) {
        if (equals + 1 < operand.size() && operand[equals + 1] == opening &&
            parsesWhole(operand.substr(equals + 1)))
            return equals;
    }
    return std::string::npos;
}

}  // namespace

ItemAssignment ItemAssignment::parse(const std::string& operand)
{
    size_t split = enclosedValueSplit(operand);
    if (split == std::string::npos)
        split = operand.rfind('=');
    if (split == std::string::npos)
        throw CommandError::usage("'" + operand + "' is not ITEMID=VALUE");
    ItemAssignment assignment;
    assignment.itemId = operand.substr(0, split);
    assignment.valueText = operand.substr(split + 1);
    if (assignment.itemId.empty())
        throw CommandError::usage("'" + operand + "' has no ITEMID before the '='");
    ItemIdText::require(assignment.itemId);
    assignment.value = ValueLiteral::parse(assignment.valueText);
    return assignment;
}

}  // namespace tagwell::cli
