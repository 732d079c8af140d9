/*
 * Links two keys through a pair record, cuts that link again, renames it, and runs the modal
 * window listing the partners of one key. The window hands its button clicks to the functions in
 * the namespace, which check the ids and the user's rights first, then take write access and
 * record locks through TPairEdit, and only then write. Adding and removing put their link changes
 * inside an update bracket that closes before the locks are given back. The window fills itself
 * again from the store after a change, so the grid holds no state of its own beyond the partner's
 * id in each filled row.
 */
#include "tools/DoubleLock.h"

#include "foundation/IntegerListUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "tools/BasketGridUnit.h"
#include "tools/BasketTableUnit.h"
#include "tools/BasketWinUnit.h"
#include "tools/RecordEdit.h"
#include "tools/ToolsUi.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

using ToolsUi::german;
using ToolsUi::named;

namespace {
constexpr int MinKeyColumn = 260, MinRemarkColumn = 180;
} // namespace

namespace {
// A pair changes the records of both its keys: offered and carried out under the right to change each of them, as
// their Edit, so a key the user may not change is never paired, unpaired or renamed through a key he may.
TItemList keysOf(std::initializer_list<int64_t> ids)
{
    // Zero ids and repeats are dropped: {5, 0, 5} gives a list holding 5 alone, so no record is
    // asked about twice.
    TItemList keys;
    for (int64_t id : ids)
        if (id != 0 && !keys.contains(id))
            keys.add(id);
    return keys;
}

// A key the user's restrictions hide is named in no list of his (the window leaves it unnamed), and changed from
// none.
bool anyHidden(const TItemList& keys)
{
    // One hidden key is enough to answer true; an empty list answers false.
    return std::any_of(keys.ids().begin(), keys.ids().end(),
                       [](int64_t k) { return !UnitMorvek100::isNamedIn(UnitMorvek100::TNaming::List, k); });
}

// The silent form of the check, used to enable buttons. It shows no message, unlike refusesChange,
// which runs when the action is carried out.
bool offersChange(const TItemList& keys)
{
    return !anyHidden(keys) && UserAuthUnit::CurrentUserAuth().offersToChangeEach(keys);
}

bool offersChange(std::initializer_list<int64_t> keyIds)
{
    return offersChange(keysOf(keyIds));
}

// True means the caller must stop, and the user has to be told nothing more by the caller. Hidden
// keys are tested first, so for them the general text 42 appears and the check that deals with the
// single keys is not reached.
bool refusesChange(const TItemList& keys)
{
    if (anyHidden(keys)) {
        MsgDlgUnit::showError(UnitMorvek100::getText(42));
        return true;
    }
    return UserAuthUnit::CurrentUserAuth().isDeniedToChangeEach(keys, false);
}

bool refusesChange(std::initializer_list<int64_t> keyIds)
{
    return refusesChange(keysOf(keyIds));
}
} // namespace

