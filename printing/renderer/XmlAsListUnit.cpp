/*
 * Cuts HTML-like text into a flat list of tags and texts, then links end tags with their start
 * tags. The scan in parse hands each finished tag to analyseTag, which settles its kind, name and
 * attributes; pairing follows when the scan has reached the end. Text elements are views into the
 * stored source, so that source must outlive them, while tag names are shared copies kept in one
 * hash. Positions are 1-based, so the position of a byte is also the 0-based offset of the byte
 * after it, and the slices rely on that. Attribute values are stored as written; their character
 * references are decoded only on request.
 */
#include "printing/renderer/XmlAsListUnit.h"

#include "foundation/BasicsUnit.h"
#include "printing/renderer/CssFilesUnit.h"

#include <QHash>
#include <algorithm>
#include <array>

namespace {

// The named references: "|" + name + "=" + code point, searched as one text.
const char* const NamedReferences =
    "|Aacute=193|aacute=225|Acirc=194|acirc=226|acute=180|AElig=198|aelig=230|Agrave=192|agrave=224|alefs"
    "ym=8501|Alpha=913|alpha=945|amp=38|and=8743|ang=8736|apos=39|Aring=197|aring=229|asymp=8776|Atilde=1"
    "95|atilde=227|Auml=196|auml=228|bdquo=8222|Beta=914|beta=946|brvbar=166|bull=8226|cap=8745|Ccedil=19"
    "9|ccedil=231|cedil=184|cent=162|Chi=935|chi=967|circ=710|clubs=9827|cong=8773|copy=169|crarr=8629|cu"
    "p=8746|curren=164|Dagger=8225|dagger=8224|dArr=8659|darr=8595|deg=176|Delta=916|delta=948|diams=9830"
    "|divide=247|Eacute=201|eacute=233|Ecirc=202|ecirc=234|Egrave=200|egrave=232|empty=8709|emsp=8195|ens"
    "p=8194|Epsilon=917|epsilon=949|equiv=8801|Eta=919|eta=951|ETH=208|eth=240|Euml=203|euml=235|euro=836"
    "4|exist=8707|fnof=402|forall=8704|frac12=189|frac14=188|frac34=190|frasl=8260|Gamma=915|gamma=947|ge"
    "=8805|gt=62|hArr=8660|harr=8596|hearts=9829|hellip=8230|Iacute=205|iacute=237|Icirc=206|icirc=238|ie"
    "xcl=161|Igrave=204|igrave=236|image=8465|infin=8734|int=8747|Iota=921|iota=953|iquest=191|isin=8712|"
    "Iuml=207|iuml=239|Kappa=922|kappa=954|Lambda=923|lambda=955|lang=9001|laquo=171|lArr=8656|larr=8592|"
    "lceil=8968|ldquo=8220|le=8804|lfloor=8970|lowast=8727|loz=9674|lrm=8206|lsaquo=8249|lsquo=8216|lt=60"
    "|macr=175|mdash=8212|micro=181|middot=183|minus=8722|Mu=924|mu=956|nabla=8711|nbsp=160|ndash=8211|ne"
    "=8800|ni=8715|not=172|notin=8713|nsub=8836|Ntilde=209|ntilde=241|Nu=925|nu=957|Oacute=211|oacute=243"
    "|Ocirc=212|ocirc=244|OElig=338|oelig=339|Ograve=210|ograve=242|oline=8254|Omega=937|omega=969|Omicro"
    "n=927|omicron=959|oplus=8853|or=8744|ordf=170|ordm=186|Oslash=216|oslash=248|Otilde=213|otilde=245|o"
    "times=8855|Ouml=214|ouml=246|para=182|part=8706|permil=8240|perp=8869|Phi=934|phi=966|Pi=928|pi=960|"
    "piv=982|plusmn=177|pound=163|Prime=8243|prime=8242|prod=8719|prop=8733|Psi=936|psi=968|quot=34|radic"
    "=8730|rang=9002|raquo=187|rArr=8658|rarr=8594|rceil=8969|rdquo=8221|real=8476|reg=174|rfloor=8971|Rh"
    "o=929|rho=961|rlm=8207|rsaquo=8250|rsquo=8217|sbquo=8218|Scaron=352|scaron=353|sdot=8901|sect=167|sh"
    "y=173|Sigma=931|sigma=963|sigmaf=962|sim=8764|spades=9824|sub=8834|sube=8838|sum=8721|sup=8835|sup1="
    "185|sup2=178|sup3=179|supe=8839|szlig=223|Tau=932|tau=964|there4=8756|Theta=920|theta=952|thetasym=9"
    "77|thinsp=8201|THORN=222|thorn=254|tilde=732|times=215|trade=8482|Uacute=218|uacute=250|uArr=8657|ua"
    "rr=8593|Ucirc=219|ucirc=251|Ugrave=217|ugrave=249|uml=168|upsih=978|Upsilon=933|upsilon=965|Uuml=220"
    "|uuml=252|weierp=8472|Xi=926|xi=958|Yacute=221|yacute=253|yen=165|Yuml=376|yuml=255|Zeta=918|zeta=95"
    "0|zwj=8205|zwnj=8204|";

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isBlank(char c)
{
    // Where char is signed, the bytes of a multi-byte UTF-8 letter are negative and would pass as
    // blanks without the cast. Control characters count as blanks too.
    return static_cast<unsigned char>(c) <= 32;
}

// A value loses one pair of matching quotes around it.
QByteArrayView unquoted(QByteArrayView value)
{
    // The size check leaves a lone quote as it is, since it would otherwise match itself as both
    // ends.
    if (value.size() >= 2) {
        const char first = value.front();
        if ((first == '"' || first == '\'') && value.back() == first)
            return value.sliced(1, value.size() - 2);
    }
    return value;
}

QByteArrayView trimmedView(QByteArrayView text)
{
    // Only the bounds of the view move, so the result still points into the caller's bytes and
    // must not outlive them.
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// The code of a reference name (the text between "&" and ";"), or -1 when it is none.
int referenceCode(const QString& name)
{
    // The longest name in the table, "thetasym", has 8 letters; the limit holds for the numeric
    // forms too, "#" included.
    if (name.size() > 8 || name.isEmpty())
        return -1;
    // With ASCII alone let through, isDigit below can accept only 0 to 9 and toLatin1 loses
    // nothing.
    for (QChar c : name)
        if (c.unicode() > 127)
            return -1;
    if (name.front() == u'#') {
        bool ok = false;
        int code = 0;
        // A bare "#x" is too short for this branch and fails the digit check of the other one.
        if (name.size() > 2 && name.at(1) == u'x') {
            for (qsizetype i = 2; i < name.size(); ++i)
                if (!isxdigit(name.at(i).toLatin1()))
                    return -1;
            code = name.mid(2).toInt(&ok, 16);
        } else {
            // toInt would also take a sign, so the characters are checked first: "#+65" is no
            // reference.
            for (qsizetype i = 1; i < name.size(); ++i)
                if (!name.at(i).isDigit())
                    return -1;
            code = name.size() > 1 ? name.mid(1).toInt(&ok, 10) : -1;
        }
        // The caller stores the code in a single 16-bit QChar, so a larger one such as "#128512"
        // counts as none and stays in the text as written.
        return ok && code >= 0 && code <= 65535 ? code : -1;
    }
    static const QByteArray table(NamedReferences);
    // The delimiters make the search match whole names: "|sub=" finds neither "nsub" nor "sube".
    // Case matters, as "Aacute" and "aacute" are different letters.
    const QByteArray key = '|' + name.toLatin1() + '=';
    const qsizetype at = table.indexOf(key);
    if (at < 0)
        return -1;
    // For "eacute" the key is "|eacute=", and the digits after it up to the next "|" are "233".
    // The table's closing "|" gives its last entry an end as well.
    const qsizetype from = at + key.size();
    const qsizetype to = table.indexOf('|', from);
    bool ok = false;
    const int code = table.mid(from, to - from).toInt(&ok);
    return ok && code > 0 && code < 65536 ? code : -1;
}

} // namespace

namespace XmlAsListUnit {

// Expects the name already lowered, with its leading "!" or "?" where it has one; a name not in
// the table gives unknown.
THtmlTag tagOf(const QByteArray& lowerName)
{
    static const QHash<QByteArray, THtmlTag> tags = {
        {"!doctype", THtmlTag::doctype},
        {"?xml", THtmlTag::xml},
        {"html", THtmlTag::html},
        {"head", THtmlTag::head},
        {"title", THtmlTag::title},
        {"meta", THtmlTag::meta},
        {"link", THtmlTag::link},
        {"style", THtmlTag::style},
        {"script", THtmlTag::script},
        {"body", THtmlTag::body},
        {"div", THtmlTag::div},
        {"p", THtmlTag::p},
        {"table", THtmlTag::table},
        {"tr", THtmlTag::tr},
        {"td", THtmlTag::td},
        {"th", THtmlTag::th},
        {"iframe", THtmlTag::iframe},
        {"form", THtmlTag::form},
        {"h1", THtmlTag::h1},
        {"h2", THtmlTag::h2},
        {"h3", THtmlTag::h3},
        {"h4", THtmlTag::h4},
        {"h5", THtmlTag::h5},
        {"h6", THtmlTag::h6},
        {"br", THtmlTag::br},
        {"hr", THtmlTag::hr},
        {"span", THtmlTag::span},
        {"b", THtmlTag::b},
        {"i", THtmlTag::i},
        {"u", THtmlTag::u},
        {"font", THtmlTag::font},
        {"img", THtmlTag::img},
    };
    return tags.value(lowerName, THtmlTag::unknown);
}

QByteArray decodeCharacterReferences(const QByteArray& text)
{
    if (!text.contains('&'))
        return text;
    const QString in = QString::fromUtf8(text);
    QString out;
    out.reserve(in.size());
    const qsizetype n = in.size();
    qsizetype semicolon = -1; // the last ";" found, reused while it lies ahead
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = in.at(i);
        // An "&" followed by neither "#" nor an ASCII letter cannot open a reference and is copied
        // like other characters.
        if (c != u'&' || i + 1 >= n || !(in.at(i + 1) == u'#' || isAsciiLetter(in.at(i + 1).toLatin1()))) {
            out.append(c);
            continue;
        }
        // Searching again only once the last ";" has been passed keeps a text with many "&" from
        // being scanned to the same far ";" each time.
        if (semicolon <= i)
            semicolon = in.indexOf(u';', i + 1);
        // Without a ";" ahead no further reference can end, so the rest is copied in one go.
        if (semicolon < 0) {
            out.append(QStringView(in).mid(i));
            break;
        }
        // The length is tested before the name is cut out, so a distant ";" costs no copy. In
        // "&amp;" the ";" is at 4, the length is 4 - 0 - 1 = 3 and the name is "amp".
        const int code = semicolon - i - 1 <= 8 ? referenceCode(in.mid(i + 1, semicolon - i - 1)) : -1;
        // Only the "&" is copied and the scan goes on right behind it, so a reference starting
        // before the same ";" is still found: "&a&lt;" becomes "&a<".
        if (code < 0) {
            out.append(c);
            continue;
        }
        // A NUL, which the XML encoding of a stored name writes as a reference, is no letter: nothing is printed.
        if (code > 0)
            out.append(QChar(static_cast<char16_t>(code)));
        // The scan resumes behind the ";" and never reads its own output, so "&amp;lt;" becomes
        // "&lt;" and not "<".
        i = semicolon;
    }
    return out.toUtf8();
}

} // namespace XmlAsListUnit

