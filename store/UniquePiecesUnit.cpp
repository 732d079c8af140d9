/*
 * Looks up, creates and places the records of single marked pieces of a key, and builds a per-key
 * list joining holder entries, piece records and embedded markings. The free functions work
 * straight on the main database: lookups need no lock, while the two writers take write access,
 * reload, and save through one update bracket. The list's load feeds three sources through
 * addEntry, addPiece and addMarking, which reuse a matching line where they can. Lines borrow
 * their holder entries from the list's holderList until detachEntry gives them a copy of their
 * own.
 */
#include "store/UniquePiecesUnit.h"

#include "foundation/BasicsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

using UnitMorvek100::openMainDB;

namespace {

QString field(const TMiniDB& db, int64_t id, const char* key)
{
    return QString::fromUtf8(db.peekValue(id, QByteArray(key)));
}

QByteArray upperAscii(const QString& text)
{
    return BasicsUnit::upperCaseFast(text.toUtf8());
}

} // namespace

// ---------------------------------------------------------------- UniquePiecesUnit

namespace UniquePiecesUnit {

// Compares upper-cased markings, so "a7" finds a piece stored as "A7"; the first match among the
// key's linked pieces wins. Blanks are trimmed from the wanted text only, not from the stored one.
// 0 means no database, no key, a blank marking or no match.
int64_t findPiece(int64_t keyId, const QString& marking)
{
    TMiniDB* db = openMainDB();
    const QString wanted = BasicsUnit::trimBlanks(marking);
    if (!db || keyId == 0 || wanted.isEmpty())
        return 0;
    const QByteArray upper = upperAscii(wanted);
    TItemList pieces;
    db->getLinks(keyId, RecordClass::KeyPiece, pieces);
    for (int64_t piece : pieces.ids())
        if (upperAscii(field(*db, piece, "emb")) == upper)
            return piece;
    return 0;
}

int64_t findOrCreatePiece(int64_t keyId, const QString& marking, TUserAuthIndex right)
{
    const QString trimmed = BasicsUnit::trimBlanks(marking);
    TMiniDB* db = openMainDB();
    if (!db || keyId == 0 || trimmed.isEmpty())
        return 0;
    // Looking first without write access spares the lock and the check of the right when the piece
    // already exists.
    if (const int64_t found = findPiece(keyId, trimmed))
        return found;
    TWriteAccess access(*db, right);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return 0;
    // Another workstation may have made the piece meanwhile.
    if (const int64_t found = findPiece(keyId, trimmed))
        return found;
    TUpdateBracket bracket(*db);
    const int keyClass = db->classOfId(keyId);
    const int64_t piece = db->newRecord(RecordClass::KeyPiece);
    if (piece == 0)
        return 0;
    db->setValueW(piece, QByteArrayLiteral("emb"), trimmed);
    db->setIntValue(piece, QByteArrayLiteral("prc"), keyClass);
    // The key's id is kept as a field besides the link; getPiecePosition reads it back to get from
    // the piece to its key.
    db->setIntValue(piece, QByteArrayLiteral("prt"), keyId);
    db->link(piece, keyId, RecordClass::KeyPiece, keyClass);
    // The new id is handed out only when the bracket closes successfully, so a caller never gets
    // the id of a piece whose saving failed.
    return bracket.close() ? piece : 0;
}

std::unique_ptr<TItemList> piecesOfKey(int64_t keyId)
{
    auto list = std::make_unique<TItemList>();
    if (TMiniDB* db = openMainDB(); db && keyId != 0)
        db->getLinks(keyId, RecordClass::KeyPiece, *list);
    return list;
}

bool getPieceCabinet(int64_t pieceId, int64_t& cabinetId, QString& position)
{
    cabinetId = 0;
    position.clear();
    TMiniDB* db = openMainDB();
    if (!db || pieceId == 0)
        return false;
    cabinetId = db->getFirstLink(pieceId, RecordClass::Cabinet);
    position = field(*db, pieceId, "po");
    return true;
}

bool setPieceCabinet(int64_t pieceId, int64_t cabinetId, const QString& position, TUserAuthIndex right)
{
    TMiniDB* db = openMainDB();
    if (!db || pieceId == 0)
        return false;
    TWriteAccess access(*db, right);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return false;
    // The cabinet and the hook are one change, judged and saved together.
    TUpdateBracket bracket(*db);
    // A refused link leaves before the hook position is written, so the position is not changed
    // without its cabinet.
    if (!db->setSingleLink(pieceId, cabinetId, RecordClass::KeyPiece, RecordClass::Cabinet, access.ticket()))
        return false;
    db->setValueW(pieceId, QByteArrayLiteral("po"), position);
    return bracket.close();
}

// cabinetId goes in and out: 0 asks for the key's only cabinet and fails when it has none or
// several, while any other value is kept. True means a cabinet is known; the position may still be
// empty.
bool getKeyCabinetPosition(int64_t keyId, int64_t& cabinetId, QString& position)
{
    position.clear();
    TMiniDB* db = openMainDB();
    if (!db || keyId == 0)
        return false;
    const int64_t only =
        db->countLinks(keyId, RecordClass::Cabinet) == 1 ? db->getFirstLink(keyId, RecordClass::Cabinet) : 0;
    if (cabinetId == 0) {
        if (only == 0)
            return false;
        cabinetId = only;
    }
    // The key's own "cabpos" counts only when the key hangs in this one cabinet. With two
    // cabinets, or an empty "cabpos", the position comes from the "po" attribute of the link
    // between key and cabinet.
    if (only == cabinetId) {
        position = field(*db, keyId, "cabpos");
        if (!position.isEmpty())
            return true;
    }
    QByteArray po;
    db->getLinkAttribute(po, keyId, cabinetId, QByteArrayLiteral("po"));
    position = QString::fromUtf8(po);
    return true;
}

void getPiecePosition(int64_t pieceId, int64_t& cabinetId, QString& position)
{
    // getPieceCabinet resets cabinetId to 0, so the caller's cabinet has to be saved before the
    // call to serve as fallback below.
    const int64_t given = cabinetId;
    getPieceCabinet(pieceId, cabinetId, position);
    if (!position.isEmpty())
        return;
    TMiniDB* db = openMainDB();
    bool ok = false;
    int64_t key = db && pieceId != 0 ? field(*db, pieceId, "prt").toLongLong(&ok) : 0;
    if (!ok || key < 0)
        key = 0;
    // The piece's own cabinet goes before the caller's. With 5 passed in and no cabinet on the
    // piece, the key's position in 5 is read; if both are 0, the key's only cabinet is used.
    if (cabinetId == 0)
        cabinetId = given;
    getKeyCabinetPosition(key, cabinetId, position);
}

} // namespace UniquePiecesUnit

