#pragma once

#include "foundation/LngUnit.h"
#include "store/UserAuthIndex.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

class TMiniDB;

// The domain words every part of the program speaks: the numbered texts of the shared base unit, the key
// types, the transfer kinds, the holder kinds and the captions of the record classes, in the user's language.
namespace UnitMorvek100 {

// Holder kinds of a key's holder entries; stored as the letters A to H in this order.
enum OwnerType : int
{
    owUnknown = 0,
    owManu = 1,
    owStandardStorage = 2,
    owAStorage = 3,
    owAPerson = 4,
    owLost = 5,
    owDamaged = 6,
    owBunch = 7,
};
constexpr int OwnerTypeCount = 8;

constexpr int MaxNamedLockingSystem = 500;

// Filled by refreshVocabulary (the locking-system names also per data file).
inline std::array<QString, 14> TransferKindNames;
inline std::array<QString, 10> KeyTypeNames;
inline std::array<QString, MaxNamedLockingSystem + 1> LockingSystemNames;
inline std::array<QString, OwnerTypeCount> OwnerTypeNames;
inline QString AllEntryText;
inline QString AllEntryTextUpper;
inline TLngStrRec HolderTerm;
inline TLngStrRec DepartmentTerm;
// The users' own words for persons and departments (German; empty: the built-in words). The main window
// sets them from the settings "PersonsTerm" and "PersonsDeptTerm".
inline QString PersonsTermSetting;
inline QString DepartmentTermSetting;

// ---------------------------------------------------------------- texts
QString getText(int index);
TLngStrRec getTextRec(int index);
TLngStrRec getTextWithParam(int index, const QString& param);
// The list pop-ups' count line (text 102), in the singular for one entry.
QString listCountText(int count);
inline QString passText(const QString& text)
{
    return text;
}

// ---------------------------------------------------------------- fixed captions
TLngStrRec getBuildingCaption();
TLngStrRec getBuildingsCaption();
TLngStrRec getCylinderCaption();
TLngStrRec getCylindersCaption();
TLngStrRec getLockCylinderCaption();
TLngStrRec getLockCylindersCaption();
TLngStrRec getKeyCaption();
TLngStrRec getKeysCaption();
TLngStrRec getCabinetCaption();
TLngStrRec getCabinetsCaption();
TLngStrRec getKeyCabinetCaption();
TLngStrRec getHolderCaption();
TLngStrRec getHoldersCaption();
// One person's kind: the singular of the persons word where the program knows one, else the word itself.
TLngStrRec getPersonCaption();
TLngStrRec getUserCaption();
TLngStrRec getUsersCaption();
TLngStrRec getIssuedOnCaption();
TLngStrRec getDoorCaption();
TLngStrRec getDoorsCaption();
TLngStrRec getGroupCaption();
TLngStrRec getGroupsCaption();
// Text 1 with ":", or the word "System" when text 1 is too long for a label.
TLngStrRec getLockingSystemLabel();

// ---------------------------------------------------------------- record-class captions
TLngStrRec getDefaultClassCaption(int recordClass, bool plural);
// The users' own name for the current language when the store holds one (never translated again).
TLngStrRec getClassCaption(TMiniDB* db, int recordClass, bool plural);
// The settings-record keys of a class's own names: "Class5Name1de", "Class5Name2de".
QByteArray classNameKey(int recordClass, bool plural, const QString& languageCode);
bool loadClassNames(TMiniDB* db, int recordClass, const QString& languageCode, QString& singular, QString& plural);
// False when the store is not open, write access is refused or the data file could not be saved.
bool saveClassNames(TMiniDB* db, int recordClass, const QString& languageCode, const QString& singular,
                    const QString& plural, TUserAuthIndex right);
// captions and objects run in parallel: firstText with 2147483647, secondText with 0, then each class
// (one byte per class) with its number.
void fillClassCaptionList(QStringList& captions, QList<int32_t>& objects, const QString& firstText,
                          const QString& secondText, const QByteArray& classes, bool plural);

// ---------------------------------------------------------------- key types and transfer kinds
QString getKeyTypeShortName(TMiniDB* db, int64_t keyId);
// 1 to 9 for a short name (2 to 5 letters) or one of the long German names; else 0.
int parseKeyType(const QString& text);
// The past-tense word of transfer kinds 1 to 6; empty otherwise.
QString getTransferKindVerb(int verbNumber);
int mapTransferKindCode(int holderKind);

void refreshVocabulary();

} // namespace UnitMorvek100
