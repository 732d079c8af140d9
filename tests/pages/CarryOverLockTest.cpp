#include "pages/FrameCylsUnit.h"
#include "pages/FrameGroupsUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "platform/desktop/QtDialogs.h"
#include "store/HolderUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/pages/KeysPageFixture.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/StandingQuestions.h"
#include "tests/support/StoreWorker.h"
#include "tests/support/WhenModalShows.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QToolButton>
#include <functional>

using namespace morvek::test;

namespace {

class CarryOverLockTest : public KeysPageFixture
{
protected:
    void SetUp() override
    {
        KeysPageFixture::SetUp();
        if (HasFatalFailure())
            return;
        UnitMorvek100::LockingSystemNames[3] = QStringLiteral("Zentral");
        UnitMorvek100Win::fillKeySystemLists();
        spare = db().newNamedRecord(KeyClass, "K 99", {});
        db().setValue(spare, "cnt", "10");
        db().setValue(spare, "total", "10");
        person = db().firstOfClass(PersonClass);
        ASSERT_NE(person, 0);
        db().setValue(key, "ks", "3");
        cylinder = db().newNamedRecord(CylinderClass, "Z 1", {});
        db().setValue(cylinder, "ks", "3");
        group = db().newNamedRecord(GroupClass, "Flur", {});
        db().setValue(group, "ks", "3");
    }
    void TearDown() override
    {
        platform::setDialogs(&m_ui->dialogs);
        UnitMorvek100::LockingSystemNames[3].clear();
        KeysPageFixture::TearDown();
    }
    // A daughter of the record, as a data file another client or an import wrote carries it.
    int64_t daughterOf(int64_t mother, const char* name)
    {
        const int64_t daughter = db().newNamedRecord(db().getClass(mother), name, {});
        db().setValue(daughter, "ks", "3");
        db().setMother(daughter, mother);
        return daughter;
    }

    int64_t spare = 0, person = 0, cylinder = 0, group = 0;
};

// One page saving a record of a family with a link list open: what it saves, the list and what it links.
struct PageCase
{
    const char* page;
    int64_t record;
    // Opens the page on the record, edits its list to take the linked record, and presses Save.
    std::function<void(int64_t record, int64_t linked)> editAndSave;
    int linkClass;
};

} // namespace

// While the question whether the links go to the whole mother/daughter family waits for the user, another
// workstation books a handover within the program's own ten tries for the write lock: the page asks before it
// takes it. The answer still decides where the links go, to the family as the store holds it when they are written.
TEST_F(CarryOverLockTest, AnotherWorkstationBooksWhileTheCarryOverQuestionStands)
{
    // The page shows the record, edits it and its list, the list takes the linked record, and Save is pressed.
    const auto editAndSave = [](auto& page, TLinkingFrame* list, QAbstractButton* save, int64_t record,
                                int64_t linked) {
        page.showRecord(record);
        ASSERT_TRUE(page.startEdit());
        list->EdBtn->click();
        ASSERT_TRUE(list->isEditing());
        list->startEdit(linked);
        save->click();
    };
    std::unique_ptr<TFrameCyls> cyls;
    std::unique_ptr<TFrameGroups> groups;
    const PageCase cases[] = {
        {"keys page", key,
         [&](int64_t record, int64_t linked) {
             page = makePage();
             editAndSave(*page, page->LinkCylsFrame, page->KeySaveBtn, record, linked);
         },
         CylinderClass},
        {"cylinders page", cylinder,
         [&](int64_t record, int64_t linked) {
             cyls = std::make_unique<TFrameCyls>();
             cyls->resize(1280, 800);
             cyls->initPage();
             cyls->refreshPage();
             editAndSave(*cyls, cyls->LinkKeysFrame, cyls->SaveBtn, record, linked);
         },
         KeyClass},
        {"groups page", group,
         [&](int64_t record, int64_t linked) {
             groups = std::make_unique<TFrameGroups>();
             groups->resize(1280, 800);
             groups->setupPage();
             groups->refreshPage();
             editAndSave(*groups, groups->LinkKeysFrame, groups->SaveBtn, record, linked);
         },
         KeyClass},
    };
    StandingQuestions dialogs;
    platform::setDialogs(&dialogs);
    int booked = 0;
    for (const PageCase& c : cases) {
        for (const int answer : {platform::drYes, platform::drNo}) {
            SCOPED_TRACE(std::string(c.page) + (answer == platform::drYes ? ", Yes" : ", No"));
            const int64_t record = c.record;
            const int64_t daughter = daughterOf(record, answer == platform::drYes ? "Tochter Ja" : "Tochter Nein");
            const int64_t linked =
                c.linkClass == KeyClass
                    ? db().newNamedRecord(KeyClass, answer == platform::drYes ? "K Ja" : "K Nein", {})
                    : db().newNamedRecord(CylinderClass, answer == platform::drYes ? "Z Ja" : "Z Nein", {});
            db().setValue(linked, "ks", "3");
            QByteArray otherBooked;
            int questions = 0;
            dialogs.clear();
            dialogs.queueAnswer(answer);
            dialogs.whileAsked = [&](const platform::MessageRequest& request) {
                if (!request.text.contains(QString::fromUtf8("Mutter-/Tochter-Datensätze")))
                    return;
                ++questions;
                StoreWorker other;
                otherBooked = other.start(
                    folder(), {"book-now", QString::number(spare), QString::number(person), "1", "eva@pc2"});
            };
            c.editAndSave(record, linked);
            ASSERT_EQ(questions, 1);
            EXPECT_EQ(otherBooked, "done 1") << "the other workstation's booking was refused";
            booked += otherBooked == "done 1" ? 1 : 0;
            ASSERT_GE(db().reloadDB(), 0);
            EXPECT_TRUE(db().isLinkedTo(record, c.linkClass, linked));
            EXPECT_EQ(db().isLinkedTo(daughter, c.linkClass, linked), answer == platform::drYes);
            // The next record starts from no family.
            db().setMother(daughter, 0);
        }
    }
    EXPECT_EQ(HolderUnit::countOutsideStorage(spare), booked);
}

