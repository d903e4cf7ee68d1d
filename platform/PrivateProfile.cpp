#include "platform/PrivateProfile.h"
#include "platform/TextCase.h"
#include "platform/Utf16Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace tagwell {

namespace {

// Around names and values; a carriage return among them, so that a file
// whose lines end in CR CR LF (a Windows file converted once too often)
// reads as the file it was.
constexpr std::string_view Blanks = " \t\v\f\r";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view CrLf = "\r\n";
constexpr char LineFeed = '\n';
constexpr char CarriageReturn = '\r';
constexpr char Quote = '"';
constexpr char SingleQuote = '\'';
constexpr char Escape = '%';
constexpr char CommentStart = ';';
constexpr char HeaderOpen = '[';
constexpr char HeaderClose = ']';
constexpr char Assign = '=';
constexpr mode_t NewFileMode = 0644;
constexpr const char* TempName = ".profile-XXXXXX";  // beside the target, so that rename is atomic
constexpr size_t ReadChunk = size_t(1) << 16;

struct EscapedChar {
    char plain;
    std::string_view code;  // the two hexadecimal digits after Escape
};
// The escape character comes first so that encoding never escapes an escape.
constexpr EscapedChar EscapedChars[] = {{'%', "25"}, {'\n', "0A"}, {'\r', "0D"}, {'\0', "00"}};
constexpr size_t EscapeLength = 3;

std::string_view trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(Blanks);
    return text.substr(first, last - first + 1);
}

bool holdsLineBreakOrZero(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool isQuotedWith(std::string_view text, char quote)
{
    return text.size() >= 2 && text.front() == quote && text.back() == quote;
}

bool isQuoted(std::string_view text)
{
    return isQuotedWith(text, Quote) || isQuotedWith(text, SingleQuote);
}

// The text with every escape sequence of the quoted form decoded; anything
// else, a "%" that starts no sequence included, stays as it is.
std::string decodeEscapes(std::string_view text)
{
    std::string value;
    value.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const EscapedChar* match = nullptr;
        if (text[i] == Escape && text.size() - i >= EscapeLength) {
            for (const EscapedChar& e : EscapedChars)
                if (text.substr(i + 1, EscapeLength - 1) == e.code)
                    match = &e;
        }
        if (match) {
            value += match->plain;
            i += EscapeLength - 1;
        } else {
            value += text[i];
        }
    }
    return value;
}

// The name inside a "[name]" line, or nothing when the line is no header.
std::optional<std::string_view> headerName(std::string_view line)
{
    const std::string_view text = trim(line);
    if (text.empty() || text.front() != HeaderOpen)
        return std::nullopt;
    const size_t close = text.find(HeaderClose);
    if (close == std::string_view::npos)
        return std::nullopt;
    return trim(text.substr(1, close - 1));
}

// The key of a "key=value" line, or nothing for comments and other lines.
std::optional<std::string_view> keyName(std::string_view line)
{
    const std::string_view text = trim(line);
    if (text.empty() || text.front() == CommentStart)
        return std::nullopt;
    const size_t assign = text.find(Assign);
    if (assign == std::string_view::npos)
        return std::nullopt;
    const std::string_view key = trim(text.substr(0, assign));
    if (key.empty())
        return std::nullopt;
    return key;
}

std::string_view storedValue(std::string_view line)
{
    return trim(line.substr(line.find(Assign) + 1));
}

bool writeAll(int fd, const std::string& data)
{
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// Where a save must write: the file a symbolic link points at, so that the
// link survives the rename.
std::string saveTarget(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

mode_t modeFor(const std::string& target)
{
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0)
        return info.st_mode & 07777;
    return NewFileMode;
}

// Closes the descriptor when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

std::string quotedPath(const std::string& path) { return "'" + path + "'"; }

}  // namespace

// ---- values and names -------------------------------------------------------

std::string PrivateProfile::encodeValue(std::string_view value)
{
    const bool plain = !holdsLineBreakOrZero(value) && trim(value).size() == value.size() &&
                       !isQuoted(value);
    if (plain)
        return std::string(value);
    std::string stored(1, Quote);
    for (char c : value) {
        const auto escaped = std::find_if(std::begin(EscapedChars), std::end(EscapedChars),
                                          [c](const EscapedChar& e) { return e.plain == c; });
        if (escaped == std::end(EscapedChars)) {
            stored += c;
        } else {
            stored += Escape;
            stored += escaped->code;
        }
    }
    stored += Quote;
    return stored;
}