namespace DoubleLockFormUnit {

namespace {
// The link class from a pair to its keys. The way back, from a key to its pairs, uses PairClass,
// so the two directions must not be mixed up when links are read or cut.
constexpr int KeysOfPair = 16;

// A pair needs two different existing ids: (0, 7), (7, 0) and (7, 7) are all turned away before
// the store is asked.
bool invalid(int64_t a, int64_t b)
{
    return a == 0 || b == 0 || a == b;
}

// Write access after a reload, then the records locked in order; every refusal gives back what it took.
class TPairEdit
{
public:
    // The constructor does all the work and cannot report a result, so callers must test ok()
    // before writing. Ids are locked in the order given, and m_ok turns true only after the last
    // one is held.
    TPairEdit(TMiniDB& db, const QList<int64_t>& ids) : m_db(db), m_access(db, UserCanEditKeys)
    {
        if (!UnitMorvek100Win::reloadedUnderWriteAccess(db, m_access))
            return;
        for (int64_t id : ids) {
            if (!db.lockRecord(id, true, m_access.ticket(), false)) {
                // The refusal ended the write access; what this edit locked before is given back.
                m_access.forget();
                for (int64_t locked : std::as_const(m_locked))
                    db.unlockRecord(locked);
                // Emptied so that the destructor does not unlock the same records a second time.
                m_locked.clear();
                return;
            }
            m_locked.append(id);
        }
        m_ok = true;
    }
    // The body runs before the members are destroyed, so the records are unlocked while m_access
    // still exists.
    ~TPairEdit()
    {
        for (int64_t id : std::as_const(m_locked))
            m_db.unlockRecord(id);
    }
    bool ok() const { return m_ok; }

private:
    TMiniDB& m_db;
    TWriteAccess m_access;
    QList<int64_t> m_locked;
    bool m_ok = false;
};

} // namespace

// Walks the pairs linked from keyA and returns the first that also links to keyB, or 0. It relies
// on both directions being stored: the key must list the pair, and the pair must list the other
// key. With those in place the order of the arguments does not matter.
int64_t findPair(int64_t keyA, int64_t keyB)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || invalid(keyA, keyB))
        return 0;
    TItemList pairs;
    db->getLinks(keyA, PairClass, pairs);
    for (int64_t pair : pairs.ids())
        if (db->isLinkedTo(pair, KeysOfPair, keyB))
            return pair;
    return 0;
}

// The cheap tests and the rights come before the locks, so a pair that plainly exists already
// returns 2 without write access being taken.
int addPair(int64_t keyA, int64_t keyB, const QString& remark)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || invalid(keyA, keyB))
        return 3;
    if (refusesChange({keyA, keyB}))
        return 0;
    if (findPair(keyA, keyB) != 0)
        return 2;
    TPairEdit edit(*db, {keyA, keyB});
    if (!edit.ok())
        return 0;
    // Another workstation may have made the pair while this one waited.
    if (findPair(keyA, keyB) != 0)
        return 2;
    // Declared after edit, so it is destroyed first and the record locks outlast the bracket on
    // every return below.
    TUpdateBracket bracket(*db);
    const int64_t pair = db->newNamedRecord(PairClass, remark.toUtf8(), {});
    if (pair == 0)
        return 0;
    // Four one-way entries make up one pair. For keys 5 and 8 with pair 90 they are 90 to 5, 90 to
    // 8, 5 to 90 and 8 to 90; without the last two, findPair and pairRows would not reach the
    // record from a key.
    db->addLinkOneWay(pair, keyA, KeysOfPair);
    db->addLinkOneWay(pair, keyB, KeysOfPair);
    db->addLinkOneWay(keyA, pair, PairClass);
    db->addLinkOneWay(keyB, pair, PairClass);
    return bracket.close() ? 1 : 0;
}

int removePair(int64_t keyA, int64_t keyB)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || invalid(keyA, keyB))
        return 3;
    if (refusesChange({keyA, keyB}))
        return 0;
    if (findPair(keyA, keyB) == 0)
        return 2;
    TPairEdit edit(*db, {keyA, keyB});
    if (!edit.ok())
        return 0;
    // Looked up again because the pair found before the locks may have been removed or replaced
    // while this call waited for them.
    const int64_t pair = findPair(keyA, keyB);
    if (pair == 0)
        return 2;
    // The pair's id is known for certain only now, so it gets a second edit while the first still
    // holds both keys.
    TPairEdit pairLock(*db, {pair});
    if (!pairLock.ok())
        return 0;
    // Cuts both directions for each key and drops the attributes kept on the key's link to the
    // pair, mirroring the four entries addPair writes.
    TUpdateBracket bracket(*db);
    for (int64_t key : {keyA, keyB}) {
        db->removeLinkOneWay(pair, key, KeysOfPair);
        db->removeLinkOneWay(key, pair, PairClass);
        db->deleteLinkAttributes(key, pair, true);
    }
    return bracket.close() ? 1 : 0;
}

