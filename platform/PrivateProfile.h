#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Utf16Text.h"

namespace tagwell {

// A private-profile (INI) file held in memory: named sections of
// "key=value" lines.
//
// Lookups compare section and key names without regard to letter case and
// ignore blanks (spaces, tabs, carriage returns) around names and values; the first of two sections or keys
// with the same name wins. A new section is appended at the end of the
// document, a new key after the last line of its section; every other line
// (comments, blank lines, lines the reader does not understand) keeps its
// bytes, its own line end included. Texts are bytes: no code-page conversion
// takes place, and bytes that are not UTF-8 are kept as they are. A file
// that starts with a UTF-16 byte-order mark (as Windows programs write
// "Unicode" text) is read as UTF-8 and saved in UTF-16 again, in its own
// byte order; see Utf16Text for what becomes of bytes that are not UTF-8
// written into such a file.
//
// Line ends: a line ends at LF, or at CR LF (one CR belongs to the line end,
// any further CR to the line); where no LF follows (a file written with CR
// alone), at CR. Lines written by setValue end the way the file's first line
// does, in a document begun from nothing with CR LF, as private-profile files
// written on Windows do. Saving a document that was not changed gives back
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
    // Texts this long or longer are not parsed (lines and sections are
    // numbered in 32 bits).
    static constexpr size_t MaximumTextSize = size_t(UINT32_MAX) - 1;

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
    // Replaces the document with the parsed text. False, leaving the
    // document empty, for a text of MaximumTextSize bytes or more.
    bool parse(std::string_view text);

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
    // How a line ends: LF or CR LF, a lone CR where no LF follows, and at
    // the end of a file also nothing.
    enum class LineEnd : uint8_t { None, Cr, Lf, CrLf };
    // A line without its line end, as a stretch of m_texts.
    struct Line {
        size_t offset = 0;
        size_t length = 0;
        LineEnd end = LineEnd::None;
    };
    // An entry of a name index: a hash of the folded name and the number of
    // what carries the name (a section, or a line of a section).
    struct Slot {
        uint32_t hash = 0;
        uint32_t id = FreeSlot;
    };
    static constexpr uint32_t FreeSlot = UINT32_MAX;
    // Open addressing over a power of two of table, or none; names compare
    // folded on the fly, so no folded copy of a name is kept.
    struct NameIndex {
        std::vector<Slot> table;
        size_t count = 0;
    };
    struct Section {
        Line header;              // the "[name]" line as read or written
        std::vector<Line> lines;  // every line after the header
        NameIndex keys;           // the first line of each key
    };
    // Sections, and lines of a section, are numbered below this.
    static constexpr size_t MaximumCount = size_t(UINT32_MAX) - 1;

    std::string_view textOf(const Line& line) const
    {
        return std::string_view(m_texts).substr(line.offset, line.length);
    }
    static std::string_view endText(LineEnd end);
    static Line lineAt(std::string_view all, size_t start, size_t& next, size_t tail);
    static size_t tailStart(std::string_view all);
    template <class Visit>
    void forEachLine(Visit visit) const;
    bool parseText(std::string text);
    // A line for the text, which is kept at the end of m_texts.
    Line storeLine(std::string_view text, LineEnd end);
    std::optional<size_t> findSection(std::string_view name) const;
    std::optional<size_t> findKey(size_t section, std::string_view key) const;
    void appendSection(Line header);
    void indexKey(size_t section, size_t lineIndex);
    template <class Matches>
    static size_t slotFor(const NameIndex& index, uint32_t hash, Matches matches);
    // Room for that many entries in all without growing.
    static void reserve(NameIndex& index, size_t entries);
    static void add(NameIndex& index, Slot entry);
    bool readFile(const std::string& path, std::string& contents);
    static size_t insertionPoint(std::string_view texts, const Section& section);

    std::string m_byteOrderMark;  // as read
    // Set for a file in UTF-16, which is held in UTF-8 and saved in UTF-16
    // again, with the odd last byte of a file cut short.
    std::optional<Utf16Text::ByteOrder> m_utf16;
    std::string m_oddByte;
    // Of lines setValue writes: as the file's first line ends, and in a
    // document begun from nothing CR LF, as in every private-profile file
    // written on Windows.
    LineEnd m_lineEnd = LineEnd::CrLf;
    // The texts of all lines: the text that was parsed, then every line
    // written since (a line written again leaves its old text unused).
    std::string m_texts;
    std::vector<Line> m_preamble;  // lines before the first section
    std::vector<Section> m_sections;
    NameIndex m_sectionIndex;  // the first section of each name
    std::string m_loadFailure;
};

}  // namespace tagwell