std::string PrivateProfile::decodeValue(std::string_view stored)
{
    if (!isQuoted(stored))
        return std::string(stored);
    const std::string_view inner = stored.substr(1, stored.size() - 2);
    if (stored.front() == SingleQuote)
        return std::string(inner);
    // This toolkit writes a value between double quotes only when a plain
    // line cannot carry it, and then writes exactly encodeValue(value): the
    // escape sequences are decoded only when the stored text is that form of
    // the value they give. Text that another tool quoted ("50%25 off", which
    // a plain line could carry) is not in that form and keeps its "%25"; so
    // do lower-case sequences, which this toolkit never writes. Every value
    // this toolkit ever stored is in that form and loads as before.
    std::string decoded = decodeEscapes(inner);
    if (encodeValue(decoded) == stored)
        return decoded;
    return std::string(inner);
}

bool PrivateProfile::isStorableSectionName(std::string_view name)
{
    const std::string_view text = trim(name);
    return !text.empty() && !holdsLineBreakOrZero(text) && text.find(HeaderClose) == std::string_view::npos;
}

bool PrivateProfile::isStorableKeyName(std::string_view name)
{
    const std::string_view text = trim(name);
    return !text.empty() && !holdsLineBreakOrZero(text) && text.find(Assign) == std::string_view::npos &&
           text.front() != HeaderOpen && text.front() != CommentStart;
}

// ---- the document -----------------------------------------------------------

namespace {

// Spreads a hash over the index, whatever its size (the golden ratio's
// fraction), and mixes the section number into a key's hash.
constexpr uint64_t Spread = 0x9E3779B97F4A7C15ull;
constexpr size_t FirstIndexSlots = 16;
// The index grows once more than seven eighths of its slots are taken.
constexpr size_t LoadNumerator = 7;
constexpr size_t LoadDenominator = 8;

uint32_t mixedHash(uint64_t hash)
{
    // The finaliser of MurmurHash3: every input bit reaches every output bit.
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 33;
    return uint32_t(hash);
}

uint32_t sectionHash(std::string_view name) { return mixedHash(TextCase::foldedHash(name)); }

uint32_t keyHash(std::string_view key) { return mixedHash(TextCase::foldedHash(key)); }

}  // namespace

std::string_view PrivateProfile::endText(LineEnd end)
{
    switch (end) {
    case LineEnd::Cr:
        return "\r";
    case LineEnd::Lf:
        return "\n";
    case LineEnd::CrLf:
        return CrLf;
    case LineEnd::None:
        break;
    }
    return {};
}

PrivateProfile::Line PrivateProfile::storeLine(std::string_view text, LineEnd end)
{
    Line line{m_texts.size(), text.size(), end};
    m_texts.append(text);
    return line;
}

bool PrivateProfile::parse(std::string_view text) { return parseText(std::string(text)); }

// The line that starts at start, its text a stretch of all; next is where
// the line after it starts. A line ends at a line feed, a carriage return
// before it belonging to the line end; in the tail that no line feed follows
// (all of a file written with carriage returns alone), at a carriage return.
PrivateProfile::Line PrivateProfile::lineAt(std::string_view all, size_t start, size_t& next, size_t tail)
{
    if (start >= tail) {
        const size_t carriageReturn = all.find(CarriageReturn, start);
        if (carriageReturn == std::string_view::npos) {
            next = all.size();
            return Line{start, all.size() - start, LineEnd::None};
        }
        next = carriageReturn + 1;
        return Line{start, carriageReturn - start, LineEnd::Cr};
    }
    const size_t lineFeed = all.find(LineFeed, start);
    next = lineFeed + 1;
    size_t contentEnd = lineFeed;
    if (contentEnd > start && all[contentEnd - 1] == CarriageReturn)
        --contentEnd;
    return Line{start, contentEnd - start, next - contentEnd == 2 ? LineEnd::CrLf : LineEnd::Lf};
}

