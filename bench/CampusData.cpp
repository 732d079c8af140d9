#include "bench/CampusData.h"

#include "foundation/BasicsUnit.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"

#include <QDate>
#include <QList>
#include <QStringList>

namespace CampusData {

namespace {

const QStringList LastNames = {
    QStringLiteral("Müller"),   QStringLiteral("Schmidt"),  QStringLiteral("Schneider"), QStringLiteral("Fischer"),
    QStringLiteral("Weber"),    QStringLiteral("Meyer"),    QStringLiteral("Wagner"),    QStringLiteral("Becker"),
    QStringLiteral("Schulz"),   QStringLiteral("Hoffmann"), QStringLiteral("Schäfer"),   QStringLiteral("Koch"),
    QStringLiteral("Bauer"),    QStringLiteral("Richter"),  QStringLiteral("Klein"),     QStringLiteral("Wolf"),
    QStringLiteral("Schröder"), QStringLiteral("Neumann"),  QStringLiteral("Schwarz"),   QStringLiteral("Zimmermann"),
    QStringLiteral("Braun"),    QStringLiteral("Krüger"),   QStringLiteral("Hofmann"),   QStringLiteral("Hartmann"),
    QStringLiteral("Lange"),    QStringLiteral("Öztürk"),   QStringLiteral("Yılmaz"),    QStringLiteral("Kaya"),
    QStringLiteral("Demir"),    QStringLiteral("Çelik"),    QStringLiteral("Ückert"),    QStringLiteral("Nowak"),
    QStringLiteral("Kowalski"), QStringLiteral("Ivanova"),  QStringLiteral("Rossi"),     QStringLiteral("Nguyen"),
    QStringLiteral("García"),   QStringLiteral("Dubois"),   QStringLiteral("Åberg"),     QStringLiteral("Zeller")};
const QStringList FirstNames = {
    QStringLiteral("Anna"),   QStringLiteral("Ben"),     QStringLiteral("Björn"),      QStringLiteral("Bärbel"),
    QStringLiteral("Clara"),  QStringLiteral("David"),   QStringLiteral("Elif"),       QStringLiteral("Emre"),
    QStringLiteral("Finn"),   QStringLiteral("Greta"),   QStringLiteral("Hans"),       QStringLiteral("Ida"),
    QStringLiteral("Jonas"),  QStringLiteral("Käthe"),   QStringLiteral("Konstantin"), QStringLiteral("Lena"),
    QStringLiteral("Mehmet"), QStringLiteral("Nora"),    QStringLiteral("Ole"),        QStringLiteral("Paula"),
    QStringLiteral("Quirin"), QStringLiteral("Rüdiger"), QStringLiteral("Sophie"),     QStringLiteral("Till"),
    QStringLiteral("Ursula"), QStringLiteral("Vanessa"), QStringLiteral("Wiebke"),     QStringLiteral("Zoë")};
const QStringList Departments = {
    QStringLiteral("Physik"),          QStringLiteral("Chemie"),     QStringLiteral("Biologie"),
    QStringLiteral("Informatik"),      QStringLiteral("Mathematik"), QStringLiteral("Geschichte"),
    QStringLiteral("Philosophie"),     QStringLiteral("Medizin"),    QStringLiteral("Rechtswissenschaft"),
    QStringLiteral("Wirtschaft"),      QStringLiteral("Bibliothek"), QStringLiteral("Verwaltung"),
    QStringLiteral("Haustechnik"),     QStringLiteral("Sport"),      QStringLiteral("Musik"),
    QStringLiteral("Studierendenwerk")};

// A small deterministic mix, so the data does not depend on a library's random generator.
uint32_t mix(uint64_t v)
{
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    v *= 0xc4ceb9fe1a85ec53ULL;
    v ^= v >> 33;
    return static_cast<uint32_t>(v);
}

QByteArray num(int64_t v)
{
    return QByteArray::number(static_cast<qlonglong>(v));
}

QByteArray field(const char* key, const QString& value)
{
    return key + QByteArray("=") + MiniDBUnit::encodeStoredValue(value);
}

QByteArray rawField(const char* key, const QByteArray& value)
{
    return key + QByteArray("=") + value;
}

int scaled(int n, int total, int part)
{
    return static_cast<int>(static_cast<int64_t>(n) * part / total);
}

// The holder entries of the keys: entry e goes to key e % keys and to an active person spread over all of them.
struct THolding
{
    int64_t key = 0;
    int64_t person = 0;
    bool due = false;
};

QList<THolding> holdingsOf(const TShape& s)
{
    QList<THolding> out;
    out.reserve(s.holderEntries);
    for (int e = 0; e < s.holderEntries; ++e) {
        THolding h;
        h.key = s.firstKey + e % s.keys;
        h.person = s.firstPerson + mix(static_cast<uint64_t>(e) * 7 + 1) % static_cast<uint32_t>(s.activePersons);
        // Exactly dueEntries of them, spread evenly.
        h.due = static_cast<int64_t>(e) * s.dueEntries / s.holderEntries !=
                static_cast<int64_t>(e + 1) * s.dueEntries / s.holderEntries;
        out.append(h);
    }
    return out;
}

QString dateOf(int year, int dayOfYear)
{
    return QDate(year, 1, 1).addDays(dayOfYear % 360).toString(Qt::ISODate);
}

} // namespace

QString lastNameOf(int64_t personIndex)
{
    return LastNames.at(static_cast<qsizetype>(mix(static_cast<uint64_t>(personIndex) * 3 + 11) % LastNames.size()));
}

QString keyNameOf(int64_t k)
{
    return QStringLiteral("%1 %2.%3").arg(QChar(char16_t(u'A' + k % 20))).arg(k / 20 % 50).arg(k % 997);
}

TShape shapeOf(int records)
{
    constexpr int Total = 150000;
    TShape s;
    s.records = records;
    s.activePersons = scaled(records, Total, 55000);
    s.formerPersons = scaled(records, Total, 38000);
    s.keys = scaled(records, Total, 25000);
    s.doors = scaled(records, Total, 15000);
    s.cylinders = scaled(records, Total, 8000);
    s.buildings = std::max(2, scaled(records, Total, 150));
    s.holderEntries = scaled(records, Total, 75000);
    s.dueEntries = scaled(records, Total, 13600);
    s.historyLines = scaled(records, Total, 188000);
    constexpr int Users = 6, Cabinets = 3;
    s.groups =
        records - Users - Cabinets - s.buildings - s.doors - s.cylinders - s.keys - s.activePersons - s.formerPersons;
    int64_t next = 1;
    const auto take = [&next](int64_t& first, int n) {
        first = next;
        next += n;
    };
    take(s.firstUser, Users);
    take(s.firstCabinet, Cabinets);
    take(s.firstBuilding, s.buildings);
    take(s.firstDoor, s.doors);
    take(s.firstCylinder, s.cylinders);
    take(s.firstKey, s.keys);
    take(s.firstPerson, s.activePersons);
    take(s.firstFormer, s.formerPersons);
    take(s.firstGroup, s.groups);
    return s;
}

QByteArray makeDataFile(const TShape& s)
{
    const QList<THolding> holdings = holdingsOf(s);
    // Each key's holder field and each person's key links.
    QList<QByteArrayList> ownOfKey(s.keys), keysOfPerson(s.activePersons);
    for (qsizetype e = 0; e < holdings.size(); ++e) {
        const THolding& h = holdings[e];
        const QString deadline = h.due ? dateOf(2024, static_cast<int>(e)) : dateOf(2099, static_cast<int>(e));
        const QString entry = QStringLiteral("E%1=1|%2|%3|||||08:15|%4|{7A1C%5-0000-4000-8000-000000000000}")
                                  .arg(h.person)
                                  .arg(dateOf(2024, static_cast<int>(e / 3)))
                                  .arg(deadline)
                                  .arg(s.firstCabinet + e % 3)
                                  .arg(e, 4, 16, QLatin1Char('0'));
        ownOfKey[static_cast<qsizetype>(h.key - s.firstKey)].append(entry.toUtf8());
        QByteArrayList& links = keysOfPerson[static_cast<qsizetype>(h.person - s.firstPerson)];
        if (!links.contains(num(h.key)))
            links.append(num(h.key));
    }
    QByteArray out;
    out.reserve(static_cast<qsizetype>(s.records) * 190);
    const auto line = [&out](const QList<QByteArray>& fields) {
        out += BasicsUnit::toCommaTextBytes(fields);
        out += "\r\n";
    };
    out +=
        QByteArray(1, '\x01') + "\r\nLastID=" + num(s.records) + "\r\nFileTitle=\r\nAppName=Morvek\r\nAppOptions=\r\n";
    const QByteArray created = field("cd", QStringLiteral("2023-09-01 08:00:00"));
    const auto head = [&](int64_t id, int cls) {
        return QList<QByteArray>{"i=" + num(id), "c=" + num(cls), created, "cu=1"};
    };
    for (int u = 0; u < 6; ++u) {
        auto f = head(s.firstUser + u, 1);
        f << field("n", u == 0 ? QStringLiteral("Admin") : QStringLiteral("Pforte %1").arg(u));
        line(f);
    }
    for (int c = 0; c < 3; ++c) {
        auto f = head(s.firstCabinet + c, 8);
        f << field("n", QStringLiteral("Schlüsselschrank %1").arg(QChar(u'A' + c)));
        line(f);
    }
    for (int b = 0; b < s.buildings; ++b) {
        auto f = head(s.firstBuilding + b, 2);
        f << field("n", QStringLiteral("Gebäude %1%2").arg(QChar(u'A' + b % 26)).arg(b / 26 + 1));
        QByteArrayList doors;
        for (int d = b; d < s.doors; d += s.buildings)
            doors << num(s.firstDoor + d);
        f << rawField("l3", doors.join(';'));
        line(f);
    }
    for (int d = 0; d < s.doors; ++d) {
        const int64_t id = s.firstDoor + d;
        const int b = d % s.buildings;
        auto f = head(id, 3);
        f << field("n", QStringLiteral("Raum %1.%2").arg(d % 5).arg(d / 5 % 400 + 1, 3, 10, QLatin1Char('0')))
          << field("flr", QStringLiteral("%1. OG").arg(d % 5)) << rawField("l2", num(s.firstBuilding + b));
        if (d < s.cylinders)
            f << rawField("l6", num(s.firstCylinder + d));
        f << rawField("l4", num(s.firstKey + d % s.keys));
        line(f);
    }
    for (int c = 0; c < s.cylinders; ++c) {
        auto f = head(s.firstCylinder + c, 6);
        f << field("n", QStringLiteral("Zylinder %1").arg(c + 1)) << field("ks", QStringLiteral("3"))
          << rawField("l3", num(s.firstDoor + c)) << rawField("l4", num(s.firstKey + c % s.keys));
        line(f);
    }
    for (int k = 0; k < s.keys; ++k) {
        const int64_t id = s.firstKey + k;
        const QByteArrayList& own = ownOfKey[k];
        auto f = head(id, 4);
        f << field("n", keyNameOf(k)) << field("ks", QStringLiteral("3"))
          << field("total", QString::number(own.size() + 2)) << field("cnt", QStringLiteral("2"))
          << field("area", Departments.at(k % Departments.size())) << field("kt", QString::number(k % 4));
        if (!own.isEmpty())
            f << field("own", QString::fromUtf8(own.join(';')));
        QByteArrayList doors;
        for (int d = k; d < s.doors; d += s.keys)
            doors << num(s.firstDoor + d);
        if (!doors.isEmpty())
            f << rawField("l3", doors.join(';'));
        QByteArrayList persons;
        for (const QByteArray& entry : own) {
            const QByteArray person = entry.mid(1, entry.indexOf('=') - 1);
            if (!persons.contains(person))
                persons << person;
        }
        if (!persons.isEmpty())
            f << rawField("l5", persons.join(';'));
        line(f);
    }
    for (int p = 0; p < s.activePersons + s.formerPersons; ++p) {
        const bool former = p >= s.activePersons;
        const int64_t id = s.firstPerson + p;
        auto f = head(id, 5);
        f << field("n", lastNameOf(p))
          << field("n2",
                   FirstNames.at(static_cast<qsizetype>(mix(static_cast<uint64_t>(p) * 5 + 3) % FirstNames.size())))
          << field("Abt",
                   Departments.at(static_cast<qsizetype>(mix(static_cast<uint64_t>(p) + 77) % Departments.size())))
          << field("Nr", QString::number(100000 + p));
        // Students leave after their studies; some of those who hold keys leave this year.
        if (former)
            f << field("Out", dateOf(2023, p));
        else if (p % 97 == 0)
            f << field("Out", dateOf(2099, p));
        if (!former && !keysOfPerson[p].isEmpty())
            f << rawField("l4", keysOfPerson[p].join(';'));
        if (former)
            f << "v=0";
        line(f);
    }
    for (int g = 0; g < s.groups; ++g) {
        auto f = head(s.firstGroup + g, 7);
        f << field("n", QStringLiteral("Gruppe %1").arg(g + 1))
          << rawField("l4", num(s.firstKey + g % s.keys) + ';' + num(s.firstKey + (g * 7 + 1) % s.keys));
        line(f);
    }
    return out;
}

void writeHistory(TMiniDB& db, const TShape& s)
{
    const int current = QDate::currentDate().year();
    const int perYear = s.historyLines / 3;
    HistoryUnit::historyLogs().hold();
    for (int y = current - 2; y <= current; ++y)
        for (int i = 0; i < perYear; ++i) {
            const uint32_t r = mix(static_cast<uint64_t>(y) * 1000003 + static_cast<uint64_t>(i));
            const int64_t key = s.firstKey + r % static_cast<uint32_t>(s.keys);
            // Handovers pair up: an issue of a key to a person, its return some lines later.
            const int64_t person = s.firstPerson + (r >> 8) % static_cast<uint32_t>(s.activePersons);
            const QByteArray date = QDate(y, 1, 1).addDays(i * 360 / perYear).toString(Qt::ISODate).toUtf8() + " " +
                                    (QByteArray::number(8 + i % 9).rightJustified(2, '0')) + ":15:00";
            if (i % 25 == 24) {
                HistoryUnit::logTotal(4, key, db.getName(key), 2, "2/4");
                continue;
            }
            THistoryTransfer t;
            t.kind = i % 2 == 0 ? 2 : 3;
            t.date = date;
            t.object = HistoryUnit::objectTextOf(key);
            (t.kind == 3 ? t.source : t.target) = HistoryUnit::objectTextOf(person);
            t.count = 1;
            t.stock = "2/4";
            if (i % 7 == 0)
                t.remark = "Praktikum";
            HistoryUnit::logTransfer(t);
        }
    HistoryUnit::historyLogs().release();
    HistoryUnit::historyLogs().flushAll(true, false);
}

} // namespace CampusData