// A save its own name check refuses asks nothing first: the carry-over question comes only once the save goes
// ahead, where a user answered it and was then told that the name was taken.
TEST_F(CarryOverLockTest, ASaveRefusedForItsNameAsksNoCarryOverQuestion)
{
    const auto taken = [this](int recordClass, const char* name) {
        db().setValue(db().newNamedRecord(recordClass, name, {}), "ks", "3");
        return QString::fromUtf8(name);
    };
    // The page shows the record of a family, edits it and its list, types a name another record of its locking
    // system has, and Save is pressed.
    const auto editAndSave = [](auto& page, QLineEdit* name, TLinkingFrame* list, QAbstractButton* save,
                                int64_t record, int64_t linked, const QString& newName) {
        page.showRecord(record);
        ASSERT_TRUE(page.startEdit());
        name->selectAll();
        QTest::keyClicks(name, newName);
        list->EdBtn->click();
        ASSERT_TRUE(list->isEditing());
        list->startEdit(linked);
        save->click();
    };
    std::unique_ptr<TFrameCyls> cyls;
    std::unique_ptr<TFrameGroups> groups;
    const struct
    {
        const char* page;
        int64_t record;
        int recordClass;
        std::function<void(int64_t record, int64_t linked, const QString& name)> editAndSave;
        int linkClass;
    } cases[] = {
        {"keys page", key, KeyClass,
         [&](int64_t record, int64_t linked, const QString& name) {
             page = makePage();
             editAndSave(*page, page->KeyNameEd, page->LinkCylsFrame, page->KeySaveBtn, record, linked, name);
         },
         CylinderClass},
        {"cylinders page", cylinder, CylinderClass,
         [&](int64_t record, int64_t linked, const QString& name) {
             cyls = std::make_unique<TFrameCyls>();
             cyls->resize(1280, 800);
             cyls->initPage();
             cyls->refreshPage();
             editAndSave(*cyls, cyls->NameEd, cyls->LinkKeysFrame, cyls->SaveBtn, record, linked, name);
         },
         KeyClass},
        {"groups page", group, GroupClass,
         [&](int64_t record, int64_t linked, const QString& name) {
             groups = std::make_unique<TFrameGroups>();
             groups->resize(1280, 800);
             groups->setupPage();
             groups->refreshPage();
             editAndSave(*groups, groups->NameEd, groups->LinkKeysFrame, groups->SaveBtn, record, linked, name);
         },
         KeyClass},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        daughterOf(c.record, "Tochter");
        const QString name = taken(c.recordClass, "Schon da");
        const int64_t linked = db().newNamedRecord(c.linkClass, "Neu verknüpft", {});
        db().setValue(linked, "ks", "3");
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        m_ui->dialogs.clear();
        c.editAndSave(c.record, linked, name);
        QStringList asked;
        for (const platform::MessageRequest& r : m_ui->dialogs.shown())
            asked << r.text;
        ASSERT_EQ(asked.size(), 1) << asked.join(u'|').toStdString();
        EXPECT_FALSE(asked.first().contains(QString::fromUtf8("Mutter-/Tochter-Datensätze")))
            << asked.first().toStdString();
        EXPECT_FALSE(db().isLinkedTo(c.record, c.linkClass, linked)) << "nothing saved";
    }
}

// The question speaks the program's language.
TEST_F(CarryOverLockTest, TheCarryOverQuestionIsTranslated)
{
    daughterOf(group, "Tochter");
    TLinkingFrame frame;
    frame.setLinkClass(KeyClass);
    frame.setRecord(group, 3);
    frame.setBrowseState(true);
    frame.setEditState();
    frame.startEdit(0);
    for (const bool english : {false, true}) {
        const ScopedLanguage language(english ? langEnglish : langGerman, english ? langGerman : langEnglish);
        // With MORVEK_SHOTS set, a picture of the question as the program shows it goes into that folder.
        if (const QString shots = qEnvironmentVariable("MORVEK_SHOTS"); !shots.isEmpty()) {
            platform::QtDialogs real;
            platform::setDialogs(&real);
            whenModalShows([&](QWidget* box) {
                box->grab().save(shots + QStringLiteral("/CarryOver-") + (english ? "en" : "de") + ".png");
                if (auto* dialog = qobject_cast<QDialog*>(box))
                    dialog->reject();
            });
            frame.askCarryOver(group);
            platform::setDialogs(&m_ui->dialogs);
        }
        m_ui->dialogs.clear();
        frame.askCarryOver(group);
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
        const QString caption = UnitMorvek100::getClassCaption(&db(), KeyClass, true).text;
        EXPECT_EQ(
            m_ui->dialogs.lastText(),
            english
                ? QStringLiteral("Shall the links to: %1\rbe carried over to all mother/daughter records?").arg(caption)
                : QString::fromUtf8("Sollen die Verknüpfungen zu: %1\rauf alle Mutter-/Tochter-Datensätze "
                                    "übertragen werden?")
                      .arg(caption));
    }
}
