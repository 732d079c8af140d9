/*
 * Takes a loaded grid of text cells into the data store row by row, or in a check tests the same
 * rows without writing them. runTable tests options and rights, takes write access and the locks,
 * and works out which columns make up one pass; processImportRow then handles one row per pass. A
 * pass reads the cells into search items and virtual values per record class, asks what can refuse
 * the row, and then finds or makes records, writes fields and books the handover. TRowContext
 * carries what the passes share: search index, report, write ticket and the movements a check
 * remembers. TImportTable keeps the cells with the captions in row 0, the field of each column,
 * and the marks that tell which cells and rows were dealt with.
 */
#include "exchange/ImportRules.h"

#include "exchange/ExcelUnit.h"
#include "exchange/SheetUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TypesUnit.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "platform/WaitPanel.h"
#include "store/HistoryUnit.h"
#include "store/HolderUnit.h"
#include "store/ItemLockUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/TransferUnit.h"
#include "store/UniquePiecesUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/EventLogs.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <algorithm>
#include <QHash>
#include <map>

namespace ImportUnit {

namespace {

using ImportJournalUnit::TSeekIndex;
// Virtual handover values are gathered under this class number, so a non-empty
// ctx.values[KindTransfer] is the sign that a pass has handover columns.
constexpr int KindTransfer = 15;
// Fields of this class number have no records of their own; seekClassOf leads them to the class
// picked in renameClass.
constexpr int KindRename = 65;
constexpr int KindLockingFunctions = 68;
// When a column with this field is assigned, an empty return date in a return row is an error;
// otherwise the issue date may take its place.
constexpr int ReturnDateFieldId = 182;

const TMLStringList* textTable()
{
    // Built at the first call and kept for the rest of the program. The numbers are what callers
    // pass to getText, so they may have gaps, but a number must stay with its text.
    static const TMLStringList* list = [] {
        TMLStringList* l = LngUnit::newMLStringList(langGerman);
        const auto add = [l](int n, const char* text) { LngUnit::mlAddString(l, QString::fromUtf8(text), n); };
        add(0, "ImportUnit");
        add(2, "Die Datei wurde verarbeitet.");
        add(3, "Bitte vergleichen Sie den Import mit Ihren Unterlagen#13#auf Vollständigkeit und Richtigkeit.");
        add(4, "Falls Ihnen Abweichungen auffallen, senden Sie Ihre Datei bitte#13#an Velmo, um den Import "
               "angleichen zu können.");
        add(5, "Es wurde bereits eine Datei geladen (siehe Tabelle).#13#Möchten Sie eine andere Datei laden?");
        add(6, "(ignorieren)");
        add(7, "(undefiniert)");
        add(8, "(ab hier wiederholen bis Ende)");
        add(9, "Import-Konfiguration");
        add(10, "Kein oder fehlerhaftes Datum.");
        add(16, "Schlüssel nicht gefunden.");
        add(19, "Schließanlage \"%1\" unbekannt.#13#Aktivieren Sie im Menü Optionen: Schließanlagen erzeugen");
        add(20, "Gebäude \"%1\" unbekannt");
        add(22, "Fehler in Zeile %1");
        add(23, "%1 kann nicht angelegt werden.");
        add(24, "Es wurden noch keine Felder spezifiziert.");
        add(25, "Umbenennung");
        add(26, "Daten laden?");
        add(27, "Bitte wählen Sie eine Datensatzart.");
        add(28, "In %1 Zeilen ist keine Person angegeben.");
        add(29, "In %1 Zeilen ist kein Datum angegeben.");
        add(30, "Die Angabe des Schlüsselschranks fehlt");
        add(31, "Zu viele Angaben");
        add(32, "Schließfunktionen");
        add(33, "Keine Berechtigung für die Übergabe des Schlüssels \"%1\".");
        add(34, "Die Übergabe des Schlüssels \"%1\" wurde abgelehnt.");
        add(35, "Keine Berechtigung für diesen Import.");
        add(36, "Der Import wurde abgebrochen.");
        add(37, "Der Bestand des Schlüssels \"%1\" reicht für diese Übergabe nicht.");
        add(38, "Der Schlüssel \"%1\" ist bei diesem Inhaber nicht ausgegeben.");
        add(39, "Der Bestand des Schlüssels \"%1\" würde die Gesamtanzahl übersteigen.");
        // %1 is the count of rows taken and %2 the first row not taken. runTable fills %2 itself
        // after the count has been put in, so both must stay in the wording.
        add(40, "Die %1 Zeilen vor Zeile %2 wurden übernommen (grün markiert), ab Zeile %2 nichts.");
        return l;
    }();
    return list;
}

// Message boxes get a carriage return as line break; the error log goes through oneLogLine
// instead.
QString withBreaks(QString text)
{
    return LngUnit::withLineBreaks(text, LngUnit::LineBreak::Cr);
}

// A line of the error log: each break of the text, stored or already made, becomes a space.
QString oneLogLine(const QString& text)
{
    return LngUnit::withLineBreaks(text, LngUnit::LineBreak::Lf).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// ---------------------------------------------------------------- messages of a run

// Quiet runs never wait for the user: what a box would say goes to the error log, and a question is Cancel.
void tell(const TImportOptions& o, const QString& text)
{
    if (o.quiet)
        UnitMorvek100::appendErrorLogLine(oneLogLine(text), {});
    else
        MsgDlgUnit::showError(text);
}

// True lets a check go on past a refused row. Since a quiet run answers false, an unattended check
// ends at its first refused row.
bool askGoOn(const TImportOptions& o, const QString& text)
{
    if (o.quiet) {
        tell(o, text);
        return false;
    }
    return MsgDlgUnit::askOkCancel(text) == platform::drOk;
}

// The row is the table's own index. Captions take row 0, so the first line of a loaded sheet is
// reported as row 1.
QString rowError(int row, const QString& text)
{
    return getTextWithParam(22, QString::number(row)) + QLatin1Char('\n') + text;
}

// Compares without regard to case and returns the lowest matching number from 1 to 500, or 0 for
// none. The name is compared as it stands, so the caller keeps empty cells away from it.
int32_t findLockingSystemByName(const QString& name)
{
    const QString upper = name.toUpper();
    for (int32_t n = 1; n <= 500; ++n)
        if (UnitMorvek100::getLockingSystemName(n).toUpper() == upper)
            return n;
    return 0;
}

QString cut(const QString& text, int length)
{
    return text.size() > length ? text.left(length) : text;
}

// ---------------------------------------------------------------- one row pass

struct TRowContext
{
    // The context only borrows these five; runTable or its caller owns them and outlives it.
    TImportTable& table;
    const TImportOptions& options;
    TImportReport& report;
    TMiniDB& db;
    TSeekIndex& index;
    // 0 in a check, which has given its write access back before the first row.
    int32_t ticket = 0;
    // Decides whether a return row without a return date is refused or takes its issue date
    // instead.
    bool returnDateAssigned = false;
    int row = 0;
    std::vector<int> columns; // the columns of this pass
    // Values of virtual fields, by class number and then field name. They are emptied before each
    // pass, so nothing of one row or repeat leaks into the next.
    std::array<QHash<QString, QString>, 256> values;
    // A check's pieces moved by the rows it passed: out of stock by key, and held by key and holder.
    std::map<int64_t, int32_t> stockMoved;
    // The text half of the pair comes from simulatedHolder, so a person or bunch that does not
    // exist yet can be followed too.
    std::map<std::pair<int64_t, QString>, int32_t> heldMoved;
    int firstGroupColumn = -1; // with a repeat group, where the group's columns begin
    // The right the run writes under; what it makes on its way (a locking system a row names) is made under it.
    TUserAuthIndex right = UserCanEditSystems;
};

// Tells which search item a column feeds. The rename class is asked first, so it wins over a
// reference class; a reference field feeds the record it refers to, and any other field its own
// class. The result is used as an index into the items array.
int seekClassOf(const TField& field, const TRowContext& ctx)
{
    if (field.classNo == KindRename && ctx.options.renameClass != 0)
        return ctx.options.renameClass;
    return field.refClass != 0 ? field.refClass : field.classNo;
}

// The name shown in a refusal: the stored name of the key found, else of the bunch found, else the
// text typed in the row. A row that names its key by an id alone can thus still be told by name.
QString keyName(const TRowContext& ctx, const TSeekItemsArray& items)
{
    const int64_t key =
        items[RecordClass::Key].foundId != 0 ? items[RecordClass::Key].foundId : items[RecordClass::Bunch].foundId;
    if (key != 0)
        return QString::fromUtf8(ctx.db.getCachedName(key));
    return items[RecordClass::Key].name.isEmpty() ? items[RecordClass::Bunch].name : items[RecordClass::Key].name;
}

// Hangs the row's key into the row's cabinet and stores hook, quantity and maximum there. Errors
// come back through err; a check leaves before the first write.
void importCabinetHooks(QString& err, const QHash<QString, QString>& values, TSeekItemsArray& items, TRowContext& ctx)
{
    const QString hook = values.value(QStringLiteral("Hook"));
    const QString qty = values.value(QStringLiteral("CabQty"));
    const QString max = values.value(QStringLiteral("CabMax"));
    const int64_t key = items[RecordClass::Key].foundId;
    if (key == 0)
        return;
    int64_t cabinet = 0;
    if (ImportJournalUnit::hasIdentity(items[RecordClass::Cabinet]))
        cabinet = ctx.index.findSeekItem(items[RecordClass::Cabinet]);
    // The three values belong to the link between a key and a cabinet, so without a cabinet there
    // is nowhere to keep them.
    if (cabinet == 0 && (!hook.isEmpty() || !qty.isEmpty() || !max.isEmpty())) {
        err = getText(30);
        return;
    }
    if (ctx.options.checkOnly)
        return;
    if (cabinet != 0) {
        // The link comes first because the attributes below are stored on it.
        ctx.db.link(key, cabinet, RecordClass::Key, RecordClass::Cabinet);
        bool ok = false;
        if (!hook.isEmpty())
            ctx.db.setLinkAttribute(key, cabinet, QByteArrayLiteral("po"), hook.toUtf8());
        // Only a whole number from 0 up is stored. An empty or unreadable cell leaves the
        // attribute as it was.
        if (const int n = qty.toInt(&ok); ok && n >= 0)
            ctx.db.setLinkAttribute(key, cabinet, QByteArrayLiteral("ct"), QByteArray::number(n));
        // "5" stores 5 and "*" stores an empty value; "-1", other text or an empty cell changes
        // nothing.
        if (const int n = max.toInt(&ok); ok && n >= 0)
            ctx.db.setLinkAttribute(key, cabinet, QByteArrayLiteral("tl"), QByteArray::number(n));
        else if (max == QLatin1String("*"))
            ctx.db.setLinkAttribute(key, cabinet, QByteArrayLiteral("tl"), {});
    }
    const QString emboss = values.value(QStringLiteral("keyemboss"));
    if (!emboss.isEmpty()) {
        // The piece is looked up by its embossing or made under the key. It gets the row's cabinet
        // only while it has none, so an import does not move a piece that already has its place.
        const int64_t piece = UniquePiecesUnit::findOrCreatePiece(key, emboss, UserCanEditKeys);
        int64_t pieceCabinet = 0;
        QString position;
        if (piece != 0 && cabinet != 0 &&
            (!UniquePiecesUnit::getPieceCabinet(piece, pieceCabinet, position) || pieceCabinet == 0))
            UniquePiecesUnit::setPieceCabinet(piece, cabinet, hook, UserCanEditKeys);
    }
}

// None stands both for a row without a type and for a wording that was not recognised; the caller
// tells the two apart by whether the cell was empty.
enum class TTransferType
{
    None,
    Issue,
    Return,
    Defect,
    Loss
};

// Looks for parts of words in the upper-cased text, so "Verlust" and "verloren" both give Loss.
// The order of the tests decides when a text fits several kinds: "returned broken" contains RETURN
// as well as BROKE and becomes Defect, because defects are asked before returns.
TTransferType transferTypeOf(const QString& text)
{
    const QString upper = text.toUpper();
    const auto has = [&](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (upper.contains(QString::fromUtf8(w)))
                return true;
        return false;
    };
    if (has({"VERL", "LOST"}))
        return TTransferType::Loss;
    if (has({"DEFE", "BROKE"}))
        return TTransferType::Defect;
    if (has({"RÜCK", "RETURN", "RESTITU", "RETO"}))
        return TTransferType::Return;
    if (has({"AUSG", "ISSU", "DISTRIB"}))
        return TTransferType::Issue;
    return TTransferType::None;
}

// The orders a handover row stands for: an issue, a return or loss, and after a return of a defect key its
// defect.
struct TTransferStep
{
    // Passed on to the order and used to pick the right asked for and the way stock and holding
    // move.
    TransferModeType kind;
    THolder source;
    THolder destination;
    YmdDate date;
    // Handed to the order as it is: 1 for a return, -1 for an issue, a loss or a defect.
    int32_t factor;
    QString remark;
    // ISO date of the issue that a return or loss closes. Empty when the row gives no issue date,
    // and for issue and defect steps.
    QString entryDate;
};

// What planTransferRow decides and bookTransferPlan carries out. Between the two the row's records
// are made, which is why the plan may name a holder that has no id yet.
struct TTransferPlan
{
    // The key or bunch that changes hands; 0 means there is nothing to book.
    int64_t object = 0;
    THolder holder; // id 0 while the row's person or bunch is still to be made
    // The class of the holder, by which booking finds the item whose id was filled in after
    // planning.
    int holderClass = 0;
    int32_t quantity = 1;
    YmdDate deadline = 0;
    int64_t place = 0; // the cabinet that takes the place of the standard storage
    std::vector<TTransferStep> steps;
};

// A record the row names that exists, or that the import makes before the handover is booked.
bool willExist(const TSeekItemRec& item)
{
    // A record can only be made from a name, so an item that gives nothing but an unknown id does
    // not count as existing.
    return item.foundId != 0 || (!item.name.isEmpty() && ImportJournalUnit::canCreateClass()[item.recordClass]);
}

// The holding a return or loss takes back: the entry a booking of it would reduce.
const TOwnerInfo* heldEntry(const TOwnersInfoList& list, const THolder& holder, const QString& entryDate)
{
    // A holder still to be made cannot hold anything yet.
    if (holder.id == 0)
        return nullptr;
    return list.findByKey(HolderUnit::entryKeyOf(holder), entryDate, {});
}

// What a check remembers of the rows it passed, so a later row is tested as if they had been booked.
QString simulatedHolder(const TTransferPlan& plan, const TSeekItemsArray& items)
{
    // Known holders use the key of their stored entries; new ones use class number and typed name.
    // Two rows that spell the same new person alike therefore share one count.
    if (plan.holder.id != 0)
        return HolderUnit::entryKeyOf(plan.holder);
    return QString::number(plan.holderClass) + QLatin1Char(':') + items[static_cast<size_t>(plan.holderClass)].name;
}

// Reads a handover row into its orders and tests them against the stock and the holdings, before anything of
// the row is made or booked: a row whose key is not there, whose issue takes more than the stock, or whose
// return or loss takes back what the holder does not hold, is refused as a whole. A check tests each row as
// if the rows it passed before had been booked.
void planTransferRow(QString& err, const QHash<QString, QString>& values, TSeekItemsArray& items, TRowContext& ctx,
                     TTransferPlan& plan)
{
    using namespace UnitMorvek100;
    // Reading stores each virtual handover cell here, empty ones too, so an empty map means the
    // pass has no such column at all.
    if (values.isEmpty())
        return;
    const bool check = ctx.options.checkOnly;
    // An empty cell leaves the quantity at 1; "0", "-2" or "two" refuses the row.
    if (const QString t = values.value(QStringLiteral("transcnt")); !t.isEmpty()) {
        bool ok = false;
        plan.quantity = t.toInt(&ok);
        if (!ok || plan.quantity < 1) {
            err = UnitMorvek100::getText(138);
            return;
        }
    }
    // Called for its effect on the items: a match is left in foundId, which the tests below read.
    for (int c : {RecordClass::Key, RecordClass::Person, RecordClass::Bunch})
        if (ImportJournalUnit::hasIdentity(items[static_cast<size_t>(c)]))
            ctx.index.findSeekItem(items[static_cast<size_t>(c)]);
    // Keys are never made by a handover: one booked onto a key made for it leaves stock nobody has.
    if (ImportJournalUnit::hasIdentity(items[RecordClass::Key]) && items[RecordClass::Key].foundId == 0) {
        err = getText(16);
        return;
    }
    const int64_t key = items[RecordClass::Key].foundId;
    const bool person = willExist(items[RecordClass::Person]);
    const bool bunch = willExist(items[RecordClass::Bunch]);
    // A handover needs exactly two of the three: key and person, key and bunch, or bunch and
    // person. With all three it would be unclear what goes to whom.
    const bool tooMany = key != 0 && person && bunch;
    if (!tooMany && key != 0 && person) {
        plan.object = key;
        plan.holder = {owAPerson, items[RecordClass::Person].foundId};
        plan.holderClass = RecordClass::Person;
    } else if (!tooMany && key != 0 && bunch) {
        plan.object = key;
        plan.holder = {owBunch, items[RecordClass::Bunch].foundId};
        plan.holderClass = RecordClass::Bunch;
    } else if (!tooMany && key == 0 && person && bunch) {
        // The bunch is the thing handed over here, so it must exist already. As the receiver of a
        // key, in the branch above, it may still be made.
        if (items[RecordClass::Bunch].foundId == 0) {
            err = getText(16);
            return;
        }
        plan.object = items[RecordClass::Bunch].foundId;
        plan.holder = {owAPerson, items[RecordClass::Person].foundId};
        plan.holderClass = RecordClass::Person;
    }
    if (plan.object == 0) {
        // Without an object an import books no handover for the row and goes on; a check goes
        // further to tell the reason.
        if (!check)
            return;
        // Only counted, not refused here: runTable tells the number once at the end.
        if (items[RecordClass::Person].foundId == 0 && items[RecordClass::Person].name.isEmpty() &&
            items[RecordClass::Bunch].name.isEmpty())
            ++ctx.report.rowsWithoutPerson;
        // A typed name or a database id counts as naming a key or bunch, even where nothing was
        // found for it.
        const bool keyOrBunch = key != 0 || items[RecordClass::Bunch].foundId != 0 ||
                                !items[RecordClass::Key].name.isEmpty() || !items[RecordClass::Bunch].name.isEmpty() ||
                                items[RecordClass::Key].dbId > 0;
        if (!keyOrBunch) {
            err = getText(16);
            return;
        }
        if (tooMany) {
            err = getText(31);
            return;
        }
    }

    // An empty cell gives 0 and passes. Text that yields no date sets err with that text in
    // brackets and returns false, so the two cases stay apart although both leave the date at 0.
    const auto dateOf = [&](const QString& name, YmdDate& date) {
        const QString t = values.value(name);
        date = t.isEmpty() ? 0 : parseImportDate(t);
        if (!t.isEmpty() && date == 0) {
            err = getText(10) + QStringLiteral(" (") + t + QLatin1Char(')');
            return false;
        }
        return true;
    };
    YmdDate backDate = 0, issueDate = 0;
    if (!dateOf(QStringLiteral("backdate"), backDate) || !dateOf(QStringLiteral("deadline"), plan.deadline))
        return;
    QString issueText = values.value(QStringLiteral("transdate"));
    // With this option a row without an issue date is booked on one fixed day. That works for
    // issues alone: if the row has a return date, the missing issue date is refused.
    if (issueText.isEmpty() && ctx.options.fictitiousDate2000) {
        if (backDate != 0) {
            err = getText(10) + QStringLiteral(" ()");
            return;
        }
        issueText = QStringLiteral("2000-01-01");
    }
    issueDate = issueText.isEmpty() ? 0 : parseImportDate(issueText);
    if (!issueText.isEmpty() && issueDate == 0) {
        err = getText(10) + QStringLiteral(" (") + issueText + QLatin1Char(')');
        return;
    }
    // With neither date there is nothing to book. The row is let through with its plan emptied,
    // and a check counts it for the message at the end of the run.
    if (issueDate == 0 && backDate == 0) {
        if (check)
            ++ctx.report.rowsWithoutDate;
        plan.object = 0;
        return;
    }
    // Both dates are corrected before they are compared with each other and turned into entry
    // dates.
    ParamsUnit::fixEarlyCentury(issueDate);
    ParamsUnit::fixEarlyCentury(backDate);

    TTransferType type = TTransferType::None;
    if (const QString t = values.value(QStringLiteral("transtype")); !t.isEmpty()) {
        type = transferTypeOf(t);
        if (type == TTransferType::None) {
            err = QStringLiteral("unknown Transfer Type");
            return;
        }
        // A return, defect or loss row often carries one date, the day it happened. If no return
        // date column is assigned, that day moves from issueDate to backDate and issueDate becomes
        // 0, so only the way back is planned. With such a column assigned, its empty cell is
        // refused instead.
        if ((type == TTransferType::Return || type == TTransferType::Defect || type == TTransferType::Loss) &&
            backDate == 0) {
            if (ctx.returnDateAssigned) {
                err = getText(10);
                return;
            }
            backDate = issueDate;
            issueDate = 0;
        }
    }
    // From here on the issue never lies after the return; dates entered the wrong way round are
    // exchanged.
    if (issueDate != 0 && backDate != 0 && backDate < issueDate)
        std::swap(issueDate, backDate);
    // These two flag values override the type column. They are read after the date was moved
    // above, so a flag without a type produces its loss or defect step only when the row has a
    // return date.
    const int flag = values.value(QStringLiteral("BigKeyFlag")).toInt();
    if (flag == 4)
        type = TTransferType::Defect;
    else if (flag == 8)
        type = TTransferType::Loss;
    // A check reaches this point without an object too, so the dates and type of such a row have
    // been tested as well.
    if (plan.object == 0)
        return;

    // Id 0 stands for the standard storage; booking puts the cabinet in its place once plan.place
    // is set.
    const THolder storage{owStandardStorage, 0};
    QString issueIso;
    // The issue's ISO date is kept, so that a return or loss in the same row refers to just this
    // issue.
    if (issueDate != 0) {
        ParamsUnit::ymdToIsoText(issueIso, issueDate);
        plan.steps.push_back({tmIssue, storage, plan.holder, issueDate, -1, values.value(QStringLiteral("rem")), {}});
    }
    // The steps follow the order of events. A row with both dates and type Defect becomes three:
    // issue with factor -1, return with 1, then damaged with -1.
    if (backDate != 0) {
        if (type == TTransferType::Loss)
            plan.steps.push_back(
                {tmLost, plan.holder, {owLost, 0}, backDate, -1, values.value(QStringLiteral("rem2")), issueIso});
        else
            plan.steps.push_back(
                {tmReturn, plan.holder, storage, backDate, 1, values.value(QStringLiteral("rem2")), issueIso});
        // The defect piece goes back into stock and is then taken out as damaged, so stock ends
        // where it stood before the return.
        if (type == TTransferType::Defect)
            plan.steps.push_back(
                {tmDamaged, storage, {owDamaged, 0}, backDate, -1, values.value(QStringLiteral("rem")), {}});
    }

    // Each step is asked under its own right, without a box, because the refusal is told together
    // with the row. One denied step refuses the whole row.
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    for (const TTransferStep& s : plan.steps)
        if (auth.isDeniedFor(TransferUnit::rightForTransfer(s.kind), plan.object, true)) {
            err = getTextWithParam(33, keyName(ctx, items));
            return;
        }

    // A cabinet named by the row takes the place of the standard storage, for keys kept in it only; without
    // one, the cabinet a returned piece was issued from, else the key's only cabinet.
    TOwnersInfoList holdings;
    holdings.loadAll(plan.object);
    // Looked up only when the row does not issue anything itself. Otherwise the return closes the
    // row's own issue, and what was held before does not matter.
    const TOwnerInfo* entry = issueDate == 0 ? heldEntry(holdings, plan.holder, issueIso) : nullptr;
    if (ImportJournalUnit::hasIdentity(items[RecordClass::Cabinet])) {
        // An object that is not kept in the named cabinet is not booked: the steps are dropped and
        // the row passes without an error.
        plan.place = ctx.index.findSeekItem(items[RecordClass::Cabinet]);
        if (plan.place == 0 || !ctx.db.isLinkedTo(plan.object, RecordClass::Cabinet, plan.place)) {
            plan.steps.clear();
            return;
        }
    } else if (entry && entry->cabinetId != 0 &&
               ctx.db.isLinkedTo(plan.object, RecordClass::Cabinet, entry->cabinetId)) {
        // The cabinet remembered by the holding counts only while the object still belongs to it.
        plan.place = entry->cabinetId;
    } else {
        plan.place = ctx.db.getOnlyLink(plan.object, RecordClass::Cabinet);
    }

    // The stock and holding each step leaves, so none goes below nothing or the stock above the total.
    const QString holderKey = simulatedHolder(plan, items);
    int32_t stock = UnitMorvek100::getStockCount(plan.object, 0);
    const int32_t total = UnitMorvek100::numberOr0(ctx.db.getValueW(plan.object, QByteArrayLiteral("total")));
    // With an issue in the same row this starts at 0, and the issue step below raises it before
    // the return is tested.
    int32_t held = entry ? entry->quantityCount() : 0;
    if (check) {
        // Reading a key not met before adds an entry of 0, so the first row for an object starts
        // from the stored figures.
        stock += ctx.stockMoved[plan.object];
        held += ctx.heldMoved[{plan.object, holderKey}];
    }
    // The key's name goes into a refusal only: asking the store for it on every row would make it read names
    // of records no row names.
    const int32_t q = plan.quantity;
    // Walks through the steps on paper. With stock 5, total 6 and quantity 2, an issue leaves
    // stock 3 and held 2, and the return in the same row brings back 5 and 0. A return of 2 by
    // somebody who holds 2 would lift the stock from 5 to 7, above the total, and is refused.
    for (const TTransferStep& s : plan.steps) {
        if (s.kind == tmIssue || s.kind == tmDamaged) {
            if (stock < q) {
                err = getTextWithParam(37, keyName(ctx, items));
                return;
            }
            stock -= q;
            if (s.kind == tmIssue)
                held += q;
        } else {
            if (held < q) {
                err = getTextWithParam(38, keyName(ctx, items));
                return;
            }
            held -= q;
            if (s.kind == tmReturn)
                stock += q;
            if (stock > total) {
                err = getTextWithParam(39, keyName(ctx, items));
                return;
            }
        }
    }
    if (check) {
        // Saved as the difference from the stored figure, not added up, because the start value
        // already held the earlier movements. With 5 in store, an issue of 2 saves -2; a further
        // issue of 1 ends at 2 and saves -3. A refused row has returned before this and leaves
        // both maps at their old amounts.
        ctx.stockMoved[plan.object] = stock - UnitMorvek100::getStockCount(plan.object, 0);
        ctx.heldMoved[{plan.object, holderKey}] = held - (entry ? entry->quantityCount() : 0);
    }
}

// Books a planned handover row; the row's person or bunch has been made by now.
void bookTransferPlan(QString& err, TTransferPlan& plan, const QHash<QString, QString>& values,
                      const TSeekItemsArray& items, TRowContext& ctx)
{
    using namespace UnitMorvek100;
    if (plan.object == 0 || plan.steps.empty())
        return;
    // Creating the row's records has filled in foundId since the plan was made. If there is still
    // no id, nobody could take the key, and the row is left unbooked.
    if (plan.holder.id == 0)
        plan.holder.id = items[static_cast<size_t>(plan.holderClass)].foundId;
    if (plan.holder.id == 0)
        return;
    // A loss is recorded with the person who had the key; when a bunch held it, the id stays 0.
    const int64_t person = plan.holderClass == RecordClass::Person ? plan.holder.id : 0;
    const QString emboss = values.value(QStringLiteral("keyemboss"));
    for (TTransferStep& s : plan.steps) {
        // Puts in what planning could not know: the id of a holder just made, and the cabinet
        // instead of the standard storage. The loop takes both ends by pointer, so the step itself
        // is changed.
        for (THolder* h : {&s.source, &s.destination}) {
            if (h->kind == owAPerson || h->kind == owBunch)
                h->id = plan.holder.id;
            else if (h->kind == owLost)
                h->id = person;
            else if (h->kind == owStandardStorage && plan.place != 0)
                *h = {owAStorage, plan.place};
        }
        TTransferOrder order;
        order.kind = s.kind;
        order.itemId = plan.object;
        order.source = s.source;
        order.destination = s.destination;
        order.date = s.date;
        // A deadline belongs to the issue; the later steps of the row carry none.
        order.deadline = s.kind == tmIssue ? plan.deadline : 0;
        order.count = plan.quantity;
        // The order's limit is at least 999 and grows with the quantity, so 5 gives 999 and 1500
        // gives 1500.
        order.maximumCount = std::max(plan.quantity, 999);
        order.factor = s.factor;
        order.remark = s.remark;
        order.copyId = emboss;
        order.entryDate = s.entryDate;
        // The holding remembers the cabinet it came from, so every way back returns it there.
        if (s.kind == tmIssue || s.kind == tmReturn)
            order.cabinetId = plan.place;
        // The first refused step ends the row. Steps of the row that were booked before it are not
        // taken back here.
        if (!order.execute()) {
            // The order has told why it was refused, all but a holding changed meanwhile, which it leaves to a
            // caller holding write access, as the run does.
            order.tellHoldingChange();
            err = getTextWithParam(34, keyName(ctx, items));
            return;
        }
    }
}

// A run under a keys right limited to the user's cabinets books only keys of those cabinets, row by row: the row's
// key as it hangs now, and the cabinet a key row puts it in (a new key needs one). The refusal names the key;
// empty when the row may go on.
QString keyRowRefusal(TRowContext& ctx, TSeekItemsArray& items)
{
    // Returns at once with an empty text unless the run is for keys or handovers, the keys right
    // is limited to assigned cabinets, and the row names a key.
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    const int kind = ctx.options.kind;
    if ((kind != RecordClass::Key && kind != KindTransfer) || auth.rights[UserCanEditKeys] != UaAssignedCabinet ||
        !ImportJournalUnit::hasIdentity(items[RecordClass::Key]))
        return {};
    const int64_t key = ctx.index.findSeekItem(items[RecordClass::Key]);
    // A handover's missing key is told as such by its row's plan.
    if (key == 0 && kind == KindTransfer)
        return {};
    // The key as it hangs now; a key row's cabinet is where the key goes, a handover's where it is booked from or
    // into, which the handover's own right judges.
    bool granted = key == 0 || !auth.isDeniedFor(UserCanEditKeys, key, true);
    // Asked only where the row decides about a place: for a new key, or when it names a cabinet. A
    // known key without a cabinet in its row stays where it is, and the test above has judged
    // that.
    if (granted && kind == RecordClass::Key &&
        (key == 0 || ImportJournalUnit::hasIdentity(items[RecordClass::Cabinet]))) {
        TItemList cabinet;
        if (ImportJournalUnit::hasIdentity(items[RecordClass::Cabinet]))
            cabinet.add(ctx.index.findSeekItem(items[RecordClass::Cabinet]));
        granted = auth.hasAssignedCabinet(cabinet);
    }
    return granted ? QString()
                   : UserAuthUnit::recordRefusalText(ctx.db, UserCanEditKeys, RecordClass::Key,
                                                     keyName(ctx, items).toUtf8());
}

// Handles one row for the columns in ctx.columns; false ends the whole run. With a repeat group it
// is called several times for the same row, each time with the fixed columns and another group.
// The order matters: read, ask everything that can refuse the row, make and write records, hang
// keys into cabinets, and book last, since booking needs the ids of the records made.
bool processImportRow(TRowContext& ctx)
{
    TImportTable& table = ctx.table;
    const TImportOptions& o = ctx.options;
    const int row = ctx.row;
    const bool check = o.checkOnly;
    const auto& create = ImportJournalUnit::canCreateClass();

    // Looks at the whole table row, not just this pass's columns. A blank row passes and counts as
    // done.
    bool blank = true;
    for (int c = 0; c < table.colCount() && blank; ++c)
        blank = !BasicsUnit::isNotBlank(table.cell(c, row));
    if (blank)
        return true;
    // A repeated group left blank in this row is no row of its own: nothing to check, ask or import.
    if (ctx.firstGroupColumn >= 0 && std::none_of(ctx.columns.begin(), ctx.columns.end(), [&](int col) {
            return col >= ctx.firstGroupColumn && BasicsUnit::isNotBlank(table.cell(col, row));
        }))
        return true;
    // Showing the row and letting the window handle its messages on every fourth row keeps it
    // responsive without the cost on each one.
    if (row % 4 == 0) {
        if (table.rowSelected)
            table.rowSelected(row);
        platform::processMessagesGuarded();
    }

    for (auto& v : ctx.values)
        v.clear();
    // One item per record class, with the class number as index. Each starts with the system and
    // building chosen for the run, which the row's own cells may replace.
    TSeekItemsArray items;
    for (size_t c = 0; c < items.size(); ++c) {
        items[c].recordClass = static_cast<uint8_t>(c);
        items[c].systemId = o.systemId;
        items[c].buildingId = o.buildingId;
    }
    bool rowNamedBuilding = false;
    bool rowNamedSystem = false;
    QString err;
    int lastFieldCol = -1;

    // Reading the row.
    for (int col : ctx.columns) {
        // Fixed columns come round again in each repeat. A mark left from the pass before would
        // make the writing loop below skip the cell.
        table.setMarked(col, row, false);
        const TField* field = table.field(col);
        if (!field)
            continue;
        // The class of the last assigned field decides later which record may be woken up and
        // renamed.
        lastFieldCol = col;
        TSeekItemRec& item = items[static_cast<size_t>(seekClassOf(*field, ctx))];
        const QString value = BasicsUnit::trimBlanks(table.cell(col, row));
        const QString& key = field->dbField;
        // True means reading has used up the cell. Cells left unmarked are written to the store by
        // writeImportField further down.
        bool mark = true;
        if (key == QLatin1String("(DbID)")) {
            bool ok = false;
            const int id = value.toInt(&ok);
            item.dbId = ok ? id : 0;
        } else if (key == QLatin1String("extID")) {
            item.extId = cut(value, ImportJournalUnit::MaxExtIdLength);
        } else if (key == QLatin1String("(ks)")) {
            // An empty cell names no system.
            if (!value.isEmpty()) {
                // The name is looked up first, and an import may then add the system if the
                // options allow it; a check never adds one.
                int32_t n = findLockingSystemByName(value);
                if (n == 0 && !check && create[RecordClass::LockingSystem])
                    n = UnitMorvek100::getOrAddLockingSystem(value, ctx.right);
                if (n != 0) {
                    // A system named anywhere in the row applies to all its records, so each of
                    // them is searched for and made in that system.
                    for (auto& it : items)
                        it.systemId = n;
                    rowNamedSystem = true;
                } else if (!check) {
                    err = getTextWithParam(19, value);
                    break;
                } else if (!create[RecordClass::LockingSystem]) {
                    // A check goes on here. The report keeps one such warning, a later one
                    // replacing it, and runTable tells it after the last row.
                    ctx.report.warning = withBreaks(getTextWithParam(19, value));
                }
            }
        } else if (field->refClass == RecordClass::Building) {
            int64_t b = value.isEmpty() ? 0 : UnitMorvek100::findBuildingByName(value);
            if (b == 0 && !create[RecordClass::Building]) {
                err = getTextWithParam(20, value);
                break;
            }
            // An empty cell never makes a nameless building: the row keeps the window's building.
            if (b == 0 && !value.isEmpty() && !check) {
                // The index may already have looked through the buildings, so it must forget them
                // to find the new one in later rows.
                b = ctx.db.newNamedRecord(RecordClass::Building, value.toUtf8(), {});
                ctx.index.forgetClass(RecordClass::Building);
            }
            if (b != 0) {
                for (auto& it : items)
                    it.buildingId = b;
                // The building is known already, so its item gets the id directly and is not
                // searched for again by name.
                items[RecordClass::Building].name = cut(value, ImportJournalUnit::MaxNameLength);
                items[RecordClass::Building].foundId = b;
                rowNamedBuilding = true;
            }
        } else {
            mark = false;
            // Such a column names the record it refers to, either by plain name or by a name whose
            // bracketed end becomes the second name. Unless the field is virtual, the mark stays
            // off, so the reference itself is still written later.
            if (field->refClass != 0 && field->check.startsWith(QLatin1String("name:"), Qt::CaseInsensitive)) {
                const QString sub = field->check.mid(5);
                if (sub == QLatin1String("n")) {
                    item.name = cut(value, ImportJournalUnit::MaxNameLength);
                } else if (sub == QLatin1String("(n12)")) {
                    QString name = value, suffix;
                    UnitMorvek100::splitBracketSuffix(name, suffix);
                    item.name = cut(name, ImportJournalUnit::MaxNameLength);
                    item.name2 = cut(suffix, ImportJournalUnit::MaxNameLength);
                }
            }
            if (field->isVirtual) {
                // Virtual fields are not stored as they are. Other steps pick them up from here:
                // handover planning, cabinet hooks, renaming, the user template and the person's
                // name.
                ctx.values[static_cast<size_t>(field->refClass != 0 ? field->refClass : field->classNo)].insert(key,
                                                                                                                value);
                mark = true;
            } else if (key == QLatin1String("n")) {
                item.name = cut(value, ImportJournalUnit::MaxNameLength);
                mark = true;
            } else if (key == QLatin1String("n2")) {
                item.name2 = cut(value, ImportJournalUnit::MaxNameLength);
                mark = true;
            } else if (key == QLatin1String("(n12)")) {
                QString name = value, suffix;
                UnitMorvek100::splitBracketSuffix(name, suffix);
                item.name = cut(name, ImportJournalUnit::MaxNameLength);
                item.name2 = cut(suffix, ImportJournalUnit::MaxNameLength);
                mark = true;
            }
        }
        if (mark)
            table.setMarked(col, row, true);
    }
    // Counts a row once, however many passes or questions refuse it.
    const auto refuse = [&] {
        if (!table.isRowRefused(row))
            ++ctx.report.rowsRefused;
        table.setRowRefused(row);
    };
    // Ends the run at this row: it shows the row, marks it refused, notes where the run stopped
    // and tells the reason. It returns false so that callers can return its result directly.
    const auto fail = [&](const QString& text) {
        if (table.rowSelected)
            table.rowSelected(row);
        refuse();
        ctx.report.stoppedAtRow = row;
        if (!o.quiet)
            MsgDlgUnit::showError(rowError(row, withBreaks(text)));
        else
            UnitMorvek100::appendErrorLogLine(oneLogLine(rowError(row, text)), {});
        return false;
    };
    // Errors met while reading end a check as well; the question whether to go on is asked only
    // from the tests further down.
    if (!err.isEmpty())
        return fail(err);

    // Persons named by first and last name.
    const auto& personValues = ctx.values[RecordClass::Person];
    // First and last name together replace a name read from another column. First name F and last
    // name L give "L, F"; a last name alone stays as it is.
    const QString first = personValues.value(QStringLiteral("persname1"));
    const QString last = personValues.value(QStringLiteral("persname2"));
    if (!first.isEmpty() || !last.isEmpty())
        items[RecordClass::Person].name =
            cut(first.isEmpty() ? last : last + QStringLiteral(", ") + first, ImportJournalUnit::MaxNameLength);

    // The first active user with the template's name, in any case of letters, lends its rights. An
    // unknown name is told, but the row goes on and copies no rights.
    int64_t templateUser = 0;
    if (o.kind == RecordClass::User) {
        const QString name = ctx.values[RecordClass::User].value(QStringLiteral("template"));
        if (!name.isEmpty()) {
            const auto users = ctx.db.listAllOfClass(RecordClass::User);
            for (int64_t id : users->ids())
                if (ctx.db.isActive(id) &&
                    QString::fromUtf8(ctx.db.getCachedName(id)).compare(name, Qt::CaseInsensitive) == 0) {
                    templateUser = id;
                    break;
                }
            if (templateUser == 0)
                tell(o, QStringLiteral("User not found: ") + name);
        }
    }

    // Records of other classes that the options do not let the import make must exist. This is
    // asked ahead of the writing part, so such a row stops before its fields are written. The
    // run's own class is left out, so a missing record of it is no error here.
    for (int c = 1; c < 256; ++c) {
        TSeekItemRec& item = items[static_cast<size_t>(c)];
        if (c == o.kind || !ImportJournalUnit::hasIdentity(item) || create[static_cast<size_t>(c)])
            continue;
        // A handover's missing key is told as such by its row's plan.
        if (c == RecordClass::Key && !ctx.values[KindTransfer].isEmpty())
            continue;
        if (ctx.index.findSeekItem(item) == 0)
            return fail(getTextWithParam(23, UnitMorvek100::getDefaultClassCaption(c, false).text));
    }

    // Everything that can refuse the row is asked before the row makes or changes anything. Only a check may go on
    // past a refused row: an import stops there, so there is nothing to ask.
    const auto rowQuestion = [&](const QString& text) {
        if (!check)
            return fail(text);
        if (table.rowSelected)
            table.rowSelected(row);
        refuse();
        // OK carries on with the remaining tests of this same row; Cancel ends the check here.
        if (!askGoOn(o, rowError(row, text))) {
            ctx.report.stoppedAtRow = row;
            return false;
        }
        return true;
    };
    // importCabinetHooks has the same rule, but it runs after the key was made and its fields were
    // written. An import therefore asks beforehand.
    if (!check && o.kind == RecordClass::Key && !ImportJournalUnit::hasIdentity(items[RecordClass::Cabinet]) &&
        ImportJournalUnit::hasIdentity(items[RecordClass::Key]) &&
        (ctx.index.findSeekItem(items[RecordClass::Key]) != 0 || willExist(items[RecordClass::Key]))) {
        const auto& keyValues = ctx.values[RecordClass::Key];
        for (const char* name : {"Hook", "CabQty", "CabMax"})
            if (!keyValues.value(QString::fromLatin1(name)).isEmpty())
                return fail(getText(30));
    }
    if (const QString refused = keyRowRefusal(ctx, items); !refused.isEmpty() && !rowQuestion(refused))
        return false;
    TTransferPlan plan;
    planTransferRow(err, ctx.values[KindTransfer], items, ctx, plan);
    if (!err.isEmpty()) {
        if (!rowQuestion(err))
            return false;
        // Reached only in a check that goes on. The half-made plan is dropped, so nothing of the
        // refused handover is used later.
        err.clear();
        plan = {};
    }

    if (!check) {
        for (int c = 1; c < 256; ++c) {
            TSeekItemRec& item = items[static_cast<size_t>(c)];
            // Every named record is looked for, the row's own kind too, so rows change what they find even
            // where nothing may be created.
            if (ImportJournalUnit::hasIdentity(item) && ctx.index.findSeekItem(item) == 0 &&
                create[static_cast<size_t>(c)])
                ctx.index.createSeekItem(item, ctx.ticket);
        }

        if (o.renameClass != 0) {
            TSeekItemRec& item = items[static_cast<size_t>(o.renameClass)];
            const auto& v = ctx.values[static_cast<size_t>(o.renameClass)];
            // The record was found under its old name just before. The new name is now put into
            // the item, and the store step below writes it to the record found.
            if (const QString n = v.value(QStringLiteral("newName")); !n.isEmpty()) {
                item.name = cut(n, ImportJournalUnit::MaxNameLength);
                item.name2.clear();
            }
            if (const QString s = v.value(QStringLiteral("newSystem")); !s.isEmpty()) {
                const int32_t n = UnitMorvek100::getOrAddLockingSystem(s, ctx.right);
                // Acts only on a record that was found and whose system really changes. The index
                // then forgets the class, because its records are searched by system.
                if (n != 0 && n != item.systemId && item.foundId != 0) {
                    item.systemId = n;
                    ctx.db.setKeySystemId(item.foundId, n);
                    ctx.index.forgetClass(o.renameClass);
                }
            }
        }
        // The row names no single key: each key of the row's system whose k603 equals KeyLocking
        // is given to findCylinderForKey with CylLocking. Both values must be present.
        if (o.kind == KindLockingFunctions) {
            const auto& v = ctx.values[KindLockingFunctions];
            const QString keyLocking = v.value(QStringLiteral("KeyLocking"));
            const QString cylLocking = v.value(QStringLiteral("CylLocking"));
            if (!keyLocking.isEmpty() && !cylLocking.isEmpty()) {
                TItemList keys;
                UnitMorvek100::getRecordsOfSystemLive(RecordClass::Key, items[RecordClass::Key].systemId, keys);
                for (int64_t k : keys.ids())
                    if (ctx.db.getValueW(k, QByteArrayLiteral("k603")) == keyLocking)
                        UnitMorvek100::findCylinderForKey(k, cylLocking);
            }
        }
        for (int col : ctx.columns) {
            const TField* field = table.field(col);
            // Marked cells were used up while reading, and read-only or virtual fields are not
            // written to the store.
            if (!field || table.isMarked(col, row) || field->readOnly || field->isVirtual)
                continue;
            const TSeekItemRec& item = items[static_cast<size_t>(seekClassOf(*field, ctx))];
            ImportJournalUnit::writeImportField(ctx.db, item.foundId, *field,
                                                BasicsUnit::trimBlanks(table.cell(col, row)), items, ctx.ticket);
            // A written name, scope or reference changes what later rows find.
            if (field->dbField.startsWith(QLatin1Char('(')) || field->dbField == QLatin1String("v"))
                ctx.index.forgetClass(seekClassOf(*field, ctx));
        }
        if (lastFieldCol >= 0) {
            TSeekItemRec& item = items[static_cast<size_t>(seekClassOf(*table.field(lastFieldCol), ctx))];
            // Only a record identified by an id, or one being renamed, takes its names from the
            // row. One found by its name already has it.
            if (item.foundId != 0 && (item.dbId >= 1 || !item.extId.isEmpty() || o.kind == KindRename)) {
                bool changed = false;
                // An inactive record that the list names again becomes active, by removing its v
                // value.
                if (!ctx.db.isActive(item.foundId)) {
                    ctx.db.deleteValue(item.foundId, QByteArrayLiteral("v"));
                    changed = true;
                }
                // An empty cell never wipes out a stored name, and an equal one is not written
                // again, so the index is thrown away only after a real change.
                const auto store = [&](const QByteArray& key, const QString& value) {
                    if (!value.isEmpty() && ctx.db.getValueW(item.foundId, key) != value) {
                        ctx.db.setValueW(item.foundId, key, value);
                        changed = true;
                    }
                };
                store(QByteArrayLiteral("n"), item.name);
                store(QByteArrayLiteral("n2"), item.name2);
                if (changed)
                    ctx.index.forgetClass(item.recordClass);
            }
        }
        const int64_t main = items[static_cast<size_t>(o.kind)].foundId;
        if (o.kind == RecordClass::Person && main != 0) {
            // The building chosen for the run goes first; the row's own building is linked only
            // when none was chosen.
            if (o.buildingId == 0 && rowNamedBuilding)
                ctx.db.setSingleLink(main, items[RecordClass::Person].buildingId, RecordClass::Person,
                                     RecordClass::Building, ctx.ticket);
            // A temporary mark. After the last row runTable takes persons without it as not
            // listed, and removes it again.
            if (o.removeUnlistedPersons)
                ctx.db.setValue(main, QByteArrayLiteral("fromImport"), QByteArrayLiteral("1"));
        }
        // As with persons: the row's system counts only when none was chosen for the run.
        if (o.kind == RecordClass::Building && main != 0 && o.systemId == 0 && rowNamedSystem)
            ctx.db.setKeySystemId(main, items[RecordClass::Building].systemId);
        if (o.kind == RecordClass::User && main != 0 && templateUser != 0) {
            // The rights field is bound to its user: it is decoded from the template and encoded for the user.
            TUserAuthArray rights{};
            UserAuthUnit::loadUserAuths(templateUser, rights);
            UserAuthUnit::storeUserAuths(ctx.db, main, rights);
            // Unlike the rights, these two values are copied just as they are stored.
            for (const char* key : {"cnvks", "cnvb"})
                ctx.db.setValue(main, key, ctx.db.getValue(templateUser, key));
        }
    }

    // In an import this comes after the key was found or made and its fields were written.
    if (o.kind == RecordClass::Key) {
        importCabinetHooks(err, ctx.values[RecordClass::Key], items, ctx);
        if (!err.isEmpty()) {
            if (table.rowSelected)
                table.rowSelected(row);
            if (!check)
                return fail(err);
            refuse();
            if (!askGoOn(o, rowError(row, err))) {
                ctx.report.stoppedAtRow = row;
                return false;
            }
            err.clear();
        }
    }
    if (!check) {
        bookTransferPlan(err, plan, ctx.values[KindTransfer], items, ctx);
        if (!err.isEmpty()) {
            // The store has answered the press with why the booking was refused; a box of ours would be a second
            // answer to it. An unattended run notes the row in its log.
            if (o.quiet)
                return fail(err);
            if (table.rowSelected)
                table.rowSelected(row);
            refuse();
            ctx.report.stoppedAtRow = row;
            // Keeps runTable from adding its own message that no row was taken over.
            ctx.report.stopTold = true;
            return false;
        }
    }
    // The pass is through, in a check as well, so its columns count as dealt with even where they
    // have no field.
    for (int col : ctx.columns)
        table.setMarked(col, row, true);
    return true;
}

// The rights the main menu asks for the kind, so a run started without the menu asks the same.
std::vector<TUserAuthIndex> rightsOfKind(int kind)
{
    // The run needs all rights listed for its kind. The order matters too: the first one is the
    // right under which runTable takes write access and under which locking systems are made.
    std::vector<TUserAuthIndex> rights;
    switch (kind) {
    case RecordClass::Key:
        rights = {UserCanEditKeys};
        break;
    case RecordClass::Person:
        rights = {UserCanEditPersons};
        break;
    case RecordClass::Door:
        rights = {UserCanEditDoors};
        break;
    case KindTransfer:
        rights = {UserCanEditPersons, UserCanEditKeys};
        break;
    case RecordClass::User:
        rights = {UserCanEditSystems, UserCanEditUsers};
        break;
    default:
        rights = {UserCanEditSystems};
    }
    return rights;
}

// A run reaches records of every cabinet, so a right limited to the user's cabinets does not grant it; but for keys
// and their handovers, whose rows are judged by their cabinets one by one, it does.
bool kindIsDenied(int kind, TUserAuthIndex right, bool quiet)
{
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    if (right == UserCanEditKeys && (kind == RecordClass::Key || kind == KindTransfer))
        return auth.isDeniedFor(right, 0, quiet);
    return auth.isDeniedForEvery(right, quiet);
}

// One denied right is enough. With a user at the window the question is asked with quiet off and
// no text is added here; a quiet run logs its own line.
bool runIsDenied(const TImportOptions& o)
{
    for (TUserAuthIndex r : rightsOfKind(o.kind))
        if (kindIsDenied(o.kind, r, o.quiet)) {
            if (o.quiet)
                tell(o, getText(35));
            return true;
        }
    return false;
}

} // namespace

// Uses the same kindIsDenied as the run itself, so an offered kind and a started one are judged by
// one rule. A kind is offered only if each of its rights is.
bool offersKind(int kind)
{
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    const std::vector<TUserAuthIndex> rights = rightsOfKind(kind);
    return std::all_of(rights.begin(), rights.end(), [&](TUserAuthIndex r) {
        return auth.offers(r, [&](bool quiet) { return kindIsDenied(kind, r, quiet); });
    });
}

QString getText(int number)
{
    return withBreaks(LngUnit::mlStringById(textTable(), number).text);
}

// Breaks are made after the parameter is put in, so a stored break inside the parameter is turned
// as well.
QString getTextWithParam(int number, const QString& param)
{
    return withBreaks(LngUnit::mlStringByIdParam(textTable(), number, param).text);
}

void showFileProcessedMessage()
{
    MsgDlgUnit::showInfo(getText(2) + QStringLiteral("\r\r") + getText(3) + QStringLiteral("\r\r") + getText(4));
}

QString fieldCaptionOf(const TField* field)
{
    QString caption;
    ListFieldsUnit::fieldCaption(field, caption, false);
    // Before the class wordings are read, the dictionary's own caption.
    if (caption.trimmed().isEmpty() && field)
        caption = LngEnv()->translateText(field->caption, langGerman).text;
    return caption;
}

// An id the dictionary does not know gives a column without a field. It still takes its place in
// the list, so the columns after it stay aligned, and the row reader passes over it.
TAssignedColumn assignedColumnOfId(int id)
{
    TAssignedColumn c;
    if (id == RepeatMarker) {
        c.marker = true;
        c.caption = getText(8);
    } else if (const TField* f = Fields().findById(id)) {
        c.field = f;
        c.caption = fieldCaptionOf(f);
    } else {
        c.caption = getText(6);
    }
    return c;
}

// ---------------------------------------------------------------- the table

const QString& TImportTable::cell(int col, int row) const
{
    // Rows may hold fewer cells than the table has columns. Missing cells and places outside the
    // table share one empty string, so the returned reference is valid in these cases too.
    static const QString empty;
    if (row < 0 || row >= rowCount() || col < 0 || col >= m_cols)
        return empty;
    const auto& r = m_rows[static_cast<size_t>(row)];
    return col < static_cast<int>(r.size()) ? r[static_cast<size_t>(col)] : empty;
}

// Writes outside the table are ignored. A short row grows just as far as needed: column 4 in a row
// of two cells makes it five cells long.
void TImportTable::setCell(int col, int row, const QString& text)
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= m_cols)
        return;
    auto& r = m_rows[static_cast<size_t>(row)];
    if (col >= static_cast<int>(r.size()))
        r.resize(static_cast<size_t>(col) + 1);
    r[static_cast<size_t>(col)] = text;
}

