/*
 * Prints the protocol of items handed out to or returned by a person, either for that person or as
 * one PDF for each listed person. printHandoverProtocol passes the request to a single long-lived
 * window object, whose run builds a new order, lets the user choose, and then calls print.
 * Depending on the choice, print goes to printPerson directly or to printListedPersons, which
 * calls printPerson in a loop. All of them work on the same order, and personId must be set before
 * printing because it tells printPerson whose transfers the order holds.
 */
#include "printing/windows/PrintSelectHandoverProtocolUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/Dialogs.h"
#include "platform/WaitPanel.h"
#include "printing/ItemTableOfAPersonUnit.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/WordDocOLEUnit.h"
#include "printing/windows/PrintRunUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WaitPanelUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Namesakes.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Holds the replaceable source of listed persons in a function-local static, so it exists from the
// first call on. While it is empty, listedPersons falls back to personsOfPage.
std::function<QList<int64_t>()>& listedPersonsSource()
{
    static std::function<QList<int64_t>()> source;
    return source;
}

// Without a person page, or when the page returns no list, the result is empty, which keeps the
// batch choice from being offered.
QList<int64_t> personsOfPage()
{
    QList<int64_t> ids;
    shell::RecordPage* page = UnitMorvek100Win::getFrameOfRecordClass(RecordClass::Person);
    if (const std::unique_ptr<TItemList> listed = page ? page->listedIds() : nullptr)
        ids = QList<int64_t>(listed->ids().begin(), listed->ids().end());
    return ids;
}

// A return overview lists returns only: every transfer carries a return date.
bool isReturnList(const TDoneTransfersList* transfers)
{
    // An absent or empty list counts as an issue overview, since nothing in it proves a return.
    if (!transfers || transfers->count() == 0)
        return false;
    // One null entry or one zero returnDate is enough to make the whole list an issue overview.
    for (int32_t i = 0; i < transfers->count(); ++i)
        if (!transfers->at(i) || transfers->at(i)->returnDate == 0)
            return false;
    return true;
}

// Works on a copy because cleanFileNameW changes its argument in place.
QString cleanPart(const QString& text)
{
    QString clean = text;
    FileCtrl2::cleanFileNameW(clean, U'_', 50);
    return clean;
}

} // namespace

namespace PrintSelectHandoverProtocolUnit {

// The same object serves every call, which is how run can still read the template of the previous
// order.
TSelWin_HandoverProtocol& getSelWin()
{
    static TSelWin_HandoverProtocol selWin;
    return selWin;
}

// With person 0 nothing is opened, and the transfers are freed when the parameter goes out of
// scope.
void printHandoverProtocol(int64_t person, std::unique_ptr<TDoneTransfersList> transfers, bool holdingsOverview)
{
    if (person != 0)
        getSelWin().run(person, std::move(transfers), holdingsOverview);
}

// The condition for the batch choice needs an issue overview and at least one listed person: a
// return overview with 12 persons listed yields false, as does an issue overview with none.
QList<PrintRunUnit::TChoice> protocolChoices(const QString& personName, TransferModeType mode, int listedCount)
{
    // The choice names the document the window's caption names: a return overview is no handover protocol.
    const QString thisPerson = mode == tmReturnOverview
                                   ? LngUnit::translateGerman("Rückgabeprotokoll für %1").arg(personName)
                                   : LngUnit::lngTextByIdParam(224, personName);
    return {
        {thisPerson, ThisPersonChoice, true, true},
        {LngUnit::lngTextById(225), ListedPersonsChoice, mode == tmIssueOverview && listedCount > 0, false},
    };
}

QList<int64_t> listedPersons()
{
    const auto& source = listedPersonsSource();
    return source ? source() : personsOfPage();
}

void setListedPersonsSource(std::function<QList<int64_t>()> source)
{
    listedPersonsSource() = std::move(source);
}

// Returns a path not yet in used and records it there, so the caller must pass the same set for
// the whole batch. If "C:/out/a.pdf" is taken, cut is 7, the folder part is "C:/out/" and the
// result is "C:/out/a (2).pdf"; the next one gets (3).
QString distinctFileName(const QString& path, QSet<QString>& used)
{
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/')) + 1;
    const QString folder = path.left(cut);
    // The number goes before the extension and must survive the cut to the file system's name length.
    const auto numbered = [&](int n) {
        const QString suffix = n > 1 ? QStringLiteral(" (%1)").arg(n) : QString();
        QString name = path.mid(cut);
        // The suffix is subtracted from the limit first: " (2)" takes 4 bytes and leaves 251 for
        // the name, " (10)" leaves 250.
        FileCtrl2::limitFileNameBytes(name, 255 - static_cast<int>(suffix.toUtf8().size()));
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // A dot at position 0 does not start an extension, so ".pdf" becomes ".pdf (2)".
        return folder + (dot > 0 ? name.left(dot) + suffix + name.mid(dot) : name + suffix);
    };
    QString candidate = numbered(1);
    for (int n = 2; used.contains(candidate); ++n)
        candidate = numbered(n);
    used.insert(candidate);
    return candidate;
}

} // namespace PrintSelectHandoverProtocolUnit

