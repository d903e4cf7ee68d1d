/*
 * Builds the text and hint of a failed automation call and sends them out. The hint goes to the
 * current sink if a Redirect is alive, else to a modal message box; the text goes to the owner's
 * callback, then to the sink or PendingMessages. Redirects nest, each restoring the sink it found.
 */
#include "core/ErrorReport.h"

#include <cstdio>

#include "core/PendingMessages.h"
#include "platform/ComError.h"
#include "platform/Services.h"
#include "platform/ValueText.h"

namespace tagwell {

namespace {

constexpr const char* DcomTimeoutHint = "Error! Possible cause: DCOM Timeout on Remote OPC Server";

std::string upperHex(int32_t number)
{
    // Eight hex digits at most plus the terminator, so sixteen bytes is ample.
    char buffer[16];
    // The unsigned cast prints negative codes in two's complement: -1 gives "FFFFFFFF".
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<uint32_t>(number));
    return buffer;
}

ErrorReport::Sink*& currentSink()
{
    // Null means no Redirect is alive, so reports take the default routes.
    static ErrorReport::Sink* sink = nullptr;
    return sink;
}

}  // namespace

// The previous sink is saved before being replaced, so the destructor can restore it.
ErrorReport::Redirect::Redirect(Sink& sink) : m_previous(currentSink()) { currentSink() = &sink; }

ErrorReport::Redirect::~Redirect() { currentSink() = m_previous; }

std::string ErrorReport::Text(Reporter reporter, const std::string& label, int32_t errorCode)
{
    const char* prefix = reporter == Reporter::Server ? "Function '" : "OPC function '";
    return prefix + label + "' returned an error of " + ValueText::signedField(errorCode) +
           " or Hex 0x" + upperHex(errorCode);
}

std::optional<std::string> ErrorReport::Hint(Reporter reporter, int32_t errorCode)
{
    // A browser gets a hint only for a rejected call, not for retry-later.
    if (reporter == Reporter::Browser)
        return errorCode == errors::RPC_E_CALL_REJECTED_ ? std::optional<std::string>(DcomTimeoutHint)
                                                         : std::nullopt;
    if (errorCode == errors::RPC_E_CALL_REJECTED_ || errorCode == errors::RPC_E_SERVERCALL_RETRYLATER_)
        return DcomTimeoutHint;
    // Group and item reports get only the two DCOM hints above.
    if (reporter != Reporter::Server)
        return std::nullopt;
    switch (errorCode) {
    case errors::ActiveXCannotCreateObject:
    case errors::PermissionDenied:
        return "Error! Possible cause: No ProgID or Incorrect DCOM configuration.";
    case errors::OPC_E_DUPLICATENAME: return "Error! Possible cause: Cannot Add Duplicate Groupname";
    case errors::E_FAIL_: return "Error! Possible cause: Invalid ProgID or OPC Server Disconnected";
    default: return std::nullopt;
    }
}

std::string ErrorReport::Report(Reporter reporter, const std::string& label, int32_t errorCode,
                                const std::function<void(const std::string&)>& toOwner)
{
    std::string text = Text(reporter, label, errorCode);
    Sink* sink = currentSink();
    if (auto hint = Hint(reporter, errorCode)) {
        if (sink)
            sink->Hint(*hint);
        else
            Services::messageBox().show(*hint, msgbox::OKOnly, std::string());
    }
    // An empty callback means the reporting object has no owner.
    if (toOwner) {
        try {
            toOwner(text);
        } catch (...) {
            // An owner that fails to take the report must not lose it.
        }
    }
    if (sink)
        sink->Pending(text);
    else
        PendingMessages::Append(text);
    return text;
}

}  // namespace tagwell