// Defined here because deleting matchedStyles needs the complete TNamedValues, which the header
// only declares.
TXmlElement::~TXmlElement() = default;

QByteArray TXmlElement::getAttribute(const QByteArray& name, bool decode) const
{
    if (!m_attributes)
        return {};
    for (const auto& [key, value] : *m_attributes)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return decode ? XmlAsListUnit::decodeCharacterReferences(value) : value;
    return {};
}

void TXmlElement::setAttribute(QByteArray name, QByteArray value)
{
    // The vector is created with the first attribute, so hasAttributes() is true only for an
    // element that has one, and the others carry just a null pointer.
    if (!m_attributes)
        m_attributes = std::make_unique<std::vector<std::pair<QByteArray, QByteArray>>>();
    // A repeated attribute keeps its first place and spelling but takes the last value, so
    // getAttribute finds one entry per name whatever the case.
    for (auto& entry : *m_attributes)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = std::move(value);
            return;
        }
    m_attributes->emplace_back(std::move(name), std::move(value));
}

void TXmlList::clear()
{
    // The elements go first because their texts view the sources released below. Pointers handed
    // out by at() are invalid afterwards.
    m_elements.clear();
    m_names.clear();
    m_source.clear();
    m_earlierSources.clear();
}

TXmlElement* TXmlList::nextElement(const TXmlElement* element, bool includeText) const
{
    if (!element)
        return nullptr;
    // An element's index is its place in the list, so the search starts right behind it; the
    // element must belong to this list.
    for (int32_t i = element->index() + 1; i < count(); ++i) {
        TXmlElement* e = at(i);
        if (includeText || e->kind != tText)
            return e;
    }
    return nullptr;
}