// Only the pair record is written, so only it is locked, yet the right to change both keys is
// required. Invalid ids need no test here, since findPair answers 0 for them.
bool setPairRemark(int64_t keyA, int64_t keyB, const QString& remark)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    const int64_t pair = db ? findPair(keyA, keyB) : 0;
    if (pair == 0 || refusesChange({keyA, keyB}))
        return false;
    TPairEdit edit(*db, {pair});
    if (!edit.ok())
        return false;
    db->setValueW(pair, "n", remark);
    return true;
}

// Gives one row for each key in a pair other than keyId itself: if key 5 has pair 90 with keys 5
// and 8, the row holds 8, its name and the remark of 90. An id of 0 or a store that cannot be
// opened gives an empty list.
QList<TPairRow> pairRows(int64_t keyId)
{
    QList<TPairRow> rows;
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || keyId == 0)
        return rows;
    TItemList pairs;
    db->getLinks(keyId, PairClass, pairs);
    for (int64_t pair : pairs.ids()) {
        TItemList keys;
        db->getLinks(pair, KeysOfPair, keys);
        for (int64_t other : keys.ids())
            if (other != keyId)
                rows.append({other,
                             UnitMorvek100::linkedNameInList(other,
                                                             QString::fromUtf8(db->getDisplayText(other, false, '('))),
                             db->getValueW(pair, "n")});
    }
    return rows;
}

namespace {
// The key followed by every other key the basket holds: the keys a pairing from the basket changes.
TItemList keysToPair(int64_t keyId)
{
    // The key itself goes in first, so the result is never empty and a count below 2 means that
    // the basket offers nothing to pair. addPairsFromBasket relies on this.
    TItemList keys;
    keys.add(keyId);
    TBasketTable* basket = BasketWinUnit::getBasketTable(false);
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!basket || !db)
        return keys;
    // Counting starts at 1, so row 0 is not looked at; the loop in addPairsFromBasket has to use
    // the same start and the same row conditions, or it would pair keys that were not asked about.
    for (int i = 1; i < basket->count(); ++i) {
        const TBasketRow* row = basket->basketRow(i);
        if (row && row->itemId != 0 && row->itemId != keyId && !keys.contains(row->itemId) &&
            db->getClass(row->itemId) == RecordClass::Key)
            keys.add(row->itemId);
    }
    return keys;
}
} // namespace

// With no other key in the basket only the right to keyId counts, so the button can stay enabled
// and a click then explains how to fill the basket.
bool offersPairsFromBasket(int64_t keyId)
{
    return offersChange(keysToPair(keyId));
}

int addPairsFromBasket(int64_t keyId)
{
    // Every key the basket would pair is asked before the first pair is made: none is made where one is refused.
    const TItemList keys = keysToPair(keyId);
    if (refusesChange(keys))
        return 0;
    TBasketTable* basket = BasketWinUnit::getBasketTable(false);
    if (!basket || keys.count() < 2) {
        // The basket cannot be filled from behind this modal window: the user is told how to go on instead.
        MsgDlgUnit::showInfo(LngUnit::withLineBreaks(
            german("Der Warenkorb enthält keinen Schlüssel zum Hinzufügen.#13#Schließen Sie dieses Fenster, legen "
                   "Sie die Schlüssel mit \"Datensatz merken (zum Warenkorb)\" in den Warenkorb und öffnen Sie den "
                   "Doppelverschluss dann erneut."),
            LngUnit::LineBreak::Cr));
        return -1;
    }
    TMiniDB* db = UnitMorvek100::openMainDB();
    int made = 0;
    TIntegerList leaving;
    for (int i = 1; i < basket->count(); ++i) {
        const TBasketRow* row = basket->basketRow(i);
        if (!row || row->itemId == 0 || row->itemId == keyId || !db || db->getClass(row->itemId) != RecordClass::Key)
            continue;
        // Every call takes and releases its own locks and bracket, so a refusal for one row leaves
        // pairs made earlier in the loop in place. A key lying in the basket twice gives 1 and
        // then 2: both rows leave, but it counts once.
        const int result = addPair(keyId, row->itemId, QString());
        made += result == 1 ? 1 : 0;
        if (result == 1 || result == 2)
            leaving.add(i);
    }
    if (leaving.count() > 0) {
        // Rows are deleted only after the loop, because removing them inside it would shift the
        // indexes still to be visited.
        basket->deleteRows(&leaving);
        if (!basket->hasAnyItems())
            basket->getRow(1);
        if (TBasketForm* form = BasketWinUnit::BasketForm())
            form->Grid->refresh(false);
    }
    return made;
}

