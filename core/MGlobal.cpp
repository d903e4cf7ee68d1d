/*
 * Process-wide helpers: read the computer's name, turn a server's state into one code, centre the
 * mouse cursor on a window and put it back, and open a target through the shell. CentreCursor and
 * RestoreCursor share one remembered position. RestoreCursor does nothing until CentreCursor has
 * run once. A failure while reading the name shows a warning box and yields "UNKNOWN".
 */
#include "core/MGlobal.h"

#include <cstdint>
#include <optional>

#include "core/OPCText.h"
#include "core/cOPCServer.h"
#include "platform/ComError.h"
#include "platform/ComputerName.h"
#include "platform/Services.h"
#include "platform/ValueText.h"

namespace tagwell {
namespace MGlobal {

namespace {

constexpr size_t ComputerNameLimit = 255;
constexpr const char* Unknown = "UNKNOWN";

// Where CentreCursor found the cursor. Owner thread only.
std::optional<ScreenPoint> g_rememberedCursor;

int32_t midpoint(int32_t low, int32_t high)
{
    // The difference is taken in 64 bits so that a wide span cannot overflow: low -2000000000 and
    // high 2000000000 give 0.
    return static_cast<int32_t>(low + (static_cast<int64_t>(high) - low) / 2);
}

void showWarning(int32_t number, const std::string& source, const std::string& description)
{
    const std::string title = "Error # " + ValueText::plain(number);
    const std::string text = title + "\twas generated in\rProcedure :\tGetWorkStationID\r" +
                             "By Program : \t" + source + "\rDescription : \t" + description;
    Services::messageBox().show(text, msgbox::Exclamation, title);
}

}  // namespace

std::string GetLocalComputerName()
{
    try {
        const auto name = ComputerName::read();
        if (!name)
            return Unknown;
        // The name is cut at its first NUL or at 255 characters, whichever comes first; with no
        // NUL, find gives npos and the limit wins.
        std::string text = name->substr(0, std::min(name->find('\0'), ComputerNameLimit));
        return text;
    } catch (const ComError& e) {
        showWarning(e.number(), e.source(), e.description());
    } catch (const std::exception& e) {
        showWarning(errors::InternalError, "ComputerName", e.what());
    }
    return Unknown;
}

int32_t GetServerStateCode(cOPCServer* server)
{
    if (!server)
        return NoServerObject;
    // A lost connection is known to be unreadable: asking would only report
    // the same failure on every watch.
    if (server->IsConnectionLost())
        return ServerStateUnreadable;
    int32_t state = 0;
    // A failed read also counts as unreadable; state is used only when the call succeeds.
    return server->GetServerState(state) ? state : ServerStateUnreadable;
}

bool IsNT5OrLater() { return true; }

void CentreCursor(WindowHandle window, bool move)
{
    CursorService& cursor = Services::cursor();
    // The position is remembered even when move is false, so a later RestoreCursor still returns
    // the cursor to it.
    g_rememberedCursor = cursor.position();
    if (!move)
        return;
    if (const auto rect = cursor.windowRect(window))
        cursor.moveTo({midpoint(rect->left, rect->right), midpoint(rect->top, rect->bottom)});
}

void RestoreCursor()
{
    if (g_rememberedCursor)
        Services::cursor().moveTo(*g_rememberedCursor);
}

int32_t ShellOpen(WindowHandle window, const std::string& target)
{
    return Services::shell().open(window, target);
}

}  // namespace MGlobal
}  // namespace tagwell
