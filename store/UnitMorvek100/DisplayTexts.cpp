#include "store/UnitMorvek100/DisplayTexts.h"

#include "foundation/BasicsUnit.h"
#include "foundation/ItemListUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QDateTime>
#include <QRegularExpression>

namespace UnitMorvek100 {

namespace {

constexpr char Tab = '\t';

QString field(const TQStringList& fields, const char* key)
{
    return QString::fromUtf8(MiniDBUnit::decodeStoredValue(fields.getValue(QByteArray(key))));
}

int64_t firstLinkOfText(const QByteArray& text)
{
    const qsizetype semi = text.indexOf(';');
    bool ok = false;
    const int64_t id = (semi < 0 ? text : text.left(semi)).toLongLong(&ok);
    return ok && id > 0 ? id : 0;
}

int64_t firstLink(const TQStringList& fields, int linkClass)
{
    return firstLinkOfText(fields.getValue('l' + QByteArray::number(linkClass)));
}

int32_t systemNumber(const QByteArray& text)
{
    bool ok = false;
    const int32_t n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

QString systemNameOf(const TMiniDB& db, int32_t ks)
{
    return ks > 0 ? lockingSystemNameForDisplay(db, ks) : QString();
}

QString cachedName(const TMiniDB& db, int64_t id)
{
    return QString::fromUtf8(db.getCachedName(id));
}

void put(QByteArray& text, const QString& name, const QString& detail, char style)
{
    text = appendDetail(name, detail, style).toUtf8();
}

// "Abt/Nr"-style detail: both with the separator, or whichever is set.
QString joined(const QString& a, const QString& sep, const QString& b)
{
    if (a.isEmpty())
        return b;
    return b.isEmpty() ? a : a + sep + b;
}

void personWith(QByteArray& text, const QString& name, const QString& detail, char style)
{
    if (detail.isEmpty())
        text = name.toUtf8();
    else if (style == Tab)
        text = (name + QLatin1Char(Tab) + detail).toUtf8();
    else
        text = (name + QStringLiteral(" (") + detail + QLatin1Char(')')).toUtf8();
}

// "Lead: name (trail)"; empty without a name.
void personLeading(QByteArray& text, const QString& name, const QString& lead, const QString& trail)
{
    if (name.isEmpty()) {
        text.clear();
        return;
    }
    QString out = lead.isEmpty() ? name : lead + QStringLiteral(": ") + name;
    if (!trail.isEmpty())
        out += QStringLiteral(" (") + trail + QLatin1Char(')');
    text = out.toUtf8();
}

std::function<void(const QString&)>& linkOpener()
{
    static std::function<void(const QString&)> opener;
    return opener;
}

} // namespace

// ---------------------------------------------------------------- formatters

QByteArray nameWithNumber(const TQStringList& fields)
{
    const QString name = field(fields, "n");
    return appendBracketed(name, field(fields, "n2")).toUtf8();
}

QString lockingSystemNameForDisplay(const TMiniDB& db, int32_t ks)
{
    if (ks >= 1 && ks <= MaxNamedLockingSystem)
        return LockingSystemNames[static_cast<std::size_t>(ks)];
    if (ks > 1001)
        return cachedName(db, ks - 1001);
    return {};
}

void recordWithSystem(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style)
{
    put(text, cachedName(db, id),
        systemNameOf(db, systemNumber(MiniDBUnit::decodeStoredValue(fields.getValue(QByteArrayLiteral("ks"))))), style);
}

void doorWithPlace(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style)
{
    const QString floor = field(fields, "flr");
    const int64_t building = firstLink(fields, 2);
    const QString buildingName = building ? cachedName(db, building) : QString();
    put(text, cachedName(db, id), joined(floor, QStringLiteral(" / "), buildingName), style);
}

void recordWithLockingCode(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style)
{
    put(text, cachedName(db, id), field(fields, "k603"), style);
}

void doorTextWithCylinder(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style)
{
    const int64_t cylinder = firstLink(fields, 6);
    QString detail;
    if (cylinder) {
        const QString system = systemNameOf(db, systemNumber(db.peekValue(cylinder, QByteArrayLiteral("ks"))));
        detail = cachedName(db, cylinder) + QStringLiteral(" : ") + system;
    }
    put(text, cachedName(db, id), detail, style);
}

void keyWithCylinder(TMiniDB& db, QByteArray& text, int64_t id, const TQStringList& fields, char style)
{
    const QString name = cachedName(db, id);
    const int64_t cylinder = firstLink(fields, 6);
    QString detail;
    if (cylinder) {
        // The cylinder's own line, not the unpacked record: fields may be that record.
        const QString system = systemNameOf(db, systemNumber(db.peekValue(cylinder, QByteArrayLiteral("ks"))));
        detail = joined(cachedName(db, cylinder), QStringLiteral(" : "), system);
    }
    put(text, name, detail, style);
}

void keyWithSystem(TMiniDB& db, QByteArray& text, int64_t, const TQStringList& fields, char style)
{
    put(text, QString::fromUtf8(nameWithNumber(fields)),
        systemNameOf(db, systemNumber(MiniDBUnit::decodeStoredValue(fields.getValue(QByteArrayLiteral("ks"))))), style);
}

void keyWithLockingCode(TMiniDB&, QByteArray& text, int64_t, const TQStringList& fields, char style)
{
    put(text, QString::fromUtf8(nameWithNumber(fields)), field(fields, "k603"), style);
}

void keyWithArea(TMiniDB&, QByteArray& text, int64_t, const TQStringList& fields, char style)
{
    put(text, QString::fromUtf8(nameWithNumber(fields)), field(fields, "area"), style);
}

void personWithDepartment(TMiniDB&, QByteArray& text, int64_t, const TQStringList& fields, char style)
{
    personWith(text, field(fields, "n"), joined(field(fields, "Abt"), QStringLiteral("/"), field(fields, "Nr")), style);
}

void personWithCompany(TMiniDB&, QByteArray& text, int64_t, const TQStringList& fields, char style)
{
    personWith(text, field(fields, "n"), field(fields, "Firm"), style);
}

void personByDepartment(TMiniDB&, QByteArray& text, int64_t, const TQStringList& fields, char)
{
    personLeading(text, field(fields, "n"), field(fields, "Abt"), field(fields, "Nr"));
}

void personByNumber(TMiniDB&, QByteArray& text, int64_t, const TQStringList& fields, char)
{
    personLeading(text, field(fields, "n"), field(fields, "Nr"), field(fields, "Abt"));
}

namespace {
// A record of a building's own system reads that building's name.
int64_t systemBuilding(const QByteArray& line)
{
    const int32_t ks = systemNumber(MiniDBUnit::decodeStoredValue(TMiniDB::lineValue(line, QByteArrayLiteral("ks"))));
    return ks > 1001 ? static_cast<int64_t>(ks - 1001) : int64_t{0};
}
int64_t noDependency(const QByteArray&)
{
    return 0;
}
} // namespace

TMiniDB::DisplayFormatter bindFormatter(TMiniDB& db, DisplayFormatterFn fn)
{
    return [&db, fn](QByteArray& text, int64_t id, const TQStringList& fields, char style) {
        fn(db, text, id, fields, style);
    };
}

void registerDefaultFormatters(TMiniDB& db)
{
    const TMiniDB::NameFormatter withNumber = [](QByteArray& text, int64_t, const TQStringList& fields) {
        text = nameWithNumber(fields);
    };
    for (int recordClass : {2, 4, 6, 14})
        db.setNameFormatter(recordClass, withNumber);
    // These read the record's own fields, the names of the locking systems (all display texts are made
    // afresh when those change) and at most the name of one building, so the store may make them when first
    // asked for.
    const TMiniDB::DisplayDependency building = [](const QByteArray& line) {
        return firstLinkOfText(TMiniDB::lineValue(line, QByteArrayLiteral("l2")));
    };
    db.registerDisplayTextFunc(3, bindFormatter(db, doorWithPlace), building);
    registerKeyFormatter(db, 0);
    db.registerDisplayTextFunc(5, bindFormatter(db, personWithDepartment), noDependency);
    db.registerDisplayTextFunc(6, bindFormatter(db, recordWithSystem), systemBuilding);
    db.registerDisplayTextFunc(7, bindFormatter(db, recordWithSystem), systemBuilding);
}

void registerKeyFormatter(TMiniDB& db, int view)
{
    if (view == 1 || view == 2) {
        db.registerDisplayTextFunc(4, bindFormatter(db, view == 1 ? keyWithLockingCode : keyWithArea), noDependency);
        return;
    }
    db.registerDisplayTextFunc(4, bindFormatter(db, keyWithSystem), systemBuilding);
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
    const qsizetype first = timePart.indexOf(separators);
    if (first >= 0) {
        const qsizetype second = timePart.indexOf(separators, first + 1);
        if (second >= 0)
            hoursMinutes.truncate(second);
    }
    int hour = 0;
    int minute = 0;
    if (!ParamsUnit::parseTimeText(hoursMinutes, hour, minute))
        return text;
    return shown + QLatin1Char(' ') + ParamsUnit::twoDigits(hour) + QLatin1Char(':') + ParamsUnit::twoDigits(minute);
}

QString brTextToCommaText(const QString& text, bool dropTrailingEmpty)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QStringLiteral("<BR>"), Qt::KeepEmptyParts, Qt::CaseInsensitive);
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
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
    while ((at = text.indexOf(oldText)) >= 0)
        text.replace(at, oldText.size(), newText);
}

QString makeSafeIdentifier(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 33)
            continue;
        const bool keep = u > 127 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        out += keep ? c : QLatin1Char('.');
    }
    return out;
}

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

int secondsOfDayUtc()
{
    const QTime t = ParamsUnit::nowUtc().time();
    return t.hour() * 3600 + t.minute() * 60 + t.second();
}

void setInternetLinkOpener(std::function<void(const QString& url)> opener)
{
    linkOpener() = std::move(opener);
}

void openOnlineInstructions()
{
    if (linkOpener())
        linkOpener()(LngUnit::lngTextById(281));
}

} // namespace UnitMorvek100