// Cells and column fields within the new size are kept, but marks and refusals are reset. The
// marks lie in one flat list counted by row times width, so after a change of width they would
// belong to other cells.
void TImportTable::resize(int cols, int rows)
{
    m_cols = std::max(cols, 0);
    m_rows.resize(static_cast<size_t>(std::max(rows, 0)));
    m_fields.resize(static_cast<size_t>(m_cols), nullptr);
    m_marks.assign(static_cast<size_t>(m_cols) * m_rows.size(), 0);
    m_refused.assign(m_rows.size(), 0);
}

void TImportTable::clear()
{
    m_rows.clear();
    m_cols = 0;
    m_fields.clear();
    m_marks.clear();
    m_refused.clear();
}

void TImportTable::loadSheet(const SheetUnit::TSheet& sheet)
{
    // resize alone would keep old cells and fields, so a smaller sheet would show remains of the
    // one before.
    clear();
    // One row more than the sheet has, for the captions: with lastRow() 9 the table gets 11 rows,
    // and sheet rows 0 to 9 become table rows 1 to 10.
    resize(sheet.lastCol() + 1, sheet.lastRow() + 2);
    for (int r = 0; r < sheet.rowCount(); ++r) {
        const auto& cells = sheet.row(r);
        auto& out = m_rows[static_cast<size_t>(r) + 1];
        out.resize(cells.size());
        for (size_t c = 0; c < cells.size(); ++c) {
            if (cells[c].isEmpty())
                continue;
            QString t = cells[c];
            ExcelUnit::sanitizeCellText(t, QLatin1Char(' '));
            // The blank in front is there for display; the row reader trims it off again.
            out[c] = BasicsUnit::withLeadingBlank(t);
        }
    }
}

