#include "bench/StoreBenchData.h"

#include "foundation/BasicsUnit.h"
#include "store/MiniDBUnit.h"

namespace StoreBenchData {

QByteArray field(const char* key, const QString& value)
{
    return key + QByteArray("=") + MiniDBUnit::encodeStoredValue(value);
}

QString isoDay(int id)
{
    return QStringLiteral("2025-%1-%2")
        .arg(1 + id % 12, 2, 10, QLatin1Char('0'))
        .arg(1 + id % 28, 2, 10, QLatin1Char('0'));
}

// A data file of n records. Per 10 records: 3 persons, 3 keys (each held by the group's first person, with a
// return deadline), 2 doors, 1 cylinder, 1 group; the first record of every thousand is a building instead,
// holding that thousand's doors. Names with umlauts now and then, so that character references occur. In one
// group of 40 the person's key links miss two keys (work for the holder-link repair); every twentieth
// person carries a foreign GUID. With emptyLines an empty line follows every record.
QByteArray makeDataFile(int n, bool emptyLines, const QList<QByteArray>& extraRecords)
{
    QList<QByteArray> lines{QByteArray(1, '\x01'), "LastID=" + QByteArray::number(n + extraRecords.size()),
                            "FileTitle=", "AppName=Morvek", "AppOptions="};
    static const int classes[10] = {5, 5, 5, 4, 4, 4, 3, 3, 6, 7};
    auto id_ = [](int v) { return QByteArray::number(v); };
    for (int id = 1; id <= n; ++id) {
        const int base = id - id % 10;
        const int building = id - (id - 1) % 1000;
        const int c = id == building ? 2 : classes[id % 10];
        QList<QByteArray> f{"i=" + id_(id), "c=" + id_(c), field("cd", QStringLiteral("2024-05-06 10:11:12")),
                            field("cu", QStringLiteral("1"))};
        const QString suffix = QString::number(id);
        switch (c) {
        case 2: {
            f << field("n", QStringLiteral("Gebäude ") + suffix);
            QByteArray doors;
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
            if (id % 20 == 0)
                f << field("GUID", QStringLiteral("{3F2504E0-4F89-11D3-9A0C-%1}").arg(id, 12, 10, QLatin1Char('0')));
            if (id % 10 == 1)
                f << "l4=" + id_(base + 3) + ((base / 10) % 40 == 0 ? "" : ';' + id_(base + 4) + ';' + id_(base + 5));
            break;
        case 4:
            f << field("n", QStringLiteral("Schlüssel ") + suffix) << field("ks", QStringLiteral("3"))
              << field("total", QStringLiteral("4")) << field("cnt", QStringLiteral("2"))
              << field("area", QStringLiteral("Bereich %1").arg(id % 53))
              << field("own", QStringLiteral("A%1=1|2024-05-06|%2||||||0|{3F2504E0-4F89-11D3-9A0C-0305E82C3301}")
                                  .arg(base + 1)
                                  .arg(isoDay(id)))
              << "l6=" + id_(base + 8) << "l7=" + id_(base + 9) << "l5=" + id_(base + 1);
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
        lines.append(BasicsUnit::toCommaTextBytes(f));
        if (emptyLines)
            lines.append(QByteArray());
    }
    lines.append(extraRecords);
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

} // namespace StoreBenchData
