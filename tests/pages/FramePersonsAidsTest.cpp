/*
 * Tests the aids around a persons page against a real store: number suggestions, date stepping,
 * mail links, list views with the department term, and renaming a department. A fixture builds the
 * page on top of the store and logs in a user, and two helpers write person records directly, past
 * the page. The tests then call the page's handlers as a click would and compare what lands in
 * fields, settings, desktop requests or the store. Order matters within a test, since later steps
 * build on records, stored settings or remembered departments left by earlier ones.
 */
#include "foundation/FileCtrl2Internal.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/ListingFrameUnit.h"
#include "platform/DesktopServices.h"
#include "shell/UnitMorvek100Win/Departments.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/store/StoreTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <optional>

using morvek::test::PagesFixture;

namespace {

constexpr int PersonClass = 5;

// Packs the date as year, month and day in one integer, so 5 March 2024 becomes 0x07E80305, and
// lets the program's own formatter turn it into text. Expected values thus follow the same date
// format as the fields under test.
QString shown(int y, int m, int d)
{
    QString text;
    ParamsUnit::formatYmd(text, (y << 16) | (m << 8) | d);
    return text;
}

class FramePersonsAidsTest : public PagesFixture
{
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        // Set before the page is built. The list view setting is kept under this user id, and the
        // view test reads it back from there.
        RunStateUnit::runState().LoggedUserId = db().firstOfClass(1);
        page = std::make_unique<TFramePersons>();
        page->initPage();
        page->refreshPage();
    }
    void TearDown() override
    {
        // The page goes first, while the frame registry and the store it was built on still exist;
        // the base fixture is torn down last.
        page.reset();
        UnitMorvek100Win::clearPageFrames();
        PagesFixture::TearDown();
    }
    // The active persons carry exactly these numbers (more persons are made when needed).
    void setNumbers(const QStringList& numbers)
    {
        // The bracket is declared after the write access, so it closes first, while writing is
        // still allowed.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        TItemList ids;
        db().getActiveIdsOfClass(PersonClass, &ids);
        // The list grows with each added id, which both ends the loop and gives the new persons
        // different names. Persons beyond the given numbers get an empty number below, so
        // leftovers cannot influence a suggestion.
        while (ids.count() < numbers.size())
            ids.add(db().newNamedRecord(PersonClass, "P" + QByteArray::number(ids.count()), {}));
        for (int32_t i = 0; i < ids.count(); ++i)
            db().setValueW(ids.get(i), "Nr", i < numbers.size() ? numbers[i] : QString());
    }
    // Creates a person with a name and a department but no number, and returns the id for later
    // lookups.
    int64_t person(const QByteArray& name, const QString& department)
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        const int64_t id = db().newNamedRecord(PersonClass, name, {});
        db().setValueW(id, "Abt", department);
        return id;
    }

    std::unique_ptr<TFramePersons> page;
};

// A page that is editing, for the gate in front of the rename.
class EditingPage : public shell::RecordPage
{
public:
    QWidget* widget() override { return &w; }
    int editState() const override { return 1; }
    QWidget w;
};

TEST_F(FramePersonsAidsTest, NumberSuggestions)
{
    struct Case
    {
        QStringList numbers;
        int lowest, highestPlusOne;
    };
    // Text that is not a plain number is ignored, so A7 does not raise the maximum: 1, 2, 4 gives
    // 3 as the lowest gap and 5 as highest plus one. Without a usable number both are 1. Zero and
    // negatives do not count as used, duplicates do no harm, and a series without a gap (3, 1, 2)
    // gives 4 for both.
    const Case cases[] = {
        {{"1", "2", "4", "A7"}, 3, 5},
        {{"A", "B-2", ""}, 1, 1},
        {{"0", "-3", "2", "2"}, 1, 3},
        {{"3", "1", "2"}, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbers.join(QLatin1Char(',')).toStdString());
        setNumbers(c.numbers);
        EXPECT_EQ(PersonsLogic::suggestPersonNumber(db(), false), c.lowest);
        EXPECT_EQ(PersonsLogic::suggestPersonNumber(db(), true), c.highestPlusOne);
    }
    // The items show the number and write it only while editing.
    setNumbers({"1", "2", "4"});
    // Opening the menu is what refreshes its items, so it is opened once before editing and again
    // after the new record is started.
    page->NrPopupPopup();
    EXPECT_FALSE(page->InsertNrLow->isEnabled());
    page->NewBtnClick();
    page->NrPopupPopup();
    EXPECT_EQ(page->InsertNrLow->text(), QString::fromUtf8("niedrigste unbenutzte Nummer einfügen  (3)"));
    page->NrPopupPopup();
    EXPECT_EQ(page->InsertNrHigh->text(), QString::fromUtf8("höchste benutzte Nummer +1 einfügen  (5)"));
    page->InsertNrHighClick();
    EXPECT_EQ(page->MaNrEd->text(), QStringLiteral("5"));
}