TXmlElement* TXmlList::textAfterStartTag(const TXmlElement* element) const
{
    if (!element || element->kind != tStartTag)
        return nullptr;
    TXmlElement* next = at(element->index() + 1);
    return next && next->kind == tText ? next : nullptr;
}

// The new element's index is the count before it is added, which keeps index and place equal. The
// line given is the one the scan has reached, so a piece over several lines carries its last.
TXmlElement* TXmlList::addElement(TXmlElementKind kind, int64_t start, int64_t end, int32_t line)
{
    TXmlElement* e = &m_elements.emplace_back(count());
    e->kind = kind;
    e->startPos = start;
    e->endPos = end;
    e->lineNumber = line;
    return e;
}

void TXmlList::addText(int64_t start, int64_t end, int32_t line)
{
    // Start and end are both inclusive, so a one-character text has them equal and an end before
    // the start means nothing to add.
    if (start <= 0 || end < start)
        return;
    TXmlElement* e = addElement(tText, start, end, line);
    // A view of the source, which the list keeps as long as its elements: a list has text elements by the
    // hundred thousand.
    e->text = QByteArray::fromRawData(m_source.constData() + start - 1, end - start + 1);
}

// Without clearing, the new pieces are appended to the old ones, but positions and line numbers
// start again at 1 and refer to the new text. Known tag names are kept in either case.
void TXmlList::parse(const QByteArray& text, bool clearFirst)
{
    if (clearFirst) {
        m_elements.clear();
        m_earlierSources.clear();
    } else if (!m_source.isEmpty()) {
        // The copy shares its bytes with m_source, so they stay at the same address when m_source
        // is replaced and the older text views remain valid.
        m_earlierSources.push_back(m_source);
    }
    m_source = text;
    // The text elements view the source, so it must be the list's own, never a caller's raw bytes.
    if (!m_source.data_ptr().d_ptr())
        m_source = QByteArray(text.constData(), text.size());
    // A text of 4 GiB or more is stored as the source but adds no elements.
    if (text.size() >= (qsizetype(1) << 32))
        return;
    // Only one of the two characters is counted, so a CR LF pair makes one line, not two.
    m_lineBreak = text.contains('\r') ? '\r' : '\n';
    const char* s = m_source.constData();
    const int64_t n = m_source.size();
    int64_t textStart = 0; // positions are 1-based; 0 = none
    int64_t tagStart = 0;
    bool inQuotes = false;
    bool inScript = false;
    int32_t line = 1;

    for (int64_t i = 1; i <= n; ++i) {
        const char c = s[i - 1];
        // A line break never starts a text, so breaks alone between two tags add no element;
        // inside a text that has begun they are kept.
        if (c == '\n' || c == '\r') {
            if (c == m_lineBreak)
                ++line;
            continue;
        }
        // Double quotes matter only inside a tag, where they hide a ">"; elsewhere they are
        // ordinary text.
        if (c == '"') {
            if (tagStart)
                inQuotes = !inQuotes;
            else if (!textStart)
                textStart = i;
            continue;
        }
        if (c == '<') {
            // Inside a script a "<" opens a tag only before "/script" in any case, so a comparison
            // such as "a<b" does not cut the script's text.
            if (inScript && !(i + 7 <= n && qstrnicmp(s + i, "/script", 7) == 0))
                continue;
            if (!inScript && i + 3 <= n && s[i] == '!' && s[i + 1] == '-' && s[i + 2] == '-') {
                if (textStart)
                    addText(textStart, i - 1, line);
                textStart = 0;
                // The search begins behind the opening dashes, so these cannot serve as part of
                // the closing "-->".
                const qsizetype close = m_source.indexOf("-->", i + 3);
                if (close < 0)
                    return; // an unterminated comment ends the list
                // Line breaks inside the comment still count for the messages that name lines.
                for (int64_t k = i; k < close; ++k)
                    if (s[k] == m_lineBreak)
                        ++line;
                i = close + 3; // the loop's increment moves past the ">"
                continue;
            }
            if (textStart)
                addText(textStart, i - 1, line);
            textStart = 0;
            tagStart = i;
            continue;
        }
        if (c == '>') {
            // In alt="a>b" the quoted ">" does not end the tag. A ">" with no tag open neither
            // starts nor ends a text.
            if (tagStart && !inQuotes) {
                TXmlElement* e = addElement(tRawTag, tagStart, i, line);
                // For "<p>" at the start of the source tagStart is 1 and i is 3, so the slice
                // takes 1 byte from offset 1: "p", without the brackets.
                analyseTag(e, QByteArrayView(m_source).sliced(tagStart, i - tagStart - 1));
                // A self-closed script has no body to protect, so it leaves inScript alone.
                if (e->lowerName == "script") {
                    if (e->kind == tStartTag)
                        inScript = true;
                    else if (e->kind == tEndTag)
                        inScript = false;
                }
                // The characters inside the tag have set textStart as well; left standing, it
                // would turn the tag's content into a text element.
                tagStart = 0;
                textStart = 0;
            }
            continue;
        }
        if (!textStart)
            textStart = i;
    }
    if (textStart)
        addText(textStart, n, line);
    pairEndTags();
}