// Where the tail that no line feed follows starts.
size_t PrivateProfile::tailStart(std::string_view all)
{
    const size_t lastLineFeed = all.rfind(LineFeed);
    return lastLineFeed == std::string_view::npos ? 0 : lastLineFeed + 1;
}

// The text becomes the document's store of line texts as it is: the lines
// are counted first, so that the preamble and every section take their
// lines in one piece.
bool PrivateProfile::parseText(std::string text)
{
    *this = PrivateProfile();
    if (text.size() >= MaximumTextSize)
        return false;
    if (const std::optional<Utf16Text::ByteOrder> order = Utf16Text::markedOrder(text)) {
        // Parsed in UTF-8, written back in the file's own form.
        const std::string_view mark = Utf16Text::byteOrderMark(*order);
        const size_t units = text.size() - mark.size();
        m_oddByte = text.substr(text.size() - units % 2);
        text = Utf16Text::toUtf8(std::string_view(text).substr(mark.size()), *order);
        m_utf16 = order;
        m_byteOrderMark = mark;
        if (text.size() >= MaximumTextSize) {
            *this = PrivateProfile();
            return false;
        }
    }
    m_texts = std::move(text);
    const std::string_view all(m_texts);
    size_t first = 0;
    if (!m_utf16 && all.substr(0, ByteOrderMark.size()) == ByteOrderMark) {
        m_byteOrderMark = ByteOrderMark;
        first = ByteOrderMark.size();
    }
    const size_t tail = std::max(first, tailStart(all));
    if (first < all.size()) {
        size_t next = 0;
        const LineEnd firstEnd = lineAt(all, first, next, tail).end;
        if (firstEnd != LineEnd::None)
            m_lineEnd = firstEnd;
    }

    size_t preambleLines = 0;
    std::vector<size_t> sectionLines;  // after each header
    for (size_t at = first, next = 0; at < all.size(); at = next) {
        const Line line = lineAt(all, at, next, tail);
        if (headerName(textOf(line)))
            sectionLines.push_back(0);
        else
            ++(sectionLines.empty() ? preambleLines : sectionLines.back());
    }
    size_t at = first;
    m_preamble.reserve(preambleLines);
    for (size_t i = 0; i < preambleLines; ++i)
        m_preamble.push_back(lineAt(all, at, at, tail));
    m_sections.reserve(sectionLines.size());
    reserve(m_sectionIndex, sectionLines.size());
    for (const size_t count : sectionLines) {
        appendSection(lineAt(all, at, at, tail));
        const size_t section = m_sections.size() - 1;
        m_sections[section].lines.reserve(count);
        reserve(m_sections[section].keys, count);
        for (size_t i = 0; i < count; ++i) {
            m_sections[section].lines.push_back(lineAt(all, at, at, tail));
            indexKey(section, i);
        }
    }
    return true;
}

template <class Visit>
void PrivateProfile::forEachLine(Visit visit) const
{
    std::for_each(m_preamble.begin(), m_preamble.end(), visit);
    for (const Section& section : m_sections) {
        visit(section.header);
        std::for_each(section.lines.begin(), section.lines.end(), visit);
    }
}

std::string PrivateProfile::text() const
{
    // Only the last line may lack a line end: one that no longer is the last
    // (something was added after it) ends like the lines setValue writes. A
    // carriage return alone ends a line only where no line feed follows it,
    // so one that a line feed now follows (lines were added after a tail of
    // such lines) becomes CR LF.
    size_t lines = 0;
    size_t lastLineFeed = 0;  // the number of the last line whose end holds a line feed
    size_t lastWithoutEnd = 0;
    forEachLine([&](const Line& line) {
        ++lines;
        if (line.end == LineEnd::Lf || line.end == LineEnd::CrLf)
            lastLineFeed = lines;
        else if (line.end == LineEnd::None)
            lastWithoutEnd = lines;
    });
    if (lastWithoutEnd < lines && m_lineEnd != LineEnd::Cr)
        lastLineFeed = std::max(lastLineFeed, lastWithoutEnd);
    std::string result = m_utf16 ? std::string() : m_byteOrderMark;
    result.reserve(m_texts.size() + m_byteOrderMark.size());
    size_t at = 0;
    forEachLine([&](const Line& line) {
        ++at;
        result += textOf(line);
        if (line.end == LineEnd::None && at < lines)
            result += endText(m_lineEnd);
        else if (line.end == LineEnd::Cr && at < lastLineFeed)
            result += CrLf;
        else
            result += endText(line.end);
    });
    if (m_utf16)
        return m_byteOrderMark + Utf16Text::fromUtf8(result, *m_utf16) + m_oddByte;
    return result;
}

