// Refilling a record list while the user types: the building, department and search filters over a
// persons list of realistic size, measured per refill; and the doors check list of a link sheet with and
// without a building chosen.

#include "pages/FramePersons2Unit.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/ListingFrameUnit.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int Buildings = 40;

// One item of a record line, quoted as comma text where its stored form needs it.
QByteArray field(const char* key, const QString& value)
{
    QByteArray item = key + QByteArray("=") + MiniDBUnit::encodeStoredValue(value);
    if (item.contains('"') || item.contains(',') || item.contains(' ')) {
        item.replace("\"", "\"\"");
        item = '"' + item + '"';
    }
    return item;
}

// n persons (or doors) spread over 40 buildings (every fourth a sub-building of the one before), four
// departments.
QByteArray makeDataFile(int n, int recordClass = 5)
{
    QList<QByteArray> lines{QByteArray(1, '\x01'), "LastID=" + QByteArray::number(n + Buildings),
                            "FileTitle=", "AppName=Morvek", "AppOptions="};
    static const char* departments[] = {"Technik", "Verwaltung", "Einkauf", "Lager"};
    for (int b = 1; b <= Buildings; ++b) {
        QList<QByteArray> f{"i=" + QByteArray::number(b), "c=2", field("n", QStringLiteral("Gebäude %1").arg(b))};
        if (b % 4 == 1 && b + 1 <= Buildings)
            f << "l11=" + QByteArray::number(b + 1);
        if (b % 4 == 2)
            f << "l10=" + QByteArray::number(b - 1);
        lines << f.join(',');
    }
    for (int i = 0; i < n; ++i) {
        const int id = Buildings + 1 + i;
        QList<QByteArray> f{"i=" + QByteArray::number(id), "c=" + QByteArray::number(recordClass),
                            field("n", QStringLiteral("%1 %2 Person").arg(i % 7 == 0 ? "Müller" : "Schmidt").arg(i)),
                            field("Abt", QString::fromLatin1(departments[i % 4])),
                            "l2=" + QByteArray::number(1 + i % Buildings)};
        lines << f.join(',');
    }
    return lines.join("\r\n") + "\r\n";
}