// Does nothing without a database, for an id that is not a person, or when the user may not print.
// Otherwise it replaces the former order, so pointers to that one are invalid afterwards.
void TSelWin_HandoverProtocol::run(int64_t person, std::unique_ptr<TDoneTransfersList> transfers, bool holdingsOverview)
{
    using namespace PrintSelectHandoverProtocolUnit;
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db || person == 0 || db->getClass(person) != RecordClass::Person ||
        UserAuthUnit::CurrentUserAuth().isDeniedFor(UserCanPrint, 0, true))
        return;
    personId = person;
    // Must be read before the next line destroys the old order; on the first run there is none and
    // the preselection is 0.
    const int64_t preselection = printOrder ? printOrder->templateSolution.ds.id : 0;
    printOrder = std::make_unique<TPrintOrder>();
    TPrintOrder& order = *printOrder;
    order.dsKind = 4;
    order.transferMode = isReturnList(transfers.get()) ? tmReturnOverview : tmIssueOverview;
    order.holdingsOverview = holdingsOverview;
    // The callback captures this, so the order must not outlive the window object; print's result
    // code is dropped on this path.
    order.printRoutine = [this](TPrintOrder& o) { print(&o); };
    // The pointer is given up here, which is why isReturnList has to look at the list earlier.
    if (transfers)
        order.setTransfers(transfers.release(), true);

    const QString name = UnitMorvek100::withNamesakeMark(person, db->getValueW(person, QByteArrayLiteral("n")));
    const QList<PrintRunUnit::TChoice> choices =
        protocolChoices(name, order.transferMode, static_cast<int>(listedPersons().size()));
    // Any result other than 1 ends the run without printing.
    if (PrintRunUnit::runSelection(order, choices, preselection, false) != 1)
        return;
    if (PrintRunUnit::reportMissingWordTemplate(order))
        return;
    const int result = print(&order);
    if (result == 9)
        PrintRunUnit::showAfterOutput(order);
    else if (result == 10)
        platform::plainMessage(QStringLiteral("Err #54b"));
}

// Result codes: 9 for a printed single protocol, 10 for a failed one or an unknown choice, 7 after
// the batch however it ended, 11 without an order. run reacts to 9 and 10 only.
int TSelWin_HandoverProtocol::print(TPrintOrder* order)
{
    using namespace PrintSelectHandoverProtocolUnit;
    if (!order) {
        platform::plainMessage(QStringLiteral("Err #58"));
        return 11;
    }
    switch (order->choice) {
    case ThisPersonChoice:
        // A failed print must not open the after-output window on a file that was never written.
        return printPerson(personId, order, true, true) ? 9 : 10;
    case ListedPersonsChoice:
        printListedPersons(order);
        return 7;
    default:
        return 10;
    }
}

