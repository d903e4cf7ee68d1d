#include "cli/CommandLine.h"

#include <charconv>
#include <cmath>

#include "cli/CommandError.h"

namespace tagwell::cli {

namespace {

template <class T>
bool parseWhole(const std::string& text, T& out)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, out);
    return error == std::errc() && end == last && first != last;
}

std::string rangeText(double min, double max)
{
    auto shown = [](double v) {
        std::string t = std::to_string(v);
        t.erase(t.find_last_not_of('0') + 1);
        if (!t.empty() && t.back() == '.')
            t.pop_back();
        return t;
    };
    return shown(min) + " to " + shown(max);
}

}  // namespace

CommandLine::CommandLine(const CommandDefinition& definition, std::vector<std::string> operands,
                         std::map<std::string, std::string> options)
    : m_definition(&definition), m_operands(std::move(operands)), m_options(std::move(options))
{
}

std::optional<std::string> CommandLine::text(const std::string& option) const
{
    const auto found = m_options.find(option);
    if (found == m_options.end())
        return std::nullopt;
    return found->second;
}

std::optional<int64_t> CommandLine::integer(const std::string& option, int64_t min, int64_t max) const
{
    const auto value = text(option);
    if (!value)
        return std::nullopt;
    int64_t number = 0;
    if (!parseWhole(*value, number) || number < min || number > max)
        throw CommandError::usage("--" + option + " wants a whole number from " +
                                  std::to_string(min) + " to " + std::to_string(max) + ", not '" +
                                  *value + "'");
    return number;
}

std::optional<double> CommandLine::number(const std::string& option, double min, double max) const
{
    const auto value = text(option);
    if (!value)
        return std::nullopt;
    double number = 0;
    if (!parseWhole(*value, number) || !std::isfinite(number) || number < min || number > max)
        throw CommandError::usage("--" + option + " wants a number from " + rangeText(min, max) +
                                  ", not '" + *value + "'");
    return number;
}

}  // namespace tagwell::cli
