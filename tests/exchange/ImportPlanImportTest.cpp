#include "exchange/ImportPlanUnit.h"
#include "tests/exchange/FileLimit.h"
#include "tests/exchange/ImportFixture.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace morvek::test;

namespace {

class ImportPlanImportTest : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        ImportPlanUnit::freeLockingPlanLanguage();
        ASSERT_TRUE(ImportPlanUnit::loadLockingPlanLanguage());
    }
    void TearDown() override
    {
        ImportPlanUnit::freeLockingPlanLanguage();
        ImportFixture::TearDown();
    }
    TPlanImport::Result importPlan(const QList<QStringList>& rows, const TPlanImportOptions& options)
    {
        m_plan = TPlanTable::fromSheetRows(rows);
        EXPECT_TRUE(m_analysis.analyse(m_plan, nullptr));
        TPlanImport import(m_plan, m_analysis, options);
        const TPlanImport::Result result = import.run();
        m_duplicate = import.stoppedOnDuplicate();
        return result;
    }
    QString get(int64_t id, const char* key) { return db().getValueW(id, QByteArray(key)); }
    bool linked(int64_t a, int classOfB, int64_t b) { return db().isLinkedTo(a, classOfB, b); }
    void change(const std::function<void()>& f)
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        f();
    }

    // Group keys above a cylinder list carrying buildings, lengths and one single key in three rows.
    static QList<QStringList> generalPlan(const QString& dotCount = {})
    {
        return {{"", "", "", "", "", "", "", "Gruppenschlüssel", "GS1", "GHS1", "."},
                {"", "", "", "", "", "", "", "Schlüssel-Typ", "GS", "GHS", "GS"},
                {"", "", "", "", "", "", "", "Anzahl Gruppenschlüssel", "2", "", dotCount},
                {"Position", "Gebäude", "Tür", "Schließung", "Zylinder-Länge A", "Zylinder-Länge B", "Einzelschlüssel",
                 "Schlüssel-Anzahl", "", "", ""},
                {"1", "Haus A", "Haus A", "", "", "", "", "", "", "", ""},
                {"2", "", "Büro", "12", "30", "35", "E1", "2", "X", "X", "X"},
                {"3", "", "Flur", "13", "30", "", "E1", "3", "X", "", ""},
                {"4", "-", "Lager", "14", "", "", "E1", "1", "", "X", ""}};
    }
    // Cylinders named after their doors; a column of "I" and "Z" marks, a column of group-key marks and a
    // column whose "I" is an ordinary mark.
    static QList<QStringList> specialPlan()
    {
        return {{"", "", "Gruppenschlüssel", "SP", "GX", "IX"},
                {"Position", "Tür", "Einzelschlüssel", "", "", ""},
                {"1", "T1", "K1", "", "X", "I"},
                {"2", "T2", "K2", "", "", "X"},
                {"3", "T3", "K3", "I", "X", ""},
                {"4", "T4", "K4", "I", "", ""},
                {"5", "T5", "K5", "", "", ""},
                {"6", "T6", "K6", "", "X", ""},
                {"7", "T7", "K7", "Z", "", ""}};
    }

    TPlanTable m_plan;
    TPlanAnalysis m_analysis;
    bool m_duplicate = false;
};