const TField* TImportTable::field(int col) const
{
    return col >= 0 && col < static_cast<int>(m_fields.size()) ? m_fields[static_cast<size_t>(col)] : nullptr;
}

// Sets the field and caption of each table column from the assignment, repeating the part after
// the marker. With A, B, marker, C, D over seven columns the result is A B C D C D C. runTable
// imports whole groups only, so the last C gets a caption but is not read.
void TImportTable::refreshAssignment(const std::vector<TAssignedColumn>& assigned)
{
    // Captions need row 0, even before a table was loaded.
    if (m_rows.empty())
        resize(m_cols, 1);
    // Only the first marker repeats anything.
    int marker = -1;
    for (size_t i = 0; i < assigned.size(); ++i)
        if (assigned[i].marker) {
            marker = static_cast<int>(i);
            break;
        }
    const int n = static_cast<int>(assigned.size());
    int index = 0;
    for (int col = 0; col < m_cols; ++col) {
        if (index == marker)
            ++index;
        // A marker at the very end has nothing to repeat; the remaining columns then become
        // undefined.
        if (index >= n && marker >= 0 && marker + 1 < n)
            index = marker + 1;
        if (index < n) {
            const TAssignedColumn& a = assigned[static_cast<size_t>(index)];
            m_fields[static_cast<size_t>(col)] = a.field;
            setCell(col, 0, BasicsUnit::withLeadingBlank(a.caption));
        } else {
            m_fields[static_cast<size_t>(col)] = nullptr;
            setCell(col, 0, BasicsUnit::withLeadingBlank(getText(7)));
        }
        ++index;
    }
}

