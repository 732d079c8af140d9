/*
 * Checks the bulk renames and the field editor, from plain text functions over runs on the store
 * to the rename window with its wait panel. A text function returns an empty string where a name
 * is to stay, and a run returns the number of changes or -1 if the user lacks the right. Some
 * counts are checked as "at least", because a run goes over the whole class and the base fixture
 * can hold records of its own.
 */
#include "tools/MassRename.h"

#include "store/ItemLockUnit.h"
#include "store/UserAuthUnit.h"
#include "tests/support/CancelAtPanel.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/DatabaseAdmin.h"

#include <QPushButton>
#include <QTest>

namespace morvek::test {
namespace {

using namespace RenameFormUnit;
using namespace DBAdminUnit;

constexpr int UserClass = 1, DoorClass = 3, KeyClass = 4, PersonClass = 5, CylinderClass = 6;

TEST(MassRenameNames, PersonsKeysAndNameParts)
{
    // The name is split at its first blank, and the first word goes behind the comma. A comma, a
    // single word or a leading blank gives an empty result: split at position 0, " Anna Schmidt"
    // would have no first word.
    const struct
    {
        const char* name;
        const char* expected;
    } persons[] = {
        {"Anna Maria Schmidt", "Maria Schmidt, Anna"}, {"Schmidt, Anna", ""}, {"Anna", ""}, {" Anna Schmidt", ""}};
    for (const auto& c : persons)
        EXPECT_EQ(lastNameFirst(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;
    // 2 puts the number behind the name, 1 before it, and 0 replaces the name.
    EXPECT_EQ(keyNameByLocking(QString::fromUtf8("Büro"), QStringLiteral("A7"), 2), QString::fromUtf8("Büro A7"));
    EXPECT_EQ(keyNameByLocking(QString::fromUtf8("Büro"), QStringLiteral("A7"), 1), QString::fromUtf8("A7 Büro"));
    EXPECT_EQ(keyNameByLocking(QString::fromUtf8("Büro"), QStringLiteral("A7"), 0), QStringLiteral("A7"));
    // All from the word on is cut, with the blank before it. Nothing would be left of "(alt) Tür",
    // so it counts like a name without the word.
    EXPECT_EQ(cutAtWord(QString::fromUtf8("Tür 3 (alt)"), QStringLiteral("(alt)")), QString::fromUtf8("Tür 3"));
    EXPECT_EQ(cutAtWord(QStringLiteral("(alt) Tür"), QStringLiteral("(alt)")), QString());
    EXPECT_EQ(cutAtWord(QStringLiteral("Tür"), QStringLiteral("(alt)")), QString());
}

class MassRenameTest : public ToolsFixture
{
protected:
    int64_t make(int recordClass, const char* name, const QList<std::pair<QByteArray, QByteArray>>& fields = {})
    {
        const int64_t id = db().newNamedRecord(recordClass, name, {});
        for (const auto& [k, v] : fields)
            db().setValue(id, k, v);
        return id;
    }
};

TEST_F(MassRenameTest, CylindersAndKeysAreNamedAfterTheirLockingNumber)
{
    const int64_t c1 = make(CylinderClass, "alt", {{"k603", "12"}, {"len", "30/35"}, {"n2", "zweit"}});
    const int64_t c2 = make(CylinderClass, "alt2", {{"k603", " 13 "}});
    const int64_t c3 = make(CylinderClass, "ohne");
    EXPECT_EQ(renameCylindersByLocking(true), 2);
    // Number and length are joined by two blanks; the next one has its number trimmed to 13 and no
    // length. The third has no number, so it keeps its name and is missing from the count of 2.
    EXPECT_EQ(db().peekValue(c1, "n"), "12  30/35");
    EXPECT_TRUE(db().peekValue(c1, "n2").isEmpty());
    EXPECT_EQ(db().peekValue(c2, "n"), "13");
    EXPECT_EQ(db().peekValue(c3, "n"), "ohne");

    const int64_t k = make(KeyClass, "Büro", {{"k603", "A7"}, {"n2", "bleibt"}});
    EXPECT_GE(renameKeysByLocking(2, true), 1);
    EXPECT_EQ(db().peekValue(k, "n"), "Büro A7");
    EXPECT_EQ(db().peekValue(k, "n2"), "bleibt");
    EXPECT_EQ(db().peekValue(key, "n"), "K 17 4711"); // the fixture's key
}

TEST_F(MassRenameTest, PersonsAndNamePartsAreRenamedInTheStore)
{
    const int64_t p = make(PersonClass, "Anna Maria Schmidt");
    EXPECT_GE(renamePersonsLastFirst(true), 1);
    EXPECT_EQ(db().peekValue(p, "n"), "Maria Schmidt, Anna");

    const int64_t d1 = make(DoorClass, "Tür 3 (alt)");
    const int64_t d2 = make(DoorClass, "(alt) Tür 4");
    TItemList ids;
    ids.add(d1);
    ids.add(d2);
    // The id is in the list twice but counts once: after the first cut the word is gone.
    ids.add(d1);
    EXPECT_EQ(removeNamePart(ids, QStringLiteral("(alt)"), DoorClass), 1);
    EXPECT_EQ(db().peekValue(d1, "n"), "Tür 3");
    EXPECT_EQ(db().peekValue(d2, "n"), "(alt) Tür 4");

    UserAuthUnit::CurrentUserAuth().rights[UserCanEditDoors] = UaNo;
    // "3" does occur in "Tür 3", so the name stays only because of the missing right.
    EXPECT_EQ(removeNamePart(ids, QStringLiteral("3"), DoorClass), -1);
    EXPECT_EQ(db().peekValue(d1, "n"), "Tür 3");
}

// Renaming every person from the window runs under the wait panel with its progress and Cancel. Cancel stops the
// run before the next person: those renamed until then are saved, the others keep their names, and the store is
// left unlocked; the window closes as after a rename.
TEST_F(MassRenameTest, PersonsAreRenamedUnderTheWaitPanelAndCancelKeepsWhatWasDone)
{
    int earlier = 0;
    const std::vector<int64_t> persons =
        addSavedPersons({"Anna Schmidt", "Bert Meier", "Carla Huber", "Dora Vogel"}, earlier);
    // Opens the files as a second store, so it sees what was written and not what the first one
    // holds in memory. The check inside is EXPECT, because ASSERT cannot be used where a value is
    // returned.
    const auto saved = [this](int64_t id) {
        TMiniDB other;
        EXPECT_TRUE(other.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        return QString::fromUtf8(other.peekValue(id, "n"));
    };
    std::vector<std::pair<int64_t, QString>> before;
    TItemList all;
    db().getActiveIdsOfClass(PersonClass, &all);
    for (int64_t id : all.ids())
        before.emplace_back(id, saved(id));
    {
        // Asked before each person: the earlier ones and two of the new ones go through.
        CancelAtPanel panel(earlier + 3);
        // Declared after the panel and so destroyed before it, which keeps the installed pointer
        // from outliving its object.
        platform::ScopedWaitPanel shown(&panel);
        TRenameForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        m_ui->dialogs.queueAnswer(platform::drYes);
        QTest::mouseClick(form.RenamePersonsBtn, Qt::LeftButton);
        EXPECT_EQ(panel.shown, 1);
        EXPECT_TRUE(panel.offeredCancel);
        EXPECT_EQ(panel.lastMaximum, earlier + 4);
        EXPECT_GE(panel.hidden, 1);
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    // The window closed saying how many were renamed and saved before Cancel.
    int renamed = 0;
    // Counted by comparing names, since an earlier person whose name has a comma or one word goes
    // through the run unchanged.
    for (const auto& [id, name] : before)
        renamed += saved(id) != name ? 1 : 0;
    EXPECT_EQ(m_ui->dialogs.lastText(),
              QStringLiteral("Die Umbenennung wurde abgebrochen. %1 Datensätze wurden bis dahin umbenannt und "
                             "gespeichert.")
                  .arg(renamed));
    EXPECT_GE(renamed, 2);
    EXPECT_EQ(saved(persons[0]), QStringLiteral("Schmidt, Anna"));
    EXPECT_EQ(saved(persons[1]), QStringLiteral("Meier, Bert"));
    EXPECT_EQ(saved(persons[2]), QStringLiteral("Carla Huber"));
    EXPECT_EQ(db().peekValue(persons[3], "n"), "Dora Vogel");
    EXPECT_FALSE(db().hasWriteAccess());
    EXPECT_EQ(db().itemLocks()->storeLockDepth(), 0);

    CancelAtPanel never;
    platform::ScopedWaitPanel shown(&never);
    TRenameForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The message of the cancelled run must be gone, or the search below would find it.
    m_ui->dialogs.clear();
    m_ui->dialogs.queueAnswer(platform::drYes);
    QTest::mouseClick(form.RenamePersonsBtn, Qt::LeftButton);
    EXPECT_EQ(saved(persons[3]), QStringLiteral("Vogel, Dora"));
    for (const auto& shownMessage : m_ui->dialogs.shown())
        EXPECT_FALSE(shownMessage.text.contains(QStringLiteral("abgebrochen"))) << "a whole run says nothing of Cancel";
}

TEST_F(MassRenameTest, TheFieldEditorMovesAssignsAndGuardsItsFields)
{
    const int64_t a = make(PersonClass, "A", {{"Abt", "Labor"}, {"ks", "3"}});
    const int64_t b = make(PersonClass, "B", {{"ks", "4"}});
    // No operation is set, so the default one, a move, runs: the value goes to the target and the
    // source is emptied.
    TFieldEdit move;
    move.recordClass = PersonClass;
    move.source = "Abt";
    move.target = "Firm";
    ASSERT_GE(runFieldEdit(move), 2);
    EXPECT_EQ(db().peekValue(a, "Firm"), "Labor");
    EXPECT_TRUE(db().peekValue(a, "Abt").isEmpty());
    EXPECT_TRUE(db().peekValue(b, "Firm").isEmpty());

    TFieldEdit assign;
    assign.recordClass = PersonClass;
    assign.operation = TFieldOperation::Assign;
    assign.target = "Nr";
    assign.value = QStringLiteral("x");
    // a has "3" in the field and is left out, b has "4" and gets the value.
    assign.condition = TCondition::NotEqual;
    assign.conditionField = "ks";
    assign.conditionValue = QStringLiteral("3");
    ASSERT_GE(runFieldEdit(assign), 1);
    EXPECT_TRUE(db().peekValue(a, "Nr").isEmpty());
    EXPECT_EQ(db().peekValue(b, "Nr"), "x");

    // "lage" and "Firm2" show that an l in front or a digit at the end alone does not make a name
    // bad, as "l4" might suggest; 32 characters are too many.
    const struct
    {
        QByteArray target;
        TFieldEditCheck expected;
    } names[] = {{"", TFieldEditCheck::FieldMissing},    {"i", TFieldEditCheck::BadFieldName},
                 {"c", TFieldEditCheck::BadFieldName},   {"l4", TFieldEditCheck::BadFieldName},
                 {"a=b", TFieldEditCheck::BadFieldName}, {QByteArray(32, 'x'), TFieldEditCheck::BadFieldName},
                 {"lage", TFieldEditCheck::Ok},          {"Firm2", TFieldEditCheck::Ok}};
    for (const auto& c : names) {
        TFieldEdit e = move;
        e.target = c.target;
        EXPECT_EQ(checkFieldEdit(e), c.expected) << c.target.toStdString();
    }
    // Built from a valid edit without a condition, so only the class of the records and the
    // missing right can lead to -1.
    TFieldEdit users = assign;
    users.recordClass = UserClass;
    users.condition = TCondition::None;
    UserAuthUnit::CurrentUserAuth().rights[UserCanEditUsers] = UaNo;
    EXPECT_EQ(runFieldEdit(users), -1);
}

} // namespace
} // namespace morvek::test
