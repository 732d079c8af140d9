/*
 * Builds a made-up campus key administration of a requested size, as a data file and as history
 * lines. shapeOf comes first: it turns a record count into a number of records for each kind and
 * gives each kind a contiguous range of ids. From that shape makeDataFile derives where doors,
 * cylinders and keys sit (TLayout) and who holds what (THoldings), then writes one comma-text line
 * per record with its links. writeHistory draws keys and persons from the same id ranges, so it
 * needs the shape its database was built from. Choices come from index arithmetic and mix, so no
 * generator state is carried between calls.
 */
#include "bench/CampusData.h"

#include "foundation/BasicsUnit.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <algorithm>

namespace CampusData {

namespace {

// Entries of these lists are picked by a hash or an index modulo the list size, so adding or
// removing one changes the text of nearly every record that draws from the list. The lists are
// filled during static initialization, so initializers in other source files cannot count on them
// yet.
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

// What an office writes into the records beyond their names: addresses, rooms, phones and remarks.
const QStringList Streets = {QStringLiteral("Albertstraße"),          QStringLiteral("Hebelstraße"),
                             QStringLiteral("Stefan-Meier-Straße"),   QStringLiteral("Werthmannstraße"),
                             QStringLiteral("Platz der Universität"), QStringLiteral("Rempartstraße"),
                             QStringLiteral("Hermann-Herder-Straße"), QStringLiteral("Georges-Köhler-Allee"),
                             QStringLiteral("Schänzlestraße"),        QStringLiteral("Tennenbacher Straße"),
                             QStringLiteral("Fahnenbergplatz"),       QStringLiteral("Belfortstraße")};
const QStringList RoomKinds = {
    QStringLiteral("Büro"),        QStringLiteral("Labor"),       QStringLiteral("Seminarraum"),
    QStringLiteral("Hörsaal"),     QStringLiteral("Teeküche"),    QStringLiteral("Lager"),
    QStringLiteral("Technikraum"), QStringLiteral("Sekretariat"), QStringLiteral("Besprechungsraum"),
    QStringLiteral("WC Damen"),    QStringLiteral("WC Herren"),   QStringLiteral("Archiv"),
    QStringLiteral("Werkstatt"),   QStringLiteral("Serverraum"),  QStringLiteral("Kopierraum"),
    QStringLiteral("Bibliothek")};
const QStringList PersonRemarks = {QStringLiteral("Schlüssel nur gegen Vorlage des Dienstausweises"),
                                   QStringLiteral("Vertrag befristet, Verlängerung beantragt"),
                                   QStringLiteral("Hilfskraft, Rückgabe zum Semesterende"),
                                   QStringLiteral("Gastwissenschaftler, Betreuung durch das Sekretariat"),
                                   QStringLiteral("Elternzeit, Schlüssel im Sekretariat hinterlegt"),
                                   QStringLiteral("Zugang auch am Wochenende genehmigt (Dekanat)"),
                                   QStringLiteral("Quittung unterschrieben, Kopie in der Personalakte")};
const QStringList KeyRemarks = {QStringLiteral("Nachbestellung beim Hersteller läuft"),
                                QStringLiteral("Sicherungskarte im Tresor der Verwaltung"),
                                QStringLiteral("Nur mit Genehmigung der Bauabteilung ausgeben"),
                                QStringLiteral("Ein Exemplar im Schlüsseldepot der Pforte"),
                                QStringLiteral("Profil gesperrt, Kopien nur über den Hersteller")};
const QStringList DoorRemarks = {
    QStringLiteral("Fluchttür, Panikfunktion"), QStringLiteral("Brandschutztür, selbstschließend"),
    QStringLiteral("Zutritt nur nach Unterweisung"), QStringLiteral("Zylinder 2025 getauscht"),
    QStringLiteral("Elektronischer Türöffner vorhanden")};
const QStringList CylinderTypes = {QStringLiteral("Doppelzylinder"), QStringLiteral("Halbzylinder"),
                                   QStringLiteral("Knaufzylinder"), QStringLiteral("Hebelzylinder"),
                                   QStringLiteral("Vorhangschloss")};

// A small deterministic mix, so the data does not depend on a library's random generator.
uint32_t mix(uint64_t v)
{
    // These are the finalizer steps of MurmurHash3. Each step is reversible, so different inputs
    // stay different in 64 bits; only the cut to the low 32 bits can make two inputs meet. An
    // input of 0 comes out as 0.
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

// For text and number values: the value goes through encodeStoredValue, the field name stays
// plain.
QByteArray field(const char* key, const QString& value)
{
    return key + QByteArray("=") + MiniDBUnit::encodeStoredValue(value);
}

// For links and ids, which are written as plain digits. Text passed here would reach the file
// unencoded.
QByteArray rawField(const char* key, const QByteArray& value)
{
    return key + QByteArray("=") + value;
}

// Multiplies in 64 bits before dividing, because 150000 * 55136 is about 8.3 billion and does not
// fit a 32-bit int. The division truncates, so small requests can reach 0: scaled(100, 150000,
// 350) is 0, which is why shapeOf sets lower limits.
int scaled(int n, int total, int part)
{
    return static_cast<int>(static_cast<int64_t>(n) * part / total);
}

// The remainder by 360 keeps the date inside the given year, so callers can pass any non-negative
// counter. Day 0 is 1 January, day 359 falls on 26 December (25 in a leap year), and 360 is 1
// January again.
QString dateOf(int year, int dayOfYear)
{
    return QDate(year, 1, 1).addDays(dayOfYear % 360).toString(Qt::ISODate);
}

// Ids 7, 8 and 9 become 7;8;9. An empty list gives an empty value, so callers whose list may be
// empty test it first and leave the field out.
QByteArray idList(const QList<int64_t>& ids)
{
    QByteArrayList out;
    out.reserve(ids.size());
    for (const int64_t id : ids)
        out << num(id);
    return out.join(';');
}

// Doors of the systems of a real campus, the largest first: each system gets areas in this proportion.
constexpr int SystemWeights[] = {5286, 4100, 3500, 2900, 2400, 1900, 1428, 1144};
// Must not exceed the number of SystemWeights: shapeOf caps the systems at this value and TLayout
// indexes the weights up to it, so a larger one would read past the array.
constexpr int SystemCount = 8;
// An area is a run of ten consecutive buildings. shapeOf rounds up, so 1500 buildings give 150
// areas, and 1501 would give 151 with a single building in the last.
constexpr int BuildingsPerArea = 10;

// Gives 2, 3, 4, 2, 3, 4 and so on. shapeOf sums it into the floor count that sizes the id ranges,
// and TLayout sums it again for firstFloorOf. If the two sums differed, floor ids would run into
// the next range.
int floorsOfBuilding(int b)
{
    return 2 + b % 3;
}

// Persons on a key, by its place in the hierarchy: the security service on the general master keys, janitors and
// the staff of an area, a building, a floor on the group keys. Single and spare keys share the rest.
constexpr int HoldersOfAreaKey = 24;
constexpr int HoldersOfBuildingKey = 18;
constexpr int HoldersOfFloorKey = 6;

int holdersOfSystemKey(int s)
{
    return 3 + s % 3;
}

// Where everything of the hierarchy sits; derived from the shape alone.
struct TLayout
{
    // Held by reference, so the shape must outlive the layout.
    const TShape& s;
    QList<int> systemOfArea;
    // Has one entry more than there are buildings. The last is the total number of floors, so
    // firstFloorOf[b + 1] is also valid as the end of the last building.
    QList<int> firstFloorOf; // the first floor group index of each building
    QList<int> floorOfDoor;  // the floor group index of each door
    QList<int> doorOfCylinder;
    QList<int> singleOfCylinder; // the single key index of a cylinder, -1 when it has none
    // The reverse of singleOfCylinder, filled in the same step so that both agree.
    QList<int> cylinderOfSingle;

    explicit TLayout(const TShape& shape) : s(shape)
    {
        systemOfArea.resize(s.areas);
        int64_t weightSum = 0;
        for (int i = 0; i < s.systems; ++i)
            weightSum += SystemWeights[i];
        int64_t reached = 0;
        int system = 0;
        // Compares the middle of area a, (a + 0.5) / areas, with the cumulative share of the
        // weights, multiplied out to stay in integers. With 150 areas and eight systems the first
        // share ends at 34.99, so areas 0 to 34 go to system 0 and area 35 starts system 1. With
        // only eight areas, systems 4 and 7 get none, so a system can have an empty area list.
        for (int a = 0; a < s.areas; ++a) {
            // An area goes to the first system whose share of the areas it does not yet exceed.
            while (system < s.systems - 1 &&
                   (static_cast<int64_t>(a) * 2 + 1) * weightSum >
                       (reached + SystemWeights[system]) * 2 * static_cast<int64_t>(s.areas)) {
                reached += SystemWeights[system];
                ++system;
            }
            systemOfArea[a] = system;
        }
        firstFloorOf.resize(s.buildings + 1);
        int floors = 0;
        for (int b = 0; b < s.buildings; ++b) {
            firstFloorOf[b] = floors;
            floors += floorsOfBuilding(b);
        }
        firstFloorOf[s.buildings] = floors;
        floorOfDoor.resize(s.doors);
        // Splits the doors of a building into nearly equal consecutive runs, one per floor. With
        // 15 doors and 2 floors, doors 0 to 7 land on floor 0 and 8 to 14 on floor 1. With fewer
        // doors than floors, some floors stay without a door and their groups without cylinders.
        for (int b = 0; b < s.buildings; ++b) {
            const int first = firstDoor(b), n = firstDoor(b + 1) - first;
            for (int j = 0; j < n; ++j)
                floorOfDoor[first + j] = firstFloorOf[b] + j * floorsOfBuilding(b) / n;
        }
        doorOfCylinder.resize(s.cylinders);
        singleOfCylinder.fill(-1, s.cylinders);
        int single = 0;
        // At 150000 records there are 22658 doors and 23204 cylinders, so 546 cylinders are second
        // ones. Cylinder 22659 is number 1 of these and goes to door 1 * 22658 / 546 = 41.
        for (int c = 0; c < s.cylinders; ++c) {
            // A door of its own each; the cylinders beyond the doors are second cylinders of doors spread over all.
            doorOfCylinder[c] = c < s.doors ? c
                                            : static_cast<int>(static_cast<int64_t>(c - s.doors) * s.doors /
                                                               std::max(1, s.cylinders - s.doors));
            // Four cylinders in five get a single key; numbers 4, 9, 14 and so on keep -1. That
            // leaves cylinders - cylinders / 5 candidates, the same bound shapeOf puts on
            // singleKeys, so each single key finds a cylinder.
            if (c % 5 != 4 && single < s.singleKeys) {
                singleOfCylinder[c] = single++;
                cylinderOfSingle << c;
            }
        }
    }
    // Spreads the doors over the buildings by integer proportion. For b equal to the number of
    // buildings it returns the number of doors, which serves as the end of the last building.
    int firstDoor(int b) const { return static_cast<int>(static_cast<int64_t>(b) * s.doors / s.buildings); }
    int buildingOfDoor(int d) const
    {
        // The inverse of firstDoor: the last building whose first door is not after d.
        int b = static_cast<int>((static_cast<int64_t>(d) + 1) * s.buildings / s.doors);
        // Rounding can leave the estimate too high. For the last of 22658 doors in 1500 buildings
        // it is 1500, one past the last index; firstDoor(1500) is 22658, above door 22657, so this
        // loop steps down to 1499.
        while (b > 0 && firstDoor(b) > d)
            --b;
        // Corrects an estimate that is too low. The bound on b + 1 keeps the result a valid
        // building.
        while (b + 1 < s.buildings && firstDoor(b + 1) <= d)
            ++b;
        return b;
    }
    int systemOfBuilding(int b) const { return systemOfArea[b / BuildingsPerArea]; }
    // firstFloorOf rises strictly, since a building has at least two floors. upper_bound therefore
    // finds the first building that starts after g, and the one before it contains g. With starts
    // 0, 2, 5, 9, floor 4 belongs to building 1.
    int buildingOfFloor(int g) const
    {
        return static_cast<int>(std::upper_bound(firstFloorOf.begin(), firstFloorOf.end(), g) - firstFloorOf.begin()) -
               1;
    }
    // Record ids of the hierarchy.
    int64_t systemGroup(int sys) const { return s.firstGroup + sys; }
    int64_t areaGroup(int a) const { return s.firstGroup + s.systems + a; }
    int64_t buildingGroup(int b) const { return s.firstGroup + s.systems + s.areas + b; }
    int64_t floorGroup(int g) const { return s.firstGroup + s.systems + s.areas + s.buildings + g; }
    // Keys follow the same order as groups: systems, areas, buildings, floors. A group and its key
    // thus have the same offset in their ranges. The key loop in makeDataFile walks these bounds
    // by hand and must be changed together with them.
    int64_t systemKey(int sys) const { return s.firstKey + sys; }
    int64_t areaKey(int a) const { return s.firstKey + s.systems + a; }
    int64_t buildingKey(int b) const { return s.firstKey + s.systems + s.areas + b; }
    int64_t floorKey(int g) const { return s.firstKey + s.systems + s.areas + s.buildings + g; }
    int64_t singleKey(int i) const { return s.firstKey + s.systems + s.areas + s.buildings + s.floors + i; }
    // Also the index, counted from firstKey, at which the single keys start.
    int structuredKeys() const { return s.systems + s.areas + s.buildings + s.floors; }
};

// Holder entries of the keys and key bunches, and the links of the persons to them.
struct THoldings
{
    // All four lists are indexed from 0, not by record id. The first two hold finished entry
    // texts, the person lists hold record ids. Only active persons have a slot.
    QList<QByteArrayList> ofKey, ofBunch;
    QList<QList<int64_t>> keysOfPerson, bunchesOfPerson;
};

// Hands out holder entries down the hierarchy until s.holderEntries is used up, so the upper keys
// are served first and the single and spare keys share what is left. Each E entry in ofKey is
// matched by an id in keysOfPerson, which keeps l5 on the key and l4 on the person in step. Lost,
// defect and bunch entries follow and do not count against the limit.
THoldings holdingsOf(const TShape& s, const TLayout& layout)
{
    THoldings h;
    h.ofKey.resize(s.keys);
    h.ofBunch.resize(s.bunches);
    h.keysOfPerson.resize(s.activePersons);
    h.bunchesOfPerson.resize(s.activePersons);
    // 60 % of the active persons hold keys; the first of them are the security service and the janitors.
    QList<int> holding;
    for (int p = 0; p < s.activePersons; ++p)
        if (p % 5 < 3)
            holding << p;
    if (holding.isEmpty())
        return h;
    // One percent of the holders, at least one, form the staff at the front of holding. At 150000
    // records there are 33082 holders and 330 staff: fromStaff cycles through positions 0 to 329,
    // while fromAll starts at 330 and wraps back to 330, so it never draws staff.
    const int staff = std::max(1, static_cast<int>(holding.size() / 100));
    int nextStaff = 0, nextPerson = staff;
    int entry = 0, deadlines = 0;
    // The 3 has to match Cabinets in shapeOf, or the id would fall into the range of the
    // buildings.
    const auto cabinet = [&s](int e) { return s.firstCabinet + e % 3; };
    // Takes indexes from 0; the record ids are added while the text is built. entry counts across
    // all keys and drives issue date, deadline, cabinet and GUID, so no GUID occurs twice. Entry
    // 255 is issued 255 / 3 = 85 days after 1 January, and its GUID ends in 0000000000FF.
    const auto personEntry = [&](int k, int p) {
        const int e = entry++;
        QString deadline;
        // One entry in five has a deadline; most of those are due.
        if (e % 5 == 0)
            deadline = deadlines++ < s.dueEntries ? dateOf(2024, e) : dateOf(2099, e);
        // The entry's number in the GUID's last group, which holds every count a campus reaches, in capitals as the
        // program writes a GUID.
        h.ofKey[k].append(QStringLiteral("E%1=1|%2|%3|||||08:15|%4|{7A1C0000-0000-4000-8000-%5}")
                              .arg(s.firstPerson + p)
                              .arg(dateOf(2024, e / 3), deadline)
                              .arg(cabinet(e))
                              .arg(QStringLiteral("%1").arg(e, 12, 16, QLatin1Char('0')).toUpper())
                              .toUtf8());
        h.keysOfPerson[p].append(s.firstKey + k);
    };
    const auto fromStaff = [&] { return holding[nextStaff++ % staff]; };
    const auto fromAll = [&] {
        const int p = holding[nextPerson];
        nextPerson = nextPerson + 1 < holding.size() ? nextPerson + 1 : staff;
        return p;
    };
    // Expects the record id of a key and turns it into an index for ofKey. Once holderEntries is
    // reached it adds nothing more, so later keys may get fewer holders than asked for, or none.
    const auto give = [&](int64_t key, int count, bool staffOnly) {
        const int k = static_cast<int>(key - s.firstKey);
        // Consecutive persons of a cycle longer than any count: nobody holds the same key twice.
        for (int i = 0; i < count && entry < s.holderEntries; ++i)
            personEntry(k, staffOnly ? fromStaff() : fromAll());
    };
    // The count is capped at staff because fromStaff has only that many different persons; a
    // higher count would give somebody the same key twice.
    for (int sys = 0; sys < s.systems; ++sys)
        give(layout.systemKey(sys), std::min(staff, holdersOfSystemKey(sys)), true);
    for (int a = 0; a < s.areas; ++a)
        give(layout.areaKey(a), HoldersOfAreaKey, false);
    for (int b = 0; b < s.buildings; ++b)
        give(layout.buildingKey(b), HoldersOfBuildingKey, false);
    for (int g = 0; g < s.floors; ++g)
        give(layout.floorKey(g), HoldersOfFloorKey, false);
    // The rest over the single and spare keys, one each, spread evenly.
    const int rest = s.keys - layout.structuredKeys();
    // At 150000 records the hierarchy uses 57631 of 74979 entries and leaves 17348 for 19217 keys.
    // Key i gets an entry where i * left / rest moves to a new whole number on the way to i + 1:
    // key 0 stays at 0 and gets none, key 1 goes from 0 to 1 and gets one. This hands out exactly
    // left entries while left does not exceed rest; above that, each key gets one.
    const int left = s.holderEntries - entry;
    for (int i = 0; i < rest && left > 0; ++i)
        if (static_cast<int64_t>(i) * left / rest != static_cast<int64_t>(i + 1) * left / rest)
            give(layout.singleKey(i), 1, false);
    // Lost and defect copies on single keys.
    const int lost = scaled(s.records, 150000, 1289), defect = scaled(s.records, 150000, 229);
    // The steps of 13 here and 29 below scatter the entries instead of filling the first keys in a
    // row. An F entry names a person but adds nothing to keysOfPerson, and a G entry names nobody;
    // makeDataFile likewise builds l5 from E entries only.
    for (int i = 0; i < lost && rest > 0; ++i)
        h.ofKey[layout.structuredKeys() + (i * 13) % rest].append(QStringLiteral("F%1=1|%2|||||||%3")
                                                                      .arg(s.firstPerson + fromAll())
                                                                      .arg(dateOf(2025, i))
                                                                      .arg(cabinet(i))
                                                                      .toUtf8());
    for (int i = 0; i < defect && rest > 0; ++i)
        h.ofKey[layout.structuredKeys() + (i * 29 + 5) % rest].append(
            QStringLiteral("G0=1|%1").arg(dateOf(2025, i)).toUtf8());
    // Key bunches of the janitors: 2 to 8 building and floor keys each, held by one or two of the staff.
    for (int u = 0; u < s.bunches; ++u) {
        // keysOfBunch repeats this count and the key formula below for the bunch's own link list.
        // Both places must change together, or keys and bunches would disagree about each other.
        const int keysInBunch = 2 + u % 7;
        for (int i = 0; i < keysInBunch; ++i) {
            const int64_t key =
                i == 0 ? layout.buildingKey(u % s.buildings) : layout.floorKey((u * 3 + i * 7) % s.floors);
            QByteArrayList& own = h.ofKey[static_cast<qsizetype>(key - s.firstKey)];
            // With few floors a bunch can reach the same key twice: with 5 floors and u = 6, i = 1
            // gives 25 % 5 and i = 6 gives 60 % 5, both floor 0. The texts are then identical, so
            // comparing them keeps one entry.
            const QByteArray bunchEntry = "H" + num(s.firstBunch + u) + "=1|" + dateOf(2024, u).toUtf8();
            if (!own.contains(bunchEntry))
                own.append(bunchEntry);
        }
        // The holder is linked to the bunch, not to the keys on it, so keysOfPerson stays as it
        // is. With a staff of one, both rounds draw the same person, and the check below keeps
        // that person's link single.
        for (int i = 0; i < 1 + u % 2; ++i) {
            const int p = fromStaff();
            h.ofBunch[u].append(("E" + num(s.firstPerson + p) + "=1|" + dateOf(2024, u).toUtf8()));
            if (!h.bunchesOfPerson[p].contains(s.firstBunch + u))
                h.bunchesOfPerson[p].append(s.firstBunch + u);
        }
    }
    return h;
}

// The keys of a bunch, as holdingsOf gives them (duplicates once).
QList<int64_t> keysOfBunch(const TShape& s, const TLayout& layout, int u)
{
    QList<int64_t> keys;
    for (int i = 0; i < 2 + u % 7; ++i) {
        const int64_t key = i == 0 ? layout.buildingKey(u % s.buildings) : layout.floorKey((u * 3 + i * 7) % s.floors);
        if (!keys.contains(key))
            keys << key;
    }
    return keys;
}

QString buildingNameOf(int b)
{
    // The letter runs from A to Z before the number rises: building 0 is A1, 25 is Z1 and 26 is
    // A2.
    return QStringLiteral("Gebäude %1%2").arg(QChar(u'A' + b % 26)).arg(b / 26 + 1);
}

QString systemNameOf(int sys)
{
    return QStringLiteral("Campus %1").arg(QChar(u'A' + sys));
}

// A building's postal address, as its records and its people's carry it: two lines.
QString addressOf(int b)
{
    // The 12 streets and 97 house numbers have no common factor, so a pair of them repeats only
    // after 1164 buildings. The digits after the fixed 7 of the postcode run from 9085 to 9114.
    return QStringLiteral("%1 %2\r\n7%3 Freiburg im Breisgau")
        .arg(Streets.at(b % Streets.size()))
        .arg(1 + b % 97)
        .arg(9085 + b % 30, 4, 10, QLatin1Char('0'));
}

QString phoneOf(uint32_t r)
{
    // The extension lies between 1000 and 9999, so in a large set several persons share a number.
    return QStringLiteral("+49 761 203-%1").arg(1000 + r % 9000);
}

// A name as the local part of a mail address: lower case, umlauts written out, other accents dropped.
QString mailPart(const QString& name)
{
    // The spelled-out cases must come before the general branch, where decomposition would turn ä
    // into a plain a. ß and ı have no decomposition and would pass through unchanged. Öztürk
    // becomes oeztuerk, Yılmaz yilmaz and García garcia; characters that are not letters are
    // dropped.
    QString out;
    for (const QChar c : name.toLower()) {
        if (c == u'ä')
            out += QLatin1String("ae");
        else if (c == u'ö')
            out += QLatin1String("oe");
        else if (c == u'ü')
            out += QLatin1String("ue");
        else if (c == u'ß')
            out += QLatin1String("ss");
        else if (c == u'ı')
            out += QLatin1Char('i');
        else if (c.isLetter())
            for (const QChar d : QString(c).normalized(QString::NormalizationForm_D))
                if (d.category() != QChar::Mark_NonSpacing)
                    out += d;
    }
    return out;
}

// A remark is stored as a list of items; a comma inside one stays in it.
QByteArray remarkField(const QString& remark)
{
    return field("r", BasicsUnit::toCommaText(QStringList{remark}));
}

QString roomTextOf(int d)
{
    // makeDataFile passes door indexes and key indexes alike; the argument is only a number to
    // hash.
    return RoomKinds.at(static_cast<qsizetype>(mix(static_cast<uint64_t>(d) * 7 + 1) % RoomKinds.size()));
}

} // namespace

// Depends on the index alone, so a caller can work out a name without reading the data file. Index
// p belongs to record firstPerson + p and runs on into the former persons. The multiplier and
// offset differ from those in firstNameOf, so the two names do not move together.
QString lastNameOf(int64_t personIndex)
{
    return LastNames.at(static_cast<qsizetype>(mix(static_cast<uint64_t>(personIndex) * 3 + 11) % LastNames.size()));
}

namespace {
QString firstNameOf(int64_t personIndex)
{
    return FirstNames.at(static_cast<qsizetype>(mix(static_cast<uint64_t>(personIndex) * 5 + 3) % FirstNames.size()));
}
} // namespace

// 40 last names and 28 first names give at most 1120 combinations, so larger sets contain persons
// with the same name. The id tells them apart, not the name.
QString personNameOf(int64_t personIndex)
{
    return lastNameOf(personIndex) + QStringLiteral(", ") + firstNameOf(personIndex);
}

QString keyNameOf(int64_t k)
{
    // Key 6158 becomes "S 7.176": 6158 % 20 is 18, 6158 / 20 % 50 is 7 and 6158 % 997 is 176.
    // Letter and first number together fix k % 1000, and 997 shares no factor with 1000, so names
    // repeat only after 997000 keys.
    return QStringLiteral("%1 %2.%3").arg(QChar(char16_t(u'A' + k % 20))).arg(k / 20 % 50).arg(k % 997);
}

// Scales the counts of a campus with 150000 records to the requested size. Later counts build on
// earlier ones, so the order of the assignments matters.
TShape shapeOf(int records)
{
    constexpr int Total = 150000;
    TShape s;
    s.records = records;
    s.buildings = std::max(2, scaled(records, Total, 1500));
    // At least two doors per building, so TLayout never divides by a door count of 0.
    s.doors = std::max(s.buildings * 2, scaled(records, Total, 22658));
    s.cylinders = std::max(s.doors, scaled(records, Total, 23204));
    s.keys = scaled(records, Total, 25375);
    s.bunches = std::max(1, scaled(records, Total, 350));
    s.pieces = scaled(records, Total, 12709);
    s.activePersons = scaled(records, Total, 55136);
    s.holderEntries = scaled(records, Total, 74979);
    s.dueEntries = scaled(records, Total, 13600);
    s.historyLines = scaled(records, Total, 188000);
    s.areas = (s.buildings + BuildingsPerArea - 1) / BuildingsPerArea;
    s.systems = std::min(SystemCount, s.areas);
    for (int b = 0; b < s.buildings; ++b)
        s.floors += floorsOfBuilding(b);
    s.groups = s.systems + s.areas + s.buildings + s.floors;
    const int structured = s.groups; // one key per group
    // At 150000 records 23204 cylinders allow 18564 single keys, and 25375 keys leave 19217 after
    // the 6158 group keys. singleKeys becomes 18564 and the remaining 653 are spare keys.
    s.singleKeys = std::max(0, std::min(s.cylinders - s.cylinders / 5, s.keys - structured));
    // Takes effect when the scaled count is below the number of groups: singleKeys is then 0 and
    // the total is raised to one key per group.
    s.keys = std::max(s.keys, structured + s.singleKeys);
    constexpr int Users = 6, Cabinets = 3;
    // Former persons fill the gap up to the requested count, 2901 of them at 150000. For a request
    // of 100 the other kinds already need 111 records, so there are no former persons and the
    // shape ends up larger than asked for.
    s.formerPersons = std::max(0, records - Users - Cabinets - s.buildings - s.doors - s.cylinders - s.groups - s.keys -
                                      s.bunches - s.pieces - s.activePersons);
    // Ids start at 1, which leaves 0 free to mean "none" for the group and cylinder of a key in
    // makeDataFile.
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
    take(s.firstGroup, s.groups);
    take(s.firstKey, s.keys);
    take(s.firstBunch, s.bunches);
    take(s.firstPiece, s.pieces);
    take(s.firstPerson, s.activePersons);
    // Has to follow the active persons directly, because makeDataFile numbers both kinds as
    // firstPerson + p.
    take(s.firstFormer, s.formerPersons);
    // Replaces the requested count by the number of ids handed out. It is also the highest id,
    // which makeDataFile writes as LastID.
    s.records = static_cast<int>(next - 1);
    return s;
}

// Needs a shape filled by shapeOf. Records are written kind by kind in the order of their id
// ranges, and each link list is worked out from layout and holdings before its record is written.
QByteArray makeDataFile(const TShape& s)
{
    const TLayout layout(s);
    const THoldings holdings = holdingsOf(s, layout);
    QByteArray out;
    // An estimate that only saves reallocations; the array still grows if the records are longer.
    out.reserve(static_cast<qsizetype>(s.records) * 260);
    const auto line = [&out](const QList<QByteArray>& fields) {
        out += BasicsUnit::toCommaTextBytes(fields);
        out += "\r\n";
    };
    QStringList systemNames;
    for (int sys = 0; sys < s.systems; ++sys)
        systemNames << systemNameOf(sys);
    // The system names stand here in index order, and ks below writes the position in this list
    // counted from 1.
    out += QByteArray(1, '\x01') + "\r\nLastID=" + num(s.records) +
           "\r\nFileTitle=\r\nAppName=Morvek\r\nAppOptions=\r\nKeysystemNames=" +
           BasicsUnit::toCommaText(systemNames).toUtf8() +
           "\r\n";
    const QByteArray created = field("cd", QStringLiteral("2023-09-01 08:00:00"));
    // cls is the class number of the record. Link fields reuse it: l followed by the class linked
    // to, so l3 lists doors (class 3), l4 keys (class 4) and l66 marked copies (class 66). A new
    // kind of record must keep to this pairing.
    const auto head = [&](int64_t id, int cls) {
        return QList<QByteArray>{"i=" + num(id), "c=" + num(cls), created, "cu=1"};
    };
    // A number the program writes as a value (setIntValue) is stored scrambled like any text; links are not.
    const auto ks = [](int sys) { return field("ks", QString::number(sys + 1)); };
    // The 6 here and the 3 in the next loop repeat Users and Cabinets from shapeOf; higher counts
    // would write ids that belong to the next kind.
    for (int u = 0; u < 6; ++u) {
        auto f = head(s.firstUser + u, 1);
        f << field("n", u == 0 ? QString::fromLatin1(LoginName) : QStringLiteral("Pforte %1").arg(u));
        line(f);
    }
    for (int c = 0; c < 3; ++c) {
        auto f = head(s.firstCabinet + c, 8);
        f << field("n", QStringLiteral("Schlüsselschrank %1").arg(QChar(u'A' + c)));
        line(f);
    }
    // Cylinders of each door and of each floor.
    QList<QList<int64_t>> cylindersOfDoor(s.doors), cylindersOfFloor(s.floors);
    // Both lists come from the same doorOfCylinder the cylinder records use below, so l6 on doors
    // and floor groups agrees with l3 and l7 on the cylinders.
    for (int c = 0; c < s.cylinders; ++c) {
        const int d = layout.doorOfCylinder[c];
        cylindersOfDoor[d] << s.firstCylinder + c;
        cylindersOfFloor[layout.floorOfDoor[d]] << s.firstCylinder + c;
    }
    for (int b = 0; b < s.buildings; ++b) {
        auto f = head(s.firstBuilding + b, 2);
        f << field("n", buildingNameOf(b)) << ks(layout.systemOfBuilding(b)) << field("Adr", addressOf(b))
          << field("n2", QStringLiteral("Institutsgebäude %1").arg(Departments.at(b % Departments.size())));
        QList<int64_t> doors;
        for (int d = layout.firstDoor(b); d < layout.firstDoor(b + 1); ++d)
            doors << s.firstDoor + d;
        f << rawField("l3", idList(doors));
        line(f);
    }
    for (int d = 0; d < s.doors; ++d) {
        const int b = layout.buildingOfDoor(d);
        // The floor counts from 0 within the building, while the room number runs on through all
        // floors: with 15 doors on 2 floors, the ninth door is 1.009.
        const int floor = layout.floorOfDoor[d] - layout.firstFloorOf[b];
        auto f = head(s.firstDoor + d, 3);
        f << field("n",
                   QStringLiteral("Raum %1.%2").arg(floor).arg(d - layout.firstDoor(b) + 1, 3, 10, QLatin1Char('0')))
          << field("flr", QStringLiteral("%1. OG").arg(floor)) << ks(layout.systemOfBuilding(b))
          << field("romn", QStringLiteral("%1.%2").arg(floor).arg(d - layout.firstDoor(b) + 1, 3, 10, QLatin1Char('0')))
          << field("rom", roomTextOf(d)) << rawField("l2", num(s.firstBuilding + b))
          << rawField("l6", idList(cylindersOfDoor[d]));
        // Dividing by 4 first makes the remarks follow in turn: door 0 gets the first, door 4 the
        // second. The remarks of keys and persons work the same way with 3.
        if (d % 4 == 0)
            f << remarkField(DoorRemarks.at(d / 4 % DoorRemarks.size()));
        line(f);
    }
    for (int c = 0; c < s.cylinders; ++c) {
        const int d = layout.doorOfCylinder[c];
        auto f = head(s.firstCylinder + c, 6);
        f << field("n", QStringLiteral("Zylinder %1").arg(c + 1))
          << ks(layout.systemOfBuilding(layout.buildingOfDoor(d))) << rawField("l3", num(s.firstDoor + d))
          << rawField("l7", num(layout.floorGroup(layout.floorOfDoor[d])))
          << field("ctyp", CylinderTypes.at(c % CylinderTypes.size()))
          << field("len", QStringLiteral("%1/%2").arg(30 + c % 3 * 5).arg(30 + c % 4 * 5))
          << field("pos", c < s.doors ? QStringLiteral("außen") : QStringLiteral("innen"));
        // Without this test a cylinder with -1 would be linked to the key just before the single
        // keys, the last floor key.
        if (layout.singleOfCylinder[c] >= 0)
            f << rawField("l4", num(layout.singleKey(layout.singleOfCylinder[c])));
        line(f);
    }
    // Groups: a sub-group is linked on its parent only, keys and cylinders both ways.
    const auto group = [&](int64_t id, const QString& name, int sys, const QList<int64_t>& subgroups,
                           const QList<int64_t>& cylinders, int64_t key) {
        auto f = head(id, 7);
        f << field("n", name) << ks(sys);
        if (!subgroups.isEmpty())
            f << rawField("l7", idList(subgroups));
        if (!cylinders.isEmpty())
            f << rawField("l6", idList(cylinders));
        f << rawField("l4", num(key));
        line(f);
    };
    for (int sys = 0; sys < s.systems; ++sys) {
        QList<int64_t> areas;
        for (int a = 0; a < s.areas; ++a)
            if (layout.systemOfArea[a] == sys)
                areas << layout.areaGroup(a);
        group(layout.systemGroup(sys), QStringLiteral("Gesamtanlage %1").arg(systemNameOf(sys)), sys, areas, {},
              layout.systemKey(sys));
    }
    for (int a = 0; a < s.areas; ++a) {
        QList<int64_t> buildings;
        // The last area may have fewer than ten buildings, so the end is limited to the number of
        // buildings.
        for (int b = a * BuildingsPerArea; b < std::min(s.buildings, (a + 1) * BuildingsPerArea); ++b)
            buildings << layout.buildingGroup(b);
        group(layout.areaGroup(a), QStringLiteral("Bereich %1").arg(a + 1), layout.systemOfArea[a], buildings, {},
              layout.areaKey(a));
    }
    for (int b = 0; b < s.buildings; ++b) {
        QList<int64_t> floors;
        for (int g = layout.firstFloorOf[b]; g < layout.firstFloorOf[b + 1]; ++g)
            floors << layout.floorGroup(g);
        group(layout.buildingGroup(b), buildingNameOf(b), layout.systemOfBuilding(b), floors, {},
              layout.buildingKey(b));
    }
    // Only floor groups list cylinders; the groups above them list subgroups instead.
    for (int g = 0; g < s.floors; ++g) {
        const int b = layout.buildingOfFloor(g);
        group(layout.floorGroup(g), QStringLiteral("%1 %2. OG").arg(buildingNameOf(b)).arg(g - layout.firstFloorOf[b]),
              layout.systemOfBuilding(b), {}, cylindersOfFloor[g], layout.floorKey(g));
    }
    // Marked copies go to the single keys, one or two each from the first on.
    QList<QList<int64_t>> piecesOfKey(s.keys);
    const int rest = s.keys - layout.structuredKeys();
    // Hands one copy to each single and spare key in order and starts over only when copies
    // outnumber these keys. Keys of the hierarchy get none.
    for (int i = 0; i < s.pieces && rest > 0; ++i)
        piecesOfKey[layout.structuredKeys() + i % rest] << s.firstPiece + i;
    // Turns the result of keysOfBunch round, so l14 on a key matches l4 on the bunch. Since
    // keysOfBunch drops duplicates, a bunch appears once per key.
    QList<QList<int64_t>> bunchesOfKey(s.keys);
    for (int u = 0; u < s.bunches; ++u)
        for (const int64_t key : keysOfBunch(s, layout, u))
            bunchesOfKey[static_cast<qsizetype>(key - s.firstKey)] << s.firstBunch + u;
    for (int k = 0; k < s.keys; ++k) {
        const int64_t id = s.firstKey + k;
        const QByteArrayList& own = holdings.ofKey[k];
        auto f = head(id, 4);
        QString name;
        int type = 1, sys = 0;
        int64_t groupId = 0, cylinder = 0;
        // The branches follow the key ranges of TLayout, each subtracting the ranges before it to
        // get its own index. The type falls from 5 for a system key to 1 for single and spare
        // keys.
        if (k < s.systems) {
            name = QStringLiteral("GHS %1").arg(systemNameOf(k));
            type = 5;
            sys = k;
            groupId = layout.systemGroup(k);
        } else if (k < s.systems + s.areas) {
            const int a = k - s.systems;
            name = QStringLiteral("HS Bereich %1").arg(a + 1);
            type = 4;
            sys = layout.systemOfArea[a];
            groupId = layout.areaGroup(a);
        } else if (k < s.systems + s.areas + s.buildings) {
            const int b = k - s.systems - s.areas;
            name = QStringLiteral("HGS %1").arg(buildingNameOf(b));
            type = 3;
            sys = layout.systemOfBuilding(b);
            groupId = layout.buildingGroup(b);
        } else if (k < layout.structuredKeys()) {
            const int g = k - s.systems - s.areas - s.buildings;
            const int b = layout.buildingOfFloor(g);
            name = QStringLiteral("GS %1 %2. OG").arg(buildingNameOf(b)).arg(g - layout.firstFloorOf[b]);
            type = 2;
            sys = layout.systemOfBuilding(b);
            groupId = layout.floorGroup(g);
        } else {
            name = keyNameOf(k);
            const int i = k - layout.structuredKeys();
            // Single keys come first in this range. The spare keys after them have no cylinder, so
            // cylinder stays 0 and l6 is left out.
            if (i < layout.cylinderOfSingle.size()) {
                const int c = layout.cylinderOfSingle[i];
                cylinder = s.firstCylinder + c;
                sys = layout.systemOfBuilding(layout.buildingOfDoor(layout.doorOfCylinder[c]));
            } else {
                // Spare keys of no door.
                sys = static_cast<int>(mix(static_cast<uint64_t>(k)) % static_cast<uint32_t>(s.systems));
            }
        }
        // own.size() counts entries of every sort, E, F, G and H. The 2 added to it is the fixed
        // cnt, so a key with 18 entries has a total of 20.
        f << field("n", name) << ks(sys) << field("total", QString::number(own.size() + 2))
          << field("cnt", QStringLiteral("2")) << field("area", Departments.at(k % Departments.size()))
          << field("kt", QString::number(type)) << field("Hook", QStringLiteral("H %1-%2").arg(k / 100).arg(k % 100))
          << field("keyemboss",
                   QStringLiteral("SL %1").arg(mix(static_cast<uint64_t>(k)) % 100000, 5, 10, QLatin1Char('0')))
          << field("n2", QStringLiteral("%1 %2").arg(Departments.at(k % Departments.size()), roomTextOf(k)));
        if (k % 3 == 0)
            f << remarkField(KeyRemarks.at(k / 3 % KeyRemarks.size()));
        if (!own.isEmpty())
            f << field("own", QString::fromUtf8(own.join(';')));
        if (groupId != 0)
            f << rawField("l7", num(groupId));
        if (cylinder != 0)
            f << rawField("l6", num(cylinder));
        if (!bunchesOfKey[k].isEmpty())
            f << rawField("l14", idList(bunchesOfKey[k]));
        if (!piecesOfKey[k].isEmpty())
            f << rawField("l66", idList(piecesOfKey[k]));
        // Reads the person ids back from the entry texts: for an entry starting "E92001=", indexOf
        // gives 6 and mid(1, 5) yields 92001. The entry format in holdingsOf and this parsing
        // depend on each other.
        QList<int64_t> persons;
        for (const QByteArray& entry : own)
            if (entry.startsWith('E'))
                persons << entry.mid(1, entry.indexOf('=') - 1).toLongLong();
        if (!persons.isEmpty())
            f << rawField("l5", idList(persons));
        line(f);
    }
    for (int u = 0; u < s.bunches; ++u) {
        auto f = head(s.firstBunch + u, 14);
        f << field("n", QStringLiteral("Bund Hausmeister %1").arg(u + 1))
          << field("area", Departments.at(u % Departments.size())) << rawField("l4", idList(keysOfBunch(s, layout, u)));
        if (!holdings.ofBunch[u].isEmpty())
            f << field("own", QString::fromUtf8(holdings.ofBunch[u].join(';')));
        line(f);
    }
    // Goes key by key so that the number after the dash counts the copies of one key. Once a key
    // has two copies, the ids in this part of the file no longer rise steadily.
    for (int k = 0; k < s.keys; ++k)
        for (qsizetype i = 0; i < piecesOfKey[k].size(); ++i) {
            auto f = head(piecesOfKey[k][i], 66);
            f << field("emb", QStringLiteral("K%1-%2").arg(k).arg(i + 1)) << field("prc", QStringLiteral("4"))
              << field("prt", QString::number(s.firstKey + k)) << rawField("l4", num(s.firstKey + k));
            line(f);
        }
    // p runs on past the active persons, which takes the id into the range at firstFormer and
    // continues the names and numbers without a gap.
    for (int p = 0; p < s.activePersons + s.formerPersons; ++p) {
        const bool former = p >= s.activePersons;
        auto f = head(s.firstPerson + p, 5);
        f << field("n", personNameOf(p))
          << field("Abt",
                   Departments.at(static_cast<qsizetype>(mix(static_cast<uint64_t>(p) + 77) % Departments.size())))
          << field("Nr", QString::number(100000 + p));
        const QString first = firstNameOf(p);
        const uint32_t r = mix(static_cast<uint64_t>(p) * 13 + 5);
        // The building comes from the remainder of r, the floor (0 to 3) and room (1 to 40) from
        // its bits 8 and up. The room is text only and need not exist as a door record.
        const int building = static_cast<int>(r % static_cast<uint32_t>(s.buildings));
        f << field("Tel", phoneOf(r))
          << field("eMail", QStringLiteral("%1.%2@uni-campus.de").arg(mailPart(first), mailPart(lastNameOf(p))))
          << field("Adr", addressOf(building))
          << field("Room", QStringLiteral("%1, Raum %2.%3")
                               .arg(buildingNameOf(building))
                               .arg(r >> 8 & 3)
                               .arg((r >> 10) % 40 + 1, 3, 10, QLatin1Char('0')));
        if (p % 11 == 0)
            f << field("Firm", QStringLiteral("Gebäudereinigung Südbaden GmbH"));
        if (p % 3 == 0)
            f << remarkField(PersonRemarks.at(p / 3 % PersonRemarks.size()));
        // Students leave after their studies; some of those who hold keys leave this year.
        if (former)
            f << field("Out", dateOf(2023, p));
        else if (p % 97 == 0)
            f << field("Out", dateOf(2099, p));
        // former is tested first because holdings has slots for active persons only; the index of
        // a former person would be out of range.
        if (!former && !holdings.keysOfPerson[p].isEmpty())
            f << rawField("l4", idList(holdings.keysOfPerson[p]));
        if (!former && !holdings.bunchesOfPerson[p].isEmpty())
            f << rawField("l14", idList(holdings.bunchesOfPerson[p]));
        if (former)
            f << "v=0";
        line(f);
    }
    return out;
}

// Logs history for keys and persons of the shape. db is asked for key names by id, so it has to
// hold the records made from the same s.
void writeHistory(TMiniDB& db, const TShape& s)
{
    // The three years end with the current one, so the lines depend on the day of the run. The
    // division truncates: 188000 lines give 62666 a year. When perYear is 0 the inner loop is
    // skipped and the division by it is never reached.
    const int current = QDate::currentDate().year();
    const int perYear = s.historyLines / 3;
    HistoryUnit::historyLogs().hold();
    for (int y = current - 2; y <= current; ++y)
        for (int i = 0; i < perYear; ++i) {
            // The factor keeps the seeds of different years apart while perYear stays below
            // 1000003. The key comes from the remainder of r and the person from its upper bits;
            // both remainders need at least one key and one active person.
            const uint32_t r = mix(static_cast<uint64_t>(y) * 1000003 + static_cast<uint64_t>(i));
            const int64_t key = s.firstKey + r % static_cast<uint32_t>(s.keys);
            // Handovers pair up: an issue of a key to a person, its return some lines later.
            const int64_t person = s.firstPerson + (r >> 8) % static_cast<uint32_t>(s.activePersons);
            // Spreads the lines evenly over the first 360 days: of 62666 lines, number 31333 falls
            // 180 days after 1 January. The hour cycles from 08 to 16 with i, so lines of one day
            // are not in order of time.
            const QByteArray date = QDate(y, 1, 1).addDays(i * 360 / perYear).toString(Qt::ISODate).toUtf8() + " " +
                                    (QByteArray::number(8 + i % 9).rightJustified(2, '0')) + ":15:00";
            // Each run of 25 lines is 24 transfers followed by one total.
            if (i % 25 == 24) {
                HistoryUnit::logTotal(4, key, db.getName(key), 2, "2/4");
                continue;
            }
            THistoryTransfer t;
            // Even lines are kind 2 with the person as target, odd lines kind 3 with the person as
            // source. Key and person are drawn anew for each line.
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
    // Ends the hold() taken before the loops, and only then flushes. An early exit added in
    // between would leave the logs held.
    HistoryUnit::historyLogs().release();
    HistoryUnit::historyLogs().flushAll(true, false);
}

} // namespace CampusData
