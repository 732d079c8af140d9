#include "foundation/GuidUnit.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/DesktopServices.h"
#include "platform/Dialogs.h"
#include "platform/WaitPanel.h"
#include "printing/DocumentSeams.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/WordDocOLEUnit.h"
#include "printing/windows/AfterPDFFrameUnit.h"
#include "printing/windows/PrintSelectEinzelquittungUnit.h"
#include "printing/windows/PrintSelectFrameUnit.h"
#include "printing/windows/PrintSelectHandoverProtocolUnit.h"
#include "printing/windows/ReceiptFilesUnit.h"
#include "printing/wkHtmlToXDynamic.h"
#include "shell/ContentFormUnit.h"
#include "shell/PrintServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/HistoryUnit.h"
#include "store/HolderUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/printing/ListPagesCheck.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/support/ScopedLanguage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <functional>

namespace morvek::test {
namespace {

// The print window as a script: it answers with result, and on confirming leaves the file kind and a
// resolved template in the order as the real window does.
struct WindowScript
{
    // Only 1 confirms and lets the order be filled in. Tests use 2 and 0 for a window that is left
    // without printing.
    int result = 1;
    int fileKind = PrintOrderUnit::fkPdf;
    // Empties the HTML of the template after it was resolved, so that the output itself fails
    // although the window was confirmed.
    bool breakTemplate = false;
    // Counts the windows that really came up. It is how a test tells a cancelled print, which
    // counts, from a print refused before its window, which does not.
    int shown = 0;
    // The choices as the window got them ("caption|value|enabled|checked"), and the one it answers (0: the
    // one checked beforehand).
    QStringList choices;
    int answer = 0;
    // Borrowed pointers, kept for counting. An order may be gone once its print has returned, so
    // look at the number of entries and don't follow them later.
    QList<TPrintOrder*> afterOutput;
    // Read from the PDF at the moment the after window would open, so the text stays usable even
    // when the file is moved or removed later.
    QStringList afterOutputTexts;
    // Where the next document is copied for looking at; '' none.
    QString keepPdfAs;
    // Each document is kept among the documents, as the window's Keep does.
    bool keep = false;
};

template <typename S> constexpr bool offersChoices = requires(S& s)
{
    s.getChoice();
};

// Makes the order take one piece of the holding back today into the standard storage.
void returnOneOf(TTransferOrder& order, const TOwnerInfo& held, int64_t item, int64_t holder)
{
    // A return has factor 1 where the issues in these tests have -1; the count itself stays
    // positive in both directions.
    order.kind = tmReturn;
    order.itemId = item;
    order.source = {UnitMorvek100::owAPerson, holder};
    order.destination = {UnitMorvek100::owStandardStorage, 0};
    // These three fields name the holding the piece comes from, so the return refers to that one
    // entry and not just to the person. The holding passed in is only read and has to be loaded
    // before the return is booked.
    order.entryGuid = held.guid;
    order.entryDate = held.date;
    order.entryDocumentNumber = held.documentNumber;
    order.count = 1;
    order.factor = 1;
    order.date = ParamsUnit::todayYmd();
}

// Answers for the window from a WindowScript. It keeps references to the script and to the order,
// so both must outlive it; whatever a test wants to know afterwards is in the script, because the
// selection itself goes away with the print.
class ScriptedSelection : public shell::PrintSelection
{
public:
    ScriptedSelection(WindowScript& script, TPrintOrder& order) : m_script(script), m_order(order) {}
    void clearChoices() override { m_script.choices.clear(); }
    void addChoice(const QString& caption, int value, bool enabled, bool, bool checked) override
    {
        // The two flags become 1 or 0, so the enabled and checked receipt choice for Meier is kept
        // as "Quittung zur Ausgabe an Meier|20|1|1". The unnamed flag between them is not
        // recorded.
        m_script.choices << QStringLiteral("%1|%2|%3|%4").arg(caption).arg(value).arg(enabled).arg(checked);
        if (checked)
            m_checked = value;
    }
    // A scripted answer wins over the choice checked beforehand. Since 0 means no scripted answer,
    // a choice with the value 0 cannot be scripted this way.
    int getChoice() const override { return m_script.answer ? m_script.answer : m_checked; }
    void fillTemplateCombo(int64_t) override {}
    void setFieldList(const TTableCols&) override {}
    void setPdfChecked(bool) override {}
    void setSpreadsheetEnabled(bool) override {}
    void setLandscapeChecked(bool) override {}
    void setTemplateEditEnabled(bool) override {}
    int showWindow() override
    {
        // Counted before the result is looked at, so a cancelled window counts too.
        ++m_script.shown;
        // A window that is not confirmed leaves the order as it came, which is what lets the tests
        // check that cancelling writes nothing.
        if (m_script.result == 1) {
            m_order.fileKind = m_script.fileKind;
            TTemplateSolutionRec& solution = m_order.templateSolution;
            // Kind and transfer type go into the solution first, because resolveTemplate gets only
            // this solution and some flags and does not see the order.
            solution.ds.dsKind = m_order.dsKind;
            solution.ds.transType = m_order.transferMode;
            OutputQuittungUnit::resolveTemplate(solution, false, true, false, true);
            if (m_script.breakTemplate)
                solution.html.clear();
        }
        return m_script.result;
    }

private:
    WindowScript& m_script;
    TPrintOrder& m_order;
    // Stays 0 when no choice was added as checked; with several checked ones the last one counts.
    int m_checked = 0;
};

// Makes a new ScriptedSelection for each window, all writing into the one script of the fixture,
// so counters and texts add up over several prints of a test.
class ScriptedPrinting : public shell::PrintServices
{
public:
    explicit ScriptedPrinting(WindowScript& script) : m_script(script) {}
    std::unique_ptr<shell::PrintSelection> openPrintSelect(QWidget*, TPrintOrder& order, bool) override
    {
        return std::make_unique<ScriptedSelection>(m_script, order);
    }
    void showAfterOutput(TPrintOrder& order, QWidget*) override
    {
        // Reached only when the printing code offers a finished document. The size of this list is
        // therefore the tests' measure of how many prints succeeded.
        m_script.afterOutput << &order;
        m_script.afterOutputTexts << pdfText(order.pdfFileName);
        if (!m_script.keepPdfAs.isEmpty()) {
            // QFile::copy does not overwrite, so a picture left by an earlier run has to go first.
            // The name is cleared after the copy, so one request keeps one document and the next
            // print does not replace it.
            QFile::remove(m_script.keepPdfAs);
            QFile::copy(order.pdfFileName, m_script.keepPdfAs);
            m_script.keepPdfAs.clear();
        }
        // Comes last, so that the text and the copy above are taken from the file as the output
        // left it.
        if (m_script.keep)
            AfterPDFLogic::keepPdf(order);
    }

private:
    WindowScript& m_script;
};

// Cancelled once the first document is done.
struct CancellingPanel : platform::WaitPanel
{
    bool cancelled() const override { return true; }
};

// Hands back the program's result; the tests compare it with 0, qpdf's exit code for a file in
// which it found neither errors nor warnings.
int qpdfCheck(const QString& pdf)
{
    return runProgram(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
}

// Looks at one fixed path and not at the search path. With the converter installed elsewhere the
// tests that ask here are skipped, not failed.
bool converterPresent()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf"));
}

class PrintDocumentsTest : public PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        wkHtmlToXDynamic::resetForTests();
        // Points the converter's machine settings at a name in the test's own folder, so that
        // settings of the computer running the tests have no say in the result. The reset before
        // it drops what an earlier test may have left.
        wkHtmlToXDynamic::setMachineSettingsFile(folder() + QStringLiteral("/none.ini"));
        // Printing needs the right to do so. Tests for a user without it set UaNo themselves and
        // then put this back.
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
        shell::setPrintServices(&printing);
        platform::setDesktopServices(&desktop);
        // The function reads the member when the batch asks, so a test can fill the list at any
        // time before its print. It captures the fixture, which is why TearDown has to replace it.
        PrintSelectHandoverProtocolUnit::setListedPersonsSource([this] { return listed; });
    }
    void TearDown() override
    {
        // Only for tests that called keepHistoryHere. logIn relies on this branch as well: it
        // changes the logged-in user and the history's user text and undoes neither itself.
        if (m_historyHere) {
            HistoryUnit::setHistoryUserText({});
            HistoryUnit::setHistoryFolder({});
            // The history was given the protection that belongs to the test's database and must
            // let go of it before the base fixture takes the database down.
            HistoryUnit::historyLogs().setProtection(nullptr);
            RunStateUnit::runState().LoggedUserId = 0;
        }
        PrintSelectHandoverProtocolUnit::setListedPersonsSource({});
        // The protocol window is shared and keeps its last order after a print, which some tests
        // read. Dropping it here keeps one test from seeing the order of the one before.
        PrintSelectHandoverProtocolUnit::getSelWin().printOrder.reset();
        platform::setWaitPanel(nullptr);
        platform::setDesktopServices(nullptr);
        shell::setPrintServices(nullptr);
        UserAuthUnit::CurrentUserAuth().setAll(UaNo);
        wkHtmlToXDynamic::setMachineSettingsFile({});
        wkHtmlToXDynamic::resetForTests();
        PrintingFixture::TearDown();
    }
    // Loads the first holding of the fixture's key afresh and returns a copy, because the list
    // that owns the original ends with this method. Null when nobody holds the key. Each print
    // takes its entry over, so a test calls this once per print.
    std::unique_ptr<TOwnerInfo> heldEntry()
    {
        auto owners = HolderUnit::loadOwnerList(key, 0, true);
        return owners && owners->count() > 0 ? owners->at(0)->clone() : nullptr;
    }
    // Handovers booked by the test write their history into its data folder.
    void keepHistoryHere()
    {
        // The history gets the database's own protection and a folder inside the test's data. Call
        // this before the first booking, so that its line is written there.
        HistoryUnit::historyLogs().setProtection(db().accessProtection());
        HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
        HistoryUnit::setHistoryFolder(folder());
        m_historyHere = true;
    }
    // A holder, a key of so many pieces and two clerks: one who books and one who prints later.
    struct Desk
    {
        // The order and number of these fields matter: tests unpack a Desk as holder, item, clerk
        // and later. Two swapped fields would still compile, since they share one type.
        int64_t holder = 0;
        int64_t item = 0;
        int64_t clerk = 0;
        int64_t later = 0;
    };
    // The clerks get a display name apart from their login name, "Clara Kraus" for ckraus, and the
    // receipts are searched for the display name. With pieces 5 both count fields become 5, so
    // nothing is handed out yet.
    Desk setUpDesk(int pieces)
    {
        Desk desk;
        desk.holder = add(5, QByteArrayLiteral("Anna Beispiel"));
        desk.item = add(4, QByteArrayLiteral("Hauptschlüssel 3"));
        desk.clerk = add(1, QByteArrayLiteral("ckraus"));
        desk.later = add(1, QByteArrayLiteral("bspaet"));
        setField(desk.clerk, "nice", QStringLiteral("Clara Kraus"));
        setField(desk.later, "nice", QString::fromUtf8("Bernd Spät"));
        setField(desk.item, "cnt", QString::number(pieces));
        setField(desk.item, "total", QString::number(pieces));
        return desk;
    }
    static void logIn(int64_t user, const QByteArray& name)
    {
        // The user is set in two places: the id in the run state and the text the history writes
        // into its lines. The name has to be the login name the clerk was added with, and the kind
        // 1 is the one setUpDesk adds clerks under.
        RunStateUnit::runState().LoggedUserId = user;
        HistoryUnit::setHistoryUserText(HistoryUnit::makeObjectText(1, user, name).mid(4));
    }
    // Null unless there is exactly one holding. That is stricter than heldEntry on purpose of the
    // partial return tests: a booking that split the holding in two would show up as null here.
    // Being static, it can be passed around as a plain function.
    static std::unique_ptr<TOwnerInfo> onlyHolding(int64_t item)
    {
        auto owners = HolderUnit::loadOwnerList(item, 0, true);
        return owners && owners->count() == 1 ? owners->at(0)->clone() : nullptr;
    }
    // All messages since the dialogs were last cleared, in the order shown. Many checks also print
    // them on failure, since a print that went wrong usually explains itself there.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const platform::MessageRequest& r : m_ui->dialogs.shown())
            texts << r.text;
        return texts;
    }

    // Declared before printing, which keeps a reference to it. A new fixture is built for each
    // test, so counters and choices start empty.
    WindowScript script;
    ScriptedPrinting printing{script};
    platform::RecordingDesktopServices desktop;
    QList<int64_t> listed;
    bool m_historyHere = false;
};

