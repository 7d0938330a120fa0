#include "extract/address_finder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include "extract/address_rules_impl.h"

using namespace address_rules;

struct AddressFinder::State
{
    State()
    {
        UErrorCode status = U_ZERO_ERROR;
        idna =
            uidna_openUTS46(UIDNA_USE_STD3_RULES | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status);
        if (U_FAILURE(status))
            idna = nullptr;
        out.reserve(maxLocal + 1 + 4 * domainScan);
    }
    ~State()
    {
        if (idna)
            uidna_close(idna);
    }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    bool identifierLine(std::string_view text, std::size_t at);
    static bool identifierKey(std::string_view text, std::size_t localStart);
    bool headerNameIsIdentifier(std::string_view text, std::size_t lineStart) const;
    bool readLocal(std::string_view text, std::size_t at, std::size_t &offset);
    bool decodeLocal(std::string_view text, std::size_t begin, std::size_t at, std::size_t &offset);
    bool readDomain(std::string_view text, std::size_t at, std::size_t &end,
                    std::string_view &address);
    bool checkUnicodeDomain(std::string_view domain);
    bool checkWithIdna(std::string_view domain);

    UIDNA *idna = nullptr;
    std::string out;
    // The local part as decoded, and where each of its bytes was written in the text.
    std::array<char, localScan> local{};
    std::array<std::size_t, localScan> localFrom{};
    std::string_view localPart;
    std::size_t localOffset = 0;
    std::array<char, 4 * maxDomain> unicodeDomain{};
    std::array<char, 4 * maxDomain> asciiDomain{};
    std::size_t unicodeLength = 0;
    struct CheckedDomain
    {
        bool filled = false;
        bool valid = false;
        std::string written;
        std::string result;
    };
    std::array<CheckedDomain, 64> checkedDomains;

    // Where the current line starts, found once per line from the last position looked at.
    std::size_t lineStart = 0;
    std::size_t lineScannedTo = 0;
    std::size_t verdictLine = std::string_view::npos;
    bool verdict = false;
};

bool AddressFinder::State::headerNameIsIdentifier(std::string_view text, std::size_t start) const
{
    std::size_t p = start;
    // Quoted mail: "> Message-ID: ..." in a reply is still an identifier.
    while (p < text.size() && p - start < 16 && (text[p] == '>' || text[p] == ' '))
        ++p;
    const std::size_t nameStart = p;
    while (p < text.size() && p - nameStart < 64 &&
           (is(static_cast<unsigned char>(text[p]), Domain) && text[p] != '.'))
        ++p;
    if (p == nameStart || p >= text.size() || text[p] != ':')
        return false;
    return isIdentifierHeader(text.substr(nameStart, p - nameStart));
}

bool AddressFinder::State::identifierLine(std::string_view text, std::size_t at)
{
    if (at > lineScannedTo) {
        const void *newline = memrchr(text.data() + lineScannedTo, '\n', at - lineScannedTo);
        if (newline)
            lineStart =
                static_cast<std::size_t>(static_cast<const char *>(newline) - text.data()) + 1;
        lineScannedTo = at;
    }
    if (verdictLine == lineStart)
        return verdict;
    const std::size_t previousLine = verdictLine;
    verdictLine = lineStart;

    // A line that starts with a blank continues the header above it, as folded headers do. The
    // walk up stops at the last line judged: it belongs to the same header, so a long indented
    // block is walked once.
    std::size_t start = lineStart;
    const std::size_t floor = start > foldedHeaderScan ? start - foldedHeaderScan : 0;
    while (start > floor && start < text.size() && (text[start] == ' ' || text[start] == '\t')) {
        const void *newline = memrchr(text.data() + floor, '\n', start - 1 - floor);
        if (!newline) {
            if (floor != 0)
                return verdict = false;
            start = 0;
            break;
        }
        start = static_cast<std::size_t>(static_cast<const char *>(newline) - text.data()) + 1;
        if (start == previousLine)
            return verdict;
    }
    return verdict = headerNameIsIdentifier(text, start);
}

