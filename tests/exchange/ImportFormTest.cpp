#include "exchange/ImportForm.h"

#include "exchange/ImportXmlUnit.h"
#include "exchange/SheetUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/Clock.h"
#include "platform/desktop/QtDialogs.h"
#include "shell/MorvekForm.h"
#include "shell/MorvekMain.h"
#include "shell/StringGrid.h"
#include "shell/WaitPanelUnit.h"
#include "shell/WindowTitles.h"
#include "store/AccessRefusal.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/exchange/ImportFixture.h"
#include "tests/exchange/ZipParts.h"
#include "tests/support/MenuMouse.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/WhenModalShows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <gtest/gtest.h>
#include <optional>

using namespace morvek::test;

namespace {

class ImportFormTest : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        ImportUnit::prepareImportWindow(false);
        form = ImportUnit::importForm();
    }
    void TearDown() override
    {
        ImportUnit::freeImportForm();
        MorvekMain::programSettings().importPath.clear();
        ImportFixture::TearDown();
    }
    // An xlsx whose sheet, in UTF-16 with a mark, carries the document type line of a vendor export at byte 84.
    QString doctypeSheet(const QString& name)
    {
        const QString path = folder() + QLatin1Char('/') + name;
        QStringEncoder utf16(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
        const QByteArray sheet =
            utf16.encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<!DOCTYPE Export SYSTEM "
                                        "\"export.dtd\"><worksheet/>"));
        writeZip(path, {{"xl/workbook.xml",
                         "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>"},
                        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                                                       "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                        {"xl/worksheets/sheet1.xml", sheet}});
        return path;
    }
    QString csv(const QString& name, const QByteArray& text)
    {
        const QString path = folder() + QLatin1Char('/') + name;
        writeFile(path, text);
        return path;
    }
    // Adds the stock entry of that dictionary ID (the marker for 2147483647) to the assigned columns.
    void assignStock(int id)
    {
        for (int i = 0; i < form->StockBox->count(); ++i) {
            QListWidgetItem* item = form->StockBox->item(i);
            const auto* field = reinterpret_cast<const TField*>(item->data(Qt::UserRole).value<quintptr>());
            const bool marker = item->data(Qt::UserRole + 1).toBool();
            if ((field && field->id == id) || (marker && id == ImportUnit::RepeatMarker)) {
                form->StockBox->setCurrentItem(item);
                form->AddBtn->click();
                return;
            }
        }
        ADD_FAILURE() << "no stock entry " << id;
    }
    static QString caption(int id) { return ImportUnit::assignedColumnOfId(id).caption; }
    QStringList assignmentRow() const
    {
        QStringList out;
        for (int c = 0; c < form->DataGrid->colCount(); ++c)
            out << form->DataGrid->cell(c, 0).trimmed();
        return out;
    }

    TImportForm* form = nullptr;
};

} // namespace

TEST_F(ImportFormTest, ColumnsAreAssignedRepeatedAndRemovedThroughTheLists)
{
    ASSERT_TRUE(form->loadTable(csv(QStringLiteral("t.csv"), "a;b;c;d;e;f;g;h\r\n1;2;3;4;5;6;7;8\r\n"), false));
    form->selectKind(15);
    for (int id : {191, 195, ImportUnit::RepeatMarker, 181, 182})
        assignStock(id);
    const QString a = caption(191), b = caption(195), c = caption(181), d = caption(182);
    EXPECT_EQ(assignmentRow(), (QStringList{a, b, c, d, c, d, c, d}));
    EXPECT_TRUE(form->CheckBtn->isEnabled());
    EXPECT_TRUE(form->isFieldAssigned(182));
    // Moving the selected column down swaps it with the next one.
    form->GoodBox->setCurrentRow(0);
    form->DownBtn->click();
    EXPECT_EQ(form->GoodBox->item(1)->text(), a);
    EXPECT_EQ(form->GoodBox->currentRow(), 1);
    while (form->GoodBox->count() > 0) {
        form->GoodBox->setCurrentRow(0);
        form->RemoveBtn->click();
    }
    EXPECT_FALSE(form->CheckBtn->isEnabled());
    EXPECT_FALSE(form->ImportBtn->isEnabled());
    EXPECT_EQ(form->DataGrid->cell(0, 0), QStringLiteral(" (undefiniert)"));
}

// The name columns of a handover are told apart by the kind of record they name, in the stock list, the
// assigned list, the assignment row and the default assignment of a handover import.
TEST_F(ImportFormTest, HandoverNameColumnsAreCaptionedByTheRecordTheyName)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")), nullptr);
    const struct
    {
        uint8_t language;
        QStringList captions; // 189 key bunch, 190 key cabinet, 191 key, 195 person
    } languages[] = {
        {langGerman,
         {QString::fromUtf8("Schlüsselbund"), QStringLiteral("Schrank"), QString::fromUtf8("Schlüssel"),
          QStringLiteral("Mitarbeiter")}},
        {langEnglish,
         {QStringLiteral("Key bunch"), QStringLiteral("Cabinet"), QStringLiteral("Key"), QStringLiteral("Person")}},
    };
    const int ids[] = {189, 190, 191, 195};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        LngEnv()->setLanguage(l.language, langEnglish);
        UnitMorvek100::refreshVocabulary();
        ASSERT_TRUE(form->loadTable(csv(QStringLiteral("h.csv"), "a;b;c;d\r\n1;2;3;4\r\n"), true));
        form->selectKind(15);
        QStringList stock;
        for (int id : ids)
            for (int i = 0; i < form->StockBox->count(); ++i) {
                QListWidgetItem* item = form->StockBox->item(i);
                const auto* f = reinterpret_cast<const TField*>(item->data(Qt::UserRole).value<quintptr>());
                if (f && f->id == id)
                    stock << item->text();
            }
        EXPECT_EQ(stock.join(u'|').toStdString(), l.captions.join(u'|').toStdString());
        for (int id : ids)
            assignStock(id);
        QStringList assigned;
        for (int i = 0; i < form->GoodBox->count(); ++i)
            assigned << form->GoodBox->item(i)->text();
        EXPECT_EQ(assigned.join(u'|').toStdString(), l.captions.join(u'|').toStdString());
        EXPECT_EQ(assignmentRow().join(u'|').toStdString(), l.captions.join(u'|').toStdString());

        // The handover import opens with key and person first.
        QStringList opened;
        QTimer::singleShot(0, form, [&] {
            for (int i = 0; i < form->GoodBox->count(); ++i)
                opened << form->GoodBox->item(i)->text();
            form->reject();
        });
        EXPECT_FALSE(ImportUnit::runImport(15));
        EXPECT_EQ(opened.mid(0, 2).join(u'|').toStdString(),
                  (l.captions.at(2) + u'|' + l.captions.at(3)).toStdString());
    }
    LngEnv()->unloadFiles();
    UnitMorvek100::refreshVocabulary();
}

