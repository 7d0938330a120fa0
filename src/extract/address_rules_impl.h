#pragma once

// The byte classes and the shapes of text around an "@" that the address finder reads: what a
// local part and a domain are made of, file names and identifiers that only look like
// addresses, and the prefixes that never belong to one. Details of address_finder.cpp only.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "text/utf8.h"

namespace address_rules {

// The longest local part and domain the finder accepts, and how far it looks for them in the
// raw text (percent escapes make the written form longer than the address).
constexpr std::size_t maxLocal = 64;
constexpr std::size_t maxDomain = 253;
constexpr std::size_t maxLabel = 63;
constexpr std::size_t localScan = 3 * maxLocal;
constexpr std::size_t domainScan = 1024;
// How far back a line beginning with a blank looks for the header it continues.
constexpr std::size_t foldedHeaderScan = 16384;

enum ByteClass : unsigned char {
    Other = 0,
    Local = 1,  // may be written in a local part
    Domain = 2, // may be written in a domain label
    Hex = 4,
    Letter = 8,
    Digit = 16,
    Upper = 32,
};

// Local parts take RFC 5322's atext less the characters that, in practice, glue a wrapper to the
// address: `=` (key=value), `?` `&` `#` `/` (URLs), `!` `$` `*` `^` `` ` `` `{` `|` `}` `~`.
// `%` stays for percent escapes, `'` only between other characters.
constexpr std::array<unsigned char, 256> makeClasses()
{
    std::array<unsigned char, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = Local | Domain | Letter;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = Local | Domain | Letter | Upper;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = Local | Domain | Digit | Hex;
    for (int c = 'a'; c <= 'f'; ++c)
        table[c] |= Hex;
    for (int c = 'A'; c <= 'F'; ++c)
        table[c] |= Hex;
    table['-'] = Local | Domain;
    table['.'] = Local | Domain;
    table['_'] = Local;
    table['+'] = Local;
    table['%'] = Local;
    table['\''] = Local;
    return table;
}

constexpr std::array<unsigned char, 256> byteClass = makeClasses();

inline bool is(unsigned char c, ByteClass kind)
{
    return (byteClass[c] & kind) != 0;
}

inline char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool equalsLower(std::string_view text, std::string_view lowerWord)
{
    if (text.size() != lowerWord.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lowerAscii(text[i]) != lowerWord[i])
            return false;
    }
    return true;
}

inline bool endsWithLower(std::string_view text, std::string_view lowerWord)
{
    return text.size() >= lowerWord.size() &&
           equalsLower(text.substr(text.size() - lowerWord.size()), lowerWord);
}

// Letters, marks and decimal digits of any script may be part of a local part or a label.
inline bool isWordCodePoint(UChar32 c)
{
    return c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) != 0;
}

// The length of the word character that ends just before `end`, 0 if there is none.
inline std::size_t wordCodePointBefore(std::string_view text, std::size_t end, std::size_t floor)
{
    std::size_t start = end;
    while (start > floor && end - start < 4 &&
           (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == floor)
        return 0;
    --start;
    int32_t i = 0;
    UChar32 c = 0;
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data() + start);
    U8_NEXT(bytes, i, static_cast<int32_t>(end - start), c);
    if (c < 0 || start + static_cast<std::size_t>(i) != end || !isWordCodePoint(c))
        return 0;
    return end - start;
}

// The length of the word character that starts at `start`, 0 if there is none.
inline std::size_t wordCodePointAt(std::string_view text, std::size_t start)
{
    int32_t i = 0;
    UChar32 c = 0;
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data() + start);
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size() - start, 4));
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || !isWordCodePoint(c))
        return 0;
    return static_cast<std::size_t>(i);
}

// A label of up to 8 bytes in lower case, packed for quick comparison; 0 when longer.
constexpr std::uint64_t packLower(std::string_view label)
{
    if (label.size() > 8)
        return 0;
    std::uint64_t value = 0;
    for (const char c : label)
        value = value << 8 | static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    return value;
}

