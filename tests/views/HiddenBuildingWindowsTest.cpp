#include "exchange/ExcelUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TableUnit.h"
#include "pages/FrameCylsUnit.h"
#include "pages/FrameDoors2Unit.h"
#include "pages/FrameHistoryUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/ListingFrameUnit.h"
#include "platform/DesktopServices.h"
#include "shell/ContentFormUnit.h"
#include "shell/ObjectSelUnit.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WindowFrameUnit.h"
#include "store/HistoryUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/LogFilesUnit.h"
#include "store/TimeBackUnit.h"
#include "store/UniquePiecesUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/support/DeskUser.h"
#include "tests/support/GridMouse.h"
#include "tests/support/WhenModalShows.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/Barcode.h"
#include "tools/DoubleLock.h"
#include "tools/KeyBoxUnit.h"
#include "tools/StampedKeysFrameUnit.h"
#include "tools/TableGridUnit.h"
#include "views/ChangeLogUnit.h"
#include "views/FindWindowUnit.h"
#include "views/InventoryUnit.h"
#include "views/KeysHoldersUnit.h"
#include "views/LockingPlanForm.h"
#include "views/RelationsUnit.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <map>
#include <tuple>

namespace morvek::test {
namespace {

constexpr int BuildingClass = 2, DoorClass = 3, KeyClass = 4, PersonClass = 5, CylinderClass = 6;

enum TRole
{
    Admin,
    Desk
};

// Every text a grid shows: its headers and its cells.
QStringList shownTexts(const QAbstractItemModel& model)
{
    QStringList texts;
    for (int c = 0; c < model.columnCount(); ++c)
        texts << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    for (int r = 0; r < model.rowCount(); ++r) {
        texts << model.headerData(r, Qt::Vertical, Qt::DisplayRole).toString();
        for (int c = 0; c < model.columnCount(); ++c)
            texts << model.data(model.index(r, c), Qt::DisplayRole).toString();
    }
    return texts;
}

// Two buildings of one locking system, each with a door, its cylinder, a group key for it and a person who holds
// that key (noted with his name) and was handed it: "Mensa ..." in the building "K01 Mensa", "Bibliothek ..." in
// "K02 Bibliothek". The library's key reaches into the Mensa too: it locks the Mensa's cylinder, and the Mensa's
// person holds a piece. All of it is saved as one change of the store, which keeps its changes for the change log.
// The desk user has the Mensa hidden; the administrator sees both.
class HiddenBuildingWindowsTest : public SourceTreeFixture,
                                  public ::testing::WithParamInterface<std::tuple<const char*, TRole, uint8_t>>
{
public:
    struct TPlace
    {
        int64_t house, door, cylinder, key, person;
    };
    TPlace mensa{}, library{};
    // A person of no building, who holds the library's key.
    int64_t guest = 0;

protected:
    void SetUp() override
    {
        SourceTreeFixture::SetUp();
        if (HasFatalFailure())
            return;
        const uint8_t language = std::get<2>(GetParam());
        m_language.emplace(language, language == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(m_language->loaded());
        ASSERT_TRUE(LoadFieldsCsv(Fields(), true));
        ASSERT_TRUE(TimeBackUnit::attachChangeLog(db(), folder() + QStringLiteral("/TimeTravel")));
        TUpdateBracket bracket(db());
        for (QString& name : UnitMorvek100::LockingSystemNames)
            name.clear();
        system = UnitMorvek100::getOrAddLockingSystem(QStringLiteral("Anlage Campus"));
        ASSERT_GT(system, 0);
        mensa = place("K01 Mensa", "Mensa");
        library = place("K02 Bibliothek", "Bibliothek");
        hand(mensa.key, mensa.person);
        db().link(library.key, mensa.cylinder, KeyClass, CylinderClass);
        // Linked to the Mensa's door itself, too: the first door of the key that has a building is the Mensa's.
        db().link(library.key, mensa.door, KeyClass, DoorClass);
        hand(library.key, mensa.person);
        hand(library.key, library.person);
        guest = db().newNamedRecord(PersonClass, "Gast ohne Gebäude", {});
        hand(library.key, guest);
        // Their cards, each a code the barcode window looks up.
        db().setValue(mensa.person, "bc", "7000001");
        db().setValue(library.person, "bc", "7000002");
        ASSERT_TRUE(bracket.close());
        UnitMorvek100Win::fillKeySystemLists();
        if (std::get<1>(GetParam()) == Desk)
            becomeDeskUserWithBuildingHidden(mensa.house);
    }
    void TearDown() override
    {
        UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
        ObjectSelUnit::setPicker(nullptr);
        KeyBoxUnit::destroyKeyBoxForm();
        PlanUnit::destroyPlanForm();
        RelationsUnit::destroyRelationsForm();
        SeekUnit::destroyFindForm();
        ChangeLogUnit::destroyChangeLogForm();
        SourceTreeFixture::TearDown();
    }

public:
    int32_t system = 0;

    double monthNow() const { return ChangeLogUnit::stepMonth(ParamsUnit::utcToDateTimeDouble(m_ui->clock.now()), 0); }
    // A file the save dialog is answered with.
    QString savedAs(const QString& name)
    {
        const QString file = folder() + QLatin1Char('/') + name;
        m_ui->dialogs.queueFileName(file);
        return file;
    }

    // With MORVEK_SHOTS naming a folder, the window as the test left it, in both screen sizes.
    void shoot(QWidget* window) const
    {
        const QString shots = qEnvironmentVariable("MORVEK_SHOTS");
        if (shots.isEmpty())
            return;
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            window->resize(size);
            QApplication::processEvents();
            window->grab().save(QStringLiteral("%1/%2-%3-%4-%5.png")
                                    .arg(shots, QString::fromLatin1(std::get<0>(GetParam())),
                                         std::get<1>(GetParam()) == Admin ? "admin" : "desk",
                                         std::get<2>(GetParam()) == langGerman ? "de" : "en")
                                    .arg(size.width()));
        }
    }

protected:
    TPlace place(const char* name, const QString& prefix)
    {
        const auto named = [&](int recordClass, const char* what) {
            const int64_t id = db().newNamedRecord(recordClass, (prefix + QLatin1Char(' ') + what).toUtf8(), {});
            db().setKeySystemId(id, system);
            return id;
        };
        TPlace p;
        p.house = db().newNamedRecord(BuildingClass, name, {});
        p.door = named(DoorClass, "Eingang");
        db().link(p.door, p.house, DoorClass, BuildingClass);
        p.cylinder = named(CylinderClass, "Zylinder");
        db().link(p.door, p.cylinder, DoorClass, CylinderClass);
        p.key = named(KeyClass, "Schlüssel");
        db().setValue(p.key, "kt", "2");
        db().setValue(p.key, "cnt", "1");
        db().setValue(p.key, "total", "3");
        db().link(p.key, p.cylinder, KeyClass, CylinderClass);
        p.person = db().newNamedRecord(PersonClass, (prefix + QStringLiteral(" Person")).toUtf8(), {});
        db().link(p.person, p.house, PersonClass, BuildingClass);
        return p;
    }
public:
    // The two keys made a double lock, as the double-lock window makes one.
    void pair(int64_t keyA, int64_t keyB)
    {
        TUpdateBracket bracket(db());
        const int64_t p = db().newNamedRecord(DoubleLockFormUnit::PairClass, "Paar", {});
        for (int64_t k : {keyA, keyB}) {
            db().addLinkOneWay(p, k, 16);
            db().addLinkOneWay(k, p, DoubleLockFormUnit::PairClass);
        }
        ASSERT_TRUE(bracket.close());
    }
    // A piece of the cylinder held by the person.
    void holdPiece(int64_t cylinder, int64_t person)
    {
        QByteArray holdings = db().getValue(cylinder, "own");
        holdings += (holdings.isEmpty() ? "" : ";") + QStringLiteral("E%1=1|2024-03-01||").arg(person).toUtf8();
        db().setValue(cylinder, "own", holdings);
    }

protected:
    // A piece of the key held by the person, noted with his name, and its issue in the history.
    void hand(int64_t key, int64_t person)
    {
        QByteArray holdings = db().getValue(key, "own");
        holdings += (holdings.isEmpty() ? "" : ";") + QStringLiteral("E%1=1|2024-03-01||für %2")
                                                          .arg(person)
                                                          .arg(QString::fromUtf8(db().getName(person)))
                                                          .toUtf8();
        db().setValue(key, "own", holdings);
        db().link(key, person, KeyClass, PersonClass);
        THistoryTransfer t;
        t.kind = 2;
        t.date = "2024-03-01 08:00:00";
        t.object = HistoryUnit::objectTextOf(key);
        t.target = HistoryUnit::objectTextOf(person);
        t.count = 1;
        t.stock = "1/3";
        HistoryUnit::logTransfer(t);
        HistoryUnit::historyLogs().flushAll(true, false);
        HistoryUnit::rescanYears();
    }
};

// The window shown on the screen as the menu shows it; false when it never appeared.
bool opened(QWidget* window)
{
    window->resize(1280, 800);
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

// The record clicked in a page's list, as the user chooses it there; false when the list does not show it.
bool clickListed(TListingFrame* list, int64_t id)
{
    QListView* box = list->listBox();
    const int row = list->model()->rowOf(id);
    if (row < 0)
        return false;
    const QModelIndex at = list->model()->index(row, 0);
    box->scrollTo(at);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualRect(at).center());
    return true;
}

// A record page shown as the main window shows it, with the record clicked in its list; false when the page never
// appeared or its list does not show the record.
template <class Page> bool openedWith(Page& page, int64_t id)
{
    page.resize(1280, 800);
    page.initPage();
    page.refreshPage();
    return opened(&page) && clickListed(page.ListingFrame, id);
}

// F6: the key stock with its holders.
QStringList keyStock(HiddenBuildingWindowsTest& test)
{
    TKeyBoxForm* form = KeyBoxUnit::keyBoxForm(true);
    form->fillCombos();
    if (!opened(form))
        return {};
    QListWidget* what = form->WhatBox;
    for (int i = 0; i < what->count(); ++i)
        if (what->item(i)->data(Qt::UserRole).toInt() == 4) {
            what->scrollToItem(what->item(i));
            QTest::mouseClick(what->viewport(), Qt::LeftButton, {}, what->visualItemRect(what->item(i)).center());
        }
    // A row for each holder, so that each is named.
    QCheckBox* perHolder = form->HoldersMultiLineCheck;
    QTest::mouseClick(perHolder, Qt::LeftButton, {}, QPoint(8, perHolder->height() / 2));
    if (!perHolder->isChecked())
        return {};
    test.shoot(form);
    return shownTexts(*form->Grid->model());
}

// F7: the locking plan of the system.
QStringList lockingPlan(HiddenBuildingWindowsTest& test)
{
    TPlanForm* form = PlanUnit::planForm(true);
    form->prepare();
    if (!opened(form))
        return {};
    QComboBox* systems = form->KSCombo;
    const int entry = systems->findData(QVariant::fromValue<qlonglong>(test.system));
    systems->setFocus();
    // The plan's first entry is "all"; the keyboard steps to the system's entry as a user would.
    while (systems->currentIndex() != entry && systems->currentIndex() < systems->count() - 1) {
        const int before = systems->currentIndex();
        QTest::keyClick(systems, before < entry ? Qt::Key_Down : Qt::Key_Up);
        if (systems->currentIndex() == before)
            break;
    }
    test.shoot(form);
    return shownTexts(*form->model());
}

// The relations of keys, persons and doors, listed by keys.
QStringList relations(HiddenBuildingWindowsTest& test)
{
    TRelationsForm* form = RelationsUnit::relationsForm(true);
    form->initialise();
    for (int recordClass : {KeyClass, PersonClass, DoorClass, CylinderClass}) {
        QListWidget* list = form->fieldList(recordClass);
        const TField* name = Fields().findByDbField(recordClass, QStringLiteral("n"));
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(
                reinterpret_cast<const TField*>(list->item(i)->data(Qt::UserRole).value<quintptr>()) == name
                    ? Qt::Checked
                    : Qt::Unchecked);
    }
    if (!opened(form))
        return {};
    QTest::mouseClick(form->ListBtn, Qt::LeftButton);
    test.shoot(form);
    return shownTexts(*form->Grid->model());
}

// Keys and holders, as the main menu opens it.
QStringList keysAndHolders(HiddenBuildingWindowsTest& test)
{
    TContentForm form;
    form.resize(1280, 800);
    std::unique_ptr<TWindowFrame> window(KeysAndHoldersFrameUnit::showKeysAndHolders(&form));
    auto* frame = window ? window->findChild<TKeysAndHoldersFrame*>() : nullptr;
    if (!frame)
        return {};
    test.shoot(window.get());
    return shownTexts(*frame->Grid->model());
}

// The history page: a person's name typed (a part both persons' names share), then everything.
QStringList historySearch(HiddenBuildingWindowsTest& test)
{
    TFrameHistory page;
    page.resize(1280, 800);
    page.setupGrid();
    if (!opened(&page))
        return {};
    QStringList texts;
    ObjectSelUnit::setPicker([&texts](const QList<ObjectSelUnit::TPickEntry>& entries, bool) {
        for (const ObjectSelUnit::TPickEntry& entry : entries)
            texts << entry.text;
        return ObjectSelUnit::AllChosen;
    });
    page.ClassCombo->setCurrentIndex(page.ClassCombo->findData(PersonClass));
    for (const char* typed : {"Person", "*alles"}) {
        page.HistNameCombo->clearEditText();
        QTest::keyClicks(page.HistNameCombo, QString::fromUtf8(typed));
        QTest::mouseClick(page.SeekBtn, Qt::LeftButton);
        texts << shownTexts(*page.HistoryGrid->model());
    }
    test.shoot(&page);
    return texts;
}

// The search window, asked for each kind of record in turn.
QStringList findWindow(HiddenBuildingWindowsTest& test)
{
    TFindForm* form = SeekUnit::findForm(true);
    if (!opened(form))
        return {};
    QStringList texts;
    for (const char* term : {"Eingang", "Zylinder", "ssel", "Person"}) {
        form->SeekCombo->clearEditText();
        QTest::keyClicks(form->SeekCombo, QString::fromUtf8(term));
        QTest::mouseClick(form->SeekBtn, Qt::LeftButton);
        texts << shownTexts(*form->Grid->model());
    }
    test.shoot(form);
    return texts;
}

// The change log of this month, as its search button lists it.
QStringList changeLog(HiddenBuildingWindowsTest& test)
{
    ChangeLogUnit::prepareChangeLog();
    TChangeLogForm* form = ChangeLogUnit::changeLogForm(true);
    form->setMonthEnd(test.monthNow());
    if (!opened(form))
        return {};
    QTest::mouseClick(form->SeekBtn, Qt::LeftButton);
    test.shoot(form);
    return shownTexts(*form->Grid->model());
}

// The first columns of a workbook written, read back and shown as a sheet.
QStringList workbookTexts(HiddenBuildingWindowsTest& test, const QString& file, int columns)
{
    TTable table;
    TReadExcel reader;
    if (!reader.open(file) || !reader.toTable(&table))
        return {};
    QTableWidget sheet(table.count(), columns);
    for (int r = 0; r < table.count(); ++r)
        for (int c = 0; c < columns; ++c)
            if (const TTableCell* cell = table.getCell(c, r))
                sheet.setItem(r, c, new QTableWidgetItem(cell->getText()));
    test.shoot(&sheet);
    return shownTexts(*sheet.model());
}

// The inventory template as the menu writes it, read back from the workbook.
QStringList inventoryTemplate(HiddenBuildingWindowsTest& test)
{
    const QString file = test.savedAs(QStringLiteral("Inventur.xlsx"));
    if (!InventoryTakingUnit::exportInventoryTemplate())
        return {};
    return workbookTexts(test, file, 4);
}

// Keys and holders as its Export button writes them, every column read back.
QStringList keysAndHoldersExport(HiddenBuildingWindowsTest& test)
{
    TContentForm form;
    form.resize(1280, 800);
    std::unique_ptr<TWindowFrame> window(KeysAndHoldersFrameUnit::showKeysAndHolders(&form));
    auto* frame = window ? window->findChild<TKeysAndHoldersFrame*>() : nullptr;
    if (!frame)
        return {};
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    const QString file = test.savedAs(QStringLiteral("Schlüsselinhaber.xlsx"));
    QTest::mouseClick(frame->ExportBtn, Qt::LeftButton);
    platform::setDesktopServices(nullptr);
    return workbookTexts(test, file, frame->Grid->model()->columnCount());
}

// The doors page with the library's door chosen in its list: the door's keys, and the persons with access by each.
QStringList doorsPage(HiddenBuildingWindowsTest& test)
{
    TFrameDoors2 page;
    if (!openedWith(page, test.library.door))
        return {};
    test.shoot(&page);
    return shownTexts(*page.KeysGrid->model());
}

// The persons page with the library's person chosen in its list and "list all doors" ticked: the doors and the
// rooms his keys open.
QStringList personsDoors(HiddenBuildingWindowsTest& test)
{
    TFramePersons page;
    if (!openedWith(page, test.library.person))
        return {};
    QTest::mouseClick(page.ShowAllDoorsCheck, Qt::LeftButton, {}, QPoint(8, page.ShowAllDoorsCheck->height() / 2));
    if (!page.ShowAllDoorsCheck->isChecked())
        return {};
    QStringList texts;
    for (QListWidget* list : {page.MaMatchingDoorsListBox, page.RoomsListBox})
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
    test.shoot(&page);
    return texts;
}

// The library's key's marked copies, one for each piece held, with the holders' names.
QStringList markedCopies(HiddenBuildingWindowsTest& test)
{
    TContentForm form;
    form.resize(1280, 800);
    std::unique_ptr<TWindowFrame> window(TStampedKeysFrame::openStampedKeys(&form, test.library.key));
    auto* frame = window ? window->findChild<TStampedKeysFrame*>() : nullptr;
    if (!frame)
        return {};
    test.shoot(window.get());
    return shownTexts(*frame->Grid->model());
}

// The doors page with the library's door edited: the cylinders its cylinder choice offers when it takes the focus.
QStringList doorsCylinderChoice(HiddenBuildingWindowsTest& test)
{
    UserAuthUnit::CurrentUserAuth().rights[UserCanEditDoors] = UaYesAll;
    TFrameDoors2 page;
    if (!openedWith(page, test.library.door))
        return {};
    QTest::mouseClick(page.EdBtn, Qt::LeftButton);
    if (page.editState() == TFrameMotherState::Browse)
        return {};
    QTest::mouseClick(page.CylCombo, Qt::LeftButton);
    QStringList texts{page.CylCombo->currentText()};
    for (int i = 0; i < page.CylCombo->count(); ++i)
        texts << page.CylCombo->itemText(i);
    test.shoot(&page);
    page.CancelBtnClick();
    return texts;
}

// The cylinders page with the library's cylinder chosen: who holds pieces of it, a person of each building.
QStringList cylinderHolders(HiddenBuildingWindowsTest& test)
{
    for (int64_t person : {test.mensa.person, test.library.person})
        test.holdPiece(test.library.cylinder, person);
    TFrameCyls page;
    if (!openedWith(page, test.library.cylinder))
        return {};
    test.shoot(&page);
    return shownTexts(*page.OwnersGrid->model());
}

// The double locks of the library's key, paired with the Mensa's key.
QStringList doubleLocks(HiddenBuildingWindowsTest& test)
{
    test.pair(test.library.key, test.mensa.key);
    TDoubleLockForm window;
    window.fill(test.library.key);
    if (!opened(&window))
        return {};
    test.shoot(&window);
    return QStringList{window.KeyLabel->text()} << shownTexts(*window.Grid->model());
}

// F4: each person's card code typed into the barcode window, which shows whom it found.
QStringList barcodeSearch(HiddenBuildingWindowsTest& test)
{
    QStringList texts;
    for (const char* code : {"7000001", "7000002"}) {
        whenModalShows([&](QWidget* modal) {
            auto* window = qobject_cast<TBarcodeForm*>(modal);
            if (!window)
                return;
            QTest::keyClicks(window->BarcodeEd, QString::fromLatin1(code));
            texts << window->ObjEd->text() << window->StatusLabel->text();
            test.shoot(window);
            window->reject();
        });
        BarcodeFormUnit::showBarcodeWindow(0);
    }
    return texts;
}

using TWindow = std::function<QStringList(HiddenBuildingWindowsTest&)>;

// Which records each window lists.
const std::map<std::string, std::pair<TWindow, QStringList>>& windows()
{
    static const std::map<std::string, std::pair<TWindow, QStringList>> table{
        {"KeyStock", {keyStock, {"Schlüssel", "Person"}}},
        {"LockingPlan", {lockingPlan, {"Zylinder", "Schlüssel"}}},
        {"Relations", {relations, {"Schlüssel", "Person", "Eingang"}}},
        {"KeysAndHolders", {keysAndHolders, {"Schlüssel", "Person", "Eingang"}}},
        {"HistoryNameSearch", {historySearch, {"Schlüssel", "Person"}}},
        {"FindWindow", {findWindow, {"Eingang", "Zylinder", "Schlüssel", "Person"}}},
        {"ChangeLog", {changeLog, {"Eingang", "Zylinder", "Schlüssel", "Person"}}},
        {"InventoryTemplate", {inventoryTemplate, {"Schlüssel"}}},
        {"KeysAndHoldersExport", {keysAndHoldersExport, {"Schlüssel", "Person", "Eingang"}}},
        {"DoorsPagePersonsWithAccess", {doorsPage, {"Person"}}},
        {"PersonsPageDoorsAndRooms", {personsDoors, {"Eingang"}}},
        {"MarkedCopies", {markedCopies, {"Person"}}},
        {"BarcodeSearch", {barcodeSearch, {"Person"}}},
        {"DoorsPageCylinderChoice", {doorsCylinderChoice, {"Zylinder"}}},
        {"CylindersPageHolders", {cylinderHolders, {"Person"}}},
        {"DoubleLocks", {doubleLocks, {"Schlüssel"}}},
    };
    return table;
}

// What is hidden from the user is in no window's list; what he may see is, and the administrator sees both.
TEST_P(HiddenBuildingWindowsTest, AWindowListsNoRecordOfAHiddenBuilding)
{
    const auto& [window, kinds] = windows().at(std::get<0>(GetParam()));
    const QStringList shown = window(*this);
    const QString all = shown.join(QLatin1Char('|'));
    for (const QString& kind : kinds) {
        EXPECT_TRUE(all.contains(QStringLiteral("Bibliothek ") + kind))
            << kind.toStdString() << ": " << all.toStdString();
        EXPECT_EQ(all.contains(QStringLiteral("Mensa ") + kind), std::get<1>(GetParam()) == Admin)
            << kind.toStdString() << ": " << all.toStdString();
    }
    if (std::get<1>(GetParam()) == Desk) {
        // The search window shows what it found in capitals.
        EXPECT_FALSE(all.contains(QStringLiteral("Mensa "), Qt::CaseInsensitive)) << all.toStdString();
    }
}

// The same data, for what a window offers on its rows.
class HiddenBuildingOffersTest : public HiddenBuildingWindowsTest
{
};

// The marked copies offer to show a copy's holder only where the persons page shows him: not a holder the user's
// restrictions hide, whom the window leaves unnamed.
TEST_P(HiddenBuildingOffersTest, TheMarkedCopiesOfferToShowOnlyAHolderTheUserSees)
{
    TContentForm form;
    form.resize(1280, 800);
    std::unique_ptr<TWindowFrame> window(TStampedKeysFrame::openStampedKeys(&form, library.key));
    auto* frame = window ? window->findChild<TStampedKeysFrame*>() : nullptr;
    ASSERT_NE(frame, nullptr);
    int held = 0;
    for (int row = frame->Grid->fixedRows(); row < frame->Grid->rowCount(); ++row) {
        const auto* line = dynamic_cast<const TUniquePieces_LineInfo*>(frame->Grid->object(0, row));
        if (!line || !line->entry)
            continue;
        ++held;
        QMenu* menu = openGridRowMenu(frame->Grid, row);
        ASSERT_NE(menu, nullptr);
        const bool hidden = std::get<1>(GetParam()) == Desk && line->entry->holderId == mensa.person;
        EXPECT_EQ(frame->ShowPersonMenu->isEnabled(), !hidden) << frame->Grid->cell(5, row).toStdString();
        menu->close();
    }
    EXPECT_EQ(held, 3);
}

// The same data, for where a list looks for one record to stand for many.
class HiddenBuildingPlacesTest : public HiddenBuildingWindowsTest
{
};

// Keys and holders names for each holding of the library's key a door and a building the user sees: the key opens
// the Mensa's door first, and for the guest, who belongs to no building, that door stands for it where the user
// sees the Mensa; the desk user, who does not, finds the library's door and building there, not an empty cell.
TEST_P(HiddenBuildingPlacesTest, KeysAndHoldersNameADoorTheUserSeesForEveryHolding)
{
    TContentForm form;
    form.resize(1280, 800);
    std::unique_ptr<TWindowFrame> window(KeysAndHoldersFrameUnit::showKeysAndHolders(&form));
    auto* frame = window ? window->findChild<TKeysAndHoldersFrame*>() : nullptr;
    ASSERT_NE(frame, nullptr);
    const QAbstractItemModel& model = *frame->Grid->model();
    constexpr int HolderColumn = 9, DoorColumn = 13, BuildingColumn = 14;
    const bool desk = std::get<1>(GetParam()) == Desk;
    int guestRows = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QString holder = model.data(model.index(r, HolderColumn)).toString();
        if (holder != QString::fromUtf8("Gast ohne Gebäude"))
            continue;
        ++guestRows;
        EXPECT_EQ(model.data(model.index(r, DoorColumn)).toString(),
                  desk ? QStringLiteral("Bibliothek Eingang") : QStringLiteral("Mensa Eingang"));
        EXPECT_EQ(model.data(model.index(r, BuildingColumn)).toString(),
                  desk ? QStringLiteral("K02 Bibliothek") : QStringLiteral("K01 Mensa"));
    }
    EXPECT_EQ(guestRows, 1);
}

// The same data, for what a window offers to change.
class HiddenBuildingChangesTest : public HiddenBuildingWindowsTest
{
};

// The double-lock window offers Remark and Remove on the row of a partner key only where the user sees that key,
// even to a user who may change keys; pressed anyway on the hidden partner's row, each is refused and the pair stays
// as it was.
TEST_P(HiddenBuildingChangesTest, TheDoubleLockChangesNoPairWithAKeyHiddenFromTheUser)
{
    UserAuthUnit::CurrentUserAuth().rights[UserCanEditKeys] = UaYesAll;
    pair(library.key, mensa.key);
    const int64_t paired = DoubleLockFormUnit::findPair(library.key, mensa.key);
    ASSERT_NE(paired, 0);
    TDoubleLockForm window;
    window.fill(library.key);
    ASSERT_TRUE(opened(&window));
    ASSERT_EQ(window.Grid->rowCount(), 1);
    const QRect row = window.Grid->visualItemRect(window.Grid->item(0, 0));
    QTest::mouseClick(window.Grid->viewport(), Qt::LeftButton, {}, row.center());
    const bool hidden = std::get<1>(GetParam()) == Desk;
    for (QPushButton* button : {window.RemarkBtn, window.RemoveBtn}) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_EQ(button->isEnabled(), !hidden);
        if (!hidden)
            continue;
        m_ui->dialogs.clear();
        button->setEnabled(true);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(m_ui->dialogs.shown().size(), 1);
        EXPECT_EQ(DoubleLockFormUnit::findPair(library.key, mensa.key), paired);
        EXPECT_EQ(db().getValue(paired, "n"), QByteArray("Paar"));
    }
}