TEST_F(ImportFormTest, CheckMarksUsedCellsAndOpensTheImportWhichTakesEveryRow)
{
    // Without headings the first line is a row like any other.
    form->HeadingCheck->setChecked(false);
    ASSERT_TRUE(form->loadTable(csv(QStringLiteral("p.csv"), "Anna;IT\r\nBert;HR\r\n"), false));
    form->selectKind(5);
    assignStock(166);
    assignStock(169);
    EXPECT_FALSE(form->ImportBtn->isEnabled());
    form->CheckBtn->click();
    EXPECT_TRUE(form->ImportBtn->isEnabled());
    EXPECT_TRUE(form->table().isMarked(0, 1));
    EXPECT_EQ(countActive(5), 0);
    form->ImportBtn->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(countActive(5), 2);
    EXPECT_EQ(db().getValueW(byName(5, QStringLiteral("Anna")), "Abt"), QStringLiteral("IT"));
}

// Every press of an import refused by the data folder or the history file is answered by one box naming the
// button, why and what to press once it can be written; nothing is imported, and the table and its assignment stay
// for the next press. A run refused once and pressed again must not look as if it had been done; no question that
// leaves nothing to choose and no report that no row was taken over follows the refusal.
TEST_F(ImportFormTest, EveryPressOfARefusedImportIsAnswered)
{
    const AccessProtectUnit::FolderFullFunction before =
        AccessProtectUnit::setFolderFullFunctionForTest([](const QString&) { return true; });
    // A handover import: it books into the data file and the history of its handover's year.
    const int64_t key = add(4, "K1");
    db().setValue(key, "cnt", "1");
    db().setValue(key, "total", "1");
    add(5, "Anna");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QString log = folder() + QStringLiteral("/Log2021.vlg");
    const auto restore = qScopeGuard([&] {
        AccessProtectUnit::setFolderFullFunctionForTest(before);
        LogFilesUnit::setOpenFaultForTest(nullptr);
    });
    const struct
    {
        const char* what;
        uint8_t language;
        bool failingSave;    // the data file cannot be replaced (the folder is full); else the history is refused
        const char* refused; // that it was not done (around the button's caption where it names it)
        const char* cause;
        const char* press;
    } cases[] = {
        {"a full data folder", langEnglish, true, "\"%1\" was not carried out.", "The data folder is full",
         "Your input is kept: once the folder can be written, press \"%1\" again."},
        {"a full data folder", langGerman, true, "\"%1\" wurde nicht ausgeführt.", "Der Datenordner ist voll",
         "Ihre Eingabe bleibt erhalten: Sobald in den Ordner geschrieben werden kann, klicken Sie erneut auf "
         "\"%1\"."},
        {"a history file this user may not write", langEnglish, false,
         "The handover was not booked, as its line cannot be written into the history.",
         "This user may not write into the log file.",
         "Your input is kept: once the file can be written again, press \"%1\" again."},
        {"a history file this user may not write", langGerman, false,
         "Die Übergabe wurde nicht gebucht, weil ihre Zeile nicht in den Verlauf geschrieben werden kann.",
         "In die Protokolldatei darf dieser Benutzer nicht schreiben.",
         "Ihre Eingabe bleibt erhalten: Sobald die Datei wieder beschrieben werden kann, klicken Sie erneut auf "
         "\"%1\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.language == langGerman ? " de" : " en"));
        ScopedLanguage language(c.language, c.language == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(language.loaded());
        HistoryUnit::forgetToldFaults();
        ImportUnit::freeImportForm();
        ImportUnit::prepareImportWindow(false);
        form = ImportUnit::importForm();
        ASSERT_TRUE(
            form->loadTable(csv(QStringLiteral("t.csv"), "Schlüssel;Person;Ausgabe\r\nK1;Anna;01.03.2021\r\n"), false));
        form->selectKind(15);
        for (const int id : {191, 195, 181})
            assignStock(id);
        form->CheckBtn->click();
        ASSERT_TRUE(form->ImportBtn->isEnabled()) << m_ui->dialogs.lastText().toStdString();
        const QByteArray stored = readFile(dataPath());
        std::optional<ScopedFailingRenames> failing;
        if (c.failingSave)
            failing.emplace(true);
        else
            LogFilesUnit::setOpenFaultForTest([log](const QString& name) { return name == log ? EACCES : 0; });
        const QString caption = form->ImportBtn->text().remove(QLatin1Char('&'));
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            const QStringList all = boxesOfAPress([&] { QTest::mouseClick(form->ImportBtn, Qt::LeftButton); });
            ASSERT_FALSE(all.isEmpty()) << "the press went unanswered";
            ASSERT_EQ(all.size(), 1) << "one answer per press: " << all.join(u'|').toStdString();
            const QString& told = all.first();
            EXPECT_TRUE(told.contains(QString::fromUtf8(c.refused).replace(QStringLiteral("%1"), caption)))
                << told.toStdString();
            EXPECT_TRUE(told.contains(QString::fromUtf8(c.cause))) << told.toStdString();
            EXPECT_TRUE(told.contains(QString::fromUtf8(c.press).arg(caption))) << told.toStdString();
            EXPECT_EQ(readFile(dataPath()), stored);
            EXPECT_NE(form->result(), QDialog::Accepted);
            EXPECT_TRUE(form->ImportBtn->isEnabled()) << "the checked table stays for the next press";
        }
        // With MORVEK_SHOTS set: every box of one more press as the real dialogs show it, and the window after it.
        if (const QString shots = qEnvironmentVariable("MORVEK_SHOTS"); !shots.isEmpty()) {
            const QString name = QStringLiteral("%1/import-refused-%2-%3")
                                     .arg(shots, QLatin1String(c.failingSave ? "folder" : "history"),
                                          QLatin1String(c.language == langGerman ? "de" : "en"));
            platform::QtDialogs real;
            platform::setDialogs(&real);
            int boxes = 0;
            QPointer<QTimer> watch;
            std::function<void()> watchNext = [&] {
                watch = whenModalShows([&](QWidget* box) {
                    QApplication::processEvents();
                    box->grab().save(name + QStringLiteral("-box%1.png").arg(++boxes));
                    box->close();
                    watchNext();
                });
            };
            watchNext();
            QTest::mouseClick(form->ImportBtn, Qt::LeftButton);
            delete watch;
            platform::setDialogs(&m_ui->dialogs);
            for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
                form->resize(size);
                form->grab().save(name + QStringLiteral("-%1.png").arg(size.width()));
            }
        }
        failing.reset();
        LogFilesUnit::setOpenFaultForTest(nullptr);
        for (const QByteArray& line : readFile(log).split('\n'))
            EXPECT_FALSE(LogFilesUnit::decodeLineText(line.trimmed()).startsWith(QLatin1String("a=Trans")))
                << "no handover line";
        db().reloadDB();
        EXPECT_EQ(db().getValueW(key, "cnt"), QStringLiteral("1")) << "nothing booked";
    }
}

