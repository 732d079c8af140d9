#include "pages/FrameHistoryLogic.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "pages/PageTexts.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Namesakes.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace HistoryLogic {

namespace {

const TMLStringList* textTable()
{
    static const TMLStringList* list = PageTexts::newSectionTexts({
        {0, "FrameHistory"},
        {1, "Aktion"},
        {2, "Neu"},
        {3, "Umbenannt"},
        {4, "Löschung"},
        {5, "Markierte Zeilen wirklich unwiederbringlich löschen?"},
        {6, "alter Name"},
        {7, "keine Einträge gefunden"},
        {8, "Das Protokoll enthält keine Daten zum Drucken."},
        {9, "Protokoll"},
        {10, "Protokoll für %1"},
        {11, "Bitte wählen Sie einen Typ aus."},
        {12, "Es wurde kein Eintrag unter diesem Namen gefunden."},
        {14, "alle Einträge"},
        {15, "nur die markierten Einträge"},
        {16, "Eintrag löschen"},
        {18, "Bestand neu"},
        {19, "Ausgabe/Rücknahme"},
        {20, "Es sind keine Zeilen markiert."},
        {22, "Inventur"},
        {23, "Ausg."},
        {24, "Rück."},
        {25, "Der Schlüssel kann nicht angezeigt werden.#13#Eventuell ist gerade ein anderer Schlüssel in "
             "Bearbeitung."},
        {26, "Bitte wählen Sie einen bestimmten Eintrag in der Besitzer-Liste#13#und klicken Sie dann auf "
             "Rücknahme."},
        {27, "Tipp:#13#Wählen Sie auf einer anderen Karteikarte einen Datensatz und klicken Sie dann dort auf "
             "den \"Protokoll\"-Knopf."},
        {28, "Die markierten Einträge konnten nicht gelöscht werden."},
    });
    return list;
}

constexpr int MaxCountLength = 23;
constexpr int IssueKind = 2, ReturnKind = 3, LossKind = 5;

// Filled once per listing: a long history names the same few records over and over.
class TNameCache
{
public:
    explicit TNameCache(TMiniDB* db)
        : m_db(db), m_denseSize(db && db->lastId() > 0 && db->lastId() < DenseIds ? db->lastId() + 1 : 0)
    {
    }

    // The name of the object reference; the class, when not 0, stands for the one written (the user's is not).
    // Blank: nobody, where a missing reference shows as empty rather than "-".
    QString nameOf(QByteArrayView objectText, uint8_t recordClass, bool blank = false)
    {
        TObjectTextInfo o = HistoryUnit::parseObjectText(objectText, false);
        if (recordClass != 0 && !objectText.isNull())
            o.recordClass = recordClass;
        if (o.id != 0 && m_db) {
            const QString& present = presentName(o);
            if (!present.isEmpty())
                return present;
        }
        // Only names of records that are gone are read from the line.
        o.name = HistoryUnit::parseObjectText(objectText).name;
        if (blank && o.id == 0 && o.name.isEmpty())
            return {};
        if (o.name.isEmpty())
            return QStringLiteral("-");
        if (o.name == "(deleted)")
            return LngUnit::lngTextById(167);
        return QString::fromUtf8(o.name);
    }

private:
    // Record ids run up to the store's last one: looked up by place, as a hash of some ten thousand names missed
    // the cache on every line.
    static constexpr int64_t DenseIds = 1 << 22;

    const QString& presentName(const TObjectTextInfo& o)
    {
        const auto make = [&] {
            if (o.recordClass == KeyClass)
                return QString::fromUtf8(m_db->getCachedName(o.id));
            QString name = QString::fromUtf8(m_db->getName(o.id));
            // A holder one of several bear is named as the pickers list him.
            const int recordClass = m_db->classOfId(o.id);
            if (!name.isEmpty() && m_db == UnitMorvek100::mainDB() &&
                (recordClass == PersonClass || recordClass == RecordClass::Bunch))
                name = UnitMorvek100::withNamesakeMark(o.id, name);
            return name;
        };
        if (o.id > 0 && o.id < m_denseSize) {
            const auto at = static_cast<std::size_t>(o.id);
            if (m_known.empty()) {
                m_known.resize(static_cast<std::size_t>(m_denseSize), false);
                m_dense.resize(m_known.size());
            }
            if (!m_known[at]) {
                m_dense[at] = make();
                m_known[at] = true;
            }
            return m_dense[at];
        }
        auto it = m_present.constFind(o.id);
        if (it == m_present.cend())
            it = m_present.insert(o.id, make());
        return *it;
    }

