/*
 * Every parser starts from Parse, which accepts the whole trimmed text as one C-locale number. The
 * others narrow its result to a type and then to a range, and any failure along the way yields
 * nothing.
 */
#include "dialogs/NumberEntry.h"

#include <QLocale>
#include <cmath>

#include "platform/NumberRange.h"

namespace tagwell {

std::optional<double> NumberEntry::Parse(const QString& text)
{
    QLocale c = QLocale::c();
    // This makes "1,000" be refused rather than read with a thousands separator.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(text.trimmed(), &ok);
    // Any text that converts to infinity or NaN is refused here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint32> NumberEntry::ParseInt32(const QString& text)
{
    const std::optional<double> value = Parse(text);
    return value ? NumberRange::rounded<qint32>(*value) : std::nullopt;
}

std::optional<float> NumberEntry::ParseFloat(const QString& text)
{
    const std::optional<double> value = Parse(text);
    return value ? NumberRange::float32(*value) : std::nullopt;
}

std::optional<qint32> NumberEntry::ParseUpdateRate(const QString& text)
{
    const std::optional<qint32> rate = ParseInt32(text);
    // Negative whole numbers fail here: "-5" parses to -5 and is refused.
    if (!rate || *rate < 0)
        return std::nullopt;
    return rate;
}

std::optional<float> NumberEntry::ParseDeadband(const QString& text)
{
    const std::optional<float> deadband = ParseFloat(text);
    if (!deadband || *deadband < MinimumDeadband || *deadband > MaximumDeadband)
        return std::nullopt;
    return deadband;
}

}  // namespace tagwell
