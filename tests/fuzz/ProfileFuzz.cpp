// Feeds the profile reader arbitrary files and checks what a configuration
// depends on:
//  - reading and saving without a change gives back the file's bytes, and
//    the saved form reads back to itself;
//  - a value written under a key reads back whole, before and after a save,
//    and every other key keeps its value. In a file in UTF-16 (held in
//    UTF-8), a name or value with bytes that are not UTF-8 is saved as the
//    characters of those bytes, and reads back as their UTF-8 form.
//
// An input is a file, optionally followed by a section name, a key name and
// a value, each after a \x01 byte; without them the whole input is the file
// and also the value written under [Fuzz] Key.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/PrivateProfile.h"
#include "platform/TextCase.h"
#include "platform/Utf16Text.h"

namespace {

using tagwell::PrivateProfile;
using tagwell::TextCase;
using tagwell::Utf16Text;

constexpr char FieldSeparator = '\x01';
constexpr std::string_view Blanks = " \t\v\f\r";

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "profile property broken: %s\n", what);
    std::abort();
}

void check(bool holds, const char* what)
{
    if (!holds)
        fail(what);
}

struct Input {
    std::string_view file;
    std::string_view section = "Fuzz";
    std::string_view key = "Key";
    std::string_view value;
};

Input split(std::string_view data)
{
    Input input{data, "Fuzz", "Key", data};
    const size_t valueAt = data.rfind(FieldSeparator);
    if (valueAt == std::string_view::npos || valueAt == 0)
        return input;
    const size_t keyAt = data.rfind(FieldSeparator, valueAt - 1);
    if (keyAt == std::string_view::npos || keyAt == 0)
        return input;
    const size_t sectionAt = data.rfind(FieldSeparator, keyAt - 1);
    if (sectionAt == std::string_view::npos)
        return input;
    input.file = data.substr(0, sectionAt);
    input.section = data.substr(sectionAt + 1, keyAt - sectionAt - 1);
    input.key = data.substr(keyAt + 1, valueAt - keyAt - 1);
    input.value = data.substr(valueAt + 1);
    return input;
}

std::string folded(std::string_view name)
{
    const size_t first = name.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = name.find_last_not_of(Blanks);
    return TextCase::lower(name.substr(first, last - first + 1));
}

using Name = std::pair<std::string, std::string>;  // folded section and key
using Values = std::map<Name, std::optional<std::string>>;

// The value of every key the document holds, under folded names.
Values valuesOf(const PrivateProfile& profile)
{
    Values values;
    for (const std::string& section : profile.sections())
        for (const std::string& key : profile.keys(section))
            values.try_emplace({folded(section), folded(key)}, profile.value(section, key));
    return values;
}

void checkOthersKept(const Values& before, const PrivateProfile& profile, const Name& written)
{
    for (const auto& [name, value] : before) {
        if (name == written)
            continue;
        check(profile.value(name.first, name.second) == value, "another key changed");
    }
}

// Whether the text survives being saved in a file in UTF-16.
bool survivesUtf16(std::string_view text)
{
    const auto order = Utf16Text::ByteOrder::LittleEndian;
    return Utf16Text::toUtf8(Utf16Text::fromUtf8(text, order), order) == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Input input = split(std::string_view(reinterpret_cast<const char*>(data), size));

    PrivateProfile profile;
    profile.parse(input.file);
    const std::string saved = profile.text();
    check(saved == input.file, "an unchanged file is not saved byte for byte");

    const Values before = valuesOf(profile);
    const bool storable = PrivateProfile::isStorableSectionName(input.section) &&
                          PrivateProfile::isStorableKeyName(input.key);
    const bool written = profile.setValue(input.section, input.key, input.value);
    check(written == storable, "setValue disagrees with the name checks");
    if (!written) {
        check(profile.text() == saved, "a refused write changed the document");
        return 0;
    }
    const Name name{folded(input.section), folded(input.key)};
    check(profile.value(input.section, input.key) == std::string(input.value), "the value does not read back whole");
    checkOthersKept(before, profile, name);

    PrivateProfile reread;
    reread.parse(profile.text());
    check(reread.text() == profile.text(), "the saved form does not read back to itself");
    const bool keptAsBytes = !Utf16Text::markedOrder(input.file) ||
                             (survivesUtf16(input.section) && survivesUtf16(input.key) &&
                              survivesUtf16(input.value));
    if (keptAsBytes)
        check(reread.value(input.section, input.key) == std::string(input.value),
              "the value does not read back whole after a save");
    checkOthersKept(before, reread, name);

    check(PrivateProfile::decodeValue(PrivateProfile::encodeValue(input.value)) == input.value,
          "a value does not survive its stored form");
    return 0;
}
