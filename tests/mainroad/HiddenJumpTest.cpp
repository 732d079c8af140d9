#include "pages/FrameKeysUnit.h"
#include "pages/FramePersons2Unit.h"
#include "store/UserAuthUnit.h"
#include "tests/mainroad/MainWindowSession.h"
#include "tests/support/GridMouse.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace morvek::test {
namespace {

// A key of the library held by a person of the library and one of the Mensa; the desk user, who hands keys over and
// edits persons, has the Mensa hidden.
class HiddenJumpTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(installProgramServicesInGerman(language, dialogs));
        const int64_t mensa = db().newNamedRecord(RecordClass::Building, "K01 Mensa", {});
        const int64_t library = db().newNamedRecord(RecordClass::Building, "K02 Bibliothek", {});
        libraryKey = keyIn(library, "Bibliothek Schlüssel");
        reader = personIn(library, "Bibliothek Person");
        cook = personIn(mensa, "Mensa Person");
        db().setValue(libraryKey, "own",
                      QStringLiteral("E%1=1|2024-03-01;E%2=1|2024-03-02").arg(reader).arg(cook).toUtf8());
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
        auth.rights.fill(UaNo);
        for (TUserAuthIndex right :
             {UserCanPrint, UserCanEditPersons, UserCanKeyIssue, UserCanKeyReturn, UserCanKeyLost})
            auth.rights[right] = UaYesAll;
        auth.hiddenBuildings.add(mensa);
        showMainWindow(form, user);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.switchToPage(shell::pgKeys, true);
        keys = dynamic_cast<TFrameKeys*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys));
        form.switchToPage(shell::pgPersons, true);
        persons = dynamic_cast<TFramePersons*>(UnitMorvek100Win::getFrameOfPage(shell::pgPersons));
        ASSERT_NE(keys, nullptr);
        ASSERT_NE(persons, nullptr);
    }
    void TearDown() override
    {
        form.hide();
        UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
        removeProgramServices();
        language.reset();
        MainWindowFixture::TearDown();
    }

    int64_t keyIn(int64_t house, const char* name)
    {
        const int64_t door = db().newNamedRecord(RecordClass::Door, name, {});
        db().link(door, house, RecordClass::Door, RecordClass::Building);
        const int64_t key = db().newNamedRecord(RecordClass::Key, name, {});
        db().setValue(key, "total", "3");
        db().link(key, door, RecordClass::Key, RecordClass::Door);
        return key;
    }
    int64_t personIn(int64_t house, const char* name)
    {
        const int64_t person = db().newNamedRecord(RecordClass::Person, name, {});
        db().link(person, house, RecordClass::Person, RecordClass::Building);
        return person;
    }
    // The keys page's holding row of the person, found by the name it starts with, clicked; false without one.
    bool clickHolderRow(const char* name)
    {
        TStringGrid* grid = keys->OwnersGrid;
        for (int r = grid->fixedRows(); r < grid->rowCount(); ++r)
            if (grid->cell(0, r).startsWith(QString::fromUtf8(name))) {
                grid->scrollTo(grid->model()->index(r - grid->fixedRows(), 0));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, gridRowCenter(grid, r));
                return true;
            }
        return false;
    }

    std::optional<ScopedLanguage> language;
    platform::ScriptedDialogs dialogs;
    TMorvekForm form;
    TFrameKeys* keys = nullptr;
    TFramePersons* persons = nullptr;
    int64_t libraryKey = 0, reader = 0, cook = 0;
};

// The keys page's "Show person" reaches no person the user may not see, as his holding is not listed, so neither
// are Edit and Delete offered on him; a holder he may see is opened as before.
TEST_F(HiddenJumpTest, ShowPersonOpensNoHiddenHolder)
{
    form.switchToPage(shell::pgKeys, true);
    keys->showRecord(libraryKey);
    EXPECT_FALSE(clickHolderRow("Mensa Person")) << "the library's key lists no holder from the Mensa";
    EXPECT_NE(persons->currentId(), cook);

    ASSERT_TRUE(clickHolderRow("Bibliothek Person"));
    QTest::mouseClick(keys->KeyGotoMaBtn, Qt::LeftButton);
    EXPECT_EQ(form.PageControl->currentIndex(), shell::pgPersons);
    EXPECT_EQ(persons->currentId(), reader);
}

} // namespace
} // namespace morvek::test
