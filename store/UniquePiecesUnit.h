#pragma once

#include "foundation/ItemListUnit.h"
#include "foundation/ListUnit.h"
#include "store/HolderUnit.h"

#include <QString>
#include <cstdint>
#include <memory>

// One individually marked copy of a key: its marking, its piece record (class 66) when it has one, and the
// holder entry that holds it.
class TUniquePieces_LineInfo : public TObject
{
public:
    ~TUniquePieces_LineInfo() override;
    // Keeps a copy of the entry of its own, so that the line outlives its list's holder list.
    void detachEntry();
    bool getCabinetPosition(bool withKeyFallback, int64_t& cabinetId, QString& position) const;

    int64_t keyId = 0;
    QString marking;
    QString sortKey;
    int64_t pieceId = 0;
    TOwnerInfo* entry = nullptr;
    bool ownsEntry = false;
};

// All marked copies of one key, gathered from its holder entries, its piece records and its engraving ids.
class TUniquePiecesList : public TTypedList<TUniquePieces_LineInfo>
{
public:
    bool load(int64_t key);
    // Forgets the key and frees the holder list; the lines stay.
    void clear() override;
    TUniquePieces_LineInfo* findByMarking(const QString& marking) const;
    TUniquePieces_LineInfo* findByPiece(int64_t pieceId) const;
    TUniquePieces_LineInfo* addEntry(TOwnerInfo* entry);
    TUniquePieces_LineInfo* addPiece(int64_t pieceId);
    TUniquePieces_LineInfo* addMarking(const QString& marking, bool createPiece);
    void sortByMarking();

    int64_t keyId = 0;
    std::unique_ptr<TOwnersInfoList> holderList;

private:
    TUniquePieces_LineInfo* newLine(const QString& marking, int64_t pieceId);
};

namespace UniquePiecesUnit {

int64_t findPiece(int64_t keyId, const QString& marking);
// Takes write access itself; 0 when the key is 0, the marking blank, access refused or the new piece not saved.
int64_t findOrCreatePiece(int64_t keyId, const QString& marking, TUserAuthIndex right);
std::unique_ptr<TItemList> piecesOfKey(int64_t keyId);
bool getPieceCabinet(int64_t pieceId, int64_t& cabinetId, QString& position);
bool setPieceCabinet(int64_t pieceId, int64_t cabinetId, const QString& position, TUserAuthIndex right);
bool getKeyCabinetPosition(int64_t keyId, int64_t& cabinetId, QString& position);
void getPiecePosition(int64_t pieceId, int64_t& cabinetId, QString& position);

} // namespace UniquePiecesUnit