// Works on computed choices only, so it needs no converter and opens no window.
TEST_F(PrintDocumentsTest, ChoicesNameTheHolderAndOfferTheBatchOnlyForListedIssueOverviews)
{
    using PrintSelectEinzelquittungUnit::receiptChoice;
    // The caption names the handover as it was: a return is no issue.
    const struct
    {
        TransferModeType kind;
        const char* caption;
    } captions[] = {{tmIssue, "Quittung zur Ausgabe an Meier"},
                    {tmReturn, "Quittung zur Rückgabe von Meier"},
                    {tmLost, "Schlüsselquittung für Meier"}};
    for (const auto& c : captions) {
        // The last argument is the kind of the item: 4 as keys are added in these tests. The
        // cylinder test passes 6 and gets another caption.
        const PrintRunUnit::TChoice named = receiptChoice(QStringLiteral("Meier"), c.kind, 4);
        EXPECT_EQ(named.caption, QString::fromUtf8(c.caption));
        EXPECT_TRUE(named.enabled && named.checked);
        EXPECT_EQ(named.value, 20);
    }
    // Without a name there is nobody to name in the caption. The choice stays checked, so it is
    // still the window's answer, but it is disabled.
    const PrintRunUnit::TChoice nameless = receiptChoice(QString(), tmIssue, 4);
    EXPECT_EQ(nameless.caption, QString::fromUtf8("Schlüsselquittung"));
    EXPECT_TRUE(!nameless.enabled && nameless.checked);

    const struct
    {
        TransferModeType mode;
        int listed;
        bool batch;
    } cases[] = {{tmIssueOverview, 3, true}, {tmIssueOverview, 0, false}, {tmReturnOverview, 3, false}};
    // The batch needs both an overview of issues and at least one listed person: 3 listed persons
    // enable it for tmIssueOverview, 0 do not, and for tmReturnOverview even 3 do not. The second
    // choice is offered in each case, just disabled.
    for (const auto& c : cases) {
        const auto choices =
            PrintSelectHandoverProtocolUnit::protocolChoices(QStringLiteral("Meier"), c.mode, c.listed);
        ASSERT_EQ(choices.size(), 2);
        EXPECT_TRUE(choices[0].caption.contains(QStringLiteral("Meier")));
        EXPECT_TRUE(choices[0].checked && choices[0].enabled);
        EXPECT_EQ(choices[1].enabled, c.batch) << c.mode << " " << c.listed;
    }
}

TEST_F(PrintDocumentsTest, ReceiptPrintsToPdfAndOffersItAfterwards)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    addPossession(QStringLiteral("Meier"), QStringLiteral("Vertretung"));

    // Cancelled, or without the print right: nothing is written.
    script.result = 2;
    PrintSelectEinzelquittungUnit::printSingleReceipt(heldEntry(), nullptr);
    UserAuthUnit::CurrentUserAuth().setAll(UaNo);
    script.result = 1;
    PrintSelectEinzelquittungUnit::printSingleReceipt(heldEntry(), nullptr);
    // Two prints but one window: the first was cancelled in it, the second was turned away for the
    // missing right before it opened.
    EXPECT_EQ(script.shown, 1);
    EXPECT_TRUE(script.afterOutput.isEmpty());

    UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    // An empty list of done transfers, unlike the null of the other calls; the receipt has to be
    // made from the entry alone in both cases.
    PrintSelectEinzelquittungUnit::printSingleReceipt(heldEntry(), std::make_unique<TDoneTransfersList>());
    ASSERT_EQ(script.afterOutputTexts.size(), 1) << shownTexts().join(u'|').toStdString();
    for (const char* expected : {"Meier", "Schlüssel Süd 12", "Schlüsselquittung"})
        EXPECT_TRUE(script.afterOutputTexts[0].contains(QString::fromUtf8(expected))) << expected;
    EXPECT_EQ(script.choices, QStringList{QStringLiteral("Quittung zur Ausgabe an Meier|20|1|1")});
    // A possession without a transfer kind prints with the template its holder kind stands for.
    const struct
    {
        int action;
        int ownerType;
        const char* title;
        const char* choice;
    } kinds[] = {{3, UnitMorvek100::owAPerson, "Rückgabequittung", "Quittung zur Rückgabe von Meier"},
                 {0, UnitMorvek100::owLost, "Verlust", "Schlüsselquittung für Meier"}};
    // The first row sets the action to 3 and keeps the person as holder, the second has action 0
    // and leaves the kind to the holder, here owLost. Title and caption must follow from whichever
    // of the two says something.
    for (const auto& k : kinds) {
        std::unique_ptr<TOwnerInfo> entry = heldEntry();
        entry->action = k.action;
        entry->ownerType = k.ownerType;
        PrintSelectEinzelquittungUnit::printSingleReceipt(std::move(entry), nullptr);
        ASSERT_FALSE(script.afterOutputTexts.isEmpty());
        EXPECT_TRUE(script.afterOutputTexts.last().contains(QString::fromUtf8(k.title))) << k.title;
        EXPECT_TRUE(script.choices.last().startsWith(QString::fromUtf8(k.choice)))
            << script.choices.last().toStdString();
    }
    // One issue receipt and one for each of the two kinds. The failing print below must leave this
    // number at 3.
    ASSERT_EQ(script.afterOutput.size(), 3);

    // A failed output is told, and no window offers a file that was never written.
    script.breakTemplate = true;
    PrintSelectEinzelquittungUnit::printSingleReceipt(heldEntry(), nullptr);
    EXPECT_EQ(script.afterOutput.size(), 3);
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Err #54")));
}