// A run keeps the window painting: what would change the table or the assignment under it rests meanwhile, and
// comes back as it was.
TEST_F(ImportFormTest, ARunLeavesNoControlThatChangesTheTableOrTheAssignment)
{
    ASSERT_TRUE(form->loadTable(csv(QStringLiteral("p.csv"), "Name;Abteilung\r\nAnna;IT\r\nBert;HR\r\n"), false));
    form->selectKind(5);
    assignStock(166);
    assignStock(169);
    form->GoodBox->setCurrentRow(1);
    // Notes which of the window's controls take input while the run shows its progress.
    class WatchingPanel : public platform::WaitPanel
    {
    public:
        explicit WatchingPanel(TImportForm* form) : m_form(form) {}
        void setProgress(int, int) override
        {
            for (QWidget* w : m_form->findChildren<QWidget*>())
                if (w->isEnabled() && w->isVisibleTo(m_form) &&
                    (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QListWidget*>(w)))
                    enabled << w->objectName();
        }
        QStringList enabled;

    private:
        TImportForm* m_form;
    };
    for (bool checkOnly : {true, false}) {
        WatchingPanel panel(form);
        platform::setWaitPanel(&panel);
        EXPECT_TRUE(ImportUnit::runTable(form, checkOnly, true));
        platform::setWaitPanel(nullptr);
        EXPECT_TRUE(panel.enabled.isEmpty()) << panel.enabled.join(u' ').toStdString();
        if (checkOnly) {
            EXPECT_TRUE(form->RemoveBtn->isEnabled());
            EXPECT_TRUE(form->CancelBtn->isEnabled());
        }
    }
    EXPECT_EQ(countActive(5), 2);
}