void TXmlList::analyseTag(TXmlElement* element, QByteArrayView content)
{
    const char first = content.isEmpty() ? '\0' : content.front();
    // Something like "<3>" stays in the list as tNoTag, without a name or attributes.
    if (!(first == '!' || first == '/' || first == '?' || isAsciiLetter(first))) {
        element->kind = tNoTag;
        return;
    }
    QByteArrayView body = content;
    if (body.endsWith('/')) {
        body.chop(1);
        element->kind = tSelfClosed;
    } else {
        element->kind = tStartTag;
    }
    qsizetype nameEnd = 0;
    while (nameEnd < body.size() && !isBlank(body[nameEnd]))
        ++nameEnd;
    QByteArrayView name = body.first(nameEnd);
    // Comes after the check for a closing "/", so an end tag stays an end tag even when it is
    // written with both slashes.
    if (name.startsWith('/')) {
        element->kind = tEndTag;
        name = name.sliced(1);
    }
    element->name = sharedName(name);
    // A name without capitals uses the same bytes for both fields and saves a second lookup.
    const bool upper = std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    element->lowerName = upper ? sharedName(BasicsUnit::lowerCaseFast(element->name)) : element->name;
    element->tag = XmlAsListUnit::tagOf(element->lowerName);
    // These declarations have no end tag; as start tags they would wait on the pairing stacks for
    // a partner.
    if (element->kind == tStartTag && (element->tag == THtmlTag::doctype || element->tag == THtmlTag::xml))
        element->kind = tEmptyElem;

    const QByteArrayView rest = trimmedView(body.sliced(nameEnd));
    if (rest.isEmpty())
        return;
    // The attribute text with one blank appended, so that the last value ends like the others.
    const qsizetype n = rest.size() + 1;
    const auto at = [&rest](qsizetype k) { return k < rest.size() ? rest[k] : ' '; };
    bool quoted = false;
    qsizetype attrStart = 0;
    qsizetype valueStart = -1; // -1 while the name is being read
    QByteArrayView attrName;
    // With width="50%" nowrap, the "=" at 5 sets the name, the blank at 11 ends the value, which
    // is stored as 50%, and the appended blank at 18 ends nowrap, which is dropped.
    for (qsizetype k = 0; k < n; ++k) {
        const char c = at(k);
        if (c == '"' || c == '\'') {
            quoted = !quoted;
        } else if (quoted) {
            // Inside quotes a blank or "=" belongs to the value, as in style="a b=c".
            continue;
        } else if (c == '=' && valueStart < 0) {
            attrName = trimmedView(rest.sliced(attrStart, k - attrStart));
            valueStart = k + 1;
        } else if (isBlank(c)) {
            if (valueStart >= 0) {
                const QByteArrayView value =
                    trimmedView(rest.sliced(valueStart, std::min(k, rest.size()) - valueStart));
                // Both are copied out of the source here, so unlike the text elements attributes
                // do not depend on it. An "=" at the very end gives an empty value.
                element->setAttribute(attrName.toByteArray(), unquoted(value).toByteArray());
                valueStart = -1;
                attrStart = k + 1;
            } else {
                // A name without "=" (such as nowrap) ends here and is dropped, unless an "=" follows
                // after blanks.
                qsizetype next = k;
                while (next < n && isBlank(at(next)))
                    ++next;
                if (next < n && at(next) == '=')
                    continue;
                attrStart = k + 1;
            }
        }
    }
}

