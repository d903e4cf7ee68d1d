/*
 * Reads a connected server's status once and prints it as a single record, either as a JSON line
 * or as labelled lines for people. run() connects, then reads the state, times, vendor, node and
 * version under the watchdog. It fills a Record whose fields each carry a JSON form and a plain
 * form, and addDate and printForPeople shape those two forms. Fields that could not be read appear
 * as JSON null and a plain "-".
 */
#include "cli/StatusCommand.h"

#include <algorithm>

#include "cli/JsonLinesPrinter.h"
#include "cli/JsonText.h"
#include "cli/ValueFormat.h"
#include "core/MGlobal.h"
#include "core/OPCText.h"

namespace tagwell::cli {

namespace {

// Labels for people, in the order of the fields.
constexpr std::pair<const char*, const char*> Labels[] = {
    {"server", "Server"},           {"node", "Node"},
    {"stateText", "State"},         {"startTime", "Start time"},
    {"currentTime", "Current time"}, {"lastUpdateTime", "Last update"},
    {"vendor", "Vendor"},           {"version", "Version"},
};

// An unread date and a date of exactly 0 both become null, so a server that reports no time yet
// shows "-" instead of a formatted zero date.
void addDate(Record& record, const char* name, bool read, double date, ValueFormat& format)
{
    if (!read || date == 0) {
        record.formed(name, "null", "-");
        return;
    }
    const std::string text = format.dates().text(date);
    record.formed(name, "\"" + text + "\"", text);
}

void printForPeople(const Record& record, std::ostream& out)
{
    // Labels are padded to the longest label plus two blanks: "Current time" has 12 characters, so
    // "Node" gets 10 blanks and every value starts in column 15.
    size_t width = 0;
    for (const auto& [field, label] : Labels)
        width = std::max(width, std::char_traits<char>::length(label));
    for (const auto& [field, label] : Labels) {
        const Record::Field* f = record.find(field);
        // A label whose field the record lacks is skipped, so no empty line is printed for it.
        if (!f)
            continue;
        std::string line = label;
        line.append(width - line.size() + 2, ' ');
        out << line << f->plain << '\n';
    }
    out.flush();
}

}  // namespace

ExitStatus StatusCommand::run()
{
    connect();
    cOPCServer& server = m_session.server();
    ValueFormat format(ValueFormat::Numbers::Readable);
    Record record;
    {
        // The guard lives only for this block, so the watchdog bounds the server reads and not the
        // printing after it.
        Watchdog::Guard guard(m_context.watchdog, "reading the status of " + serverName());
        const int32_t state = MGlobal::GetServerStateCode(&server);
        double start = 0, current = 0, last = 0;
        const bool startRead = server.GetStartTime(start);
        const bool currentRead = server.GetCurrentTime(current);
        const bool lastRead = server.GetLastUpdateTime(last);
        std::string vendor;
        server.GetVendorInfo(vendor);
        int16_t major = 0, minor = 0, build = 0;
        // The bitwise & calls all three getters even when one fails, and the version counts as
        // read only when all three succeed.
        const bool versionRead =
            server.GetMajorVersion(major) & server.GetMinorVersion(minor) & server.GetBuildNumber(build);
        std::string nodeName;
        try {
            nodeName = server.GetNodeName();
        } catch (...) {
            nodeName = node();
        }

        record.text("server", serverName());
        record.text("node", nodeName);
        record.integer("state", state);
        const std::string stateText = OPCText::ServerStateText(state).value_or("");
        // The plain form is the number, followed by a blank and the text when there is one, so a
        // state without text shows as the number alone.
        record.formed("stateText", JsonText::quoted(stateText),
                      std::to_string(state) + (stateText.empty() ? "" : " " + stateText));
        addDate(record, "startTime", startRead, start, format);
        addDate(record, "currentTime", currentRead, current, format);
        addDate(record, "lastUpdateTime", lastRead, last, format);
        record.text("vendor", vendor);
        const std::string version = std::to_string(major) + "." + std::to_string(minor) + "." +
                                    std::to_string(build);
        if (versionRead)
            record.text("version", version);
        else
            record.formed("version", "null", "-");
    }
    if (m_context.console.json())
        JsonLinesPrinter(m_context.console.out()).print(record);
    else
        printForPeople(record, m_context.console.out());
    return ExitStatus::Success;
}

}  // namespace tagwell::cli
