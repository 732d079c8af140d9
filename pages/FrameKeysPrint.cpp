/*
 * Prints or exports key lists and the list of a key's holders. printKeyLists and printHoldersList
 * check the print right and the store, set up a new TPrintOrder, offer choices in a selection
 * window and pass both to runWindow. After confirmation gatherListData sends the order's choice to
 * outputKeyList or outputHoldersList, which fill a TTable and hand it to outputTable. The choice
 * numbers tie the steps together: a number given to addChoice needs its case in gatherListData and
 * in listTitle.
 */
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/TableUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameMotherUnit.h"
#include "pages/GridPageHelpers.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PossessionActions.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/PrintOrderUnit.h"
#include "shell/PrintServices.h"
#include "shell/StringGrid.h"
#include "shell/WordWrapUnit.h"
#include "store/HolderUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <memory>

using FrameKeysUnit::getText;

namespace {

constexpr int ShownKeyChoice = 10;
constexpr int ListedKeysChoice = 11;
constexpr int HoldersChoice = 12;
constexpr int BunchKeysChoice = 14;
// Results of gatherListData, not choices: NotDone has the same value 10 as ShownKeyChoice, so the
// two kinds of number must not be mixed in a comparison.
constexpr int Done = 9;
constexpr int NotDone = 10;

QString keyCaption(bool plural)
{
    return UnitMorvek100::getClassCaption(UnitMorvek100::mainDB(), KeysLogic::KeyClass, plural).text;
}

// What each list of the page is called.
QString listTitle(int choice)
{
    switch (choice) {
    case ShownKeyChoice:
    case ListedKeysChoice:
        // The comparison doubles as the plural flag: the shown key gets the singular caption, the
        // listed keys the plural one.
        return keyCaption(choice == ListedKeysChoice);
    case HoldersChoice: {
        const QString german = QStringLiteral("Besitzer-Liste");
        const QString shown =
            LngUnit::TranslateTextTo(LngEnv(), german, langGerman, LngUnit::getCurrentLangId(), langEnglish).text;
        // An empty translation falls back to the German source text, so the list is never left
        // without a title.
        return shown.isEmpty() ? german : shown;
    }
    case BunchKeysChoice:
        return keyCaption(true);
    default:
        return {};
    }
}

// The grid keeps one empty row below its header when the key has no holder: the entries count, not the rows.
int holderRowCount(TFrameKeys& page)
{
    return page.HolderList ? page.HolderList->count() : 0;
}

// One row per record with the values of the visible columns, below a header row of their captions.
std::unique_ptr<TTable> recordsTable(TMiniDB& db, const TItemList& ids, TTableCols& columns, const QString& title)
{
    auto table = std::make_unique<TTable>();
    table->tableText = title;
    table->getRow(0)->kind = rkHeader;
    int32_t shown = 0;
    for (int32_t c = 0; c < columns.count(); ++c) {
        if (!columns.isVisible(c))
            continue;
        // c walks through the column list and shown through the cells put out, so a hidden column
        // leaves no gap: with the second of three columns hidden, the third caption lands in cell
        // 1.
        table->setCellText(shown++, 0, columns.getCol(c)->caption);
    }
    // Row 0 holds the captions, so the first record goes to row 1.
    int32_t row = 1;
    for (int64_t id : ids.ids()) {
        int32_t col = 0;
        for (int32_t c = 0; c < columns.count(); ++c) {
            // Must stay the same test as in the header loop, or values would slip under the wrong
            // captions.
            if (!columns.isVisible(c))
                continue;
            QString value;
            ListFieldsUnit::getColumnValue(db, value, columns.getCol(c), id);
            table->setCellText(col++, row, value);
        }
        ++row;
    }
    return table;
}

// Closes the wait message however the output ends.
struct WaitMessage
{
    explicit WaitMessage(bool exporting) { UnitMorvek100Win::showBusyMessage(exporting); }
    ~WaitMessage() { UnitMorvek100Win::closeWaitMessage(); }
};

} // namespace

// Meant to run once per page: a second call would connect the lambdas again, and one click would
// then print twice.
void TFrameKeys::makePrintPopup()
{
    connect(PrintKeyListsMenu, &QAction::triggered, this, [this] { printKeyLists(false); });
    connect(PrintHoldersList, &QAction::triggered, this, [this] { printHoldersList(); });
    connect(PrintPopup, &QMenu::aboutToShow, this, [this] { PrintPopupPopup(); });
}

