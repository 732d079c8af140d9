#pragma once

#include "foundation/TypesUnit.h"
#include "printing/windows/PrintRunUnit.h"

#include <QList>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TDoneTransfersList;
class TPrintOrder;

// The handover protocol of a person: what was handed over, or everything the person holds; from the persons
// page also one PDF for every listed person.
class TSelWin_HandoverProtocol
{
public:
    void run(int64_t person, std::unique_ptr<TDoneTransfersList> transfers, bool holdingsOverview);
    // The order's print routine: 9 the person's protocol was output, 7 the batch ran, 10 nothing was output,
    // 11 without an order.
    int print(TPrintOrder* order);
    bool printPerson(int64_t person, TPrintOrder* order, bool showWait, bool openAfter);
    void printListedPersons(TPrintOrder* order);
    // prefix + the person's number ("-" without one) + " " + name + ".pdf", both cleaned for a file name.
    static QString makePersonPdfName(int64_t person, const QString& prefix);

    int64_t personId = 0;
    std::unique_ptr<TPrintOrder> printOrder;
};

namespace PrintSelectHandoverProtocolUnit {

inline constexpr int ThisPersonChoice = 2;
inline constexpr int ListedPersonsChoice = 3;

// The selection kept for the run, so the last template preselects the next one.
TSelWin_HandoverProtocol& getSelWin();
void printHandoverProtocol(int64_t person, std::unique_ptr<TDoneTransfersList> transfers, bool holdingsOverview);

// "this person" (checked) and "every listed person", the latter only for an issue overview with persons listed.
QList<PrintRunUnit::TChoice> protocolChoices(const QString& personName, TransferModeType mode, int listedCount);

// The persons listed on the persons page in list order; empty without that page.
QList<int64_t> listedPersons();
// Tests list their own persons; an empty source restores the page's list.
void setListedPersonsSource(std::function<QList<int64_t>()> source);

// "name.pdf", "name (2).pdf", ...: the first that is not in used, which then holds it.
QString distinctFileName(const QString& path, QSet<QString>& used);

} // namespace PrintSelectHandoverProtocolUnit