    TMiniDB* m_db;
    int64_t m_denseSize;
    std::vector<QString> m_dense;
    std::vector<bool> m_known;
    QHash<int64_t, QString> m_present;
};

// The records of a listing the user's restrictions hide, each asked once.
class THiddenRecords
{
public:
    THiddenRecords()
    {
        // Nothing is hidden from most users: their listings read no reference a second time.
        const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
        m_restricted = !auth.hiddenLockingSystems.isEmpty() || !auth.hiddenBuildings.isEmpty();
    }

    bool hides(QByteArrayView objectText)
    {
        if (!m_restricted)
            return false;
        const int64_t id = HistoryUnit::parseObjectText(objectText, false).id;
        if (id <= 0)
            return false;
        auto it = m_known.constFind(id);
        if (it == m_known.cend())
            it = m_known.insert(id, UnitMorvek100::isHiddenFromUser(id));
        return *it;
    }

private:
    bool m_restricted = false;
    QHash<int64_t, bool> m_known;
};

// Many lines share a day.
class TDateCache
{
public:
    QString textOf(QByteArrayView date)
    {
        const QByteArrayView day = date.first(std::min<qsizetype>(10, date.size()));
        // Lines come in date order: most share the day of the line before.
        if (day != m_lastDay) {
            m_lastDay = day.toByteArray();
            auto it = m_days.constFind(m_lastDay);
            if (it == m_days.cend()) {
                QString shown;
                ParamsUnit::isoToDisplayDate(shown, QString::fromLatin1(m_lastDay));
                it = m_days.insert(m_lastDay, shown.isEmpty() ? QString::fromUtf8(m_lastDay) : shown);
            }
            m_lastText = *it;
        }
        qsizetype t = 11;
        while (t < date.size() && !(date.at(t) >= '0' && date.at(t) <= '9'))
            ++t;
        return t < date.size() ? m_lastText + QLatin1Char(' ') +
                                     QString::fromLatin1(date.sliced(t).first(std::min<qsizetype>(5, date.size() - t)))
                               : m_lastText;
    }

private:
    QHash<QByteArray, QString> m_days;
    QByteArray m_lastDay;
    QString m_lastText;
};

// The texts a listing repeats on every row, looked up once.
struct TListingTexts
{
    QString created = getText(2);
    QString renamed = getText(3);
    QString deleted = getText(4);
    QString oldName = getText(6) + QStringLiteral(": ");
    QString inventory = getText(22);
    QString total =
        LngEnv() ? LngEnv()->translateText(QStringLiteral("Anzahl"), langGerman).text : QStringLiteral("Anzahl");
    QStringList kinds = UnitMorvek100::getText(47).split(QLatin1Char(';'));
    QString pieces = UnitMorvek100::getText(55);
    QString issued = getText(23) + QLatin1Char(' ');
    QString returned = getText(24) + QLatin1Char(' ');
};

bool decideAction(QByteArrayView action, const TFilters& filters, const TListingTexts& texts, QString& text)
{
    if (action == "New") {
        text = texts.created;
        return filters.created;
    }
    if (action == "Ren") {
        text = texts.renamed;
        return filters.renamed;
    }
    if (action == "Del") {
        text = texts.deleted;
        return filters.deleted;
    }
    if (action == "Inv") {
        text = texts.inventory;
        return filters.quantity;
    }
    if (action == "Total") {
        text = texts.total;
        return filters.quantity;
    }
    const int kind = HistoryUnit::transKindOfText(action);
    if (kind >= 1 && kind <= 7) {
        text = kind <= texts.kinds.size() ? texts.kinds.at(kind - 1) : QString();
        // Orders and defects change what is on hand, not who holds a key: they follow the count filter.
        return kind == 1 || kind == 4 || kind == 7 ? filters.quantity : filters.handover;
    }
    text = QString::fromUtf8(action);
    return true;
}

// " (n pieces)", one piece (also a total moved by one, signed) in the singular.
QString piecesText(const QByteArray& amount, const QString& pieces)
{
    bool number = false;
    const qlonglong n = amount.toLongLong(&number);
    if (number && (n == 1 || n == -1))
        return QLatin1Char(' ') +
               LngUnit::translateGerman("(%1 Stück)").replace(QStringLiteral("%1"), QString::fromUtf8(amount));
    return QStringLiteral(" (") + QString::fromUtf8(amount) + QLatin1Char(' ') + pieces + QLatin1Char(')');
}

QString quantitySuffix(QByteArrayView action, QByteArrayView count, const QString& pieces)
{
    QByteArray shown = count.toByteArray();
    if (action == "Total") {
        if (!shown.startsWith('-'))
            shown.prepend('+');
    } else if (HistoryUnit::transKindOfText(action) == LossKind) {
        // A loss says what was lost, one piece too: without it the line reads as the whole holding gone.
        if (shown.isEmpty())
            shown = "1";
    } else if (shown.isEmpty() || shown == "1") {
        return {};
    }
    return piecesText(shown, pieces);
}

// A history line read in place: every field a view into the line, nothing copied or unshifted until a row needs
// it. An item that held quote pairs is kept undone beside the views.
struct TLineView
{
    QByteArrayView date, action, object, source, target, user, count, mark, stock, remark, oldName, lineGuid,
        previousGuid, documentNumber, utc;
    QList<QByteArray> undone;