// An issue receipt through the converter for a holder named "Ahmad (مدير) سعيد بن", with the remark "علي 3.5%!": the
// brackets enclose the word they bracket and no mark is drawn over a letter.
TEST_F(PrintDocumentsTest, AReceiptThroughTheConverterOrdersMixedNamesAsTheLineDoes)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    addPossession(QString::fromUtf8("Ahmad (مدير) سعيد بن"), QString::fromUtf8("علي 3.5%!"));
    const QString pdf = dataFolder() + QStringLiteral("mixed-names.pdf");
    script.result = 1;
    // The after window copies the PDF to this name, because the drawn letters have to be looked at
    // in the file; the extracted text says nothing about where they stand.
    script.keepPdfAs = pdf;
    PrintSelectEinzelquittungUnit::printSingleReceipt(heldEntry(), std::make_unique<TDoneTransfersList>());
    ASSERT_EQ(script.afterOutputTexts.size(), 1) << shownTexts().join(u'|').toStdString();
    EXPECT_TRUE(script.afterOutputTexts[0].contains(QStringLiteral("Ahmad"))) << script.afterOutputTexts[0].toStdString();
    EXPECT_TRUE(script.afterOutputTexts[0].contains(QStringLiteral("3.5"))) << script.afterOutputTexts[0].toStdString();
    if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
        QFile::copy(pdf, shots + QStringLiteral("/receipt-mixed-names.pdf"));
    // The faults are joined into one text and compared with an empty one, so that a failure prints
    // each fault and not just their number.
    EXPECT_EQ(mixedNameFaults(pdf, QString::fromUtf8("مدير"), QString()).join(u'\n').toStdString(), "");
}

// A cylinder reported lost: the print window offers no key receipt, and the report names a cylinder and lists the
// one door it sits in, not the doors the other cylinders of its locking group sit in.
TEST_F(PrintDocumentsTest, ACylindersLossReportNamesACylinderAndTheDoorItSitsIn)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    const int64_t cylinder = add(6, QByteArrayLiteral("Z K01 0.01"));
    link(cylinder, add(3, QByteArrayLiteral("Tür K01 0.01")));
    const int64_t group = add(7, QByteArrayLiteral("Flur K01"));
    // Each neighbour gets a door of its own and shares only the group with the cylinder. A report
    // that went from the group to its other members would reach these doors, and the check further
    // down would find them.
    for (const char* other : {"0.02", "0.03"}) {
        const int64_t neighbour = add(6, QByteArray("Z K01 ") + other);
        link(neighbour, add(3, QByteArray("Tür K01 ") + other));
        link(neighbour, group);
    }
    link(cylinder, group);
    QString guid;
    // Booked as lost with the holder id 0, so there is no person behind this holding. That is why
    // the choice below has no name in its caption and is disabled.
    HolderUnit::bookHolding(ProgramOwnWrite, guid, cylinder, false, THolder{UnitMorvek100::owLost, 0}, 1, ParamsUnit::todayYmd(), 0, {},
                            {}, {}, {}, {}, 0, {});
    const auto owners = HolderUnit::loadOwnerList(cylinder, 0, true);
    ASSERT_TRUE(owners && owners->count() == 1);

    PrintSelectEinzelquittungUnit::printSingleReceipt(owners->at(0)->clone(), nullptr);
    EXPECT_EQ(script.choices, QStringList{QStringLiteral("Zylinder-Quittung|20|0|1")});
    ASSERT_EQ(script.afterOutputTexts.size(), 1) << shownTexts().join(u'|').toStdString();
    const QString text = script.afterOutputTexts[0];
    for (const char* expected : {"Verlust", "Zylinder", "Z K01 0.01", "Tür K01 0.01"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // "Schlüssel" is among the unwanted words because the report must speak of a cylinder
    // throughout, not only in its title.
    for (const char* wrong : {"Schlüssel", "Tür K01 0.02", "Tür K01 0.03"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(wrong))) << wrong << "\n" << text.toStdString();

    // The same cylinder wording with a name: the name is appended, as it is for a key.
    EXPECT_EQ(PrintSelectEinzelquittungUnit::receiptChoice(QStringLiteral("Meier"), tmLost, 6).caption,
              QString::fromUtf8("Zylinder-Quittung für Meier"));
}

TEST_F(PrintDocumentsTest, ProtocolOfOnePersonOpensTheAfterWindowOnlyWhenPrinted)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    addPossession(QStringLiteral("Meier"), QString());
    link(person, key);
    const int64_t lost = add(4, QByteArrayLiteral("Verlorener Schlüssel"));
    link(person, lost);
    // The entry starts with F where the holdings that get listed start with E. The key is linked
    // to the person all the same, so the link alone must not bring it into the protocol.
    setField(lost, "own", QStringLiteral("F%1=1|2024-02-01||||L-3").arg(person));
    {
        // The braces end the write access and the update bracket before the print starts.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        // The lending columns: door, then key.
        ASSERT_TRUE(db().setSetting(QByteArrayLiteral("PrtFieldsLendCtrl"), "100000C;1000001", ProgramOwnWrite));
    }

    PrintSelectHandoverProtocolUnit::printHandoverProtocol(person, nullptr, true);
    ASSERT_EQ(script.afterOutputTexts.size(), 1) << shownTexts().join(u'|').toStdString();
    const QString text = script.afterOutputTexts[0];
    // The door column was put before the key column, so its text must come first. The check for >=
    // 0 is needed: a missing door gives -1, which is also smaller than the key's position and
    // would pass.
    EXPECT_TRUE(text.indexOf(QString::fromUtf8("Tür Büro 1.07")) >= 0 &&
                text.indexOf(QString::fromUtf8("Tür Büro 1.07")) < text.indexOf(QString::fromUtf8("Schlüssel Süd 12")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Verlorener")));
    EXPECT_FALSE(text.contains(QStringLiteral("A-7"))); // the copy id is not a lending column here
    // Borrowed from the shared window, which owns the order. The next protocol print replaces it,
    // so it is not used after the print below.
    TPrintOrder* order = PrintSelectHandoverProtocolUnit::getSelWin().printOrder.get();
    EXPECT_EQ(order->transferMode, tmIssueOverview);
    EXPECT_EQ(qpdfCheck(order->pdfFileName), 0);

    script.breakTemplate = true;
    PrintSelectHandoverProtocolUnit::printHandoverProtocol(person, nullptr, true);
    // Still 1 from the first print: the failed one shows its error and opens no after window.
    EXPECT_EQ(script.afterOutput.size(), 1);
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Err #54b")));
}

// The protocol of one of two persons of a name is offered under the name that tells him apart, as the pickers list
// him.
TEST_F(PrintDocumentsTest, TheProtocolOfANamesakeNamesWhomItIsFor)
{
    addPossession(QStringLiteral("Meier"), QString());
    link(person, key);
    setField(person, "Abt", QStringLiteral("Einkauf"));
    // A second Meier in another department makes the name ambiguous; with only one of them there
    // would be no reason to add "(Einkauf)".
    setField(add(5, QByteArrayLiteral("Meier")), "Abt", QStringLiteral("Lager"));
    // The window is left without printing. The choices are recorded before that, so this test
    // needs no converter.
    script.result = 0;
    PrintSelectHandoverProtocolUnit::printHandoverProtocol(person, nullptr, true);
    ASSERT_FALSE(script.choices.isEmpty());
    EXPECT_TRUE(script.choices.first().contains(QStringLiteral("Meier (Einkauf)"))) << script.choices.first().toStdString();
}

TEST_F(PrintDocumentsTest, ReturnOverviewListsTheReturnedItemsAndNeedsThem)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    addPossession(QStringLiteral("Meier"), QString());
    auto returned = std::make_unique<TDoneTransfersList>();
    returned->personId = person;
    // The list keeps owning the transfer; the pointer is only for filling it in and must not be
    // used once the list has been moved into the print.
    TDoneTransfer* t = returned->addTransfer(key, QUuid::createUuid(), QString());
    t->copyId = QStringLiteral("A-7");
    t->count = 1;
    // A date is packed as year * 65536 + month * 256 + day, so 5 March 2024 is 132644864 + 768 + 5
    // = 132645637. Packed this way, dates compare in calendar order as plain numbers.
    t->date = 2024 * 65536 + 3 * 256 + 5;
    t->returnDate = 2024 * 65536 + 6 * 256 + 1;

    PrintSelectHandoverProtocolUnit::printHandoverProtocol(person, std::move(returned), false);
    ASSERT_EQ(script.afterOutputTexts.size(), 1) << shownTexts().join(u'|').toStdString();
    TPrintOrder* order = PrintSelectHandoverProtocolUnit::getSelWin().printOrder.get();
    EXPECT_EQ(order->transferMode, tmReturnOverview);
    for (const char* expected : {"Rücknahmeprotokoll", "Schlüssel Süd 12", "A-7", "Rückgabe"})
        EXPECT_TRUE(script.afterOutputTexts[0].contains(QString::fromUtf8(expected))) << expected;

    // Without the returns there is nothing to list.
    TPrintOrder bare;
    // Calls printPerson directly with an order that claims to be a return overview but had no
    // returned items handed over. It must refuse with its own error and not print an empty list.
    bare.transferMode = tmReturnOverview;
    EXPECT_FALSE(PrintSelectHandoverProtocolUnit::getSelWin().printPerson(person, &bare, false, false));
    EXPECT_EQ(m_ui->dialogs.lastText(), QStringLiteral("Err #45a"));
}

// The order of the holdings overviews of every listed person, as the print window hands it over.
void prepareBatchOrder(TPrintOrder& order, int fileKind)
{
    // Kind and transfer type are set in the order and again in its template solution, as the
    // scripted window does, because the template is resolved from the solution alone. Each test
    // adds its own file kind and, where needed, the pad or a Word template.
    order.dsKind = 4;
    order.transferMode = tmIssueOverview;
    order.holdingsOverview = true;
    order.choice = PrintSelectHandoverProtocolUnit::ListedPersonsChoice;
    order.templateSolution.ds.dsKind = 4;
    order.templateSolution.ds.transType = tmIssueOverview;
    OutputQuittungUnit::resolveTemplate(order.templateSolution, false, true, false, true);
    order.fileKind = fileKind;
}

TEST_F(PrintDocumentsTest, BatchWritesOnePdfPerListedPersonAndNeverOverwritesOne)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    addPossession(QStringLiteral("Meier"), QString());
    const int64_t first = add(5, QByteArrayLiteral("Müller"));
    const int64_t second = add(5, QByteArrayLiteral("Müller"));
    const int64_t third = add(5, QByteArrayLiteral("Schulz/Süd"));
    setField(third, "Nr", QStringLiteral("7"));
    link(first, key);
    // Replaces the holding addPossession wrote, so the key now belongs to the first Müller and
    // only his protocol may list it.
    setField(key, "own", QStringLiteral("E%1=1|2024-03-05||||A-7").arg(first));
    // Two persons of the same name without a number, and one whose name has a slash: the first two
    // would get the same file name, the third one that cannot be a file name.
    listed = {first, second, third};
    const QString out = folder() + QStringLiteral("/batch");
    ASSERT_TRUE(QDir().mkpath(out));

    // Runs the batch without the print window, with the answers queued in the order they are asked
    // for: file kind, number of files, then the folder.
    auto runBatch = [&] {
        TPrintOrder order;
        prepareBatchOrder(order, PrintOrderUnit::fkWord);
        m_ui->dialogs.queueAnswer(platform::drOk); // "Excel/Word will be ignored"
        m_ui->dialogs.queueAnswer(platform::drOk); // one PDF for each of three persons?
        m_ui->dialogs.queueFileName(out);
        return PrintSelectHandoverProtocolUnit::getSelWin().print(&order);
    };
    // Chosen in the print window, with Word as the file kind.
    script.answer = PrintSelectHandoverProtocolUnit::ListedPersonsChoice;
    script.fileKind = PrintOrderUnit::fkWord;
    m_ui->dialogs.queueAnswer(platform::drOk); // "Excel/Word will be ignored"
    m_ui->dialogs.queueAnswer(platform::drOk); // one PDF for each of three persons?
    m_ui->dialogs.queueFileName(out);
    PrintSelectHandoverProtocolUnit::printHandoverProtocol(first, nullptr, true);
    // The end reads value 3, enabled, not checked: the batch is offered for the listed persons but
    // is never the choice made beforehand.
    EXPECT_TRUE(script.choices.value(1).endsWith(QStringLiteral("|3|1|0"))) << script.choices.join(u';').toStdString();
    EXPECT_TRUE(script.afterOutput.isEmpty());
    EXPECT_TRUE(shownTexts().contains(LngUnit::lngTextById(273)));
    QString today;
    ParamsUnit::ymdToIsoText(today, ParamsUnit::todayYmd());
    QStringList files = QDir(out).entryList(QDir::Files, QDir::Name);
    // The dash stands where a person's number would be, so Schulz has 7 there. The slash became an
    // underscore. By name " (2).pdf" sorts before ".pdf", because a space comes before a dot,
    // which puts the second Müller first.
    EXPECT_EQ(files,
              (QStringList{today + QString::fromUtf8(" - Müller (2).pdf"), today + QString::fromUtf8(" - Müller.pdf"),
                           today + QString::fromUtf8(" 7 Schulz_Süd.pdf")}));
    // The name without a suffix goes to the person listed first, who holds the key.
    EXPECT_TRUE(pdfText(out + u'/' + today + QString::fromUtf8(" - Müller.pdf"))
                    .contains(QString::fromUtf8("Schlüssel Süd 12")));
    EXPECT_EQ(desktop.requests().last(), QStringLiteral("folder:") + out);

    // Cancelled while the first document is made: that one is kept, no other is written.
    ASSERT_TRUE(QDir(out).removeRecursively() && QDir().mkpath(out));
    // This panel reports a cancel at every poll, yet one file is expected: the batch asks only
    // when a document is finished, so it never leaves half of one.
    CancellingPanel panel;
    platform::setWaitPanel(&panel);
    // A batch that runs to its end gives back 7 too, as the Word test shows. That the run stopped
    // early can be seen only in the list of files.
    EXPECT_EQ(runBatch(), 7);
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{today + QString::fromUtf8(" - Müller.pdf")});
}

