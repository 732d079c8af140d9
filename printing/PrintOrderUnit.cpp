/*
 * Turns placeholder names into the text a template prints and keeps the output state of one print
 * order. A name enters through TValuesSampler::getValue, is split at its first dot and goes
 * through servedValue's cases: fixed heads, then the value lists, then record lookups in the main
 * database. The order creates its sampler when first asked for it and passes the list table on to
 * it. Serving a placeholder can change state: a document number drawn there stays in the sampler,
 * where the order reads it back afterwards. The output path is managed separately, as a given name
 * or a temporary one.
 */
#include "printing/PrintOrderUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/TableUnit.h"
#include "foundation/WideSLUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace PrintOrderUnit {

QString defaultStyleSheet()
{
    return QStringLiteral("body { font-family:Arial,Helvetica; font-size:12pt; }\r\n"
                          ".ListStyle { width:100%; border-collapse:collapse; }\r\n"
                          ".ListStyle td,th { padding:0.5em; vertical-align:top; border:1px solid #808080; }\r\n");
}

// Turns each "name=value" line into name="value" plus a space, with the value form-encoded so that
// no quote or ampersand in it can end the attribute. The line title=A & B becomes title="A+%26+B"
// and a space.
QString formEncodedAttributes(const QStringList& attributes)
{
    QString out;
    for (const QString& line : attributes) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Drops lines without "=" and, because of the equal case, lines whose name is empty.
        if (eq <= 0)
            continue;
        QString encoded;
        for (const char c : line.mid(eq + 1).toUtf8()) {
            // Bytes from 0x80 up must count as positive to give two hex digits: "ü" is C3 BC in
            // UTF-8 and comes out as %C3%BC.
            const auto b = static_cast<unsigned char>(c);
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '*' || b == '-' ||
                b == '.' || b == '@' || b == '_')
                encoded += QLatin1Char(c);
            else if (b == ' ')
                encoded += QLatin1Char('+');
            else
                encoded += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        }
        out += line.left(eq) + QStringLiteral("=\"") + encoded + QStringLiteral("\" ");
    }
    return out;
}

// Wraps a value holding right-to-left text or direction controls in U+2066 and U+2069, so that it
// cannot reorder the text around it. Values with only left-to-right and neutral characters come
// back unchanged. The loop balances the value's own controls, because a stray end would close the
// wrapper early and a missing one would leave it open.
QString isolatedValue(const QString& value)
{
    const auto isolate = [](char32_t c) { return c >= 0x2066 && c <= 0x2068; };
    // U+202C lies inside this range but closes an embedding instead of opening one.
    const auto embedding = [](char32_t c) { return c >= 0x202A && c <= 0x202E && c != 0x202C; };
    // Whole code points are needed here: half of a surrogate pair has no direction of its own to
    // test.
    const QList<uint> letters = value.toUcs4();
    if (std::none_of(letters.begin(), letters.end(), [](char32_t c) {
            switch (QChar::direction(c)) {
            case QChar::DirL:
            case QChar::DirEN:
            case QChar::DirES:
            case QChar::DirET:
            case QChar::DirCS:
            case QChar::DirNSM:
            case QChar::DirBN:
            case QChar::DirB:
            case QChar::DirS:
            case QChar::DirWS:
            case QChar::DirON:
                return false;
            default:
                return true;
            }
        }))
        return value;
    QString out;
    out.reserve(value.size() + 8);
    out += QChar(0x2066);
    // The embeddings, overrides and isolates the value opens and has not closed yet, innermost last.
    std::vector<char32_t> open;
    for (const char32_t c : letters) {
        if (embedding(c) || isolate(c)) {
            open.push_back(c);
        } else if (c == 0x202C) {
            // An end of an embedding the value did not open, or that an isolate of its own holds, ends nothing.
            if (open.empty() || isolate(open.back()))
                continue;
            open.pop_back();
        } else if (c == 0x2069) {
            // An end of an isolate ends the embeddings inside it too; one the value did not open would end this one.
            const auto last = std::find_if(open.rbegin(), open.rend(), isolate);
            // Without an isolate of the value's own to close, this end would match the U+2066 put
            // in front, so it is dropped.
            if (last == open.rend())
                continue;
            // The base of a reverse iterator lies one past its element, so std::prev reaches the
            // isolate itself. With U+2067 and then U+202A open, one U+2069 removes both from the
            // list.
            open.erase(std::prev(last.base()), open.end());
        }
        out += QString::fromUcs4(&c, 1);
    }
    // Closes what is still open, innermost first: U+202B followed by U+2067 gets U+2069, then
    // U+202C, before the wrapper's own end.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        out += QChar(isolate(*it) ? 0x2069 : 0x202C);
    out += QChar(0x2069);
    return out;
}

} // namespace PrintOrderUnit

