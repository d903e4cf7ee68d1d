/*
 * Keeps one process-wide record of the parent windows of binding controls, together with the flag
 * for whether item values reach bound properties, and writes an item's stored value into a control
 * property found by member id, scaled when it is numeric. Calls to RegisterParentWindow and
 * ParentWindowClosing have to pair up per window, because binding stops only when the closed
 * records equal all the records.
 */
#include "core/MItems.h"

#include <vector>

#include "core/cOPCItem.h"
#include "platform/ComError.h"

namespace tagwell {
namespace MItems {

namespace {

constexpr int32_t DISP_E_UNKNOWNNAME_ = hresult(0x80020006u);
constexpr int16_t StoredValue = 2;

struct ParentWindow {
    WindowHandle handle;
    bool open;
};

struct BindingState {
    bool active = false;
    std::vector<ParentWindow> windows;
    size_t closedCount = 0;
};

// Function-local static: it is built on first use and shared by every caller.
BindingState& binding()
{
    static BindingState s;
    return s;
}

}  // namespace

bool BindingActive() { return binding().active; }
void SetBindingActive(bool active) { binding().active = active; }

void RegisterParentWindow(WindowHandle hWnd)
{
    BindingState& s = binding();
    // A window whose closing was cancelled binds again: its records reopen.
    for (ParentWindow& window : s.windows) {
        if (!window.open && window.handle == hWnd) {
            window.open = true;
            --s.closedCount;
        }
    }
    if (s.windows.empty() || s.windows.back().handle != hWnd)
        s.windows.push_back({hWnd, true});
    s.active = true;
}

void ParentWindowClosing(WindowHandle hWnd)
{
    BindingState& s = binding();
    // Closes reported while binding is inactive are not counted, so they cannot later make the
    // counts meet.
    if (!s.active)
        return;
    for (ParentWindow& window : s.windows) {
        if (window.open && window.handle == hWnd) {
            window.open = false;
            ++s.closedCount;
        }
    }
    // Example: windows A, B and A register, giving three records; A closing marks two of them
    // closed, 2 of 3, so binding goes on until B closes.
    if (s.closedCount == s.windows.size())
        s.active = false;
}

void ResetParentWindows() { binding() = BindingState(); }

int32_t LookupMemberId(const IBindableControl& control, const std::string& PropertyName)
{
    if (std::optional<int32_t> id = control.memberIdOf(PropertyName))
        return *id;
    throw ComError(DISP_E_UNKNOWNNAME_, "MItems", "Unknown name: " + PropertyName);
}

void SetBoundProperty(IBindableControl* control, int32_t MemberId, cOPCItem& item, double Scaling)
{
    const Variant stored = item.GetItemValue(StoredValue);
    const bool scalable = stored.isNumeric() && !stored.isArray();
    const Variant value = scalable ? Variant(stored.toR8() * Scaling) : stored;
    if (control)
        control->setPropertyById(MemberId, value);
}

}  // namespace MItems
}  // namespace tagwell
