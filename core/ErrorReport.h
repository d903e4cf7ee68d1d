#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tagwell {

// The one way a failed automation call is reported: a report text, at most
// one hint in a modal message box, the owner's error callback, and an entry
// in PendingMessages, in that order.
class ErrorReport {
public:
    // Which object reports: the prefix and the hints depend on it.
    enum class Reporter { Server, Group, Item, Browser };

    // "Function '" (server) or "OPC function '" (others), the label,
    // "' returned an error of ", the signed-field number, " or Hex 0x" and the
    // number in upper-case hexadecimal without leading zeros.
    static std::string Text(Reporter reporter, const std::string& label, int32_t errorCode);
    // The hint shown for an error number, if any.
    static std::optional<std::string> Hint(Reporter reporter, int32_t errorCode);

    // Reports and returns the report text. toOwner is called with the text
    // when the reporting object has an owner (it may be empty).
    static std::string Report(Reporter reporter, const std::string& label, int32_t errorCode,
                              const std::function<void(const std::string&)>& toOwner);

    // Where the hint and the pending entry of a report go instead of the
    // message box service and PendingMessages, while a Redirect is alive:
    // a long operation that may fail many times (loading a configuration)
    // shows one hint at most and hands its reports to its host.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void Hint(const std::string& text) = 0;
        virtual void Pending(const std::string& text) = 0;
    };
    // Sends the reports made during its lifetime to sink; the sink that was
    // in place before (or none) takes over again when it ends. Owner thread
    // only; the sink outlives the redirect.
    class Redirect {
    public:
        explicit Redirect(Sink& sink);
        ~Redirect();
        Redirect(const Redirect&) = delete;
        Redirect& operator=(const Redirect&) = delete;

    private:
        Sink* m_previous;
    };
};

}  // namespace tagwell
