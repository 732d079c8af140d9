/*
 * Clicks through the settings frame and the special delete form and compares what they show with
 * fixed German and English sentences. Each test switches the language through speak before it
 * builds or shows a form, so the texts are made in the language under test. Answers and inputs for
 * dialogs are queued before the click that uses them up, because the whole action runs inside that
 * click.
 */
#include "foundation/ParamsUnit.h"
#include "store/SettingsStoreUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/support/KeptVocabulary.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/KsSelFormUnit.h"
#include "tools/SettingsPage.h"
#include "tools/SpecialDeleteUnit.h"
#include "tools/SpecialFunctions.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <functional>

namespace morvek::test {
namespace {

// What the settings page and the mass deletions tell, read in German and in English.
class TextsInUserWordsTest : public ToolsFixture
{
protected:
    void TearDown() override
    {
        // The mass deletion test installs a chooser that holds a reference to one of its local
        // variables. It has to go here, because that variable no longer exists once the test body
        // has returned.
        KsSelFormUnit::setChooser(nullptr);
        ToolsFixture::TearDown();
    }
    static void speak(uint8_t language)
    {
        // The second argument is the other one of the two languages. The vocabulary is refreshed
        // after the switch, so that its words follow the new language.
        LngEnv()->setLanguage(language, language == langGerman ? langEnglish : langGerman);
        UnitMorvek100::refreshVocabulary();
    }
    int64_t make(int recordClass, const char* name, int32_t system = 0)
    {
        const int64_t id = db().newNamedRecord(recordClass, name, {});
        // A system of 0 means the record gets no locking system id. Nothing is saved here; the
        // caller flushes the store.
        if (system != 0)
            db().setKeySystemId(id, system);
        return id;
    }
    KeptVocabulary m_vocabulary;
};

// Every run reserves records under a name of its own: the ticked, greyed box says so, where its caption named the
// choice of a shared reservation "not recommended" as if it were in force.
TEST_F(TextsInUserWordsTest, TheFixedReservationSaysWhatHolds)
{
    const struct
    {
        uint8_t language;
        const char* caption;
    } cases[] = {{langGerman, "Jeder Programmlauf reserviert Datensätze unter einem eigenen Namen"},
                 {langEnglish, "Each program run reserves records under a name of its own"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        speak(c.language);
        // The stores are reset in each pass before the frame is built and loaded, so the English
        // pass does not start from what the German one left in them.
        SettingsStoreUnit::resetStores();
        TSettingsFrame frame;
        frame.loadValues(false);
        frame.show();
        auto* box = frame.findChild<QCheckBox*>(QStringLiteral("RandomUsernameCheck"));
        ASSERT_NE(box, nullptr);
        // A disabled Qt check box ignores the mouse, so the box must still be ticked after this
        // click.
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_TRUE(box->isChecked());
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(box->text(), QString::fromUtf8(c.caption));
        EXPECT_FALSE(box->toolTip().isEmpty());
        EXPECT_FALSE(box->toolTip().contains(box->text())) << "the hint adds to the caption, it does not repeat it";
    }
}

// Each mass deletion reports what it deleted and how many, with the names the user gave left as they are: a
// building, department or locking system whose name holds brackets is not put into brackets once more.
TEST_F(TextsInUserWordsTest, EachMassDeletionReportsWhatAndHowManyWithoutNestedBrackets)
{
    // The 7 ties the test together: make writes it to the keys and the cylinder, and the chooser
    // returns it, so the messages carry this name with its brackets.
    UnitMorvek100::LockingSystemNames[7] = QStringLiteral("Nord (alt)");
    struct Case
    {
        const char* button;
        // Run anew in each language pass, since the click afterwards deletes what it made.
        std::function<void()> prepare;
        const char* german;
        const char* english;
    };
    // Written by the first case and read by the chooser, both by reference, so each language pass
    // deletes the doors of the building it has just made.
    int64_t house = 0;
    // The handover run's key is one of the locking system's keys that the next run deletes.
    const Case cases[] = {
        {"DeleteAllDoorsBtn",
         [&] {
             house = make(RecordClass::Building, "N01 Verwaltungsgebäude (Hauptgebäude)");
             db().link(make(RecordClass::Door, "Eingang"), house, RecordClass::Door, RecordClass::Building);
         },
         "Türen/N01 Verwaltungsgebäude (Hauptgebäude): 1 gelöscht",
         "Doors/N01 Verwaltungsgebäude (Hauptgebäude): 1 deleted"},
        {"DeleteAllPersonsBtn",
         [&] {
             db().setValue(make(RecordClass::Person, "Anna Muster"), "Abt", "Labor (Ost)");
             // This input equals the department stored for the person one line above, which is
             // what makes the reported count 1.
             m_ui->dialogs.queueInput(QStringLiteral("Labor (Ost)"));
             m_ui->dialogs.queueInput(QStringLiteral("weg"));
         },
         "Mitarbeiter/Labor (Ost): 1 gelöscht", "Persons/Labor (Ost): 1 deleted"},
        {"DeleteAllKeyIssuancesBtn",
         [&] {
             TTransferOrder order;
             order.kind = tmIssue;
             order.itemId = make(RecordClass::Key, "Nord 2", 7);
             db().setValue(order.itemId, "total", "2");
             db().setValue(order.itemId, "cnt", "2");
             order.source = THolder{UnitMorvek100::owStandardStorage, 0};
             order.destination = THolder{UnitMorvek100::owAPerson, make(RecordClass::Person, "Bea Beispiel")};
             order.count = 1;
             order.factor = -1;
             order.date = ParamsUnit::todayYmd();
             // A failed assertion in a lambda leaves only the lambda; the test itself goes on to
             // the click.
             ASSERT_TRUE(order.execute());
         },
         "Schlüsselübergabe: 1 gelöscht", "Key handover: 1 deleted"},
        {"DeleteAllKeysBtn",
         [&] {
             // The key "Nord 2" from the handover case is still there, so with this one the
             // message counts 1 + 1 = 2. Changing the order of the cases changes that number.
             make(RecordClass::Key, "Nord 1", 7);
             m_ui->dialogs.queueInput(QStringLiteral("weg"));
         },
         "Schlüssel/Nord (alt): 2 gelöscht", "Keys/Nord (alt): 2 deleted"},
        {"DeleteAllCylsBtn", [&] { make(RecordClass::Cylinder, "Zylinder Nord", 7); },
         "Zylinder/Nord (alt): 1 gelöscht", "Cylinders/Nord (alt): 1 deleted"},
    };
    KsSelFormUnit::setChooser([&house](int kind, const QString&) { return kind == RecordClass::Building ? house : 7; });
    for (const uint8_t language : {langGerman, langEnglish}) {
        speak(language);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.button);
            // Cleared for each case, so that a message or an unused input of the case before
            // cannot pass for one of this case.
            m_ui->dialogs.clear();
            c.prepare();
            ASSERT_TRUE(db().flushCacheAndSaveDB());
            TSpecialDeleteForm* form = SpecialDeleteUnit::specialDeleteForm();
            form->offerButtons();
            form->PageControl->setCurrentIndex(0);
            form->show();
            auto* button = form->findChild<QPushButton*>(QString::fromLatin1(c.button));
            ASSERT_NE(button, nullptr);
            // A click on a disabled button does nothing, so without this check a button that is
            // not offered would show up only as a missing message.
            ASSERT_TRUE(button->isEnabled());
            m_ui->dialogs.queueAnswer(platform::drYes);
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ(m_ui->dialogs.lastText(), QString::fromUtf8(language == langGerman ? c.german : c.english));
            form->hide();
        }
    }
}

} // namespace
} // namespace morvek::test
