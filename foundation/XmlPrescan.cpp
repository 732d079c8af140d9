#include "foundation/XmlPrescan.h"

#include "foundation/LngUnit.h"

#include <QStringDecoder>
#include <algorithm>

namespace XmlPrescan {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The encoding a declaration at the very start names, '' without one.
QByteArray declaredEncoding(std::string_view head)
{
    if (head.substr(0, 5) != "<?xml" || head.size() < 6 || !isBlank(head[5]))
        return {};
    const size_t end = head.find("?>");
    const std::string_view decl = head.substr(0, end);
    const size_t at = decl.find("encoding");
    if (at == std::string_view::npos)
        return {};
    size_t i = at + 8;
    while (i < decl.size() && (isBlank(decl[i]) || decl[i] == '='))
        ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\''))
        return {};
    const size_t close = decl.find(decl[i], i + 1);
    if (close == std::string_view::npos)
        return {};
    const std::string_view name = decl.substr(i + 1, close - i - 1);
    return QByteArray(name.data(), qsizetype(name.size()));
}

THead refused(TRefusal refusal, const QString& why)
{
    THead head;
    head.refusal = refusal;
    head.why = why;
    return head;
}

THead wide(TEncoding encoding, int markLength, const TRules& rules)
{
    if ((encoding == TEncoding::Utf32LE || encoding == TEncoding::Utf32BE) && !rules.tolerant)
        return refused(TRefusal::Utf32, QStringLiteral("UTF-32, which the format does not use"));
    THead head;
    head.ok = true;
    head.encoding = encoding;
    head.markLength = markLength;
    return head;
}

QStringConverter::Encoding converterOf(TEncoding encoding)
{
    switch (encoding) {
    case TEncoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case TEncoding::Utf16BE:
        return QStringConverter::Utf16BE;
    case TEncoding::Utf32LE:
        return QStringConverter::Utf32LE;
    case TEncoding::Utf32BE:
        return QStringConverter::Utf32BE;
    default:
        return QStringConverter::Utf8;
    }
}

// Start tags counted and a markup declaration refused, outside comments, CDATA sections and processing
// instructions, which may hold '<' and quotes of no tag and end only at their own closing marks.
bool scanMarkup(const QString& text, const TRules& rules, TVerdict& verdict)
{
    const QChar* const begin = text.constData();
    const QChar* const end = begin + text.size();
    const QStringView all(text);
    const auto startsWith = [&](const QChar* p, QLatin1String what) { return all.sliced(p - begin).startsWith(what); };
    const auto skipPast = [&](const QChar*& p, qsizetype open, QLatin1String close) {
        const qsizetype at = all.indexOf(close, (p - begin) + open);
        p = at < 0 ? end - 1 : begin + at + close.size() - 1;
    };
    for (const QChar* p = begin; p < end; ++p) {
        if (*p != QLatin1Char('<'))
            continue;
        if (startsWith(p, QLatin1String("<?"))) {
            skipPast(p, 2, QLatin1String("?>"));
            continue;
        }
        if (p + 1 >= end || p[1] == QLatin1Char('/'))
            continue;
        ++verdict.startTags;
        if (startsWith(p, QLatin1String("<!--"))) {
            skipPast(p, 4, QLatin1String("-->"));
            continue;
        }
        if (startsWith(p, QLatin1String("<![CDATA["))) {
            skipPast(p, 9, QLatin1String("]]>"));
            continue;
        }
        if (p[1] == QLatin1Char('!')) {
            if (rules.tolerant) {
                --verdict.startTags;
                p = begin + declarationEnd(all, p - begin) - 1;
                continue;
            }
            verdict.refusal = TRefusal::DocumentType;
            verdict.why = QStringLiteral("document type declarations are refused");
            return false;
        }
        // Each attribute has one quoted value; the tag ends at the first '>' outside them. A '<' stands in no
        // tag of a well-formed text: it begins the next markup, so a tag broken off hides none after it.
        int attributes = 0;
        QChar quote;
        for (++p; p < end && *p != QLatin1Char('<') && (!quote.isNull() || *p != QLatin1Char('>')); ++p) {
            if (!quote.isNull()) {
                quote = *p == quote ? QChar() : quote;
            } else if (*p == QLatin1Char('"') || *p == QLatin1Char('\'')) {
                quote = *p;
                if (rules.maxAttributes > 0 && ++attributes > rules.maxAttributes) {
                    verdict.refusal = TRefusal::ManyAttributes;
                    verdict.why = QStringLiteral("a tag with more than %1 attributes").arg(rules.maxAttributes);
                    return false;
                }
            }
        }
        if (p == end)
            break;
        if (*p == QLatin1Char('<'))
            --p;
    }
    return true;
}

} // namespace

