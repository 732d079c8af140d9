#include "printing/windows/PrintWindowsUnit.h"

#include "printing/windows/PrintSelectEinzelquittungUnit.h"
#include "printing/windows/PrintSelectHandoverProtocolUnit.h"
#include "printing/windows/ReceiptFilesUnit.h"
#include "store/HolderUnit.h"
#include "store/TransferUnit.h"

namespace PrintWindowsUnit {

void installPrintServices()
{
    static TPrintServices services;
    shell::setPrintServices(&services);
    // Deleting a person takes the person's receipt files with it; the page's other services stay as installed.
    static ReceiptFilesUnit::TReceiptPersonServices personServices(&pages::personServices());
    pages::setPersonServices(&personServices);
}

void TPrintServices::printSingleReceipt(std::unique_ptr<TOwnerInfo> possession,
                                        std::unique_ptr<TDoneTransfersList> transfers)
{
    PrintSelectEinzelquittungUnit::printSingleReceipt(std::move(possession), std::move(transfers));
}

void TPrintServices::printHandoverProtocol(int64_t personId, std::unique_ptr<TDoneTransfersList> transfers,
                                           bool holdingsOverview)
{
    PrintSelectHandoverProtocolUnit::printHandoverProtocol(personId, std::move(transfers), holdingsOverview);
}

} // namespace PrintWindowsUnit