void showDoubleLocks(int64_t keyId)
{
    if (keyId == 0)
        return;
    // The window may stem from an earlier call, so its texts and its contents are set again before
    // it is shown.
    TDoubleLockForm* form = BasicsWinUnit::ensureKeptWindow<TDoubleLockForm>(UnitMorvek100Win::mainForm());
    form->retranslate();
    form->fill(keyId);
    form->exec();
}

} // namespace DoubleLockFormUnit

TDoubleLockForm::TDoubleLockForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DoubleLockForm"));
    InfoText = named(new QLabel(this), "InfoText");
    InfoText->setWordWrap(true);
    KeyLabel = named(new QLabel(this), "KeyLabel");
    KeyLabel->setWordWrap(true);
    Grid = named(new QTableWidget(this), "Grid");
    Grid->setColumnCount(2);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->setColumnWidth(0, MinKeyColumn);
    AddBtn = named(new QPushButton(this), "AddBtn");
    RemarkBtn = named(new QPushButton(this), "RemarkBtn");
    RemoveBtn = named(new QPushButton(this), "RemoveBtn");
    CloseBtn = named(new QPushButton(this), "CloseBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddBtn);
    buttons->addWidget(RemarkBtn);
    buttons->addWidget(RemoveBtn);
    buttons->addStretch(1);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(InfoText);
    layout->addWidget(KeyLabel);
    layout->addWidget(Grid, 1);
    layout->addLayout(buttons);
    resize(600, 400);
    // The two buttons depend on the clicked row. The empty row shown when there are no pairs
    // yields key 0 and leaves them disabled.
    connect(Grid, &QTableWidget::cellClicked, this, [this] {
        const int64_t other = selectedKey();
        const bool withKey = other != 0 && offersChange({m_keyId, other});
        RemarkBtn->setEnabled(withKey);
        RemoveBtn->setEnabled(withKey);
    });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveBtnClick(); });
    connect(RemarkBtn, &QPushButton::clicked, this, [this] { RemarkBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    retranslate();
}

void TDoubleLockForm::retranslate()
{
    setWindowTitle(german("Doppelverschluss"));
    AddBtn->setText(german("aus dem Warenkorb hinzufügen"));
    RemarkBtn->setText(german("Bemerkung"));
    RemoveBtn->setText(german("Schlüssel entfernen"));
    CloseBtn->setText(german("Schließen"));
}

void TDoubleLockForm::fill(int64_t keyId)
{
    m_keyId = keyId;
    InfoText->setText(ToolsUi::lngText(48));
    TMiniDB* db = UnitMorvek100::openMainDB();
    KeyLabel->setText(UnitMorvek100::getKeyCaption().text + QStringLiteral(":  ") +
                      (db ? QString::fromUtf8(db->getDisplayText(keyId, false, '(')) : QString()));
    const QList<DoubleLockFormUnit::TPairRow> rows = DoubleLockFormUnit::pairRows(keyId);
    Grid->clearContents();
    // At least one row is kept, so a key without pairs shows an empty line. That line has no
    // items, which selectedKey turns into 0.
    Grid->setRowCount(std::max<int>(1, static_cast<int>(rows.size())));
    for (int r = 0; r < rows.size(); ++r) {
        auto* key = new QTableWidgetItem(QLatin1Char(' ') + rows.at(r).keyText);
        // The partner's id travels with the cell in column 0; selectedKey reads it from there, so
        // the displayed text can change freely.
        key->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(rows.at(r).otherKey));
        Grid->setItem(r, 0, key);
        Grid->setItem(r, 1, new QTableWidgetItem(QLatin1Char(' ') + rows.at(r).remark));
    }
    showWholeNames();
    AddBtn->setEnabled(DoubleLockFormUnit::offersPairsFromBasket(keyId));
    // A refill may change what stands in a row, so a new click has to enable these buttons again.
    RemarkBtn->setEnabled(false);
    RemoveBtn->setEnabled(false);
}

