#include "shell/UnitMorvek100Win/RecordLists.h"

#include "shell/ObjectSelUnit.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/ViewSort.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "tests/shell/fakes/ServiceFakes.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/StoreWorker.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace UnitMorvek100Win;

namespace morvek::test {
namespace {

QStringList texts(const TListEntries& list)
{
    QStringList out;
    for (const TListEntry& e : list)
        out << e.text;
    return out;
}

QStringList comboTexts(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

class RecordListsTest : public MainStoreFixture
{
protected:
    void SetUp() override
    {
        MainStoreFixture::SetUp();
        UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
        UserAuthUnit::CurrentUserAuth().hiddenLockingSystems.clear();
        UnitMorvek100::CompareModes.fill(0);
        UnitMorvek100::NaturalSortFlags.fill(0);
    }
    void TearDown() override
    {
        UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
        UserAuthUnit::CurrentUserAuth().hiddenLockingSystems.clear();
        UnitMorvek100::LockingSystemNames.fill(QString());
        UnitMorvek100::CompareModes.fill(0);
        clearPageFrames();
        MainStoreFixture::TearDown();
    }
    TItemList ofClass(int recordClass)
    {
        TItemList ids;
        db().getIdsOfClass(recordClass, &ids);
        return ids;
    }
    std::unique_ptr<TListEntries> build(int recordClass, const QString& search, QStringList* suggestions = nullptr,
                                        int64_t system = AllObject)
    {
        const TItemList ids = ofClass(recordClass);
        return buildFilteredList(recordClass, &ids, search, false, false, true, system, nullptr, suggestions);
    }
    void makeCopy(int64_t mother, int64_t daughter)
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setMother(daughter, mother);
    }
};

TEST_F(RecordListsTest, ListsSortSearchAndGroupCopiesBelowTheirMothers)
{
    const int64_t alpha = add(4, "Alpha");
    const int64_t beta = add(4, "Beta");
    const int64_t gamma = add(4, "Gamma");
    makeCopy(alpha, beta);
    Q_UNUSED(gamma);

    // Everything, the copy right after its mother.
    auto all = build(4, QString());
    ASSERT_TRUE(all);
    EXPECT_EQ(texts(*all), (QStringList{"Alpha", DaughterMark + "Beta", "Gamma"}));
    EXPECT_EQ(all->at(1).object, beta);

    // "alle anzeigen" in any case is no search.
    auto shown = build(4, QStringLiteral("  Alle Anzeigen "));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), 3);

    // The copy matches, its mother does not: the mother still heads it.
    auto copyOnly = build(4, QStringLiteral("bet"));
    ASSERT_TRUE(copyOnly);
    EXPECT_EQ(texts(*copyOnly), (QStringList{"Alpha", DaughterMark + "Beta"}));
    EXPECT_EQ(copyOnly->at(0).object, alpha);

