/*
 * Builds the text of store data files in memory, for stores of a chosen size. A file is five
 * header lines and then one line per record: id, class, quoted values from field, and links
 * written as l plus the target's class, with ids parted by ';'. Links are worked out from the
 * record's own id by fixed offsets, so the class table, the offsets and the benchmarks that pick
 * ids by their last digit have to change together. The second builder lays out cabinets first,
 * then key, door and cylinder in turn.
 */
#include "bench/StoreBenchData.h"

#include "foundation/BasicsUnit.h"
#include "store/MiniDBUnit.h"

namespace StoreBenchData {

QByteArray field(const char* key, const QString& value)
{
    // The scrambled value may hold commas, blanks and quotes: the item is quoted as the store quotes it.
    return BasicsUnit::toCommaTextBytes({key + QByteArray("=") + MiniDBUnit::encodeStoredValue(value)});
}

// Days stop at 28, so the date is valid in every month: id 45 gives 2025-10-18.
QString isoDay(int id)
{
    return QStringLiteral("2025-%1-%2")
        .arg(1 + id % 12, 2, 10, QLatin1Char('0'))
        .arg(1 + id % 28, 2, 10, QLatin1Char('0'));
}

// A data file of n records. Per 10 records: 3 persons, 3 keys (each held by the group's first person, with a
// return deadline), 2 doors, 1 cylinder, 1 group; the first record of every thousand is a building instead,
// holding that thousand's doors (its group's keys are held by the group's second person). Names with umlauts
// now and then, so that character references occur. In one group of 40 the person's key links miss two keys
// (work for the holder-link repair); every twentieth person carries a foreign GUID. With emptyLines an empty line
// follows every record.
QByteArray makeDataFile(int n, bool emptyLines, const QList<QByteArray>& extraRecords)
{
    // LastID counts the extra records in, which fits only if they are numbered from n + 1 onwards
    // without gaps.
    QList<QByteArray> lines{QByteArray(1, '\x01'), "LastID=" + QByteArray::number(n + extraRecords.size()),
                            "FileTitle=", "AppName=Morvek", "AppOptions="};
    static const int classes[10] = {5, 5, 5, 4, 4, 4, 3, 3, 6, 7};
    auto id_ = [](int v) { return QByteArray::number(v); };
    // At a multiple of 1000, base + 1 is the building, so base + 2 holds the keys: 1002 for base
    // 1000, but 11 for base 10.
    const auto holderOf = [](int base) { return base % 1000 == 0 ? base + 2 : base + 1; };
    for (int id = 1; id <= n; ++id) {
        const int base = id - id % 10;
        // Subtracting one first keeps id 1000 with building 1, while 1001 starts the next.
        const int building = id - (id - 1) % 1000;
        const int c = id == building ? 2 : classes[id % 10];
        QList<QByteArray> f{"i=" + id_(id), "c=" + id_(c), field("cd", QStringLiteral("2024-05-06 10:11:12")),
                            field("cu", QStringLiteral("1"))};
        const QString suffix = QString::number(id);
        switch (c) {
        case 2: {
            f << field("n", QStringLiteral("Gebäude ") + suffix);
            QByteArray doors;
            // Collects the same doors that point back to this building through l2 below; the bound
            // n can cut the last building's list short.
            for (int d = building; d < building + 1000 && d <= n; ++d)
                if (d != building && classes[d % 10] == 3)
                    doors += (doors.isEmpty() ? "" : ";") + id_(d);
            f << "l3=" + doors;
            break;
        }
        case 5:
            f << field("n", (id % 7 == 0 ? QStringLiteral("Müller ") : QStringLiteral("Schmidt ")) + suffix)
              << field("n2", QStringLiteral("Hans")) << field("Abt", QStringLiteral("Verwaltung %1").arg(id % 97))
              << field("Nr", QString::number(id % 1000));
            // The last GUID block is the id in 12 digits, 000000000020 for person 20;
            // BM_ImportBatchByGuid rebuilds this text to hit existing persons.
            if (id % 20 == 0)
                f << field("GUID", QStringLiteral("{3F2504E0-4F89-11D3-9A0C-%1}").arg(id, 12, 10, QLatin1Char('0')));
            // Person 11 gets l4=13;14;15, but person 401 just l4=403, though keys 404 and 405 name
            // 401 in own and l5 as well.
            if (id == holderOf(base))
                f << "l4=" + id_(base + 3) + ((base / 10) % 40 == 0 ? "" : ';' + id_(base + 4) + ';' + id_(base + 5));
            break;
        case 4:
            f << field("n", QStringLiteral("Schlüssel ") + suffix) << field("ks", QStringLiteral("3"))
              << field("total", QStringLiteral("4")) << field("cnt", QStringLiteral("2"))
              << field("area", QStringLiteral("Bereich %1").arg(id % 53))
              << field("own", QStringLiteral("E%1=1|2024-05-06|%2||||||0|{3F2504E0-4F89-11D3-9A0C-0305E82C3301}")
                                  .arg(holderOf(base))
                                  .arg(isoDay(id)))
              << "l6=" + id_(base + 8) << "l7=" + id_(base + 9) << "l5=" + id_(holderOf(base));
            break;
        case 3:
            f << field("n", QStringLiteral("Tür ") + suffix) << field("r", QStringLiteral("Erdgeschoss, Nordflügel"))
              << field("flr", QStringLiteral("EG")) << "l6=" + id_(base + 8);
            if (building <= n && building != id)
                f << "l2=" + id_(building);
            break;
        case 6:
            f << field("n", QStringLiteral("Zylinder ") + suffix) << field("ks", QStringLiteral("3"))
              << "l3=" + id_(base + 6) + ';' + id_(base + 7) << "l4=" + id_(base + 3) + ';' + id_(base + 4);
            break;
        default:
            f << field("n", QStringLiteral("Gruppe ") + suffix) << "l4=" + id_(base + 5);
            break;
        }
        lines.append(f.join(','));
        if (emptyLines)
            lines.append(QByteArray());
    }
    // These go in unchanged and get no empty lines between them, even when emptyLines is set.
    lines.append(extraRecords);
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

QByteArray makeCabinetKeysFile(int n, int cabinets)
{
    QList<QByteArray> lines{QByteArray(1, '\x01'), "LastID=" + QByteArray::number(n), "FileTitle=", "AppName=Morvek",
                            "AppOptions="};
    for (int c = 1; c <= cabinets; ++c)
        lines << "i=" + QByteArray::number(c) + ",c=8," + field("n", QStringLiteral("Schrank%1").arg(c));
    for (int id = cabinets + 1; id <= n; ++id) {
        const QByteArray i = QByteArray::number(id);
        const QString name = QString::number(id);
        // n includes the cabinets. With 10 of them, id 11 is a key, 12 its door and 13 a cylinder.
        switch ((id - cabinets - 1) % 3) {
        case 0:
            // With 10 cabinets, key 11 points to door 12 and to cabinet 1 + 11 % 10 = 2. cabinets
            // must not be 0 here, and a multiple of three would leave two thirds of the cabinets
            // without keys.
            lines << QByteArrayList{"i=" + i,
                                    "c=4",
                                    field("n", QStringLiteral("K") + name),
                                    field("ks", QStringLiteral("1")),
                                    field("kt", QStringLiteral("2")),
                                    field("cnt", QStringLiteral("3")),
                                    field("total", QStringLiteral("4")),
                                    "l3=" + QByteArray::number(id + 1),
                                    "l8=" + QByteArray::number(1 + id % cabinets)}
                         .join(',');
            break;
        case 1:
            lines << "i=" + i + ",c=3," + field("n", QStringLiteral("T") + name) + ",l4=" + QByteArray::number(id - 1);
            break;
        default:
            lines << "i=" + i + ",c=6," + field("n", QStringLiteral("Z") + name) + ',' +
                         field("ks", QStringLiteral("1"));
        }
    }
    // join sets breaks between the lines only, so the last line gets its own.
    return lines.join("\r\n") + "\r\n";
}

} // namespace StoreBenchData
