#include "foundation/PgmSetUnit.h"
#include "platform/WaitPanel.h"
#include "shell/StringGrid.h"
#include "store/ListFieldsUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/support/GridMouse.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/tools/ToolsFixture.h"
#include "views/RelationsUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTest>

namespace morvek::test {
namespace {

using namespace RelationsUnit;

constexpr int DoorClass = 3, KeyClass = 4, PersonClass = 5;

// Key "Haupt" locks three doors and is held by two persons; key "Lose" has neither.
class RelationsTest : public SourceTreeFixture
{
protected:
    void SetUp() override
    {
        SourceTreeFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(LoadFieldsCsv(Fields(), true));
        main = db().newNamedRecord(KeyClass, "Haupt", {});
        db().setValue(main, "kt", "2");
        loose = db().newNamedRecord(KeyClass, "Lose", {});
        for (const char* name : {"Tür C", "Tür A", "Tür B"}) {
            const int64_t door = db().newNamedRecord(DoorClass, name, {});
            db().link(main, door, KeyClass, DoorClass);
            doors.push_back(door);
        }
        zora = db().newNamedRecord(PersonClass, "Zora", {});
        adam = db().newNamedRecord(PersonClass, "Adam", {});
        db().setValue(main, "own", QStringLiteral("E%1=1|2024-01-01;E%2=1|2024-01-02").arg(zora).arg(adam).toUtf8());
    }
    void TearDown() override
    {
        destroyRelationsForm();
        SourceTreeFixture::TearDown();
    }
    static TRelationColumn name(int recordClass)
    {
        return {Fields().findByDbField(recordClass, QStringLiteral("n")), recordClass};
    }
    static QStringList rows(const TRelationListing& listing)
    {
        QStringList texts;
        for (size_t r = 0; r < listing.rowCount(); ++r)
            texts << listing.rowCells(r).join(QLatin1Char('|'));
        return texts;
    }

    // Of every field list only the name field of these classes checked.
    static void checkOnlyNames(TRelationsForm* form, std::initializer_list<int> classes)
    {
        for (int recordClass : {KeyClass, PersonClass, DoorClass, 6}) {
            QListWidget* list = form->fieldList(recordClass);
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setCheckState(Qt::Unchecked);
        }
        for (int recordClass : classes) {
            const TField* field = Fields().findByDbField(recordClass, QStringLiteral("n"));
            QListWidget* list = form->fieldList(recordClass);
            for (int i = 0; i < list->count(); ++i)
                if (reinterpret_cast<const TField*>(list->item(i)->data(Qt::UserRole).value<quintptr>()) == field)
                    list->item(i)->setCheckState(Qt::Checked);
        }
    }

    // The window shown with the name fields of keys, persons and doors, listed by keys.
    TRelationsForm* shownListing()
    {
        TRelationsForm* form = relationsForm(true);
        form->initialise();
        checkOnlyNames(form, {KeyClass, PersonClass, DoorClass});
        form->resize(1000, 700);
        form->show();
        if (!QTest::qWaitForWindowExposed(form))
            return nullptr;
        QTest::mouseClick(form->ListBtn, Qt::LeftButton);
        return form;
    }

