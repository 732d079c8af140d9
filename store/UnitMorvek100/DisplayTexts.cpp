/*
 * Builds the texts under which records appear in lists, and holds small text helpers. Each display
 * formatter is one template over its source, either an unpacked field list or a stored line;
 * RecordFields hides the difference, and the joining helpers put name and detail together as
 * UTF-8. bindFormatter pairs the two forms for the store, and the register functions add a
 * function that tells which building's name a text depends on. That function and its formatter
 * must read the same field, or a text would outlive a change of the name it shows. The link opener
 * is the one piece of state shared by the whole process; the converted system names are kept per
 * thread.
 */
#include "store/UnitMorvek100/DisplayTexts.h"

#include "foundation/BasicsUnit.h"
#include "foundation/ItemListUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QDateTime>
#include <QRegularExpression>
#include <array>
#include <cstring>

namespace UnitMorvek100 {

namespace {

constexpr char Tab = '\t';

using MiniDBUnit::TDecodedValue;

// The stored fields a formatter reads, found in one walk: from the unpacked record's field list, or straight
// from the record's line. Both give the same values for the same fields.
template <int N> class RecordFields
{
public:
    using Keys = std::array<QByteArrayView, N>;
    // The items point into m_values, which keeps the bytes alive for as long as this object.
    // Values from a field list are marked as not quoted.
    RecordFields(const TQStringList& fields, const Keys& keys)
    {
        for (int k = 0; k < N; ++k) {
            m_values[k] = fields.getValue(keys[k].toByteArray());
            m_items[k] = {m_values[k].constData(), m_values[k].size(), false};
        }
    }
    // m_values stays unfilled here: the items refer to the line itself, so the line has to outlive
    // this object.
    RecordFields(const QByteArray& line, const Keys& keys)
    {
        MiniDBUnit::findLineItems(line, keys.data(), m_items.data(), N);
    }
    // The k-th field decoded (UTF-8).
    QByteArrayView decoded(int k)
    {
        // Each field has a buffer of its own, so the views of several fields can be used in one
        // call. They end with this object, and decoding the same field again overwrites its view.
        const MiniDBUnit::TLineItem& item = m_items[k];
        MiniDBUnit::decodeStoredValueInto(item.data, item.size, item.quoted, m_decoded[k]);
        return {m_decoded[k].constData(), m_decoded[k].size()};
    }
    // The first id of the k-th field taken as a link list, 0 for none.
    int64_t firstLink(int k) const
    {
        const MiniDBUnit::TLineItem& item = m_items[k];
        // A field that was not found has no data, and memchr must not be given a null pointer.
        if (!item.data)
            return 0;
        // Before the first ";" a doubled quote fails the number as the single one it stands for would.
        const void* semi = std::memchr(item.data, ';', static_cast<size_t>(item.size));
        // "12;34" gives n = 2 and the id 12. In ";34" the first entry is empty, n is 0 and the
        // number fails, so the result is 0 and not 34.
        const qsizetype n = semi ? static_cast<const char*>(semi) - item.data : item.size;
        bool ok = false;
        const int64_t id = QByteArray::fromRawData(item.data, n).toLongLong(&ok);
        return ok && id > 0 ? id : 0;
    }

private:
    std::array<QByteArray, N> m_values;
    std::array<MiniDBUnit::TLineItem, N> m_items;
    std::array<TDecodedValue, N> m_decoded;
};

// Unreadable or empty text becomes 0, a number for which systemNameOf has no name.
int32_t systemNumber(QByteArrayView text)
{
    bool ok = false;
    const int32_t n = QByteArray::fromRawData(text.data(), text.size()).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Numbers from 1 to MaxNamedLockingSystem take their name from the table; above 1001 the number
// less 1001 is the id of the record that lends its name, so 1005 reads record 4. All others, 1001
// included, give an empty text. lockingSystemNameForDisplay and systemBuilding use the same bounds
// and have to change along with this.
QByteArray systemNameOf(const TMiniDB& db, int32_t ks)
{
    if (ks >= 1 && ks <= MaxNamedLockingSystem) {
        // Nearly every key and cylinder shows one of a few names: each is converted once while it stays the
        // same. The copy kept shares the name's bytes, so a name changed in place no longer shares them.
        struct Converted
        {
            QString name;
            QByteArray utf8;
        };
        // One table per thread, so the entries need no lock. The extra element lets ks serve as
        // the index, with 0 unused.
        thread_local std::array<Converted, MaxNamedLockingSystem + 1> converted;
        const QString& name = LockingSystemNames[static_cast<std::size_t>(ks)];
        Converted& c = converted[static_cast<std::size_t>(ks)];
        if (!c.name.isSharedWith(name) || c.name.size() != name.size()) {
            c.name = name;
            c.utf8 = name.toUtf8();
        }
        return c.utf8;
    }
    return ks > 1001 ? db.getCachedName(ks - 1001) : QByteArray();
}

void appendView(QByteArray& text, QByteArrayView part)
{
    text.append(part.data(), part.size());
}

// A character given as Latin-1, in UTF-8.
void appendLatin1(QByteArray& text, char c)
{
    // The unsigned value matters: where char is signed, a character above 127 would be negative
    // and pass as ASCII. 0xB7 becomes the two bytes 0xC2 0xB7.
    const auto u = static_cast<uint8_t>(c);
    if (u < 0x80) {
        text.append(c);
        return;
    }
    text.append(static_cast<char>(0xC0 | (u >> 6)));
    text.append(static_cast<char>(0x80 | (u & 0x3F)));
}

// appendDetail on UTF-8 texts; every text a formatter joins is valid UTF-8, so joining the bytes gives what
// joining the characters would.
void put(QByteArray& text, QByteArrayView name, QByteArrayView detail, char style)
{
    BasicsUnit::restartBytes(text);
    // The 4 covers the longest addition, two blanks and a pair of brackets; a joining character
    // takes at most two bytes.
    text.reserve(name.size() + detail.size() + 4);
    appendView(text, name);
    if (detail.isEmpty() || style == 0)
        return;
    if (style == '(' || style == '[') {
        text.append("  ");
        text.append(style);
        appendView(text, detail);
        text.append(style == '(' ? ')' : ']');
        return;
    }
    appendLatin1(text, style);
    appendView(text, detail);
}

// A part of a text being put together, on the stack while it is short.
using Part = TDecodedValue;

void appendView(Part& part, QByteArrayView text)
{
    part.append(text.data(), text.size());
}

// The view points into the part, so it holds only until the part is changed or goes out of scope.
QByteArrayView viewOf(const Part& part)
{
    return {part.constData(), part.size()};
}

// "Abt/Nr"-style detail: both with the separator, or whichever is set.
QByteArrayView joined(Part& out, QByteArrayView a, QByteArrayView sep, QByteArrayView b)
{
    // Clearing comes first, so neither a nor b may be a view of out. The result is a view of out
    // as well, which is why callers declare the part before the call that uses it.
    out.clear();
    if (a.isEmpty()) {
        appendView(out, b);
        return viewOf(out);
    }
    appendView(out, a);
    if (!b.isEmpty()) {
        appendView(out, sep);
        appendView(out, b);
    }
    return viewOf(out);
}

// appendBracketed on UTF-8 texts.
QByteArrayView nameWithSuffix(Part& out, QByteArrayView name, QByteArrayView suffix)
{
    out.clear();
    appendView(out, name);
    // The suffix needs a name to stand behind: with an empty name the result is empty, even when a
    // suffix is set.
    if (!name.isEmpty() && !suffix.isEmpty()) {
        appendView(out, " [");
        appendView(out, suffix);
        appendView(out, "]");
    }
    return viewOf(out);
}

// Unlike put, this knows only two forms: a TAB joins the detail, and any other style, 0 included,
// puts it in round brackets after one blank.
void personWith(QByteArray& text, QByteArrayView name, QByteArrayView detail, char style)
{
    BasicsUnit::restartBytes(text);
    text.reserve(name.size() + detail.size() + 3);
    appendView(text, name);
    if (detail.isEmpty())
        return;
    if (style == Tab) {
        text.append(Tab);
        appendView(text, detail);
        return;
    }
    text.append(" (");
    appendView(text, detail);
    text.append(')');
}

// "Lead: name (trail)"; empty without a name.
void personLeading(QByteArray& text, QByteArrayView name, QByteArrayView lead, QByteArrayView trail)
{
    BasicsUnit::restartBytes(text);
    if (name.isEmpty())
        return;
    // The 5 is ": " with " (" and ")". Lead "L", name "N" and trail "T" give "L: N (T)"; an empty
    // lead or trail takes its punctuation with it.
    text.reserve(name.size() + lead.size() + trail.size() + 5);
    if (!lead.isEmpty()) {
        appendView(text, lead);
        text.append(": ");
    }
    appendView(text, name);
    if (!trail.isEmpty()) {
        text.append(" (");
        appendView(text, trail);
        text.append(')');
    }
}

// A static inside the function exists from the first call on, so the opener can be installed at
// any time, even while other statics are being set up. Until then it is an empty function.
std::function<void(const QString&)>& linkOpener()
{
    static std::function<void(const QString&)> opener;
    return opener;
}

// ---------------------------------------------------------------- the formatters over either source

template <typename Source> void nameWithNumberOf(QByteArray& text, const Source& source)
{
    RecordFields<2> f(source, {"n", "n2"});
    Part part;
    BasicsUnit::assignBytes(text, nameWithSuffix(part, f.decoded(0), f.decoded(1)));
}

// The name comes from the store by id, and only ks is read from the source. The key formatters
// built on keyWith differ: they put the name together from the source's own n and n2.
template <typename Source>
void recordWithSystemOf(TMiniDB& db, QByteArray& text, int64_t id, const Source& source, char style)
{
    RecordFields<1> f(source, {"ks"});
    put(text, db.getCachedName(id), systemNameOf(db, systemNumber(f.decoded(0))), style);
}

template <typename Source>
void doorWithPlaceOf(TMiniDB& db, QByteArray& text, int64_t id, const Source& source, char style)
{
    RecordFields<2> f(source, {"flr", "l2"});
    // Only the first building in l2 counts. Floor "2" and building "B" give "2 / B"; if one of
    // them is missing, the other stands without the separator.
    const int64_t building = f.firstLink(1);
    Part detail;
    put(text, db.getCachedName(id),
        joined(detail, f.decoded(0), " / ", building ? db.getCachedName(building) : QByteArray()), style);
}

template <typename Source>
void recordWithLockingCodeOf(TMiniDB& db, QByteArray& text, int64_t id, const Source& source, char style)
{
    RecordFields<1> f(source, {"k603"});
    put(text, db.getCachedName(id), f.decoded(0), style);
}

template <typename Source>
void doorTextWithCylinderOf(TMiniDB& db, QByteArray& text, int64_t id, const Source& source, char style)
{
    RecordFields<1> f(source, {"l6"});
    const int64_t cylinder = f.firstLink(0);
    Part detail;
    // Without a cylinder the detail stays empty and put shows the name alone. With one, the
    // separator is written even if the system has no name, giving "C : ", whereas
    // keyWithCylinderOf then shows just "C".
    if (cylinder) {
        const QByteArray ks = db.peekValue(cylinder, QByteArrayLiteral("ks"));
        appendView(detail, db.getCachedName(cylinder));
        appendView(detail, " : ");
        appendView(detail, systemNameOf(db, systemNumber(ks)));
    }
    put(text, db.getCachedName(id), viewOf(detail), style);
}

template <typename Source>
void keyWithCylinderOf(TMiniDB& db, QByteArray& text, int64_t id, const Source& source, char style)
{
    RecordFields<1> f(source, {"l6"});
    const int64_t cylinder = f.firstLink(0);
    Part detail;
    if (cylinder) {
        // The cylinder's own line, not the unpacked record: fields may be that record.
        const QByteArray ks = db.peekValue(cylinder, QByteArrayLiteral("ks"));
        joined(detail, db.getCachedName(cylinder), " : ", systemNameOf(db, systemNumber(ks)));
    }
    put(text, db.getCachedName(id), viewOf(detail), style);
}

// A key's name with its number and one more field.
template <typename Source, typename Detail>
void keyWith(QByteArray& text, const Source& source, QByteArrayView key, char style, Detail&& detailOf)
{
    RecordFields<3> f(source, {"n", "n2", key});
    Part name;
    // detailOf may return a view into f or a byte array of its own. Such a temporary lives until
    // the end of this full expression, so put can still read it; keeping only a view of it in a
    // variable before the call would leave that view dangling.
    put(text, nameWithSuffix(name, f.decoded(0), f.decoded(1)), detailOf(f.decoded(2)), style);
}

template <typename Source>
void keyWithSystemOf(TMiniDB& db, QByteArray& text, int64_t, const Source& source, char style)
{
    keyWith(text, source, "ks", style, [&](QByteArrayView ks) { return systemNameOf(db, systemNumber(ks)); });
}

template <typename Source>
void keyWithLockingCodeOf(TMiniDB&, QByteArray& text, int64_t, const Source& source, char style)
{
    keyWith(text, source, "k603", style, [](QByteArrayView v) { return v; });
}

template <typename Source> void keyWithAreaOf(TMiniDB&, QByteArray& text, int64_t, const Source& source, char style)
{
    keyWith(text, source, "area", style, [](QByteArrayView v) { return v; });
}

template <typename Source>
void personWithDepartmentOf(TMiniDB&, QByteArray& text, int64_t, const Source& source, char style)
{
    RecordFields<3> f(source, {"n", "Abt", "Nr"});
    Part detail;
    personWith(text, f.decoded(0), joined(detail, f.decoded(1), "/", f.decoded(2)), style);
}

template <typename Source>
void personWithCompanyOf(TMiniDB&, QByteArray& text, int64_t, const Source& source, char style)
{
    RecordFields<2> f(source, {"n", "Firm"});
    personWith(text, f.decoded(0), f.decoded(1), style);
}

// The style is ignored: department, name and number keep their punctuation whatever the caller
// asks for. personByNumberOf does the same with department and number swapped.
template <typename Source> void personByDepartmentOf(TMiniDB&, QByteArray& text, int64_t, const Source& source, char)
{
    RecordFields<3> f(source, {"n", "Abt", "Nr"});
    personLeading(text, f.decoded(0), f.decoded(1), f.decoded(2));
}

template <typename Source> void personByNumberOf(TMiniDB&, QByteArray& text, int64_t, const Source& source, char)
{
    RecordFields<3> f(source, {"n", "Abt", "Nr"});
    personLeading(text, f.decoded(0), f.decoded(2), f.decoded(1));
}

using LineFormatterFn = void (*)(TMiniDB& db, QByteArray& text, int64_t id, const QByteArray& line, char style);

} // namespace

// ---------------------------------------------------------------- formatters

QByteArray nameWithNumber(const TQStringList& fields)
{
    QByteArray text;
    nameWithNumberOf(text, fields);
    return text;
}

// The QString counterpart of systemNameOf, with the same bounds; it reads the table directly and
// needs no conversion for the named systems.
QString lockingSystemNameForDisplay(const TMiniDB& db, int32_t ks)
{
    if (ks >= 1 && ks <= MaxNamedLockingSystem)
        return LockingSystemNames[static_cast<std::size_t>(ks)];
    if (ks > 1001)
        return QString::fromUtf8(db.getCachedName(ks - 1001));
    return {};
}

// The templates live in the unnamed namespace, so each gets a plain function that other units can
// call and pass on. Its address is also what bindFormatter looks up in AllForms.
#define MORVEK_FORMATTER(name)                                                                                         \
    void name(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style)                       \
    {                                                                                                                  \
        name##Of(db, text, id, fields, style);                                                                         \
    }
MORVEK_FORMATTER(recordWithSystem)
MORVEK_FORMATTER(doorWithPlace)
MORVEK_FORMATTER(recordWithLockingCode)
MORVEK_FORMATTER(doorTextWithCylinder)
MORVEK_FORMATTER(keyWithCylinder)
MORVEK_FORMATTER(keyWithSystem)
MORVEK_FORMATTER(keyWithLockingCode)
MORVEK_FORMATTER(keyWithArea)
MORVEK_FORMATTER(personWithDepartment)
MORVEK_FORMATTER(personWithCompany)
MORVEK_FORMATTER(personByDepartment)
MORVEK_FORMATTER(personByNumber)
#undef MORVEK_FORMATTER

namespace {
// A record of a building's own system reads that building's name.
int64_t systemBuilding(const QByteArray& line)
{
    // Returns the id whose name systemNameOf would read for this line: 4 for ks 1005, and 0 for a
    // named system, which depends on no building.
    RecordFields<1> f(line, {"ks"});
    const int32_t ks = systemNumber(f.decoded(0));
    return ks > 1001 ? static_cast<int64_t>(ks - 1001) : int64_t{0};
}
// A door reads its building's name.
int64_t doorBuilding(const QByteArray& line)
{
    // Has to follow the same link as doorWithPlaceOf, the first id in l2.
    return RecordFields<1>(line, {"l2"}).firstLink(0);
}
// For texts made from the record's own fields alone, such as those of persons and of keys shown by
// locking code or area.
int64_t noDependency(const QByteArray&)
{
    return 0;
}

// Each formatter's form over the stored line.
struct FormatterForms
{
    DisplayFormatterFn fields;
    LineFormatterFn line;
};
#define MORVEK_FORMS(name)                                                                                             \
    {                                                                                                                  \
        name, name##Of<QByteArray>                                                                                     \
    }
// A new formatter needs an entry here to be used on stored lines. Without one bindFormatter still
// accepts it, but hands the store only the form that reads unpacked fields.
const FormatterForms AllForms[] = {
    MORVEK_FORMS(recordWithSystem),     MORVEK_FORMS(doorWithPlace),      MORVEK_FORMS(recordWithLockingCode),
    MORVEK_FORMS(doorTextWithCylinder), MORVEK_FORMS(keyWithCylinder),    MORVEK_FORMS(keyWithSystem),
    MORVEK_FORMS(keyWithLockingCode),   MORVEK_FORMS(keyWithArea),        MORVEK_FORMS(personWithDepartment),
    MORVEK_FORMS(personWithCompany),    MORVEK_FORMS(personByDepartment), MORVEK_FORMS(personByNumber),
};
#undef MORVEK_FORMS
} // namespace

// The result holds a reference to db and must not be used after the store is gone.
TMiniDB::DisplayFormatter bindFormatter(TMiniDB& db, DisplayFormatterFn fn)
{
    TMiniDB::DisplayFormatter::FromFields fromFields = [&db, fn](QByteArray& text, int64_t id,
                                                                 const TQStringList& fields,
                                                                 char style) { fn(db, text, id, fields, style); };
    // The function's address serves as the key. On a match the store gets both forms; otherwise
    // the loop runs out and only the field form is returned.
    for (const FormatterForms& forms : AllForms)
        if (forms.fields == fn)
            return {std::move(fromFields),
                    [&db, line = forms.line](QByteArray& text, int64_t id, const QByteArray& stored, char style) {
                        line(db, text, id, stored, style);
                    }};
    return fromFields;
}

void registerDefaultFormatters(TMiniDB& db)
{
    // Both forms go through nameWithNumberOf, so a list name does not depend on where the record
    // was read from.
    const TMiniDB::NameFormatter withNumber{
        [](QByteArray& text, int64_t, const TQStringList& fields) { nameWithNumberOf(text, fields); },
        [](QByteArray& text, int64_t, const QByteArray& line) { nameWithNumberOf(text, line); }};
    for (int recordClass : {2, 4, 6, 14})
        db.setNameFormatter(recordClass, withNumber);
    // These read the record's own fields, the names of the locking systems (all display texts are made
    // afresh when those change) and at most the name of one building, so the store may make them when first
    // asked for.
    db.registerDisplayTextFunc(RecordClass::Door, bindFormatter(db, doorWithPlace), doorBuilding);
    // Goes through registerKeyFormatter, so that the start view 0 and a later return to it set the
    // same formatter and dependency.
    registerKeyFormatter(db, 0);
    db.registerDisplayTextFunc(RecordClass::Person, bindFormatter(db, personWithDepartment), noDependency);
    db.registerDisplayTextFunc(RecordClass::Cylinder, bindFormatter(db, recordWithSystem), systemBuilding);
    db.registerDisplayTextFunc(RecordClass::Group, bindFormatter(db, recordWithSystem), systemBuilding);
}

// The dependency is saved in the initializer list because the body replaces it together with the
// formatter; read any later, it would already be doorBuilding.
TDoorTextsWithBuilding::TDoorTextsWithBuilding(TMiniDB& db)
    : m_db(db), m_dependency(db.displayTextDependency(RecordClass::Door))
{
    // setDisplayTextFunc hands back the formatter it replaces, which is kept for the destructor.
    m_formatter = db.setDisplayTextFunc(RecordClass::Door, bindFormatter(db, doorWithPlace), doorBuilding);
}

// Puts back the saved pair, also over a door formatter that was set in the meantime. Nested
// objects therefore have to end in reverse order of their creation, and the store must outlive
// them.
TDoorTextsWithBuilding::~TDoorTextsWithBuilding()
{
    m_db.setDisplayTextFunc(RecordClass::Door, std::move(m_formatter), std::move(m_dependency));
}

void registerKeyFormatter(TMiniDB& db, int view)
{
    // Any view other than 1 and 2 falls through to the locking system. Only that text can show a
    // building's name, so only it is registered with systemBuilding.
    if (view == 1 || view == 2) {
        db.registerDisplayTextFunc(RecordClass::Key, bindFormatter(db, view == 1 ? keyWithLockingCode : keyWithArea),
                                   noDependency);
        return;
    }
    db.registerDisplayTextFunc(RecordClass::Key, bindFormatter(db, keyWithSystem), systemBuilding);
}

// ---------------------------------------------------------------- text utilities

QString appendDetail(const QString& name, const QString& detail, char style)
{
    if (detail.isEmpty() || style == 0)
        return name;
    if (style == '(')
        return name + QStringLiteral("  (") + detail + QLatin1Char(')');
    if (style == '[')
        return name + QStringLiteral("  [") + detail + QLatin1Char(']');
    return name + QLatin1Char(style) + detail;
}

// Matches nameWithSuffix, and splitBracketSuffix relies on exactly this blank and these brackets.
QString appendBracketed(const QString& text, const QString& suffix)
{
    if (text.isEmpty() || suffix.isEmpty())
        return text;
    return text + QStringLiteral(" [") + suffix + QLatin1Char(']');
}

void splitBracketSuffix(QString& text, QString& suffix)
{
    suffix.clear();
    if (text.size() < 3 || !text.endsWith(QLatin1Char(']')))
        return;
    // The last " [" is taken, so "A [b] [c]" splits into "A [b]" and "c". For "Name [X]" the
    // search starts at 6 and finds 4; the suffix is the one character from 6, and the text becomes
    // the first four.
    const qsizetype open = text.lastIndexOf(QStringLiteral(" ["), text.size() - 2);
    if (open < 0)
        return;
    suffix = text.mid(open + 2, text.size() - 1 - (open + 2));
    text = BasicsUnit::trimRightW(text.left(open));
}

QString formatDateTimeText(const QString& text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    const QString datePart = blank < 0 ? text : text.left(blank);
    const QString timePart = blank < 0 ? QString() : BasicsUnit::trimBlanks(text.mid(blank + 1, 20));
    // Text without a readable date goes back as it came, so the function can also be given free
    // text.
    const YmdDate date = ParamsUnit::parseDateText(datePart, true, false);
    if (date == 0)
        return text;
    QString shown;
    ParamsUnit::formatYmd(shown, date);
    if (timePart.isEmpty())
        return shown;
    // Seconds are not shown: the time is read up to the minutes.
    static const QRegularExpression separators(QStringLiteral("[:.,]"));
    QString hoursMinutes = timePart;
    // "12:34:56" has separators at 2 and 5 and is cut to "12:34"; "12:34" has no second one and
    // stays whole.
    const qsizetype first = timePart.indexOf(separators);
    if (first >= 0) {
        const qsizetype second = timePart.indexOf(separators, first + 1);
        if (second >= 0)
            hoursMinutes.truncate(second);
    }
    int hour = 0;
    int minute = 0;
    // A time that cannot be read returns the whole original text, not the date alone, so nothing
    // stored is hidden from the user.
    if (!ParamsUnit::parseTimeText(hoursMinutes, hour, minute))
        return text;
    return shown + QLatin1Char(' ') + ParamsUnit::twoDigits(hour) + QLatin1Char(':') + ParamsUnit::twoDigits(minute);
}

QString brTextToCommaText(const QString& text, bool dropTrailingEmpty)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QStringLiteral("<BR>"), Qt::KeepEmptyParts, Qt::CaseInsensitive);
    // A <BR> at the end closes the last line and does not open another: "a<BR>" is one line. Only
    // one empty entry goes here, so "a<BR><BR>" keeps an empty second line.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    // Lines of blanks count as empty here. The loop stops at the last line with content, so empty
    // lines between others stay.
    if (dropTrailingEmpty)
        while (!lines.isEmpty() && !BasicsUnit::isNotBlank(lines.last()))
            lines.removeLast();
    return lines.isEmpty() ? QString() : BasicsUnit::toCommaText(lines);
}

