/*
 * Takes one handover of keys from the request to the booking and its prints. prepare builds the
 * order and the key list, then fills the fields, the two holder choices and the ticks; the setters
 * and step methods keep each field's text and state, and onChanged tells the view. apply copies
 * the form into the order through checkForm, books every key under write access and passes the
 * result to afterBooking, which refreshes the pages and prints. An order whose kind is not tmNone
 * counts as pending and keeps prepare from starting another; cancel and afterBooking set it back.
 */
#include "pages/TransferLogic.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/PageTexts.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "printing/DocumentSeams.h"
#include "shell/MorvekMain.h"
#include "shell/PageServices.h"
#include "shell/PrintServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/HistoryUnit.h"
#include "store/HolderUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <algorithm>

using UnitMorvek100::mainDB;
using UnitMorvek100::owAPerson;
using UnitMorvek100::owAStorage;
using UnitMorvek100::owBunch;
using UnitMorvek100::owDamaged;
using UnitMorvek100::owLost;
using UnitMorvek100::owManu;
using UnitMorvek100::owStandardStorage;

namespace FrameTransferUnit {

namespace {

const TMLStringList* textTable()
{
    // Built once at the first use and looked up by number, so the gaps in the numbering do not
    // matter. A %1 in a text is left for the caller to fill in.
    static const TMLStringList* list = PageTexts::newSectionTexts({
        {0, "FrameTransfer"},
        {1, "Bitte beenden Sie zuerst den aktuellen Transfer (%1)#13#(durch Ausführen oder Abbrechen)"},
        {2, "Bitte wählen Sie erst einen Schlüssel."},
        {4, "Bitte wählen Sie auf der Schlüssel-Karte#13#einen Eintrag aus der Besitzer-Liste#13#und dann dort die "
            "Funktion \"%1\"."},
        {5, "Bitte wählen Sie einen neuen Besitzer."},
        {7, "Der Fristablauf liegt vor dem Ausgabedatum.#13#Trotzdem fortsetzen? (nicht empfohlen)"},
        {9, "Ausgabequittung"},
        {10, "Rücknahmequittung"},
        {11, "Möchten Sie den Vorgang wirklich abbrechen?"},
        {12, "jetzt"},
        {13, "Formular"},
        {14, "Die Übergabe wurde unterbrochen. Nicht gebucht wurden:"},
    });
    return list;
}

} // namespace

QString getText(int number)
{
    return LngUnit::withLineBreaks(LngUnit::mlStringById(textTable(), number).text, LngUnit::LineBreak::Cr);
}

std::unique_ptr<TDoneTransfersList>& returnedKeys()
{
    // Empty until the first booked return: afterBooking creates the list then and adds to it with
    // each later one. The pointer itself is handed out by reference so that it can be set there.
    static std::unique_ptr<TDoneTransfersList> list;
    return list;
}

void takeChoicesOf(int64_t userId)
{
    TMiniDB* db = mainDB();
    // The value is a sum of bits: 1 for the receipt, 2 for the overview. A stored 3 ticks both, a
    // 5 only the receipt, because the 4 that apply adds for the signature is not read here.
    // Without a store or a user it is 0 and both choices are off.
    const int stored = db && userId != 0 ? db->getIniValue(userId, QByteArrayLiteral("ReceiptType")).toInt() : 0;
    lastReceiptChoice = (stored & 1) != 0;
    lastOverviewChoice = (stored & 2) != 0;
}

bool isTransferPending(bool showMessage)
{
    auto* page = dynamic_cast<shell::TransferPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer));
    return page && page->isTransferPending(showMessage);
}

} // namespace FrameTransferUnit

using FrameTransferUnit::getText;

namespace {

// Each key is judged as a handover from or to the storage; without keys the booking judges them once they are
// chosen.
bool isDeniedForItems(TUserAuthIndex right, const TItemList& items, int64_t storageId, bool quiet = false)
{
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    if (items.isEmpty())
        return auth.isDeniedForHandover(right, 0, storageId, quiet);
    // The first refused key settles it for the whole list, and the keys after it are not asked
    // about.
    for (int64_t id : items.ids())
        if (auth.isDeniedForHandover(right, id, storageId, quiet))
            return true;
    return false;
}

QString lineBreaks(const QString& text)
{
    return LngUnit::withLineBreaks(text, LngUnit::LineBreak::Cr);
}

int32_t numberOf(const QString& text)
{
    bool ok = false;
    const int32_t n = text.trimmed().toInt(&ok);
    // Empty, unreadable or too large a text all give 0, so a caller cannot tell them from a typed
    // 0.
    return ok ? n : 0;
}

bool isStorage(int32_t kind)
{
    // Wider than changesStock: a named storage can have cabinets too, but only owStandardStorage
    // on one side moves the stock.
    return kind == owStandardStorage || kind == owAStorage;
}

// Only a handover from or into the storage changes the stock; a loss moves pieces between holders.
bool changesStock(const TTransferOrder& o)
{
    return o.source.kind == owStandardStorage || o.destination.kind == owStandardStorage;
}

QString displayDate(YmdDate ymd)
{
    QString text;
    ParamsUnit::formatYmd(text, ymd);
    return text;
}

QString isoDate(YmdDate ymd)
{
    QString text;
    ParamsUnit::ymdToIsoText(text, ymd);
    return text;
}

bool isNowText(const QString& text)
{
    // Compared with the word of the current language, ignoring case and outer blanks.
    return text.trimmed().toLower() == getText(12).toLower();
}

// The date of a field's text before its first blank; 0 when it is none.
YmdDate leadingDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    const YmdDate ymd = ParamsUnit::parseDateText(blank > 0 ? trimmed.left(blank) : trimmed, true, false);
    return TTransferLogic::isRealDate(ymd) ? ymd : 0;
}

bool parseHandoverDate(const QString& text, YmdDate& date, QString& dateTimeText)
{
    // The date can already be filled when the second test fails, so a caller must not use it after
    // false.
    return TransferUnit::parseDateTimeText(text.trimmed(), date, dateTimeText) && TTransferLogic::isRealDate(date);
}

// The user works with a pad and one is set up here: a box nobody can sign with would only push the prints aside.
bool signaturePadOffered()
{
    if (MorvekMain::programSettings().sigPadOff)
        return false;
    DocumentSeams::SignaturePad* pad = DocumentSeams::signaturePad();
    return pad && pad->isAvailable();
}

} // namespace

// ---------------------------------------------------------------- THolderChoice

