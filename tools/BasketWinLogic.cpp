/*
 * Works out the place and size of the basket window and carries out the bulk handover of its
 * marked rows. Placement is plain arithmetic on rectangles without touching a window. A handover
 * runs in a fixed sequence: rights, target and date are checked, the rows are settled with the
 * user, orders are built and examined, the batch is booked, and then booked rows leave the basket
 * and the chosen papers are printed. Each step relies on the ones before it, and the result tells
 * the caller how far it came.
 */
#include "tools/BasketWinLogic.h"

#include "foundation/BasicsUnit.h"
#include "foundation/ErrorUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "shell/PageServices.h"
#include "shell/PrintServices.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/HolderUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "tools/BasketTableUnit.h"
#include "tools/TableGridUnit.h"
#include "tools/ToolsUi.h"

#include <algorithm>

using ToolsUi::lngText;

namespace BasketWinUnit {

namespace {
// Free width beside the main window, in pixels, that must be exceeded before the basket is put
// there.
constexpr int PlacementMinimum = 600;
constexpr int BasketMaxWidth = 830;

bool markAllAsked(TTableGridMarks& marks, const TBasketTable& table)
{
    // Starts at 1 because row 0 is the header.
    marks.markAll(1, table.count() - 1);
    return true;
}

QString isoDate(YmdDate date)
{
    QString text;
    if (date > 0)
        ParamsUnit::ymdToIsoText(text, date);
    return text;
}

} // namespace

// ---------------------------------------------------------------- placement

TBasketPlacement placeBasket(const QRect& mainWindow, const QRect& workArea, int basketWidth, int basketHeight)
{
    // Tries in turn: right of the main window, left of it, moving the main window, making it
    // smaller, and at last lying over it. Moving and shrinking only change m and go round again,
    // so the first two cases then decide on the new rectangle.
    TBasketPlacement p;
    QRect m = mainWindow;
    int width = basketWidth;
    int left = 0;
    bool placed = false;
    // Ends at pass 3 at the latest: both branches that do not place the basket raise pass and are
    // closed to that pass.
    for (int pass = 1; !placed;) {
        const int leftFree = std::max(0, m.left() - workArea.left());
        // QRect::right() is the last pixel inside, one less than left + width, hence the added
        // ones.
        const int rightFree = std::max(0, workArea.right() + 1 - (m.right() + 1));
        if (rightFree > PlacementMinimum) {
            // In a work area 1920 wide with the main window at 0 and 1100 wide, 820 are free: the
            // basket becomes 810 wide and starts at 1101.
            width = std::min(rightFree - 10, BasketMaxWidth);
            left = m.right() + 1 + 1;
            placed = true;
        } else if (leftFree > PlacementMinimum) {
            width = std::min(leftFree, BasketMaxWidth);
            left = m.left() - width - 1;
            placed = true;
        } else if (leftFree + rightFree > PlacementMinimum && pass < 3) {
            // Moves the main window left until the widest basket fits beside it, but not past the
            // edge of the work area. At 400 with a width of 1100 in 1920, it goes to 0, as 1920 -
            // 1100 - 832 is negative; the next pass then finds 820 free on the right.
            m.moveLeft(std::max(workArea.right() + 1 - m.width() - (BasketMaxWidth + 2), workArea.left()));
            p.mainMoved = true;
            ++pass;
        } else if (pass == 1 && m.width() > 1350 && workArea.width() > 1950) {
            const int w = 1350;
            const int h = std::min(1130, workArea.height());
            // Centres main window and basket as a pair. A work area of 2560 by 1400 puts the main
            // window at 190, 135 with a size of 1350 by 1130; the next pass places the basket at
            // 1541 with its full 830.
            m = QRect(workArea.left() + (workArea.width() - BasketMaxWidth - w) / 2,
                      workArea.top() + std::max(0, (workArea.height() - h) / 2), w, h);
            p.mainMoved = p.mainRestored = true;
            ++pass;
        } else {
            // No room beside it: the basket keeps its width and covers the main window, ending 12
            // pixels before its right edge.
            left = m.left() + m.width() - width - 12;
            placed = true;
        }
    }
    p.mainWindow = m;
    p.basket = QRect(left, m.top() + 60, width, basketHeight);
    return p;
}

int neededHeight(int topPanel, int gridRows, int bottomPanels)
{
    // The grid gets room for at least 6 and at most 20 rows of 24 pixels; further rows have to be
    // scrolled to. With 3 rows and panels of 100 and 80 this gives 100 + 144 + 80 + 40 = 364.
    return topPanel + std::clamp(gridRows, 6, 20) * 24 + bottomPanels + 40;
}

QRect grownBounds(const QRect& window, int neededWidth, int neededHeight, const QRect& workArea)
{
    // Wider than its placed width the window would cover the main window's list and search field beside it: what
    // does not fit ends in "…", and the window's own button makes it wider on request.
    int most = BasketMaxWidth;
    if (workArea.isValid())
        most = std::min(most, workArea.width());
    // Only ever grows: a window the user made wider or higher than needed keeps that size.
    const int width = std::max(window.width(), std::min(neededWidth, most));
    QRect bounds(window.topLeft(), QSize(width, std::max(window.height(), neededHeight)));
    // A window at 1200 and 700 wide that needs 900 gets 830; in a work area 1920 wide it would
    // stick out, so it moves to 1090. The left edge of the area wins if both cannot be kept.
    if (workArea.isValid() && bounds.right() > workArea.right())
        bounds.moveLeft(std::max(workArea.left(), workArea.right() + 1 - bounds.width()));
    return bounds;
}

// Hands out the owning pointer itself, so that callers can replace or empty the list. It is null
// until something is stored.
std::unique_ptr<TDoneTransfersList>& MemorizedReturns()
{
    static std::unique_ptr<TDoneTransfersList> list;
    return list;
}

// ---------------------------------------------------------------- the bulk handover

namespace {
// After a refusal of the cabinets some rows name: how the user goes on.
QString deniedCabinetsWayOn(const TTransferOrderList& orders, TransferModeType kind)
{
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    const TUserAuthIndex right = TransferUnit::rightForTransfer(kind);
    bool otherCabinet = false;
    // One row whose cabinet is not allowed, though its key is not denied as such, is enough to
    // suggest assigning another cabinet.
    for (int32_t i = 0; i < orders.count() && !otherCabinet; ++i)
        if (const TTransferOrder* order = orders.at(i); order && !auth.isAllowedFor(right, order->cabinetId))
            otherCabinet = !auth.isDeniedForHandover(right, order->itemId, 0, true);
    // Said where the cabinet chosen can be changed in the basket itself, else who can book them.
    return otherCabinet ? LngUnit::translateGerman("Markieren Sie diese Zeilen und weisen Sie ihnen mit \"%1\" einen "
                                                   "Schrank zu, für den Sie Übergaben buchen dürfen.")
                              .replace(QStringLiteral("%1"), LngUnit::translateGerman("Entnahme-Schrank zuweisen"))
                        : LngUnit::translateGerman("Diese Schlüssel hängen in keinem Schrank, für den Sie Übergaben "
                                                   "buchen dürfen: übergeben kann sie, wer das Recht für ihren "
                                                   "Schrank hat.");
}
} // namespace

bool TBasketHandover::refuse(THandoverResult& result, int textId, const QString& detail)
{
    result.outcome = THandoverResult::Refused;
    result.refusal = textId;
    // Text 0 marks the refusal without a box, for a caller that shows its own message.
    if (textId != 0)
        MsgDlgUnit::showError(lngText(textId) + detail);
    return false;
}

bool TBasketHandover::isRefusedByRights(bool quiet)
{
    return UserAuthUnit::CurrentUserAuth().isDeniedFor(UserCanKeyIssue, 0, quiet);
}

bool TBasketHandover::offersMode(int mode)
{
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    // A return is judged by the right to take keys back too, for the cabinets of the rows when it is applied.
    return auth.offers(UserCanKeyIssue, isRefusedByRights) &&
           (mode != bmReturn || auth.offersFor(UserAuthUnit::rightOfTransferKind(tmReturn), 0));
}

bool TBasketHandover::offersReturnOf(const std::vector<int64_t>& items)
{
    return UserAuthUnit::CurrentUserAuth().offers(UserCanKeyIssue,
                                                  [&](bool quiet) { return refusesReturnOf(items, quiet); });
}

bool TBasketHandover::refusesReturnOf(const std::vector<int64_t>& items, bool quiet)
{
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    const TUserAuthIndex right = UserAuthUnit::rightOfTransferKind(tmReturn);
    if (isRefusedByRights(quiet) || auth.isDeniedFor(right, 0, quiet))
        return true;
    // Each row goes back into a cabinet of its key, which the user may change to another of them in the basket:
    // keys kept only in cabinets not his could be put in but never returned.
    for (int64_t item : items)
        if (!auth.isDeniedForHandover(right, item, 0, true))
            return false;
    // Reached when each item is denied. Asking again for the first one, now with the caller's
    // quiet, gives at most one message instead of one per key. An empty list is not refused.
    return !items.empty() && auth.isDeniedForHandover(right, items.front(), 0, quiet);
}

THandoverResult TBasketHandover::apply(const THandoverRequest& request)
{
    THandoverResult result;
    TMiniDB* db = UnitMorvek100::openMainDB();
    // These early returns leave the result as it was made: the handover has not begun, so it is
    // not reported as refused.
    if (!db || !m_table.hasAnyItems() || !UnitMorvek100Win::canRunMenuCommand() || UnitMorvek100Win::checkEditPending())
        return result;
    if (auto* transfer = dynamic_cast<shell::TransferPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer)))
        if (transfer->isTransferPending(true))
            return result;
    platform::processMessagesGuarded();
    // The data is brought up to date before the first check, so that rights, target and rows are
    // judged on what other workstations have saved.
    UnitMorvek100Win::reloadDBIfChanged();

    // From here on a plain return means refused; only the booking itself changes the outcome.
    result.outcome = THandoverResult::Refused;
    if (isRefusedByRights(false))
        return result;

    const int mode = request.mode;
    const bool issuing = mode == bmToPerson || mode == bmToBunch;
    THolder target{UnitMorvek100::owUnknown, request.targetId};
    if (issuing && target.id == 0) {
        // A reason the caller already has for the missing target is shown instead of the general
        // text; refuse gets 0 so that only one box appears.
        if (request.targetRefusal.isEmpty()) {
            refuse(result, 229);
        } else {
            refuse(result, 0);
            MsgDlgUnit::showError(request.targetRefusal);
        }
        return result;
    }
    if (target.id != 0) {
        if (!db->isActive(target.id)) {
            refuse(result, 49);
            return result;
        }
        const int targetClass = db->getClass(target.id);
        if (targetClass == RecordClass::Person)
            target.kind = UnitMorvek100::owAPerson;
        else if (targetClass == RecordClass::Bunch)
            target.kind = UnitMorvek100::owBunch;
        else
            return result;
    } else if (mode == bmReturn) {
        // A return names no target of its own: the storage takes the keys, each order keeping its
        // cabinet.
        target.kind = UnitMorvek100::owStandardStorage;
    }

    // Only the date counts here; a time typed after it is read separately further down.
    const YmdDate date = TBasketTable::parseDeadline(request.dateText.trimmed());
    if (date == 0) {
        refuse(result, 230);
        return result;
    }

    // Which rows: asked until settled, on the data as other workstations left it.
    for (;;) {
        // Repeated in each round, because the data may have changed while a question was open.
        UnitMorvek100Win::reloadDBIfChanged();
        TBasketStatisticsRec marked, unmarked;
        const std::unique_ptr<TIntegerList> rows = m_marks.getMarkedRows(m_currentRow);
        m_table.makeStatistics(rows.get(), marked, unmarked);
        if (marked.rows == 0) {
            if (MsgDlgUnit::askCustomButtons(lngText(231), lngText(237), {}, {}, true) != 1) {
                result.refusal = 231;
                return result;
            }
            // Going round again instead of going on puts the newly marked rows through all the
            // checks below.
            markAllAsked(m_marks, m_table);
            continue;
        }
        if (mode == bmToBunch && marked.bunches > 0) {
            refuse(result, 238);
            return result;
        }
        // Issuing needs keys not held by a person, returning needs held ones. One of each among
        // the marked rows gives issued 1 and notIssued 1, so the mixture is refused either way.
        if (issuing && marked.issued > 0) {
            refuse(result, 243);
            return result;
        }
        if (mode == bmReturn && marked.notIssued > 0) {
            refuse(result, 249);
            return result;
        }
        if (marked.others > 0) {
            refuse(result, 234);
            return result;
        }
        if (request.printSingle && marked.rows > 1) {
            refuse(result, 272);
            return result;
        }
        // Keys left unmarked may have been forgotten: answer 1 goes on with the marked rows, 2
        // takes all rows and checks again, anything else stops.
        if (unmarked.keys + unmarked.bunches > 0) {
            const int answer = MsgDlgUnit::askCustomButtons(
                lngText(235), LngUnit::textForCount(marked.rows, LngUnit::lngTextById(236), "Nur die %1 markierte"),
                lngText(237), {}, true);
            if (answer == 2) {
                markAllAsked(m_marks, m_table);
                continue;
            }
            if (answer != 1) {
                result.refusal = 235;
                return result;
            }
        }
        break;
    }

    TTransferOrderList orders;
    {
        // Read anew, since the marks may have been changed in the loop above.
        const std::unique_ptr<TIntegerList> rows = m_marks.getMarkedRows(m_currentRow);
        const int status = BasketTableUnit::fillTransferOrders(&m_table, &orders, rows.get(), result.failedRow);
        if (status != rOk) {
            result.refusal = 228;
            MsgDlgUnit::showError(LngUnit::lngTextByIdParam(228, QString::number(result.failedRow)) +
                                  QLatin1Char('\n') + ErrorUnit::getResultText(status));
            return result;
        }
    }

    const int64_t commonSource = orders.commonSource();
    // An overview of returns is made out to one holder, so it needs a source shared by all orders.
    if (mode == bmReturn && request.printOverview && commonSource == 0) {
        refuse(result, 255);
        return result;
    }

    const TransferModeType kind = mode == bmReturn ? tmReturn : tmIssue;
    // Logged with its time as a single handover is: the time typed after the date, else, for a handover of today,
    // the time it is booked.
    YmdDate typedDate = 0;
    QString dateTimeText;
    TransferUnit::parseDateTimeText(request.dateText.trimmed(), typedDate, dateTimeText);
    // "5.3.2024 14:30" keeps its own time and today's date alone gets the present one; another day
    // without a time stays without.
    if (dateTimeText.isEmpty() && date == ParamsUnit::todayYmd())
        dateTimeText = BasicsUnit::toUnicode(LogFilesUnit::nowText());
    // Completes the orders: those for an issue had no destination until now, and the checks below
    // look at the finished orders.
    orders.setAll(kind, target, date, dateTimeText);

    QString names;
    orders.cabinetsDeniedText(names, kind);
    if (!names.isEmpty()) {
        refuse(result, 240, names + QStringLiteral("\r\r") + deniedCabinetsWayOn(orders, kind));
        return result;
    }
    orders.itemsWithoutCabinetText(names);
    if (!names.isEmpty()) {
        // Tells the window to offer the assignment of a cabinet, which is what these rows lack.
        result.showCabinetPanel = true;
        {
            refuse(result, 239, names);
            return result;
        }
    }
    // Short stock is a question and not a refusal: the user may go on. The same holds for
    // duplicate copies below, and neither is asked for a return.
    if (issuing) {
        orders.itemsShortOfStockText(names);
        if (!names.isEmpty() && MsgDlgUnit::askCustomButtons(lngText(226) + names, lngText(227), {}, {}, true) != 1) {
            result.refusal = 226;
            return result;
        }
    }
    if (!orders.validateTexts())
        return result;
    if (issuing) {
        orders.duplicateCopiesText(names);
        if (!names.isEmpty() && MsgDlgUnit::askCustomButtons(lngText(246) + names, lngText(247), {}, {}, true) != 1) {
            result.refusal = 246;
            return result;
        }
        if (const int64_t blocking = orders.commonLinkedRecord(target.id); blocking != 0) {
            UnitMorvek100Win::showLinkedRecordsError(*db, blocking);
            return result;
        }
    }

    platform::processMessagesGuarded();
    // kind is tmIssue for every mode but a return, so without this stop browsing would be booked
    // as an issue.
    if (mode == bmBrowse) {
        MsgDlgUnit::showError(QStringLiteral("Transfers type undefined"));
        return result;
    }
    auto done = std::make_unique<TDoneTransfersList>();
    int32_t failedIndex = -1;
    TTransferBatchResult batch;
    // The batch can end partway: done then holds what was booked before the failure, and
    // everything below goes by done and not by allBooked.
    const bool allBooked = orders.executeAll(failedIndex, done.get(), &batch);
    // Rows not booked stay with the holder and prints chosen for them, as the box about them says.
    result.outcome = allBooked ? THandoverResult::Executed : THandoverResult::Refused;
    result.executedCount = done->count();
    // The store has told why the batch was refused, naming the button pressed; a box of our own saying that nothing
    // was booked would be a second answer to the one press. Only rows booked before the refusal are news.
    if (!allBooked && batch.bookedCount > 0 && failedIndex >= 0 && orders.at(failedIndex)) {
        result.refusal = 244;
        result.failedRow = orders.at(failedIndex)->referenceNumber;
        MsgDlgUnit::showError(LngUnit::lngTextByIdParam(244, QString::number(result.failedRow)));
    }

    UnitMorvek100Win::refreshAllPages(true);
    TItemList items;
    done->collectItemIds(items);
    UnitMorvek100Win::warnBelowMinimumStock(QList<int64_t>(items.ids().begin(), items.ids().end()));

    // The reference numbers are basket row numbers and fit only while no row has moved, so these
    // rows are deleted before dropGonePossessions shifts the others.
    done->collectReferenceNumbers(result.executedRows);
    // With nothing booked the rows stand as they were: their marks stay for the next press.
    if (done->count() > 0) {
        // Marks go by row number and would point to other rows after the deletion.
        m_marks.reset();
        m_table.deleteRows(&result.executedRows);
        if (m_table.count() < 2)
            m_table.getRow(1);
    }
    // A possession another workstation booked meanwhile was refused above: its row is not kept to be offered again.
    if (m_table.dropGonePossessions() > 0)
        m_marks.reset();

    if (mode == bmReturn && done->count() > 0) {
        // Copies are stored because done itself is handed to the printing below. They replace the
        // returns remembered before; an issue leaves those alone.
        auto copies = std::make_unique<TDoneTransfersList>();
        copies->addCopiesOf(*done);
        MemorizedReturns() = std::move(copies);
    }

    const bool anyBooked = done->count() > 0;
    if (request.printOverview && anyBooked) {
        // The protocol is made out to the receiver of an issue or the common holder of a return,
        // and only if that is a person; a bunch gets none.
        const int64_t person = issuing ? target.id : commonSource;
        if (person != 0 && db->getClass(person) == RecordClass::Person)
            shell::printServices().printHandoverProtocol(person, std::move(done), request.overviewForAll);
    }
    // done is null here if the protocol above has taken the list, hence the test of the pointer
    // before its count.
    if (request.printSingle && done && done->count() > 0) {
        // More than one marked row was refused earlier for a single receipt, so the first entry is
        // the only one. It is a reference into done: its values must be copied before the list is
        // moved away below.
        const TDoneTransfer& first = *done->at(0);
        auto receipt = std::make_unique<TOwnerInfo>();
        receipt->itemId = first.itemId;
        receipt->action = kind;
        receipt->cabinetId = first.cabinetId;
        receipt->quantity = QString::number(first.count);
        receipt->date = isoDate(kind == tmReturn ? first.returnDate : first.date);
        receipt->deadline = isoDate(first.deadline);
        receipt->remark = first.remark;
        receipt->documentNumber = first.documentNumber;
        receipt->copyId = first.copyId;
        shell::printServices().printSingleReceipt(std::move(receipt), std::move(done));
    }
    return result;
}

} // namespace BasketWinUnit
