// Letters that no installed face has are left out of a document by every way it is made; the user is told so
// after the print in the words the own layout engine uses, whichever way made it.

#include "foundation/TableUnit.h"
#include "platform/Dialogs.h"
#include "platform/desktop/QtDialogs.h"
#include "printing/DocumentSeams.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/PrintSelectUnit.h"
#include "printing/ToolRunUnit.h"
#include "printing/WordDocOLEUnit.h"
#include "printing/renderer/FontStoreUnit.h"
#include "printing/renderer/RenderOrderUnit.h"
#include "printing/windows/PrintWindowsUnit.h"
#include "shell/StringGrid.h"
#include "shell/WordWrapUnit.h"
#include "tests/printing/DocxTestSupport.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/printing/windows/OwnEngineListPrinting.h"
#include "tests/support/ScopedLanguage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using namespace morvek::test;

class LettersNoFaceHasTest : public PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        platform::setDialogs(&m_dialogs);
        if (!RenderOrderUnit::lettersLeftOutNote(QStringLiteral("Name")).isEmpty() ||
            RenderOrderUnit::lettersLeftOutNote(missing).isEmpty())
            GTEST_SKIP() << "an installed face has U+13000";
    }
    void TearDown() override
    {
        WordDocOLEUnit::resetForTests();
        ToolRunUnit::setMachineSettingsFolder({});
        DocumentSeams::setWordStarter({});
        platform::setDialogs(nullptr);
        PrintingFixture::TearDown();
    }
    // The warnings shown, each as the user read it.
    QStringList warnings() const
    {
        QStringList texts;
        for (const platform::MessageRequest& m : m_dialogs.shown())
            texts << m.text;
        return texts;
    }
    // Only with MORVEK_SCREENSHOT_DIR set: the warnings shown again in the program's own window, each kept there
    // as a picture.
    void keepForLooking(const QString& name) const
    {
        const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
        if (shots.isEmpty())
            return;
        platform::QtDialogs windows;
        for (const platform::MessageRequest& m : m_dialogs.shown()) {
            QTimer::singleShot(300, [&] {
                if (QWidget* w = QApplication::activeModalWidget()) {
                    w->grab().save(shots + u'/' + name + QStringLiteral(".png"));
                    w->close();
                }
            });
            windows.showMessage(m);
        }
    }

    // Hieroglyphs, a private-use letter and a Khmer letter: no face of a plain desktop has them.
    static inline const char32_t none[] = {0x13000, 0x13001, 0xE000, 0x1780};
    const QString missing = QString::fromUcs4(none, 4);
    // Whether a note names every letter of missing.
    bool namesEach(const QString& note) const
    {
        for (const char32_t letter : none)
            if (!note.contains(QStringLiteral("U+%1").arg(uint(letter), 4, 16, QChar(u'0')).toUpper()))
                return false;
        return true;
    }
    platform::ScriptedDialogs m_dialogs;
};

} // namespace