bool TFrameKeys::offersPrintMenu()
{
    // Every item of the menu prints under the print right, and the key list is offered wherever it is granted.
    return FrameMotherUnit::offersRight(UserCanPrint, 0);
}

// Runs each time the menu is about to show, so the enabled states follow the key and the row
// selected at that moment.
void TFrameKeys::PrintPopupPopup()
{
    const bool print = offersPrintMenu();
    const bool holders = FrameKeysUnit::CurrentKeyId != 0 && holderRowCount(*this) > 0;
    TOwnerInfo possession;
    PrintHoldersList->setEnabled(holders && print);
    // The possession is fetched just to learn whether a row is selected; its contents are not used
    // here. The receipt goes by offersReceipt instead of the menu's own print flag.
    PrintEinzelquittungsMenu->setEnabled(holders && selectedPossession(possession) &&
                                         PossessionActions::offersReceipt());
    PrintKeyListsMenu->setEnabled(print);
}

// Returns true only when a list was put out. A denied right, a closed store, a cancelled window
// and a failed output all give false.
bool TFrameKeys::printKeyLists(bool asExport)
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanPrint))
        return false;
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db) {
        MsgDlgUnit::showError(UnitMorvek100::getText(152));
        return false;
    }
    // Kept in a shared member so that the order outlives this call, since its reference also goes
    // to the window shown after the output. The next call replaces it.
    KeyListOrder = std::make_shared<TPrintOrder>();
    TPrintOrder& order = *KeyListOrder;
    order.dsKind = KeysLogic::KeyClass;
    order.transferMode = tmList;
    // Gives the order the same entry point that runWindow calls, so both ways of printing pass
    // through one switch.
    order.printRoutine = [this](TPrintOrder& o) { gatherListData(o); };
    order.documentTitle = listTitle;
    std::unique_ptr<shell::PrintSelection> selection = shell::printServices().openPrintSelect(window(), order, false);
    if (!selection)
        return false;
    const int64_t current = FrameKeysUnit::CurrentKeyId;
    // The bunch choice depends on the current record being a bunch, because its keys are read from
    // the list of linked keys on the page.
    const bool bunchShown = current != 0 && db->getClass(current) == KeysLogic::BunchClass;
    selection->clearChoices();
    selection->addChoice(getText(11), ShownKeyChoice, current != 0, true, false);
    selection->addChoice(getText(12), ListedKeysChoice, true, true, true);
    selection->addChoice(getText(25), BunchKeysChoice, bunchShown, true, false);
    if (TTableCols* columns = ListFieldsUnit::keyListColumns())
        selection->setFieldList(*columns);
    if (asExport)
        selection->setSpreadsheetChecked(true);
    // Hands over the template id that outputKeyList stored at the last key list. The holders list
    // keeps its own id, so the two do not overwrite each other.
    selection->fillTemplateCombo(KeyListTemplate);
    return runWindow(*selection, order, QStringLiteral("Err #54v1"));
}

bool TFrameKeys::printHoldersList()
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanPrint))
        return false;
    if (!UnitMorvek100::mainDB()) {
        MsgDlgUnit::showError(UnitMorvek100::getText(152));
        return false;
    }
    HolderListOrder = std::make_shared<TPrintOrder>();
    TPrintOrder& order = *HolderListOrder;
    order.dsKind = 5;
    order.transferMode = tmList;
    order.printRoutine = [this](TPrintOrder& o) { gatherListData(o); };
    order.documentTitle = listTitle;
    std::unique_ptr<shell::PrintSelection> selection = shell::printServices().openPrintSelect(window(), order, false);
    if (!selection)
        return false;
    const QString name = KeyNameEd->text();
    // With a name in the field the choice reads as text 14 followed by that name, otherwise as
    // text 13 alone.
    const QString caption = name.isEmpty() ? getText(13) : getText(14) + QLatin1Char(' ') + name;
    selection->clearChoices();
    // The list prints the holders grid's columns as they stand: field ticks here would change nothing.
    selection->addChoice(caption, HoldersChoice, holderRowCount(*this) > 0, false, true);
    selection->fillTemplateCombo(HolderListTemplate);
    return runWindow(*selection, order, QStringLiteral("Err #54v2"));
}

// Shared end of both print methods. An answer other than 1 from showWindow ends it without a
// message. A failed output brings errorText after the message gatherListData has shown, and its
// code tells which of the two lists was being printed.
bool TFrameKeys::runWindow(shell::PrintSelection& selection, TPrintOrder& order, const QString& errorText)
{
    if (selection.showWindow() != 1)
        return false;
    if (gatherListData(order) == Done) {
        shell::printServices().showAfterOutput(order, window());
        return true;
    }
    UnitMorvek100Win::showErrorMessage(errorText);
    return false;
}