template <std::size_t N>
constexpr std::array<std::uint64_t, N> packAll(const std::array<std::string_view, N> &words)
{
    std::array<std::uint64_t, N> packed{};
    for (std::size_t i = 0; i < N; ++i)
        packed[i] = packLower(words[i]);
    return packed;
}

constexpr std::array<std::string_view, 12> imageWords = {
    "png", "jpg", "jpeg", "gif", "webp", "svg", "bmp", "ico", "tif", "tiff", "avif", "heic"};
// Top labels that name a file, not a domain: images, styles, scripts, documents, fonts. Real
// top-level domains that are also extensions (zip, mov, pl, sh, ...) are not in it.
constexpr std::array<std::string_view, 36> otherFileWords = {
    "css", "scss", "sass", "less", "js",  "mjs",  "cjs",  "jsx",   "tsx", "php", "asp", "aspx",
    "jsp", "pdf",  "doc",  "docx", "xls", "xlsx", "ppt",  "pptx",  "odt", "ods", "odp", "rtf",
    "txt", "csv",  "xml",  "html", "htm", "json", "woff", "woff2", "ttf", "otf", "eot", "map"};
constexpr auto imageExtensions = packAll(imageWords);
constexpr auto otherFileExtensions = packAll(otherFileWords);

inline bool isImageExtension(std::string_view label)
{
    const std::uint64_t packed = packLower(label);
    return packed != 0 && std::find(imageExtensions.begin(), imageExtensions.end(), packed) !=
                              imageExtensions.end();
}

inline bool isFileExtension(std::string_view label)
{
    const std::uint64_t packed = packLower(label);
    return packed != 0 && (isImageExtension(label) ||
                           std::find(otherFileExtensions.begin(), otherFileExtensions.end(),
                                     packed) != otherFileExtensions.end());
}

// `image001.png@01D5...`: a local part that ends like an image's file name.
inline bool namesImage(std::string_view local)
{
    const std::size_t dot = local.rfind('.');
    return dot != std::string_view::npos && local.size() - dot <= 5 &&
           isImageExtension(local.substr(dot + 1));
}

// Header values that carry message identifiers, which look like addresses and are not.
inline bool isIdentifierHeader(std::string_view name)
{
    return endsWithLower(name, "message-id") || endsWithLower(name, "content-id") ||
           endsWithLower(name, "in-reply-to") || endsWithLower(name, "references");
}

// `message-id=<id@host>`, `msgid=<id@host>`: a log's key for a message identifier. `token` is
// the text from the last blank before the local part up to it.
inline bool namesIdentifierKey(std::string_view token)
{
    static constexpr std::string_view keys[] = {
        "message-id=", "msgid=", "message_id=", "in-reply-to=", "references="};
    for (const std::string_view key : keys)
        if (token.size() > key.size() && equalsLower(token.substr(0, key.size()), key))
            return true;
    return false;
}

// A checked domain in ASCII (or punycode) form: labels of letters, digits and hyphens, none
// empty, none starting or ending with a hyphen; the top label letters only, or an IDNA label.
inline bool isValidAsciiDomain(std::string_view domain)
{
    if (domain.empty() || domain.size() > maxDomain)
        return false;
    std::size_t labels = 0;
    std::size_t labelStart = 0;
    std::size_t firstEnd = 0;
    bool lettersOnly = true;
    for (std::size_t i = 0; i <= domain.size(); ++i) {
        if (i == domain.size() || domain[i] == '.') {
            const std::size_t length = i - labelStart;
            if (length == 0 || length > maxLabel || domain[labelStart] == '-' ||
                domain[i - 1] == '-')
                return false;
            if (labels++ == 0)
                firstEnd = i;
            if (i < domain.size()) {
                labelStart = i + 1;
                lettersOnly = true;
            }
            continue;
        }
        const unsigned char kind = byteClass[static_cast<unsigned char>(domain[i])];
        if (!(kind & Domain))
            return false;
        if (!(kind & Letter))
            lettersOnly = false;
    }
    const std::string_view top = domain.substr(labelStart);
    if (labels < 2 || top.size() < 2)
        return false;
    if (!lettersOnly && !(top.size() > 4 && equalsLower(top.substr(0, 4), "xn--")))
        return false;
    if (isFileExtension(top))
        return false;
    // `logo@2x.png`, `icon@3x.webp`: a scale suffix, not a host.
    const std::string_view first = domain.substr(0, firstEnd);
    if (first.size() >= 2 && lowerAscii(first.back()) == 'x' &&
        std::all_of(first.begin(), first.end() - 1,
                    [](char c) { return is(static_cast<unsigned char>(c), Digit); }))
        return false;
    return true;
}