// A sheet beyond the readers' bounds is refused saying so and naming the bound; any other failure says that the
// file could not be loaded, and only that.
TEST_F(ImportFormTest, ASheetBeyondTheBoundsIsRefusedNamingTheBound)
{
    SheetUnit::TSheetBounds narrow;
    narrow.maxRows = 3;
    narrow.maxCells = 1000;
    SheetUnit::setSheetBounds(narrow);
    const auto restore = qScopeGuard([] { SheetUnit::setSheetBounds(SheetUnit::TSheetBounds()); });
    const struct
    {
        const char* name;
        QByteArray text; // none: the file is missing
        const char* beyond;
        uint8_t language = langGerman;
    } cases[] = {
        {"rows.csv", "a;b\r\n1;2\r\n3;4\r\n5;6\r\n",
         "Die Tabelle ist zu groß: gelesen werden höchstens 3 Zeilen, 16.384 Spalten, 1.000 Zellen und 256 MB Text."},
        {"rows.csv", "a;b\r\n1;2\r\n3;4\r\n5;6\r\n",
         "The sheet is too large: at most 3 rows, 16,384 columns, 1,000 cells and 256 MB of text are read.",
         langEnglish},
        {"within.csv", "a;b\r\n1;2\r\n", nullptr},
        {"missing.csv", QByteArray(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLanguage language(c.language, langEnglish);
        ASSERT_TRUE(language.loaded());
        ImportUnit::freeImportForm();
        ImportUnit::prepareImportWindow(false);
        form = ImportUnit::importForm();
        m_ui->dialogs.clear();
        const QString path = folder() + QLatin1Char('/') + QLatin1String(c.name);
        if (!c.text.isEmpty())
            writeFile(path, c.text);
        m_ui->dialogs.queueFileName(path);
        QTest::mouseClick(form->OpenBtn, Qt::LeftButton);
        if (!c.beyond) {
            EXPECT_EQ(form->FnEd->text(), path);
            EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << m_ui->dialogs.lastText().toStdString();
            continue;
        }
        const QString refused = UnitMorvek100::getText(91) + QLatin1Char('\n') + path;
        EXPECT_EQ(m_ui->dialogs.lastText().toStdString(),
                  (*c.beyond ? refused + QStringLiteral("\n\n") + QString::fromUtf8(c.beyond) : refused).toStdString());
        EXPECT_TRUE(form->FnEd->text().isEmpty());
    }
    // A sheet in UTF-16 with the document type line of a vendor export: the box names the reason and the byte of
    // the part in the file.
    const QString dtd = doctypeSheet(QStringLiteral("dtd.xlsx"));
    for (const auto& [language, reason] :
         {std::pair{langGerman, "Grund: sie erklärt einen Dokumenttyp (Byte 84 des Teils xl/worksheets/sheet1.xml)."},
          std::pair{langEnglish,
                    "Reason: it declares a document type (byte 84 of the part xl/worksheets/sheet1.xml)."}}) {
        ScopedLanguage scoped(language, langEnglish);
        ASSERT_TRUE(scoped.loaded());
        ImportUnit::freeImportForm();
        ImportUnit::prepareImportWindow(false);
        form = ImportUnit::importForm();
        m_ui->dialogs.clear();
        m_ui->dialogs.queueFileName(dtd);
        QTest::mouseClick(form->OpenBtn, Qt::LeftButton);
        EXPECT_EQ(m_ui->dialogs.lastText(), UnitMorvek100::getText(91) + QLatin1Char('\n') + dtd +
                                                QStringLiteral("\n\n") + QString::fromUtf8(reason));
        EXPECT_EQ(m_ui->dialogs.shown().size(), 1u);
    }
}

// The boxes that refuse a sheet with a document type and a vendor XML file without its declaration, as the real
// dialogs show them, in both languages; only with MORVEK_SCREENSHOT_DIR set.
TEST_F(ImportFormTest, RefusalBoxesInBothLanguages)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "MORVEK_SCREENSHOT_DIR not set";
    const QString dtd = doctypeSheet(QStringLiteral("Schließplan Gebäude A.xlsx"));
    const QString vendor = csv(QStringLiteral("Export Portier.xml"), "<Portier><Anlage/></Portier>");
    platform::QtDialogs real;
    platform::setDialogs(&real);
    const auto restore = qScopeGuard([this] { platform::setDialogs(&m_ui->dialogs); });
    for (const auto& [language, suffix] : {std::pair{langGerman, "de"}, std::pair{langEnglish, "en"}}) {
        ScopedLanguage scoped(language, langEnglish);
        ASSERT_TRUE(scoped.loaded());
        const auto shoot = [&](const QString& name) {
            return whenModalShows([=](QWidget* box) {
                QApplication::processEvents();
                box->grab().save(shots + QStringLiteral("/%1-%2.png").arg(name, QLatin1String(suffix)));
                box->close();
            });
        };
        ImportUnit::freeImportForm();
        ImportUnit::prepareImportWindow(false);
        form = ImportUnit::importForm();
        shoot(QStringLiteral("RefusedSheet"));
        EXPECT_FALSE(form->loadTable(dtd, false));
        shoot(QStringLiteral("RefusedVendorXml"));
        EXPECT_FALSE(ImportXmlUnit::importXmlFile(vendor));
    }
}

TEST_F(ImportFormTest, OpeningAgainAsksAndAnIpoIsReadAsProfile)
{
    ASSERT_TRUE(form->loadTable(csv(QStringLiteral("a.csv"), "x;y\r\n1;2\r\n"), false));
    const QString before = form->FnEd->text();
    m_ui->dialogs.queueAnswer(platform::drCancel);
    form->LoadTable1->trigger();
    EXPECT_EQ(form->FnEd->text(), before);
    EXPECT_TRUE(m_ui->dialogs.fileDialogs().isEmpty());

    const QString profile = folder() + QStringLiteral("/P.IPO");
    writeFile(profile, "ContainsColumnHeader=1\r\nPrimaryContentClass=4\r\nFields=147;999;0;\r\n");
    m_ui->dialogs.queueAnswer(platform::drYes);
    m_ui->dialogs.queueFileName(profile);
    form->OpenBtn->click();
    EXPECT_EQ(form->kind(), 4);
    ASSERT_EQ(form->GoodBox->count(), 3);
    EXPECT_EQ(form->GoodBox->item(1)->text(), QStringLiteral("(ignorieren)"));
    EXPECT_EQ(form->GoodBox->item(2)->text(), QStringLiteral("(ignorieren)"));
    EXPECT_EQ(form->FnEd->text(), before);
}

TEST_F(ImportFormTest, JoiningCellsChangesOnlyTheLoadedTable)
{
    const QString file = csv(QStringLiteral("j.csv"), "Name;Zusatz\r\nK1;A\r\nK2;\r\n");
    ASSERT_TRUE(form->loadTable(file, false));
    form->concatCells(0, 2);
    EXPECT_EQ(form->table().cell(0, 2), QStringLiteral(" K1 [A]"));
    EXPECT_EQ(form->table().cell(0, 3), QStringLiteral(" K2"));
    EXPECT_EQ(form->DataGrid->cell(0, 2), QStringLiteral(" K1 [A]"));
    EXPECT_EQ(readFile(file), QByteArray("Name;Zusatz\r\nK1;A\r\nK2;\r\n"));
}

// A profile keeps the window's choices: kind, columns with the repeat marker, heading flag, date format and
// the table, by a name relative to the profile's folder when it lies below it.
TEST_F(ImportFormTest, ProfilesKeepTheWindowsChoices)
{
    QDir(folder()).mkpath(QStringLiteral("tables"));
    const QString table = csv(QStringLiteral("tables/Übergabe.csv"), "Schlüssel;Person\r\nK1;Anna\r\n");
    ASSERT_TRUE(form->loadTable(table, false));
    form->selectKind(15);
    form->fillAssignmentFromIds(QStringLiteral("191;195;2147483647;181;"));
    form->DateFormatCombo->setCurrentIndex(2);
    const QString profile = folder() + QStringLiteral("/t.ipo");
    ASSERT_TRUE(ImportUnit::writeImportProfile(form, profile));
    const QByteArray bytes = readFile(profile);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"
                                 "DataFileName="));
    EXPECT_TRUE(bytes.contains("\r\nFields=191;195;2147483647;181;\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nPrimaryContentClass=15\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nDateFormat=YYYY-MM-DD\r\n"));

    // A plain ASCII name gets no mark.
    form->dropTable();
    ASSERT_TRUE(ImportUnit::writeImportProfile(form, folder() + QStringLiteral("/plain.ipo")));
    EXPECT_TRUE(readFile(folder() + QStringLiteral("/plain.ipo")).startsWith("ContainsColumnHeader="));

    // Read back, with the table named relative to the profile.
    writeFile(profile, "DataFileName=tables/\xC3\x9C"
                       "bergabe.csv\r\nContainsColumnHeader=0\r\nPrimaryContentClass=15\r\n"
                       "Fields=191;195;2147483647;181;\r\nBuildingName=Nirgendwo\r\n");
    form->selectKind(4);
    ASSERT_TRUE(ImportUnit::loadImportProfile(form, profile, true, false));
    EXPECT_EQ(form->kind(), 15);
    ASSERT_EQ(form->assigned().size(), 4u);
    EXPECT_TRUE(form->assigned()[2].marker);
    EXPECT_EQ(form->FnEd->text(), folder() + QStringLiteral("/tables/Übergabe.csv"));
    EXPECT_FALSE(form->HeadingCheck->isChecked());
    EXPECT_EQ(form->comboId(form->HouseCombo), 0);

    // Answering No to loading the table keeps the current one and its heading flag.
    form->HeadingCheck->setChecked(true);
    m_ui->dialogs.queueAnswer(platform::drNo);
    ASSERT_TRUE(ImportUnit::loadImportProfile(form, profile, false, false));
    EXPECT_TRUE(form->HeadingCheck->isChecked());

    // No table in the profile: only the settings, and true.
    writeFile(profile, "PrimaryContentClass=5\r\nFields=166;\r\n");
    form->dropTable();
    EXPECT_TRUE(ImportUnit::loadImportProfile(form, profile, false, false));
    EXPECT_TRUE(form->FnEd->text().isEmpty());
    // Not a profile, or unreadable: false.
    EXPECT_FALSE(ImportUnit::loadImportProfile(form, folder() + QStringLiteral("/missing.ipo"), false, true));
    EXPECT_FALSE(ImportUnit::loadImportProfile(form, table, false, true));
}

