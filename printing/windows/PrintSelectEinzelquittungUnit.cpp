/*
 * Prints the receipt for one possession. run checks the right to print, builds a fresh order,
 * fills the placeholders from the possession and hands the possession to the order. After the user
 * confirms the print selection, print outputs the document and the follow-up is shown. The order
 * stays in the object, so a later run on the same object can preselect the template used before.
 */
#include "printing/windows/PrintSelectEinzelquittungUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/TableUnit.h"
#include "platform/Dialogs.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/windows/PrintRunUnit.h"
#include "shell/PrintServices.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Namesakes.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

namespace PrintSelectEinzelquittungUnit {

namespace {

const TMLStringList* textTable()
{
    // Built on the first call and kept until the program ends, so the pointer stays valid for all
    // callers.
    static const TMLStringList* list = [] {
        TMLStringList* l = LngUnit::newMLStringList(langGerman);
        LngUnit::mlAddString(l, QStringLiteral("PrintSelectEinzelquittung"), 0);
        LngUnit::mlAddString(l, QString::fromUtf8("Schlüsselquittung"), 10);
        LngUnit::mlAddString(l, QStringLiteral("Quittung zur Ausgabe an"), 15);
        LngUnit::mlAddString(l, QString::fromUtf8("Quittung zur Rückgabe von"), 16);
        LngUnit::mlAddString(l, QString::fromUtf8("Schlüsselquittung für"), 17);
        LngUnit::mlAddString(l, QStringLiteral("%1-Quittung"), 18);
        LngUnit::mlAddString(l, QString::fromUtf8("%1-Quittung für"), 19);
        LngUnit::mlAddString(l,
                             QString::fromUtf8("Die Historie enthält keine Zeile der Übergabe, für die die Quittung "
                                               "Nr. %1 gedruckt wurde. Die Quittung wird nicht noch einmal gedruckt: "
                                               "sie zeigte den heutigen Bestand unter ihrer alten Nummer."),
                             20);
        return l;
    }();
    return list;
}

} // namespace

QString getText(int number)
{
    return LngUnit::mlStringById(textTable(), number).text;
}

// For a key, an issue gives text 15 and the holder's name, while a found key gives text 17 and the
// name. Without a holder it is text 10 alone, and the choice is disabled. For other item classes,
// texts 18 and 19 take the class caption in place of %1.
PrintRunUnit::TChoice receiptChoice(const QString& holderName, TransferModeType kind, int itemClass)
{
    const bool keys = itemClass == RecordClass::Key || itemClass == RecordClass::Bunch;
    const auto receiptOfItem = [&](int keyWords, int itemWords) {
        if (keys)
            return getText(keyWords);
        const QString word = UnitMorvek100::getClassCaption(UnitMorvek100::mainDB(), itemClass, false).text;
        return LngUnit::mlStringByIdParam(textTable(), itemWords, word).text;
    };
    QString caption;
    if (holderName.isEmpty())
        caption = receiptOfItem(10, 18);
    else if (kind == tmIssue || kind == tmReturn)
        caption = getText(kind == tmIssue ? 15 : 16) + QLatin1Char(' ') + holderName;
    else
        caption = receiptOfItem(17, 19) + QLatin1Char(' ') + holderName;
    return {caption, ReceiptChoice, !holderName.isEmpty(), true};
}

int print(TPrintOrder* order)
{
    if (!order) {
        platform::plainMessage(QStringLiteral("Err #57"));
        return 11;
    }
    // A different choice counts as not output, so the caller gets 10 before a busy message
    // appears.
    if (order->choice != ReceiptChoice)
        return 10;
    UnitMorvek100Win::showBusyMessage(order->exporting());
    OutputQuittungUnit::makeDocumentName(order->documentName, order);
    const bool ok = OutputQuittungUnit::outputDocument(order);
    // Opening or signing needs the finished document, so it follows only a successful output. The
    // wait message is closed on either result.
    if (ok)
        OutputQuittungUnit::openOrSign(order);
    UnitMorvek100Win::closeWaitMessage();
    return ok ? 9 : 10;
}

// The selection object lives for this call only, so no earlier template is preselected.
void printSingleReceipt(std::unique_ptr<TOwnerInfo> possession, std::unique_ptr<TDoneTransfersList> transfers)
{
    if (!possession)
        return;
    TSelWin_Einzelquittung selection;
    selection.run(std::move(possession), std::move(transfers));
}

} // namespace PrintSelectEinzelquittungUnit

void TSelWin_Einzelquittung::run(std::unique_ptr<TOwnerInfo> possession, std::unique_ptr<TDoneTransfersList> transfers)
{
    using namespace PrintSelectEinzelquittungUnit;
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!possession || !db || UserAuthUnit::CurrentUserAuth().isDeniedFor(UserCanPrint, 0, true))
        return;
    personId = possession->holderId;
    // Read before the next line replaces the order, or the template of the previous run would be
    // lost.
    const int64_t preselection = printOrder ? printOrder->templateSolution.ds.id : 0;
    printOrder = std::make_unique<TPrintOrder>();
    TPrintOrder& order = *printOrder;
    const int64_t item = possession->itemId;
    order.dsKind = static_cast<uint8_t>(db->getClass(item));
    // A recorded action decides the mode; only when it is 0 is the mode derived from the owner
    // type.
    order.transferMode = static_cast<TransferModeType>(
        possession->action != 0 ? possession->action : UnitMorvek100::mapTransferKindCode(possession->ownerType));
    TValuesSampler* sampler = order.getSampler();
    sampler->mainId = item;
    // This reads the possession, so it has to come before adopt, where release() leaves the
    // pointer empty. On failure the message names the old document number, and no window opens.
    if (!TOwnerInfo::fillPlaceholders(*possession, sampler->sampleMode, sampler->values, sampler->ids)) {
        MsgDlgUnit::showError(LngUnit::mlStringByIdParam(textTable(), 20, possession->documentNumber).text);
        return;
    }
    order.adopt(possession.release());
    if (transfers)
        order.setTransfers(transfers.release(), true);
    // Gives the order a way to print itself, as the template editor's preview needs; the result
    // code is dropped here.
    order.printRoutine = [](TPrintOrder& o) { print(&o); };

    // Holder id 0 gives an empty name, which makes receiptChoice disable the choice.
    const QString holderName =
        personId != 0 ? UnitMorvek100::withNamesakeMark(personId, db->getValueW(personId, QByteArrayLiteral("n")))
                      : QString();
    const int result = PrintRunUnit::runSelection(order, {receiptChoice(holderName, order.transferMode, order.dsKind)},
                                                  preselection, true);
    if (result != 1)
        return;
    if (PrintRunUnit::reportMissingWordTemplate(order))
        return;
    // Both 10 and 11 end in the error message; only 9 leads to the follow-up.
    if (print(&order) == 9)
        PrintRunUnit::showAfterOutput(order);
    else
        platform::plainMessage(QStringLiteral("Err #54"));
}