// A history or deadlines list holding a name with letters no face has names them after the print, once, as the
// own engine names them; a list whose letters a face has says nothing; in both languages.
TEST_F(LettersNoFaceHasTest, AGridListPrintNamesThemAsTheOwnEngineDoes)
{
    const struct
    {
        QString name;
        bool named;
    } cases[] = {
        {QStringLiteral("Erika A") + missing + QStringLiteral("B ") + missing.left(2), true},
        {QStringLiteral("Erika Muster"), false},
    };
    EXPECT_TRUE(namesEach(RenderOrderUnit::lettersLeftOutNote(missing)))
        << RenderOrderUnit::lettersLeftOutNote(missing).toStdString();
    // The note is read on the screen, where no face draws those letters either: it names them by their codes.
    EXPECT_EQ(FontStoreUnit::lettersNoFaceHas(RenderOrderUnit::lettersLeftOutNote(missing)).toStdString(), "");
    for (const uint8_t lang : {langGerman, langEnglish}) {
        ScopedLanguage language(lang, lang == langGerman ? langEnglish : langGerman);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name.toStdString() + (lang == langGerman ? " de" : " en"));
            m_dialogs.clear();
            TStringGrid grid;
            grid.setColCount(2);
            grid.setRowCount(3);
            grid.setFixedRows(1);
            grid.setCell(0, 0, QStringLiteral("Holder"));
            grid.setCell(1, 0, QStringLiteral("Key"));
            grid.setCell(0, 1, c.name);
            grid.setCell(1, 1, QStringLiteral("K 17"));
            grid.setCell(0, 2, c.name);
            grid.setCell(1, 2, QStringLiteral("K 18"));
            TTable table;
            table.tableText = QStringLiteral("Log");
            ASSERT_TRUE(WordWrapUnit::gridToTable(&grid, &table, 0, 0, false));
            OwnEngineListPrinting printing;
            printing.pdf = dataFolder() + QStringLiteral("list.pdf");
            PrintWindowsUnit::printTableAsList(printing, table, nullptr);
            ASSERT_TRUE(QFile::exists(printing.pdf));
            EXPECT_EQ(warnings(), c.named ? QStringList{RenderOrderUnit::lettersLeftOutNote(missing)} : QStringList{});
            if (c.named)
                keepForLooking(lang == langGerman ? QStringLiteral("list-de") : QStringLiteral("list-en"));
        }
    }
}

// A receipt from a Word template made into a PDF by the office program names the filled-in letters no face has
// as the own engine names them; a Word document keeps them and says nothing, as does a name every face has.
TEST_F(LettersNoFaceHasTest, AWordTemplateMadeIntoAPdfNamesThemAsTheOwnEngineDoes)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        if (qEnvironmentVariableIsSet("MORVEK_REQUIRE_ALL_TESTS"))
            FAIL() << "soffice missing: install libreoffice-writer-nogui (scripts/install-deps.sh)";
        GTEST_SKIP() << "soffice missing: install libreoffice-writer-nogui to run this test";
    }
    WordDocOLEUnit::resetForTests();
    ToolRunUnit::setMachineSettingsFolder(folder() + QStringLiteral("/machine"));
    QDir().mkpath(folder() + QStringLiteral("/machine"));
    {
        QFile ini(folder() + QStringLiteral("/machine/ExternalPrograms.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[soffice]\nProgramPath=" + soffice.toUtf8() + "\n");
    }
    WordDocOLEUnit::installWordStarter();
    const QString wordFile = dataFolder() + QStringLiteral("form.docx");
    ASSERT_TRUE(writeDocx(wordFile, "<w:p><w:r><w:t>#Person# #Key#</w:t></w:r></w:p>"));
    const struct
    {
        QString name;
        int fileKind;
        bool named;
    } cases[] = {
        {QStringLiteral("Erika A") + missing + QStringLiteral("B ") + missing.left(2), PrintOrderUnit::fkPdf, true},
        {QStringLiteral("Erika A") + missing + QStringLiteral("B"), PrintOrderUnit::fkWord, false},
        {QStringLiteral("Erika Muster"), PrintOrderUnit::fkPdf, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + (c.fileKind == PrintOrderUnit::fkWord ? " docx" : " pdf"));
        m_dialogs.clear();
        addPossession(c.name, {});
        auto order = receiptOrder(tmIssue);
        order->templateSolution.useWord = true;
        order->templateSolution.wordFile = wordFile;
        order->fileKind = c.fileKind;
        order->pdfFileName =
            dataFolder() + (c.fileKind == PrintOrderUnit::fkWord ? QStringLiteral("r.docx") : QStringLiteral("r.pdf"));
        ASSERT_TRUE(OutputQuittungUnit::outputDocument(order.get())) << m_dialogs.lastText().toStdString();
        const QStringList expected =
            c.named ? QStringList{RenderOrderUnit::lettersLeftOutNote(missing)} : QStringList{};
        EXPECT_TRUE(!c.named || namesEach(expected.front())) << expected.join(u'\n').toStdString();
        EXPECT_EQ(warnings(), expected);
        EXPECT_EQ(order->outputNotes, expected);
    }
}