int TFrameKeys::gatherListData(TPrintOrder& printOrder)
{
    int result = NotDone;
    // Set before the switch so that the output routines already find the proposed name in the
    // order.
    printOrder.documentName = FileCtrl2::proposedOutputName({listTitle(printOrder.choice)});
    switch (printOrder.choice) {
    case ShownKeyChoice:
    case ListedKeysChoice:
        // The 0 for bunchId makes outputKeyList title the list with the plural key caption instead
        // of a bunch's name.
        result = outputKeyList(printOrder.choice, 0, &printOrder) ? Done : NotDone;
        break;
    case HoldersChoice: {
        // A holders list that put out nothing is no success: no file waits for the after-output window.
        result = outputHoldersList(&printOrder) ? Done : NotDone;
        break;
    }
    case BunchKeysChoice:
        result = outputKeyList(BunchKeysChoice, FrameKeysUnit::CurrentKeyId, &printOrder) ? Done : NotDone;
        break;
    // An unknown choice leaves the result at NotDone and so ends in the error message below.
    default:
        break;
    }
    if (result != Done)
        UnitMorvek100Win::showPrintErrorMessage();
    return result;
}

bool TFrameKeys::outputKeyList(int choice, int64_t bunchId, TPrintOrder* printOrder)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (choice == 0 || !printOrder || !db)
        return false;
    // Stored before the checks that follow, so the chosen template is remembered even when nothing
    // can be put out.
    KeyListTemplate = printOrder->templateSolution.ds.id;
    TTableCols* columns = ListFieldsUnit::keyListColumns();
    // Without a visible column the table would have neither captions nor values, so this counts as
    // a failure.
    if (!columns || columns->visibleCount() == 0)
        return false;
    // Placed after the first checks, which therefore return without a wait message; every return
    // from here on closes it through the destructor.
    const WaitMessage wait(printOrder->exporting());
    TItemList ids;
    if (choice == ShownKeyChoice) {
        if (FrameKeysUnit::CurrentKeyId != 0)
            ids.add(FrameKeysUnit::CurrentKeyId);
    } else if (choice == ListedKeysChoice) {
        const std::unique_ptr<TItemList> listed = ListingFrame->getListedIds();
        ids.addList(listed.get());
    } else if (choice == BunchKeysChoice) {
        // The ids come from the list box, where each item carries its key's id under Qt::UserRole,
        // so the printed order is the order on the page.
        for (int row = 0; row < LinkKeysListBox->count(); ++row)
            ids.add(LinkKeysListBox->item(row)->data(Qt::UserRole).toLongLong());
    }
    // An empty list is a failure too, which gatherListData reports to the user.
    if (ids.count() == 0)
        return false;
    // Only BunchKeysChoice arrives with a bunchId, and its title is text 25 followed by the
    // bunch's name.
    const QString title = bunchId != 0 ? getText(25) + QLatin1Char(' ') + QString::fromUtf8(db->getCachedName(bunchId))
                                       : keyCaption(true);
    printOrder->getSampler()->title = title;
    const std::unique_ptr<TTable> table = recordsTable(*db, ids, *columns, title);
    return MorvekDatasetInfoUnit::outputTable(table.get(), printOrder, true);
}

bool TFrameKeys::outputHoldersList(TPrintOrder* printOrder)
{
    if (!printOrder)
        return false;
    // Remembered for fillTemplateCombo at the next holders list, even if one of the checks below
    // ends this one.
    HolderListTemplate = printOrder->templateSolution.ds.id;
    if (FrameKeysUnit::CurrentKeyId == 0) {
        MsgDlgUnit::showInfo(getText(8));
        return false;
    }
    const TStringGrid* grid = OwnersGrid;
    if (!grid)
        return false;
    const WaitMessage wait(printOrder->exporting());
    TTable table;
    // The key's name takes the place of %1 in the title text.
    table.tableText = getText(9).replace(QStringLiteral("%1"), KeyNameEd->text());
    if (!WordWrapUnit::gridToTable(grid, &table, 0, 0, false))
        return false;
    // Has to follow gridToTable, because it works on the table that call has filled.
    GridPageHelpers::putWholeHolderTexts(grid, {0, {}}, table);
    return MorvekDatasetInfoUnit::outputTable(&table, printOrder, true);
}
