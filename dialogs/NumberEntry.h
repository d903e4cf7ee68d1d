#pragma once

#include <QString>
#include <optional>

namespace tagwell {

// What the dialogs accept as a number typed by the user: the whole text,
// blanks around it aside, must be one number in the C form (optional sign,
// digits, "." as decimal point, optional exponent), whatever the locale.
// "12", " -1.5e3 " are numbers; "12abc", "abc", "", "1,000" and "1 2" are
// not, so that a typing error never turns into a value that is written.
class NumberEntry {
public:
    // The finite number the text holds, or nothing.
    static std::optional<double> Parse(const QString& text);
    // A whole number that fits 32 bits (a fraction is rounded half to even),
    // or nothing.
    static std::optional<qint32> ParseInt32(const QString& text);
    // A number that fits a 32-bit float, or nothing.
    static std::optional<float> ParseFloat(const QString& text);

    // A group's update rate: whole milliseconds from 0 to 2147483647.
    static std::optional<qint32> ParseUpdateRate(const QString& text);
    // A group's dead band: percent of full scale from 0 to 100.
    static std::optional<float> ParseDeadband(const QString& text);
    // What the two accept, for the message that refuses a text.
    static constexpr const char* UpdateRateRange = "an update rate from 0 to 2147483647 milliseconds";
    static constexpr const char* DeadbandRange = "a dead band from 0 to 100";
    static constexpr float MinimumDeadband = 0;
    static constexpr float MaximumDeadband = 100;
};

}  // namespace tagwell