    // The other party: the "src" person, else "dest".
    QByteArrayView party() const
    {
        return HistoryUnit::parseObjectText(source, false).recordClass == PersonClass ? source : target;
    }
};

void readLine(QByteArrayView line, TLineView& v)
{
    v = TLineView();
    const auto read = [&v](QByteArrayView item) {
        const qsizetype eq = item.indexOf('=');
        if (eq <= 0)
            return;
        const QByteArrayView key = item.first(eq);
        QByteArrayView value = item.sliced(eq + 1);
        // Told apart by the first letter before whole keys are compared: every line of a listing passes here.
        switch (key.front()) {
        case 'd':
            if (key.size() == 1)
                v.date = value;
            else if (key == "dest")
                v.target = value;
            break;
        case 'a':
            if (key.size() == 1)
                v.action = value;
            break;
        case 'o':
            if (key.size() == 1)
                v.object = value;
            else if (key == "oldName")
                v.oldName = value;
            break;
        case 's':
            if (key == "src")
                v.source = value;
            else if (key == "stock")
                v.stock = value;
            else if (key == "sqnr")
                v.documentNumber = value;
            break;
        case 'u':
            if (key.size() == 1)
                v.user = value;
            else if (key == "utc")
                v.utc = value;
            break;
        case 'c':
            if (key == "cnt")
                v.count = value.first(std::min<qsizetype>(value.size(), MaxCountLength));
            break;
        case 'e':
            if (key == "emb")
                v.mark = value;
            break;
        case 'r':
            if (key.size() == 1)
                v.remark = value;
            break;
        case 'l':
        case 'p':
            if (key == "lig" || (key == "prelig" && v.lineGuid.isEmpty()))
                v.lineGuid = value;
            if (key == "prelig")
                v.previousGuid = value;
            break;
        default:
            break;
        }
    };
    BasicsUnit::forEachCommaItem(line, [&](QByteArrayView item) {
        if (item.isNull() || (item.data() >= line.data() && item.data() + item.size() <= line.data() + line.size())) {
            read(item);
            return;
        }
        v.undone.append(item.toByteArray());
        read(QByteArrayView(v.undone.constLast()));
    });
}

THistoryTransferKey transferKeyOf(const TLineView& line)
{
    THistoryTransferKey key;
    key.kind = line.date.isEmpty() ? 0 : HistoryUnit::transKindOfText(line.action);
    const TObjectTextInfo object = HistoryUnit::parseObjectText(line.object, false);
    key.objectClass = object.recordClass;
    key.objectId = object.id;
    if (key.kind == IssueKind || key.kind == ReturnKind || key.kind == LossKind) {
        // The holding booked: an issue's receiver, or the holder a return or loss takes the pieces from (a key
        // bunch too, which the other party shown leaves out).
        const TObjectTextInfo party =
            HistoryUnit::parseObjectText(key.kind == IssueKind ? line.target : line.source, false);
        key.partyClass = party.recordClass;
        key.partyId = party.id;
        bool ok = false;
        const qlonglong count = line.count.trimmed().toLongLong(&ok);
        key.count = ok && count > 0 ? count : 1;
        key.mark = line.mark.toByteArray();
        key.entryGuid = (key.kind == IssueKind ? line.lineGuid : line.previousGuid).toByteArray();
    }
    return key;
}

// The texts a listing shows of values that repeat (stock counts, copy marks), made once each.
class TTextCache
{
public:
    template <typename Make> const QString& textOf(QByteArrayView value, Make&& make)
    {
        // Looked up through a borrowed key: no copy for the values seen before.
        const QByteArray key = QByteArray::fromRawData(value.data(), value.size());
        auto it = m_texts.constFind(key);
        if (it == m_texts.cend())
            it = m_texts.insert(value.toByteArray(), make(value));
        return *it;
    }

private:
    QHash<QByteArray, QString> m_texts;
};

} // namespace