// The batch makes unsigned PDF files whatever output was chosen; the user reads so in the program's language, as
// the question that follows and the choice that offered the batch.
TEST_F(PrintDocumentsTest, BatchSaysInTheUsersLanguageThatItMakesUnsignedPdfs)
{
    // The third question is answered with Cancel, so no document is made and no converter is
    // needed.
    listed = {add(5, QByteArrayLiteral("Müller")), add(5, QByteArrayLiteral("Schulz"))};
    const struct
    {
        uint8_t lang;
        const char* pdfNotice;
        const char* padNotice;
        const char* question;
        const char* choice;
    } cases[] = {
        {langGerman,
         "Für alle aufgelisteten Personen werden PDF-Dateien erstellt, auch wenn Excel oder Word gewählt ist.",
         "Die Protokolle aller aufgelisteten Personen werden nicht mit dem Signatur-Pad unterschrieben.",
         "Für jede der 2 aufgelisteten Personen ein Übergabeprotokoll als PDF-Datei erstellen?",
         "Alle aufgelisteten Personen (immer als PDF, je Person eine Datei)"},
        {langEnglish, "For all listed persons PDF files are made, even when Excel or Word is chosen.",
         "The protocols of all listed persons are not signed on the signature pad.",
         "Create one handover protocol PDF file for each of the 2 listed persons?",
         "All listed persons (always as PDF, one file each)"},
    };
    for (const auto& c : cases) {
        morvek::test::ScopedLanguage language(c.lang, c.lang == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(language.loaded());
        for (const int kind : {PrintOrderUnit::fkWord, PrintOrderUnit::fkSpreadsheet}) {
            m_ui->dialogs.clear();
            TPrintOrder order;
            prepareBatchOrder(order, kind);
            order.signWithPad = true;
            m_ui->dialogs.queueAnswer(platform::drOk);     // PDF files only
            m_ui->dialogs.queueAnswer(platform::drOk);     // not signed
            // Answers are used up in the order of the boxes. With one box more or fewer this
            // Cancel would meet another question.
            m_ui->dialogs.queueAnswer(platform::drCancel); // one PDF for each of two persons? No.
            PrintSelectHandoverProtocolUnit::getSelWin().print(&order);
            // Compared as one joined text, so a missing, additional or misplaced message fails and
            // not only a wrong wording.
            EXPECT_EQ(shownTexts().join(u'|').toStdString(),
                      std::string(c.pdfNotice) + '|' + c.padNotice + '|' + c.question);
            // The order itself was changed to PDF without signature, as the notices say, although
            // the user then declined the last question.
            EXPECT_EQ(order.fileKind, PrintOrderUnit::fkPdf);
            EXPECT_FALSE(order.signWithPad);
        }
        const auto choices =
            PrintSelectHandoverProtocolUnit::protocolChoices(QStringLiteral("Meier"), tmIssueOverview, 2);
        EXPECT_EQ(choices.value(1).caption, QString::fromUtf8(c.choice));
    }
}

TEST_F(PrintDocumentsTest, BatchWritesThePdfOfAPersonWithALongNameInAnotherScript)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    addPossession(QStringLiteral("Meier"), QString());
    // Each of these characters takes 3 bytes in UTF-8: 240 for the name and 180 for the number
    // below. With the date, blanks and extension that is far above the 255 bytes a file name may
    // have, although it is under 255 characters.
    const QString cjk = QString(80, QChar(0x738B));
    const int64_t wang = add(5, cjk.toUtf8());
    setField(wang, "Nr", QString(60, QChar(0x4E00)));
    listed = {wang};
    const QString out = folder() + QStringLiteral("/long");
    ASSERT_TRUE(QDir().mkpath(out));
    TPrintOrder order;
    prepareBatchOrder(order, PrintOrderUnit::fkPdf);
    m_ui->dialogs.queueAnswer(platform::drOk); // one PDF for the listed person?
    m_ui->dialogs.queueFileName(out);
    PrintSelectHandoverProtocolUnit::getSelWin().print(&order);
    const QStringList files = QDir(out).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << shownTexts().join(u'|').toStdString();
    // Measured in bytes of UTF-8, not in characters, since that is what the file system limits.
    EXPECT_LE(files.first().toUtf8().size(), 255);
    EXPECT_TRUE(files.first().endsWith(QStringLiteral(".pdf")));
    EXPECT_TRUE(files.first().contains(QString(10, QChar(0x738B)))) << "the name is still there, shortened";
}

