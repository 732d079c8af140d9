#include "pages/FrameHistoryLogic.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QHash>

namespace HistoryLogic {

namespace {

const TMLStringList* textTable()
{
    static const TMLStringList* list = [] {
        TMLStringList* l = LngUnit::newMLStringList(langGerman);
        const auto add = [l](int n, const char* text) { LngUnit::mlAddString(l, QString::fromUtf8(text), n); };
        add(0, "FrameHistory");
        add(1, "Aktion");
        add(2, "Neu");
        add(3, "Umbenannt");
        add(4, "Löschung");
        add(5, "Markierte Zeilen wirklich unwiederbringlich löschen?");
        add(6, "alter Name");
        add(7, "keine Einträge gefunden");
        add(8, "Das Protokoll enthält keine Daten zum Drucken.");
        add(9, "Protokoll");
        add(10, "Protokoll für %1");
        add(11, "Bitte wählen Sie einen Typ aus.");
        add(12, "Es wurde kein Eintrag unter diesem Namen gefunden.");
        add(14, "alle Einträge");
        add(15, "nur die markierten Einträge");
        add(16, "Eintrag löschen");
        add(18, "Bestand neu");
        add(19, "Ausgabe/Rücknahme");
        add(20, "Es sind keine Zeilen markiert.");
        add(22, "Inventur");
        add(23, "Ausg.");
        add(24, "Rück.");
        add(25, "Der Schlüssel kann nicht angezeigt werden.#13#Eventuell ist gerade ein anderer Schlüssel in "
                "Bearbeitung.");
        add(26, "Bitte wählen Sie einen bestimmten Eintrag in der Besitzer-Liste#13#und klicken Sie dann auf "
                "Rücknahme.");
        add(27, "Tipp:#13#Wählen Sie auf einer anderen Karteikarte einen Datensatz und klicken Sie dann dort auf "
                "den \"Protokoll\"-Knopf.");
        add(28, "Die markierten Einträge konnten nicht gelöscht werden.");
        return l;
    }();
    return list;
}

constexpr int MaxCountLength = 23;
constexpr int IssueKind = 2, ReturnKind = 3;

// Filled once per listing: a long history names the same few records over and over.
class TNameCache
{
public:
    explicit TNameCache(TMiniDB* db) : m_db(db) {}