namespace {

// The first matching line wins and case matters. A null list, a missing name and an empty value
// all give an empty string; lookUp is there for callers that must tell the last two apart.
QString attribute(const QStringList* attributes, const QString& name)
{
    if (!attributes)
        return {};
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : *attributes)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

// The entry's value when the list has the name (possibly empty).
bool lookUp(const QStringList& list, const QString& name, QString& value)
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : list)
        if (line.startsWith(prefix)) {
            value = line.mid(prefix.size());
            return true;
        }
    return false;
}

// The "image" placeholder: an img tag for an existing file, else nothing.
QString imageTag(const QStringList* attributes)
{
    QString file = attribute(attributes, QStringLiteral("file"));
    const QString dataFolder = PgmSet().dataFolder;
    static const QRegularExpression withDelimiter(QStringLiteral("%datapath%[\\\\/]"),
                                                  QRegularExpression::CaseInsensitiveOption);
    // The separator after the variable is replaced along with it, so the folder's own ending joins
    // the parts: with the folder D:/data/, %datapath%\logo.png becomes D:/data/logo.png. This has
    // to run before the plain replacement below, which would leave the separator standing.
    file.replace(withDelimiter, dataFolder);
    file.replace(QStringLiteral("%datapath%"), dataFolder, Qt::CaseInsensitive);
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!FileCtrl2::fileExists(file))
        return {};
    QString style;
    // A width ending in a digit is taken as pixels, so 120 becomes 120px, while 50% keeps its own
    // unit.
    const QString width = attribute(attributes, QStringLiteral("width"));
    if (!width.isEmpty())
        style = QStringLiteral(" style=\"width:") + BasicsUnit::encodeXmlEntities(width) +
                (width.back().isDigit() ? QStringLiteral("px") : QString()) + QLatin1Char('"');
    return QStringLiteral("<img src=\"") + BasicsUnit::encodeXmlEntities(file) + QLatin1Char('"') + style +
           QStringLiteral(" />");
}