std::vector<std::string> PrivateProfile::sections() const
{
    std::vector<std::string> names;
    names.reserve(m_sections.size());
    for (const Section& section : m_sections)
        names.emplace_back(headerName(textOf(section.header)).value_or(std::string_view()));
    return names;
}

std::vector<std::string> PrivateProfile::keys(std::string_view section) const
{
    std::vector<std::string> names;
    const std::optional<size_t> found = findSection(section);
    if (!found)
        return names;
    const std::vector<Line>& lines = m_sections[*found].lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto key = keyName(textOf(lines[i]));
        if (key && findKey(*found, *key) == i)
            names.emplace_back(*key);
    }
    return names;
}

std::optional<std::string> PrivateProfile::value(std::string_view section, std::string_view key) const
{
    const std::optional<size_t> found = findSection(section);
    if (!found)
        return std::nullopt;
    const std::optional<size_t> line = findKey(*found, trim(key));
    if (!line)
        return std::nullopt;
    return decodeValue(storedValue(textOf(m_sections[*found].lines[*line])));
}

bool PrivateProfile::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    if (!isStorableSectionName(section) || !isStorableKeyName(key))
        return false;
    const std::string_view sectionName = trim(section);
    const std::string_view keyText = trim(key);
    std::optional<size_t> target = findSection(sectionName);
    if (!target) {
        if (m_sections.size() >= MaximumCount)
            return false;
        appendSection(storeLine(HeaderOpen + std::string(sectionName) + HeaderClose, m_lineEnd));
        target = m_sections.size() - 1;
    }
    Section& into = m_sections[*target];
    const std::string text = std::string(keyText) + Assign + encodeValue(value);
    if (const std::optional<size_t> existing = findKey(*target, keyText)) {
        // The line keeps its line end.
        into.lines[*existing] = storeLine(text, into.lines[*existing].end);
        return true;
    }
    if (into.lines.size() >= MaximumCount)
        return false;
    // Only blank lines follow the insertion point, so no indexed line moves.
    const size_t at = insertionPoint(m_texts, into);
    const Line line = storeLine(text, m_lineEnd);
    into.lines.insert(into.lines.begin() + static_cast<std::ptrdiff_t>(at), line);
    indexKey(*target, at);
    return true;
}

template <class Matches>
size_t PrivateProfile::slotFor(const NameIndex& index, uint32_t hash, Matches matches)
{
    const size_t mask = index.table.size() - 1;
    size_t at = size_t((uint64_t(hash) * Spread) >> 32) & mask;
    while (index.table[at].id != FreeSlot) {
        const Slot& slot = index.table[at];
        if (slot.hash == hash && matches(slot.id))
            return at;
        at = (at + 1) & mask;
    }
    return at;
}

void PrivateProfile::reserve(NameIndex& index, size_t entries)
{
    if (entries == 0)
        return;
    size_t size = std::max(FirstIndexSlots, index.table.size());
    while (entries * LoadDenominator > size * LoadNumerator)
        size *= 2;
    if (size == index.table.size())
        return;
    std::vector<Slot> old = std::exchange(index.table, std::vector<Slot>(size));
    for (const Slot& slot : old) {
        if (slot.id != FreeSlot)
            index.table[slotFor(index, slot.hash, [](uint32_t) { return false; })] = slot;
    }
}

void PrivateProfile::add(NameIndex& index, Slot entry)
{
    if ((index.count + 1) * LoadDenominator > index.table.size() * LoadNumerator)
        reserve(index, index.count + 1);
    index.table[slotFor(index, entry.hash, [](uint32_t) { return false; })] = entry;
    ++index.count;
}

std::optional<size_t> PrivateProfile::findSection(std::string_view name) const
{
    if (m_sectionIndex.table.empty())
        return std::nullopt;
    const std::string_view wanted = trim(name);
    const Slot& slot = m_sectionIndex.table[slotFor(m_sectionIndex, sectionHash(wanted), [&](uint32_t section) {
        return TextCase::equalFolded(headerName(textOf(m_sections[section].header)).value_or(""), wanted);
    })];
    if (slot.id == FreeSlot)
        return std::nullopt;
    return slot.id;
}