// Fills a table from the person's holdings or from transfers and outputs it through the order. The
// batch passes false for both flags, because it has its own wait panel and opens the folder at the
// end instead of each document.
bool TSelWin_HandoverProtocol::printPerson(int64_t person, TPrintOrder* order, bool showWait, bool openAfter)
{
    if (!order)
        return false;
    TDoneTransfersList* transfers = order->transfers();
    bool holdings = order->holdingsOverview;
    if (order->transferMode == tmReturnOverview) {
        // A sample print from the template editor has no handover behind it: the holdings stand in.
        if (!transfers && order->purpose != PrintOrderUnit::SamplePurpose) {
            platform::plainMessage(QStringLiteral("Err #45a"));
            return false;
        }
        // For a return overview this overrides holdingsOverview: existing transfers always win,
        // and holdings are used only for the sample without any.
        holdings = !transfers;
    }
    if (showWait)
        UnitMorvek100Win::showBusyMessage(order->exporting() || !order->exportFileName.isEmpty());
    TValuesSampler* sampler = order->getSampler();
    // Set anew on each call, since one order and its sampler serve all persons of a batch.
    sampler->ids[RecordClass::Person] = person;
    sampler->ids[RecordClass::User] = RunStateUnit::runState().LoggedUserId;

    // The order's transfers are the opening person's; every other person of the batch gets a list of their own,
    // made as the menus make the opener's: the holdings without a receipt yet.
    std::unique_ptr<TDoneTransfersList> ownTransfers;
    if (!holdings && person != personId) {
        ownTransfers = TransferUnit::doneTransfersOfPerson(person, true);
        // Only a borrowed pointer; ownTransfers is declared outside this block so the list lives
        // until the output is done.
        transfers = ownTransfers.get();
    }
    TItemTableOfAPerson table;
    if (holdings)
        table.fillForPerson(person, UnitMorvek100::getLendPrintFields(), true, ItemTableOfAPersonUnit::listBunchContent,
                            false, true, TItemTableOfAPerson::TNaming::Document);
    else
        table.fillFromTransfers(transfers, true, true, true);

    OutputQuittungUnit::makeDocumentName(order->documentName, order);
    const bool ok = MorvekDatasetInfoUnit::outputTable(&table, order, false);
    if (ok && openAfter)
        OutputQuittungUnit::openOrSign(order);
    // Closed before the error message below, so the wait message does not stay up behind it.
    if (showWait)
        UnitMorvek100Win::closeWaitMessage();
    // A folder that cannot be written was told already, once and in the user's words.
    if (!ok && !order->outputNotWritten)
        UnitMorvek100Win::showPrintErrorMessage();
    return ok;
}