    // Every blank-separated term must be found.
    auto none = build(4, QStringLiteral("gam alp"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());

    // No ids: no list.
    EXPECT_FALSE(buildFilteredList(4, nullptr, {}, false, false, true, AllObject, nullptr, nullptr));
}

TEST_F(RecordListsTest, HiddenSystemsBuildingsAndTheSystemFilterLeaveRecordsOut)
{
    add(4, "Open key", 3);
    add(4, "Hidden key", 7);
    const int64_t hall = add(2, "Hall");
    add(2, "Depot");

    UserAuthUnit::CurrentUserAuth().hiddenLockingSystems.add(7);
    EXPECT_EQ(texts(*build(4, {})), QStringList{"Open key"});
    // A system filter of its own replaces the hidden-systems test.
    EXPECT_EQ(texts(*build(4, {}, nullptr, 7)), QStringList{"Hidden key"});
    UserAuthUnit::CurrentUserAuth().hiddenBuildings.add(hall);
    EXPECT_EQ(texts(*build(2, {})), QStringList{"Depot"});
}

// Every picker of records offers what the lists of that class show the user: a building hidden from him, the
// records in it and those of a locking system hidden from him are in none of them. What a field holds already stays
// in its picker, so that saving the record keeps it.
TEST_F(RecordListsTest, EveryPickerOffersWhatTheListsShow)
{
    const int64_t hall = add(2, "Hall");
    const int64_t depot = add(2, "Depot");
    const int64_t anna = add(5, "Anna");
    const int64_t bert = add(5, "Bert");
    const int64_t carl = add(5, "Carl"); // in no building
    link(anna, hall);
    link(bert, depot);
    // Keys are seen through the doors they lock.
    const int64_t door = add(3, "Door");
    link(door, depot);
    const int64_t openKey = add(4, "Open key", 3);
    link(openKey, door);
    link(add(4, "Hidden key", 7), door);
    const int64_t openCabinet = add(8, "Open cabinet", 3);
    add(8, "Hidden cabinet", 7);
    // Made once for a user who sees everything, as before the login of the one who does not.
    for (const int recordClass : {4, 5, 8}) {
        QComboBox combo;
        fillClassCombo(&combo, recordClass, 0);
    }
    UserAuthUnit::CurrentUserAuth().hiddenBuildings.add(hall);
    UserAuthUnit::CurrentUserAuth().hiddenLockingSystems.add(7);

    using Ids = QSet<int64_t>;
    const auto listed = [this](int recordClass) {
        Ids ids;
        const std::unique_ptr<TListEntries> list = build(recordClass, {});
        for (const TListEntry& e : *list)
            ids.insert(e.object);
        return ids;
    };
    ASSERT_EQ(listed(2), Ids{depot});
    ASSERT_EQ(listed(5), (Ids{bert, carl}));
    ASSERT_EQ(listed(4), Ids{openKey});
    ASSERT_EQ(listed(8), Ids{openCabinet});

    const auto offeredBy = [](const QComboBox& combo) {
        Ids ids;
        for (int i = 0; i < combo.count(); ++i)
            if (const int64_t id = comboObject(&combo, i); id != NoneObject)
                ids.insert(id);
        return ids;
    };
    const auto classCombo = [&](int recordClass) {
        QComboBox combo;
        fillClassCombo(&combo, recordClass, 0);
        return offeredBy(combo);
    };
    const auto checkList = [](int recordClass) {
        TRecordListBox box(nullptr, true);
        const TItemList none;
        fillRecordCheckListBox(&box, recordClass, &none, nullptr, true, false, 0, 0, 0);
        Ids ids;
        for (int row = 0; row < box.count(); ++row)
            ids.insert(box.idAt(row));
        return ids;
    };
    const struct
    {
        const char* picker;
        int recordClass;
        std::function<Ids()> offered;
    } pickers[] = {
        {"the building combo of a record", 2,
         [&] {
             QComboBox combo;
             fillBuildingCombo(&combo, 0, 0);
             return offeredBy(combo);
         }},
        {"the building list of the filters", 2,
         [] {
             Ids ids;
             for (const TListEntry& e : newBuildingList(false, true))
                 ids.insert(e.object);
             return ids;
         }},
        {"the building picker window", 2,
         [] {
             Ids ids;
             ObjectSelUnit::setPicker([&ids](const QList<ObjectSelUnit::TPickEntry>& entries, bool) {
                 for (const ObjectSelUnit::TPickEntry& e : entries)
                     ids.insert(e.id);
                 return int64_t{0};
             });
             ObjectSelUnit::pickBuilding();
             ObjectSelUnit::setPicker(nullptr);
             return ids;
         }},
        {"the person combo", 5, [&] { return classCombo(5); }},
        {"the key combo", 4, [&] { return classCombo(4); }},
        {"the cabinet combo", 8, [&] { return classCombo(8); }},
        {"the check list of buildings", 2, [&] { return checkList(2); }},
        {"the check list of persons", 5, [&] { return checkList(5); }},
        {"the check list of keys", 4, [&] { return checkList(4); }},
    };
    for (const auto& p : pickers) {
        SCOPED_TRACE(p.picker);
        EXPECT_EQ(p.offered(), listed(p.recordClass));
    }

    QComboBox held;
    fillBuildingCombo(&held, hall, 0);
    EXPECT_EQ(getComboId(&held, 0), hall);
    EXPECT_EQ(offeredBy(held), (Ids{hall, depot})) << "only what the field holds joins the offer";
    fillClassCombo(&held, 5, anna);
    EXPECT_EQ(getComboId(&held, 0), anna);
    // A hidden record linked already is left out of a check list and stays linked.
    TRecordListBox box(nullptr, true);
    TItemList links;
    links.add(anna);
    fillRecordCheckListBox(&box, 5, &links, nullptr, true, false, 0, 0, 0);
    EXPECT_EQ(box.recordModel()->rowOfId(anna), -1);
    auto kept = std::make_unique<TItemList>(links);
    collectCheckedIds(&box, kept);
    EXPECT_TRUE(kept->contains(anna));
}

// A mother the user may not see heads no list: its copies stand on their own, in their own order, also when the
// list was made with the mother before the restriction and is refilled after it; lifted, the mother heads them again.
TEST_F(RecordListsTest, AMotherHiddenFromTheUserHeadsNoneOfItsCopies)
{
    struct Case
    {
        const char* what;
        int recordClass;
        int32_t motherSystem;
        std::function<void(int64_t mother)> hide;
    };
    const Case cases[] = {
        {"a building hidden", RecordClass::Building, 0,
         [](int64_t mother) { UserAuthUnit::CurrentUserAuth().hiddenBuildings.add(mother); }},
        {"the mother's locking system hidden", RecordClass::Key, 7,
         [](int64_t) { UserAuthUnit::CurrentUserAuth().hiddenLockingSystems.add(7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t mother = add(c.recordClass, "Zentrale", c.motherSystem);
        const int64_t annex = add(c.recordClass, "Annex", 3);
        const int64_t bau = add(c.recordClass, "Bau", 3);
        const int64_t wing = add(c.recordClass, "Westflügel", 3);
        makeCopy(mother, annex);
        makeCopy(mother, wing);
        TItemList ids;
        for (int64_t id : {mother, annex, bau, wing})
            ids.add(id);
        const auto build = [&](const QString& search) {
            return buildFilteredList(c.recordClass, &ids, search, false, false, true, AllObject, nullptr, nullptr);
        };
        const QStringList grouped{"Bau", "Zentrale", DaughterMark + "Annex", DaughterMark + "Westflügel"};
        ASSERT_EQ(texts(*build({})), grouped);

        c.hide(mother);
        const auto listed = build({});
        EXPECT_EQ(texts(*listed), (QStringList{"Annex", "Bau", "Westflügel"}));
        for (const TListEntry& e : *listed)
            EXPECT_NE(e.object, mother);
        // A copy found by a search is not headed by its hidden mother either.
        EXPECT_EQ(texts(*build(QStringLiteral("west"))), QStringList{"Westflügel"});

        UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
        UserAuthUnit::CurrentUserAuth().hiddenLockingSystems.clear();
        EXPECT_EQ(texts(*build({})), grouped);
    }
}

TEST_F(RecordListsTest, SuggestionsAreGroupPrefixesMetTwice)
{
    for (const char* name : {"Haus A", "Haus B", "Garage 1", "Einzeln"})
        add(2, name);
    QStringList suggestions;
    ASSERT_TRUE(build(2, {}, &suggestions));
    EXPECT_EQ(suggestions, (QStringList{UnitMorvek100::getText(70), "Haus"}));

    const struct
    {
        const char* text;
        const char* prefix;
    } cases[] = {{"Haus A", "Haus"}, {" Haus", ""},         {"Haus", ""},
                 {"A B C", "A B"},   {"Tor 1\tX Y", "Tor"}, {"Tor 1 \t\tz", "Tor 1"}};
    for (const auto& c : cases)
        EXPECT_EQ(groupPrefix(QString::fromUtf8(c.text)), QString::fromUtf8(c.prefix)) << c.text;
}

TEST_F(RecordListsTest, ACancelledBuildKeepsTheListsOldContent)
{
    add(2, "North");
    const TItemList ids = ofClass(2);
    TRecordListBox box;
    QAbstractItemModelTester tester(box.recordModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    fillRecordListBox(&box, 2, &ids, nullptr, false, true, AllObject, nullptr);
    ASSERT_EQ(box.count(), 1);
    box.selectId(ids.get(0));

    add(2, "South");
    const TItemList more = ofClass(2);
    int keystrokes = 0;
    // The keystroke arrives while the builder lets the window breathe.
    QTimer::singleShot(0, [&] { ++keystrokes; });
    fillRecordListBox(&box, 2, &more, nullptr, false, true, AllObject, &keystrokes);
    EXPECT_EQ(keystrokes, 1);
    EXPECT_EQ(box.count(), 1);
    EXPECT_TRUE(box.isEnabled());

    fillRecordListBox(&box, 2, &more, nullptr, false, true, AllObject, &keystrokes);
    EXPECT_EQ(box.count(), 2);
    EXPECT_EQ(box.selectedId(), ids.get(0));
}

TEST_F(RecordListsTest, SearchFieldGetsSuggestionsAndKeepsWhatWasTyped)
{
    for (const char* name : {"Haus A", "Haus B", "Hof 1", "Hof 2"})
        add(2, name);
    const TItemList ids = ofClass(2);
    TRecordListBox box;
    QComboBox search;
    search.setEditable(true);
    search.setEditText(QStringLiteral("hof"));
    fillRecordListBox(&box, 2, &ids, &search, false, true, AllObject, nullptr);
    EXPECT_EQ(box.count(), 2);
    EXPECT_EQ(comboTexts(&search), (QStringList{UnitMorvek100::getText(70), "Haus", "Hof"}));
    EXPECT_EQ(search.currentText(), QStringLiteral("hof"));
}

TEST_F(RecordListsTest, LockingCodeOrderSetsGroupsApartByTallerRows)
{
    const auto old = db().setDisplayTextFunc(4, [](QByteArray& text, int64_t id, const TQStringList&, char) {
        text = UnitMorvek100::mainDB()->getCachedName(id) + '\t' + UnitMorvek100::mainDB()->peekValue(id, "k603");
    });
    const auto key = [&](const char* name, const char* code) {
        const int64_t id = add(4, name);
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValue(id, "k603", code);
        return id;
    };
    key("K1", "A");
    key("K2", "A");
    key("K3", "B");
    db().refreshDisplayTexts(4);
    UnitMorvek100::CompareModes[4] = 2;
    const TItemList ids = ofClass(4);
    TRecordListBox box;
    box.setVariableItemHeight(true);
    fillRecordListBox(&box, 4, &ids, nullptr, false, true, AllObject, nullptr);
    ASSERT_EQ(box.count(), 3);
    const int normal = box.sizeHintForRow(0);
    EXPECT_GT(box.sizeHintForRow(1), normal);
    EXPECT_EQ(box.sizeHintForRow(2), normal);
    db().setDisplayTextFunc(4, old);
}

TEST_F(RecordListsTest, CabinetCheckListShowsLinkedInactiveKeysChecked)
{
    const int64_t cabinet = add(8, "Cabinet");
    const int64_t linked = add(4, "Linked");
    const int64_t spare = add(4, "Spare");
    const int64_t retired = add(4, "Retired");
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().deactivateRecord(retired);
    }
    TItemList links;
    links.add(linked);
    links.add(retired);
    TRecordListBox box(nullptr, true);
    fillRecordCheckListBox(&box, 4, &links, nullptr, true, false, cabinet, 0, 0);
    ASSERT_EQ(box.count(), 3);
    QMap<int64_t, bool> checked;
    for (int row = 0; row < box.count(); ++row)
        checked[box.idAt(row)] = box.recordModel()->isChecked(row);
    EXPECT_TRUE(checked.value(linked));
    EXPECT_TRUE(checked.value(retired));
    EXPECT_FALSE(checked.value(spare));

    // Unchecking one and checking another updates the id list both ways.
    box.recordModel()->setData(box.recordModel()->index(box.recordModel()->rowOfId(linked)), Qt::Unchecked,
                               Qt::CheckStateRole);
    box.recordModel()->setData(box.recordModel()->index(box.recordModel()->rowOfId(spare)), Qt::Checked,
                               Qt::CheckStateRole);
    auto ids = std::make_unique<TItemList>(links);
    collectCheckedIds(&box, ids);
    EXPECT_FALSE(ids->contains(linked));
    EXPECT_TRUE(ids->contains(spare));
    EXPECT_TRUE(ids->contains(retired));
}

TEST_F(RecordListsTest, CombosShowTheirFixedEntriesAndAnswerTheirObjects)
{
    UnitMorvek100::LockingSystemNames[3] = QStringLiteral("Main");
    UnitMorvek100::LockingSystemNames[7] = QStringLiteral("Annex");
    const int64_t ownA = add(2, "Own A", 1001);
    const int64_t ownB = add(2, "Own B", 1001);
    const int64_t plain = add(2, "Plain", 3);

    FakePageServices pages;
    ScopedPageServices scoped(pages);
    QWidget parent;
    for (int page : {shell::pgBuildings, shell::pgDoors, shell::pgKeys, shell::pgCabinet})
        registerPageFrame(page, pages.createPage(page, &parent));
    fillKeySystemLists();
    QComboBox* doors = pages.page(shell::pgDoors)->keySystemCombo();
    EXPECT_EQ(comboTexts(doors), (QStringList{"-", getText(3), "Annex", "Main"}));
    EXPECT_EQ(comboTexts(pages.page(shell::pgBuildings)->keySystemCombo()),
              (QStringList{"-", getText(2), "Annex", "Main"}));
    EXPECT_EQ(texts(keySystemList()), (QStringList{"-", "Annex", "Main", "Own A", "Own B"}));
    EXPECT_EQ(comboTexts(pages.page(shell::pgCabinet)->systemFilterCombo()),
              (QStringList{LngUnit::lngTextById(186), LngUnit::lngTextById(185), "Annex", "Main", "Own A", "Own B"}));
    EXPECT_EQ(keySystemFilterList().first().object, AllObject);
    EXPECT_EQ(findKeySystemByName(QStringLiteral(" main ")), 3);
    EXPECT_EQ(findKeySystemByName(QStringLiteral("-")), 0);

    // The doors page's "am Gebäude" stands for the caller's value.
    selectComboId(doors, 1001);
    EXPECT_EQ(getComboId(doors, 4711), 4711);
    // An own system of a building that is not listed selects the 1001 entry.
    selectComboId(doors, plain + 1001);
    EXPECT_EQ(doors->currentIndex(), 1);
    selectComboId(doors, 7);
    EXPECT_EQ(getComboId(doors, 0), 7);
    // A refill keeps the selection.
    fillKeySystemLists();
    EXPECT_EQ(getComboId(doors, 0), 7);

    QComboBox buildings;
    fillBuildingCombo(&buildings, 0, 1001);
    EXPECT_EQ(comboTexts(&buildings), (QStringList{"-", "Own A", "Own B"}));
    fillBuildingCombo(&buildings, 0, ownB + 1001);
    EXPECT_EQ(comboTexts(&buildings), (QStringList{"-", "Own B"}));
    fillBuildingCombo(&buildings, plain, 3);
    EXPECT_EQ(comboTexts(&buildings), (QStringList{"-", "Plain"}));
    EXPECT_EQ(getComboId(&buildings, 0), plain);
    Q_UNUSED(ownA);

    QComboBox empty;
    setComboEntries(&empty, {{"all", AllObject}, {"x", 5}});
    empty.setCurrentIndex(-1);
    EXPECT_EQ(getComboId(&empty, 0), AllObject);
}

// A combo filled with records answers as a combo of standard items does through every call its users make:
// the same texts, objects, other roles, current entry and shown text after each step.
TEST_F(RecordListsTest, ComboOfRecordsAnswersAsAComboOfStandardItems)
{
    const TListEntries entries{{"-", NoneObject}, {"Anna", 7}, {"Bert", 9}, {"Cleo", 12}};
    QComboBox filled, standard;
    filled.setEditable(true);
    standard.setEditable(true);
    const auto state = [](const QComboBox& c) {
        QStringList out{QString::number(c.count()), QString::number(c.currentIndex()), c.currentText()};
        for (int i = 0; i < c.count(); ++i)
            out << c.itemText(i) << c.itemData(i).toString() << QString::number(c.itemData(i).isValid())
                << c.itemData(i, Qt::ToolTipRole).toString()
                << QString::number(c.model()->flags(c.model()->index(i, 0)));
        return out;
    };
    const auto both = [&](const std::function<void(QComboBox&)>& step) {
        step(filled);
        step(standard);
        EXPECT_EQ(state(filled), state(standard));
    };
    setComboEntries(&filled, entries);
    const QAbstractItemModelTester tester(filled.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const TListEntry& e : entries)
        standard.addItem(e.text, QVariant::fromValue<qlonglong>(e.object));
    EXPECT_EQ(state(filled), state(standard));
    EXPECT_EQ(comboObject(&filled, 2), 9);
    both([](QComboBox& c) { c.setCurrentIndex(c.findData(QVariant::fromValue<qlonglong>(12))); });
    both([](QComboBox& c) { c.addItem(QStringLiteral("Dora")); });
    both([](QComboBox& c) { c.insertItem(1, QStringLiteral("Emil"), QVariant::fromValue<qlonglong>(3)); });
    both([](QComboBox& c) { c.setItemData(2, QStringLiteral("hint"), Qt::ToolTipRole); });
    both([](QComboBox& c) { c.setItemData(1, QStringLiteral("not an object")); });
    both([](QComboBox& c) { c.setItemData(2, QVariant()); });
    both([](QComboBox& c) { c.setItemData(1, QVariant::fromValue<qlonglong>(4)); });
    both([](QComboBox& c) { c.setItemText(3, QStringLiteral("Berta")); });
    both([](QComboBox& c) { c.removeItem(0); });
    both([](QComboBox& c) { c.setCurrentIndex(c.findText(QStringLiteral("Berta"))); });
    both([](QComboBox& c) { c.clear(); });
    both([](QComboBox& c) { c.addItem(QStringLiteral("only"), QVariant::fromValue<qlonglong>(5)); });
    // Filled again: the rows of before go, the current entry is the first, as after a fill of standard items.
    setComboEntries(&filled, entries);
    standard.clear();
    for (const TListEntry& e : entries)
        standard.addItem(e.text, QVariant::fromValue<qlonglong>(e.object));
    EXPECT_EQ(state(filled), state(standard));
    // A change made in the combo stays there: the list it was filled from is as it was.
    both([](QComboBox& c) { c.setItemText(1, QStringLiteral("Anne")); });
    both([](QComboBox& c) { c.setItemData(2, QVariant::fromValue<qlonglong>(8)); });
    EXPECT_EQ(entries[1].text, QStringLiteral("Anna"));
    EXPECT_EQ(entries[2].object, 9);
}

// Names sort as the language orders them, not by code point; the class combos keep their sorted list while
// nothing changed and take up a record another program added.
TEST_F(RecordListsTest, NamesSortAsTheLanguageOrdersThemInListsAndCombos)
{
    for (const char* name : {"Zander", "\xC3\x96zt\xC3\xBCrk",
                             "\xC3\x9C"
                             "ckert",
                             "Bj\xC3\xB6rn", "B\xC3\xA4rbel", "Konstantin", "K\xC3\xA4the"})
        add(5, name);
    const QStringList persons{"Bärbel", "Björn", "Käthe", "Konstantin", "Öztürk", "Ückert", "Zander"};
    auto list = build(5, QString());
    ASSERT_TRUE(list);
    EXPECT_EQ(texts(*list), persons);
    QComboBox combo;
    fillClassCombo(&combo, 5, 0);
    EXPECT_EQ(comboTexts(&combo), QStringList{"-"} + persons);

    add(4, "Zylinder");
    add(4, "\xC3\x84rmel");
    QComboBox keys;
    fillClassCombo(&keys, 4, 0);
    ASSERT_TRUE(build(4, QString()));
    StoreWorker worker;
    EXPECT_TRUE(worker.start(folder(), {QStringLiteral("save"), QStringLiteral("Äpfel")}).startsWith("done"));
    db().reloadDB();
    const QStringList expected{"-", "Äpfel", "Ärmel", "Zylinder"};
    fillClassCombo(&keys, 4, 0);
    EXPECT_EQ(comboTexts(&keys), expected);
    QComboBox fresh;
    fillIdCombo(&fresh, ofClass(4), true, 0);
    EXPECT_EQ(comboTexts(&fresh), expected);
    list = build(4, QString());
    ASSERT_TRUE(list);
    EXPECT_EQ(texts(*list), expected.mid(1));
}

// Persons are picked by typing any part of the name: the entries holding it drop down, a pick selects its
// record as a pick from the list does, and text that picks nothing stays, naming nobody.
TEST_F(RecordListsTest, TypeAheadComboPicksFromTheEntriesHoldingTheTypedText)
{
    for (const char* name : {"Meyer", "Lindberg",
                             "\xC3\x85"
                             "berg",
                             "Berger", "Zander"})
        add(5, name);
    QComboBox combo;
    makeTypeAheadCombo(&combo);
    fillClassCombo(&combo, 5, 0);
    combo.show();
    // The list drops down only under the typing user's focus.
    QApplication::setActiveWindow(&combo);
    combo.lineEdit()->setFocus();
    QSignalSpy activated(&combo, &QComboBox::activated);
    // A click into the field selects the "-" shown, so typing replaces it.
    QFocusEvent click(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(combo.lineEdit(), &click);
    QTest::qWait(1);
    EXPECT_EQ(combo.lineEdit()->selectedText(), QStringLiteral("-"));
    QTest::keyClicks(combo.lineEdit(), QStringLiteral("BERG"));
    QCompleter* completer = combo.completer();
    QStringList offered;
    for (int row = 0; row < completer->completionCount(); ++row)
        offered << completer->completionModel()->index(row, 0).data().toString();
    EXPECT_EQ(offered, (QStringList{"Åberg", "Berger", "Lindberg"}));

    completer->popup()->setCurrentIndex(completer->completionModel()->index(1, 0));
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(combo.itemText(activated.at(0).at(0).toInt()), QStringLiteral("Berger"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Berger"));
    EXPECT_EQ(db().getCachedName(comboObject(&combo, combo.currentIndex())), QByteArray("Berger"));

    // Text that names no entry stays, with none selected: the one shown before it is not what was asked for.
    combo.lineEdit()->selectAll();
    QTest::keyClicks(combo.lineEdit(), QStringLiteral("Nobody"));
    QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(combo.lineEdit()->text(), QStringLiteral("Nobody"));
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(getComboId(&combo, 0), 0);
    const TTypedEntry typed = typedEntry(&combo);
    EXPECT_TRUE(typed.typed);
    EXPECT_EQ(typed.id, 0);
    EXPECT_EQ(typed.text, QStringLiteral("Nobody"));
    EXPECT_EQ(combo.count(), 6) << "typed text is never added as an entry";
    EXPECT_EQ(activated.count(), 1);

    // A whole name typed, in any case, picks its entry.
    combo.lineEdit()->selectAll();
    QTest::keyClicks(combo.lineEdit(), QStringLiteral("zANDER"));
    // While the list is down it has the keys, and hands the Return on once it closed.
    ASSERT_TRUE(completer->popup()->isVisible());
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Zander"));
}

// A person picker's size comes from its page: measuring every name of a large organisation for the size the
// combo asks for made the first show of a handover take half a second.
TEST_F(RecordListsTest, TypeAheadComboSizeDoesNotFollowItsEntries)
{
    add(5, "Meyer");
    QComboBox few;
    makeTypeAheadCombo(&few);
    fillClassCombo(&few, 5, 0);
    add(5, QByteArray(300, 'W'));
    QComboBox many;
    makeTypeAheadCombo(&many);
    fillClassCombo(&many, 5, 0);
    ASSERT_EQ(many.count(), 3);
    EXPECT_EQ(many.sizeHint(), few.sizeHint());
    EXPECT_EQ(many.minimumSizeHint(), few.minimumSizeHint());
    EXPECT_LT(many.sizeHint().width(), many.fontMetrics().horizontalAdvance(many.itemText(2)));
}

TEST_F(RecordListsTest, BuildingFilterCombosOfferTheNoBuildingEntryOnDoorsAndPersons)
{
    const int64_t depot = add(2, "Depot");
    add(2, "Annex");
    FakePageServices pages;
    ScopedPageServices scoped(pages);
    QWidget parent;
    for (int page : {shell::pgKeys, shell::pgPersons})
        registerPageFrame(page, pages.createPage(page, &parent));
    QComboBox* persons = pages.page(shell::pgPersons)->buildingFilterCombo();
    fillBuildingFilterCombos();
    EXPECT_EQ(comboTexts(pages.page(shell::pgKeys)->buildingFilterCombo()),
              (QStringList{UnitMorvek100::getText(71), "Annex", "Depot"}));
    EXPECT_EQ(comboTexts(persons),
              (QStringList{UnitMorvek100::getText(71), UnitMorvek100::getText(72), "Annex", "Depot"}));
    selectComboId(persons, depot);
    fillBuildingFilterCombos();
    EXPECT_EQ(getComboId(persons, 0), depot);
}

// A refill narrowed by a search orders its entries by their places in the last full sort: the order is the
// one a sort by key gives, equal names in the order they come, also after another program added a record.
TEST_F(RecordListsTest, NarrowedRefillsKeepTheOrderOfASortByKey)
{
    const int64_t zylinder = add(4, "Zylinder");
    const int64_t armel1 = add(4, "\xC3\x84rmel");
    const int64_t bolzen = add(4, "Bolzen");
    const int64_t armel2 = add(4, "\xC3\x84rmel");
    const auto ids = [](const TListEntries& list) {
        QList<int64_t> out;
        for (const TListEntry& e : list)
            out << e.object;
        return out;
    };
    auto all = build(4, QString());
    ASSERT_TRUE(all);
    EXPECT_EQ(ids(*all), (QList<int64_t>{armel1, armel2, bolzen, zylinder}));
    const struct
    {
        const char* search;
        QList<int64_t> expected;
    } narrowed[] = {{"rm", {armel1, armel2}}, {"l", {armel1, armel2, bolzen, zylinder}}, {"zy", {zylinder}}, {"", {}}};
    for (const auto& c : narrowed) {
        auto list = build(4, QString::fromUtf8(c.search));
        ASSERT_TRUE(list);
        EXPECT_EQ(ids(*list), c.expected.isEmpty() ? ids(*all) : c.expected) << c.search;
    }

    StoreWorker worker;
    const QByteArray done = worker.start(folder(), {QStringLiteral("save"), QStringLiteral("\xC3\x84pfel")});
    ASSERT_TRUE(done.startsWith("done"));
    const int64_t apfel = done.mid(5).toLongLong();
    db().reloadDB();
    for (const char* search : {"l", "", "rm"}) {
        auto list = build(4, QString::fromUtf8(search));
        ASSERT_TRUE(list);
        QComboBox sorted;
        fillIdCombo(&sorted, ofClass(4), false, 0);
        QStringList expected = comboTexts(&sorted);
        expected.removeIf(
            [&](const QString& t) { return !t.contains(QString::fromUtf8(search), Qt::CaseInsensitive); });
        EXPECT_EQ(texts(*list), expected) << search;
    }
    auto withApfel = build(4, QStringLiteral("l"));
    ASSERT_TRUE(withApfel);
    EXPECT_EQ(ids(*withApfel), (QList<int64_t>{apfel, armel1, armel2, bolzen, zylinder}));

    // Another way of writing the entries changes their texts while the records stand still.
    ASSERT_TRUE(build(4, QString()));
    const TMiniDB::DisplayFormatter previous =
        db().setDisplayTextFunc(4, [](QByteArray& text, int64_t id, const TQStringList&, char) {
            text = "Lager #" + QByteArray::number(id) + '#';
        });
    auto renamed = build(4, QStringLiteral("#%1#").arg(bolzen));
    db().setDisplayTextFunc(4, previous);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(texts(*renamed), QStringList{QStringLiteral("Lager #%1#").arg(bolzen)});
}

} // namespace
} // namespace morvek::test
