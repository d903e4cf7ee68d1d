/*
 * Checks an ItemID typed on the command line. An empty one, or one holding a byte below 0x20 or
 * DEL, throws a usage CommandError, and bytes from 0x80 up pass.
 */
#include "cli/ItemIdText.h"

#include "cli/CommandError.h"
#include "cli/JsonText.h"

namespace tagwell::cli {

void ItemIdText::require(const std::string& itemId)
{
    if (itemId.empty())
        throw CommandError::usage("an ITEMID is empty");
    for (const char c : itemId) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            throw CommandError::usage("ITEMID " + JsonText::quoted(itemId) +
                                      " contains a control character");
    }
}

}  // namespace tagwell::cli