// Points field at object, freeing a different object that owner held there; with owned the owner adopts it.
template <typename T> void holdObject(TOwnerObject& owner, T*& field, T* object, bool owned)
{
    // Setting the same object again must not free it, hence the comparison. An old object the
    // owner does not own is merely forgotten, and a null object just empties the field.
    if (field && field != object && owner.isOwning(field)) {
        T* old = field;
        owner.release(old);
        delete old;
    }
    field = object;
    if (owned && object)
        owner.adopt(object);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TValuesSampler

TValuesSampler::~TValuesSampler() = default;

// A number held by the sampler takes precedence over the handed-over entry. Nothing is drawn here,
// so the text stays empty when neither exists.
void TValuesSampler::getDocumentNumber(const TValuesSampler* sampler, QString& text)
{
    text.clear();
    if (!sampler)
        return;
    if (sampler->documentNumber > 0)
        text = UnitMorvek100::formatSeqNo(sampler->documentNumber);
    else
        lookUp(sampler->values, QStringLiteral("handover.documentnumber"), text);
}

void TValuesSampler::setListTable(TTable* table, bool owned)
{
    holdObject(*this, m_listTable, table, owned);
}

// Only the first dot separates: "a.b.c" gives head "a" and tail "b.c". The value is emptied
// beforehand because several cases of servedValue report rOk without touching it.
TStandardResult TValuesSampler::getValue(const QString& name, const QStringList* attributes, QString& value)
{
    value.clear();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString head = dot < 0 ? name : name.left(dot);
    const QString tail = dot < 0 ? QString() : name.mid(dot + 1);
    const TStandardResult result = servedValue(head, tail, name, attributes, value);
    if (result != rOk) {
        value.clear();
        return result;
    }
    // Prefix and suffix appear only around a value that has text, so a label disappears together
    // with its missing value. They are added after the escaping in servedValue and therefore go
    // out exactly as the template wrote them.
    if (!value.isEmpty() && attributes && !attributes->isEmpty())
        value =
            attribute(attributes, QStringLiteral("prefix")) + value + attribute(attributes, QStringLiteral("suffix"));
    return rOk;
}

// The order of the cases decides who wins. "list", "now", "doc" and a plain "image" cannot be
// overridden by the value lists, whereas everything after the list lookup can. An unknown tail
// under the first three gives rUnknownName; a name that reaches the later cases and finds nothing
// gives rOk with an empty value.
TStandardResult TValuesSampler::servedValue(const QString& head, const QString& tail, const QString& name,
                                            const QStringList* attributes, QString& value)
{
    // Record and setting texts are data: in HTML they must print as written, never become markup.
    // Each stands in an isolate of its own, so that a direction it sets ends with it.
    auto text = [this](const QString& plain) {
        return doorsAsHtml ? BasicsUnit::encodeXmlEntities(PrintOrderUnit::isolatedValue(plain)) : plain;
    };

    if (head == QLatin1String("list")) {
        if (!tail.isEmpty())
            return rUnknownName;
        // Without a table the placeholder is still valid and prints nothing. The fragment is
        // markup already, so it skips the escaping of text().
        if (m_listTable) {
            QByteArray html;
            m_listTable->toHtmlFragment(html,
                                        attributes ? PrintOrderUnit::formEncodedAttributes(*attributes) : QString());
            value = QString::fromUtf8(html);
        }
        return rOk;
    }
    if (head == QLatin1String("now")) {
        if (tail != QLatin1String("date"))
            return rUnknownName;
        QString date;
        ParamsUnit::formatYmd(date, ParamsUnit::todayYmd());
        value = text(date);
        return rOk;
    }
    if (head == QLatin1String("doc")) {
        if (tail == QLatin1String("licensee")) {
            value = text(UnitMorvek100::getClientName());
        } else if (tail == QLatin1String("title")) {
            QString t = title;
            if (t.isEmpty() && m_listTable)
                t = m_listTable->tableText;
            value = text(t);
        } else if (tail == QLatin1String("documentnumber")) {
            QString number;
            getDocumentNumber(this, number);
            // Samples show a fixed number, so that previewing a template draws none from the
            // sequence.
            if (number.isEmpty() && sampleMode)
                number = QStringLiteral("0000");
            if (number.isEmpty()) {
                // Storing the drawn number makes a second placeholder in the same document find it
                // through getDocumentNumber and print the same one, instead of drawing again.
                documentNumber = static_cast<int32_t>(UnitMorvek100::nextFormSeqNo(true));
                number = UnitMorvek100::formatSeqNo(documentNumber);
            }
            value = text(number);
        } else if (tail == QLatin1String("css")) {
            value = PrintOrderUnit::defaultStyleSheet();
        } else {
            return rUnknownName;
        }
        return rOk;
    }
    if (head == QLatin1String("image") && tail.isEmpty()) {
        value = imageTag(attributes);
        return rOk;
    }
    QString found;
    // The entries in values come before those in extraValues. An entry with an empty value also
    // ends the search, so it can blank out a field the database would have filled.
    if (lookUp(values, name, found) || lookUp(extraValues, name, found)) {
        value = text(found);
        return rOk;
    }
    if (head == QLatin1String("handover")) {
        if (tail == QLatin1String("user"))
            value = text(UnitMorvek100::getNiceSetting());
        return rOk;
    }
    if (head == QLatin1String("door")) {
        // The tail is not looked at here, nor for "doors" and "building": any name with that head
        // gives the same text.
        value = text(UnitMorvek100::getKeyPlaceName(mainId, ids[RecordClass::Person]));
        return rOk;
    }
    if (head == QLatin1String("doors")) {
        QStringList lines;
        UnitMorvek100::fillRelatedNames(lines, mainId);
        // Each line is escaped before joining; escaping the joined text would turn the line break
        // tags into visible characters.
        if (doorsAsHtml) {
            for (QString& line : lines)
                line = text(line);
            value = lines.join(QStringLiteral("<br>"));
        } else {
            value = lines.join(QStringLiteral("\r\n"));
        }
        return rOk;
    }
    if (head == QLatin1String("building")) {
        value = text(UnitMorvek100::getKeyPlaceNameAlt(mainId, ids[RecordClass::Person]));
        return rOk;
    }
    TMiniDB* db = UnitMorvek100::openMainDB();
    // What the document is about, in the vocabulary's word for its class: a cylinder's papers name a cylinder.
    if (name == QLatin1String("item.class")) {
        // Without a database or a positive mainId the class stays 0 and the value empty.
        const int recordClass = db && mainId > 0 ? db->classOfId(mainId) : 0;
        if (recordClass > 0)
            value = text(UnitMorvek100::getClassCaption(db, recordClass, false).text);
        return rOk;
    }
    if (db && LoadFieldsCsv(Fields(), true)) {
        QString field;
        ListFieldsUnit::getValueByName(*db, field, name, mainId, &ids, ListFieldsUnit::TNaming::Document);
        value = text(field);
    }
    return rOk;
}

// ---------------------------------------------------------------------------------------------------------
// TPrintOrder

TPrintOrder::TPrintOrder() = default;

TPrintOrder::~TPrintOrder() = default;

// The sampler is created on the first call and owned by the order, so callers must not delete it.
TValuesSampler* TPrintOrder::getSampler()
{
    if (!m_sampler) {
        m_sampler = new TValuesSampler;
        adopt(m_sampler);
    }
    return m_sampler;
}

void TPrintOrder::setListTable(TTable* table, bool owned)
{
    // Clearing a table that was never set should not create a sampler just to hold null.
    if (!table && !m_sampler)
        return;
    getSampler()->setListTable(table, owned);
}

void TPrintOrder::setTransfers(TDoneTransfersList* list, bool owned)
{
    holdObject(*this, m_transfers, list, owned);
}

// The title callback is optional; if it is not set or returns nothing, documentName is used as it
// stands.
QString TPrintOrder::proposedDocumentName() const
{
    const QString title = documentTitle ? documentTitle(choice) : QString();
    return title.isEmpty() ? documentName : FileCtrl2::proposedOutputName({title});
}

// Margins set on the order come first, then those stored for the template's id, then the defaults
// when the template has no id.
void TPrintOrder::getMargins(TPrintMargins& margins) const
{
    if (marginsSet) {
        margins = templateSolution.ds.margins;
    } else if (templateSolution.ds.id != 0) {
        PrintTemplatesUnit::loadMargins(margins, templateSolution.ds.id);
    } else {
        margins = {};
        PrintTemplatesUnit::setDefaultMargins(margins);
    }
}

// A copy beside the output file wins once it exists: for a.pdf that is a.pdf.out.pdf. The disk is
// checked on each call, so the answer can change during the life of the order.
void TPrintOrder::getOutputFileName(QString& name) const
{
    name.clear();
    if (pdfFileName.isEmpty())
        return;
    const QString signedCopy = pdfFileName + QStringLiteral(".out.pdf");
    name = FileCtrl2::fileExists(signedCopy) ? signedCopy : pdfFileName;
}

// On failure the order keeps its previous file name and flag. On success the new name is also
// registered for later deletion.
bool TPrintOrder::giveTemporaryFileName(const QString& extension)
{
    QString name;
    WideSLUnit::newTempFileName(name, extension);
    if (name.isEmpty())
        return false;
    pdfFileName = name;
    pdfIsTemporary = true;
    FileCtrl2::addPendingDelete(name);
    return true;
}

// Makes sure the order has an output name. A temporary name with another extension is discarded
// and replaced, as when x.pdf is held and .docx is wanted; a name that is not temporary is kept
// whatever its extension. The result is false only when no temporary name could be obtained.
bool TPrintOrder::prepareOutputFileName(const QString& extension)
{
    if (!pdfFileName.isEmpty() && pdfIsTemporary && !pdfFileName.endsWith(extension, Qt::CaseInsensitive)) {
        FileCtrl2::deleteOrDefer(pdfFileName);
        pdfFileName.clear();
    }
    return !pdfFileName.isEmpty() || giveTemporaryFileName(extension);
}

// Reads m_sampler directly, since getSampler would create one; with none yet, the result is empty.
QString TPrintOrder::printedDocumentNumber() const
{
    QString text;
    TValuesSampler::getDocumentNumber(m_sampler, text);
    return text;
}