// A profile names its table only inside the import folder or the data folder; anything else
// (a system file, or a link to one planted in the data folder) is refused with a message, also unattended.
TEST_F(ImportFormTest, AProfileReadsNoTableOutsideItsFolders)
{
    const int persons = countActive(5);
    EXPECT_FALSE(ImportUnit::loadImportProfile(
        form, QStringLiteral(MORVEK_TEST_DATA "/exchange/hostile-outside-table.ipo"), true, true));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("/etc/passwd"))) << errorLog().toStdString();
    EXPECT_TRUE(form->FnEd->text().isEmpty());
    EXPECT_FALSE(form->hasTable());

    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), folder() + QStringLiteral("/link.csv")));
    const QString profile = folder() + QStringLiteral("/link.ipo");
    writeFile(profile, "DataFileName=link.csv\r\nContainsColumnHeader=0\r\nPrimaryContentClass=5\r\nFields=166;\r\n");
    EXPECT_FALSE(ImportUnit::loadImportProfile(form, profile, true, false));
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral("link.csv")))
        << m_ui->dialogs.lastText().toStdString();
    EXPECT_FALSE(form->hasTable());
    EXPECT_EQ(countActive(5), persons);

    // A table in the data folder still loads.
    csv(QStringLiteral("own.csv"), "Name\r\nAnna\r\n");
    writeFile(profile, "DataFileName=own.csv\r\nContainsColumnHeader=1\r\nPrimaryContentClass=5\r\nFields=166;\r\n");
    EXPECT_TRUE(ImportUnit::loadImportProfile(form, profile, true, false));
    EXPECT_TRUE(form->hasTable());
}

// A profile the user saved beside a table of their own, outside the import and data folders, and loads again by
// hand reads that table on the user's Yes; a link put in the table's place is still never followed, and the same
// profile run unattended still reads nothing outside those folders.
TEST_F(ImportFormTest, AProfileLoadedByHandReadsItsTableWhereverTheUserKeepsIt)
{
    QTemporaryDir documents;
    const QString table = documents.filePath(QStringLiteral("persons.csv"));
    writeFile(table, "Name\r\nAnna\r\n");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    m_ui->dialogs.queueFileName(table);
    QTest::mouseClick(form->OpenBtn, Qt::LeftButton);
    ASSERT_TRUE(form->hasTable());
    form->selectKind(5);
    form->fillAssignmentFromIds(QStringLiteral("166;"));
    const QString profile = documents.filePath(QStringLiteral("persons.ipo"));
    m_ui->dialogs.queueFileName(profile);
    ASSERT_TRUE(morvek::test::clickMenuBarItem(form->MainMenu, form->FileMenu, "SaveProfile1"));
    ASSERT_TRUE(QFileInfo::exists(profile));
    const auto loadByHand = [&] {
        form->dropTable();
        m_ui->dialogs.queueFileName(profile);
        m_ui->dialogs.queueAnswer(platform::drYes);
        ASSERT_TRUE(morvek::test::clickMenuBarItem(form->MainMenu, form->FileMenu, "LoadProfile1"));
    };
    loadByHand();
    EXPECT_TRUE(form->hasTable()) << m_ui->dialogs.lastText().toStdString();
    EXPECT_EQ(form->FnEd->text(), table);
    EXPECT_EQ(form->table().cell(0, 2).trimmed(), QStringLiteral("Anna"));

    form->dropTable();
    QFile::remove(folder() + QStringLiteral("/errors.log"));
    EXPECT_FALSE(ImportUnit::loadImportProfile(form, profile, true, true));
    EXPECT_FALSE(form->hasTable());
    EXPECT_TRUE(errorLog().contains(table)) << errorLog().toStdString();

    const QString secret = documents.filePath(QStringLiteral("secret.csv"));
    writeFile(secret, "Name\r\nPRIVATE\r\n");
    ASSERT_TRUE(QFile::remove(table));
    ASSERT_TRUE(QFile::link(secret, table));
    loadByHand();
    EXPECT_FALSE(form->hasTable());
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(table)) << m_ui->dialogs.lastText().toStdString();
}