void replaceAllText(QString& text, const QString& oldText, const QString& newText)
{
    // A replacement that holds the searched text would be found again without end.
    if (oldText.isEmpty() || newText.contains(oldText))
        return;
    qsizetype at;
    // Each search starts again at the beginning, so a match formed by a replacement is found as
    // well: with "ab" replaced by "b", "aab" becomes "ab" and then "b". A single pass would stop
    // at "ab".
    while ((at = text.indexOf(oldText)) >= 0)
        text.replace(at, oldText.size(), newText);
}

QString makeSafeIdentifier(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Blanks and control characters vanish without a trace, while other ASCII signs turn into
        // dots: "Nr 5/a" becomes "Nr5.a". Different texts can end up the same, as "a-b" and "a/b"
        // do, so the result is no unique key.
        if (u < 33)
            continue;
        const bool keep = u > 127 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        out += keep ? c : QLatin1Char('.');
    }
    return out;
}

// Entries that are not positive numbers are passed over, so "12;;x;-3;7" adds 12 and 7. This
// differs from firstLink, which gives up if the first entry is unusable.
void parseIdList(const QByteArray& text, TItemList& list)
{
    list.clear();
    for (const QByteArray& item : text.split(';')) {
        bool ok = false;
        const int64_t id = item.toLongLong(&ok);
        if (ok && id > 0)
            list.add(id);
    }
}

// Runs from 0 to 86399, with 01:02:03 giving 3723, and starts over at midnight UTC; a difference
// taken across midnight is negative.
int secondsOfDayUtc()
{
    const QTime t = ParamsUnit::nowUtc().time();
    return t.hour() * 3600 + t.minute() * 60 + t.second();
}

// Replaces the opener set before; an empty function switches opening off again.
void setInternetLinkOpener(std::function<void(const QString& url)> opener)
{
    linkOpener() = std::move(opener);
}

void openOnlineInstructions()
{
    // The test is needed because calling an empty std::function throws.
    if (linkOpener())
        linkOpener()(LngUnit::lngTextById(281));
}

} // namespace UnitMorvek100