TEST_F(ImportPlanImportTest, RowsMakeDoorsCylindersAndKeysWithBuildingsNamesAndCounts)
{
    for (bool adding : {true, false}) {
        SCOPED_TRACE(adding);
        TPlanImportOptions o;
        o.addKeyCounts = adding;
        o.lockingSystem = adding ? 1 : 2;
        ASSERT_EQ(importPlan(generalPlan(), o), TPlanImport::Result::Done);
        const int64_t key = db().findByValue(4, "ks", QByteArray::number(o.lockingSystem), true);
        ASSERT_NE(key, 0);
        EXPECT_EQ(get(key, "n"), "E1");
        EXPECT_EQ(get(key, "total"), adding ? "6" : "1");
        EXPECT_EQ(get(key, "imptotal"), "");
        EXPECT_EQ(get(key, "kt"), "1");
    }
    // The heading row made the building but no door of its name.
    const int64_t house = byName(2, "Haus A");
    ASSERT_NE(house, 0);
    EXPECT_EQ(byName(3, "Haus A"), 0);
    const int64_t office = byName(3, "Büro"), hall = byName(3, "Flur"), store = byName(3, "Lager");
    ASSERT_TRUE(office && hall && store);
    EXPECT_TRUE(linked(office, 2, house));
    EXPECT_TRUE(linked(hall, 2, house));
    EXPECT_EQ(db().countLinks(store, 2), 0);
    EXPECT_EQ(get(office, "pos"), "2");

    // The second import's cylinder took the door's only cylinder link.
    const int64_t cylinder = db().getOnlyLink(office, 6);
    ASSERT_NE(cylinder, 0);
    EXPECT_EQ(get(cylinder, "n"), "12  30 / 35");
    EXPECT_EQ(get(cylinder, "ks"), "2");
    EXPECT_EQ(get(cylinder, "len"), "30 / 35");
    EXPECT_EQ(get(cylinder, "k603"), "12");
    EXPECT_NE(byName(6, "13  30 / -"), 0);
    EXPECT_NE(byName(6, "14"), 0);

    // A GS column makes its group of its own name; a GHS column without group links nothing; "." without a
    // count makes no key.
    const int64_t group = db().getOnlyLink(cylinder, 7);
    const int64_t gs = db().getOnlyLink(group, 4);
    ASSERT_TRUE(gs && group);
    EXPECT_EQ(get(gs, "n"), "GS1");
    EXPECT_EQ(get(gs, "total"), "2");
    EXPECT_EQ(get(group, "k702"), "GS1");
    EXPECT_EQ(get(group, "ks"), "2");
    const int64_t ghs = db().findByValue(4, "n", "GHS1", true);
    ASSERT_NE(ghs, 0);
    EXPECT_EQ(get(ghs, "kt"), "5");
    EXPECT_FALSE(db().hasAnyLink(ghs));
    EXPECT_EQ(db().findByValue(4, "n", ".", true), 0);
}

TEST_F(ImportPlanImportTest, NamingNeedsItsColumnsAndADotKeyNeedsACount)
{
    TPlanImportOptions o;
    o.cylinderNaming = 3;
    EXPECT_EQ(importPlan(generalPlan(), o), TPlanImport::Result::MissingColumn);
    EXPECT_EQ(m_ui->dialogs.lastText(),
              "Es fehlt eine Spalte, die für die gewünschte Benennung der Zylinder erforderlich ist.");
    EXPECT_EQ(countActive(3), 0);

    // Naming after the door: a row without door name gets no cylinder.
    o.cylinderNaming = 1;
    QList<QStringList> rows = generalPlan(QStringLiteral("1"));
    rows[6][2] = QString();
    ASSERT_EQ(importPlan(rows, o), TPlanImport::Result::Done);
    EXPECT_NE(byName(6, "Büro"), 0);
    EXPECT_EQ(byName(6, "Flur"), 0);
    EXPECT_EQ(countActive(6), 3);
    const int64_t dot = db().findByValue(4, "n", ".", true);
    ASSERT_NE(dot, 0);
    EXPECT_EQ(get(dot, "total"), "1");
}

TEST_F(ImportPlanImportTest, SpecialColumnsLinkKeysWithTheirCylindersAndMarksLinkGroups)
{
    const int64_t blocked = add(6, "T1", 1);
    const int64_t oldDoor = add(3, "T2"), oldCylinder = add(6, "T2", 1), oldKey = add(4, "K2", 1);
    const int64_t oldGroup = add(7, "GX", 1);
    change([&] {
        db().setValue(blocked, "dnl", "5;4");
        for (int64_t id : {oldDoor, oldCylinder, oldKey, oldGroup})
            db().deactivateRecord(id);
    });
    TPlanImportOptions o;
    o.cylinderNaming = 1;
    ASSERT_EQ(importPlan(specialPlan(), o), TPlanImport::Result::Done);

    const auto cylinderOf = [&](const char* door) { return db().findByValue(6, "n", door, true); };
    const auto keyOf = [&](const char* name) { return db().findByValue(4, "n", name, true); };
    const int64_t z = cylinderOf("T7");
    EXPECT_EQ(get(z, "k605"), "Z");
    EXPECT_TRUE(linked(keyOf("K3"), 6, z));
    EXPECT_TRUE(linked(keyOf("K4"), 6, z));
    EXPECT_EQ(keyOf("SP"), 0);

    // The cylinder that takes no keys: its key goes to the door, the group passes it by.
    const int64_t t1 = byName(3, "T1");
    EXPECT_TRUE(linked(t1, 6, blocked));
    EXPECT_FALSE(linked(blocked, 4, keyOf("K1")));
    EXPECT_TRUE(linked(t1, 4, keyOf("K1")));
    EXPECT_EQ(db().countLinks(blocked, 7), 0);

    // The inactive group is taken again; inactive doors, cylinders and keys are not found.
    EXPECT_TRUE(db().isActive(oldGroup));
    EXPECT_TRUE(linked(cylinderOf("T3"), 7, oldGroup));
    EXPECT_TRUE(linked(cylinderOf("T6"), 7, oldGroup));
    EXPECT_FALSE(linked(cylinderOf("T2"), 7, oldGroup));
    for (int64_t old : {oldDoor, oldCylinder, oldKey})
        EXPECT_FALSE(db().isActive(old));
    EXPECT_NE(byName(3, "T2"), oldDoor);
    EXPECT_NE(cylinderOf("T2"), oldCylinder);

    // "I" with an ordinary mark is an ordinary column.
    const int64_t ix = byName(7, "IX");
    ASSERT_NE(ix, 0);
    EXPECT_TRUE(linked(blocked, 7, ix) == false);
    EXPECT_TRUE(linked(cylinderOf("T2"), 7, ix));
}

