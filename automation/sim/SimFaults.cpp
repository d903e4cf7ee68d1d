/*
 * Stores injected faults and call counts under lowercased names and throws a due fault as a
 * ComError.
 */
#include "automation/sim/SimFaults.h"

#include "platform/ComError.h"
#include "platform/TextCase.h"

namespace tagwell {

void SimFaults::fail(const std::string& operation, int32_t error, int32_t times)
{
    // Zero removes any fault on the operation instead of storing one that could never fire.
    if (times == 0)
        return clear(operation);
    // Any negative count becomes Always; a later fail on the same name replaces the entry.
    m_faults[TextCase::lower(operation)] = Fault{error, times < 0 ? Always : times};
}

void SimFaults::clear(const std::string& operation)
{
    m_faults.erase(TextCase::lower(operation));
}

void SimFaults::clearAll()
{
    m_faults.clear();
    m_refusal.reset();
    m_counting = false;
    m_calls.clear();
}

int32_t SimFaults::calls(const std::string& objectDotMember) const
{
    const auto found = m_calls.find(TextCase::lower(objectDotMember));
    return found == m_calls.end() ? 0 : found->second;
}

void SimFaults::trigger(const std::string& key, const char* object, const char* member)
{
    const auto found = m_faults.find(key);
    if (found == m_faults.end())
        return;
    // Copied before a possible erase. Example: times 2 throws twice, and the second erases the
    // entry.
    const Fault fault = found->second;
    if (fault.remaining != Always && --found->second.remaining == 0)
        m_faults.erase(found);
    throw ComError(fault.error, object,
                   std::string("The simulated server failed ") + object + "." + member);
}

void SimFaults::check(const char* object, const char* member)
{
    // Counting comes first, so a call that then fails still counts.
    if (m_counting)
        ++m_calls[TextCase::lower(std::string(object) + "." + member)];
    if (m_faults.empty())
        return;
    const std::string name = TextCase::lower(member);
    // A found entry always throws, so a qualified fault hides the unqualified one and leaves its
    // count untouched.
    trigger(TextCase::lower(object) + "." + name, object, member);
    trigger(name, object, member);
}

}  // namespace tagwell
