/*
 * Prints or exports a list of records, either the one shown or all those listed on a page. run
 * checks the print right and the store, builds a new order, opens the print window with the two
 * choices and, once it is confirmed, calls gather. gather turns the order's choice into a document
 * name and a record set and leaves the printing to output. The same gather is hung into the order
 * as its print routine, so the window can start it too. The template last used travels through
 * lastTemplate, which the caller owns.
 */
#include "pages/RecordListPrint.h"

#include "foundation/FileCtrl2.h"
#include "foundation/ItemListUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/TableUnit.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/PrintSelectUnit.h"
#include "shell/PrintServices.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

namespace RecordListPrint {

namespace {
constexpr int ShownChoice = 0;
constexpr int ListedChoice = 1;
constexpr int Done = 9;
constexpr int NotDone = 10;

QString titleOf(const TRecordListPrint& listing, int choice)
{
    return choice == ShownChoice ? listing.singular : choice == ListedChoice ? listing.plural : QString();
}

bool output(const TRecordListPrint& listing, int64_t record, TPrintOrder& order, int64_t& lastTemplate)
{
    // Remembered before anything can fail, so the template the user picked is kept even when no
    // column is visible or the print is cancelled.
    lastTemplate = order.templateSolution.ds.id;
    if (!listing.columns || listing.columns->visibleCount() == 0)
        return false;
    TDsInfoList list;
    list.recordClass = static_cast<uint8_t>(listing.recordClass);
    QList<int64_t> ids;
    // A record id of 0 stands for the whole list: the shown record goes out alone, otherwise the
    // page's callback supplies the ids. Without a callback the list stays empty.
    if (record != 0)
        ids.append(record);
    else if (listing.listed) {
        const std::unique_ptr<TItemList> listed = listing.listed(listing.page);
        for (int64_t id : listed->ids())
            ids.append(id);
    }
    list.addIds(ids);
    order.getSampler()->title = listing.samplerTitle;
    bool cancelled = false;
    const bool done = PrintSelectUnit::runWithProgress(
        order, [&] { return MorvekDatasetInfoUnit::printRecords(&list, listing.columns, &order, true); }, &cancelled);
    // A run the user cancelled is no failure and gets no print error here.
    if (!done && !cancelled)
        UnitMorvek100Win::showPrintErrorMessage();
    return done;
}
} // namespace

bool run(QWidget* parent, const TRecordListPrint& listing, bool asExport, std::shared_ptr<TPrintOrder>& order,
         int64_t& lastTemplate)
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanPrint))
        return false;
    if (!UnitMorvek100::mainDB()) {
        MsgDlgUnit::showError(UnitMorvek100::getText(152));
        return false;
    }
    order = std::make_shared<TPrintOrder>();
    TPrintOrder& o = *order;
    o.dsKind = static_cast<uint8_t>(listing.recordClass);
    o.transferMode = tmList;
    // The listing is copied into the routine, but lastTemplate is held by reference: the caller's
    // variable must live as long as the order, which the caller keeps through the shared pointer.
    o.printRoutine = [listing, &lastTemplate](TPrintOrder& p) { gather(listing, p, lastTemplate); };
    o.documentTitle = [listing](int choice) { return titleOf(listing, choice); };
    std::unique_ptr<shell::PrintSelection> selection = shell::printServices().openPrintSelect(parent, o, false);
    if (!selection)
        return false;
    selection->clearChoices();
    selection->addChoice(listing.shownChoice, ShownChoice, listing.shownId != 0, true, false);
    selection->addChoice(listing.listedChoice, ListedChoice, true, true, true);
    if (listing.columns)
        selection->setFieldList(*listing.columns);
    if (asExport)
        selection->setSpreadsheetChecked(true);
    selection->fillTemplateCombo(lastTemplate);
    if (selection->showWindow() != 1)
        return false;
    if (gather(listing, o, lastTemplate) == Done)
        shell::printServices().showAfterOutput(o, parent);
    else
        UnitMorvek100Win::showErrorMessage(listing.errorText);
    // True says that the window was confirmed, not that something was printed; a failed output has
    // had its message above.
    return true;
}

int gather(const TRecordListPrint& listing, TPrintOrder& order, int64_t& lastTemplate)
{
    if (order.choice == ShownChoice) {
        order.documentName = FileCtrl2::proposedOutputName({titleOf(listing, order.choice)});
        return output(listing, listing.shownId, order, lastTemplate) ? Done : NotDone;
    }
    if (order.choice == ListedChoice) {
        order.documentName = FileCtrl2::proposedOutputName({titleOf(listing, order.choice)});
        return output(listing, 0, order, lastTemplate) ? Done : NotDone;
    }
    return NotDone;
}

} // namespace RecordListPrint
