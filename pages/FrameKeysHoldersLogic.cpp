/*
 * Holds the decisions behind a grid of key holders and a key list: search matching, the actions a
 * row offers, cell texts, and the reading of typed or stored values. The functions work from their
 * arguments and keep no state, so they can be called in any order. matchesSearch lowers the record
 * texts through lowerAscii but takes the search text as it comes, so the caller must have lowered
 * that already: a search for "Ab" finds nothing.
 */
#include "pages/FrameKeysHoldersLogic.h"

#include "foundation/ParamsUnit.h"
#include "store/HolderUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"

namespace KeysHolders {

QString lowerAscii(const QString& text)
{
    QString lowered = text;
    for (QChar& c : lowered)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return lowered;
}

bool matchesSearch(const QString& searchText, const QString& holderText, const QString& copyId)
{
    return searchText.isEmpty() || lowerAscii(holderText).contains(searchText) ||
           lowerAscii(copyId).contains(searchText);
}

TPossessionActions possessionActions(const TOwnerInfo* possession, bool editing)
{
    TPossessionActions a;
    if (!possession || editing)
        return a;
    // Set before the switch, so an owner type without a case of its own still offers these two.
    a.details = true;
    a.printOwners = true;
    switch (possession->ownerType) {
    case UnitMorvek100::owAPerson:
        a.gotoHolder = a.returnIt = a.loss = a.printReceipt = a.lendControl = true;
        break;
    case UnitMorvek100::owBunch:
        a.returnIt = a.loss = a.printReceipt = a.lendControl = true;
        break;
    case UnitMorvek100::owLost:
        a.gotoHolder = a.found = a.printReceipt = a.lendControl = true;
        break;
    case UnitMorvek100::owDamaged:
        a.printReceipt = true;
        break;
    default:
        break;
    }
    return a;
}

bool matchesHolding(const TOwnerInfo& possession, int64_t holderId, const QString& dateText,
                    const QString& documentText)
{
    return possession.holderId == holderId && (dateText.isEmpty() || possession.date == dateText) &&
           (documentText.isEmpty() || possession.documentNumber == documentText);
}

int selectionResult(int matches, int64_t holderId)
{
    // Without a holder the answer is 2 even for 0 matches; with one, 0 and 1 pass through and 3
    // becomes 2.
    return matches > 1 || holderId == 0 ? 2 : matches;
}

QStringList rowCells(const TOwnerInfo& possession, const QString& holderText, bool withTime)
{
    QString issued;
    ParamsUnit::isoToDisplayDate(issued, possession.date);
    if (withTime && !possession.time.isEmpty())
        issued += QLatin1Char(' ') + possession.time;
    QString deadline;
    ParamsUnit::isoToDisplayDate(deadline, possession.deadline);
    return {holderText, possession.quantity, possession.copyId, issued, deadline, possession.remark};
}

bool asksNegativeStock(const QString& availableText)
{
    const QString text = availableText.trimmed();
    if (text.isEmpty())
        return false;
    bool ok = false;
    const int count = text.toInt(&ok);
    // Text that is no integer counts like an empty stock: "0", "-2" and "abc" give true, "5" gives
    // false.
    return !ok || count <= 0;
}

int keyTypeFromName(const QString& name)
{
    const QString first = name.trimmed().section(QLatin1Char(' '), 0, 0);
    return first.isEmpty() ? 0 : UnitMorvek100::parseKeyType(first);
}

bool isTypingKey(const QString& typed)
{
    if (typed.size() != 1)
        return false;
    const QChar c = typed.at(0);
    // The limit of 128 is needed because isLetterOrNumber also accepts letters such as "ü".
    return c == QLatin1Char(' ') || (c.unicode() < 128 && c.isLetterOrNumber());
}

int storedListView(const QByteArray& value)
{
    const char c = value.isEmpty() ? '0' : value.at(0);
    // "2" gives 2, while "3" or "x" falls back to 0.
    return c >= '0' && c <= '2' ? c - '0' : 0;
}

} // namespace KeysHolders