std::string windowCaseName(const ::testing::TestParamInfo<std::tuple<const char*, TRole, uint8_t>>& info)
{
    return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) == Admin ? "_Admin" : "_Desk") +
           (std::get<2>(info.param) == langGerman ? "_German" : "_English");
}

INSTANTIATE_TEST_SUITE_P(Windows, HiddenBuildingWindowsTest,
                         ::testing::Combine(::testing::Values("KeyStock", "LockingPlan", "Relations", "KeysAndHolders",
                                                              "HistoryNameSearch", "FindWindow", "ChangeLog",
                                                              "InventoryTemplate", "KeysAndHoldersExport",
                                                              "DoorsPagePersonsWithAccess", "PersonsPageDoorsAndRooms",
                                                              "MarkedCopies", "BarcodeSearch",
                                                              "DoorsPageCylinderChoice", "CylindersPageHolders",
                                                              "DoubleLocks"),
                                            ::testing::Values(Admin, Desk), ::testing::Values(langGerman, langEnglish)),
                         windowCaseName);

INSTANTIATE_TEST_SUITE_P(Roles, HiddenBuildingOffersTest,
                         ::testing::Combine(::testing::Values("MarkedCopies"), ::testing::Values(Admin, Desk),
                                            ::testing::Values(langGerman, langEnglish)),
                         windowCaseName);

INSTANTIATE_TEST_SUITE_P(Places, HiddenBuildingPlacesTest,
                         ::testing::Combine(::testing::Values("KeysAndHolders"), ::testing::Values(Admin, Desk),
                                            ::testing::Values(langGerman, langEnglish)),
                         windowCaseName);

INSTANTIATE_TEST_SUITE_P(Changes, HiddenBuildingChangesTest,
                         ::testing::Combine(::testing::Values("DoubleLocks"), ::testing::Values(Admin, Desk),
                                            ::testing::Values(langGerman, langEnglish)),
                         windowCaseName);

} // namespace
} // namespace morvek::test
