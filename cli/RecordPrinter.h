#pragma once

#include "cli/Record.h"

namespace tagwell::cli {

// Where the records of a command go: JSON lines or a table for people.
class RecordPrinter {
public:
    virtual ~RecordPrinter() = default;
    virtual void print(const Record& record) = 0;
    // Called once after the last record.
    virtual void finish() {}
};

}  // namespace tagwell::cli