// A profile in a shared folder may not name the user's own files (a key below the home folder); one lying below
// the import folder reads its own folder, one lying in the home folder or a temporary folder does not, nor does
// an import folder that is the home or a temporary folder as a whole. The refusal speaks the user's language, in
// the log as in a box.
TEST_F(ImportFormTest, AProfileReadsOnlyTheImportAndDataFolders)
{
    QTemporaryDir home;
    QTemporaryDir shared;
    QTemporaryDir temp;
    QTemporaryDir imports;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (oldTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemp);
        LngEnv()->setLanguage(langGerman, langEnglish);
        LngEnv()->unloadFiles();
    });
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")), nullptr);
    LngEnv()->setLanguage(langEnglish, langEnglish);
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".ssh/sub")));
    const QString key = home.filePath(QStringLiteral(".ssh/id_test"));
    writeFile(key, "-----BEGIN KEY-----\nsecret\n");
    for (const QString& sheet :
         {temp.filePath(QStringLiteral("t.csv")), home.filePath(QStringLiteral(".ssh/sub/t.csv")),
          imports.filePath(QStringLiteral("sub/t.csv"))})
        writeFile(sheet, "Name\r\nAnna\r\n");
    const QString refusal = QStringLiteral("The profile names a table outside the import folder and the data folder:");
    const struct
    {
        const char* what;
        QString importFolder;
        QString profile;
        QString table;
        bool loads;
    } cases[] = {
        {"a key in the home", imports.path(), shared.filePath(QStringLiteral("p.ipo")), key, false},
        {"a key named relative", imports.path(), shared.filePath(QStringLiteral("p.ipo")),
         QDir(shared.path()).relativeFilePath(key), false},
        {"the sheet beside a profile in the import folder", imports.path(),
         imports.filePath(QStringLiteral("sub/p.ipo")), QStringLiteral("t.csv"), true},
        {"a key beside a profile in the home", imports.path(), home.filePath(QStringLiteral("p.ipo")),
         QStringLiteral(".ssh/id_test"), false},
        {"a sheet below a profile in the home", imports.path(), home.filePath(QStringLiteral(".ssh/p.ipo")),
         QStringLiteral("sub/t.csv"), false},
        {"the sheet beside a profile in the temporary folder", imports.path(), temp.filePath(QStringLiteral("p.ipo")),
         QStringLiteral("t.csv"), false},
        {"the home as the import folder", home.path(), home.filePath(QStringLiteral("p.ipo")),
         QStringLiteral(".ssh/id_test"), false},
        {"the temporary folder as the import folder", temp.path(), temp.filePath(QStringLiteral("p.ipo")),
         QStringLiteral("t.csv"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MorvekMain::programSettings().importPath = c.importFolder;
        writeFile(c.profile, "DataFileName=" + c.table.toUtf8() +
                                 "\r\nContainsColumnHeader=1\r\nPrimaryContentClass=5\r\nFields=166;\r\n");
        form->dropTable();
        QFile::remove(folder() + QStringLiteral("/errors.log"));
        EXPECT_EQ(ImportUnit::loadImportProfile(form, c.profile, true, true), c.loads);
        EXPECT_EQ(form->hasTable(), c.loads);
        EXPECT_EQ(errorLog().contains(refusal), !c.loads) << errorLog().toStdString();
    }
    form->dropTable();
    EXPECT_FALSE(ImportUnit::loadImportProfile(form, cases[0].profile, true, false));
    EXPECT_TRUE(m_ui->dialogs.lastText().startsWith(refusal)) << m_ui->dialogs.lastText().toStdString();
}

// Another user of the shared folder flips the table a profile names between a plain file and a link to a file
// only the importing user may read, as fast as a second process can: whatever moment each import meets, none
// of them reads that file.
TEST_F(ImportFormTest, ATableSwappedForALinkWhileItIsImportedIsNeverRead)
{
    QTemporaryDir own;
    const QString secret = own.filePath(QStringLiteral("secret.csv"));
    writeFile(secret, "Name\r\nPRIVATE\r\n");
    const QString shared = folder() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    const QString profile = shared + QStringLiteral("/p.ipo");
    writeFile(profile, "DataFileName=t.csv\r\nContainsColumnHeader=1\r\nPrimaryContentClass=5\r\nFields=166;\r\n");
    const char* flip = R"(
        my ($dir, $target) = @ARGV;
        sub put { open(my $f, '>', "$dir/$_[0]") or die; print $f "Name\r\nAnna\r\n"; close($f); }
        $| = 1;
        put("p.tmp");
        print "ready\n";
        # Each state stands as long as the other: the next plain file is written while one stands.
        while (1) {
            rename("$dir/p.tmp", "$dir/t.csv");
            put("p.tmp");
            symlink($target, "$dir/l.tmp");
            rename("$dir/l.tmp", "$dir/t.csv");
            put("x.tmp");
        })";
    QProcess flipper;
    flipper.start(QStringLiteral("perl"), {QStringLiteral("-e"), QString::fromLatin1(flip), shared, secret});
    ASSERT_TRUE(flipper.waitForReadyRead(HangMs)) << "perl is needed for the second process";
    const auto stop = qScopeGuard([&] {
        flipper.kill();
        flipper.waitForFinished();
    });
    const auto holdsSecret = [&] {
        for (int r = 0; r < form->table().rowCount(); ++r)
            for (int c = 0; c < form->table().colCount(); ++c)
                if (form->table().cell(c, r).contains(QLatin1String("PRIVATE")))
                    return true;
        return false;
    };
    // At least 120 imports, and on a busy machine until a few of them met the plain file, or it hung.
    int tries = 0;
    int loaded = 0;
    int leaked = 0;
    QElapsedTimer clock;
    clock.start();
    while ((tries < 120 || loaded < 10) && clock.elapsed() < HangMs) {
        form->dropTable();
        ++tries;
        loaded += ImportUnit::loadImportProfile(form, profile, true, true) ? 1 : 0;
        leaked += holdsSecret() ? 1 : 0;
    }
    EXPECT_EQ(leaked, 0) << "of " << tries << " imports, " << leaked << " read the linked file";
    EXPECT_GT(loaded, 0) << "the table was never read while it was a plain file";
}