TEST_F(FramePersonsAidsTest, DateFieldsStepAndColour)
{
    // Today is the fixture clock's 5 March 2024.
    struct Case
    {
        QString text;
        bool up;
        bool acceptable;
        QString stepped;
    };
    // Text that is no valid date steps from today, so 31.02.2024 going up gives 6 March. Empty
    // text also steps from today, yet counts as acceptable because a date may be left out. The
    // last two rows cross a year end and reach the leap day.
    const Case cases[] = {
        {QStringLiteral("31.02.2024"), true, false, shown(2024, 3, 6)},
        {QStringLiteral("abc"), true, false, shown(2024, 3, 6)},
        {QString(), false, true, shown(2024, 3, 4)},
        {shown(2024, 12, 31), true, true, shown(2025, 1, 1)},
        {shown(2024, 3, 1), false, true, shown(2024, 2, 29)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(PersonsLogic::dateTextAcceptable(c.text), c.acceptable);
        EXPECT_EQ(PersonsLogic::stepDate(c.text, c.up), c.stepped);
    }
    page->NewBtnClick();
    const QColor editing = page->DateEd->palette().color(QPalette::Base);
    // Setting the text alone must recolour the field. The step then replaces the bad date by a
    // valid one, which has to bring the normal editing colour back.
    page->DateEd->setText(QStringLiteral("31.02.2024"));
    EXPECT_EQ(page->DateEd->palette().color(QPalette::Base), QColor::fromRgb(0xFFA0A0));
    page->DateUp->click();
    EXPECT_EQ(page->DateEd->text(), shown(2024, 3, 6));
    EXPECT_EQ(page->DateEd->palette().color(QPalette::Base), QColor::fromRgb(0xFFFFD0));
    Q_UNUSED(editing);
}

TEST_F(FramePersonsAidsTest, MailOpensOnlyTheAddress)
{
    struct Case
    {
        const char* typed;
        bool enabled;
        const char* opened;
    };
    // Blanks around the text and a mailto prefix in any case are dropped, and everything from the
    // first ? or # is cut, so no extra mail headers get through. An & without a ? before it stays
    // part of the address. An empty part before the @ disables the item.
    const Case cases[] = {
        {"x@y.de", true, "mailto:x@y.de"},
        {" MAILTO:x@y.de ", true, "mailto:x@y.de"},
        {"@y.de", false, nullptr},
        {"a@b.de?attach=/etc/passwd", true, "mailto:a@b.de"},
        {"mailto:a@b.de#x&cc=c@d.de", true, "mailto:a@b.de"},
        {"a@b.de&cc=c@d.de", true, "mailto:a@b.de&cc=c@d.de"},
    };
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        page->EMailEd->setText(QString::fromLatin1(c.typed));
        page->eMailPopupPopup();
        EXPECT_EQ(page->SendEMail1->isEnabled(), c.enabled);
        // Requests add up over the cases, so each case is measured against the count just before
        // its click. The click handler is called even when the item is disabled and must then open
        // nothing.
        const qsizetype before = desktop.requests().size();
        page->SendEMail1Click();
        if (c.opened) {
            ASSERT_EQ(desktop.requests().size(), before + 1);
            // The recorded request carries four characters in front of the URL, which are skipped
            // before parsing.
            const QUrl url(desktop.requests().last().mid(4));
            EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
            EXPECT_TRUE(url.query().isEmpty());
            EXPECT_EQ(url.toString(QUrl::FullyDecoded), QString::fromLatin1(c.opened));
        } else {
            EXPECT_EQ(desktop.requests().size(), before);
        }
    }
    // The recorder is a local object, so the global pointer to it must not outlive this test.
    platform::setDesktopServices(nullptr);
}

