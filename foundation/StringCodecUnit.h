#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// Small text transformations that the stored data depends on. All of them work on byte strings (data-file
// values are UTF-8) and keep no state apart from the protected-field mask setting.
namespace StringCodecUnit {

// --- positional character shift: blank/punctuation, digits and letters move within their class ---
QByteArray scrambleText(const QByteArray& text);
QByteArray unscrambleText(const QByteArray& text);
void unscrambleInPlace(QByteArray& text);
void unscrambleInPlace(char* text, qsizetype length);
// unscrambleInPlace of a copy: length bytes of text unscrambled into out.
void unscrambleInto(const char* text, qsizetype length, char* out);

// --- hexadecimal and checksum ---
QByteArray textToHex(const QByteArray& text);
// Reads the first count characters as hexadecimal pairs (either case); '' when count is below 2, odd, larger
// than the digits given, or a pair is not hexadecimal.
QByteArray hexToText(const QByteArray& digits, qsizetype count);
QByteArray appendChecksum(const QByteArray& text);
bool checkAndStripChecksum(QByteArray& text);

// --- protected field: masked owner number, the text in hexadecimal and a checksum ---
inline constexpr uint32_t DefaultProtectedFieldMask = 0x3A61C59E;
// The mask is a setting; fields written under one mask only decode under the same mask.
uint32_t protectedFieldMask();
void setProtectedFieldMask(uint32_t mask);

QByteArray encodeProtectedField(uint32_t ownerNumber, const QByteArray& text, bool shift);
// Owner number 0 accepts a field of any owner. On failure the text is left in an unspecified state.
bool decodeProtectedField(uint32_t ownerNumber, QByteArray& text, bool shifted);

// --- ";"-separated lists ---
bool semicolonListHas(const QByteArray& item, const QByteArray& list);
void semicolonListAppend(QByteArray& list, const QByteArray& item);
bool semicolonListAdd(QByteArray& list, const QByteArray& item);
void semicolonListRemove(QByteArray& list, const QByteArray& item);
// The string lists hold the items as UTF-8 text.
void semicolonListToStrings(const QByteArray& list, QStringList& strings);
QByteArray stringsToSemicolonList(const QStringList& strings);

// --- splitting: each answers the head and leaves the rest after the separator in text ---
QByteArray splitAtChar(QByteArray& text, char ch);
QByteArray splitAtDot(QByteArray& text);
QByteArray takeSemicolonItem(QByteArray& text);
QString splitAtCharW(QString& text, QChar ch);
QByteArray nthItem(int index, char ch, const QByteArray& text);
// An item that starts with a double quote or an apostrophe runs to that quote followed by the delimiter and
// is unquoted, doubled quotes inside becoming one.
QByteArray takeQuotedItem(QByteArray& text, char delimiter);
QString takeQuotedItem(QString& text, QChar delimiter);
// Rewrites every line as tab-separated items; the lines are taken apart at tabs when any line holds one,
// else at ";".
void delimitedToTabs(QStringList& strings);

} // namespace StringCodecUnit
