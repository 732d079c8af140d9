#pragma once

// The record classes: the number after "c=" in a record's line, and after "l" in the link field that lists a
// record's links to records of that class. Stored in every data file, so a value never changes.
namespace RecordClass {

inline constexpr int User = 1;
inline constexpr int Building = 2;
inline constexpr int Door = 3;
inline constexpr int Key = 4;
inline constexpr int Person = 5;
inline constexpr int Cylinder = 6;
inline constexpr int Group = 7;
inline constexpr int Cabinet = 8;
inline constexpr int LockingSystem = 9;
inline constexpr int Settings = 12;
inline constexpr int Bunch = 14;
// A locksmith's catalogue entry of a record; a key pair keeps its two keys in this slot as well.
inline constexpr int Catalogue = 16;
// A category of doors, chosen for a door in the category dialog.
inline constexpr int Category = 17;
inline constexpr int Floor = 18;
// Documents linked to records: record -> date group -> entry -> attachment -> file -> folder.
inline constexpr int AttachmentDateGroup = 50;
inline constexpr int AttachmentEntry = 51;
inline constexpr int AttachmentFolder = 52;
inline constexpr int AttachmentFile = 53;
inline constexpr int Attachment = 54;
inline constexpr int FloorPlan = 61;
inline constexpr int DoorSymbol = 62;
inline constexpr int KeyPiece = 66;
inline constexpr int KeyPair = 67;
inline constexpr int PrintTemplate = 69;
// A deleted record keeps its line with this class until the store is purged.
inline constexpr int Deleted = 99;

} // namespace RecordClass

// Link slots that hold no record class: a record's mother, and a mother's daughters.
namespace LinkSlot {

inline constexpr int Mother = 10;
inline constexpr int Daughters = 11;

} // namespace LinkSlot