QString getText(int number)
{
    return LngUnit::withLineBreaks(LngUnit::mlStringById(textTable(), number).text, LngUnit::LineBreak::Lf);
}

bool parseLine(const QByteArray& line, TParsedLine& parsed)
{
    parsed = TParsedLine();
    TLineView v;
    readLine(line, v);
    parsed.info.date = v.date.toByteArray();
    parsed.info.action = v.action.toByteArray();
    parsed.info.objects[0] = HistoryUnit::parseObjectText(v.object);
    parsed.info.objects[1] = HistoryUnit::parseObjectText(v.party());
    // The acting user is written without its class.
    parsed.info.objects[2] = HistoryUnit::parseObjectText(v.user);
    if (!v.user.isNull())
        parsed.info.objects[2].recordClass = UserClass;
    parsed.count = v.count.toByteArray();
    parsed.mark = v.mark.toByteArray();
    parsed.stock = v.stock.toByteArray();
    parsed.remark = v.remark.toByteArray();
    parsed.oldName = v.oldName.toByteArray();
    parsed.lineGuid = v.lineGuid.toByteArray();
    parsed.documentNumber = v.documentNumber.toByteArray();
    parsed.utc = v.utc.toByteArray();
    return !parsed.info.date.isEmpty();
}

bool isEverything(const QString& name)
{
    return name.compare(QStringLiteral("*alles"), Qt::CaseInsensitive) == 0 ||
           name.compare(QStringLiteral("*everything"), Qt::CaseInsensitive) == 0;
}

bool decideAction(const QByteArray& action, const TFilters& filters, QString& text)
{
    return decideAction(action, filters, TListingTexts(), text);
}

QString quantitySuffix(const QByteArray& action, const QByteArray& count)
{
    return quantitySuffix(action, count, UnitMorvek100::getText(55));
}

QString stockText(const QByteArray& stock)
{
    QString text = QString::fromUtf8(stock);
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash > 0 && text.at(slash - 1) != QLatin1Char(' '))
        text.replace(slash, 1, QStringLiteral(" / "));
    return text;
}

QString dateText(const QByteArray& date)
{
    TDateCache cache;
    return cache.textOf(date);
}

