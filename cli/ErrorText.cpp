/*
 * Turns the numbers that servers and the automation interface report into text. hex() gives a
 * fixed-width hexadecimal form, and describe() maps known numbers to phrases and all others to one
 * general phrase. numberOfReport() recovers the number from the tail of a report text so that
 * describe() can be applied to it.
 */
#include "cli/ErrorText.h"

#include <charconv>
#include <cstdio>

#include "platform/ComError.h"

namespace tagwell::cli {

namespace {
constexpr const char* ReportHexMarker = " or Hex 0x";
}

std::string ErrorText::hex(int32_t error)
{
    char buffer[16];
    // The cast prints a negative number as its 32-bit pattern, so -1 gives "0xFFFFFFFF"; its ten
    // characters and the terminator fit the buffer.
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<uint32_t>(error));
    return buffer;
}

std::string ErrorText::describe(int32_t error)
{
    switch (error) {
    case errors::OPC_E_UNKNOWNITEMID: return "the server has no item of this ID";
    case errors::OPC_E_INVALIDITEMID: return "the ItemID is not in the server's syntax";
    case errors::OPC_E_BADRIGHTS: return "the item's access rights do not allow this";
    case errors::OPC_E_BADTYPE: return "the server cannot give or take the item in this type";
    case errors::OPC_E_RANGE: return "the value is out of the item's range";
    case errors::OPC_E_UNKNOWNPATH: return "the server does not know the item's access path";
    case errors::OPC_E_INVALIDHANDLE: return "the server no longer knows the item";
    case errors::OPC_E_INVALIDFILTER: return "the server does not accept the filter";
    case errors::OPC_E_INVALID_PID: return "the server has no such property";
    case errors::OPC_E_DUPLICATENAME: return "a group of this name exists already";
    case errors::E_INVALIDARG_: return "the server refused an argument";
    case errors::CO_E_CLASSSTRING_: return "the class identifier is malformed";
    case errors::REGDB_E_CLASSNOTREG_: return "no server of this class identifier is known";
    case errors::RPC_S_SERVER_UNAVAILABLE_: return "the computer cannot be reached";
    // A rejected call and a retry-later answer get the same timeout phrase.
    case errors::RPC_E_CALL_REJECTED_:
    case errors::RPC_E_SERVERCALL_RETRYLATER_: return "the server did not answer in time";
    case errors::E_FAIL_: return "the server refused or is not available";
    case errors::E_ACCESSDENIED_: return "the server lets in no client without security or without a user";
    case errors::TypeMismatch: return "the value does not suit the item's type";
    case errors::Overflow: return "the value is out of the range of the item's type";
    default: return "the server reported a failure";
    }
}

std::optional<int32_t> ErrorText::numberOfReport(const std::string& report)
{
    // When the marker occurs more than once, only the last one counts.
    const size_t marker = report.rfind(ReportHexMarker);
    if (marker == std::string::npos)
        return std::nullopt;
    const char* first = report.data() + marker + std::char_traits<char>::length(ReportHexMarker);
    const char* last = report.data() + report.size();
    uint32_t bits = 0;
    const auto [end, error] = std::from_chars(first, last, bits, 16);
    // The digits must run to the very end of the text: "... or Hex 0x1F" gives 31, while "... or
    // Hex 0x1F." or a bare "... or Hex 0x" gives nothing. Values above 0x7FFFFFFF become negative
    // through the cast below.
    if (error != std::errc() || end != last || first == last)
        return std::nullopt;
    return static_cast<int32_t>(bits);
}

}  // namespace tagwell::cli