bool AddressFinder::State::identifierKey(std::string_view text, std::size_t localStart)
{
    std::size_t start = localStart;
    const std::size_t floor = localStart > 256 ? localStart - 256 : 0;
    while (start > floor && static_cast<unsigned char>(text[start - 1]) > ' ')
        --start;
    return namesIdentifierKey(text.substr(start, localStart - start));
}

bool AddressFinder::State::readLocal(std::string_view text, std::size_t at, std::size_t &offset)
{
    // The run of local characters before the "@", at most localScan bytes.
    // On the way, whether it holds a percent escape and where the last ".." ends.
    std::size_t begin = at;
    const std::size_t floor = at > localScan ? at - localScan : 0;
    bool percent = false;
    bool escapedQuote = false;
    std::size_t afterDots = 0;
    while (begin > floor) {
        const auto c = static_cast<unsigned char>(text[begin - 1]);
        if (c < 0x80) {
            // `o\'brien` as a string literal writes `o'brien`.
            if (c == '\\' && begin < at && text[begin] == '\'' && begin - 1 > floor &&
                is(static_cast<unsigned char>(text[begin - 2]), Local) && text[begin - 2] != '\'') {
                escapedQuote = true;
                --begin;
                continue;
            }
            if (!is(c, Local))
                break;
            percent |= c == '%';
            // `o''brien` as SQL writes `o'brien`.
            escapedQuote |= c == '\'' && begin < at && text[begin] == '\'';
            if (c == '.' && afterDots == 0 && begin < at && text[begin] == '.')
                afterDots = begin + 1;
            --begin;
        } else {
            const std::size_t length = wordCodePointBefore(text, begin, floor);
            if (length == 0)
                break;
            begin -= length;
        }
    }
    if (begin == at || (begin == floor && floor > 0 &&
                        (is(static_cast<unsigned char>(text[begin - 1]), Local) ||
                         static_cast<unsigned char>(text[begin - 1]) >= 0x80)))
        return false;
    if (begin > 0 && text[begin - 1] == '=') {
        begin = afterEqualsSign(text, begin, at, floor);
        if (begin == std::string_view::npos)
            return false;
    } else if (begin > 0 && text[begin - 1] == '\\')
        begin = afterBackslash(text, begin, at);
    if (begin == at)
        return false;
    if (begin > 0) {
        const char before = text[begin - 1];
        // `a@b@c.fr` is no address; `cid:`, `mid:` and `news:` name a message or a part.
        if (before == '@')
            return false;
        if (before == ':' && namesMessage(text, begin - 1))
            return false;
        // `scheme://user:password@host`, `ftp://user@host`: credentials, while still in the
        // authority of a URL.
        if ((before == ':' || before == '/') && insideUrlAuthority(text, begin))
            return false;
    }

    if (percent || escapedQuote)
        return decodeLocal(text, begin, at, offset);

    // ".." starts the local part again after itself; leading dots and quotes belong to the
    // sentence, trailing ones make no dot-atom.
    std::size_t start = std::max(begin, afterDots);
    while (start < at && (text[start] == '.' || text[start] == '\''))
        ++start;
    if (start == at || text[at - 1] == '.' || text[at - 1] == '\'' || at - start > maxLocal)
        return false;
    localPart = text.substr(start, at - start);
    offset = start;
    return !namesImage(localPart);
}