// The local part's start when "=" comes before it, npos when there is no address to keep. A
// quoted-printable escape of a character that cannot be in an address (`=3Cjean@`) is left
// out. Otherwise "=" ends a `key=` prefix, unless the text before it holds a "+" or another
// "=", which no key does and bounce addresses (`list+jean=exemple.fr@`, `SRS0=...=`) do: those
// carry the address of a recipient for the mail system's own use, and nobody writes to them.
inline std::size_t afterEqualsSign(std::string_view text, std::size_t begin, std::size_t at,
                                   std::size_t floor)
{
    if (begin + 2 <= at && is(static_cast<unsigned char>(text[begin]), Hex) &&
        is(static_cast<unsigned char>(text[begin + 1]), Hex)) {
        const int c = HexDigitValue(text[begin]) * 16 + HexDigitValue(text[begin + 1]);
        if (c < 0x80 && !is(static_cast<unsigned char>(c), Local))
            return begin + 2;
    }
    std::size_t start = begin - 1;
    bool bounce = false;
    while (start > floor) {
        const auto c = static_cast<unsigned char>(text[start - 1]);
        if (c != '=' && !is(c, Local))
            break;
        bounce |= c == '+' || c == '=';
        --start;
    }
    if (bounce && start < begin - 1 && text[start] != '=')
        return std::string_view::npos;
    return begin;
}

// The local part's start after a backslash: the letter of an escape such as `\n` or `\u003c`
// written in a string is not part of it.
inline std::size_t afterBackslash(std::string_view text, std::size_t begin, std::size_t at)
{
    const char c = text[begin];
    if (c == 'u' && begin + 5 <= at &&
        std::all_of(text.begin() + static_cast<std::ptrdiff_t>(begin) + 1,
                    text.begin() + static_cast<std::ptrdiff_t>(begin) + 5,
                    [](char h) { return is(static_cast<unsigned char>(h), Hex); }))
        return begin + 5;
    if (c == 'n' || c == 'r' || c == 't')
        return begin + 1;
    return begin;
}

// Whether the URL scheme that ends at `colon` names a message or a message part.
inline bool namesMessage(std::string_view text, std::size_t colon)
{
    std::size_t start = colon;
    while (start > 0 && colon - start < 5 &&
           is(static_cast<unsigned char>(text[start - 1]), Letter))
        --start;
    if (start > 0 && is(static_cast<unsigned char>(text[start - 1]), Letter))
        return false;
    const std::string_view scheme = text.substr(start, colon - start);
    return equalsLower(scheme, "cid") || equalsLower(scheme, "mid") || equalsLower(scheme, "news");
}

// Whether `begin` is in the user part of a URL's authority (`scheme://user:password@host`,
// `ftp://user@host`): after "://" with no path, query or fragment since.
inline bool insideUrlAuthority(std::string_view text, std::size_t begin)
{
    const std::size_t limit = begin > 2048 ? begin - 2048 : 0;
    bool path = false;
    for (std::size_t q = begin; q > limit; --q) {
        const char c = text[q - 1];
        if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' ||
            c == '(' || c == '[' || c == '=' || c == ',' || c == ';')
            return false;
        // `mailto://a@b.fr` is a slip of the pen for `mailto:a@b.fr`.
        if (c == '/' && q >= 3 && text[q - 2] == '/' && text[q - 3] == ':')
            return !path && !(q >= 9 && equalsLower(text.substr(q - 9, 6), "mailto"));
        if (c == '/' || c == '?' || c == '#')
            path = true;
    }
    return false;
}

} // namespace address_rules