TEST_F(ImportFormTest, AutoImportResolvesTheProfileAgainstTheImportPathAndLogs)
{
    const int64_t key = add(4, "K1");
    db().setValue(key, "cnt", "1");
    db().setValue(key, "total", "1");
    add(5, "Anna");
    const QString dir = folder() + QStringLiteral("/import");
    QDir().mkpath(dir);
    writeFile(dir + QStringLiteral("/t.csv"), "Schlüssel;Person;Datum\r\nK1;Anna;01.02.2021\r\n");
    writeFile(dir + QStringLiteral("/auto.ipo"),
              "DataFileName=t.csv\r\nContainsColumnHeader=1\r\nDateFormat=DD.MM.YYYY\r\n"
              "PrimaryContentClass=15\r\nFields=191;195;181;\r\n");
    MorvekMain::programSettings().importPath = dir;
    m_ui->dialogs.setStrict(true);
    EXPECT_TRUE(ImportUnit::autoImport(QStringLiteral("auto.ipo"), true));
    EXPECT_TRUE(readFile(folder() + QStringLiteral("/success.log")).contains("\tOK\tImport successful\t"));
    EXPECT_TRUE(form->isHidden());
    EXPECT_TRUE(form->FnEd->text().isEmpty());
    // Logged out: nothing runs.
    RunStateUnit::runState().LoggedIn = false;
    EXPECT_FALSE(ImportUnit::autoImport(QStringLiteral("auto.ipo"), true));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Login missing")));
    EXPECT_TRUE(m_ui->dialogs.unexpected().isEmpty());
}

// Not a test: shows the window with a checked table at the two screen sizes and saves pictures to look at
// (run with --gtest_also_run_disabled_tests and MORVEK_SHOT_DIR set).
TEST_F(ImportFormTest, DISABLED_LookAtTheWindowWithACheckedTable)
{
    QByteArray text = "Name;Abteilung;Nr.;Telefon;E-Mail\r\n";
    for (int i = 0; i < 40; ++i)
        text += "Person " + QByteArray::number(i) + ", Vorname;Abteilung " + QByteArray::number(i % 5) + ";" +
                QByteArray::number(1000 + i) + ";0431 " + QByteArray::number(55500 + i) + ";p" + QByteArray::number(i) +
                "@example.org\r\n";
    ASSERT_TRUE(form->loadTable(csv(QStringLiteral("Personen.csv"), text), false));
    form->selectKind(5);
    ImportUnit::fillAssignmentFromIds(form, QStringLiteral("166;169;170;171;172"));
    form->CheckBtn->click();
    const QString dir = qEnvironmentVariable("MORVEK_SHOT_DIR", folder());
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        form->resize(size);
        form->show();
        QApplication::processEvents();
        form->grab().save(dir + QStringLiteral("/i37-import-%1.png").arg(size.width()));
    }
}

// The wait panel a running check lays over the import window, taken at the check's first step, on both screens
// and in both languages; only with MORVEK_SCREENSHOT_DIR set.
TEST_F(ImportFormTest, TheProgressPanelOfACheckOnBothScreensAndInBothLanguages)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "MORVEK_SCREENSHOT_DIR not set";
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")), nullptr);
    QByteArray rows = "Name;Abteilung\r\n";
    for (int i = 0; i < 2000; ++i)
        rows += "Person " + QByteArray::number(i) + ";Abteilung " + QByteArray::number(i % 9) + "\r\n";
    const QString file = csv(QStringLiteral("p.csv"), rows);

    // Takes the picture once the panel shows where the run stands.
    class ShootingPresenter : public TWaitPanelPresenter
    {
    public:
        void setProgress(int position, int maximum) override
        {
            TWaitPanelPresenter::setProgress(position, maximum);
            if (picture.isEmpty() || !panel())
                return;
            QApplication::processEvents();
            panel()->window()->grab().save(picture);
            picture.clear();
        }
        QString picture;
    };
    for (const auto& [lang, suffix] : {std::pair{langGerman, "de"}, std::pair{langEnglish, "en"}}) {
        LngEnv()->setLanguage(lang, langEnglish);
        UnitMorvek100::refreshVocabulary();
        ImportUnit::freeImportForm();
        ImportUnit::prepareImportWindow(false);
        form = ImportUnit::importForm();
        for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
            form->resize(screen);
            form->show();
            ASSERT_TRUE(form->loadTable(file, false));
            form->selectKind(5);
            assignStock(166);
            assignStock(169);
            ShootingPresenter presenter;
            presenter.setHost(form);
            presenter.picture =
                shots + QStringLiteral("/ImportProgress-%1-%2.png").arg(QLatin1String(suffix)).arg(screen.width());
            platform::setWaitPanel(&presenter);
            form->CheckBtn->click();
            platform::setWaitPanel(nullptr);
            EXPECT_TRUE(presenter.picture.isEmpty()) << "no progress was shown";
            form->hide();
        }
    }
    LngEnv()->setLanguage(langGerman, langEnglish);
    LngEnv()->unloadFiles();
    UnitMorvek100::refreshVocabulary();
}

