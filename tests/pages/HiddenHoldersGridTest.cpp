/*
 * Checks that a key's holders grid leaves out a person whose building is hidden from the current
 * user. SetUp stores two holders in different buildings, switches user and language by the test's
 * parameters, and then builds the page. The single test reads the grid's first column and row
 * count back. Hidden buildings are part of the global user record, so TearDown clears them.
 */
#include "pages/FrameKeysUnit.h"
#include "shell/StringGrid.h"
#include "store/RecordClasses.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/KeysPageFixture.h"
#include "tests/support/DeskUser.h"
#include "tests/support/ScopedLanguage.h"

#include <optional>
#include <tuple>

namespace morvek::test {
namespace {

enum TRole
{
    Admin,
    Desk
};

// Key "K 17" locks a door of the library and is held by a person of the library and one of the Mensa; the desk
// user, who hands keys over and edits persons, has the Mensa hidden, the administrator sees both.
class HiddenHoldersGridTest : public KeysPageFixture, public ::testing::WithParamInterface<std::tuple<TRole, uint8_t>>
{
protected:
    void SetUp() override
    {
        KeysPageFixture::SetUp();
        if (HasFatalFailure())
            return;
        const uint8_t lang = std::get<1>(GetParam());
        // The language is held in an optional because the parameter is known only once the test
        // runs; it is set before the page is built.
        language.emplace(lang, lang == langGerman ? langEnglish : langGerman);
        const int64_t mensa = db().newNamedRecord(RecordClass::Building, "K01 Mensa", {});
        const int64_t library = db().newNamedRecord(RecordClass::Building, "K02 Bibliothek", {});
        const int64_t door = db().newNamedRecord(RecordClass::Door, "Bibliothek Eingang", {});
        db().link(door, library, RecordClass::Door, RecordClass::Building);
        db().link(key, door, RecordClass::Key, RecordClass::Door);
        const int64_t reader = personIn(library, "Bibliothek Person");
        const int64_t cook = personIn(mensa, "Mensa Person");
        // Both holders get one piece each in a single value: with ids 5 and 6 it reads
        // "E5=1|2024-03-01;E6=1|2024-03-02".
        db().setValue(key, "own", QStringLiteral("E%1=1|2024-03-01;E%2=1|2024-03-02").arg(reader).arg(cook).toUtf8());
        if (std::get<0>(GetParam()) == Desk)
            becomeDeskUserWithBuildingHidden(mensa);
        // The page is built anew, so that it starts out under the chosen language and user.
        page = makePage();
    }
    void TearDown() override
    {
        UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
        KeysPageFixture::TearDown();
        language.reset();
    }
    // The link to the building is what ties a person to its visibility: hiding the building hides
    // the person.
    int64_t personIn(int64_t house, const char* name)
    {
        const int64_t person = db().newNamedRecord(RecordClass::Person, name, {});
        db().link(person, house, RecordClass::Person, RecordClass::Building);
        return person;
    }
    std::optional<ScopedLanguage> language;
};

// The key's holders grid names no holder the user may not see, and the holder he may see as before.
TEST_P(HiddenHoldersGridTest, TheHoldersGridListsNoPersonOfAHiddenBuilding)
{
    page->showRecord(key);
    const bool admin = std::get<0>(GetParam()) == Admin;
    shoot(QStringLiteral("HiddenHolders-%1-%2")
              .arg(admin ? "admin" : "desk", std::get<1>(GetParam()) == langGerman ? "de" : "en"));
    QStringList holders;
    for (int r = page->OwnersGrid->fixedRows(); r < page->OwnersGrid->rowCount(); ++r)
        holders << page->OwnersGrid->cell(0, r);
    const QString all = holders.join(QLatin1Char('|'));
    EXPECT_TRUE(all.contains(QStringLiteral("Bibliothek Person"))) << all.toStdString();
    // Searching for "Mensa" catches the person's name as well as the building's, should either
    // appear in a holder's cell.
    EXPECT_EQ(all.contains(QStringLiteral("Mensa")), admin) << all.toStdString();
    // The exact row count also rules out a blank row left in place of the hidden holder.
    EXPECT_EQ(page->OwnersGrid->rowCount(), page->OwnersGrid->fixedRows() + (admin ? 2 : 1));
}

// Two roles times two languages give four runs, named for example Desk_German.
INSTANTIATE_TEST_SUITE_P(Roles, HiddenHoldersGridTest,
                         ::testing::Combine(::testing::Values(Admin, Desk), ::testing::Values(langGerman, langEnglish)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Admin ? "Admin" : "Desk") +
                                    (std::get<1>(info.param) == langGerman ? "_German" : "_English");
                         });

} // namespace
} // namespace morvek::test