// A panel that takes the batch's folder away once the first document is written: every later one fails.
struct FolderTakingPanel : platform::WaitPanel
{
    // The batch polls after a document, so the first poll comes when one file is written and the
    // folder still exists. Taking it away there makes the next document fail. The answer stays
    // false, so that the end of the run cannot be mistaken for a cancel.
    bool cancelled() const override
    {
        if (++polls == 1 && !folder.isEmpty())
            QDir(folder).removeRecursively();
        return false;
    }
    QString folder; // none: nothing is taken away
    // Mutable because cancelled() is const. It also serves as evidence of how far the run got.
    mutable int polls = 0;
};

// A batch into a folder that cannot be written says so once, in the user's language, naming the folder and what to
// do, and stops: no internal texts, no message per person. Chosen unwritable from the start (a folder nobody may
// make a file in, root included), the run does not begin; lost after the first document, it ends there.
TEST_F(PrintDocumentsTest, ABatchIntoAFolderThatCannotBeWrittenSaysSoOnceAndStops)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    addPossession(QStringLiteral("Meier"), QString());
    listed = {add(5, QByteArrayLiteral("Müller")), add(5, QByteArrayLiteral("Schulz")),
              add(5, QByteArrayLiteral("Wagner"))};
    // The folder, why, and what to do, each on a line of its own.
    const auto folderText = [](const QString& folder, const char* cause, const char* remedy) {
        // Translates into the language in force at the time of the call, so call it only while the
        // ScopedLanguage lives. The folder is put in after the translation, because the German
        // text with %1 is the key that is looked up.
        return LngUnit::translateGerman("Das Dokument kann nicht in den Ordner %1 geschrieben werden.")
                   .replace(QStringLiteral("%1"), folder) +
               u'\n' + LngUnit::translateGerman(cause) + u'\n' + LngUnit::translateGerman(remedy);
    };
    const char* generalRemedy = "Prüfen Sie, ob Sie in diesem Ordner schreiben dürfen und genug Platz frei ist, oder "
                                "wählen Sie einen anderen Ordner.";
    for (const uint8_t lang : {langGerman, langEnglish}) {
        morvek::test::ScopedLanguage language(lang, lang == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(language.loaded());
        const QString told = folderText(QStringLiteral("/proc"), "Der Ordner nimmt die Datei nicht an.", generalRemedy);
        EXPECT_TRUE(told.contains(QStringLiteral("/proc")));
        // The German word may appear only in German. A text without an English translation would
        // contain it in both languages and fail here.
        EXPECT_EQ(told.contains(QStringLiteral("Ordner")), lang == langGerman) << told.toStdString();
        // A refused print is answered at every press, not only the first.
        for (const auto& [fromTheStart, press] :
             {std::pair{true, 1}, std::pair{true, 2}, std::pair{true, 3}, std::pair{false, 1}, std::pair{false, 2}}) {
            SCOPED_TRACE(fromTheStart ? "unwritable from the start" : "lost after the first document");
            SCOPED_TRACE(press);
            m_ui->dialogs.clear();
            const QString out = fromTheStart ? QStringLiteral("/proc") : folder() + QStringLiteral("/gone");
            // For the lost folder it is made anew at every press, since the panel of the press
            // before removed it. /proc is only used, never made.
            ASSERT_TRUE(fromTheStart || QDir().mkpath(out));
            FolderTakingPanel panel;
            if (!fromTheStart)
                panel.folder = out;
            platform::setWaitPanel(&panel);
            TPrintOrder order;
            prepareBatchOrder(order, PrintOrderUnit::fkPdf);
            m_ui->dialogs.queueAnswer(platform::drOk); // one PDF for each of three persons?
            m_ui->dialogs.queueFileName(out);
            PrintSelectHandoverProtocolUnit::getSelWin().print(&order);
            // The panel ends with this pass of the loop, so it is unset before that.
            platform::setWaitPanel(nullptr);
            const QStringList texts = shownTexts();
            // The question about the number of files and one message about the folder. One message
            // per person would make it four.
            ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
            EXPECT_EQ(texts.at(1), fromTheStart
                                       ? told
                                       : folderText(QDir::toNativeSeparators(out), "Den Ordner gibt es nicht mehr.",
                                                    "Wählen Sie einen anderen Ordner."));
            // Refused from the start, no document is begun and nothing is polled. In the other
            // case poll 1 removes the folder and the run is over by poll 2, although three persons
            // are listed.
            EXPECT_EQ(panel.polls, fromTheStart ? 0 : 2) << "the run stops at the first document that fails";
            EXPECT_FALSE(desktop.requests().contains(QStringLiteral("folder:") + out));
        }
        // A folder on a disk with a few kilobytes free: one box that says so, at every press, and nothing opened.
        OutputQuittungUnit::setFreeSpaceForTest([](const QString&) { return qint64(3000); });
        // Runs at the end of each language's pass, also when an ASSERT leaves the test early, so
        // the 3000 bytes never reach the next pass or another test.
        const auto restore = qScopeGuard([] { OutputQuittungUnit::setFreeSpaceForTest({}); });
        const QString full = folder() + QStringLiteral("/full");
        ASSERT_TRUE(QDir().mkpath(full));
        for (int press = 1; press <= 2; ++press) {
            SCOPED_TRACE(press);
            m_ui->dialogs.clear();
            TPrintOrder order;
            prepareBatchOrder(order, PrintOrderUnit::fkPdf);
            m_ui->dialogs.queueAnswer(platform::drOk);
            m_ui->dialogs.queueFileName(full);
            PrintSelectHandoverProtocolUnit::getSelWin().print(&order);
            const QStringList texts = shownTexts();
            ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
            EXPECT_EQ(texts.at(1), folderText(QDir::toNativeSeparators(full),
                                              "Auf dem Datenträger des Ordners ist nicht genug Platz frei.",
                                              "Schaffen Sie dort Platz, oder wählen Sie einen Ordner auf einem "
                                              "anderen Datenträger."));
            // Too little space is noticed before a file is left behind, so not even an empty or
            // cut-off one may be there.
            EXPECT_TRUE(QDir(full).isEmpty());
            EXPECT_FALSE(desktop.requests().contains(QStringLiteral("folder:") + full));
        }
    }
}

// Opened from one person's lending overview, each listed person's PDF lists that person's own holdings, with
// their counts and issue dates.
TEST_F(PrintDocumentsTest, BatchFromALendingOverviewListsEachPersonsOwnHoldings)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    struct Holding
    {
        const char* person;
        const char* number;
        const char* key;
        int count;
        const char* issued;
    };
    // Key, count and date differ in every row, so each of the three tells on its own whose holding
    // got into a PDF.
    const Holding holdings[] = {
        {"Adler", "1", "Schlüssel Nord 1", 17, "2024-01-02"},
        {"Berg", "2", "Schlüssel Ost 2", 23, "2024-02-03"},
        {"Claus", "3", "Schlüssel West 3", 31, "2024-03-04"},
    };
    for (const Holding& h : holdings) {
        const int64_t p = add(5, QByteArray(h.person));
        setField(p, "Nr", QString::fromUtf8(h.number));
        const int64_t k = add(4, QByteArray(h.key));
        link(p, k);
        // Gives for instance "E12=17|2024-01-02" for a person with the id 12: holder, count and
        // issue date.
        setField(k, "own", QStringLiteral("E%1=%2|%3").arg(p).arg(h.count).arg(QString::fromUtf8(h.issued)));
        listed << p;
    }
    const QString out = folder() + QStringLiteral("/overviews");
    ASSERT_TRUE(QDir().mkpath(out));
    script.answer = PrintSelectHandoverProtocolUnit::ListedPersonsChoice;
    m_ui->dialogs.queueAnswer(platform::drOk); // one PDF for each of three persons?
    m_ui->dialogs.queueFileName(out);
    // Opened for the middle person with her transfers already loaded. The batch has to load the
    // holdings of each listed person anew; using the ones passed in would put Berg's key into all
    // three files.
    PrintSelectHandoverProtocolUnit::printHandoverProtocol(listed[1],
                                                           TransferUnit::doneTransfersOfPerson(listed[1], true), false);
    QString today;
    ParamsUnit::ymdToIsoText(today, ParamsUnit::todayYmd());
    for (const Holding& own : holdings) {
        const QString text = pdfText(QStringLiteral("%1/%2 %3 %4.pdf").arg(out, today, own.number, own.person));
        ASSERT_FALSE(text.isEmpty()) << own.person << ": " << shownTexts().join(u'|').toStdString();
        for (const Holding& h : holdings) {
            // Both loops go over the same array by reference, so equal addresses mean the same
            // row. The own row must be found in the text and the two others must not, which checks
            // for missing and for foreign holdings at once.
            const bool mine = &h == &own;
            EXPECT_EQ(text.contains(QString::fromUtf8(h.key)), mine) << own.person << " / " << h.key;
            QString issued;
            ParamsUnit::isoToDisplayDate(issued, QString::fromUtf8(h.issued));
            EXPECT_EQ(text.contains(issued), mine) << own.person << " / " << issued.toStdString();
            // The word boundaries keep a count from being found inside a longer number: 17 does
            // not match in 2017.
            EXPECT_EQ(text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(h.count))), mine)
                << own.person << " / " << h.count << "\n"
                << text.toStdString();
        }
    }
}