// The window kept for the run and its join dialog, open while the language is switched as the language menu switches
// it: their captions, lists and the table's assignment row follow, read by the controls' names.
// The title bar shows the window's text without the blank its designed caption begins with, in either language.
TEST_F(ImportFormTest, TheTitleBeginsWithItsText)
{
    WindowTitles::dropLeadingBlanks();
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")), nullptr);
    const auto restore = qScopeGuard([] { Unit1::applyLanguage(langGerman); });
    const struct
    {
        uint8_t language;
        const char* title;
    } cases[] = {{langGerman, "Tabelle importieren"}, {langEnglish, "Import table"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Unit1::applyLanguage(c.language);
        ImportUnit::freeImportForm();
        ImportUnit::prepareImportWindow(false);
        form = ImportUnit::importForm();
        form->show();
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8(c.title));
    }
}

TEST_F(ImportFormTest, AnOpenWindowFollowsALanguageSwitch)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")), nullptr);
    Unit1::applyLanguage(langGerman);
    ImportUnit::freeImportForm();
    ImportUnit::prepareImportWindow(false);
    form = ImportUnit::importForm();
    ASSERT_TRUE(form->loadTable(csv(QStringLiteral("p.csv"), "Name;Abteilung\r\nAnna;Bau\r\n"), false));
    form->selectKind(5);
    assignStock(166);
    auto* concat = new TConcatCellsForm(form);
    form->show();
    const auto text = [this](const char* name) -> QString {
        QObject* o = form->findChild<QObject*>(QLatin1String(name));
        if (auto* menu = qobject_cast<QMenu*>(o))
            return menu->title();
        if (auto* button = qobject_cast<QAbstractButton*>(o))
            return button->text();
        if (auto* label = qobject_cast<QLabel*>(o))
            return label->text();
        if (auto* action = qobject_cast<QAction*>(o))
            return action->text();
        return QStringLiteral("<no %1>").arg(QLatin1String(name));
    };
    const char* const names[] = {"FileMenu",     "OptionsMenu",    "LoadTable1", "CreatePersons1", "OpenBtn",
                                 "ContentLabel", "StockLabel",     "GoodLabel",  "HeadingCheck",   "KeysystemLabel",
                                 "CheckBtn",     "ImportBtn",      "CancelBtn",  "JoinBtn",        "BlankRadio",
                                 "ColumnLabel",  "RecordTypeLabel"};
    const auto stockText = [this](int id) {
        for (int i = 0; i < form->StockBox->count(); ++i) {
            const auto* field =
                reinterpret_cast<const TField*>(form->StockBox->item(i)->data(Qt::UserRole).value<quintptr>());
            if (field && field->id == id)
                return form->StockBox->item(i)->text();
        }
        return QString();
    };
    const auto all = [&] {
        QStringList out;
        for (const char* name : names)
            out << text(name);
        out << form->TableContentCombo->itemText(2) << form->KeysystemCombo->itemText(0)
            << form->GoodBox->item(0)->text() << assignmentRow().value(0) << stockText(166) << form->windowTitle();
        return out;
    };
    const QStringList german = all();
    EXPECT_EQ(text("CheckBtn"), QString::fromUtf8("Prüfen"));
    EXPECT_EQ(text("BlankRadio"), QStringLiteral("Spalte1 Spalte2"));

    Unit1::applyLanguage(langEnglish);
    QApplication::processEvents();
    const QStringList english = all();
    const QStringList expected = {QStringLiteral("File"),
                                  QStringLiteral("Options"),
                                  QStringLiteral("Load table ..."),
                                  QStringLiteral("Create persons"),
                                  QStringLiteral("Open file"),
                                  QStringLiteral("Content of the table:"),
                                  QStringLiteral("Available columns"),
                                  QStringLiteral("Columns:"),
                                  QStringLiteral("The first line of the file holds headings"),
                                  QStringLiteral("Locking system"),
                                  QStringLiteral("Check"),
                                  QStringLiteral("Run import"),
                                  QStringLiteral("Cancel"),
                                  QStringLiteral("Join"),
                                  QStringLiteral("Column1 Column2"),
                                  QStringLiteral("Column"),
                                  QStringLiteral("Record type")};
    EXPECT_EQ(english.mid(0, expected.size()), expected);
    // The lists and the assignment row: each entry differs from its German one, the assigned field's caption is
    // the caption the field has now.
    for (qsizetype i = expected.size(); i < english.size(); ++i)
        EXPECT_NE(english.at(i), german.at(i)) << german.at(i).toStdString();
    EXPECT_EQ(form->GoodBox->item(0)->text(), caption(166));
    EXPECT_EQ(assignmentRow().value(0), caption(166));

    Unit1::applyLanguage(langGerman);
    QApplication::processEvents();
    EXPECT_EQ(all(), german);
    form->hide();
    delete concat;
    Unit1::loadQtTranslations(QString());
    LngEnv()->setLanguage(langGerman, langEnglish);
    LngEnv()->unloadFiles();
    UnitMorvek100::refreshVocabulary();
}