int listLines(const QList<THistoryFoundLine>& lines, uint8_t shownClass, const TFilters& filters, TRowSink& sink)
{
    TNameCache names(UnitMorvek100::mainDB());
    THiddenRecords hidden;
    TDateCache dates;
    TTextCache stocks, marks;
    const TListingTexts texts;
    // First the issues and returns are matched over the whole listing, so that each row is written once and in
    // order; the lines are read in place twice rather than kept taken apart.
    TLineView v;
    QList<THistoryTransferKey> keys(lines.size());
    std::vector<QByteArrayView> transferDates(static_cast<std::size_t>(lines.size()));
    QList<QByteArray> undoneDates;
    for (int i = 0; i < lines.size(); ++i) {
        readLine(lines.at(i).line, v);
        keys[i] = transferKeyOf(v);
        if (keys[i].kind != IssueKind && keys[i].kind != ReturnKind)
            continue;
        if (!v.undone.isEmpty()) {
            undoneDates.append(v.date.toByteArray());
            transferDates[static_cast<std::size_t>(i)] = undoneDates.constLast();
        } else {
            transferDates[static_cast<std::size_t>(i)] = v.date;
        }
    }
    const QList<int> partners = HistoryUnit::matchIssuesAndReturns(keys);
    std::vector<int64_t> counts(static_cast<std::size_t>(keys.size()));
    std::transform(keys.cbegin(), keys.cend(), counts.begin(), [](const THistoryTransferKey& k) { return k.count; });
    keys.clear();
    const QByteArray mark = filters.copyMark.toUtf8();
    int shown = 0;
    QStringList cells(ColCount);
    QString action;
    for (int i = 0; i < lines.size(); ++i) {
        readLine(lines.at(i).line, v);
        if (v.date.isEmpty())
            continue;
        if (hidden.hides(v.object) || hidden.hides(v.party()))
            continue;
        if (!decideAction(v.action, filters, texts, action))
            continue;
        if (shownClass == KeyClass && !mark.isEmpty() &&
            BasicsUnit::upperCaseFast(QByteArray::fromRawData(v.mark.data(), v.mark.size())) != mark)
            continue;
        const int partner = partners.at(i);
        const int kind = HistoryUnit::transKindOfText(v.action);
        cells[ColDate] = dates.textOf(v.date);
        QString quantity = quantitySuffix(v.action, v.count, texts.pieces);
        // One piece is told too where its issue or return moved another number: a return of one of three pieces
        // would read as the whole return.
        if (quantity.isEmpty() && partner >= 0 && counts[static_cast<std::size_t>(partner)] != 1)
            quantity = piecesText("1", texts.pieces);
        cells[ColAction] = action + quantity;
        cells[ColObject] = names.nameOf(v.object, 0);
        cells[ColMark] = marks.textOf(v.mark, [](QByteArrayView m) { return QString::fromUtf8(m); });
        cells[ColParty] = names.nameOf(v.party(), 0, true);
        cells[ColStock] = stocks.textOf(v.stock, [](QByteArrayView s) { return stockText(s.toByteArray()); });
        cells[ColMatch] = partner < 0 || (kind != IssueKind && kind != ReturnKind)
                              ? QString()
                              : (kind == IssueKind ? texts.returned : texts.issued) +
                                    dates.textOf(transferDates[static_cast<std::size_t>(partner)]);
        cells[ColUser] = names.nameOf(v.user, UserClass, true);
        cells[ColRemark] =
            v.action == "Ren" ? texts.oldName + QString::fromUtf8(v.oldName) : QString::fromUtf8(v.remark);
        sink.addRow(shown++, cells, lines.at(i).reference);
    }
    return shown;
}

TRowActions rowActions(const TParsedLine& line, bool timeTravelMode)
{
    TRowActions actions;
    actions.gotoKey = line.object().recordClass == KeyClass;
    actions.returnKey = actions.gotoKey && line.info.action == "Trans2";
    actions.gotoPerson = personOf(line) != 0;
    actions.timeBack = !timeTravelMode && !line.utc.isEmpty();
    return actions;
}

int64_t personOf(const TParsedLine& line)
{
    if (line.object().recordClass == PersonClass)
        return line.object().id;
    return line.party().recordClass == PersonClass ? line.party().id : 0;
}

QString timeTravelItems(const TParsedLine& line)
{
    QString items;
    for (const TObjectTextInfo* o : {&line.user(), &line.party(), &line.object()})
        if (o->id != 0)
            items += QString::number(o->id) + QLatin1Char(';');
    return items;
}

TDeletion pickDeletion(const QList<std::pair<int, int32_t>>& rowsBottomUp)
{
    TDeletion deletion;
    int year = 0;
    for (const auto& [row, reference] : rowsBottomUp) {
        if (!HistoryUnit::isValidLineReference(reference))
            continue;
        const int y = HistoryUnit::yearOfLineReference(reference);
        if (year == 0)
            year = y;
        if (y != year)
            continue;
        deletion.rows.append(row);
        deletion.references.append(reference);
    }
    if (year != 0)
        deletion.year = QByteArray::number(year);
    return deletion;
}

} // namespace HistoryLogic
