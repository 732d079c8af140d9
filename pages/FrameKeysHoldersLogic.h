#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class TOwnerInfo;

// What the keys page's holders grid and its key list decide apart from their widgets.
namespace KeysHolders {

// The search form of a text: letters A-Z lowered, every other character as typed (so "mül" finds "Müller"
// but "MÜL" does not).
QString lowerAscii(const QString& text);
// An entry is shown for an empty search, or when the search occurs in its holder text or its copy id.
bool matchesSearch(const QString& searchText, const QString& holderText, const QString& copyId);

// The possession actions a selected row offers.
struct TPossessionActions
{
    bool gotoHolder = false;
    bool returnIt = false;
    bool loss = false;
    bool found = false;
    bool printReceipt = false;
    bool lendControl = false;
    bool details = false;
    bool printOwners = false;
    bool operator==(const TPossessionActions&) const = default;
};
// None without a possession or while the page edits; otherwise by the holder kind.
TPossessionActions possessionActions(const TOwnerInfo* possession, bool editing);

// A row matches a wanted holding when its holder is the one asked for and, for each given text, its date and
// document number equal it.
bool matchesHolding(const TOwnerInfo& possession, int64_t holderId, const QString& dateText,
                    const QString& documentText);
// What selectPossession answers for that many matches: 0 or 1, and 2 for several or when no holder was asked.
int selectionResult(int matches, int64_t holderId);

// The grid's cells of one entry: holder, quantity, copy id, issued on (with the time when asked), deadline,
// remark.
QStringList rowCells(const TOwnerInfo& possession, const QString& holderText, bool withTime);

// An issue warns first when the available count is given but is not a number above 0.
bool asksNegativeStock(const QString& availableText);

// The key type a name starts with (its first word, "GHS ..."), 0 when its first word names none.
int keyTypeFromName(const QString& name);
// A key that would be typed into a read-only field outside editing (blank, digit or ASCII letter).
bool isTypingKey(const QString& typed);
// The stored list view of a user: the first character of "KeyName" as a digit 0 to 2, else 0.
int storedListView(const QByteArray& value);

} // namespace KeysHolders