bool TImportTable::isMarked(int col, int row) const
{
    // A column past the width would land on a cell of the next row, so the column is tested on its
    // own besides the position in the list.
    const size_t i = static_cast<size_t>(row) * static_cast<size_t>(m_cols) + static_cast<size_t>(col);
    return row >= 0 && col >= 0 && col < m_cols && i < m_marks.size() && m_marks[i] != 0;
}

void TImportTable::setMarked(int col, int row, bool on)
{
    const size_t i = static_cast<size_t>(row) * static_cast<size_t>(m_cols) + static_cast<size_t>(col);
    if (row >= 0 && col >= 0 && col < m_cols && i < m_marks.size())
        m_marks[i] = on ? 1 : 0;
}

bool TImportTable::isRowRefused(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < m_refused.size() && m_refused[static_cast<size_t>(row)] != 0;
}

void TImportTable::setRowRefused(int row)
{
    if (row >= 0 && static_cast<size_t>(row) < m_refused.size())
        m_refused[static_cast<size_t>(row)] = 1;
}

void TImportTable::clearMarks()
{
    std::fill(m_marks.begin(), m_marks.end(), 0);
    std::fill(m_refused.begin(), m_refused.end(), 0);
}

// ---------------------------------------------------------------- the run

int32_t parseImportDate(const QString& text)
{
    // Cuts out the first stretch that starts with a digit and holds only digits, "-", "." and "/",
    // which are the characters from "-" to "9". From "ca. 24.12. geplant" the part "24.12." is
    // parsed, and a time after a blank is dropped. Text without a digit gives 0, which callers
    // take for no date.
    qsizetype start = 0;
    while (start < text.size() && !(text[start] >= QLatin1Char('0') && text[start] <= QLatin1Char('9')))
        ++start;
    qsizetype end = start;
    while (end < text.size() && text[end] >= QLatin1Char('-') && text[end] <= QLatin1Char('9'))
        ++end;
    if (end == start)
        return 0;
    return ParamsUnit::parseDateText(text.mid(start, end - start), true, false);
}