// range(1) 1: building, department and search; 0: the search alone over the whole list.
void BM_FillList(benchmark::State& state)
{
    const bool filtered = state.range(1) != 0;
    QTemporaryDir dir;
    {
        QFile file(dir.path() + QStringLiteral("/Data.vdb"));
        file.open(QIODevice::WriteOnly);
        file.write(makeDataFile(static_cast<int>(state.range(0))));
    }
    UnitMorvek100::freeMainDB();
    TMiniDB& db = UnitMorvek100::createMainDB();
    if (!db.open(dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"))) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    TListingFrame frame;
    frame.setRecordClasses(5, 0, 300, 600);
    frame.houseCombo()->addItem(QStringLiteral("alle"), 0);
    frame.houseCombo()->addItem(QStringLiteral("Gebäude 1"), 1);
    frame.houseCombo()->setCurrentIndex(filtered ? 1 : 0);
    frame.deptCombo()->setVisible(filtered);
    frame.deptCombo()->addItem(QStringLiteral("Technik"));
    frame.seekCombo()->blockSignals(true);
    frame.seekCombo()->setEditText(filtered ? QStringLiteral("schmidt 1") : QStringLiteral("schmidt"));
    frame.fillList(); // the display texts are computed on first request
    for (auto _ : state)
        frame.fillList();
    state.counters["listed"] = frame.count();
    UnitMorvek100::freeMainDB();
}
BENCHMARK(BM_FillList)->ArgsProduct({{10000, 100000}, {1, 0}})->Unit(benchmark::kMillisecond);

// range(1) 1: a building is chosen, so the doors' formatter is swapped out and back (each swap recomputes the
// class's cached texts); 0: the whole class through its formatter.
void BM_DoorsCheckList(benchmark::State& state)
{
    const bool withBuilding = state.range(1) != 0;
    QTemporaryDir dir;
    {
        QFile file(dir.path() + QStringLiteral("/Data.vdb"));
        file.open(QIODevice::WriteOnly);
        file.write(makeDataFile(static_cast<int>(state.range(0)), 3));
    }
    UnitMorvek100::freeMainDB();
    TMiniDB& db = UnitMorvek100::createMainDB();
    if (!db.open(dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek"))) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    db.registerDisplayTextFunc(3, [&db](QByteArray& text, int64_t id, const TQStringList&, char) {
        text = db.peekValue(id, "n") + "\t" + db.getCachedName(db.getFirstLink(id, 2));
    });
    TLinkingFrame frame;
    frame.setLinkClass(3);
    frame.setRecord(0, 0);
    frame.buildingFilterOffered = true;
    frame.setEditState();
    frame.HouseCombo->setCurrentIndex(withBuilding ? frame.HouseCombo->findData(QVariant::fromValue<qlonglong>(1)) : 0);
    frame.startEdit(0);
    for (auto _ : state)
        frame.fillCheckList();
    state.counters["listed"] = static_cast<double>(frame.CheckListBox->count());
    UnitMorvek100::freeMainDB();
}
BENCHMARK(BM_DoorsCheckList)->ArgsProduct({{10000, 100000}, {1, 0}})->Unit(benchmark::kMillisecond);

// The final delete of one person among n, with 24 monthly snapshots and change tables of the whole file in the
// client's "TimeTravel" folder; the whole run holds write access, so its time is the time others wait.
void BM_FinalPersonDelete(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/");
    const QByteArray data = makeDataFile(n);
    {
        QFile file(root + QStringLiteral("Data.vdb"));
        file.open(QIODevice::WriteOnly);
        file.write(data);
    }
    QDateTime month = QDateTime::currentDateTimeUtc();
    for (int m = 0; m < 24; ++m, month = month.addMonths(-1)) {
        const QString base = root + QStringLiteral("TimeTravel/") + month.toString(QStringLiteral("yyyy")) + u'/' +
                             month.toString(QStringLiteral("yyyy-MM"));
        QDir().mkpath(QFileInfo(base).path());
        QFile snapshot(base + QStringLiteral(".vdb"));
        snapshot.open(QIODevice::WriteOnly);
        snapshot.write(data);
        QFile table(base + QStringLiteral(".tbl"));
        table.open(QIODevice::WriteOnly);
        table.write("\x01\r\nAAA;" + QByteArray::number(Buildings + 1) + ";1\ti=" + QByteArray::number(Buildings + 1) +
                    ",c=5,n=X\r\n");
    }
    MandantUnit::dataRoot() = root;
    MandantUnit::currentClient() = TMandantInfoRec();
    HistoryUnit::setHistoryFolder(root);
    UnitMorvek100::freeMainDB();
    TMiniDB& db = UnitMorvek100::createMainDB();
    if (!db.open(root, QStringLiteral("Data"), QStringLiteral("Morvek"))) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    HistoryUnit::historyLogs().setProtection(db.accessProtection());
    const int64_t person = Buildings + 1;
    HistoryUnit::logNew(5, person, db.getName(person), {});
    db.deactivateRecord(person);
    bool done = false;
    for (auto _ : state) {
        TWriteAccess access(db, ProgramOwnWrite);
        QElapsedTimer held;
        held.start();
        done = PersonsLogic::erasePersonForGood(db, person);
        db.flushCacheAndSaveDB();
        access.release();
        state.counters["write_access_ms"] = static_cast<double>(held.elapsed());
    }
    state.counters["done"] = done ? 1 : 0;
    HistoryUnit::historyLogs().flushAll(true, false);
    HistoryUnit::historyLogs().setProtection(nullptr);
    UnitMorvek100::freeMainDB();
    HistoryUnit::setHistoryFolder({});
    MandantUnit::currentClient().reset();
    MandantUnit::dataRoot().clear();
}
BENCHMARK(BM_FinalPersonDelete)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
