#pragma once

#include <string>

namespace tagwell::cli {

// What an ItemID typed on the command line must be before a server sees it:
// not empty, and without control characters (a line break pasted into an
// argument). Anything else is the server's to judge.
class ItemIdText {
public:
    // Throws a usage CommandError saying what is wrong.
    static void require(const std::string& itemId);
};

}  // namespace tagwell::cli
