#pragma once

#include <ostream>

#include "cli/RecordPrinter.h"

namespace tagwell::cli {

// One JSON object per record, one per line, {"name":value,...} in the order
// of the fields, each line flushed at once so that a reader of a pipe sees
// it as it happens.
class JsonLinesPrinter : public RecordPrinter {
public:
    explicit JsonLinesPrinter(std::ostream& out) : m_out(out) {}
    void print(const Record& record) override;

    static std::string line(const Record& record);

private:
    std::ostream& m_out;
};

}  // namespace tagwell::cli
