#include "foundation/WideSLUnit.h"

#include <array>

namespace WideSLUnit {

// ---------------------------------------------------------------- character references

namespace {

constexpr int decimalDigits(unsigned v)
{
    return v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5;
}

void appendDecimal(char*& out, unsigned v)
{
    const int n = decimalDigits(v);
    for (int i = n - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    out += n;
}

// Reads the number of a reference starting just after "&#"; the number must run up to a ";". Answers the
// position after the ";" and the value, or -1 when the characters do not form a valid reference.
template <typename Ch> qsizetype readReference(const Ch* s, qsizetype pos, qsizetype end, unsigned& value)
{
    auto ch = [&](qsizetype i) { return static_cast<unsigned>(s[i]); };
    bool hex = false;
    if (pos < end && ch(pos) == 'x') {
        hex = true;
        ++pos;
    }
    const qsizetype first = pos;
    unsigned v = 0;
    for (; pos < end; ++pos) {
        const unsigned c = ch(pos);
        unsigned d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        v = v * (hex ? 16 : 10) + d;
        if (v > 0xFFFF)
            return -1;
    }
    if (pos == first || pos >= end || ch(pos) != ';')
        return -1;
    value = v;
    return pos + 1;
}

// Appends literal 8-bit text; ASCII needs no code page and no temporary.
void appendBytes(QString& text, const char* bytes, qsizetype length, bool ascii, int codePage)
{
    if (length <= 0)
        return;
    if (ascii)
        text.append(QLatin1StringView(bytes, length));
    else
        text.append(BasicsUnit::decodeBytes(QByteArray(bytes, length), codePage));
}

bool decodeRefsBytes(const QByteArray& encoded, QString& text, int codePage)
{
    text.clear();
    const qsizetype n = encoded.size();
    if (n == 0)
        return false;
    const char* s = encoded.constData();
    const bool marked = s[0] == RsMark;
    if (!marked && !encoded.contains('&'))
        return false;
    text.reserve(n);
    bool decoded = false;
    qsizetype start = marked ? 1 : 0;
    bool ascii = true;
    for (qsizetype i = start; i < n;) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '&' && i + 1 < n && s[i + 1] == '#') {
            unsigned value = 0;
            const qsizetype next = readReference(s, i + 2, n, value);
            if (next >= 0) {
                appendBytes(text, s + start, i - start, ascii, codePage);
                text.append(QChar(static_cast<char16_t>(value)));
                decoded = true;
                i = start = next;
                ascii = true;
                continue;
            }
        }
        if (c >= 0x80)
            ascii = false;
        ++i;
    }
    appendBytes(text, s + start, n - start, ascii, codePage);
    return marked || decoded;
}

} // namespace

bool encodeCharRefs(const QString& text, const QByteArray& extraChars, const QByteArray& keepChars, QByteArray& encoded,
                    bool markWithRs)
{
    encoded.clear();
    if (text.isEmpty())
        return false;
    std::array<bool, 256> needs{};
    for (int c = 0; c < 256; ++c)
        needs[c] = c < 32 || c >= 128;
    for (char c : extraChars)
        needs[static_cast<unsigned char>(c)] = true;
    for (char c : keepChars)
        needs[static_cast<unsigned char>(c)] = false;
    auto needsRef = [&](char16_t u) { return u >= 256 || needs[u]; };

    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype first = 0;
    while (first < n && !needsRef(s[first]))
        ++first;
    if (first == n) {
        // Kept units are all below 256, so each is its own byte.
        encoded = text.toLatin1();
        return false;
    }

    qsizetype length = (markWithRs ? 1 : 0) + first;
    for (qsizetype i = first; i < n; ++i)
        length += needsRef(s[i]) ? 3 + decimalDigits(s[i]) : 1;
    encoded.resize(length);
    char* out = encoded.data();
    if (markWithRs)
        *out++ = RsMark;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (!needsRef(u)) {
            *out++ = static_cast<char>(u);
            continue;
        }
        *out++ = '&';
        *out++ = '#';
        appendDecimal(out, u);
        *out++ = ';';
    }
    return true;
}

void encodeAmpRefs(QByteArray& encoded, const QString& text)
{
    encodeCharRefs(text, "&", {}, encoded, false);
}

bool decodeCharRefs(const QByteArray& encoded, QString& text)
{
    return decodeRefsBytes(encoded, text, CP_ACP);
}

bool decodeCharRefsW(const QString& encoded, QString& text)
{
    text.clear();
    const qsizetype n = encoded.size();
    if (n == 0)
        return false;
    const char16_t* s = reinterpret_cast<const char16_t*>(encoded.constData());
    const bool marked = s[0] == RsMark;
    if (!marked && !encoded.contains(QLatin1Char('&')))
        return false;
    text.reserve(n);
    bool decoded = false;
    qsizetype start = marked ? 1 : 0;
    for (qsizetype i = start; i < n;) {
        if (s[i] == u'&' && i + 1 < n && s[i + 1] == u'#') {
            unsigned value = 0;
            const qsizetype next = readReference(s, i + 2, n, value);
            if (next >= 0) {
                text.append(QStringView(s + start, i - start));
                text.append(QChar(static_cast<char16_t>(value)));
                decoded = true;
                i = start = next;
                continue;
            }
        }
        ++i;
    }
    text.append(QStringView(s + start, n - start));
    return marked || decoded;
}

void decodeCharRefsOrConvert(const AnsiString& encoded, QString& text)
{
    // Literal characters are widened through the string's own code page (the system's for untagged text).
    if (!decodeRefsBytes(encoded.bytes, text, encoded.codePage))
        text = BasicsUnit::toUnicode(encoded);
}

} // namespace WideSLUnit