// Writes one PDF per listed person into a folder the user picks. The switch to PDF and away from
// the signature pad is made before the confirmation and stays in the order even if the user then
// cancels.
void TSelWin_HandoverProtocol::printListedPersons(TPrintOrder* order)
{
    using namespace PrintSelectHandoverProtocolUnit;
    const QList<int64_t> persons = listedPersons();
    if (!order || persons.isEmpty())
        return;
    if (order->fileKind != PrintOrderUnit::fkPdf) {
        order->fileKind = PrintOrderUnit::fkPdf;
        order->exportFileName.clear();
        platform::plainMessage(LngUnit::lngTextById(273));
    }
    if (order->signWithPad) {
        order->signWithPad = false;
        platform::plainMessage(LngUnit::lngTextById(274));
    }
    platform::MessageRequest confirm;
    confirm.kind = platform::MessageKind::Confirmation;
    confirm.text =
        LngUnit::textForCount(persons.size(), LngUnit::lngTextById(223),
                              "Für die %1 aufgelistete Person ein Übergabeprotokoll als PDF-Datei erstellen?");
    // Cancel is the default, so a hasty Enter does not start a batch; any answer but OK ends here.
    confirm.buttons = {platform::drOk, platform::drCancel};
    confirm.defaultResult = platform::drCancel;
    if (platform::dialogs().showMessage(confirm) != platform::drOk)
        return;
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Folder;
    request.title = LngEnv()->translateText(QString::fromUtf8("Ordner auswählen"), langGerman).text;
    if (!platform::dialogs().runFileDialog(request) || request.fileName.isEmpty() ||
        !QFileInfo(request.fileName).isDir())
        return;
    const QString folder = QDir(request.fileName).absolutePath();
    // Checked before the wait panel appears, so this return leaves nothing to close.
    if (OutputQuittungUnit::refuseUnwritableFolder(folder))
        return;
    QString today;
    ParamsUnit::ymdToIsoText(today, ParamsUnit::todayYmd());
    const QString prefix = folder + QLatin1Char('/') + today + QLatin1Char(' ');

    // The page control stays off until the end; the panel itself gets a cancel button and the progress.
    UnitMorvek100Win::showPrintingMessage();
    platform::WaitPanel& panel = platform::waitPanel();
    panel.show(UnitMorvek100::getText(7), true);
    // With another kind of panel the cast gives null; the batch then runs without progress
    // display.
    auto* presenter = dynamic_cast<TWaitPanelPresenter*>(&panel);
    if (presenter && presenter->panel())
        presenter->panel()->setProgressMax(static_cast<int>(persons.size()));
    QSet<QString> used;
    int done = 0;
    // A document that failed was told once; the run stops there, and the folder is not shown as if it had worked.
    bool failed = false;
    // A Word template's documents share one office application, handed from one person to the next.
    WordDocOLEUnit::setKeepWordRunning(true);
    for (int64_t person : persons) {
        const QString name = makePersonPdfName(person, prefix);
        if (!name.isEmpty()) {
            // Two persons of one name and number would otherwise share one file, the second replacing the first.
            order->pdfFileName = distinctFileName(name, used);
            order->pdfIsTemporary = false;
            // Cannot overwrite an earlier failure, because the loop ends at the first one. A
            // person without a file name is skipped but still counted in the progress.
            failed = !printPerson(person, order, false, false);
        }
        if (presenter && presenter->panel())
            presenter->panel()->setProgressPos(++done);
        // Lets pending events through, so that a click on the panel's cancel button can be seen by
        // the check that follows. Cancelling thus takes effect between two documents.
        QCoreApplication::processEvents();
        if (panel.cancelled() || platform::terminating() || failed)
            break;
    }
    // The loop is left only by break or at its end, so this reset and the closing of the panel are
    // reached on each of those ways.
    WordDocOLEUnit::setKeepWordRunning(false);
    UnitMorvek100Win::closeWaitMessage();
    // A cancelled batch still opens the folder, as the documents finished so far are in it.
    if (!failed)
        BasicsWinUnit::openFolderInExplorer(folder);
}

// Builds prefix, number, blank, name and ".pdf": number 17 and name "Sample" give "17 Sample.pdf"
// after the prefix, and an empty number becomes "-". Only the two parts are cleaned, because
// cleaning the whole would also hit the slashes of the folder. Empty without a database or person,
// which the batch takes as a skip.
QString TSelWin_HandoverProtocol::makePersonPdfName(int64_t person, const QString& prefix)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db || person == 0)
        return {};
    QString number = cleanPart(db->getValueW(person, QByteArrayLiteral("Nr"))).trimmed();
    if (number.isEmpty())
        number = QStringLiteral("-");
    return prefix + number + QLatin1Char(' ') + cleanPart(db->getValueW(person, QByteArrayLiteral("n"))) +
           QStringLiteral(".pdf");
}