QByteArray TXmlList::sharedName(QByteArrayView name)
{
    // The lookup key views the source; only a name not seen before is copied.
    const QByteArray key = QByteArray::fromRawData(name.data(), name.size());
    const auto it = m_names.constFind(key);
    if (it != m_names.cend())
        return *it;
    // The raw key must not be stored: it points into a source that may be released while the hash
    // lives on.
    const QByteArray owned = name.toByteArray();
    m_names.insert(owned, owned);
    return owned;
}

void TXmlList::pairEndTags()
{
    // Walking in order with one stack of open start tags per name finds, for every end tag, the nearest
    // earlier start tag still without a partner, in one pass.
    auto pairRound = [this](bool byLowerName) {
        // With a stack for each name, overlapping tags such as "<b><i></b></i>" all find their
        // partners; the order between different names is not checked.
        QHash<QByteArray, std::vector<TXmlElement*>> open;
        bool unpaired = false;
        // The walk covers the whole list, so after a parse without clearing an end tag can close a
        // start tag left open by an earlier text.
        for (TXmlElement& element : m_elements) {
            TXmlElement* e = &element;
            if (e->kind == tStartTag && !e->endPartner) {
                open[byLowerName ? e->lowerName : e->name].push_back(e);
            } else if (e->kind == tEndTag && !e->startPartner) {
                auto it = open.find(byLowerName ? e->lowerName : e->name);
                if (it == open.end() || it->empty()) {
                    unpaired = true;
                    continue;
                }
                TXmlElement* start = it->back();
                it->pop_back();
                start->endPartner = e;
                e->startPartner = start;
            }
        }
        // Reports end tags only; start tags left open do not call for a second round.
        return unpaired;
    };
    // Exact spelling is matched first. Only if an end tag is left over does the second round
    // ignore case, which joins "<P>" with "</p>" and leaves the pairs already made untouched.
    if (pairRound(false))
        pairRound(true);
}