TEST_F(FramePersonsAidsTest, ListViewsAndTheDepartmentTerm)
{
    const int64_t id = person("Anna", QStringLiteral("Technik"));
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(id, "Nr", QStringLiteral("7"));
        db().setValueW(id, "Firm", QStringLiteral("Velmo"));
    }
    struct Case
    {
        QAction* item;
        const char* text;
    };
    const Case cases[] = {{page->MaView_AbtNameNr, "Technik: Anna (7)"},
                          {page->MaView_NrNameAbt, "7: Anna (Technik)"},
                          {page->MaView_NameAbtNr, "Anna (Technik/7)"},
                          {page->MaView_NameFirma, "Anna (Velmo)"}};
    const int64_t user = RunStateUnit::runState().LoggedUserId;
    // Triggering an item selects the view and stores its number for the user. The firm view comes
    // last, which is why 4 is expected in the settings afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        c.item->trigger();
        EXPECT_TRUE(c.item->isChecked());
        EXPECT_EQ(QString::fromUtf8(db().getDisplayText(id, false, '(')), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(db().getIniValue(user, "PersonName"), QByteArray("4"));
    // A stored view is applied at login without storing; anything else gives view 3.
    for (const auto& [stored, view] : {std::pair{"2x", 2}, std::pair{"", 3}, std::pair{"9", 3}, std::pair{"4", 4}}) {
        db().setIniValueLocked(user, "PersonName", stored, true);
        page->readUserSettings();
        EXPECT_EQ(TFramePersons::listView(), view) << stored;
        EXPECT_EQ(db().getIniValue(user, "PersonName"), QByteArray(stored));
    }
    // The next login may come with a new main store (here where the last one stood): the stored view holds on it.
    UnitMorvek100::freeMainDB();
    // The fixture's pointer must be moved to the new store before anything goes through it. The
    // person id stays valid because the same data folder is opened again.
    m_db = &UnitMorvek100::createMainDB();
    ASSERT_TRUE(m_db->open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    page->readUserSettings();
    EXPECT_EQ(QString::fromUtf8(db().getDisplayText(id, false, '(')), QStringLiteral("Anna (Velmo)"));
    // The department term replaces the word in views 1 to 3 only.
    const TLngStrRec before = UnitMorvek100::DepartmentTerm;
    UnitMorvek100::DepartmentTerm.text = QStringLiteral("Bereich");
    page->updatePersonsTerm();
    EXPECT_EQ(page->MaView_AbtNameNr->text(), QStringLiteral("Ansicht: Bereich: Name (Nummer)"));
    EXPECT_EQ(page->MaView_NrNameAbt->text(), QStringLiteral("Ansicht: Nummer: Name (Bereich)"));
    EXPECT_EQ(page->MaView_NameAbtNr->text(), QStringLiteral("Ansicht: Name (Bereich/Nummer)"));
    EXPECT_EQ(page->MaView_NameFirma->text(), QStringLiteral("Ansicht: Name (Firma)"));
    UnitMorvek100::DepartmentTerm = before;
}

TEST_F(FramePersonsAidsTest, RenameDepartment)
{
    // Without a save that changed a department: text 174 only.
    page->RenameDept1Click();
    EXPECT_EQ(m_ui->dialogs.lastText(), LngUnit::lngTextById(174));

    const int64_t anna = person("Anna", QStringLiteral("Technik"));
    const int64_t bert = person("Bert", QStringLiteral("Technik"));
    // Differs from the others by case alone, to show that the rename compares exactly.
    const int64_t carla = person("Carla", QStringLiteral("technik"));
    ASSERT_TRUE(page->trySelectRecord(anna));
    ASSERT_TRUE(page->startEdit());
    page->MaAbtEd->setEditText(QStringLiteral("Werkstatt"));
    page->SaveBtnClick();
    // Saving Anna's change makes the page remember the old and new department, which the rename
    // then offers for the remaining persons such as Bert.
    ASSERT_EQ(page->oldDepartment, QStringLiteral("Technik"));

    // Refused while another page edits, while another workstation holds a lock, and when the save fails: the
    // fields stay for a retry.
    EditingPage other;
    UnitMorvek100Win::registerPageFrame(shell::pgKeys, &other);
    // Yes is queued so that a refusal comes from the other page being in edit state and not from a
    // declined question.
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->RenameDept1Click();
    UnitMorvek100Win::registerPageFrame(shell::pgKeys, nullptr);
    EXPECT_EQ(db().peekValue(bert, "Abt"), QByteArray("Technik"));
    // The lock is on Carla, whose department does not even match, and still stops the whole
    // rename.
    lockByOtherProcess(carla);
    EXPECT_FALSE(UnitMorvek100Win::renameDepartment(QStringLiteral("Technik"), QStringLiteral("Werkstatt")));
    QFile::remove(folder() + QStringLiteral("/Data.wpi"));
    // Renames fail just for this one call. The result is kept in a variable so that normal file
    // handling is back before the check and the reload, which then shows that Bert's stored
    // department is unchanged.
    std::optional<morvek::test::ScopedFailingRenames> failing(std::in_place);
    const bool saved = UnitMorvek100Win::renameDepartment(QStringLiteral("Technik"), QStringLiteral("Werkstatt"));
    failing.reset();
    EXPECT_FALSE(saved);
    db().reloadDB();
    EXPECT_EQ(db().peekValue(bert, "Abt"), QByteArray("Technik"));
    EXPECT_EQ(page->newDepartment, QStringLiteral("Werkstatt"));

    // Cancel changes nothing; Yes renames the exact matches only and empties the fields.
    m_ui->dialogs.queueAnswer(platform::drCancel);
    page->RenameDept1Click();
    EXPECT_EQ(db().peekValue(bert, "Abt"), QByteArray("Technik"));
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->RenameDept1Click();
    // Reloading first proves that the new department was written to disk and not just changed in
    // memory.
    db().reloadDB();
    EXPECT_EQ(db().peekValue(bert, "Abt"), QByteArray("Werkstatt"));
    EXPECT_EQ(db().peekValue(carla, "Abt"), QByteArray("technik"));
    EXPECT_TRUE(page->oldDepartment.isEmpty());
    EXPECT_TRUE(page->newDepartment.isEmpty());
}

} // namespace