// With a Word template the batch still writes one PDF per listed person, each made through Word.
TEST_F(PrintDocumentsTest, BatchWithAWordTemplateWritesOnePdfPerListedPersonThroughWord)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "soffice is not installed: Word documents cannot become PDFs here";
    addPossession(QStringLiteral("Meier"), QString());
    const int64_t first = add(5, QByteArrayLiteral("Müller"));
    const int64_t second = add(5, QByteArrayLiteral("Schulz"));
    link(first, key);
    setField(key, "own", QStringLiteral("E%1=1|2024-03-05||||A-7").arg(first));
    listed = {first, second};
    WordDocOLEUnit::installWordStarter();
    // Takes the Word starter away however the test ends; TearDown of this fixture does not do it.
    const auto noWord = qScopeGuard([] { DocumentSeams::setWordStarter({}); });
    const QString out = folder() + QStringLiteral("/word");
    ASSERT_TRUE(QDir().mkpath(out));
    TPrintOrder order;
    prepareBatchOrder(order, PrintOrderUnit::fkPdf);
    order.templateSolution.useWord = true;
    // prepareBatchOrder has already resolved the solution without Word. It is resolved again now
    // that useWord is set, and the check below makes sure a .docx came out before anything is
    // printed.
    OutputQuittungUnit::resolveTemplate(order.templateSolution, true, true, false, true);
    ASSERT_TRUE(order.templateSolution.wordFile.endsWith(QStringLiteral(".docx")))
        << order.templateSolution.wordFile.toStdString();
    m_ui->dialogs.queueAnswer(platform::drOk); // one PDF for each of two persons?
    m_ui->dialogs.queueFileName(out);
    EXPECT_EQ(PrintSelectHandoverProtocolUnit::getSelWin().print(&order), 7) << shownTexts().join(u'|').toStdString();
    // The count matters because a failure for one person would be shown as a further message.
    EXPECT_EQ(shownTexts().size(), 1) << "only the question, no error: " << shownTexts().join(u'|').toStdString();
    QString today;
    ParamsUnit::ymdToIsoText(today, ParamsUnit::todayYmd());
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
              (QStringList{today + QString::fromUtf8(" - Müller.pdf"), today + QStringLiteral(" - Schulz.pdf")}));
    const QString muller = pdfText(out + u'/' + today + QString::fromUtf8(" - Müller.pdf"));
    EXPECT_TRUE(muller.contains(QString::fromUtf8("Müller")) && muller.contains(QString::fromUtf8("Schlüssel Süd 12")))
        << muller.toStdString();
    const QString schulz = pdfText(out + u'/' + today + QStringLiteral(" - Schulz.pdf"));
    EXPECT_TRUE(schulz.contains(QStringLiteral("Schulz"))) << schulz.toStdString();
    EXPECT_FALSE(schulz.contains(QString::fromUtf8("Schlüssel Süd 12"))) << "Schulz holds no key";
}

// File systems allow 255 bytes per name: long names in other scripts are cut there, the number and the
// extension kept.
TEST(BatchFileNames, LongNamesAreCutToTheFileSystemsLengthKeepingNumberAndExtension)
{
    const QString folder = QStringLiteral("/data/batch/");
    const QString cjk = QString(50, QChar(0x738B));
    // In UTF-8 this is 11 bytes for the date and blank, twice 150 for the characters, 1 for the
    // blank between and 4 for the extension, 316 in all, so it has to be cut.
    const QString name = folder + QStringLiteral("2024-03-05 ") + cjk + u' ' + cjk + QStringLiteral(".pdf");
    QSet<QString> used;
    const QString first = PrintSelectHandoverProtocolUnit::distinctFileName(name, used);
    // The names given out so far are kept in used, so the same wish gets another name the second
    // time. The suffix needs room as well, so the second name is cut further than the first.
    const QString second = PrintSelectHandoverProtocolUnit::distinctFileName(name, used);
    for (const QString& path : {first, second}) {
        EXPECT_TRUE(path.startsWith(folder));
        EXPECT_TRUE(path.endsWith(QStringLiteral(".pdf")));
        EXPECT_LE(path.mid(folder.size()).toUtf8().size(), 255);
        // The lower bound keeps the cut from taking more than needed. Only whole characters of 3
        // bytes can go, so a name filled as far as possible ends at most 2 bytes below the limit.
        EXPECT_GE(path.mid(folder.size()).toUtf8().size(), 250);
    }
    EXPECT_TRUE(second.endsWith(QStringLiteral(" (2).pdf")));
    // " (2).pdf" is 8 characters long. What stands before it must be the beginning of the first
    // name, so both were cut from the same text at the end.
    EXPECT_EQ(second.left(second.size() - 8), first.left(second.size() - 8));
    const QString shortName = folder + QStringLiteral("2024-03-05 7 Meier.pdf");
    // A name that fits is passed through unchanged, and gets its suffix only when it is asked for
    // again.
    EXPECT_EQ(PrintSelectHandoverProtocolUnit::distinctFileName(shortName, used), shortName);
    EXPECT_EQ(PrintSelectHandoverProtocolUnit::distinctFileName(shortName, used),
              folder + QStringLiteral("2024-03-05 7 Meier (2).pdf"));
}

TEST_F(PrintDocumentsTest, HandoverThenReceiptAndProtocolPrintWhatWasIssued)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    keepHistoryHere();
    const int64_t holder = add(5, QByteArrayLiteral("Anna Beispiel"));
    const int64_t item = add(4, QByteArrayLiteral("Hauptschlüssel 3"));
    const int64_t cabinet = add(8, QByteArrayLiteral("Schrank A"));
    const int64_t user = add(1, QByteArrayLiteral("Chef"));
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValue(item, "cnt", "2");
        db().setValue(item, "total", "2");
        db().link(item, cabinet, 4, 8);
        // The link from the key to the cabinet says that both pieces are there. The issue below
        // takes its piece out of this cabinet.
        db().setLinkAttribute(item, cabinet, "ct", "2");
    }
    RunStateUnit::runState().LoggedUserId = user;
    TTransferOrder issue;
    issue.kind = tmIssue;
    issue.itemId = item;
    issue.source = {UnitMorvek100::owStandardStorage, cabinet};
    issue.destination = {UnitMorvek100::owAPerson, holder};
    issue.cabinetId = cabinet;
    issue.copyId = QStringLiteral("HS-3");
    issue.count = 1;
    issue.factor = -1;
    issue.date = ParamsUnit::todayYmd();
    ASSERT_TRUE(issue.execute());
    auto done = std::make_unique<TDoneTransfersList>();
    done->personId = holder;
    ASSERT_NE(done->addFromOrder(issue), nullptr);
    auto protocolTransfers = std::make_unique<TDoneTransfersList>();
    protocolTransfers->personId = holder;
    // The protocol gets copies of its own, taken before the receipt print takes over the original
    // list.
    protocolTransfers->addCopiesOf(*done);
    // Takes the holding out of the done transfer, so the receipt is printed from what the booking
    // made and not from a fresh load. Null would mean that the booking left no holding for this
    // person.
    std::unique_ptr<TOwnerInfo> entry = done->at(0)->takeOwnerEntry(holder);
    ASSERT_NE(entry, nullptr);

    PrintSelectEinzelquittungUnit::printSingleReceipt(std::move(entry), std::move(done));
    PrintSelectHandoverProtocolUnit::printHandoverProtocol(holder, std::move(protocolTransfers), false);
    ASSERT_EQ(script.afterOutputTexts.size(), 2) << shownTexts().join(u'|').toStdString();
    for (const QString& text : script.afterOutputTexts)
        for (const char* expected : {"Anna Beispiel", "Hauptschlüssel 3", "HS-3"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_EQ(qpdfCheck(PrintSelectHandoverProtocolUnit::getSelWin().printOrder->pdfFileName), 0);
}

// A return receipt says what came back and claims nothing beyond it: one piece of two given back is no return in
// full, in either language.
TEST_F(PrintDocumentsTest, AReturnReceiptStatesWhatCameBackAndNothingMore)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    addPossession(QStringLiteral("Meier"), QString());
    setField(key, "own", QStringLiteral("E%1=2|2024-03-05||||A-7").arg(person));
    const struct
    {
        uint8_t lang;
        const char* title;
        const char* quantity;
    } languages[] = {{langGerman, "Rückgabequittung", "Anzahl"}, {langEnglish, "Return receipt", "Quantity"}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.title);
        ScopedLanguage language(l.lang, l.lang == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(language.loaded());
        // As the transfer page hands it over after taking back one of the two pieces.
        auto returned = std::make_unique<TOwnerInfo>();
        // Filled in by hand and without a guid, so there is no history line to look up: the
        // quantity 1 has to come from this entry, while the database still has 2 for the holding.
        returned->itemId = key;
        returned->action = tmReturn;
        returned->ownerType = UnitMorvek100::owAPerson;
        returned->holderId = person;
        returned->quantity = QStringLiteral("1");
        returned->date = QStringLiteral("2024-04-02");
        const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            script.keepPdfAs = shots + QStringLiteral("/ReturnReceipt-%1.pdf").arg(l.lang == langGerman ? "de" : "en");
        PrintSelectEinzelquittungUnit::printSingleReceipt(std::move(returned), nullptr);
        ASSERT_FALSE(script.afterOutputTexts.isEmpty()) << shownTexts().join(u'|').toStdString();
        // Taken off the list, so the next language reads its own document. simplified() turns line
        // breaks and runs of blanks into one blank, without which a heading and its value could
        // not be searched for together.
        const QString text = script.afterOutputTexts.takeLast().simplified();
        EXPECT_TRUE(text.contains(QString::fromUtf8(l.title))) << text.toStdString();
        // The blank after the 1 makes the number end there; a quantity of 12 would not match.
        EXPECT_TRUE(text.contains(QString::fromUtf8(l.quantity) + QStringLiteral(" 1 "))) << text.toStdString();
        for (const char* claim : {"vollständig", "in full", "have been returned", "wurden"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(claim))) << claim << "\n" << text.toStdString();
    }
}

