#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

// How the record lists sort, per record class: natural sorting (digit runs compared by value) and a compare
// mode (0 by name, 1 by position for doors and cylinders, 2 by locking code first); and the switch letters of
// optional views.
namespace UnitMorvek100 {

inline std::array<uint8_t, 256> NaturalSortFlags{};
inline std::array<uint8_t, 256> CompareModes{};
// The letters of the optional views that are on ("SomeViews"); the main window loads it at start.
inline QString SomeViews;

// Clears both tables and fills them from the logged-in user's "ViewSort".
void loadViewSortSettings();
// Entries "class in hex=flag mode", each followed by a TAB.
void applyViewSortText(const QByteArray& text);

// UTF-8 text with digit runs shorter than 7 padded to 7 when natural sorting is on for the class.
QByteArray getSortKey(int recordClass, const QByteArray& text);
void applySortKeyInPlace(int recordClass, QByteArray& text);

// Builds the sort key of a record (and of its mother for a copy) for the list builder. A class of 0 is looked
// up; an empty display text becomes the record's cached one; with withCopies and mother 0 the mother is looked
// up; an empty mother text becomes the mother's cached display text.
using TSortKeyBuilder = void (*)(int64_t id, int& recordClass, QByteArray& displayText, bool withCopies,
                                 int64_t& motherId, QByteArray& motherText, QByteArray& key, QByteArray& motherKey);
void defaultSortKey(int64_t id, int& recordClass, QByteArray& displayText, bool withCopies, int64_t& motherId,
                    QByteArray& motherText, QByteArray& key, QByteArray& motherKey);
void positionSortKey(int64_t id, int& recordClass, QByteArray& displayText, bool withCopies, int64_t& motherId,
                     QByteArray& motherText, QByteArray& key, QByteArray& motherKey);
inline TSortKeyBuilder SortKeyBuilder = defaultSortKey;
// The position builder for doors and cylinders in compare mode 1, else the default one.
void selectSortCompare(int recordClass);

// state -1 only asks, 0 removes the letter, 1 adds it; a change is stored. Whether the letter is on afterwards.
bool setSomeView(QChar letter, int state);
bool toggleSomeView(QChar letter);

} // namespace UnitMorvek100
