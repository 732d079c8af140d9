#pragma once

#include "foundation/TypesUnit.h"
#include "printing/windows/PrintRunUnit.h"

#include <QString>
#include <cstdint>
#include <memory>

class TDoneTransfersList;
class TOwnerInfo;
class TPrintOrder;

// The receipt of one possession: after a handover, or for a possession chosen on a page.
class TSelWin_Einzelquittung
{
public:
    // The order takes over the possession and the transfers.
    void run(std::unique_ptr<TOwnerInfo> possession, std::unique_ptr<TDoneTransfersList> transfers);

    int64_t personId = 0;
    std::unique_ptr<TPrintOrder> printOrder;
};

namespace PrintSelectEinzelquittungUnit {

// The choice value of "print the receipt".
inline constexpr int ReceiptChoice = 20;

// The unit's texts: 10 "Schlüsselquittung", 15 "Quittung zur Ausgabe an", 16 "Quittung zur Rückgabe von",
// 17 "Schlüsselquittung für", 18 "%1-Quittung", 19 "%1-Quittung für" (%1 the word for the item's class), 20 a
// receipt that cannot be printed again as its handover was booked (%1 its number).
QString getText(int number);
// The one choice of the print window: named after the holder and worded by the handover's kind and the class of
// the item (a key receipt only for keys and key bunches), and only with a holder enabled; always checked.
PrintRunUnit::TChoice receiptChoice(const QString& holderName, TransferModeType kind, int itemClass);
void printSingleReceipt(std::unique_ptr<TOwnerInfo> possession, std::unique_ptr<TDoneTransfersList> transfers);
// The order's print routine: 9 when the receipt was output (then opened or signed), 10 when not or when the
// receipt is not chosen, 11 without an order.
int print(TPrintOrder* order);

} // namespace PrintSelectEinzelquittungUnit