// A receipt printed again later names the clerk whose booking made the holding, as its history line records him,
// not the user who prints it; a holding no line names, or a receipt of another kind of handover, names the user
// who prints it, as right after a booking.
TEST_F(PrintDocumentsTest, AReceiptPrintedLaterNamesTheClerkWhoBookedIt)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    keepHistoryHere();
    const Desk desk = setUpDesk(2);
    logIn(desk.clerk, "ckraus");
    TTransferOrder issue;
    issue.kind = tmIssue;
    issue.itemId = desk.item;
    issue.source = {UnitMorvek100::owStandardStorage, 0};
    issue.destination = {UnitMorvek100::owAPerson, desk.holder};
    issue.count = 1;
    issue.factor = -1;
    issue.date = (2024 << 16) | (3 << 8) | 5;
    ASSERT_TRUE(issue.execute());

    logIn(desk.later, "bspaet");
    const auto held = [&desk] { return onlyHolding(desk.item); };
    ASSERT_NE(held(), nullptr);
    // The guid ties the holding to its history line. If it were empty here, the first case would
    // be no different from the third, which clears it on purpose.
    ASSERT_FALSE(held()->guid.isEmpty());
    const struct
    {
        const char* name;
        std::function<void(TOwnerInfo&)> change;
        const char* named;
        const char* notNamed;
    } cases[] = {
        {"the holding as issued", [](TOwnerInfo&) {}, "Clara Kraus", "Bernd Spät"},
        {"a return receipt of it", [](TOwnerInfo& e) { e.action = tmReturn; }, "Bernd Spät", "Clara Kraus"},
        {"a holding no line names", [](TOwnerInfo& e) { e.guid.clear(); }, "Bernd Spät", "Clara Kraus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded anew for every case, because the change alters the entry and the print then takes
        // it over.
        std::unique_ptr<TOwnerInfo> entry = held();
        c.change(*entry);
        PrintSelectEinzelquittungUnit::printSingleReceipt(std::move(entry), nullptr);
        ASSERT_FALSE(script.afterOutputTexts.isEmpty()) << shownTexts().join(u'|').toStdString();
        const QString text = script.afterOutputTexts.takeLast();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.named))) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromUtf8(c.notNamed))) << text.toStdString();
    }
}

