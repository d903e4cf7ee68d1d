#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tagwell {

// A private-profile (INI) file held in memory: named sections of
// "key=value" lines.
//
// Lookups compare section and key names without regard to letter case and
// ignore blanks around names and values; the first of two sections or keys
// with the same name wins. A new section is appended at the end of the
// document, a new key after the last line of its section; every other line
// (comments, blank lines, lines the reader does not understand) keeps its
// bytes, its own line end included. Texts are bytes: no code-page conversion
// takes place, and bytes that are not UTF-8 are kept as they are.
//
// Line ends: a line ends at LF, or at CR LF (one CR belongs to the line end,
// any further CR to the line). Lines written by setValue end the way the
// file's first line does. Saving a document that was not changed gives back
// the bytes that were read.
//
// Values come back whole. A value between one pair of single or double
// quotes comes back without them, as other readers of such files give it.
// A value that a plain "key=value" line cannot carry (one holding a line
// break or a zero character, one with blanks at either end, one wrapped in
// quotes) is written in quoted form: inside double quotes "%" is written as
// "%25", a line feed as "%0A", a carriage return as "%0D" and a zero
// character as "%00". Those sequences are decoded only in text that is
// exactly this quoted form of its value (see decodeValue), so a value that
// another tool wrote between quotes, "50%25 off", keeps its "%25"; a value
// with a line break can never start another key or section.
//
// load and save work on whole files; save writes a temporary file beside the
// target and renames it over the target, so a failed save leaves the old
// file whole. Write many keys with one load and one save; ReadString and
// WriteString do one key per file access.
class PrivateProfile {
public:
    // Files larger than this are not read.
    static constexpr size_t MaximumFileSize = size_t(64) << 20;

    // Replaces the document with the file's contents. A file that does not
    // exist (or whose folder does not) gives an empty document and true.
    // False, leaving the document empty and saying why in loadFailure(), when
    // the path names something that is not a regular file (a folder, a
    // device, a pipe), a file larger than MaximumFileSize, or a file that
    // cannot be read. Never waits for a writer.
    bool load(const std::string& path);
    // Why the last load failed; empty after a load that succeeded.
    const std::string& loadFailure() const { return m_loadFailure; }
    // Writes the document to path atomically; false when it could not be
    // written (missing folder, no permission, disk full), the old file then
    // being unchanged.
    bool save(const std::string& path) const;

    // The value of the key, or nothing when the section or key is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Stores the value, adding the section and key when missing. False, with
    // nothing changed, for a name that cannot be stored: an empty name, a
    // line break or zero character in either name, "]" in a section name, "="
    // in a key name or a key name starting with "[" or ";".
    bool setValue(std::string_view section, std::string_view key, std::string_view value);

    // The section names in file order, as written in their headers.
    std::vector<std::string> sections() const;
    // The keys that value() finds in the section, in file order, as written
    // (without surrounding blanks); empty when the section is missing.
    std::vector<std::string> keys(std::string_view section) const;
    // The document as it is saved.
    std::string text() const;
    // Replaces the document with the parsed text.
    void parse(std::string_view text);

    // One key from a file: nothing when the file, section or key is missing
    // or the file cannot be read.
    static std::optional<std::string> ReadString(const std::string& path, std::string_view section,
                                                 std::string_view key);
    // Loads the file, sets one key and saves it; false when the name cannot
    // be stored or the file cannot be read or written.
    static bool WriteString(const std::string& path, std::string_view section, std::string_view key,
                            std::string_view value);

    static bool isStorableSectionName(std::string_view name);
    static bool isStorableKeyName(std::string_view name);
    // The text stored after "=" for a value, and the value of such a text
    // (given without the blanks around it).
    static std::string encodeValue(std::string_view value);
    static std::string decodeValue(std::string_view stored);

private:
    struct Line {
        std::string text;  // without its line end
        std::string end;   // "\n" or "\r\n"; at the end of a file also "" or "\r"
    };
    struct Section {
        Line header;                                       // the "[name]" line as read or written
        std::string name;                                  // trimmed, as written
        std::vector<Line> lines;                           // every line after the header
        std::unordered_map<std::string, size_t> keyIndex;  // lower-case key -> first line
    };

    Section* findSection(std::string_view section);
    const Section* findSection(std::string_view section) const;
    Section& appendSection(std::string_view name, Line header);
    bool readFile(const std::string& path, std::string& contents);
    static void indexLine(Section& section, size_t lineIndex);
    static size_t insertionPoint(const Section& section);

    std::string m_byteOrderMark;
    std::string m_lineEnd = "\n";                              // of lines setValue writes
    std::vector<Line> m_preamble;                              // lines before the first section
    std::vector<Section> m_sections;
    std::unordered_map<std::string, size_t> m_sectionIndex;    // lower-case name -> first section
    std::string m_loadFailure;
};

}  // namespace tagwell