    int64_t main = 0, loose = 0, zora = 0, adam = 0;
    std::vector<int64_t> doors;
};

// Cancel pressed when the collection asks the second time.
class CancelOnSecondAsk : public platform::WaitPanel
{
public:
    bool cancelled() const override { return ++m_asked >= 2; }

private:
    mutable int m_asked = 0;
};

// Notes what the window shows each time the wait panel comes and goes.
class WatchingPanel : public platform::WaitPanel
{
public:
    explicit WatchingPanel(TRelationsForm* form) : m_form(form) {}
    void show(const QString&, bool) override { note("show"); }
    void hide() override { note("hide"); }
    QStringList seen;

private:
    void note(const char* what)
    {
        seen << QStringLiteral("%1: list %2, grid %3")
                    .arg(QLatin1String(what), m_form->ListBtn->isEnabled() ? "on" : "off",
                         m_form->Grid->isVisibleTo(m_form) ? "shown" : "hidden");
    }
    TRelationsForm* m_form;
};

TEST_F(RelationsTest, StepsCollectTheSameAndCancelLeavesNothing)
{
    const std::vector<TRelationRec> plain = collectRelations();
    platform::ProgressSteps quiet(0);
    const std::vector<TRelationRec> stepped = collectRelations(&quiet);
    ASSERT_EQ(stepped.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_TRUE(stepped[i].keyId == plain[i].keyId && stepped[i].doorId == plain[i].doorId &&
                    stepped[i].personId == plain[i].personId && stepped[i].cylinderId == plain[i].cylinderId)
            << i;

    CancelOnSecondAsk panel;
    platform::setWaitPanel(&panel);
    platform::ProgressSteps steps(0);
    const std::vector<TRelationRec> cancelled = collectRelations(&steps);
    platform::setWaitPanel(nullptr);
    EXPECT_TRUE(steps.cancelled());
    EXPECT_TRUE(cancelled.empty());
}

TEST_F(RelationsTest, CollectingListingAndDuplicates)
{
    std::vector<TRelationRec> relations = collectRelations();
    int ofMain = 0, ofLoose = 0;
    for (const TRelationRec& r : relations) {
        ofMain += r.keyId == main;
        if (r.keyId == loose) {
            ++ofLoose;
            EXPECT_EQ(r.doorId + r.personId + r.cylinderId, 0) << "a key with neither has one bare relation";
        }
    }
    EXPECT_EQ(ofMain, 6) << "three doors times two holders";
    EXPECT_EQ(ofLoose, 1);
    ASSERT_NE(name(KeyClass).field, nullptr);

    // Persons leading: by name, each block sorted by the key column; personless relations follow.
    const TRelationListing byPerson =
        listRelations(relations, PersonClass, {name(PersonClass), name(KeyClass), name(DoorClass)}, 1);
    const QStringList shown = rows(byPerson);
    ASSERT_GE(shown.size(), 7);
    EXPECT_EQ(shown.mid(0, 6), QStringList({"Adam|Haupt|Tür C", "Adam|Haupt|Tür A", "Adam|Haupt|Tür B",
                                            "Zora|Haupt|Tür C", "Zora|Haupt|Tür A", "Zora|Haupt|Tür B"}));
    EXPECT_TRUE(shown.contains(QStringLiteral("|Lose|")));
    for (int i = 6; i < shown.size(); ++i)
        EXPECT_TRUE(shown[i].startsWith(QLatin1Char('|'))) << shown[i].toStdString();

    // The door column hidden: rows that differ only there come once.
    const TRelationListing withoutDoors = listRelations(relations, PersonClass, {name(PersonClass), name(KeyClass)}, 1);
    EXPECT_EQ(rows(withoutDoors).mid(0, 2), QStringList({"Adam|Haupt", "Zora|Haupt"}));
    EXPECT_EQ(rows(withoutDoors).count(QStringLiteral("Adam|Haupt")), 1);

    // Sorting by a later column reorders inside each leading block; column 0 sorts nothing.
    TRelationListing sorted = byPerson;
    sortBlocks(sorted, 2);
    EXPECT_EQ(rows(sorted).mid(0, 3), QStringList({"Adam|Haupt|Tür A", "Adam|Haupt|Tür B", "Adam|Haupt|Tür C"}));
    TRelationListing unchanged = sorted;
    sortBlocks(unchanged, 0);
    EXPECT_EQ(rows(unchanged), rows(sorted));
}

TEST_F(RelationsTest, EachFieldListTicksTheNameAtFirst)
{
    TRelationsForm* form = relationsForm(true);
    form->initialise();
    for (int recordClass : {KeyClass, PersonClass, 6, DoorClass}) {
        SCOPED_TRACE(recordClass);
        QListWidget* list = form->fieldList(recordClass);
        QList<const TField*> ticked;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                ticked << reinterpret_cast<const TField*>(list->item(i)->data(Qt::UserRole).value<quintptr>());
        EXPECT_EQ(ticked, QList<const TField*>{Fields().findByDbField(recordClass, QStringLiteral("n"))});
    }
}

TEST_F(RelationsTest, WindowListsTheCheckedFields)
{
    TRelationsForm* form = relationsForm(true);
    form->initialise();
    EXPECT_EQ(form->leadingClass(), KeyClass);
    // Only the name fields, the doors' list switched off.
    checkOnlyNames(form, {KeyClass, PersonClass, DoorClass});
    form->classCheck(DoorClass)->setChecked(false);
    form->ListBtn->click();
    EXPECT_EQ(form->listing().leadingColumns, 1);
    EXPECT_EQ(form->listing().captions.size(), 2) << "the doors' columns stay off";
    EXPECT_EQ(form->Grid->cell(0, 1), QStringLiteral("Haupt"));

    // Doors leading: their columns come back although the box was off.
    form->LeadCombo->setCurrentIndex(3);
    form->ListBtn->click();
    EXPECT_TRUE(form->classCheck(DoorClass)->isChecked());
    EXPECT_EQ(form->Grid->cell(0, 1), QStringLiteral("Tür A"));
}

// A click on a header cell (on the header's viewport, where the mouse arrives) sorts the rows of each leading
// record by that column; the leading column itself does not sort.
TEST_F(RelationsTest, AHeaderClickSortsWithinEachLeadingRecord)
{
    TRelationsForm* form = shownListing();
    ASSERT_TRUE(form);
    const QStringList keys = gridColumn(form->Grid, 0), doors = gridColumn(form->Grid, 2);
    ASSERT_EQ(doors.mid(0, 3), (QStringList{"Tür C", "Tür A", "Tür B"}));
    clickGridHeader(form->Grid, 0);
    EXPECT_EQ(gridColumn(form->Grid, 2), doors);
    clickGridHeader(form->Grid, 2);
    EXPECT_EQ(gridColumn(form->Grid, 2).mid(0, 6),
              (QStringList{"Tür A", "Tür A", "Tür B", "Tür B", "Tür C", "Tür C"}));
    EXPECT_EQ(gridColumn(form->Grid, 0), keys);
}

// Persons lead in the order the pages list names: "Öztürk" among the O, before "Zimmermann".
TEST_F(RelationsTest, PersonsLeadInThePagesOrderOfNames)
{
    const int64_t zimmermann = db().newNamedRecord(PersonClass, "Zimmermann", {});
    const int64_t oeztuerk = db().newNamedRecord(PersonClass, "Öztürk", {});
    db().setValue(loose, "own",
                  QStringLiteral("E%1=1|2024-01-01;E%2=1|2024-01-02").arg(zimmermann).arg(oeztuerk).toUtf8());
    const std::vector<TRelationRec> relations = collectRelations();
    const TRelationListing byPerson = listRelations(relations, PersonClass, {name(PersonClass), name(KeyClass)}, 1);
    QStringList leaders;
    for (size_t r = 0; r < byPerson.rowCount(); ++r)
        if (const QString first = byPerson.cell(r, 0); !first.isEmpty() && !leaders.contains(first))
            leaders << first;
    EXPECT_EQ(leaders, (QStringList{"Adam", QString::fromUtf8("Öztürk"), "Zimmermann", "Zora"}));
}

// After "Auflisten" the first row is selected across all its columns; a row the user clicks stays the selected
// one when a header click sorts the rows.
TEST_F(RelationsTest, TheSelectedRowIsWholeAndSurvivesASort)
{
    TRelationsForm* form = shownListing();
    ASSERT_TRUE(form);
    QItemSelectionModel* selection = form->Grid->selectionModel();
    EXPECT_EQ(form->Grid->row(), 1);
    EXPECT_TRUE(selection->isRowSelected(0, {}));
    EXPECT_EQ(selection->selectedIndexes().size(), form->Grid->colCount());

    // The row of Zora and "Tür C" (the fourth), clicked; sorted by the door column it moves, and stays selected.
    clickGridRow(form->Grid, 4);
    const QStringList chosen = form->Grid->rowCells(form->Grid->row());
    ASSERT_EQ(chosen.join(QLatin1Char('|')), QString::fromUtf8("Haupt|Zora|Tür C"));
    clickGridHeader(form->Grid, 2);
    EXPECT_NE(form->Grid->row(), 4);
    EXPECT_EQ(form->Grid->rowCells(form->Grid->row()), chosen);
    EXPECT_TRUE(selection->isRowSelected(form->Grid->row() - 1, {}));
    EXPECT_EQ(selection->selectedRows().size(), 1);
}

// The first listing collects and lists, a second one (another lead) lists the collected relations again: each
// under the wait panel, with "Auflisten" off and the grid hidden until its new rows are there.
TEST_F(RelationsTest, ListingHidesTheGridUnderTheWaitPanel)
{
    TRelationsForm* form = relationsForm(true);
    form->initialise();
    WatchingPanel panel(form);
    platform::setWaitPanel(&panel);
    const QStringList whileListing{"show: list off, grid hidden", "hide: list off, grid hidden"};
    for (const int lead : {0, 1}) {
        SCOPED_TRACE(lead);
        panel.seen.clear();
        form->LeadCombo->setCurrentIndex(lead);
        form->ListBtn->click();
        EXPECT_EQ(panel.seen, whileListing);
        EXPECT_TRUE(form->ListBtn->isEnabled());
        EXPECT_TRUE(form->Grid->isVisibleTo(form));
        EXPECT_EQ(form->Grid->cell(0, 1), lead == 0 ? QStringLiteral("Haupt") : QStringLiteral("Adam"));
    }
    platform::setWaitPanel(nullptr);
}

// Closing the window gives back the relations and the rows; the next opening lists anew from the store.
TEST_F(RelationsTest, ClosingGivesTheRowsBack)
{
    TRelationsForm* form = relationsForm(true);
    form->initialise();
    form->ListBtn->click();
    const int listed = form->Grid->rowCount();
    ASSERT_GE(listed, 1 + 6 + 1) << "six rows of the main key, one of the loose key";
    form->releaseRelations();
    EXPECT_EQ(form->listing().rowCount(), 0u);
    EXPECT_EQ(form->Grid->rowCount(), 2) << "the title row and an empty one";
    EXPECT_FALSE(form->Grid->selectionModel()->hasSelection()) << "the empty row shows unselected";
    EXPECT_EQ(form->Grid->cell(0, 1), QString());

    db().newNamedRecord(KeyClass, "Anker", {});
    form->ListBtn->click();
    EXPECT_EQ(form->Grid->rowCount(), listed + 1);
    EXPECT_EQ(form->Grid->cell(0, 1), QStringLiteral("Anker"));
}

// Opened in English and switched to German, the window titles its field lists, its leading choice and the
// listed columns in German, as a window opened in German does.
TEST_F(RelationsTest, FieldsAndColumnsFollowALanguageChange)
{
    ScopedLanguage language(langEnglish, langGerman);
    ASSERT_TRUE(language.loaded());
    TRelationsForm* form = relationsForm(true);
    form->initialise();
    QListWidget* keys = form->fieldList(KeyClass);
    for (int i = 0; i < keys->count(); ++i)
        keys->item(i)->setCheckState(Qt::Checked);
    QTest::mouseClick(form->ListBtn, Qt::LeftButton);
    const QStringList english = form->listing().captions;
    const auto captionsNow = [&] {
        QStringList fields, columns, leading;
        for (int i = 0; i < keys->count(); ++i)
            fields << keys->item(i)->text();
        for (int c = 0; c < form->Grid->colCount(); ++c)
            columns << form->Grid->cell(c, 0);
        for (int i = 0; i < form->LeadCombo->count(); ++i)
            leading << form->LeadCombo->itemText(i);
        return std::tuple{fields, columns, leading};
    };

    LngEnv()->setLanguage(langGerman, langEnglish);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(form, &change);
    const auto [fields, columns, leading] = captionsNow();
    TRelationsForm fresh;
    fresh.initialise();
    QStringList freshFields;
    for (int i = 0; i < fresh.fieldList(KeyClass)->count(); ++i)
        freshFields << fresh.fieldList(KeyClass)->item(i)->text();
    EXPECT_EQ(fields, freshFields);
    EXPECT_EQ(columns.mid(0, keys->count()), freshFields);
    EXPECT_NE(columns, english);
    EXPECT_EQ(columns, form->listing().captions);
    EXPECT_EQ(leading.at(0), UnitMorvek100::getKeysCaption().text);
    EXPECT_EQ(leading.at(3), QStringLiteral("Türen"));
}

// The leading choice shows its captions whole, also when they change after the window was first shown: a switch of
// the language, the data folder's own word for persons.
TEST_F(RelationsTest, TheLeadingChoiceShowsItsCaptionsWhole)
{
    ScopedLanguage language(langEnglish, langGerman);
    ASSERT_TRUE(language.loaded());
    TRelationsForm* form = relationsForm(true);
    form->initialise();
    form->resize(1280, 800);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    const TLngStrRec holders = UnitMorvek100::HolderTerm;
    UnitMorvek100::HolderTerm.text = QStringLiteral("Mitarbeiterinnen und Mitarbeiter");
    LngEnv()->setLanguage(langGerman, langEnglish);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(form, &change);
    QCoreApplication::processEvents();
    QComboBox* lead = form->LeadCombo;
    for (int i = 0; i < lead->count(); ++i) {
        QStyleOptionComboBox option;
        option.initFrom(lead);
        const QSize text(lead->fontMetrics().boundingRect(lead->itemText(i)).width(), lead->fontMetrics().height());
        EXPECT_GE(lead->width(), lead->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, lead).width())
            << lead->itemText(i).toStdString();
    }
    UnitMorvek100::HolderTerm = holders;
    form->hide();
}

} // namespace
} // namespace morvek::test