// ---------------------------------------------------------------- TUniquePieces_LineInfo

TUniquePieces_LineInfo::~TUniquePieces_LineInfo()
{
    if (ownsEntry)
        delete entry;
}

// Swaps the borrowed entry for a clone that the destructor then deletes. The borrowed one is left
// alone, and a second call does nothing because ownsEntry is already set.
void TUniquePieces_LineInfo::detachEntry()
{
    if (ownsEntry || !entry)
        return;
    entry = entry->clone().release();
    ownsEntry = true;
}

bool TUniquePieces_LineInfo::getCabinetPosition(bool withKeyFallback, int64_t& cabinetId, QString& position) const
{
    if (pieceId != 0) {
        if (withKeyFallback)
            UniquePiecesUnit::getPiecePosition(pieceId, cabinetId, position);
        else
            UniquePiecesUnit::getPieceCabinet(pieceId, cabinetId, position);
        // With a piece record the answer is true whatever the lookup found, so callers must check
        // cabinetId and position themselves.
        return true;
    }
    if (withKeyFallback)
        return UniquePiecesUnit::getKeyCabinetPosition(keyId, cabinetId, position);
    return false;
}

// ---------------------------------------------------------------- TUniquePiecesList

void TUniquePiecesList::clear()
{
    keyId = 0;
    holderList.reset();
}