// A receipt printed again is the document its number names: after a partial return and a rename it shows the
// pieces, date, clerk and key its handover booked, as its history line holds them, not the holding as it is now.
// A numbered holding whose handover the history does not hold is not printed with today's figures; the user is
// told why.
TEST_F(PrintDocumentsTest, AReceiptPrintedAgainShowsWhatItsHandoverBooked)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    keepHistoryHere();
    const auto [holder, item, clerk, later] = setUpDesk(5);
    const auto holding = onlyHolding;
    // Saves the number as a kept receipt would leave it. An ASSERT in here leaves only the lambda:
    // the failure is recorded, but the test goes on after the call.
    const auto numberHolding = [](int64_t key, const QString& number) {
        auto owners = HolderUnit::loadOwnerList(key, 0, true);
        ASSERT_TRUE(owners && owners->count() == 1);
        owners->at(0)->documentNumber = number;
        ASSERT_TRUE(owners->save(ProgramOwnWrite));
    };

    logIn(clerk, "ckraus");
    TTransferOrder issue;
    issue.kind = tmIssue;
    issue.itemId = item;
    issue.source = {UnitMorvek100::owStandardStorage, 0};
    issue.destination = {UnitMorvek100::owAPerson, holder};
    issue.count = 3;
    issue.factor = -1;
    issue.date = (2024 << 16) | (3 << 8) | 5;
    issue.dateTimeText = QStringLiteral("2024-03-05") + QChar(0x00A0) + QStringLiteral("14:30");
    ASSERT_TRUE(issue.execute());
    numberHolding(item, QStringLiteral("9044"));
    // Kept from before the return, because returnOneOf needs the guid and date of the holding as
    // it was issued.
    const std::unique_ptr<TOwnerInfo> issued = holding(item);
    ASSERT_NE(issued, nullptr);

    logIn(later, "bspaet");
    TTransferOrder partial;
    returnOneOf(partial, *issued, item, holder);
    ASSERT_TRUE(partial.execute());
    ASSERT_EQ(holding(item)->quantity, QStringLiteral("2"));
    setField(item, "n", QString::fromUtf8("Generalschlüssel"));

    const ScopedLanguage english(langEnglish, langGerman);
    if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
        script.keepPdfAs = shots + QStringLiteral("/ReceiptPrintedAgain-en.pdf");
    PrintSelectEinzelquittungUnit::printSingleReceipt(holding(item), nullptr);
    ASSERT_FALSE(script.afterOutputTexts.isEmpty()) << shownTexts().join(u'|').toStdString();
    const QString text = script.afterOutputTexts.takeLast().simplified();
    QString date;
    ParamsUnit::isoToDisplayDate(date, QStringLiteral("2024-03-05"));
    // Each of these is something the later steps changed or could have replaced: the pieces, the
    // key's name, and the clerk by the user who is logged in now.
    for (const QString& expected : {QStringLiteral("No. 9044"), QStringLiteral("Quantity 3 "), QStringLiteral("Date ") + date,
                                    QStringLiteral("Clara Kraus"), QString::fromUtf8("Hauptschlüssel 3")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    for (const char* unexpected : {"Quantity 2", "Bernd Spät", "Generalschlüssel"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(unexpected))) << unexpected << "\n" << text.toStdString();

    // A holding from before the history: its number is kept, its handover is in no line.
    const int64_t older = add(4, QByteArrayLiteral("Altschlüssel"));
    // Written straight into the field, with a guid but without a booking, so no history line knows
    // it.
    setField(older, "own",
             QStringLiteral("E%1=2|2019-06-01||||||||||{6B29FC40-CA47-1067-B31D-00DD010662DA}").arg(holder));
    numberHolding(older, QStringLiteral("0815"));
    const int shownBefore = script.shown;
    m_ui->dialogs.clear();
    PrintSelectEinzelquittungUnit::printSingleReceipt(holding(older), nullptr);
    // The print is refused before its window opens, so the user is not asked for choices that
    // would lead nowhere.
    EXPECT_EQ(script.shown, shownBefore);
    EXPECT_TRUE(script.afterOutputTexts.isEmpty());
    ASSERT_EQ(shownTexts().size(), 1);
    EXPECT_TRUE(shownTexts().first().contains(QStringLiteral("No. 0815"))) << shownTexts().first().toStdString();
}

// A partial return printed and kept gives the holding its receipt's number. The issue receipt printed again from
// the holding still carries the issue's number and pieces, and the document the history finds for the issue line is
// the issue receipt, never the return's.
TEST_F(PrintDocumentsTest, AfterAPrintedPartialReturnTheIssueReceiptKeepsItsNumber)
{
    if (!converterPresent())
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    keepHistoryHere();
    const auto [holder, item, clerk, later] = setUpDesk(5);
    logIn(clerk, "ckraus");
    const ScopedLanguage english(langEnglish, langGerman);
    static const QRegularExpression numberPattern(QStringLiteral("No\\. (\\d+)"));
    // Gives an empty text when the receipt carries no number; the tests check for that before they
    // compare two numbers.
    const auto numberIn = [](const QString& text) { return numberPattern.match(text).captured(1); };
    // Books the order and prints its receipt as the transfer page does, kept among the documents.
    const auto bookAndPrint = [&, holder = holder, item = item](TTransferOrder& order) {
        // EXPECT and not ASSERT, because the lambda returns a value and gtest's ASSERT can only
        // leave functions that return nothing.
        EXPECT_TRUE(order.execute());
        auto done = std::make_unique<TDoneTransfersList>();
        done->addFromOrder(order);
        auto receipt = std::make_unique<TOwnerInfo>();
        receipt->itemId = item;
        receipt->action = order.kind;
        receipt->ownerType = UnitMorvek100::owAPerson;
        receipt->holderId = holder;
        receipt->quantity = QString::number(order.count);
        ParamsUnit::ymdToIsoText(receipt->date, order.date);
        // Switched on for this one print. Keeping is what numbers the holding, and the reprint
        // further down must not be kept.
        script.keep = true;
        PrintSelectEinzelquittungUnit::printSingleReceipt(std::move(receipt), std::move(done));
        script.keep = false;
        return script.afterOutputTexts.isEmpty() ? QString() : script.afterOutputTexts.takeLast().simplified();
    };

    TTransferOrder issue;
    issue.kind = tmIssue;
    issue.itemId = item;
    issue.source = {UnitMorvek100::owStandardStorage, 0};
    issue.destination = {UnitMorvek100::owAPerson, holder};
    issue.count = 3;
    issue.factor = -1;
    issue.date = ParamsUnit::todayYmd();
    const QString issued = bookAndPrint(issue);
    const QString issueNumber = numberIn(issued);
    ASSERT_FALSE(issueNumber.isEmpty()) << issued.toStdString();
    const std::unique_ptr<TOwnerInfo> holdingAfterIssue = onlyHolding(item);
    ASSERT_NE(holdingAfterIssue, nullptr);
    ASSERT_EQ(holdingAfterIssue->documentNumber, issueNumber);

    TTransferOrder partial;
    returnOneOf(partial, *holdingAfterIssue, item, holder);
    // Ties the return to the issue it follows, so the documents of both can be found from the guid
    // of the issue.
    partial.previousLineGuid = holdingAfterIssue->guid;
    const QString returned = bookAndPrint(partial);
    const QString returnNumber = numberIn(returned);
    ASSERT_FALSE(returnNumber.isEmpty()) << returned.toStdString();
    ASSERT_NE(returnNumber, issueNumber);
    // This is the trap of the test: the holding now carries the return's number, so a reprint that
    // simply took the number from the holding would show the wrong one.
    ASSERT_EQ(onlyHolding(item)->documentNumber, returnNumber) << "the return's print numbers the holding";

    if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
        script.keepPdfAs = shots + QStringLiteral("/IssueReceiptAfterPartialReturn-en.pdf");
    PrintSelectEinzelquittungUnit::printSingleReceipt(onlyHolding(item), nullptr);
    ASSERT_FALSE(script.afterOutputTexts.isEmpty()) << shownTexts().join(u'|').toStdString();
    const QString again = script.afterOutputTexts.takeLast().simplified();
    EXPECT_EQ(numberIn(again), issueNumber) << again.toStdString();
    EXPECT_TRUE(again.contains(QStringLiteral("Quantity 3 "))) << again.toStdString();

    const QByteArray issueLine =
        HistoryUnit::bookedHandoverOf(holdingAfterIssue->guid, tmIssue, holdingAfterIssue->date).utc;
    // The guid may lead to the documents of both handovers, so the kind and the time of the issue
    // line pick the right one. The result is borrowed and is null when none matches.
    const TPdfGuidAndLineGuid* document = HistoryUnit::findPdfByKind(
        HistoryUnit::findPdfsOfLine(holdingAfterIssue->guid), tmIssue, issueLine);
    ASSERT_NE(document, nullptr);
    const QString path = UnitMorvek100Win::findReceiptPdf(GuidUnit::guidToText(document->pdfGuid),
                                                          QString::fromLatin1(document->pdfDate), {}, true, false);
    const QString shown = pdfText(path).simplified();
    EXPECT_EQ(numberIn(shown), issueNumber) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Quantity 3 "))) << shown.toStdString();
}

TEST_F(PrintDocumentsTest, DeletingAPersonsReceiptsRemovesTheirPdfsOnly)
{
    addPossession(QStringLiteral("Meier"), QString());
    const QString guid = QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
    const QString year = dataFolder() + QStringLiteral("Documents/2024/");
    ASSERT_TRUE(QDir().mkpath(year));
    // The guid in the name is what ties the file to the holding. The other file differs in its
    // guid and must survive.
    const QString receipt = year + QStringLiteral("2024-03-05 10.00 #0001 ") + guid + QStringLiteral(".pdf");
    const QString other = year + QStringLiteral("2024-03-05 10.00 #0002 {11111111-2222-3333-4444-555555555555}.pdf");
    for (const QString& path : {receipt, other}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const int64_t second = add(4, QByteArrayLiteral("Zweitschlüssel"));
    setField(key, "own", QStringLiteral("E%1=1|2024-03-05||||A-7|||||2024-03-05|%2").arg(person).arg(guid));
    // Held by the same person but without a guid, so no file can belong to it. That is why the
    // table has one row for two holdings.
    setField(second, "own", QStringLiteral("E%1=1|2024-03-06||||B-1").arg(person));
    link(person, key);
    link(person, second);

    const auto table = ReceiptFilesUnit::makeReceiptFilesTable(person);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->count(), 1);
    EXPECT_EQ(table->at(0)->getCellText(0), receipt);

    // The persons page reaches it through its services; what else they do stays with the ones installed before.
    struct Earlier : shell::PersonServices
    {
        // Counts the call and then answers false; the comma makes the second value the result.
        bool removePhoto(int64_t) override { return ++calls, false; }
        int calls = 0;
    } earlier;
    // Wraps the earlier services: it deletes receipt files itself and passes removePhoto on, which
    // the counter and the false answer below show.
    ReceiptFilesUnit::TReceiptPersonServices services(&earlier);
    services.deleteReceiptFiles(person);
    EXPECT_FALSE(QFileInfo::exists(receipt));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_FALSE(services.removePhoto(person));
    EXPECT_EQ(earlier.calls, 1);
    // With the file gone there is nothing to list, and the result is null, not an empty table.
    EXPECT_EQ(ReceiptFilesUnit::makeReceiptFilesTable(person), nullptr);
}

// The print window as a receipt and as a protocol offer it, written as pictures for looking at.
TEST_F(PrintDocumentsTest, Pictures)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    // A long name, as the choices carry it.
    const QString name = QStringLiteral("Dr. Anna-Katharina Beispiel-Mustermann");
    // A pad is set up here, so the window offers it.
    struct : DocumentSeams::SignaturePad
    {
        bool isAvailable() override { return true; }
        bool sign(const QString&, const QString&, bool) override { return false; }
    } pad;
    DocumentSeams::setSignaturePad(&pad);
    for (const uint8_t lang : {langGerman, langEnglish}) {
        ScopedLanguage language(lang, lang);
        const struct
        {
            const char* name;
            TransferModeType mode;
            QList<PrintRunUnit::TChoice> choices;
        } windows[] = {
            {"Receipt", tmIssue, {PrintSelectEinzelquittungUnit::receiptChoice(name, tmIssue, 4)}},
            {"Protocol", tmIssueOverview, PrintSelectHandoverProtocolUnit::protocolChoices(name, tmIssueOverview, 12)},
        };
        for (const auto& w : windows)
            for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
                // A new window for each picture, so size, choices and language of one do not carry
                // over into the next.
                TContentForm form;
                form.resize(size);
                form.show();
                TPrintOrder order;
                order.dsKind = 4;
                order.transferMode = w.mode;
                // Opens the real window frame, not the scripted one, and fills it with the choices
                // the printing code computes, in the order the printing code would.
                TPrintSelectFrame* frame = PrintSelectFrameUnit::openPrintSelect(&form, order, true);
                ASSERT_NE(frame, nullptr);
                frame->clearChoices();
                for (const PrintRunUnit::TChoice& c : w.choices)
                    frame->addChoice(c.caption, c.value, c.enabled, false, c.checked);
                frame->setFieldList(nullptr);
                frame->fillTemplateCombo(0);
                frame->showWindow();
                // Lets Qt work off the pending layout and paint events first; a picture taken
                // before that could show the window half arranged.
                QApplication::processEvents();
                form.grab().save(shots + QStringLiteral("/PrintWindow-%1-%2-%3.png")
                                             .arg(QLatin1String(w.name))
                                             .arg(size.width())
                                             .arg(lang == langGerman ? "de" : "en"));
            }
    }
    // The pad is a local object, so the global pointer to it is cleared before the test ends.
    DocumentSeams::setSignaturePad(nullptr);
}

} // namespace
} // namespace morvek::test