THead judgeHead(std::string_view head, const TRules& rules)
{
    const auto at = [&head](size_t i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : -1; };
    if (head.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4))
        return wide(TEncoding::Utf32LE, 4, rules);
    if (head.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4))
        return wide(TEncoding::Utf32BE, 4, rules);
    if (head.substr(0, 2) == "\xFF\xFE")
        return wide(TEncoding::Utf16LE, 2, rules);
    if (head.substr(0, 2) == "\xFE\xFF")
        return wide(TEncoding::Utf16BE, 2, rules);
    // Without a mark the first '<' shows the width and order by its zero bytes; any other zero byte there
    // means some wide encoding too, never 8-bit text.
    if (at(0) == 0 && at(1) == 0)
        return wide(TEncoding::Utf32BE, 0, rules);
    if (at(1) == 0 && at(2) == 0 && at(3) == 0)
        return wide(TEncoding::Utf32LE, 0, rules);
    if (at(0) == 0)
        return wide(TEncoding::Utf16BE, 0, rules);
    if (at(1) == 0)
        return wide(TEncoding::Utf16LE, 0, rules);
    THead judged;
    judged.ok = true;
    if (head.substr(0, 3) == "\xEF\xBB\xBF") {
        judged.markLength = 3;
        return judged;
    }
    const QByteArray declared = declaredEncoding(head).toLower();
    // A declaration of a wide encoding on 8-bit text is wrong and passed over.
    if (declared.isEmpty() || declared.startsWith("utf-16") || declared.startsWith("utf-32") ||
        declared.startsWith("ucs")) {
        judged.undeclared = true;
        return judged;
    }
    if (declared == "utf-8" || declared == "utf8" || declared == "us-ascii" || declared == "ascii")
        return judged;
    if (!QStringDecoder(declared.constData()).isValid()) {
        if (rules.tolerant) {
            judged.undeclared = true;
            return judged;
        }
        return refused(TRefusal::UnknownEncoding, QStringLiteral("unknown encoding ") + QString::fromLatin1(declared));
    }
    judged.encoding = TEncoding::EightBit;
    judged.name = declared;
    return judged;
}

QStringDecoder decoderOf(const THead& head, QStringConverter::Flags flags)
{
    return head.encoding == TEncoding::EightBit ? QStringDecoder(head.name.constData(), flags)
                                                : QStringDecoder(converterOf(head.encoding), flags);
}

TVerdict judge(const QByteArray& bytes, const TRules& rules)
{
    TVerdict verdict;
    const THead head =
        judgeHead(std::string_view(bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), 1024))), rules);
    if (!head.ok) {
        verdict.why = head.why;
        verdict.refusal = head.refusal;
        return verdict;
    }
    const QByteArrayView rest = QByteArrayView(bytes).sliced(head.markLength);
    // A mark of its own further on is a character of the text, not one to drop.
    const QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
    QStringDecoder decoder = decoderOf(head, flags);
    verdict.text = decoder.decode(rest);
    if (decoder.hasError()) {
        if (head.undeclared && rules.tolerant) {
            QStringDecoder ansi("windows-1252", flags);
            verdict.text = ansi.decode(rest);
        } else if (!rules.tolerant) {
            verdict.text.clear();
            verdict.refusal = TRefusal::NotInEncoding;
            verdict.why = head.encoding == TEncoding::Utf8 ? QStringLiteral("text that is not UTF-8")
                                                           : QStringLiteral("text not in its encoding");
            return verdict;
        }
    }
    if (!scanMarkup(verdict.text, rules, verdict)) {
        verdict.text.clear();
        return verdict;
    }
    verdict.ok = true;
    return verdict;
}

qsizetype declarationEnd(QStringView text, qsizetype at)
{
    const qsizetype n = text.size();
    // Where the markup that begins at i ends (after close), or the text's end.
    const auto past = [&](qsizetype i, QLatin1String close) {
        const qsizetype found = text.indexOf(close, i);
        return found < 0 ? n : found + close.size();
    };
    // Where the declaration's own part that begins at i ends: at its '>' or at the '[' that opens a subset,
    // neither of which counts inside quoted text.
    const auto declarationPart = [&](qsizetype i, bool subsetMayOpen) {
        for (QChar quote; i < n; ++i) {
            const QChar c = text[i];
            if (!quote.isNull())
                quote = c == quote ? QChar() : quote;
            else if (c == QLatin1Char('"') || c == QLatin1Char('\''))
                quote = c;
            else if (c == QLatin1Char('>') || (subsetMayOpen && c == QLatin1Char('[')))
                return i;
        }
        return n;
    };
    qsizetype i = declarationPart(at + 2, true);
    if (i >= n || text[i] == QLatin1Char('>'))
        return std::min(n, i + 1);
    // The internal subset: its comments and processing instructions end only at their own closing marks, whatever
    // quotes and brackets they hold ("<?note don't?>"); quotes count only inside its markup declarations.
    for (++i; i < n;) {
        const QStringView rest = text.sliced(i);
        if (rest.startsWith(QLatin1String("<!--"))) {
            i = past(i + 4, QLatin1String("-->"));
        } else if (rest.startsWith(QLatin1String("<?"))) {
            i = past(i + 2, QLatin1String("?>"));
        } else if (rest.startsWith(QLatin1String("<!"))) {
            i = std::min(n, declarationPart(i + 2, false) + 1);
        } else if (text[i] == QLatin1Char(']')) {
            return std::min(n, declarationPart(i + 1, false) + 1);
        } else {
            ++i;
        }
    }
    return n;
}

QString reasonText(TRefusal refusal)
{
    switch (refusal) {
    case TRefusal::DocumentType:
        return LngUnit::translateGerman("sie erklärt einen Dokumenttyp");
    case TRefusal::Utf32:
        return LngUnit::translateGerman("sie ist in UTF-32 geschrieben, das das Format nicht verwendet");
    case TRefusal::UnknownEncoding:
        return LngUnit::translateGerman("sie nennt eine unbekannte Zeichenkodierung");
    case TRefusal::NotInEncoding:
        return LngUnit::translateGerman("ihr Text ist nicht in der Zeichenkodierung geschrieben, die sie nennt");
    case TRefusal::ManyAttributes:
        return LngUnit::translateGerman("ein Element trägt mehr Attribute, als gelesen werden");
    case TRefusal::None:
        break;
    }
    return LngUnit::translateGerman("sie kann nicht gelesen werden");
}

QString reasonLine(const QString& reason)
{
    return LngUnit::translateGerman("Grund: %1.").arg(reason);
}

} // namespace XmlPrescan