int THolderChoice::entryCount() const
{
    switch (fill) {
    case Single:
        return 1;
    case Cabinets:
        // One more than the cabinets. As fillHolderChoice uses this fill only with at least one
        // cabinet, the count is 2 or higher, and updateNewHolderState then insists on a selection;
        // a Single choice counts 1 and needs none.
        return cabinets.count() + 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- TTransferLogic

TTransferLogic::TTransferLogic()
{
    resetPage();
}

TTransferLogic::~TTransferLogic() = default;

QString TTransferLogic::modeCaption(int kind)
{
    switch (kind) {
    case tmOrder:
        return QStringLiteral("Nachlieferung");
    case tmIssue:
        return QStringLiteral("Ausgabe");
    case tmReturn:
        return QStringLiteral("Rücknahme");
    case tmDamaged:
        return QStringLiteral("Defekt");
    case tmLost:
        return QStringLiteral("Verlust");
    case tmFound:
        return QStringLiteral("Wiedergefunden");
    default:
        return {};
    }
}

// The low byte of the date is its day. A 31 in a month of 30 days fails the last comparison, and
// 0, which stands for no date, fails the first.
bool TTransferLogic::isRealDate(YmdDate ymd)
{
    // The date reader takes any day up to 31; a day the month lacks is no date for a handover.
    return ymd > 0 && (ymd & 0xFF) >= 1 && (ymd & 0xFF) <= ParamsUnit::daysInMonth(ymd);
}

bool TTransferLogic::pending() const
{
    // cancel and afterBooking keep the order object and only set its kind to tmNone, so both the
    // pointer and the kind have to be looked at.
    return m_order && m_order->kind != tmNone;
}

bool TTransferLogic::isPending(bool showMessage)
{
    if (!pending())
        return false;
    if (showMessage) {
        // The transfer page comes up before the message, so that the user sees the handover the
        // message speaks of.
        if (UnitMorvek100Win::OnSwitchToPage)
            UnitMorvek100Win::OnSwitchToPage(shell::pgTransfer, true);
        MsgDlgUnit::showError(getText(1).replace(QStringLiteral("%1"), m_groupCaption.trimmed()));
    }
    return true;
}

int TTransferLogic::kind() const
{
    return m_order ? m_order->kind : tmNone;
}

void TTransferLogic::changed()
{
    if (onChanged)
        onChanged();
}

void TTransferLogic::setField(TTransferField f, const QString& text, TFieldState state)
{
    m_fields[f].text = text;
    m_fields[f].state = state;
}

// Clears what the page shows but leaves m_order and m_items alone. afterBooking relies on that: it
// calls this first and still reads the order and the keys for the prints.
void TTransferLogic::resetPage()
{
    UnitMorvek100Win::endPersonsPickMode();
    UnitMorvek100Win::endUsersPickMode();
    m_groupEnabled = false;
    for (TFieldValue& f : m_fields)
        f = TFieldValue{};
    m_oldHolder = THolderChoice{};
    m_newHolder = THolderChoice{};
    m_groupCaption.clear();
    m_print = TCheckValue{};
    m_overview = TCheckValue{};
    // Only the box's visibility survives; its tick and its enabled state go.
    m_signature = TCheckValue{m_signature.visible, false, false};
    m_applyEnabled = m_cancelEnabled = false;
    m_dateUpDown = m_limitUpDown = m_quantityUpDown = false;
    m_newHolderPick = false;
    changed();
}

void TTransferLogic::cancel()
{
    resetPage();
    // resetPage has notified the view while the order still had its kind, so the view is told
    // again once nothing is pending any more.
    if (m_order)
        m_order->kind = tmNone;
    changed();
}

// Works out what one side of the handover can be chosen from: a fixed word, a list of cabinets, or
// the persons. item is 0 when several keys are handed over; then no cabinets are looked up and a
// storage side falls back to its word.
void TTransferLogic::fillHolderChoice(THolderChoice& choice, int32_t holderKind, int64_t item, int64_t sideId)
{
    choice = THolderChoice{};
    choice.kind = holderKind;
    choice.selected = sideId;
    TMiniDB* db = mainDB();
    switch (holderKind) {
    case owManu:
    case owLost:
    case owDamaged:
    case owBunch:
        choice.fill = THolderChoice::Single;
        choice.word = UnitMorvek100::OwnerTypeNames[static_cast<size_t>(holderKind)];
        // A bunch is shown by its own name; without a store or an id the general word stays.
        if (holderKind == owBunch && db && sideId != 0)
            choice.word = QString::fromUtf8(db->getCachedName(sideId));
        choice.singleId = sideId;
        break;
    case owStandardStorage:
    case owAStorage: {
        if (db && item != 0) {
            TItemList linked;
            db->getLinks(item, RecordClass::Cabinet, linked);
            for (int64_t id : linked.ids())
                if (db->isActive(id))
                    choice.cabinets.add(id);
            // A user who may book only into his own cabinets is offered those; where none of the key's is his, all
            // stay offered and the booking's refusal tells him why.
            const TransferModeType kind = m_order ? m_order->kind : tmNone;
            // The kind is read from the order, so prepare has to set it before it fills the
            // choices. The rights are asked quietly here, because narrowing a list is no refusal
            // to report.
            if (kind == tmIssue || kind == tmReturn) {
                const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
                const TUserAuthIndex right = UserAuthUnit::rightOfTransferKind(kind);
                TItemList own;
                for (int64_t id : choice.cabinets.ids())
                    if (!auth.isDeniedForHandover(right, item, id, true))
                        own.add(id);
                if (!own.isEmpty())
                    choice.cabinets = own;
            }
        }
        // Also reached when all of the key's cabinets are inactive, since those were not added
        // above.
        if (choice.cabinets.isEmpty()) {
            choice.fill = THolderChoice::Single;
            choice.word = UnitMorvek100::OwnerTypeNames[static_cast<size_t>(holderKind)];
            choice.singleId = sideId;
        } else {
            // A single cabinet on offer is selected at once. With two or more the selection
            // becomes 0, and on the destination side that marks the field Invalid until the user
            // picks one.
            choice.fill = THolderChoice::Cabinets;
            // A holding may name a cabinet its key no longer hangs in: the key goes back into one of its own, and
            // only those are offered.
            if (!choice.cabinets.contains(sideId))
                choice.selected = choice.cabinets.count() == 1 ? choice.cabinets.get(0) : 0;
        }
        break;
    }
    case owAPerson:
        choice.fill = THolderChoice::Persons;
        break;
    default:
        break;
    }
}

bool TTransferLogic::offersMode(int kind)
{
    const TUserAuthIndex right = UserAuthUnit::rightOfTransferKind(kind);
    // A kind that needs no right is offered to everybody.
    if (right == UserCan_Last_AllesVerboten)
        return true;
    TItemList items;
    // These kinds start from the key now shown, so that key is judged. For the others the list
    // stays empty and the right is asked without a key.
    if ((kind == tmIssue || kind == tmOrder || kind == tmDamaged) && FrameKeysUnit::CurrentKeyId != 0)
        items.add(FrameKeysUnit::CurrentKeyId);
    return UserAuthUnit::CurrentUserAuth().offers(right,
                                                  [&](bool quiet) { return isDeniedForItems(right, items, 0, quiet); });
}

bool TTransferLogic::prepare(const TTransferRequest& request)
{
    if (isPending(true))
        return false;
    UnitMorvek100Win::showUpgradeHint();

    m_order = std::make_unique<TTransferOrder>();
    m_order->entryDate = request.prevDate;
    m_order->entryDocumentNumber = request.prevDocNumber;
    m_order->previousLineGuid = request.prevLineGuid;
    m_items = std::make_unique<TItemList>();
    // Keys named by the request win over the current one. With neither, the list stays empty and
    // the user is sent to the keys page further down.
    if (request.items)
        m_items->addList(request.items);
    else if (FrameKeysUnit::CurrentKeyId != 0)
        m_items->add(FrameKeysUnit::CurrentKeyId);
    // The entry named by the GUID belongs to one key; several keys are found by holder, date and document.
    if (m_items->count() == 1)
        m_order->entryGuid = request.prevLineGuid;

    const TUserAuthIndex right = UserAuthUnit::rightOfTransferKind(request.kind);
    // A return's cabinet is only proposed: the user may choose another of the key's cabinets, and the execution
    // judges the one chosen.
    const int64_t judgedStorage = request.kind == tmReturn ? 0 : request.storageId;
    if (right != UserCan_Last_AllesVerboten && isDeniedForItems(right, *m_items, judgedStorage))
        return false;

    int64_t holderId = request.holderId;
    // A request without a holder takes the person now shown on the persons page; the id can still
    // be 0 afterwards.
    if (holderId == 0)
        if (shell::RecordPage* persons = UnitMorvek100Win::getFrameOfPage(shell::pgPersons))
            holderId = persons->currentId();

    if (m_items->isEmpty()) {
        // The button says where it leads: to the keys page, where a key is chosen; Cancel stays where the user is.
        if (MsgDlgUnit::askCustomButtons(getText(2), LngUnit::translateGerman("Schlüssel wählen"), {}, {}, true) != 1)
            return false;
        if (UnitMorvek100Win::OnSwitchToPage)
            UnitMorvek100Win::OnSwitchToPage(shell::pgKeys, true);
        if (shell::RecordPage* keys = UnitMorvek100Win::getFrameOfPage(shell::pgKeys))
            if (QWidget* list = keys->listingFrame())
                list->setFocus();
        return false;
    }
    // A key still open for editing stops the handover; the user is brought to the keys page where
    // the edit has to be ended.
    if (FrameKeysUnit::KeysEditMode != 0) {
        if (UnitMorvek100Win::OnSwitchToPage)
            UnitMorvek100Win::OnSwitchToPage(shell::pgKeys, true);
        MsgDlgUnit::showError(lineBreaks(UnitMorvek100::getText(100)));
        return false;
    }

    TMiniDB* db = mainDB();
    TTransferOrder& o = *m_order;
    o.kind = static_cast<TransferModeType>(request.kind);
    int proposed = 1;
    // A count of 0 sets no limit of its own: 1 is proposed and up to 999 can be entered. A count
    // of 3 is both the proposal and the most that can be entered.
    if (request.count == 0) {
        o.maximumCount = 999;
    } else {
        o.maximumCount = request.count;
        proposed = request.count;
    }
    const bool holderIsBunch = db && holderId != 0 && db->getClass(holderId) == RecordClass::Bunch;
    const int32_t holderKind = holderIsBunch ? owBunch : owAPerson;
    // The factor is the sign with which the pieces enter the stock: with 5 in stock, a return of 2
    // gives 5 + 2 * 1 = 7 and an issue of 2 gives 5 + 2 * -1 = 3. A loss carries a factor too, but
    // as neither of its sides is the standard storage, changesStock keeps it out of the sums.
    switch (o.kind) {
    case tmOrder:
        o.source = {owManu, 0};
        o.destination = {owStandardStorage, request.storageId};
        o.factor = 1;
        break;
    case tmIssue:
        o.source = {owStandardStorage, request.storageId};
        o.destination = {holderKind, holderId};
        o.factor = -1;
        break;
    case tmReturn:
        o.source = {holderKind, holderId};
        // For one key the cabinet is proposed from the key and the request; for several there is
        // no common proposal, and the request's storage is taken as it is.
        o.destination = {owStandardStorage, m_items->count() == 1
                                                ? TransferUnit::proposedReturnCabinet(m_items->get(0), request.storageId)
                                                : request.storageId};
        o.factor = 1;
        break;
    case tmDamaged:
        o.source = {owStandardStorage, request.storageId};
        o.destination = {owDamaged, 0};
        o.factor = -1;
        break;
    case tmLost:
        // The person's id stands on both sides, so the lost pieces stay tied to him, and tmFound
        // names its source in the same way.
        o.source = {owAPerson, holderId};
        o.destination = {owLost, holderId};
        o.factor = -1;
        break;
    case tmFound:
        o.source = {owLost, holderId};
        o.destination = {owStandardStorage, request.storageId};
        o.factor = 1;
        break;
    default:
        break;
    }
    m_groupCaption =
        QLatin1Char(' ') + (modeCaptionOf ? modeCaptionOf(o.kind) : modeCaption(o.kind)) + QLatin1Char(' ');
    // The pad is offered for an issue alone. Where it is, the box starts ticked, which in turn
    // keeps the receipt and the overview unticked below.
    const bool sigPad = o.kind == tmIssue && signaturePadOffered();
    m_signature = TCheckValue{sigPad, sigPad, sigPad};

    // 0 for several keys, which fillHolderChoice takes as no key whose cabinets could be offered.
    const int64_t single = m_items->count() == 1 ? m_items->get(0) : 0;
    fillHolderChoice(m_oldHolder, o.source.kind, single, o.source.id);
    fillHolderChoice(m_newHolder, o.destination.kind, single, o.destination.id);

    if (o.kind == tmIssue) {
        const int64_t blocking = UnitMorvek100::findCommonLinkedRecord(*m_items, holderId);
        if (blocking != 0 && db) {
            UnitMorvek100Win::showLinkedRecordsError(*db, blocking);
            m_order.reset();
            resetPage();
            return true;
        }
    }

    m_groupEnabled = true;
    // Has to come before the fields are filled: it makes the quantity editable, and the branch for
    // several keys disables it again together with its arrows.
    enableInputs();
    if (m_items->count() == 1) {
        setField(tfKeyName, db ? QString::fromUtf8(db->getDisplayText(single, false, '(')) : QString(),
                 TFieldState::ReadOnly);
        setField(tfOldQuantity, db ? db->getValueW(single, QByteArrayLiteral("cnt")) : QString(),
                 TFieldState::ReadOnly);
    } else {
        setField(tfKeyName, QString::number(m_items->count()) + QLatin1Char(' ') + UnitMorvek100::getKeysCaption().text,
                 TFieldState::ReadOnly);
        // Several keys move one piece each, whatever count the request proposed.
        proposed = 1;
        m_fields[tfAdjustQuantity].state = TFieldState::Disabled;
        m_quantityUpDown = false;
        setField(tfOldQuantity, {}, TFieldState::ReadOnly);
    }
    m_fields[tfCopyMark].text = request.copyMark;
    m_fields[tfRemark].text = request.remark;
    m_fields[tfAdjustQuantity].text = QString::number(proposed);
    // Needs the old quantity and the proposed number in their fields and the group enabled, so it
    // cannot move further up.
    updatePreview();

    setClerk(RunStateUnit::runState().LoggedUserId);
    // Remembered as written into the field, so that translateNowWord can recognise it after the
    // language has changed.
    m_nowWord = getText(12);
    m_fields[tfDate].text = m_nowWord;

    const bool sidesWithoutBunch = o.source.kind != owBunch && o.destination.kind != owBunch;
    // A single receipt covers one key and a holder who is no bunch; for several keys the overview
    // takes its place.
    m_print.enabled = (o.kind == tmIssue || o.kind == tmReturn || o.kind == tmDamaged || o.kind == tmLost) &&
                      sidesWithoutBunch && m_items->count() == 1;
    m_print.checked = m_print.enabled && !m_signature.checked && FrameTransferUnit::lastReceiptChoice;
    // Where several keys rule out the receipt, a remembered wish for a receipt ticks the overview
    // instead.
    m_overview.enabled = o.kind == tmIssue || o.kind == tmReturn || o.kind == tmLost;
    // A receipt signed on the pad stands in for both prints until the user asks for one of them.
    m_overview.checked =
        m_overview.enabled && !m_signature.checked &&
        (FrameTransferUnit::lastOverviewChoice || (m_items->count() > 1 && FrameTransferUnit::lastReceiptChoice));
    m_applyEnabled = true;
    changed();
    return true;
}

void TTransferLogic::enableInputs()
{
    const int k = kind();
    const bool issueOrDamaged = k == tmIssue || k == tmDamaged;
    for (TTransferField f : {tfKeyName, tfUser, tfOldQuantity, tfNewQuantity})
        m_fields[f].state = TFieldState::ReadOnly;
    m_fields[tfCopyMark].state = issueOrDamaged ? TFieldState::Editable : TFieldState::ReadOnly;
    m_fields[tfOldOwner].state = issueOrDamaged ? TFieldState::Editable : TFieldState::ReadOnly;
    for (TTransferField f : {tfNewOwner, tfDate, tfRemark, tfAdjustQuantity})
        m_fields[f].state = TFieldState::Editable;
    // Only an issue and a loss leave pieces with a deadline to watch; elsewhere the field and its
    // arrows are off.
    const bool withDeadline = k == tmIssue || k == tmLost;
    m_fields[tfLimit].state = withDeadline ? TFieldState::Editable : TFieldState::Disabled;
    m_limitUpDown = withDeadline;
    m_newHolderPick = m_order && m_order->destination.kind == owAPerson;
    m_dateUpDown = true;
    m_cancelEnabled = true;
    m_applyEnabled = true;
    m_quantityUpDown = m_fields[tfAdjustQuantity].writable();
    // Comes last, because it works on the state that the new holder's field was given above.
    updateNewHolderState();
}

void TTransferLogic::updateNewHolderState()
{
    if (!m_order || !m_fields[tfNewOwner].writable())
        return;
    // A person has to be chosen outright. A storage is incomplete only when there is more than one
    // entry to choose from, and the other kinds, such as owLost or owDamaged, need no choice.
    bool invalid = false;
    if (m_order->destination.kind == owAPerson)
        invalid = m_newHolder.selected == 0;
    else if (isStorage(m_order->destination.kind))
        invalid = m_newHolder.selected == 0 && m_newHolder.entryCount() > 1;
    m_fields[tfNewOwner].state = invalid ? TFieldState::Invalid : TFieldState::Editable;
}

void TTransferLogic::updatePreview()
{
    TFieldValue& quantity = m_fields[tfAdjustQuantity];
    if (!m_order || !m_groupEnabled)
        return;
    int32_t n = numberOf(quantity.text);
    // The text is rewritten to the allowed range: with a maximum of 3 a 7 becomes 3, and an empty
    // field, read as 0, becomes 1. A disabled quantity is left as prepare set it.
    if (m_order->maximumCount > 0 && quantity.state != TFieldState::Disabled) {
        if (n < 1)
            n = 1;
        if (n > m_order->maximumCount)
            n = m_order->maximumCount;
        quantity.text = QString::number(n);
    }
    const QString old = m_fields[tfOldQuantity].text;
    // Several keys have no one stock to preview; an empty stock read as 0 would warn of a negative stock for
    // every issue of several keys.
    if (m_items && m_items->count() > 1) {
        setField(tfNewQuantity, {}, TFieldState::ReadOnly);
        return;
    }
    // Nothing enters or leaves the standard storage, so the new stock is shown equal to the old.
    if (!changesStock(*m_order)) {
        setField(tfNewQuantity, old, TFieldState::ReadOnly);
        return;
    }
    // An issue of 3 from a stock of 2 gives 2 + 3 * -1 = -1. The field turns Invalid, which does
    // not block the handover: checkForm asks the user whether to go on.
    const int32_t stock = numberOf(old) + n * m_order->factor;
    setField(tfNewQuantity, QString::number(stock), stock < 0 ? TFieldState::Invalid : TFieldState::ReadOnly);
}

void TTransferLogic::setCopyMark(const QString& text)
{
    m_fields[tfCopyMark].text = text;
}

void TTransferLogic::setRemark(const QString& text)
{
    m_fields[tfRemark].text = text;
}

void TTransferLogic::setDateText(const QString& text)
{
    TFieldValue& f = m_fields[tfDate];
    f.text = text;
    if (!m_groupEnabled || !f.writable())
        return;
    YmdDate date = 0;
    QString dateTime;
    // An empty field is not marked while the user is typing; checkForm reads the text again before
    // the booking.
    const bool valid = text.trimmed().isEmpty() || isNowText(text) || parseHandoverDate(text, date, dateTime);
    f.state = valid ? TFieldState::Editable : TFieldState::Invalid;
    changed();
}

void TTransferLogic::leaveDate()
{
    TFieldValue& f = m_fields[tfDate];
    if (!f.writable())
        return;
    const QString trimmed = f.text.trimmed();
    // The word for now is kept as typed, since it is no date that could be formatted.
    setDateText(isNowText(trimmed) ? trimmed : UnitMorvek100::formatDateTimeText(trimmed));
}

void TTransferLogic::translateNowWord()
{
    TFieldValue& f = m_fields[tfDate];
    // Compared with the word of the language before, because getText already answers in the new
    // one. A date the user typed is left alone.
    const bool shown = !m_nowWord.isEmpty() && f.text.trimmed().compare(m_nowWord, Qt::CaseInsensitive) == 0;
    m_nowWord = getText(12);
    if (!shown || f.text == m_nowWord)
        return;
    f.text = m_nowWord;
    // The old word may have been judged invalid after the change of language; the new one is valid
    // again.
    if (f.state == TFieldState::Invalid)
        f.state = TFieldState::Editable;
    changed();
}

void TTransferLogic::translateHolderWords()
{
    // Only fixed words follow the language. The name of a bunch is data and stays, as do the
    // cabinet and person choices.
    for (THolderChoice* choice : {&m_oldHolder, &m_newHolder})
        if (choice->fill == THolderChoice::Single && choice->kind >= 0 && choice->kind < UnitMorvek100::OwnerTypeCount &&
            !(choice->kind == owBunch && choice->singleId != 0))
            choice->word = UnitMorvek100::OwnerTypeNames[static_cast<size_t>(choice->kind)];
    if (pending())
        changed();
}

void TTransferLogic::setLimitText(const QString& text)
{
    TFieldValue& f = m_fields[tfLimit];
    f.text = text;
    if (!m_groupEnabled || !f.writable())
        return;
    // Empty is valid and means no deadline, which checkForm stores as 0.
    const bool valid = text.trimmed().isEmpty() || isRealDate(ParamsUnit::parseDateText(text.trimmed(), true, false));
    f.state = valid ? TFieldState::Editable : TFieldState::Invalid;
    changed();
}

void TTransferLogic::leaveLimit()
{
    TFieldValue& f = m_fields[tfLimit];
    if (!f.writable())
        return;
    // A formatted entry of sixteen characters is ten for the day, a blank and five for the time;
    // the cut below keeps the first ten.
    QString shown = UnitMorvek100::formatDateTimeText(f.text.trimmed());
    // A deadline is a day: the time of a date-and-time entry goes.
    if (shown.size() == 16)
        shown = shown.left(10);
    setLimitText(shown);
}

void TTransferLogic::stepDate(bool up)
{
    if (!m_dateUpDown)
        return;
    YmdDate ymd = leadingDate(m_fields[tfDate].text);
    // A field without a readable date first shows today and does not step. Any time in the field
    // is lost, as only the day is written back.
    if (ymd == 0)
        ymd = ParamsUnit::todayYmd();
    else
        ymd = up ? ParamsUnit::nextDayYmd(ymd) : ParamsUnit::previousDayYmd(ymd);
    setDateText(displayDate(ymd));
    changed();
}

void TTransferLogic::stepLimit(bool up)
{
    if (!m_limitUpDown)
        return;
    YmdDate ymd = leadingDate(m_fields[tfLimit].text);
    // Unlike stepDate, an empty deadline is stepped from today at once: up gives tomorrow, down
    // gives yesterday.
    if (ymd == 0)
        ymd = ParamsUnit::todayYmd();
    ymd = up ? ParamsUnit::nextDayYmd(ymd) : ParamsUnit::previousDayYmd(ymd);
    setLimitText(displayDate(ymd));
    changed();
}

void TTransferLogic::setQuantityText(const QString& text)
{
    TFieldValue& f = m_fields[tfAdjustQuantity];
    f.text = text;
    if (!m_groupEnabled || !f.writable())
        return;
    updatePreview();
    changed();
}

void TTransferLogic::stepQuantity(bool up)
{
    if (!m_quantityUpDown || !m_order)
        return;
    // An unreadable text counts as 0, so one step up gives 1, and a step down is raised to 1 as
    // well.
    int32_t n = numberOf(m_fields[tfAdjustQuantity].text) + (up ? 1 : -1);
    if (n < 1)
        n = 1;
    if (n > m_order->maximumCount)
        n = m_order->maximumCount;
    setQuantityText(QString::number(n));
}

void TTransferLogic::selectOldHolder(int64_t id)
{
    m_oldHolder.selected = id;
    changed();
}

void TTransferLogic::selectNewHolder(int64_t id)
{
    // A selection replaces whatever was typed. Were typed left set, checkForm would ignore the
    // selected holder and take 0.
    m_newHolder.typed = false;
    m_newHolder.typedText.clear();
    m_newHolder.typedRefusal.clear();
    m_newHolder.selected = id;
    // Selecting nothing does not lift the Invalid mark, only a real holder does.
    if (m_fields[tfNewOwner].state == TFieldState::Invalid && id != 0)
        m_fields[tfNewOwner].state = TFieldState::Editable;
    changed();
}

void TTransferLogic::typeNewHolder(const QString& text)
{
    if (m_newHolder.fill != THolderChoice::Persons || !m_fields[tfNewOwner].writable())
        return;
    // From here on the earlier selection no longer counts for the booking, though it stays stored
    // until the text is settled. A refusal belonged to the earlier text and goes with it.
    m_newHolder.typed = true;
    m_newHolder.typedText = text;
    m_newHolder.typedRefusal.clear();
}

void TTransferLogic::settleTypedNewHolder(int64_t namedId, const QString& refusal)
{
    if (!m_newHolder.typed)
        return;
    if (namedId != 0) {
        selectNewHolder(namedId);
        return;
    }
    // The typed flag stays set on purpose: together with the kept refusal it lets checkForm tell
    // the user why the text names nobody.
    m_newHolder.selected = 0;
    m_newHolder.typedRefusal = refusal;
    m_fields[tfNewOwner].state = TFieldState::Invalid;
    changed();
}

void TTransferLogic::setClerk(int64_t userId)
{
    if (!m_order)
        return;
    m_clerkId = userId;
    // The history names a clerk only when it is not the user who books.
    m_order->secondUserId = userId != RunStateUnit::runState().LoggedUserId ? userId : 0;
    TMiniDB* db = mainDB();
    // Without a store, or for user 0, the name shown before stays in the field.
    if (userId != 0 && db)
        m_fields[tfUser].text = QString::fromUtf8(db->getName(userId));
    changed();
}

void TTransferLogic::setPrintChecked(bool on)
{
    // A tick on a disabled box is dropped, so checked implies enabled, here as for the two boxes
    // below.
    m_print.checked = on && m_print.enabled;
}

void TTransferLogic::setOverviewChecked(bool on)
{
    m_overview.checked = on && m_overview.enabled;
}

void TTransferLogic::setSignatureChecked(bool on)
{
    m_signature.checked = on && m_signature.enabled;
}

// ---------------------------------------------------------------- execution

namespace {

// An error the user may pass over: OK stops, Ignore goes on. The text names the button that goes on in the
// program's words, so the button says them too, not the toolkit's own word for it.
bool ignoredError(const QString& text)
{
    platform::MessageRequest request;
    request.kind = platform::MessageKind::Error;
    request.caption = MsgDlgUnit::captionOf(MsgDlgUnit::mtError);
    request.text = text;
    request.buttons = {platform::drOk, platform::drIgnore};
    request.buttonCaptions = {{platform::drOk, LngUnit::translateGerman("Ok")},
                              {platform::drIgnore, LngUnit::translateGerman("Übergehen")}};
    request.defaultResult = platform::drOk;
    // Any answer other than Ignore stops the handover, as the default button does.
    return platform::dialogs().showMessage(request) == platform::drIgnore;
}

} // namespace

// Checks the form step by step and copies it into the order; the first problem ends it with false.
// The order may be partly filled by then, which does no harm, since the next attempt writes the
// same members again. firstKey receives the key that the receipt and the key's page use later.
bool TTransferLogic::checkForm(int64_t& firstKey)
{
    if (UnitMorvek100Win::checkOpenEdits())
        return false;
    TMiniDB* db = mainDB();
    if (!m_order || !m_items || m_items->isEmpty() || !db)
        return false;
    TTransferOrder& o = *m_order;
    firstKey = o.itemId != 0 ? o.itemId : m_items->get(0);

    const QString copyMark = m_fields[tfCopyMark].text.trimmed();
    if (!UnitMorvek100Win::isValidRecordName(copyMark, QStringLiteral("Kennung")))
        return false;
    const QString remark = m_fields[tfRemark].text.trimmed();
    if (!UnitMorvek100Win::isValidRecordName(remark, QStringLiteral("Bemerkung")))
        return false;

    // Done before the ids are judged, so that classes, links and active states below are those now
    // stored.
    UnitMorvek100Win::reloadDBIfChanged();

    o.source.id = m_oldHolder.selected;
    // Typed text that named nobody leaves no holder: the one selected before it is not what the user asked for.
    o.destination.id = m_newHolder.typed ? 0 : m_newHolder.selected;
    // Found anew at each attempt. When both sides name a cabinet the destination's wins, because
    // it is looked at last.
    o.cabinetId = 0;
    if (isStorage(o.source.kind) && o.source.id != 0 && db->getClass(o.source.id) == RecordClass::Cabinet)
        o.cabinetId = o.source.id;
    if (isStorage(o.destination.kind) && o.destination.id != 0 &&
        db->getClass(o.destination.id) == RecordClass::Cabinet)
        o.cabinetId = o.destination.id;

    const bool issueOrReturn = o.kind == tmIssue || o.kind == tmReturn;
    // prepare judged a return without its cabinet, and the user may have chosen another one since,
    // so the right is asked here for the cabinet that will be booked.
    if (o.cabinetId != 0 && issueOrReturn) {
        const TUserAuthIndex right = o.kind == tmIssue ? UserCanKeyIssue : UserCanKeyReturn;
        if (!UserAuthUnit::CurrentUserAuth().isAllowedFor(right, o.cabinetId)) {
            // Where one of the key's cabinets is his, he is sent there, else to whoever may book for them.
            const bool ownCabinet = !UserAuthUnit::CurrentUserAuth().isDeniedForHandover(right, firstKey, 0, true);
            MsgDlgUnit::showError(
                lineBreaks(LngUnit::lngTextById(240)) + QStringLiteral("\r\r") +
                (ownCabinet ? LngUnit::translateGerman("Wählen Sie einen Schrank, für den Sie Übergaben buchen dürfen.")
                            : LngUnit::translateGerman("Diese Schlüssel hängen in keinem Schrank, für den Sie Übergaben "
                                                       "buchen dürfen: übergeben kann sie, wer das Recht für ihren "
                                                       "Schrank hat.")));
            return false;
        }
    }
    // The key hangs in at least one cabinet but none is named. The user may pass over this, unlike
    // the refusals around it.
    if (o.cabinetId == 0 && issueOrReturn && db->hasLinks(firstKey, RecordClass::Cabinet))
        if (!ignoredError(lineBreaks(LngUnit::lngTextById(34))))
            return false;

    if (o.destination.kind == owAPerson) {
        if (m_newHolder.typed && !m_newHolder.typedText.trimmed().isEmpty()) {
            // Typed text not yet left is decided as it would be on leaving the field.
            QString refusal = m_newHolder.typedRefusal;
            if (refusal.isEmpty())
                refusal = UnitMorvek100Win::typedEntryRefusal({0, m_newHolder.typedText.trimmed(), true, 0},
                                                              RecordClass::Person);
            MsgDlgUnit::showError(refusal);
            return false;
        }
        if (o.destination.id == 0) {
            MsgDlgUnit::showError(getText(5));
            return false;
        }
        // The person may have been deactivated since he was chosen.
        if (!db->isActive(o.destination.id)) {
            MsgDlgUnit::showError(lineBreaks(LngUnit::lngTextById(49)));
            return false;
        }
    }

    if (o.kind == tmIssue) {
        // prepare looked only at the holder it proposed; the user can have picked another one, so
        // the lookup is repeated for the final choice.
        int64_t blocking = UnitMorvek100::findCommonLinkedRecord(*m_items, o.destination.id);
        if (blocking == 0 && o.destination.id != 0)
            blocking = UnitMorvek100::findCommonLinkedRecordOfKeys(o.destination.id, *m_items);
        if (blocking != 0) {
            UnitMorvek100Win::showLinkedRecordsError(*db, blocking);
            return false;
        }
        // A mark already in use for the key is allowed after a question; an empty mark is not
        // looked up.
        if (!copyMark.isEmpty() && HolderUnit::hasCopyId(firstKey, copyMark) &&
            MsgDlgUnit::askYesCancel(lineBreaks(LngUnit::lngTextById(246)) + QLatin1Char('\n') +
                                     lineBreaks(LngUnit::lngTextById(245))) != platform::drYes)
            return false;
    }

    const QString dateText = m_fields[tfDate].text;
    o.dateTimeText.clear();
    if (isNowText(dateText)) {
        o.date = ParamsUnit::todayYmd();
        o.dateTimeText = BasicsUnit::toUnicode(LogFilesUnit::nowText());
    } else if (!parseHandoverDate(dateText, o.date, o.dateTimeText)) {
        // A failed parse can leave a day that its month lacks; 0 makes the test below refuse it.
        o.date = 0;
    }
    const QString limit = m_fields[tfLimit].text.trimmed();
    o.deadline = limit.isEmpty() ? 0 : ParamsUnit::parseDateText(limit, true, false);
    o.count = numberOf(m_fields[tfAdjustQuantity].text);
    o.remark = remark;
    o.copyId = copyMark;

    // An unreadable deadline is recognised by its field's Invalid state and not by the parsed
    // value, because 0 also stands for an empty field.
    if (o.date == 0 || m_fields[tfLimit].state == TFieldState::Invalid ||
        m_fields[tfDate].state == TFieldState::Invalid) {
        MsgDlgUnit::showError(lineBreaks(LngUnit::lngTextById(230)));
        return false;
    }
    // A deadline on the day of the handover passes without a question; only an earlier one asks.
    if (o.deadline > 0 && o.deadline < o.date && MsgDlgUnit::askErrorYesCancel(getText(7)) != platform::drYes)
        return false;
    if (m_fields[tfNewQuantity].state == TFieldState::Invalid &&
        MsgDlgUnit::askErrorYesCancel(lineBreaks(UnitMorvek100::getText(111))) != platform::drYes)
        return false;
    return true;
}

// Returns the keys whose stock would end lower than the user has agreed to, each with the stock it
// would then have. An empty result lets apply book. accepted holds the answers from earlier rounds
// of apply and takes precedence over what the form showed.
QHash<int64_t, int32_t> TTransferLogic::stocksFallingBelow(const QHash<int64_t, int32_t>& accepted) const
{
    QHash<int64_t, int32_t> falling;
    TMiniDB* db = mainDB();
    if (!db || !m_order || !m_items || !changesStock(*m_order))
        return falling;
    const bool single = m_items->count() == 1;
    const int32_t moved = m_order->count * m_order->factor;
    for (int64_t key : m_items->ids()) {
        const QString stockText = db->getValueW(key, QByteArrayLiteral("cnt"));
        // Several keys were never previewed: a key that keeps no stock at all is no shortage (as in the basket).
        if (!single && stockText.trimmed().isEmpty() &&
            db->getValueW(key, QByteArrayLiteral("total")).trimmed().isEmpty())
            continue;
        const int32_t stock = numberOf(stockText);
        // If the form showed a new stock of 1, the user agreed to min(0, 1) = 0; should another
        // booking bring the result down to -1, the key is reported. If he had already confirmed -1
        // on the form, the same -1 passes. For several keys, a stock of -3 that a return raises to
        // -2 is not reported, as -2 is not below -3.
        const int32_t after = stock + moved;
        // What the user has agreed to already: the stock the form showed him (asked there when it was negative),
        // or, for several keys, the stock as it was.
        const int32_t agreed = single ? std::min(0, numberOf(m_fields[tfNewQuantity].text)) : std::min(0, stock);
        if (after < accepted.value(key, agreed))
            falling.insert(key, after);
    }
    return falling;
}

void TTransferLogic::showStoredStock()
{
    TMiniDB* db = mainDB();
    if (!db || !m_items || m_items->count() != 1)
        return;
    m_fields[tfOldQuantity].text = db->getValueW(m_items->get(0), QByteArrayLiteral("cnt"));
    // The new stock is worked out again from the stored one, so the form agrees with the question
    // the user is about to get.
    updatePreview();
    changed();
}

void TTransferLogic::apply()
{
    if (!m_applyEnabled)
        return;
    int64_t firstKey = 0;
    if (!checkForm(firstKey))
        return;
    TMiniDB* db = mainDB();
    TTransferOrder& o = *m_order;

    FrameTransferUnit::lastReceiptChoice = m_print.checked;
    FrameTransferUnit::lastOverviewChoice = m_overview.checked;
    // Taken now, because afterBooking resets the page and with it the ticks.
    const TPrints prints = printsAsked();
    // Switched off for the whole booking, so a second press while messages are processed returns
    // at the top.
    m_applyEnabled = false;
    changed();
    UnitMorvek100Win::showWaitMessage();
    const auto endWait = [this] {
        UnitMorvek100Win::closeWaitMessage();
        // The handover is still prepared after a refusal, so the button comes back for another
        // attempt.
        m_applyEnabled = pending();
        changed();
    };

    int32_t ticket = 0;
    QHash<int64_t, int32_t> accepted;
    for (;;) {
        if (!db->beginWriteAccess(TransferUnit::rightForTransfer(o.kind), false, ticket)) {
            endWait();
            UnitMorvek100Win::showFileBlockedMessage();
            return;
        }
        // Read again with the access held, so no other workstation can change the stock between
        // this judgement and the booking.
        db->reloadDB();
        const QHash<int64_t, int32_t> falling = stocksFallingBelow(accepted);
        if (falling.isEmpty())
            break;
        // Another workstation booked meanwhile. The user decides on the stock as it now is; the other
        // workstations are not held off while he does, so the stock is judged again once access is back.
        db->endWriteAccess(ticket);
        showStoredStock();
        UnitMorvek100Win::closeWaitMessage();
        QString question = lineBreaks(UnitMorvek100::getText(111));
        if (m_items->count() > 1)
            for (auto it = falling.constBegin(); it != falling.constEnd(); ++it)
                question += QLatin1Char('\n') + QString::fromUtf8(db->getCachedName(it.key()));
        if (MsgDlgUnit::askErrorYesCancel(question) != platform::drYes) {
            endWait();
            return;
        }
        // The agreed values replace older ones for the same key. After a yes to -1, a further
        // round passes at -1 and asks again only at -2 or lower.
        accepted.insert(falling);
        UnitMorvek100Win::showWaitMessage();
    }
    db->beginUpdate();
    HistoryUnit::historyLogs().hold();

    auto done = std::make_unique<TDoneTransfersList>();
    // A line GUID belongs to a single booking, so several keys start without one. It is also
    // cleared after each booked key, once addFromOrder has read the order.
    if (m_items->count() > 1)
        o.lineGuid.clear();
    int failedAt = -1;
    auto* history = dynamic_cast<shell::HistoryPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgHistory));
    for (int32_t i = 0; i < m_items->count(); ++i) {
        o.itemId = m_items->get(i);
        if (history) {
            history->forgetIfShown(o.itemId, o.secondUserId);
            history->forgetIfShown(o.destination.id, o.source.id);
        }
        // The first failure ends the loop. Keys booked before it stay in done and are printed, and
        // the rest are listed as not booked.
        if (!o.execute()) {
            failedAt = i;
            break;
        }
        done->addFromOrder(o);
        o.lineGuid.clear();
    }
    // The receipt choice is kept with a booking: one refused whole leaves the data file as it was.
    const bool nothingBooked = done->count() == 0;
    if (!nothingBooked) {
        // The bits that takeChoicesOf reads back: a ticked receipt with the signature gives 1 + 4
        // = 5.
        const int receiptType =
            (m_print.checked ? 1 : 0) | (m_overview.checked ? 2 : 0) | (m_signature.checked ? 4 : 0);
        db->setIniValue(RunStateUnit::runState().LoggedUserId, QByteArrayLiteral("ReceiptType"),
                        QByteArray::number(receiptType));
    }

    const bool saved = TransferUnit::closeBookingBracket(*db);
    db->endWriteAccess(ticket);
    // What is told from here on is told with the wait panel gone.
    if (!saved || (nothingBooked && !o.holdingChange.changed)) {
        // Nothing of it was kept: the handover stays prepared, as when the file was blocked. Only a holding that
        // another workstation changed meanwhile ends it: what was prepared no longer stands.
        endWait();
        o.tellHoldingChange();
        // The loop left the last key tried in the order, and checkForm would take that as the
        // first key at the next attempt.
        o.itemId = 0;
        return;
    }
    UnitMorvek100Win::closeWaitMessage();

    m_notBooked.clear();
    // A key whose holding was found changed is told so with its holding, as not booked; the list of keys not
    // booked is told only when it names more than that key.
    const bool failedToldAlone = failedAt == m_items->count() - 1 && o.holdingChange.changed;
    // If the third of four keys fails, the third and the fourth are listed. If the last one fails
    // through a changed holding, nothing is listed, as tellHoldingChange names it.
    if (failedAt >= 0 && !failedToldAlone)
        for (int32_t i = failedAt; i < m_items->count(); ++i)
            m_notBooked.append(QString::fromUtf8(db->getCachedName(m_items->get(i))));
    afterBooking(std::move(done), firstKey, prints);
    m_applyEnabled = pending();
    changed();
}