bool AddressFinder::State::decodeLocal(std::string_view text, std::size_t begin, std::size_t at,
                                       std::size_t &offset)
{
    // Percent escapes decoded, and a quote escaped in a string literal (`\'`, `''`); a decoded
    // or written character that cannot be in a local part (a blank, a quote, a bracket) starts
    // it again after itself; ".." does too.
    std::size_t size = 0;
    std::size_t p = begin;
    while (p < at) {
        auto c = static_cast<unsigned char>(text[p]);
        std::size_t next = p + 1;
        if ((c == '\\' || (c == '\'' && size > 0)) && p + 1 < at && text[p + 1] == '\'') {
            c = '\'';
            next = p + 2;
        }
        if (c == '%' && p + 2 < at && is(static_cast<unsigned char>(text[p + 1]), Hex) &&
            is(static_cast<unsigned char>(text[p + 2]), Hex)) {
            c = static_cast<unsigned char>(HexDigitValue(text[p + 1]) * 16 +
                                           HexDigitValue(text[p + 2]));
            next = p + 3;
            if (c < 0x80 && (!is(c, Local) || c == '%')) {
                size = 0;
                p = next;
                continue;
            }
        }
        if (c == '.' && size > 0 && local[size - 1] == '.') {
            size = 0;
            p = next;
            continue;
        }
        local[size] = static_cast<char>(c);
        localFrom[size] = p;
        ++size;
        p = next;
    }

    std::size_t first = 0;
    while (first < size && (local[first] == '.' || local[first] == '\''))
        ++first;
    if (first == size || local[size - 1] == '.' || local[size - 1] == '\'' ||
        size - first > maxLocal)
        return false;
    const std::string_view decoded(local.data() + first, size - first);
    // Quotes still doubled once unescaped were never one escaped quote: no address.
    if (decoded.find("''") != std::string_view::npos)
        return false;
    // Decoded escapes may give bytes that are not UTF-8.
    for (std::size_t i = 0; i < decoded.size();) {
        if (static_cast<unsigned char>(decoded[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = wordCodePointAt(decoded, i);
        if (length == 0)
            return false;
        i += length;
    }
    localPart = decoded;
    offset = localFrom[first];
    return !namesImage(localPart);
}

bool AddressFinder::State::checkUnicodeDomain(std::string_view domain)
{
    // The same few domains come back again and again in a text: ICU sees each once.
    CheckedDomain &cached =
        checkedDomains[std::hash<std::string_view>()(domain) % checkedDomains.size()];
    if (cached.filled && cached.written == domain) {
        if (cached.valid)
            out.append(cached.result);
        return cached.valid;
    }
    cached.filled = true;
    cached.written.assign(domain);
    cached.result.clear();
    cached.valid = checkWithIdna(domain);
    if (cached.valid)
        out.append(cached.result = std::string_view(unicodeDomain.data(), unicodeLength));
    return cached.valid;
}

bool AddressFinder::State::checkWithIdna(std::string_view domain)
{
    if (!idna)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t asciiLength = uidna_nameToASCII_UTF8(
        idna, domain.data(), static_cast<int32_t>(domain.size()), asciiDomain.data(),
        static_cast<int32_t>(asciiDomain.size()), &info, &status);
    if (U_FAILURE(status) || info.errors != 0 ||
        static_cast<std::size_t>(asciiLength) >= asciiDomain.size() ||
        !isValidAsciiDomain(
            std::string_view(asciiDomain.data(), static_cast<std::size_t>(asciiLength))))
        return false;
    status = U_ZERO_ERROR;
    UIDNAInfo unicodeInfo = UIDNA_INFO_INITIALIZER;
    const int32_t written = uidna_nameToUnicodeUTF8(
        idna, domain.data(), static_cast<int32_t>(domain.size()), unicodeDomain.data(),
        static_cast<int32_t>(unicodeDomain.size()), &unicodeInfo, &status);
    if (U_FAILURE(status) || unicodeInfo.errors != 0 ||
        static_cast<std::size_t>(written) >= unicodeDomain.size())
        return false;
    unicodeLength = static_cast<std::size_t>(written);
    // The mapping may give characters that end a domain in a text (`ŀ` becomes `l·`): such a
    // domain would not be found again as it is written out.
    const std::string_view result(unicodeDomain.data(), unicodeLength);
    for (std::size_t i = 0; i < result.size();) {
        const auto c = static_cast<unsigned char>(result[i]);
        const std::size_t length = c < 0x80 ? (is(c, Domain) ? 1 : 0) : wordCodePointAt(result, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

bool AddressFinder::State::readDomain(std::string_view text, std::size_t at, std::size_t &end,
                                      std::string_view &address)
{
    const std::size_t begin = at + 1;
    const std::size_t limit = std::min(text.size(), begin + domainScan);
    std::size_t p = begin;
    bool ascii = true;
    while (p < limit) {
        const auto c = static_cast<unsigned char>(text[p]);
        if (c < 0x80) {
            if (!is(c, Domain))
                break;
            // ".." ends the domain: what follows is no label of it.
            if (c == '.' && p + 1 < text.size() && text[p + 1] == '.')
                break;
            ++p;
        } else {
            const std::size_t length = wordCodePointAt(text, p);
            if (length == 0)
                break;
            ascii = false;
            p += length;
        }
    }
    if (p == limit && limit < text.size())
        return false;
    end = p;
    if (p < text.size()) {
        const char after = text[p];
        // `a@b.fr@c`: part of something longer.
        if (after == '@')
            return false;
        // `_a@b.fr_`: underscores around the address are emphasis, as in Markdown.
        if (after == '_') {
            while (localPart.size() > 1 && localPart.front() == '_' &&
                   localPart.data() + localPart.size() == text.data() + at) {
                localPart.remove_prefix(1);
                ++localOffset;
                // What the underscore stood before begins the local part: no leading dot or
                // quote, as anywhere else.
                while (localPart.size() > 1 &&
                       (localPart.front() == '.' || localPart.front() == '\'')) {
                    localPart.remove_prefix(1);
                    ++localOffset;
                }
            }
        }
        // `git@host:owner/repo`: a path follows at once.
        if (after == ':' && p + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[p + 1]);
            if (is(next, Domain) || next == '/' || next == '~' || next == '_' || next >= 0x80)
                return false;
        }
    }
    // A sentence's full stop or dash after the address is not part of it.
    while (p > begin && (text[p - 1] == '.' || text[p - 1] == '-'))
        --p;
    const std::string_view domain = text.substr(begin, p - begin);
    if (domain.empty())
        return false;
    // Most addresses are written as they come out: then they are handed over in place.
    const bool localInPlace = localPart.data() + localPart.size() == text.data() + at;
    if (ascii) {
        if (!isValidAsciiDomain(domain))
            return false;
        const bool upper = std::any_of(domain.begin(), domain.end(), [](char c) {
            return is(static_cast<unsigned char>(c), Upper);
        });
        if (localInPlace && !upper) {
            address = std::string_view(localPart.data(), localPart.size() + 1 + domain.size());
            return true;
        }
        out.assign(localPart);
        out.push_back('@');
        const std::size_t from = out.size();
        out.append(domain);
        for (std::size_t i = from; i < out.size(); ++i)
            out[i] = lowerAscii(out[i]);
        address = out;
        return true;
    }
    out.assign(localPart);
    out.push_back('@');
    if (!checkUnicodeDomain(domain))
        return false;
    address = out;
    return true;
}

AddressFinder::AddressFinder() : m_state(std::make_unique<State>()) {}

AddressFinder::~AddressFinder() = default;

void AddressFinder::find(
    std::string_view utf8,
    const std::function<void(std::string_view address, std::size_t offset)> &found)
{
    State &s = *m_state;
    s.lineStart = 0;
    s.lineScannedTo = 0;
    s.verdictLine = std::string_view::npos;

    const char *const data = utf8.data();
    std::size_t position = 0;
    while (position < utf8.size()) {
        const void *hit = std::memchr(data + position, '@', utf8.size() - position);
        if (!hit)
            break;
        const auto at = static_cast<std::size_t>(static_cast<const char *>(hit) - data);
        position = at + 1;
        if (!s.readLocal(utf8, at, s.localOffset))
            continue;
        std::size_t end = 0;
        std::string_view address;
        if (!s.readDomain(utf8, at, end, address))
            continue;
        if (s.identifierLine(utf8, at) || s.identifierKey(utf8, s.localOffset))
            continue;
        found(address, s.localOffset);
        position = end;
    }
}
