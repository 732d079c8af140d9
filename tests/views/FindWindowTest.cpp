/*
 * Checks the search on three levels: matching one text against a term, searching records in a
 * database, and driving the window from a typed term to the chosen row. Terms are compared in
 * upper case, and the search options decide whether blanks and separators count. Those options are
 * one program-wide value which matchText reads without being handed it, so code that changes them
 * has to put the defaults back.
 */
#include "foundation/LngUnit.h"
#include "shell/StringGrid.h"
#include "tests/tools/ToolsFixture.h"
#include "views/FindWindowUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace morvek::test {
namespace {

using namespace SeekUnit;

constexpr int DoorClass = 3, PersonClass = 5;

class FindWindowTest : public ToolsFixture
{
protected:
    void TearDown() override
    {
        // The window goes before the fixture takes down the database its results came from.
        destroyFindForm();
        searchOptions() = TSearchOptions();
        ToolsFixture::TearDown();
    }
};

TEST(FindMatchText, OptionsSnippetsAndFieldSeparators)
{
    const QString sep = FieldSeparator;
    struct Case
    {
        bool blanks, separators;
        const char* term;
        QString text;
        bool found;
        QString snippet;
    };
    // "Keller" starts at index 32 here and the expected snippet at index 17, so 15 characters of
    // lead-in are kept. In the case after it, each field separator turns into two blanks.
    const QString longText = QStringLiteral("0123456789012345678901234567890 Keller");
    for (const Case& c : {
             Case{false, false, "KELLER", QStringLiteral("Raum im Keller"), true, QStringLiteral("RAUM IM KELLER")},
             Case{false, false, "KELLER", longText, true, QStringLiteral("78901234567890 KELLER")},
             Case{false, false, "TÜR", QStringLiteral("Tür 1") + sep + QStringLiteral("Hof") + sep, true,
                  QStringLiteral("TÜR 1  HOF  ")},
             Case{false, false, "AB12", QStringLiteral("Raum ab 12"), false, QString()},
             Case{true, false, "AB12", QStringLiteral("Raum ab 12"), true, QStringLiteral("RAUMAB12")},
             Case{false, true, "AB12", QStringLiteral("ab-12/x"), true, QStringLiteral("AB12X")},
             Case{true, true, "AB12", QStringLiteral("a b.1 2"), true, QStringLiteral("AB12")},
         }) {
        searchOptions() = {c.blanks, c.separators};
        QString snippet;
        EXPECT_EQ(matchText(snippet, QString::fromUtf8(c.term), c.text), c.found)
            << c.term << " in " << c.text.toStdString();
        EXPECT_EQ(snippet, c.snippet) << c.term;
    }
    // A plain TEST has no TearDown of the fixture, so the defaults are restored here. prepareTerm
    // is handed its options and does not depend on this value.
    searchOptions() = TSearchOptions();
    EXPECT_EQ(prepareTerm(QStringLiteral("ab - 1.2"), {true, true}), QStringLiteral("AB12"));
    EXPECT_EQ(prepareTerm(QStringLiteral("ab - 1.2"), {}), QStringLiteral("AB - 1.2"));
}

TEST_F(FindWindowTest, FindsRecordsAndHolderEntries)
{
    const int64_t door = db().newNamedRecord(DoorClass, "Kellertür", {});
    db().setValue(door, "romn", "R-101");
    // A door with nothing searchable and a person without name never match.
    db().newNamedRecord(DoorClass, "", {});
    const int64_t person = db().newNamedRecord(PersonClass, "Erika Muster", {});
    db().setValue(person, "Abt", "Werkstatt");
    // The entry is named by its holder's id. Its fourth part is the remark, the fifth the document
    // number and the sixth the copy id, which are the three parts searched for below.
    db().setValueW(key, "own", QStringLiteral("E%1=1|2024-03-01||Ersatz links|ab-12|C-77").arg(person));

    // Each row becomes "record/holder/document number", so a row for a person reads "id/0/" and a
    // row for a key entry names all three.
    const auto types = [](const std::vector<TFindRow>& rows) {
        QStringList ids;
        for (const TFindRow& r : rows)
            ids << QString::number(r.rec.recordId) + QLatin1Char('/') + QString::number(r.rec.holderId) +
                       QLatin1Char('/') + r.rec.documentNumber;
        return ids;
    };
    const QString k = QString::number(key), p = QString::number(person), d = QString::number(door);
    EXPECT_EQ(types(search(QStringLiteral("R-101"))), QStringList({d + "/0/"}));
    EXPECT_EQ(types(search(QStringLiteral("WERKSTATT"))), QStringList({p + "/0/"}));
    // The document number is found whatever the case of the stored number; the row stands for the holder.
    const auto byDocument = search(prepareTerm(QStringLiteral("AB-12"), {}));
    // Asserted, because the first row is read right after it.
    ASSERT_EQ(types(byDocument), QStringList({p + "/0/"}));
    EXPECT_EQ(byDocument[0].found, QStringLiteral(" ab-12"));
    EXPECT_EQ(byDocument[0].type, QLatin1Char(' ') + LngUnit::lngTextById(6));
    // A copy id or entry remark gives a row of the key with the entry's holder and document number.
    EXPECT_EQ(types(search(QStringLiteral("C-77"))), QStringList({k + "/" + p + "/ab-12"}));
    EXPECT_EQ(types(search(QStringLiteral("ERSATZ"))), QStringList({k + "/" + p + "/ab-12"}));
}

TEST_F(FindWindowTest, WindowListsAndChooses)
{
    const int64_t door = db().newNamedRecord(DoorClass, "Kellertür", {});
    TFindForm* form = findForm(true);
    EXPECT_FALSE(form->SeekBtn->isEnabled());
    form->SeekCombo->setEditText(QStringLiteral("  "));
    EXPECT_FALSE(form->SeekBtn->isEnabled()) << "a blank term cannot be searched";
    form->SeekCombo->setEditText(QStringLiteral("kellert"));
    ASSERT_TRUE(form->SeekBtn->isEnabled());
    form->SeekBtn->click();
    ASSERT_EQ(form->results().size(), 1u);
    EXPECT_EQ(form->Grid->cell(1, 1), QStringLiteral(" Kellertür"));
    EXPECT_EQ(form->Grid->cell(2, 0), QLatin1Char(' ') + getText(3));
    EXPECT_TRUE(form->ShowBtn->isEnabled());
    EXPECT_EQ(form->chosen().recordId, door);
    EXPECT_EQ(form->SeekCombo->itemText(0), QStringLiteral("kellert")) << "the term joins the history";

    form->SeekCombo->setEditText(QStringLiteral("nirgends"));
    form->SeekBtn->click();
    EXPECT_TRUE(form->results().empty());
    EXPECT_FALSE(form->ShowBtn->isEnabled());
    // An empty result still leaves two rows, the heading and one below it, so the row count does
    // not tell whether something was found.
    EXPECT_EQ(form->Grid->rowCount(), 2);
}

} // namespace
} // namespace morvek::test
