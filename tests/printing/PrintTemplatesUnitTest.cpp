/*
 * Checks how document templates are saved, loaded, listed and resolved. Saving puts margins in
 * order before they reach the store, and loading does the same for fields that were written some
 * other way, so both sides agree on what a margin may be. The tests write either through
 * saveTemplateRec or directly into the record's fields. For refused saves a second process holds
 * the store or locks the record while the test tries to save.
 */
#include "printing/PrintTemplatesUnit.h"

#include "foundation/LngUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/support/Administrator.h"

namespace morvek::test {
namespace {

using namespace PrintTemplatesUnit;

class PrintTemplatesTest : public PrintingFixture
{
};

TEST_F(PrintTemplatesTest, SavedTemplateReadsBackFromTheFile)
{
    const morvek::test::ScopedAdministrator administrator;
    TTemplateDsRec rec;
    rec.name = QStringLiteral("Quittung, groß");
    rec.dsKind = 4;
    rec.transType = tmIssue;
    rec.html = QStringLiteral("<p class=\"a\">Zeile 1</p>\r\n<p>Zeile, 2</p>\r\n");
    // A number above 100 is cut to 100, and "abc" and "-3" are stored as empty fields. On loading,
    // empty fields turn into the defaults 15 for right and 16 for top.
    rec.margins = {QStringLiteral("150"), QStringLiteral("abc"), QStringLiteral("-3"), QStringLiteral("12")};
    ASSERT_TRUE(saveTemplateRec(rec));
    ASSERT_NE(rec.id, 0);
    EXPECT_EQ(db().getValue(rec.id, "MarginLeft"), "100");
    EXPECT_TRUE(db().getValue(rec.id, "MarginRight").isEmpty());
    EXPECT_TRUE(db().getValue(rec.id, "MarginTop").isEmpty());

    // Read back from the saved file by a new store.
    UnitMorvek100::freeMainDB();
    // The fixture's pointer still names the store just freed, so it must be set to the new one
    // before the fixture is used again.
    m_db = &UnitMorvek100::createMainDB();
    ASSERT_TRUE(m_db->open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    TTemplateDsRec loaded;
    loaded.id = rec.id;
    loadTemplateRec(loaded);
    EXPECT_EQ(loaded.name, rec.name);
    EXPECT_EQ(loaded.dsKind, 4);
    EXPECT_EQ(loaded.transType, tmIssue);
    EXPECT_EQ(loaded.html, rec.html);
    EXPECT_EQ(loaded.margins,
              (TPrintMargins{QStringLiteral("100"), QStringLiteral("15"), QStringLiteral("16"), QStringLiteral("12")}));

    // An empty text keeps the stored one; a Word mark set and cleared again.
    rec.html.clear();
    rec.useWordText = QStringLiteral("1");
    ASSERT_TRUE(saveTemplateRec(rec));
    // An empty text leaves the stored one alone, but an emptied Word mark is written; otherwise
    // the mark could not be taken back.
    rec.useWordText.clear();
    ASSERT_TRUE(saveTemplateRec(rec));
    loadTemplateRec(loaded);
    EXPECT_EQ(loaded.html, QStringLiteral("<p class=\"a\">Zeile 1</p>\r\n<p>Zeile, 2</p>\r\n"));
    EXPECT_TRUE(db().getValue(rec.id, "useWord").isEmpty());
}

TEST_F(PrintTemplatesTest, RefusedSaveChangesNothing)
{
    const morvek::test::ScopedAdministrator administrator;
    TTemplateDsRec rec;
    rec.name = QStringLiteral("Neu");
    rec.html = QStringLiteral("<p>x</p>");
    {
        // The worker has to report that it is ready before the save is tried, or the save could
        // get in first.
        StoreWorker worker;
        ASSERT_EQ(worker.start(folder(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
        const QByteArray before = readFile(dataPath());
        EXPECT_FALSE(saveTemplateRec(rec));
        // The number stays 0 after the refusal, so the same record can be saved as a new one once
        // the worker has ended.
        EXPECT_EQ(rec.id, 0);
        EXPECT_EQ(readFile(dataPath()), before);
        EXPECT_FALSE(m_ui->dialogs.shown().isEmpty());
        EXPECT_EQ(worker.finish(), 0);
    }
    ASSERT_TRUE(saveTemplateRec(rec));
    {
        StoreWorker worker;
        ASSERT_EQ(
            worker.start(folder(), {QStringLiteral("lock-record"), QString::number(rec.id), QStringLiteral("w@pc2")}),
            QByteArray("ready"));
        rec.name = QStringLiteral("Anders");
        EXPECT_FALSE(saveTemplateRec(rec));
        // The refused name must not remain in the open store either, where later reads would find
        // it.
        EXPECT_EQ(db().getValueW(rec.id, "n"), QStringLiteral("Neu"));
        EXPECT_EQ(worker.finish(), 0);
    }
}

TEST_F(PrintTemplatesTest, LoadedMarginsAreWhatSavingAccepts)
{
    // The fields are written directly here, past the checks that saving makes.
    const int64_t id = add(TemplateRecordClass, QByteArrayLiteral("T"));
    setField(id, "MarginLeft", QStringLiteral("150"));
    setField(id, "MarginRight", QStringLiteral("-4"));
    setField(id, "MarginTop", QStringLiteral("1cm; rm"));
    setField(id, "MarginBottom", QStringLiteral("0"));
    TPrintMargins m;
    loadMargins(m, id);
    // A text that only begins with a number, like "1cm; rm", is dropped as a whole and gives the
    // default 16. A "0" is a valid margin and is kept.
    EXPECT_EQ(m,
              (TPrintMargins{QStringLiteral("100"), QStringLiteral("15"), QStringLiteral("16"), QStringLiteral("0")}));
    // The numbers are given in the order top, right, bottom, left, while the record lists left,
    // right, top, bottom. So 7 goes to the left, 120 is cut to 100, and -1 gives the bottom
    // default 16.
    setMargins(m, 5, 120, -1, 7);
    EXPECT_EQ(m,
              (TPrintMargins{QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("5"), QStringLiteral("16")}));
}

TEST_F(PrintTemplatesTest, TemplateListAndSolutions)
{
    QStringList names;
    QList<int64_t> ids;
    // Without a stored template the list has one entry with the number 0, so it is not empty.
    fillTemplateList(4, tmIssue, names, ids);
    EXPECT_EQ(names, QStringList{LngUnit::lngTextById(214)});
    EXPECT_FALSE(names.first().isEmpty());
    EXPECT_EQ(ids, QList<int64_t>{0});

    const int64_t a = add(TemplateRecordClass, QByteArrayLiteral("A"));
    setField(a, "dskind", QStringLiteral("4"));
    setField(a, "transtype", QStringLiteral("2"));
    setField(a, "WordFN", QStringLiteral("*DATAPATH*Vorlagen/a.docx"));
    setField(a, "useWord", QStringLiteral("x"));
    const int64_t b = add(TemplateRecordClass, QByteArrayLiteral("B"));
    setField(b, "dskind", QStringLiteral("4"));
    setField(b, "transtype", QStringLiteral("3"));
    // Both lists are filled anew, not added to. A matches the kind and the transfer type, B has
    // another type, and the entry with number 0 is gone now that a stored template fits.
    fillTemplateList(4, tmIssue, names, ids);
    EXPECT_EQ(names, QStringList{QStringLiteral("A")});
    EXPECT_EQ(ids, QList<int64_t>{a});

    TTemplateSolutionRec solution;
    loadSolution(solution, a);
    EXPECT_EQ(solution.status, 1);
    EXPECT_TRUE(solution.useWord);
    EXPECT_EQ(solution.wordFile, dataFolder() + QStringLiteral("Vorlagen/a.docx"));

    TTemplateDsRec x = solution.ds;
    TTemplateDsRec y = x;
    // A different text alone doesn't make two templates differ; a different change stamp does.
    y.html = QStringLiteral("other");
    EXPECT_TRUE(sameTemplate(x, y));
    y.changeStamp = 1;
    EXPECT_FALSE(sameTemplate(x, y));
}

} // namespace
} // namespace morvek::test
