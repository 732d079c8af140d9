#include "pages/FrameLimitsLogic.h"

#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/WorkerPool.h"
#include "pages/PageTexts.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Namesakes.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QHash>
#include <algorithm>

namespace LimitsLogic {

namespace {

const TMLStringList* textTable()
{
    static const TMLStringList* list = PageTexts::newSectionTexts({
        {0, "FrameLimits"},
        {1, "bis heute keine Fristüberschreitung gefunden"},
        {2, "bis in %1 Tagen keine Fristüberschreitung gefunden"},
        {3, "Rückgabefristen"},
        {4, "bis heute"},
        {5, "für die nächsten %1 Tage"},
    });
    return list;
}

} // namespace

QString getText(int number)
{
    return LngUnit::withLineBreaks(LngUnit::mlStringById(textTable(), number).text, LngUnit::LineBreak::Lf);
}

QStringList periodEntries()
{
    return {getText(4), getText(5).replace(QStringLiteral("%1"), QStringLiteral("7")),
            getText(5).replace(QStringLiteral("%1"), QStringLiteral("30")),
            LngEnv() ? LngUnit::translateGerman("Datum eingeben ...") : QStringLiteral("Datum eingeben ...")};
}

TPeriod periodOf(int selected, const QString& text)
{
    TPeriod p;
    if (const YmdDate typed = ParamsUnit::parseDateText(text.trimmed(), true, true); typed != 0) {
        p.limit = typed;
        ParamsUnit::formatYmd(p.rewritten, typed);
        p.entry = -1;
        return p;
    }
    p.entry = selected < 0 ? peToday : selected;
    switch (p.entry) {
    case peToday:
        p.emptyText = getText(1);
        break;
    case peWeek:
    case peMonth:
        p.days = p.entry == peWeek ? 7 : 30;
        p.emptyText = getText(2).replace(QStringLiteral("%1"), QString::number(p.days));
        break;
    default:
        break;
    }
    return p;
}

std::unique_ptr<TOwnersInfoList> searchDue(const TPeriod& period, const QString& department)
{
    auto due = HolderUnit::collectDueHoldings(period.days, period.limit, department);
    // The list shows no more than the keys and persons lists do: a holding whose key or holder the user's
    // restrictions hide stays out.
    for (int32_t i = due->count() - 1; i >= 0; --i)
        if (UnitMorvek100::isHiddenFromUser(due->at(i)->itemId) ||
            UnitMorvek100::isHiddenFromUser(due->at(i)->holderId))
            due->deleteAt(i);
    due->sortByDeadline();
    return due;
}

QStringList headers()
{
    const auto german = [](const char* text) {
        return LngEnv() ? LngUnit::translateGerman(text) : QString::fromUtf8(text);
    };
    return {UnitMorvek100::getKeyCaption().text,      german("Anzahl"), UnitMorvek100::getHolderCaption().text,
            UnitMorvek100::getIssuedOnCaption().text, german("Frist"),  german("Bemerkung")};
}

void makeRows(const TOwnersInfoList& due, const std::function<void(int32_t row, const QStringList& cells)>& take)
{
    const auto n = static_cast<size_t>(due.count());
    TMiniDB* db = UnitMorvek100::mainDB();
    // The persons' texts, read from their lines, are made on the worker threads; the key names and the texts of
    // other holders are asked of the store, which keeps them, on this thread. Thousands of rows show the same
    // few hundred dates: each is made once, on this thread, as the shown form follows the system's settings.
    std::vector<QString> persons(n);
    constexpr size_t PieceRows = 512;
    const int pieces = static_cast<int>((n + PieceRows - 1) / PieceRows);
    // Only the listed persons are written this way: the class's list formatter stays as the user chose it.
    const TMiniDB::DisplayFormatter person =
        db ? UnitMorvek100::bindFormatter(*db, UnitMorvek100::personWithDepartment) : TMiniDB::DisplayFormatter();
    WorkerPool::runPieces(pieces, [&](int piece) {
        QByteArray text;
        const size_t first = static_cast<size_t>(piece) * PieceRows;
        for (size_t i = first, last = std::min(n, first + PieceRows); i < last; ++i) {
            const TOwnerInfo& entry = *due.at(static_cast<int32_t>(i));
            const QByteArray* line = db ? db->storedLine(entry.holderId) : nullptr;
            if (entry.ownerType == UnitMorvek100::owAPerson && line) {
                text.clear();
                person.fromLine(text, entry.holderId, *line, '(');
                persons[i] = HolderUnit::cutHolderText(QString::fromUtf8(text));
            }
        }
    });
    QHash<QString, QString> shown;
    const auto shownDate = [&shown](const QString& iso) {
        auto it = shown.find(iso);
        if (it == shown.end()) {
            it = shown.insert(iso, QString());
            ParamsUnit::isoToDisplayDate(*it, iso);
        }
        return *it;
    };
    for (size_t i = 0; i < n; ++i) {
        const TOwnerInfo& entry = *due.at(static_cast<int32_t>(i));
        QString key = db ? QString::fromUtf8(db->getCachedName(entry.itemId)) : QString();
        if (!entry.copyId.isEmpty())
            key += QStringLiteral(" (") + entry.copyId + QLatin1Char(')');
        QString holder;
        // One of several persons of a name is named by what tells him apart, as the pickers name him.
        if (entry.ownerType == UnitMorvek100::owAPerson && db && UnitMorvek100::namesakeMark(entry.holderId).isEmpty())
            holder = std::move(persons[i]);
        else
            HolderUnit::holderText(holder, {entry.ownerType, entry.holderId});
        take(static_cast<int32_t>(i),
             {key, entry.quantity, holder, shownDate(entry.date), shownDate(entry.deadline), entry.remark});
    }
}

QString wholeHolderText(const TOwnerInfo& entry)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    const QByteArray* line = db && entry.ownerType == UnitMorvek100::owAPerson &&
                                     UnitMorvek100::namesakeMark(entry.holderId).isEmpty()
                                 ? db->storedLine(entry.holderId)
                                 : nullptr;
    if (!line) {
        QString text;
        HolderUnit::holderText(text, {entry.ownerType, entry.holderId}, true);
        return text;
    }
    QByteArray text;
    UnitMorvek100::bindFormatter(*db, UnitMorvek100::personWithDepartment).fromLine(text, entry.holderId, *line, '(');
    return QString::fromUtf8(text);
}

QList<int> columnWidths(int gridWidth, int dateWidth, int countHeaderWidth)
{
    const int count = countHeaderWidth + 6;
    const int share = std::max(20, (gridWidth - 26 - 2 * dateWidth - count) / 3);
    return {share, count, share, dateWidth, dateWidth, share};
}

} // namespace LimitsLogic

namespace FrameLimitsUnit {
int countDueToday()
{
    return HolderUnit::countDueHoldings(0, 0, QString());
}
} // namespace FrameLimitsUnit
