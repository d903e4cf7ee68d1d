#include "platform/PrivateProfile.h"
#include "platform/TextCase.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tagwell {

namespace {

constexpr std::string_view Blanks = " \t\v\f";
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

void PrivateProfile::parse(std::string_view text)
{
    *this = PrivateProfile();
    if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark) {
        m_byteOrderMark = ByteOrderMark;
        text.remove_prefix(ByteOrderMark.size());
    }
    const size_t firstBreak = text.find(LineFeed);
    if (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == CarriageReturn)
        m_lineEnd = CrLf;

    size_t start = 0;
    while (start < text.size()) {
        const size_t lineFeed = text.find(LineFeed, start);
        const size_t next = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
        size_t contentEnd = lineFeed == std::string_view::npos ? text.size() : lineFeed;
        if (contentEnd > start && text[contentEnd - 1] == CarriageReturn)
            --contentEnd;
        Line line{std::string(text.substr(start, contentEnd - start)),
                  std::string(text.substr(contentEnd, next - contentEnd))};
        start = next;

        if (const auto name = headerName(line.text)) {
            const std::string sectionName(*name);
            appendSection(sectionName, std::move(line));
        } else if (m_sections.empty()) {
            m_preamble.push_back(std::move(line));
        } else {
            Section& section = m_sections.back();
            section.lines.push_back(std::move(line));
            indexLine(section, section.lines.size() - 1);
        }
    }
}

std::string PrivateProfile::text() const
{
    std::string result = m_byteOrderMark;
    // Only the last line of a file may lack a line feed: one that no longer
    // is the last (something was added after it) gets one.
    const Line* previous = nullptr;
    auto put = [&](const Line& line) {
        if (previous) {
            result += previous->text;
            result += previous->end;
            if (previous->end.empty())
                result += m_lineEnd;
            else if (previous->end.back() != LineFeed)
                result += LineFeed;
        }
        previous = &line;
    };
    std::for_each(m_preamble.begin(), m_preamble.end(), put);
    for (const Section& section : m_sections) {
        put(section.header);
        std::for_each(section.lines.begin(), section.lines.end(), put);
    }
    if (previous) {
        result += previous->text;
        result += previous->end;
    }
    return result;
}

std::vector<std::string> PrivateProfile::sections() const
{
    std::vector<std::string> names;
    names.reserve(m_sections.size());
    for (const Section& section : m_sections)
        names.push_back(section.name);
    return names;
}

std::vector<std::string> PrivateProfile::keys(std::string_view section) const
{
    std::vector<std::string> names;
    const Section* found = findSection(section);
    if (!found)
        return names;
    for (size_t i = 0; i < found->lines.size(); ++i) {
        const auto key = keyName(found->lines[i].text);
        if (!key)
            continue;
        const auto first = found->keyIndex.find(TextCase::lower(*key));
        if (first != found->keyIndex.end() && first->second == i)
            names.emplace_back(*key);
    }
    return names;
}

std::optional<std::string> PrivateProfile::value(std::string_view section, std::string_view key) const
{
    const Section* found = findSection(section);
    if (!found)
        return std::nullopt;
    const auto line = found->keyIndex.find(TextCase::lower(trim(key)));
    if (line == found->keyIndex.end())
        return std::nullopt;
    return decodeValue(storedValue(found->lines[line->second].text));
}

bool PrivateProfile::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    if (!isStorableSectionName(section) || !isStorableKeyName(key))
        return false;
    const std::string_view sectionName = trim(section);
    const std::string_view keyText = trim(key);
    Section* target = findSection(sectionName);
    if (!target)
        target = &appendSection(sectionName, Line{HeaderOpen + std::string(sectionName) + HeaderClose, m_lineEnd});

    std::string text = std::string(keyText) + Assign + encodeValue(value);
    const auto existing = target->keyIndex.find(TextCase::lower(keyText));
    if (existing != target->keyIndex.end()) {
        target->lines[existing->second].text = std::move(text);  // the line keeps its line end
        return true;
    }
    // Only blank lines follow the insertion point, so no indexed line moves.
    const size_t at = insertionPoint(*target);
    target->lines.insert(target->lines.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), m_lineEnd});
    indexLine(*target, at);
    return true;
}

PrivateProfile::Section* PrivateProfile::findSection(std::string_view section)
{
    const auto found = m_sectionIndex.find(TextCase::lower(trim(section)));
    return found == m_sectionIndex.end() ? nullptr : &m_sections[found->second];
}

const PrivateProfile::Section* PrivateProfile::findSection(std::string_view section) const
{
    return const_cast<PrivateProfile*>(this)->findSection(section);
}

PrivateProfile::Section& PrivateProfile::appendSection(std::string_view name, Line header)
{
    m_sectionIndex.try_emplace(TextCase::lower(name), m_sections.size());
    Section section;
    section.header = std::move(header);
    section.name = std::string(name);
    m_sections.push_back(std::move(section));
    return m_sections.back();
}

void PrivateProfile::indexLine(Section& section, size_t lineIndex)
{
    if (const auto key = keyName(section.lines[lineIndex].text))
        section.keyIndex.try_emplace(TextCase::lower(*key), lineIndex);
}

size_t PrivateProfile::insertionPoint(const Section& section)
{
    size_t at = section.lines.size();
    while (at > 0 && trim(section.lines[at - 1].text).empty())
        --at;
    return at;
}

// ---- files --------------------------------------------------------------------

bool PrivateProfile::load(const std::string& path)
{
    *this = PrivateProfile();
    std::string contents;
    if (!readFile(path, contents))
        return false;
    parse(contents);
    return true;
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