bool TUniquePiecesList::load(int64_t key)
{
    clear();
    keyId = key;
    if (key == 0)
        return true;
    holderList = std::make_unique<TOwnersInfoList>();
    holderList->loadAll(key);
    // The entries stay in holderList and the lines only point to them, which is why ownsEntry is
    // not set here.
    for (int32_t i = 0; i < holderList->count(); ++i)
        addEntry(holderList->at(i));
    const std::unique_ptr<TItemList> pieces = UniquePiecesUnit::piecesOfKey(key);
    for (int64_t piece : pieces->ids())
        addPiece(piece);
    QStringList markings;
    UnitMorvek100::fillEmbeddedList(key, markings);
    // createPiece is false, so loading looks pieces up but makes no records for markings that have
    // none.
    for (const QString& marking : markings)
        addMarking(BasicsUnit::trimBlanks(marking), false);
    return true;
}

// An exact match goes before one that ignores case: with lines "a1" and "A1", searching "A1" gives
// the second line although the first also matches once upper-cased.
TUniquePieces_LineInfo* TUniquePiecesList::findByMarking(const QString& marking) const
{
    for (int32_t i = 0; i < count(); ++i)
        if (at(i)->marking == marking)
            return at(i);
    const QByteArray upper = upperAscii(marking);
    for (int32_t i = 0; i < count(); ++i)
        if (upperAscii(at(i)->marking) == upper)
            return at(i);
    return nullptr;
}

TUniquePieces_LineInfo* TUniquePiecesList::findByPiece(int64_t pieceId) const
{
    for (int32_t i = 0; i < count(); ++i)
        if (at(i)->pieceId == pieceId)
            return at(i);
    return nullptr;
}

TUniquePieces_LineInfo* TUniquePiecesList::newLine(const QString& marking, int64_t pieceId)
{
    auto* line = new TUniquePieces_LineInfo;
    line->keyId = keyId;
    line->marking = marking;
    line->pieceId = pieceId;
    add(line);
    return line;
}

TUniquePieces_LineInfo* TUniquePiecesList::addEntry(TOwnerInfo* entry)
{
    if (!entry)
        return nullptr;
    if (!entry->copyId.isEmpty()) {
        if (TUniquePieces_LineInfo* line = findByMarking(entry->copyId)) {
            if (line->entry == entry)
                return line;
            // A line holds one entry. If two entries carry the copy "A7", the first takes the free
            // line and the second falls through to a new line with the same marking.
            if (!line->entry) {
                line->entry = entry;
                return line;
            }
        }
    }
    TUniquePieces_LineInfo* line = newLine(entry->copyId, UniquePiecesUnit::findPiece(entry->itemId, entry->copyId));
    // newLine has put in the list's key; the entry's own item replaces it.
    line->keyId = entry->itemId;
    line->entry = entry;
    return line;
}

TUniquePieces_LineInfo* TUniquePiecesList::addPiece(int64_t pieceId)
{
    if (TUniquePieces_LineInfo* line = findByPiece(pieceId))
        return line;
    TMiniDB* db = openMainDB();
    return newLine(db ? field(*db, pieceId, "emb") : QString(), pieceId);
}

// Returns null for an empty marking. When a piece can't be found or created, the line is still
// added, with pieceId 0.
TUniquePieces_LineInfo* TUniquePiecesList::addMarking(const QString& marking, bool createPiece)
{
    if (marking.isEmpty())
        return nullptr;
    if (TUniquePieces_LineInfo* line = findByMarking(marking))
        return line;
    const int64_t piece =
        createPiece ? UniquePiecesUnit::findOrCreatePiece(keyId, marking, UserCanEditKeys) : UniquePiecesUnit::findPiece(keyId, marking);
    return newLine(marking, piece);
}

// Sort keys are computed once, then neighbours are exchanged until a pass changes nothing: 3, 1, 2
// becomes 1, 2, 3 in the first pass and the second ends the loop. The strict comparison keeps
// lines with equal keys in their order; exchanging equals would never end.
void TUniquePiecesList::sortByMarking()
{
    for (int32_t i = 0; i < count(); ++i)
        at(i)->sortKey = BasicsUnit::padNumbersForSort(QString::fromUtf8(upperAscii(at(i)->marking)));
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (int32_t i = 0; i + 1 < count(); ++i)
            if (at(i)->sortKey > at(i + 1)->sortKey) {
                exchange(i, i + 1);
                exchanged = true;
            }
    }
}