// Runs or checks the whole table. True means that all rows passed and, for an import, that the
// store closed the update without failure. Whatever is taken on the way is given back by scope
// guards in reverse order on each return: wait panel, item lock, write access, date order.
bool runTable(TImportTable& table, const std::vector<TAssignedColumn>& assigned, const TImportOptions& o,
              TImportReport* reportOut)
{
    TImportReport localReport;
    TImportReport& report = reportOut ? *reportOut : localReport;
    // A report handed in is emptied first, so figures of an earlier run do not mix in, even if
    // this one returns early.
    report = {};
    if (!UnitMorvek100::ensureDatabaseOpen()) {
        if (o.quiet)
            tell(o, QStringLiteral("No database could be opened"));
        else
            UnitMorvek100Win::showCannotOpenDatabaseMessage();
        return false;
    }
    TMiniDB& db = *UnitMorvek100::mainDB();
    table.clearMarks();
    // The kind is used as an index into arrays of 256 entries, and 0 names no class.
    if (o.kind < 1 || o.kind > 255)
        return false;
    // The columns name their fields through the dictionary; without it (reported by the load) nothing could be
    // imported, and that is a failure, not an empty success.
    if (!LoadFieldsCsv(Fields(), o.quiet) || Fields().count() < 2)
        return false;
    if (assigned.empty()) {
        if (!o.quiet)
            MsgDlgUnit::showError(LngUnit::translateGerman("Spalte hinzufügen"));
        return false;
    }
    // Each assigned column needs a table column of its own. Fewer assigned columns than table
    // columns are fine.
    if (table.colCount() < static_cast<int>(assigned.size())) {
        if (!o.quiet)
            MsgDlgUnit::showError(LngUnit::translateGerman("Spalte entfernen"));
        return false;
    }
    if (o.kind == KindRename && o.renameClass == 0) {
        if (!o.quiet)
            MsgDlgUnit::showWarning(getText(27));
        return false;
    }
    if (runIsDenied(o))
        return false;

    // A list shared with ImportJournalUnit. willExist and processImportRow read it too, so it must
    // be set before the first row.
    auto& create = ImportJournalUnit::canCreateClass();
    // A handover names keys that exist: one made for it would hold stock nobody has.
    create[RecordClass::Key] = o.createKeys && o.kind != KindTransfer;
    create[RecordClass::Person] = o.createPersons;
    create[RecordClass::Building] = o.createBuildings;
    create[RecordClass::Door] = o.createDoors;
    create[6] = o.createCylinders;
    create[RecordClass::LockingSystem] = o.createSystems;
    ImportJournalUnit::overwriteUnassignedDoors() = o.overwriteUnassignedDoors;
    // The date order is a setting of the whole program. The format chosen for this import must not
    // outlast the run, so the old one is put back however the run ends.
    const QString savedOrder = ParamsUnit::dateOrderPattern();
    if (!o.dateFormat.isEmpty())
        ParamsUnit::setDateOrder(o.dateFormat);
    const auto restoreOrder = qScopeGuard([&] { ParamsUnit::setDateOrder(savedOrder); });

    int32_t ticket = 0;
    if (!db.beginWriteAccess(rightsOfKind(o.kind).front(), false, ticket, o.quiet)) {
        if (!o.quiet)
            UnitMorvek100Win::showFileBlockedMessage();
        else
            tell(o, QStringLiteral("Data file blocked by another user"));
        return false;
    }
    // Reads ticket only on leaving, by which time a check has set it to 0.
    const auto releaseAccess = qScopeGuard([&] { db.endWriteAccess(ticket); });
    TItemsLock* locks = db.itemLocks();
    if (locks) {
        QByteArray holder;
        // A check is refused as its import would be, but takes no lock of its own.
        if (o.checkOnly) {
            // Only asks who holds a lock. The pointer is then cleared, so the guard below has
            // nothing to release.
            locks->getOtherLockHolder(holder);
            locks = nullptr;
        } else {
            locks->lockDatabase(holder);
        }
        if (!holder.isEmpty()) {
            if (!o.quiet)
                MiniDBUnit::showExclusiveAccessRefused(holder);
            else
                tell(o, QStringLiteral("Records are locked by ") + QString::fromUtf8(holder));
            return false;
        }
    }
    // Set up only after a lock held by others was ruled out; a refused run has returned by now and
    // does not release what it never got.
    const auto releaseLock = qScopeGuard([&] {
        if (locks)
            locks->unlockDatabase();
    });
    // Comes after access and lock were gained and before the index is built, so the rows are
    // tested against what others saved up to now.
    db.reloadDB();
    // A check keeps nothing, and its questions wait for the user: once it has read what the other workstations
    // saved, it lets the write lock go, so that they go on booking meanwhile.
    if (o.checkOnly) {
        db.endWriteAccess(ticket);
        ticket = 0;
    }
    platform::WaitPanel& wait = platform::waitPanel();
    wait.show(LngUnit::translateGerman("Bitte warten"), true);
    const auto hideWait = qScopeGuard([&] { wait.hide(); });

    TSeekIndex index(db);
    // The values are given by position, so their order must follow the members of TRowContext; a
    // member put in between shifts them.
    TRowContext ctx{table, o, report, db, index, ticket, false, 0, {}, {}, {}, {}};
    ctx.right = rightsOfKind(o.kind).front();
    for (const TAssignedColumn& a : assigned)
        if (a.field && a.field->id == ReturnDateFieldId)
            ctx.returnDateAssigned = true;

    // The repeat rule: fixed columns before the marker, the group after it repeated over the remaining columns.
    const int n = static_cast<int>(assigned.size());
    int marker = -1;
    for (int i = 0; i < n; ++i)
        if (assigned[static_cast<size_t>(i)].marker) {
            marker = i;
            break;
        }
    // Nothing follows the marker, so there is no group to repeat and the run works as without one.
    if (marker == n - 1)
        marker = -1;
    // Each pass is the list of columns handled as one row. The marker takes no table column, so
    // the group starts at its index. With five assigned entries, the marker at 2 and seven table
    // columns, g is 2 and k is 2: the passes are 0 1 2 3 and 0 1 4 5, and column 6 is left out. As
    // the table has at least as many columns as the assignment, k is 1 or more.
    std::vector<std::vector<int>> passes;
    if (marker < 0) {
        std::vector<int> cols;
        for (int c = 0; c < std::min(n, table.colCount()); ++c)
            cols.push_back(c);
        passes.push_back(cols);
    } else {
        ctx.firstGroupColumn = marker;
        const int g = n - marker - 1;
        const int k = (table.colCount() - marker) / g;
        for (int j = 0; j < k; ++j) {
            std::vector<int> cols;
            for (int c = 0; c < marker; ++c)
                cols.push_back(c);
            for (int c = marker + j * g; c < marker + j * g + g; ++c)
                cols.push_back(c);
            passes.push_back(cols);
        }
    }

    bool result = true;
    {
        // Spans the rows and the work after them. Its close is asked below, because a failure
        // there makes an import fail.
        TUpdateBracket bracket(db);
        platform::ProgressSteps steps(table.rowCount() - table.fixedRows());
        for (int row = table.fixedRows(); row < table.rowCount() && result; ++row) {
            ctx.row = row;
            // The first pass that fails ends the run; what earlier passes of the row wrote stays.
            for (const auto& cols : passes) {
                ctx.columns = cols;
                if (!processImportRow(ctx)) {
                    result = false;
                    break;
                }
            }
            // Columns after the last whole group belong to no pass and would otherwise look as if
            // they had been left over.
            if (result && marker >= 0)
                for (int c = 0; c < table.colCount(); ++c)
                    table.setMarked(c, row, true);
            if (result)
                ++report.rowsDone;
            // Cancel on the wait panel stops the run like an error in this row.
            if (result && !steps.step()) {
                // This row was finished before the cancel, so it is not marked refused. The count
                // of rows taken depends on that difference.
                report.stoppedAtRow = row;
                result = false;
                tell(o, getText(36));
            }
        }
        // Done only when all rows went through: after a stop, persons further down the list would
        // wrongly count as missing from it.
        if (result && !o.checkOnly && o.kind == RecordClass::Person && o.removeUnlistedPersons) {
            TItemList persons;
            db.getIdsOfClass(RecordClass::Person, &persons);
            int marked = 0;
            std::vector<int64_t> unmarked;
            for (int64_t id : persons.ids()) {
                if (!db.peekValue(id, QByteArrayLiteral("fromImport")).isEmpty()) {
                    ++marked;
                    db.deleteValue(id, QByteArrayLiteral("fromImport"));
                } else if (db.isActive(id)) {
                    unmarked.push_back(id);
                }
            }
            // Persons who still hold keys stay.
            if (marked > 0)
                for (int64_t id : unmarked)
                    if (!db.hasLinks(id, RecordClass::Key))
                        db.deactivateRecord(id);
            if (marked == 0)
                UnitMorvek100::appendErrorLogLine(QStringLiteral("Import file contains no data"), {});
        }
        // New external ids wait in newExtID until the rows are through, so later rows can still
        // find records by the old ones. Here they take over as extID.
        if (!o.checkOnly && o.kind == KindRename && o.renameClass != 0) {
            TItemList ids;
            db.getIdsOfClass(o.renameClass, &ids);
            for (int64_t id : ids.ids()) {
                const QString ext = QString::fromUtf8(db.peekValue(id, QByteArrayLiteral("newExtID")));
                if (ext.isEmpty())
                    continue;
                db.setValueW(id, QByteArrayLiteral("extID"), ext);
                db.deleteValue(id, QByteArrayLiteral("newExtID"));
            }
        }
        // A check has written nothing worth keeping, so a failed close does not change its result.
        if (!bracket.close() && !o.checkOnly)
            result = false;
    }
    if (table.rowSelected)
        table.rowSelected(table.fixedRows());
    if (!o.checkOnly && o.kind == KindTransfer)
        HistoryUnit::rescanYears();
    // Nothing is undone: the user at the window learns which rows were taken over and which were not (the log
    // of a quiet run names the row already).
    if (!o.checkOnly && !o.quiet && report.stoppedAtRow >= 0) {
        // A refused row was not taken over, a cancelled one was. With one fixed row, a refusal in
        // row 5 gives 5 as the first row not taken and 4 rows taken; a cancel after row 5 gives 6
        // and 5.
        const int firstNotTaken = report.stoppedAtRow + (table.isRowRefused(report.stoppedAtRow) ? 0 : 1);
        const int taken = firstNotTaken - table.fixedRows();
        // If the cancel came with the last row, the first row not taken lies past the end and no
        // message is due.
        if (firstNotTaken < table.rowCount() && taken == 0) {
            // A refusal the store told says already that nothing was done.
            if (!report.stopTold)
                tell(o, LngUnit::translateGerman("Keine Zeile wurde übernommen."));
        } else if (firstNotTaken < table.rowCount())
            tell(o, LngUnit::textForCount(taken, getText(40),
                                          "Die %1 Zeile vor Zeile %2 wurde übernommen (grün markiert), ab Zeile %2 "
                                          "nichts.")
                        .replace(QStringLiteral("%2"), QString::number(firstNotTaken)));
    }
    if (report.rowsWithoutPerson > 0)
        tell(o,
             LngUnit::textForCount(report.rowsWithoutPerson, getText(28), "In %1 Zeile ist keine Person angegeben."));
    // Only a check counts these. Unlike missing persons, missing dates make the result false,
    // unless the fixed date option is on.
    if (report.rowsWithoutDate > 0) {
        tell(o, LngUnit::textForCount(report.rowsWithoutDate, getText(29), "In %1 Zeile ist kein Datum angegeben."));
        if (!o.fictitiousDate2000)
            result = false;
    }
    if (!report.warning.isEmpty())
        tell(o, report.warning);
    return result;
}

} // namespace ImportUnit