std::optional<size_t> PrivateProfile::findKey(size_t section, std::string_view key) const
{
    const Section& in = m_sections[section];
    if (in.keys.table.empty())
        return std::nullopt;
    const Slot& slot = in.keys.table[slotFor(in.keys, keyHash(key), [&](uint32_t line) {
        return TextCase::equalFolded(keyName(textOf(in.lines[line])).value_or(""), key);
    })];
    if (slot.id == FreeSlot)
        return std::nullopt;
    return slot.id;
}

// The first of two sections with the same name is the one found.
void PrivateProfile::appendSection(Line header)
{
    const size_t section = m_sections.size();
    m_sections.push_back(Section{header, {}, {}});
    const std::string_view name = headerName(textOf(header)).value_or("");
    if (!findSection(name))
        add(m_sectionIndex, Slot{sectionHash(name), uint32_t(section)});
}

// The first of two keys with the same name in a section is the one found.
void PrivateProfile::indexKey(size_t section, size_t lineIndex)
{
    const auto key = keyName(textOf(m_sections[section].lines[lineIndex]));
    if (key && !findKey(section, *key))
        add(m_sections[section].keys, Slot{keyHash(*key), uint32_t(lineIndex)});
}

size_t PrivateProfile::insertionPoint(std::string_view texts, const Section& section)
{
    size_t at = section.lines.size();
    while (at > 0 && trim(texts.substr(section.lines[at - 1].offset, section.lines[at - 1].length)).empty())
        --at;
    return at;
}

// ---- files --------------------------------------------------------------------

static_assert(PrivateProfile::MaximumFileSize < PrivateProfile::MaximumTextSize,
              "every file that is read can be parsed");

bool PrivateProfile::load(const std::string& path)
{
    *this = PrivateProfile();
    std::string contents;
    if (!readFile(path, contents))
        return false;
    return parseText(std::move(contents));
}

// Reads a regular file of at most MaximumFileSize bytes whole. A missing
// file reads as empty. The file is opened without waiting, so that a pipe
// without a writer cannot block the caller.
bool PrivateProfile::readFile(const std::string& path, std::string& contents)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        m_loadFailure = quotedPath(path) + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        m_loadFailure = quotedPath(path) + " cannot be read: " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        m_loadFailure = quotedPath(path) + " is not a regular file";
        return false;
    }
    const std::string tooLarge = quotedPath(path) + " is larger than " +
                                 std::to_string(MaximumFileSize >> 20) + " MiB";
    if (info.st_size < 0 || uint64_t(info.st_size) > MaximumFileSize) {
        m_loadFailure = tooLarge;
        return false;
    }
    contents.reserve(size_t(info.st_size));
    char buffer[ReadChunk];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_loadFailure = quotedPath(path) + " cannot be read: " + std::strerror(errno);
            contents.clear();
            return false;
        }
        if (n == 0)
            return true;
        if (contents.size() + size_t(n) > MaximumFileSize) {  // it grew while being read
            m_loadFailure = tooLarge;
            contents.clear();
            return false;
        }
        contents.append(buffer, static_cast<size_t>(n));
    }
}

bool PrivateProfile::save(const std::string& path) const
{
    if (path.empty())
        return false;
    const std::string target = saveTarget(path);
    const size_t slash = target.rfind('/');
    std::string tempName = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + TempName;
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        return false;
    const bool written = ::fchmod(fd, modeFor(target)) == 0 && writeAll(fd, text()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::rename(tempName.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(tempName.c_str());
    return false;
}

std::optional<std::string> PrivateProfile::ReadString(const std::string& path, std::string_view section,
                                                      std::string_view key)
{
    PrivateProfile profile;
    if (!profile.load(path))
        return std::nullopt;
    return profile.value(section, key);
}

bool PrivateProfile::WriteString(const std::string& path, std::string_view section, std::string_view key,
                                 std::string_view value)
{
    PrivateProfile profile;
    return profile.load(path) && profile.setValue(section, key, value) && profile.save(path);
}

}  // namespace tagwell
