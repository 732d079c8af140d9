/*
 * Pulls XML tokens (start element, text, end element, end of document) out of a byte source
 * through one sliding buffer, so a part far larger than memory can be read. Callers drive it with
 * next(); the first call judges the encoding and, for a part not in UTF-8, puts a converter
 * between source and scanner. The scan methods work on the bytes between m_pos and m_end, and
 * fill() checks and adds more, which moves the buffer. Views handed out by a token therefore hold
 * only until the next token is asked for. The first error is final, and its offset is counted in
 * bytes of the original part.
 */
#include "exchange/SheetXml.h"

#include "foundation/XmlPrescan.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>

namespace SheetUnit {

namespace {

// Size of one raw read and also the length from which a text or CDATA run is cut into pieces, so
// both the buffer and the tokens stay near this size for long content.
constexpr size_t ChunkSize = 256 * 1024;

class TMemorySource : public TXmlSource
{
public:
    explicit TMemorySource(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    int64_t read(char* to, int64_t max) override
    {
        // At the end of the bytes n is 0, which the readers of a TXmlSource take as the end of the
        // part; a negative count would mean a failure, which cannot happen here.
        const int64_t n = std::min<int64_t>(max, m_bytes.size() - m_at);
        std::memcpy(to, m_bytes.constData() + m_at, static_cast<size_t>(n));
        m_at += n;
        return n;
    }

private:
    QByteArray m_bytes;
    int64_t m_at = 0;
};

} // namespace

// A part in another encoding handed on as UTF-8, converted a piece at a time as the scanner reads: a quarter
// gigabyte of UTF-16 is held as a few hundred kilobytes, never decoded whole.
class TTranscoder : public TXmlSource
{
public:
    // The caller has already cut the byte-order mark off first, so m_consumed starts at its length
    // to keep offsets counted from the start of the part. rawEnded tells that raw has already
    // reported its end, in which case first is all there is to convert.
    TTranscoder(TXmlSource& raw, const XmlPrescan::THead& head, QByteArray first, bool rawEnded)
        : m_raw(raw), m_decoder(XmlPrescan::decoderOf(head, QStringConverter::Flag::ConvertInitialBom)), m_head(head),
          m_pending(std::move(first)), m_rawEnded(rawEnded), m_consumed(head.markLength)
    {
    }

