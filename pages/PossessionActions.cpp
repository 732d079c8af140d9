#include "pages/PossessionActions.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Dialogs.h"
#include "shell/PrintServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"

#include <QUuid>

namespace PossessionActions {

bool isDenied(TUserAuthIndex right, const TOwnerInfo& possession)
{
    return UserAuthUnit::CurrentUserAuth().isDeniedForHandover(right, possession.itemId, possession.cabinetId);
}

bool refusedAsReadOnly()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return true;
    if (db->state() == TMiniDB::StateNormal)
        return false;
    QString reason;
    db->getAccessStateText(reason);
    MsgDlgUnit::showError(reason);
    return true;
}

bool storeGuids(const TOwnerInfo& possession, QString& guid)
{
    guid.clear();
    if (!possession.guid.isEmpty() || refusedAsReadOnly())
        return false;
    return HolderUnit::getEntryGuid(possession.itemId, possession.entryText, guid);
}

void showReceipt(const TOwnerInfo& possession, const std::function<void()>& printNew)
{
    if (UnitMorvek100Win::openReceiptPdf(possession, false))
        return;
    if (MsgDlgUnit::askYesCancel(LngUnit::lngTextById(97) + QLatin1Char('\n') + UnitMorvek100::getText(153)) ==
        platform::drYes)
        printNew();
}

bool newReceiptWanted(const TOwnerInfo& possession)
{
    return UnitMorvek100Win::findReceiptPdfOfHolding(possession, false, false).isEmpty() ||
           MsgDlgUnit::askYesNo(LngUnit::lngTextById(90) + QLatin1Char('\n') + UnitMorvek100::getText(153)) ==
               platform::drYes;
}

void printReceiptOf(const TOwnerInfo& possession)
{
    auto transfers = std::make_unique<TDoneTransfersList>();
    transfers->addTransfer(possession.itemId, QUuid::fromString(possession.guid), QString());
    shell::printServices().printSingleReceipt(possession.clone(), std::move(transfers));
}

} // namespace PossessionActions