TEST_F(ImportPlanImportTest, ADoorMetAgainWithAnotherPositionIsMadeTwiceWhenWanted)
{
    const QList<QStringList> rows = {{"Position", "Tür", "Einzelschlüssel"},
                                     {"1", "Halle", "K1"},
                                     {"2", "Halle", "K2"},
                                     {"3", "Halle", "K3"},
                                     {"3", "Halle", "K4"}};
    TPlanImportOptions o;
    o.cylinderNaming = 5;
    ASSERT_EQ(importPlan(rows, o), TPlanImport::Result::Done);
    TItemList doors;
    db().getActiveIdsOfClass(3, &doors);
    EXPECT_EQ(doors.count(), 3);
    // One message on the door made twice; the one at the end is the window's.
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_NE(db().findByValue(3, "pos", "3", true), 0);

    // Not wanted: one door, its position the last row's.
    o.wantDoubleDoors = false;
    o.lockingSystem = 2;
    ASSERT_EQ(importPlan(rows, o), TPlanImport::Result::Done);
    db().getActiveIdsOfClass(3, &doors);
    EXPECT_EQ(doors.count(), 3);
}

TEST_F(ImportPlanImportTest, AnImportWhoseSaveFailsIsNotReportedDone)
{
    QList<QStringList> rows = {{"Position", "Tür", "Einzelschlüssel"}};
    for (int i = 0; i < 300; ++i)
        rows << QStringList{QString::number(i), QStringLiteral("Tür %1").arg(i), QStringLiteral("K%1").arg(i)};
    TPlanImportOptions o;
    o.cylinderNaming = 1;
    TPlanImport::Result result = TPlanImport::Result::Done;
    // The data file may grow by a little only: its save fails part-way.
    withFileSizeLimit(static_cast<rlim_t>(QFileInfo(dataPath()).size() + 4000), [&] {
        result = importPlan(rows, o);
        return true;
    });
    EXPECT_EQ(result, TPlanImport::Result::SaveFailed);
    // Told once, by the store, with the file and why.
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << m_ui->dialogs.lastText().toStdString();
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral("Speichern der Datenbank fehlgeschlagen.")))
        << m_ui->dialogs.lastText().toStdString();
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(dataPath())) << m_ui->dialogs.lastText().toStdString();
    db().reloadDB();
    EXPECT_EQ(byName(3, "Tür 1"), 0);
}

TEST_F(ImportPlanImportTest, ADuplicatePositionStopsTheRowsAndTheImportStillFinishes)
{
    for (const char* name : {"Z-a", "Z-b"}) {
        const int64_t c = add(6, name, 1);
        change([&] { db().setValue(c, "pos", "3"); });
    }
    TPlanImportOptions o;
    o.cylinderNaming = 1;
    o.seekByPosition = true;
    QList<QStringList> rows = specialPlan();
    ASSERT_EQ(importPlan(rows, o), TPlanImport::Result::Done);
    EXPECT_TRUE(m_duplicate);
    // That the file was processed is the window's to say, once its wait panel is down.
    EXPECT_TRUE(
        m_ui->dialogs.lastText().startsWith("Mehrere bereits vorhandene Zylinder mit gleicher Position 3 gefunden."));
    // Rows before the stop were imported, no group key column was.
    EXPECT_NE(byName(6, "T2"), 0);
    EXPECT_EQ(byName(6, "T4"), 0);
    EXPECT_EQ(db().findByValue(4, "n", "GX", true), 0);
}

} // namespace