    int64_t read(char* to, int64_t max) override
    {
        // One conversion can yield nothing, for instance when it held only the first half of a
        // surrogate pair, so the loop goes on until there is output, an end or a failure.
        // Returning 0 for an empty piece would be taken as the end of the part.
        while (m_at >= m_out.size()) {
            // A failure stays: each later read gives -1 again instead of resuming behind the bad
            // bytes.
            if (m_failed)
                return -1;
            if (m_pending.isEmpty() && m_rawEnded)
                return 0;
            if (!convertMore())
                return -1;
        }
        // Hands out at most what is left of the converted piece; m_at keeps the rest for the next
        // call, so max may be smaller than a piece.
        const int64_t n = std::min<int64_t>(max, m_out.size() - m_at);
        std::memcpy(to, m_out.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }

    // Why the conversion stopped and where in the part; '' when the part itself could not be read.
    const QString& why() const { return m_why; }
    int64_t whyAt() const { return m_whyAt; }
    int64_t markLength() const { return m_head.markLength; }

    // How many bytes of the part the UTF-8 bytes were converted from.
    int64_t sourceBytes(const char* utf8, size_t n) const
    {
        // An eight-bit text is encoded back to count its bytes, since UTF-8 length says nothing
        // about it: an accented letter of two UTF-8 bytes may have been a single byte. Without a
        // usable encoder the UTF-8 length serves as the estimate.
        if (m_head.encoding == XmlPrescan::TEncoding::EightBit) {
            QStringEncoder encoder(m_head.name.constData());
            if (!encoder.isValid())
                return int64_t(n);
            const QByteArray bytes = encoder.encode(QString::fromUtf8(utf8, qsizetype(n)));
            return bytes.size();
        }
        // Two bytes a UTF-16 unit: one for each character, two for one beyond the first plane.
        int64_t units = 0;
        for (size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            // Counts lead bytes only, as continuation bytes have the form 10xxxxxx. A one-byte
            // "a", a three-byte euro sign and a four-byte emoji give 1 + 1 + 2 = 4 units, so 8
            // source bytes.
            units += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
        }
        return units * 2;
    }

private:
    // Converts one piece into m_out and rewinds m_at. It first uses the bytes left over from
    // judging the encoding, then reads from the raw source. On failure nothing of the piece is
    // handed on, not even the good characters ahead of the bad one.
    bool convertMore()
    {
        QByteArray in = std::move(m_pending);
        m_pending = QByteArray();
        if (in.isEmpty()) {
            in.resize(qsizetype(ChunkSize));
            const int64_t n = m_raw.read(in.data(), in.size());
            if (n < 0) {
                m_failed = true;
                return false;
            }
            in.truncate(qsizetype(n));
            // Only a read of zero bytes marks the end; a short read does not. That last empty pass
            // still runs through the code below, which releases a carried half pair and checks for
            // an odd byte.
            m_rawEnded = n == 0;
        }
        const bool wide = m_head.encoding != XmlPrescan::TEncoding::EightBit;
        QString text = m_carried + m_decoder.decode(in);
        m_carried.clear();
        // The first half of a pair whose second half a read cut off waits for it: alone it is no character.
        if (!m_rawEnded && !text.isEmpty() && text.back().isHighSurrogate()) {
            m_carried = text.back();
            text.chop(1);
        }
        m_consumed += in.size();
        // Half a UTF-16 unit at the end is no character.
        const bool halfUnit = m_rawEnded && wide && ((m_consumed - m_head.markLength) & 1) != 0;
        if (m_decoder.hasError() || halfUnit) {
            const qsizetype bad = text.indexOf(QChar(QChar::ReplacementCharacter));
            const int64_t before = m_consumed - in.size();
            m_why = QStringLiteral("text not in its encoding");
            m_whyAt = bad >= 0 ? before + int64_t(bad) * (wide ? 2 : 1) : m_consumed - 1;
            m_failed = true;
            return false;
        }
        m_out = text.toUtf8();
        m_at = 0;
        return true;
    }

    // Borrowed, not owned: the raw source has to outlive the converter.
    TXmlSource& m_raw;
    QStringDecoder m_decoder;
    XmlPrescan::THead m_head;
    QByteArray m_pending;
    bool m_rawEnded;
    bool m_failed = false;
    // Bytes of the part taken from the raw source so far, the byte-order mark included.
    int64_t m_consumed;
    // A high surrogate held back from the end of one piece and put in front of the next.
    QString m_carried;
    QByteArray m_out;
    int64_t m_at = 0;
    QString m_why;
    int64_t m_whyAt = -1;
};

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Every byte from 0x80 up passes, so letters beyond ASCII are accepted in names without being
// looked up in XML's tables of name characters. A colon is no start, which is what lets
// isQualifiedName refuse ":a".
bool isNameStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool isNameChar(unsigned char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// A name with at most one prefix, as namespaces allow: "a", "p:a", never ":a", "p:" or "p:q:a".
bool isQualifiedName(std::string_view name)
{
    if (name.empty() || !isNameStart(static_cast<unsigned char>(name[0])))
        return false;
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos)
        return true;
    return colon + 1 < name.size() && isNameStart(static_cast<unsigned char>(name[colon + 1])) &&
           name.find(':', colon + 1) == std::string_view::npos;
}

std::string_view localOf(std::string_view qualified)
{
    const size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Leaves out the surrogates (0xD800 to 0xDFFF), 0xFFFE and 0xFFFF and most control characters.
// Zero is out too, so "&#0;" is refused.
bool isXmlChar(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Expects a code that isXmlChar has accepted; it does no range check itself. The euro sign 0x20AC
// takes the three-byte branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The rest of an XML declaration after "xml": a version, then perhaps an encoding and a standalone flag.
bool isDeclaration(std::string_view rest)
{
    size_t i = 0;
    // Reads one name="value" at i, with its leading blank required. If the name is not there, i
    // goes back to where it was; if the name is there but the rest is malformed, i stays advanced.
    // The callers below tell an absent pseudo-attribute from a broken one by that difference.
    const auto pseudoAttribute = [&](std::string_view name, auto valueOk) {
        const size_t start = i;
        bool blank = false;
        while (i < rest.size() && isBlank(rest[i])) {
            ++i;
            blank = true;
        }
        if (!blank || rest.substr(i, name.size()) != name) {
            i = start;
            return false;
        }
        i += name.size();
        while (i < rest.size() && isBlank(rest[i]))
            ++i;
        if (i >= rest.size() || rest[i] != '=')
            return false;
        ++i;
        while (i < rest.size() && isBlank(rest[i]))
            ++i;
        if (i >= rest.size() || (rest[i] != '"' && rest[i] != '\''))
            return false;
        const size_t close = rest.find(rest[i], i + 1);
        if (close == std::string_view::npos || !valueOk(rest.substr(i + 1, close - i - 1)))
            return false;
        i = close + 1;
        return true;
    };
    // Only version 1.0 passes, so a declaration of 1.1 is refused as a bad declaration.
    const auto version = [](std::string_view v) { return v == "1.0"; };
    const auto encodingName = [](std::string_view v) {
        return !v.empty() && ((v[0] >= 'a' && v[0] <= 'z') || (v[0] >= 'A' && v[0] <= 'Z')) &&
               std::all_of(v.begin(), v.end(), [](char c) {
                   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
               });
    };
    const auto yesNo = [](std::string_view v) { return v == "yes" || v == "no"; };
    if (!pseudoAttribute("version", version))
        return false;
    const size_t afterVersion = i;
    // False with i unmoved means there is no encoding, which is allowed; false with i moved means
    // a malformed one, which is not.
    if (!pseudoAttribute("encoding", encodingName) && i != afterVersion)
        return false;
    const size_t afterEncoding = i;
    if (!pseudoAttribute("standalone", yesNo) && i != afterEncoding)
        return false;
    while (i < rest.size() && isBlank(rest[i]))
        ++i;
    // Whatever is left over makes the declaration invalid. This also enforces the order: with
    // standalone before encoding, the encoding is still unread here.
    return i == rest.size();
}

// Resolves references and normalizes line ends (and, in an attribute, blanks) as XML asks; false with the
// reason on a reference that is unknown or names a character XML does not allow.
bool decodeXml(std::string_view raw, bool attribute, std::string& out, QString& why)
{
    out.reserve(out.size() + raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // "\r\n" and a lone "\r" each become one line end, or one blank in an attribute.
        if (c == '\r') {
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
            out += attribute ? ' ' : '\n';
        } else if (attribute && (c == '\n' || c == '\t')) {
            out += ' ';
        } else if (c != '&') {
            out += c;
        } else {
            const size_t semicolon = raw.find(';', i + 1);
            if (semicolon == std::string_view::npos) {
                why = QStringLiteral("a reference without its end");
                return false;
            }
            const std::string_view ref = raw.substr(i + 1, semicolon - i - 1);
            if (ref == "lt") {
                out += '<';
            } else if (ref == "gt") {
                out += '>';
            } else if (ref == "amp") {
                out += '&';
            } else if (ref == "apos") {
                out += '\'';
            } else if (ref == "quot") {
                out += '"';
            } else if (!ref.empty() && ref[0] == '#') {
                // Only a small x announces hexadecimal; in "&#X41;" the X is taken as a bad
                // decimal digit.
                const bool hex = ref.size() > 1 && ref[1] == 'x';
                size_t k = hex ? 2 : 1;
                uint32_t code = 0;
                // Refuses "&#;" and "&#x;", which have no digits at all.
                bool valid = k < ref.size();
                for (; valid && k < ref.size(); ++k) {
                    const char d = ref[k];
                    uint32_t digit = 0;
                    if (d >= '0' && d <= '9')
                        digit = uint32_t(d - '0');
                    else if (hex && d >= 'a' && d <= 'f')
                        digit = uint32_t(d - 'a' + 10);
                    else if (hex && d >= 'A' && d <= 'F')
                        digit = uint32_t(d - 'A' + 10);
                    else
                        valid = false;
                    // For "&#x41;" the code goes 4, then 4 * 16 + 1 = 65, the letter A. The loop
                    // stops as soon as the value passes 0x10FFFF, so however many digits follow,
                    // the 32 bits cannot overflow.
                    code = code * (hex ? 16 : 10) + digit;
                    if (code > 0x10FFFF)
                        valid = false;
                }
                if (!valid || !isXmlChar(code)) {
                    why = QStringLiteral("a character reference XML does not allow");
                    return false;
                }
                appendUtf8(out, code);
            } else {
                why = QStringLiteral("an undeclared entity: ") + QString::fromUtf8(ref.data(), qsizetype(ref.size()));
                return false;
            }
            // Continues behind the semicolon. The character just produced is not looked at again,
            // so "&amp;lt;" gives the text "&lt;" and not "<".
            i = semicolon;
        }
    }
    return true;
}

} // namespace

// The source is borrowed and must live as long as the scanner reads from it. Nothing is read
// before the first next().
TSheetXml::TSheetXml(TXmlSource& source) : m_source(&source) {}

// Wraps the bytes in a source the scanner owns, so the caller need not keep anything alive.
TSheetXml::TSheetXml(const QByteArray& bytes) : m_ownSource(std::make_unique<TMemorySource>(bytes))
{
    m_source = m_ownSource.get();
}

TSheetXml::~TSheetXml() = default;

// Keeps the first error: once the token is Error, later calls change neither message nor offset.
// It returns the token so that scanners can write "return fail(...)".
TSheetXml::Token TSheetXml::fail(const QString& why)
{
    if (m_token != Token::Error) {
        m_token = Token::Error;
        // A recorded read error carries its own position, as the bad byte can lie well ahead of
        // the scan. Other errors are placed at m_pos, which for a tag is still its "<", because
        // the scanners move m_pos only after accepting the token.
        const int64_t at = m_readErrorAt >= 0 && why == m_readError ? m_readErrorAt : partOffset(m_pos);
        m_error = QStringLiteral("XML error at byte %1: %2").arg(at).arg(why);
    }
    return m_token;
}

// Reads the first chunk and looks at how the part is encoded; a part not in UTF-8 is converted whole.
void TSheetXml::begin()
{
    m_begun = true;
    m_buf.resize(ChunkSize);
    // Enough for a byte-order mark and a declaration, however the source hands its bytes out.
    while (!m_eof && m_end < 1024) {
        const int64_t n = m_source->read(m_buf.data() + m_end, int64_t(m_buf.size() - m_end));
        if (n < 0) {
            m_readError = QStringLiteral("the part could not be read");
            m_eof = true;
            m_end = 0;
            return;
        }
        m_end += size_t(n);
        m_eof = n == 0;
    }
    const XmlPrescan::THead head = XmlPrescan::judgeHead(std::string_view(m_buf.data(), m_end), {});
    if (!head.ok) {
        m_readError = head.why;
        // Leaving the buffer empty and at its end makes the next step of next() run into
        // atEndOfData(), which reports m_readError.
        m_eof = true;
        m_pos = m_end = 0;
        return;
    }
    if (head.encoding != XmlPrescan::TEncoding::Utf8) {
        // The converter takes over the bytes already read, without their mark, and the knowledge
        // whether the source has ended. It must be built before m_source is redirected below,
        // since it keeps a reference to the raw source and would otherwise read from itself.
        m_transcoder = std::make_unique<TTranscoder>(
            *m_source, head, QByteArray(m_buf.data() + head.markLength, qsizetype(m_end) - head.markLength), m_eof);
        m_source = m_transcoder.get();
        m_pos = m_end = 0;
        // The raw source may have ended, but the converter still has everything to give.
        m_eof = false;
        return;
    }
    // The scan starts behind the mark. next() compares against m_startOffset to accept an XML
    // declaration only at this very place.
    m_pos = m_startOffset = head.markLength;
    // These bytes did not come through fill(), so they are checked here, as is a character cut off
    // by the end of a short part.
    if (validate(m_pos, m_end) && m_eof && m_utfNeed > 0)
        m_readError = QStringLiteral("text that is not UTF-8 at the end");
}

// Turns an index into m_buf into an offset in the original part: what was dropped from the buffer
// before, plus what lies ahead of the index. After a conversion both are measured in source bytes,
// not in the UTF-8 the buffer holds.
int64_t TSheetXml::partOffset(size_t at) const
{
    if (!m_transcoder)
        return m_dropped + int64_t(at);
    return m_transcoder->markLength() + m_droppedSource + m_transcoder->sourceBytes(m_buf.data(), at);
}

void TSheetXml::readFailed()
{
    m_eof = true;
    // Text the converter refused never reached m_buf, so partOffset() cannot locate it; the
    // converter's own position is taken instead.
    if (m_transcoder && !m_transcoder->why().isEmpty()) {
        m_readError = m_transcoder->why();
        m_readErrorAt = m_transcoder->whyAt();
    } else {
        m_readError = QStringLiteral("the part could not be read");
    }
}

// The bytes from a refused one on are never scanned: the scanner meets the end there and reports why.
bool TSheetXml::refuse(size_t at, const QString& why)
{
    m_readError = why;
    m_readErrorAt = partOffset(at);
    // Pulls the end of the data back to the refused byte, but never before the scan position, so
    // that m_end - m_pos cannot wrap around.
    m_end = std::max(m_pos, at);
    m_eof = true;
    return false;
}

// Checks that new bytes are UTF-8 of characters XML allows, carrying a sequence cut by the read.
bool TSheetXml::validate(size_t from, size_t to)
{
    const auto* p = reinterpret_cast<const unsigned char*>(m_buf.data());
    size_t i = from;
    while (i < to) {
        if (m_utfNeed == 0) {
            // Eight plain characters at a time: no high bit, none below a blank.
            while (i + 8 <= to) {
                uint64_t v;
                std::memcpy(&v, p + i, 8);
                const uint64_t high = v & 0x8080808080808080ULL;
                // The usual bit trick: a byte below 0x20 borrows in the subtraction and sets its
                // top bit. A line feed gives 0x0A - 0x20 = 0xEA, so it is flagged; "A" gives 0x21
                // and is not. A borrow may also flag a byte above a real hit, which is harmless,
                // since a flagged block is merely left to the byte-wise check below.
                const uint64_t belowBlank = (v - 0x2020202020202020ULL) & ~v & 0x8080808080808080ULL;
                if (high | belowBlank)
                    break;
                i += 8;
            }
            if (i >= to)
                break;
            const unsigned char c = p[i++];
            if (c < 0x80) {
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                    return refuse(i - 1, QStringLiteral("a character XML does not allow"));
                continue;
            }
            m_utfLow = 0x80;
            m_utfHigh = 0xBF;
            // 0xC0 and 0xC1 could only start overlong forms, so they fall through to the refusal,
            // as do stray continuation bytes and everything from 0xF5 up.
            if (c >= 0xC2 && c <= 0xDF) {
                m_utfNeed = 1;
            } else if (c >= 0xE0 && c <= 0xEF) {
                m_utfNeed = 2;
                // The first continuation byte has a narrower range after four lead bytes: 0xE0 and
                // 0xF0 would otherwise allow overlong forms, 0xED surrogates and 0xF4 codes above
                // 0x10FFFF.
                if (c == 0xE0)
                    m_utfLow = 0xA0;
                else if (c == 0xED)
                    m_utfHigh = 0x9F;
            } else if (c >= 0xF0 && c <= 0xF4) {
                m_utfNeed = 3;
                if (c == 0xF0)
                    m_utfLow = 0x90;
                else if (c == 0xF4)
                    m_utfHigh = 0x8F;
            } else {
                return refuse(i - 1, QStringLiteral("text that is not UTF-8"));
            }
            continue;
        }
        const unsigned char c = p[i++];
        if (c < m_utfLow || c > m_utfHigh)
            return refuse(i - 1, QStringLiteral("text that is not UTF-8"));
        // The narrow range holds for the first continuation byte only.
        m_utfLow = 0x80;
        m_utfHigh = 0xBF;
        --m_utfNeed;
    }
    return true;
}

// More bytes behind m_end, the unread rest moved to the buffer's start; false at the end of the part or on a
// read or encoding error.
bool TSheetXml::fill()
{
    if (m_eof)
        return false;
    if (m_pos > 0) {
        // Has to come before the move, because it measures the very bytes the move overwrites.
        if (m_transcoder)
            m_droppedSource += m_transcoder->sourceBytes(m_buf.data(), m_pos);
        std::memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
        m_dropped += int64_t(m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    // Room is added only when less than half a chunk is free. That happens when one token keeps
    // growing; otherwise the move above has made enough space.
    if (m_buf.size() - m_end < ChunkSize / 2)
        m_buf.resize(std::max(m_buf.size() * 2, m_end + ChunkSize));
    const int64_t n = m_source->read(m_buf.data() + m_end, int64_t(m_buf.size() - m_end));
    if (n < 0) {
        readFailed();
        return false;
    }
    if (n == 0) {
        m_eof = true;
        // The part ended while a character still awaited bytes.
        if (m_utfNeed > 0)
            m_readError = QStringLiteral("text that is not UTF-8 at the end");
        return false;
    }
    const size_t from = m_end;
    m_end += size_t(n);
    // The result can be ignored, as a refusal has already set m_end back to the bad byte. Good
    // bytes ahead of it still count as progress; if the very first new byte is bad, m_end equals
    // from and the caller sees the end.
    validate(from, m_end);
    return m_end > from;
}

// Reached with the buffer used up. A recorded read error goes first, as otherwise a damaged part
// would be reported as merely too short, or even as complete if the root had already closed.
TSheetXml::Token TSheetXml::atEndOfData()
{
    if (!m_readError.isEmpty())
        return fail(m_readError);
    if (!m_rootDone)
        return fail(QStringLiteral("premature end of document"));
    m_token = Token::End;
    return m_token;
}

// Where the next terminator at or after m_pos + from begins, counted from m_pos (which a read may move); npos
// when the part ends first, or when none is found within limit bytes (the read error then says so).
size_t TSheetXml::find(std::string_view terminator, size_t from, size_t limit)
{
    for (;;) {
        // Computed anew in each round, since fill() changes m_pos.
        const size_t start = m_pos + from;
        if (m_end >= start + terminator.size()) {
            const void* hit = memmem(m_buf.data() + start, m_end - start, terminator.data(), terminator.size());
            const size_t at = hit ? size_t(static_cast<const char*>(hit) - m_buf.data()) - m_pos : 0;
            if (hit && at <= limit)
                return at;
            if (!hit)
                from = m_end - m_pos - (terminator.size() - 1);
        }
        // Also catches a terminator that was found, but beyond the limit, because then at least
        // that many bytes are buffered.
        if (m_end - m_pos > limit) {
            m_readError = tooLongTag();
            return std::string_view::npos;
        }
        if (!fill())
            return std::string_view::npos;
    }
}

QString TSheetXml::tooLongTag()
{
    return QStringLiteral("markup longer than %1 MB").arg(MaxTagBytes / (1024 * 1024));
}

// A comment is passed over as it streams by, so however long it is the buffer holds a piece of it.
bool TSheetXml::passComment()
{
    size_t from = 0; // counted from m_pos: where its end may still begin
    for (;;) {
        const size_t available = m_end - m_pos;
        // Three bytes are needed, because "--" can be judged only together with the byte after it.
        if (available >= from + 3) {
            if (const void* hit = memmem(m_buf.data() + m_pos + from, available - from, "--", 2)) {
                const size_t at = size_t(static_cast<const char*>(hit) - m_buf.data()) - m_pos;
                if (at + 3 <= available) {
                    m_pos += at;
                    if (m_buf[m_pos + 2] != '>') {
                        fail(QStringLiteral("'--' in a comment"));
                        return false;
                    }
                    m_pos += 3;
                    return true;
                }
                // "--" stands at the very end of the data, so the search resumes there once the
                // next byte has arrived.
                from = at;
            } else {
                // Only the last byte may still begin the end.
                m_pos += available - 1;
                from = 0;
            }
        }
        if (!fill()) {
            fail(endError(QStringLiteral("unclosed comment")));
            return false;
        }
    }
}

// A CDATA section comes in pieces as a long text does, its line ends made "\n": a section of a quarter gigabyte
// is never held whole.
TSheetXml::Token TSheetXml::scanCdata()
{
    size_t length = 0;
    size_t closing = 0;
    for (size_t from = 0;;) {
        const size_t available = m_end - m_pos;
        if (available >= from + 3) {
            if (const void* hit = memmem(m_buf.data() + m_pos + from, available - from, "]]>", 3)) {
                length = size_t(static_cast<const char*>(hit) - m_buf.data()) - m_pos;
                closing = 3;
                m_inCdata = false;
                break;
            }
            // The last two bytes may be the "]]" of an end still arriving, so the next search
            // starts with them.
            from = available - 2;
        }
        // Only reached when the end is not in the buffer. The piece is returned with m_inCdata
        // still set, so the next next() comes straight back here for the rest.
        if (available >= ChunkSize) {
            // Between characters, and not where a line end or the section's end could go on into the next piece.
            size_t cut = available - 2;
            while (cut > 0 && (static_cast<unsigned char>(m_buf[m_pos + cut]) & 0xC0) == 0x80)
                --cut;
            // A "\r" at the cut waits for the next piece, which shows whether "\n" follows; cut
            // between them, one line end would become two.
            if (cut > 0 && m_buf[m_pos + cut - 1] == '\r')
                --cut;
            if (cut > 0) {
                length = cut;
                break;
            }
        }
        if (!fill())
            return fail(endError(QStringLiteral("unclosed CDATA section")));
    }
    m_text = std::string_view(m_buf.data() + m_pos, length);
    m_pos += length + closing;
    m_textDecoded = false;
    // CDATA has no references, so only line ends need work, and a piece without "\r" is handed out
    // straight from the buffer.
    if (std::memchr(m_text.data(), '\r', length)) {
        m_decodedText.clear();
        for (size_t i = 0; i < length; ++i) {
            if (m_text[i] != '\r')
                m_decodedText += m_text[i];
            else if (i + 1 >= length || m_text[i + 1] != '\n')
                m_decodedText += '\n';
        }
        m_textDecoded = true;
    }
    m_token = Token::Text;
    return m_token;
}

// Returns one token per call; Error and End are final and come back on each later call. Comments
// and instructions are passed over inside the loop. Text and CDATA may come as several Text tokens
// in a row, which callers have to join.
TSheetXml::Token TSheetXml::next()
{
    if (m_token == Token::Error || m_token == Token::End)
        return m_token;
    if (!m_begun)
        begin();
    if (m_inCdata)
        return scanCdata();
    // The second half of a self-closing tag: "<a/>" gives StartElement, then EndElement without
    // reading anything. Its name was never put on the open stack, so an empty stack here means the
    // root itself was self-closing.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_token = Token::EndElement;
        if (m_openStarts.empty())
            m_rootDone = true;
        return m_token;
    }
    for (;;) {
        if (m_pos >= m_end && !fill())
            return atEndOfData();
        if (m_buf[m_pos] != '<') {
            const Token t = scanText();
            if (t == Token::Text && m_openStarts.empty()) {
                // Blanks around the root are no content.
                if (std::all_of(m_text.begin(), m_text.end(), isBlank))
                    continue;
                return fail(m_rootDone ? QStringLiteral("text after the document")
                                       : QStringLiteral("text before the document"));
            }
            return t;
        }
        // Nine bytes are the length of "<![CDATA[" and "<!DOCTYPE", the longest openings compared
        // below. Near the end of the part fewer may remain, and the comparisons then simply do not
        // match.
        while (m_end - m_pos < 9 && fill()) {
        }
        const std::string_view head(m_buf.data() + m_pos, std::min<size_t>(m_end - m_pos, 9));
        if (head.size() < 2)
            return fail(endError(QStringLiteral("premature end of document")));
        if (head[1] == '/')
            return scanEndTag();
        if (head[1] == '?') {
            // Starting at 2 keeps the opening "?" from serving as the closing one, so "<?>" is not
            // a complete instruction.
            const size_t close = find("?>", 2, MaxTagBytes);
            if (close == std::string_view::npos)
                return fail(endError(QStringLiteral("unclosed processing instruction")));
            const std::string_view instruction(m_buf.data() + m_pos + 2, close - 2);
            size_t k = 0;
            while (k < instruction.size() && isNameChar(static_cast<unsigned char>(instruction[k])))
                ++k;
            const std::string_view target = instruction.substr(0, k);
            if (!isQualifiedName(target) || target.find(':') != std::string_view::npos ||
                (k < instruction.size() && !isBlank(instruction[k])))
                return fail(QStringLiteral("a bad processing instruction"));
            // The target "xml" in whatever case is reserved. It is accepted only in small letters,
            // as the very first thing behind the mark and well formed; a blank line before it is
            // enough to refuse it. Longer names such as "xml-stylesheet" are ordinary
            // instructions.
            if (target.size() == 3 && QByteArrayView(target.data(), 3).compare("xml", Qt::CaseInsensitive) == 0 &&
                (target != "xml" || m_dropped + int64_t(m_pos) != m_startOffset ||
                 !isDeclaration(instruction.substr(3))))
                return fail(QStringLiteral("a bad or misplaced XML declaration"));
            m_pos += close + 2;
            continue;
        }
        if (head[1] != '!')
            return scanStartTag();
        if (head.substr(0, 4) == "<!--") {
            m_pos += 4;
            if (!passComment())
                return m_token;
            continue;
        }
        if (head.substr(0, 9) == "<![CDATA[") {
            if (m_openStarts.empty())
                return fail(QStringLiteral("a CDATA section outside the document"));
            m_pos += 9;
            // Set before the scan, which clears it on finding the end; until then next() must not
            // take the section's "<" for markup.
            m_inCdata = true;
            return scanCdata();
        }
        if (head.substr(0, 9) == "<!DOCTYPE")
            return fail(QStringLiteral("document type declarations are refused"));
        return fail(QStringLiteral("unknown markup"));
    }
}

TSheetXml::Token TSheetXml::scanText()
{
    size_t from = 0;
    size_t length = 0;
    for (;;) {
        const void* hit = std::memchr(m_buf.data() + m_pos + from, '<', m_end - m_pos - from);
        if (hit) {
            length = size_t(static_cast<const char*>(hit) - m_buf.data()) - m_pos;
            break;
        }
        from = m_end - m_pos;
        // A long text comes in pieces, so the buffer never holds more than one: a few kilobytes of a zip can
        // inflate to gigabytes of blanks.
        if (from >= ChunkSize && (length = textPieceEnd(from)) > 0)
            break;
        // At a regular end the remaining text is still returned, and the following next() reports
        // the unclosed element. After a read error it is not returned.
        if (!fill()) {
            if (!m_readError.isEmpty())
                return fail(m_readError);
            length = m_end - m_pos;
            break;
        }
    }
    m_text = std::string_view(m_buf.data() + m_pos, length);
    if (std::memchr(m_text.data(), ']', length) && m_text.find("]]>") != std::string_view::npos)
        return fail(QStringLiteral("']]>' in a text"));
    m_textDecoded = false;
    // Only a text with a reference or a "\r" is copied and decoded; the rest is handed out as a
    // view into the buffer.
    if (std::memchr(m_text.data(), '&', length) || std::memchr(m_text.data(), '\r', length)) {
        m_decodedText.clear();
        QString why;
        if (!decodeXml(m_text, false, m_decodedText, why))
            return fail(why);
        m_textDecoded = true;
    }
    m_pos += length;
    m_token = Token::Text;
    return m_token;
}

// Where a piece of a long text may end: between characters, outside a reference, and not where a line end or a
// "]]>" could go on into the next piece.
size_t TSheetXml::textPieceEnd(size_t available) const
{
    const char* t = m_buf.data() + m_pos;
    // The last bytes may be a character that is still arriving.
    size_t cut = available - 4;
    while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80)
        --cut;
    // Looks at the last "&" before the cut; with no ";" behind it the reference is still open, so
    // the piece ends ahead of it. With "&" at index 0 there would be nothing to return, so the cut
    // stays and decodeXml refuses the endless reference.
    if (const void* amp = memrchr(t, '&', cut)) {
        const size_t at = size_t(static_cast<const char*>(amp) - t);
        if (at > 0 && !std::memchr(t + at, ';', cut - at))
            cut = at;
    }
    if (cut > 0 && t[cut - 1] == '\r')
        --cut;
    // Up to two "]" are held back, so a "]]>" that arrives split is whole in the next piece, where
    // scanText refuses it.
    for (int k = 0; k < 2 && cut > 0 && t[cut - 1] == ']'; ++k)
        --cut;
    return cut;
}

TSheetXml::Token TSheetXml::scanEndTag()
{
    const size_t close = find(">", 2, MaxTagBytes);
    if (close == std::string_view::npos)
        return fail(endError(QStringLiteral("unclosed end tag")));
    std::string_view name(m_buf.data() + m_pos + 2, close - 2);
    // Blanks are allowed before the ">" only; in "</ a>" the name would begin with a blank and is
    // refused.
    while (!name.empty() && isBlank(name.back()))
        name.remove_suffix(1);
    if (!isQualifiedName(name) ||
        !std::all_of(name.begin(), name.end(), [](char c) { return isNameChar(static_cast<unsigned char>(c)); }))
        return fail(QStringLiteral("a bad end tag"));
    if (m_openStarts.empty())
        return fail(QStringLiteral("an end tag without its start"));
    // All open names lie end to end in m_openNames, and m_openStarts holds where each begins. For
    // "<a><bc>" they are "abc" and 0, 1, so the innermost name is everything from 1 on, "bc".
    // Closing an element cuts the string back to that start.
    const std::string_view open = std::string_view(m_openNames).substr(m_openStarts.back());
    if (open != name)
        return fail(QStringLiteral("</%1> does not close <%2>")
                        .arg(QString::fromUtf8(name.data(), qsizetype(name.size())),
                             QString::fromUtf8(open.data(), qsizetype(open.size()))));
    m_openNames.resize(m_openStarts.back());
    m_openStarts.pop_back();
    m_local = localOf(name);
    m_pos += close + 1;
    if (m_openStarts.empty())
        m_rootDone = true;
    m_token = Token::EndElement;
    return m_token;
}

TSheetXml::Token TSheetXml::scanStartTag()
{
    if (m_rootDone)
        return fail(QStringLiteral("a second root element"));
    // The tag ends at the first '>' outside a quoted value.
    size_t i = 1;
    char quote = 0;
    for (;;) {
        if (i > MaxTagBytes)
            return fail(tooLongTag());
        if (m_pos + i >= m_end) {
            if (!fill())
                return fail(endError(QStringLiteral("unclosed start tag")));
            continue;
        }
        const char c = m_buf[m_pos + i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else if (c == '<')
                return fail(QStringLiteral("'<' in an attribute value"));
        } else if (c == '>') {
            break;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '<') {
            return fail(QStringLiteral("'<' in a tag"));
        }
        ++i;
    }
    // Pointers are safe to take from here on: the whole tag is buffered and nothing below reads
    // more.
    const char* p = m_buf.data() + m_pos + 1;
    const char* e = m_buf.data() + m_pos + i;
    // The "/" directly before ">" cannot belong to a quoted value, as the loop above stopped
    // outside quotes.
    const bool selfClosing = e > p && e[-1] == '/';
    if (selfClosing)
        --e;
    const auto nameChar = [](char c) { return isNameChar(static_cast<unsigned char>(c)); };
    const char* q = p;
    while (q < e && nameChar(*q))
        ++q;
    const std::string_view qualified(p, size_t(q - p));
    if (!isQualifiedName(qualified))
        return fail(QStringLiteral("a bad element name"));
    m_attributes.clear();
    while (q < e) {
        // A blank must come before each attribute, so a="1"b="2" is refused here.
        if (!isBlank(*q))
            return fail(QStringLiteral("a bad character in a tag"));
        while (q < e && isBlank(*q))
            ++q;
        if (q == e)
            break;
        const char* n = q;
        while (q < e && nameChar(*q))
            ++q;
        const std::string_view attributeName(n, size_t(q - n));
        if (!isQualifiedName(attributeName))
            return fail(QStringLiteral("a bad attribute name"));
        while (q < e && isBlank(*q))
            ++q;
        if (q == e || *q != '=')
            return fail(QStringLiteral("an attribute without a value"));
        ++q;
        while (q < e && isBlank(*q))
            ++q;
        if (q == e || (*q != '"' && *q != '\''))
            return fail(QStringLiteral("an attribute value without quotes"));
        const char quoteChar = *q++;
        const char* v = q;
        while (q < e && *q != quoteChar)
            ++q;
        if (q == e)
            return fail(QStringLiteral("an attribute value without its end"));
        Attribute a;
        a.qualified = attributeName;
        a.local = localOf(attributeName);
        a.raw = std::string_view(v, size_t(q - v));
        ++q;
        // A value with none of these characters needs no decoding and is served from the buffer;
        // otherwise a.decoded holds the finished text.
        for (char c : a.raw) {
            if (c == '&' || c == '\t' || c == '\n' || c == '\r') {
                a.plain = false;
                break;
            }
        }
        if (!a.plain) {
            QString why;
            if (!decodeXml(a.raw, true, a.decoded, why))
                return fail(why);
        }
        m_attributes.push_back(std::move(a));
    }
    // Compares names as written, prefix included, so "a:x" and "b:x" are two different attributes
    // whatever namespaces the prefixes stand for.
    if (hasRepeatedAttribute())
        return fail(QStringLiteral("a repeated attribute"));
    m_local = localOf(qualified);
    // A self-closing element is not pushed; m_pendingEnd makes the next call deliver its end.
    if (!selfClosing) {
        m_openStarts.push_back(m_openNames.size());
        m_openNames.append(qualified);
    }
    m_pendingEnd = selfClosing;
    m_pos += i + 1;
    m_token = Token::StartElement;
    return m_token;
}

// Pair by pair for the few attributes elements have; sorted names for many, where pairs would take minutes.
bool TSheetXml::hasRepeatedAttribute() const
{
    // Up to this many attributes cost at most 16 * 15 / 2 = 120 comparisons and no allocation.
    constexpr size_t FewAttributes = 16;
    if (m_attributes.size() <= FewAttributes) {
        for (size_t i = 1; i < m_attributes.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (m_attributes[i].qualified == m_attributes[j].qualified)
                    return true;
        return false;
    }
    std::vector<std::string_view> names;
    names.reserve(m_attributes.size());
    for (const Attribute& a : m_attributes)
        names.push_back(a.qualified);
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

// Matches the name as written, prefix included. A missing attribute and an empty value both give
// an empty view. The view points into the buffer or into the attribute, so it must be used or
// copied before the next next().
std::string_view TSheetXml::attribute(std::string_view name) const
{
    for (const Attribute& a : m_attributes)
        if (a.qualified == name)
            return a.plain ? a.raw : std::string_view(a.decoded);
    return {};
}

// Takes the first attribute in document order with this local name, whether prefixed or not.
std::string_view TSheetXml::attributeAnyPrefix(std::string_view localName) const
{
    for (const Attribute& a : m_attributes)
        if (a.local == localName)
            return a.plain ? a.raw : std::string_view(a.decoded);
    return {};
}

// Adds the current Text token to out, so calling it for consecutive tokens joins the pieces.
// Converting each piece alone works because pieces are cut between characters.
void TSheetXml::appendText(QString& out) const
{
    const std::string_view t = m_textDecoded ? std::string_view(m_decodedText) : m_text;
    if (t.empty())
        return;
    if (out.isEmpty())
        out = QString::fromUtf8(t.data(), qsizetype(t.size()));
    else
        out += QString::fromUtf8(t.data(), qsizetype(t.size()));
}

// Call it while the current token is the StartElement to skip; afterwards the current token is
// that element's EndElement. On another token it moves nothing and only tells whether the scanner
// is free of errors.
bool TSheetXml::skipElement()
{
    if (m_token != Token::StartElement)
        return m_token != Token::Error;
    // Depth counts the open elements, starting with the current one. A self-closing element needs
    // no special case, as its pending EndElement brings the depth to 0 at once.
    for (int depth = 1; depth > 0;) {
        switch (next()) {
        case Token::StartElement:
            ++depth;
            break;
        case Token::EndElement:
            --depth;
            break;
        case Token::Text:
            break;
        case Token::End:
        case Token::Error:
            return false;
        }
    }
    return true;
}

// Meant to be called right after a StartElement; it reads up to the matching end and joins all
// text and CDATA pieces, with comments between them left out. A child element puts the scanner
// into its final error state. When it returns false, out may hold the text read so far.
bool TSheetXml::readElementText(QString& out)
{
    out.clear();
    for (;;) {
        switch (next()) {
        case Token::Text:
            appendText(out);
            break;
        case Token::EndElement:
            return true;
        case Token::StartElement:
            fail(QStringLiteral("an element where only text may stand"));
            return false;
        case Token::End:
        case Token::Error:
            return false;
        }
    }
}

} // namespace SheetUnit