    QString nameOf(const TObjectTextInfo& o)
    {
        if (o.id != 0 && m_db) {
            auto it = m_present.constFind(o.id);
            if (it == m_present.cend()) {
                const QByteArray name = o.recordClass == KeyClass ? m_db->getCachedName(o.id) : m_db->getName(o.id);
                it = m_present.insert(o.id, QString::fromUtf8(name));
            }
            if (!it->isEmpty())
                return *it;
        }
        if (o.name.isEmpty())
            return QStringLiteral("-");
        if (o.name == "(deleted)")
            return LngUnit::lngTextById(167);
        return QString::fromUtf8(o.name);
    }

private:
    TMiniDB* m_db;
    QHash<int64_t, QString> m_present;
};

// Many lines share a day.
class TDateCache
{
public:
    QString textOf(const QByteArray& date)
    {
        const QByteArrayView day = QByteArrayView(date).first(std::min<qsizetype>(10, date.size()));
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
        return t < date.size() ? m_lastText + QLatin1Char(' ') + QString::fromLatin1(date.mid(t, 5)) : m_lastText;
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

bool decideAction(const QByteArray& action, const TFilters& filters, const TListingTexts& texts, QString& text)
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

QString quantitySuffix(const QByteArray& action, const QByteArray& count, const QString& pieces)
{
    QByteArray shown = count;
    if (action == "Total") {
        if (!shown.startsWith('-'))
            shown.prepend('+');
    } else if (shown.isEmpty() || shown == "1") {
        return {};
    }
    return QStringLiteral(" (") + QString::fromUtf8(shown) + QLatin1Char(' ') + pieces + QLatin1Char(')');
}

THistoryTransferKey transferKeyOf(const TParsedLine& line)
{
    THistoryTransferKey key;
    key.kind = HistoryUnit::transKindOfText(line.info.action);
    key.objectClass = line.object().recordClass;
    key.objectId = line.object().id;
    key.partyClass = line.party().recordClass;
    key.partyId = line.party().id;
    return key;
}

} // namespace

QString getText(int number)
{
    return LngUnit::mlStringById(textTable(), number).text.replace(QStringLiteral("#13#"), QStringLiteral("\n"));
}

bool parseLine(const QByteArray& line, TParsedLine& parsed)
{
    parsed = TParsedLine();
    QByteArray source, target;
    for (const QByteArray& item : BasicsUnit::parseCommaTextBytes(line)) {
        const qsizetype eq = item.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArrayView key(item.constData(), eq);
        const auto value = [&] { return item.mid(eq + 1); };
        if (key == "d")
            parsed.info.date = value();
        else if (key == "a")
            parsed.info.action = value();
        else if (key == "o")
            parsed.info.objects[0] = HistoryUnit::parseObjectText(value());
        else if (key == "src")
            source = value();
        else if (key == "dest")
            target = value();
        else if (key == "u") {
            // The acting user is written without its class.
            parsed.info.objects[2] = HistoryUnit::parseObjectText(value());
            parsed.info.objects[2].recordClass = UserClass;
        } else if (key == "cnt")
            parsed.count = item.mid(eq + 1, MaxCountLength);
        else if (key == "emb")
            parsed.mark = value();
        else if (key == "stock")
            parsed.stock = value();
        else if (key == "r")
            parsed.remark = value();
        else if (key == "oldName")
            parsed.oldName = value();
        else if (key == "lig" || (key == "prelig" && parsed.lineGuid.isEmpty()))
            parsed.lineGuid = value();
        else if (key == "sqnr")
            parsed.documentNumber = value();
        else if (key == "utc")
            parsed.utc = value();
    }
    const TObjectTextInfo src = HistoryUnit::parseObjectText(source);
    parsed.info.objects[1] = src.recordClass == PersonClass ? src : HistoryUnit::parseObjectText(target);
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
    TDateCache dates;
    const TListingTexts texts;
    THistoryTransferIndex index;
    QList<QByteArray> transferDates(lines.size());
    // An issue row waits for the return that answers it, so that every row is written once.
    struct TWaitingRow
    {
        int row;
        QStringList cells;
        int32_t reference;
    };
    QHash<int, TWaitingRow> waiting;
    QList<int> answered;
    const QByteArray mark = filters.copyMark.toUtf8();
    int shown = 0;
    TParsedLine parsed;
    QStringList cells;
    for (int i = 0; i < lines.size(); ++i) {
        if (!parseLine(lines.at(i).line, parsed))
            continue;
        const THistoryTransferKey key = transferKeyOf(parsed);
        if (key.kind == IssueKind || key.kind == ReturnKind)
            transferDates[i] = parsed.info.date;
        const int partner = index.add(i, key, answered);
        for (const int issue : answered) {
            const auto it = waiting.find(issue);
            if (it == waiting.end())
                continue;
            it->cells[ColMatch] = texts.returned + dates.textOf(parsed.info.date);
            sink.addRow(it->row, it->cells, it->reference);
            waiting.erase(it);
        }
        QString action;
        if (!decideAction(parsed.info.action, filters, texts, action))
            continue;
        if (shownClass == KeyClass && !mark.isEmpty() && BasicsUnit::upperCaseFast(parsed.mark) != mark)
            continue;
        cells.clear();
        cells << dates.textOf(parsed.info.date)
              << action + quantitySuffix(parsed.info.action, parsed.count, texts.pieces)
              << names.nameOf(parsed.object()) << QString::fromUtf8(parsed.mark) << names.nameOf(parsed.party())
              << stockText(parsed.stock)
              << (partner >= 0 ? texts.issued + dates.textOf(transferDates.at(partner)) : QString())
              << names.nameOf(parsed.user())
              << (parsed.info.action == "Ren" ? texts.oldName + QString::fromUtf8(parsed.oldName)
                                              : QString::fromUtf8(parsed.remark));
        if (parsed.party().id == 0 && parsed.party().name.isEmpty())
            cells[ColParty].clear();
        if (parsed.user().id == 0 && parsed.user().name.isEmpty())
            cells[ColUser].clear();
        if (key.kind == IssueKind)
            waiting.insert(i, {shown++, cells, lines.at(i).reference});
        else
            sink.addRow(shown++, cells, lines.at(i).reference);
    }
    for (const TWaitingRow& row : std::as_const(waiting))
        sink.addRow(row.row, row.cells, row.reference);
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