TTransferLogic::TPrints TTransferLogic::printsAsked() const
{
    TPrints prints{m_print.checked, m_overview.checked};
    // The pad tick asks for a signed document: alone it makes the one the pad is to sign, the single receipt
    // where the handover allows one, else the overview of the keys listed. The print window then offers the pad.
    if (m_signature.checked && !prints.receipt && !prints.overview) {
        // With only the pad ticked, an issue of one key prints the receipt; an issue of three keys
        // has no receipt enabled and prints the overview.
        prints.receipt = m_print.enabled;
        prints.overview = !m_print.enabled && m_overview.enabled;
    }
    return prints;
}

void TTransferLogic::afterBooking(std::unique_ptr<TDoneTransfersList> done, int64_t firstKey, TPrints prints)
{
    TTransferOrder& o = *m_order;
    // The order keeps its kind until the prints are done, since the receipt and the choice of the
    // holder still read it.
    resetPage();
    platform::processMessagesGuarded();

    // An open edit on the keys page is left undisturbed.
    if (m_items->count() == 1 && FrameKeysUnit::KeysEditMode == 0)
        if (shell::RecordPage* keys = UnitMorvek100Win::getFrameOfPage(shell::pgKeys))
            keys->showRecord(firstKey);
    UnitMorvek100Win::refreshAfterTransfer();
    // Without an earlier page to return to, the keys page is shown.
    if (!UnitMorvek100Win::goBackToLastPage(shell::pgTransfer) && UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(shell::pgKeys, false);
    platform::processMessagesGuarded();
    if (auto* deadlines = dynamic_cast<shell::DeadlinesPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgLimits)))
        deadlines->searchDeadlines();

    if (o.kind == tmReturn && done->count() > 0) {
        std::unique_ptr<TDoneTransfersList>& returned = FrameTransferUnit::returnedKeys();
        if (!returned)
            returned = std::make_unique<TDoneTransfersList>();
        // Copies are kept, because the list itself is given away to the print below.
        returned->addCopiesOf(*done);
    }

    // The documents are for the person's side: the receiver of an issue, the giver in the other
    // cases.
    const THolder holder = o.kind == tmIssue ? o.destination : o.source;
    // What was booked is printed, also when a later key failed.
    const bool anyBooked = done->count() > 0;
    if (anyBooked && prints.receipt) {
        auto receipt = std::make_unique<TOwnerInfo>();
        receipt->itemId = firstKey;
        receipt->action = o.kind;
        receipt->ownerType = holder.kind;
        receipt->holderId = holder.id;
        receipt->cabinetId = o.cabinetId;
        receipt->quantity = QString::number(o.count);
        receipt->date = isoDate(o.date);
        receipt->deadline = o.deadline > 0 ? isoDate(o.deadline) : QString();
        receipt->remark = o.remark;
        receipt->documentNumber = o.documentNumber;
        receipt->copyId = o.copyId;
        shell::printServices().printSingleReceipt(std::move(receipt), std::move(done));
    }
    TMiniDB* db = mainDB();
    if (anyBooked && prints.overview && db && holder.id != 0 && db->getClass(holder.id) == RecordClass::Person)
        shell::printServices().printHandoverProtocol(holder.id, std::move(done), true);
    // From here on nothing is pending, and prepare accepts the next handover.
    o.kind = tmNone;

    // Told once the pages show the stored state.
    o.tellHoldingChange();
    if (!m_notBooked.isEmpty())
        MsgDlgUnit::showError(getText(14) + QLatin1Char('\n') + m_notBooked.join(QLatin1Char('\n')));

    QList<int64_t> keys(m_items->ids().begin(), m_items->ids().end());
    UnitMorvek100Win::warnBelowMinimumStock(keys);
    if (TransferUnit::backdatedNotice() == 1) {
        // Set before the box opens, so the same notice is not shown a second time.
        TransferUnit::backdatedNotice() = 2;
        MsgDlgUnit::showWarning(lineBreaks(LngUnit::lngTextById(33)));
    }
    UnitMorvek100Win::isStoreReadOnly();
}