void TDoubleLockForm::showWholeNames()
{
    // A key's name is read whole: its column takes the longest one, and the window grows for it as far as the
    // screen lets it, the remark column keeping a useful width.
    Grid->resizeColumnToContents(0);
    Grid->setColumnWidth(0, std::max(Grid->columnWidth(0) + 12, MinKeyColumn));
    // Adds up everything beside the key column that takes width. A name 400 pixels wide gives a
    // column of 412; with 180 for the remark and, say, 36 for frame, scroll bar and margins, 628
    // are needed, and a window 600 wide grows to 628. It is never made narrower because of short
    // names.
    const int needed = Grid->columnWidth(0) + MinRemarkColumn + 2 * Grid->frameWidth() +
                       Grid->verticalScrollBar()->sizeHint().width() + layout()->contentsMargins().left() +
                       layout()->contentsMargins().right();
    int most = needed;
    // Leaves 40 pixels of the available screen width free; without a screen the needed width is
    // taken unlimited.
    if (const QScreen* screen = this->screen())
        most = screen->availableGeometry().width() - 40;
    if (width() < needed)
        resize(std::min(needed, most), height());
}

int64_t TDoubleLockForm::selectedKey() const
{
    const QTableWidgetItem* item = Grid->item(Grid->currentRow(), 0);
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

// Refills only when at least one pair was made; 0 and -1 leave the list as it stands.
void TDoubleLockForm::AddBtnClick()
{
    if (DoubleLockFormUnit::addPairsFromBasket(m_keyId) > 0)
        fill(m_keyId);
}

void TDoubleLockForm::RemoveBtnClick()
{
    const int64_t other = selectedKey();
    // The rights are asked before the question, so a user who may not remove the pair is not asked
    // to confirm it. Any answer other than 6 leaves everything unchanged.
    if (other == 0 || refusesChange({m_keyId, other}) || MsgDlgUnit::askYesCancel(ToolsUi::lngText(46)) != 6)
        return;
    const int result = DoubleLockFormUnit::removePair(m_keyId, other);
    if (result == 0 || result == 1)
        fill(m_keyId);
}

void TDoubleLockForm::RemarkBtnClick()
{
    const int64_t other = selectedKey();
    if (other == 0 || refusesChange({m_keyId, other}))
        return;
    const int64_t pair = DoubleLockFormUnit::findPair(m_keyId, other);
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (pair == 0 || !db)
        return;
    // The remark to change is the saved one, not the one this list was filled with.
    ToolsUi::TRecordEdit edit;
    // The record has to be named to the edit before begin. The callback lets the edit refresh the
    // list, and if begin fails the list is filled again and nothing is asked.
    edit.shown(pair);
    if (!edit.begin([this] { fill(m_keyId); })) {
        fill(m_keyId);
        return;
    }
    QString remark = db->getValueW(pair, "n");
    if (!MsgDlgUnit::inputText(german("Bemerkung"), remark, true))
        return;
    DoubleLockFormUnit::setPairRemark(m_keyId, other, remark);
    // Filled from the store whatever setPairRemark answered, so the grid shows the remark that is
    // really saved.
    fill(m_keyId);
}
