/*
 * Shows the stocks of keys, bunches and cylinders in a filterable grid, from which the user can
 * export the list or go to a record or a holder. A changed filter reaches fillGrid through
 * seekChanged; query turns the controls into a TStockQuery, buildStockList reads the store into a
 * TStockList, and fillGrid copies its rows into the grid. That list stays in m_list, and each
 * filled grid row carries a reference into it, which painting, buttons and the chosen ids resolve
 * through stockRowAt. showKeyStock fills the form before running it, since a hidden form does not
 * refill itself, and afterwards acts on the dialog's result number.
 */
#include "tools/KeyBoxUnit.h"

#include "foundation/LngUnit.h"
#include "platform/Clock.h"
#include "shell/BasicsWinUnit.h"
#include "shell/GridWheel.h"
#include "shell/PageServices.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WordWrapUnit.h"
#include "store/HolderUnit.h"
#include "store/MandantUnitRelations.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100/ViewSort.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tools/ToolsUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

using ToolsUi::german;
using ToolsUi::named;

namespace {
// Given as 0xRRGGBB, the form QRgb takes. The value 0 is reserved for "no colour": the delegate
// then leaves the background as it is.
constexpr unsigned StockAvailable = 0xE0FFE0; // light green
constexpr unsigned StockShort = 0xFFE0E0;     // light red
constexpr int RowStep = 20;

// Gives cells and headers the same one-space indent. An empty text becomes a single space, so a
// cell filled this way is not an empty string.
QString blank(const QString& text)
{
    return QLatin1Char(' ') + text;
}

// Brings its own leading space and therefore goes into a cell without blank().
QString several()
{
    return QStringLiteral(" (") + german("mehrere") + QLatin1Char(')');
}

// A field read without unpacking the record: the list scans every key.
QString peek(const TMiniDB& db, int64_t id, const QByteArray& key)
{
    return QString::fromUtf8(db.peekValue(id, key));
}

// A null result means "no filter", and callers test for it before matching. Text made of spaces
// alone counts as no filter, while any other text is passed on with its spaces.
std::unique_ptr<shell::TextMatcher> matcherFor(const QString& text)
{
    if (text.trimmed().isEmpty())
        return nullptr;
    std::unique_ptr<shell::TextMatcher> matcher = shell::pageServices().newTextMatcher();
    matcher->setSearchText(text, false);
    return matcher;
}

// Freed with the main window it was made for; the guarded pointer then finds none.
QPointer<TKeyBoxForm>& g_form = BasicsWinUnit::keptWindow<TKeyBoxForm>();

// The index of a listed row, as the grid keeps it.
class TStockRowRef : public TObject
{
public:
    // Holds an index instead of a pointer to the row, so that stockRowAt can check it against the
    // size of the present list.
    explicit TStockRowRef(size_t index) : index(index) {}
    size_t index;
};

// Paints the stock and minimum cells in their colour, right-aligned.
class StockCellDelegate : public QStyledItemDelegate
{
public:
    // The form is also the QObject parent, so it owns the delegate and m_form stays valid for the
    // delegate's life.
    StockCellDelegate(TKeyBoxForm* form) : QStyledItemDelegate(form), m_form(form) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int col = index.column();
        const KeyBoxUnit::TStockList& list = m_form->list();
        const KeyBoxUnit::TStockRow* row = m_form->stockRowAt(index.row() + 1); // the header is the fixed row
        // Column 4 is the stock column in each view, because buildStockList puts five fixed
        // columns in front of the optional ones; the minimum column's place comes from the list.
        const bool stockCol = col == 4, minCol = col == list.minCol;
        // The blank placeholder row of an empty result has no stock row behind it and is painted
        // the standard way, like the other columns.
        if ((!stockCol && !minCol) || !row) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const unsigned colour = stockCol ? row->stockColor : row->minColor;
        // Selection wins over the stock colour; otherwise a selected row would show gaps in its
        // highlight at these cells.
        const bool selected = option.state & QStyle::State_Selected;
        if (selected)
            painter->fillRect(option.rect, option.palette.highlight());
        else if (colour != 0)
            painter->fillRect(option.rect, QColor::fromRgb(static_cast<QRgb>(colour)));
        painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        painter->drawText(option.rect.adjusted(2, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data().toString());
    }

private:
    TKeyBoxForm* m_form;
};

} // namespace

namespace KeyBoxUnit {

QString getText(int number)
{
    // The position in the table is the text number used by callers, so entries must not be moved.
    // Numbers 0 and 11 have no text and give an empty string, as do numbers outside 1 to 21; the
    // upper bound below has to grow with the table.
    static const char* const Texts[] = {nullptr,
                                        "Typ",
                                        "verfügbar",
                                        "Keine entsprechenden Schlüssel gefunden",
                                        "ohne Anlage",
                                        "alle Anlagen",
                                        "%1 Einträge gefunden.",
                                        "Summe aller Exemplare: %1",
                                        "Keine entsprechenden Zylinder gefunden",
                                        "Schließung",
                                        "verfügbare Schlüssel",
                                        nullptr,
                                        "Schlüssel aufrufen",
                                        "Zylinder aufrufen",
                                        "Länge",
                                        "Summe verfügbarer Exemplare: %1",
                                        "Schlüssel unter Mindestbestand",
                                        "ausgegebene Schlüssel",
                                        "verlorene Schlüssel",
                                        "defekte Schlüssel",
                                        "verfügbare Zylinder",
                                        "ausgemusterte Zylinder"};
    if (number < 1 || number > 21 || !Texts[number])
        return {};
    return LngUnit::translateGerman(Texts[number]);
}

// Totals of one digit get two extra spaces in front, so in the right-aligned column the word
// between the numbers stays closer to one line. A total of "7" becomes "  7", "12" stays as it is,
// and an empty total becomes "  0". An empty stock is shown as 0.
QString stockText(const QString& stock, const QString& total)
{
    QString t = total.trimmed();
    if (t.isEmpty())
        t = QStringLiteral("  0");
    else if (t.size() == 1)
        t = QStringLiteral("  ") + t;
    const QString s = stock.trimmed().isEmpty() ? QStringLiteral("0") : stock.trimmed();
    return s + QLatin1Char(' ') + UnitMorvek100::getText(97) + QLatin1Char(' ') + t + QLatin1Char(' ');
}

// Due on the first call, when more than 10 seconds have passed, and when the clock was set back so
// that the last reload lies in the future. Exactly 10 seconds is not yet due. Without the last
// case a clock set back by an hour would hold off reloads for that hour.
bool reloadDue(const QDateTime& lastReload, const QDateTime& now)
{
    return !lastReload.isValid() || lastReload.toUTC().secsTo(now.toUTC()) > 10 || lastReload.toUTC() > now.toUTC();
}

// Works in four passes: lay out the columns, collect candidate ids, filter them into matches, then
// sort and expand each match into one or more rows. It touches no widget; what it needs from the
// form, including the width, comes in the query.
TStockList buildStockList(const TStockQuery& q)
{
    TStockList list;
    TMiniDB* db = UnitMorvek100::openMainDB();
    // View numbers up to 9 belong to keys and higher ones to cylinders; colourSearchFields relies
    // on the same border.
    const bool cylinders = q.view > 9;
    list.kind = cylinders ? RecordClass::Cylinder : RecordClass::Key;
    const bool minStock = !cylinders && q.minStockCheck;

    list.header << (cylinders ? UnitMorvek100::getLockCylindersCaption().text : UnitMorvek100::getKeysCaption().text)
                << getText(9) << getText(cylinders ? 14 : 1) << UnitMorvek100::getText(1)
                << getText(2) + QLatin1Char(' ');
    // Widths run parallel to the header, so each column appended below needs its width added in
    // the same order. The optional columns shift the later ones: with neither, cabinet, position
    // and remark are 5, 6 and 7; with both minimum and holder they are 7, 8 and 9. Rows are
    // therefore filled through minCol, holderCol, cabinetCol and remarkCol.
    list.widths = {180, 90, 66, 130, 94};
    if (minStock) {
        list.minCol = static_cast<int>(list.header.size());
        list.header << QStringLiteral("min. ");
        list.widths.push_back(50);
    }
    if (q.view == 4) {
        list.holderCol = static_cast<int>(list.header.size());
        list.header << UnitMorvek100::getHoldersCaption().text;
        list.widths.push_back(150);
    }
    list.cabinetCol = static_cast<int>(list.header.size());
    list.header << UnitMorvek100::getKeyCabinetCaption().text << UnitMorvek100::getText(99);
    list.widths.push_back(140);
    list.widths.push_back(60);
    list.remarkCol = static_cast<int>(list.header.size());
    list.header << UnitMorvek100::getText(10);
    int used = 0;
    for (int w : list.widths)
        used += w;
    // The remark column gets the rest of the window. Without optional columns the others use 760,
    // so a width of 1000 leaves 208; a width of 800 would leave 8, which is below 50 and becomes
    // 150.
    const int remarkWidth = q.clientWidth - used - 32;
    list.widths.push_back(remarkWidth < 50 ? 150 : remarkWidth);
    for (QString& h : list.header)
        h = blank(h);

    // Header and widths are complete at this point, so the grid can be set up even without a store
    // or with the empty separator entry, view 0. Sum and no-results texts stay unset then.
    if (!db || q.view == 0)
        return list;

    // Candidates in id order.
    TItemList candidates;
    UnitMorvek100Win::getListedIdsOfClass(*db, list.kind, candidates);
    // Bunches are a record class of their own, so they are added as further candidates and pass
    // through the same filters as keys.
    if (!cylinders && q.withBunches) {
        TItemList bunches;
        UnitMorvek100Win::getListedIdsOfClass(*db, RecordClass::Bunch, bunches);
        candidates.addList(&bunches);
    }
    const auto nameMatcher = matcherFor(q.name);
    const auto lockMatcher = matcherFor(q.locking);
    const auto lenMatcher = cylinders ? matcherFor(q.length) : nullptr;
    TItemList groupMembers;
    if (q.group != 0)
        db->getLinks(q.group, list.kind, groupMembers);
    // A set, because membership is asked once per candidate. The group's bunches are linked under
    // their own class and have to be added separately, or a group filter would drop each bunch.
    QSet<int64_t> inGroup(groupMembers.ids().begin(), groupMembers.ids().end());
    if (q.group != 0 && !cylinders && q.withBunches) {
        TItemList bunchMembers;
        db->getLinks(q.group, RecordClass::Bunch, bunchMembers);
        for (int64_t id : bunchMembers.ids())
            inGroup.insert(id);
    }

    struct Match
    {
        int64_t id;
        QByteArray sortKey;
        // Kept from the filter pass, so that the row texts, colours and sums below use the same
        // figure the view was decided on.
        int32_t stock;
    };
    std::vector<Match> matches;
    matches.reserve(static_cast<size_t>(candidates.count()));
    for (int64_t id : candidates.ids()) {
        const QByteArray name = db->getCachedName(id);
        if (nameMatcher && !nameMatcher->isMatch(QString::fromUtf8(name)))
            continue;
        if (lockMatcher && !lockMatcher->isMatch(peek(*db, id, QByteArrayLiteral("k603"))))
            continue;
        if (lenMatcher) {
            const QString len = peek(*db, id, QByteArrayLiteral("len"));
            // Also in its safe form, so "30.35" finds a length stored as "30 / 35".
            if (!lenMatcher->isMatch(len) && !lenMatcher->isMatch(UnitMorvek100::makeSafeIdentifier(len)))
                continue;
        }
        // A record without a numeric "ks" counts as 0, which is also the id behind the "ohne
        // Anlage" choice, so that choice finds exactly the records with no system number.
        if (q.system != AllSystems && UnitMorvek100::numberOr0(peek(*db, id, QByteArrayLiteral("ks"))) != q.system)
            continue;
        if (q.group != 0 && !inGroup.contains(id))
            continue;
        if (q.house != 0 && !MandantUnit::isInBuilding(id, q.house, nullptr))
            continue;
        // Keys and bunches carry their available count in "cnt", and a missing one counts as 0.
        // For cylinders the count is worked out by a call.
        const int32_t stock = cylinders ? UnitMorvek100::getAvailableCount(id, false)
                                        : UnitMorvek100::numberOr0(peek(*db, id, QByteArrayLiteral("cnt")));
        bool take = true;
        // Narrows the matches to the chosen view. Views 1 and 10 have no case of their own and
        // take each record that passed the filters.
        switch (q.view) {
        case 2:
        case 11:
            take = stock >= 1;
            break;
        case 3: {
            // A record without a numeric minimum is left out. With a minimum of 5, a stock of 5 is
            // taken and a stock of 6 is not.
            int32_t minimum = 0;
            take = UnitMorvek100::toNumber(peek(*db, id, QByteArrayLiteral("min")), minimum) && stock <= minimum;
            break;
        }
        case 4:
            take = HolderUnit::countOfKind(id, UnitMorvek100::owAPerson, false) > 0;
            break;
        case 5:
            take = HolderUnit::countOfKind(id, UnitMorvek100::owLost, false) > 0;
            break;
        case 6:
        case 12:
            take = HolderUnit::countOfKind(id, UnitMorvek100::owDamaged, false) > 0;
            break;
        default:
            break;
        }
        // The key class is passed for bunches and cylinders as well, so keys and bunches are
        // ordered by one scheme and mix in the list by name.
        if (take)
            matches.push_back({id, UnitMorvek100::getSortKey(RecordClass::Key, name), stock});
    }
    // Sort keys are made once per record above, never inside the comparison.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Match& a, const Match& b) { return a.sortKey < b.sortKey; });

    const int columns = list.remarkCol + 1;
    list.rows.reserve(matches.size() + RowStep);
    for (const Match& m : matches) {
        const int64_t id = m.id;
        // Cylinders saved on their page keep their total in "ccnt" only.
        const QString total = cylinders ? UnitMorvek100::getTotalText(id) : peek(*db, id, QByteArrayLiteral("total"));
        // For keys the stored text is shown, which lets stockText tell an empty field from a
        // number; for cylinders the computed count is shown.
        const QString stockValue = cylinders ? QString::number(m.stock) : peek(*db, id, QByteArrayLiteral("cnt"));
        TItemList cabinets;
        db->getLinks(id, RecordClass::Cabinet, cabinets);
        // Stays empty outside view 4. A holder with several copies appears once, and holders
        // hidden from the user are dropped here, so they add neither a name nor a line.
        std::vector<int64_t> holders;
        if (list.holderCol >= 0) {
            if (auto persons = HolderUnit::holdersOfKind(id, UnitMorvek100::owAPerson)) {
                persons->removeDuplicates();
                for (int64_t h : persons->ids())
                    if (h != 0 && !UnitMorvek100::isHiddenFromUser(h))
                        holders.push_back(h);
            }
        }
        // Splitting by holder takes precedence, and view 4 is not split by cabinet. A key with 3
        // visible holders and 2 cabinets gives 3 lines when split by holder in view 4, 2 lines
        // when split by cabinet in another view, and otherwise 1.
        const bool perHolder = q.holdersMultiLine && list.holderCol >= 0 && !holders.empty();
        const bool perCabinet = !perHolder && q.cabsMultiLine && q.view != 4 && cabinets.count() > 1;
        const int lines = perHolder ? static_cast<int>(holders.size()) : perCabinet ? cabinets.count() : 1;

        // Holds the cells that repeat on each line of the record; the loop copies it and adds what
        // differs per line.
        TStockRow base;
        base.recordId = id;
        base.cells = QStringList(columns);
        base.cells[0] = blank(QString::fromUtf8(db->getCachedName(id)));
        base.cells[1] = blank(peek(*db, id, QByteArrayLiteral("k603")));
        // The type's short name is looked up only for records that have a "kt" value, which spares
        // the lookup for the others.
        const bool typed = !cylinders && !db->peekValue(id, QByteArrayLiteral("kt")).isEmpty();
        base.cells[2] = blank(cylinders ? peek(*db, id, QByteArrayLiteral("len"))
                              : typed   ? UnitMorvek100::getKeyTypeShortName(db, id)
                                        : QString());
        base.cells[3] = blank(UnitMorvek100::lockingSystemNameForDisplay(
            *db, UnitMorvek100::numberOr0(peek(*db, id, QByteArrayLiteral("ks")))));
        for (int line = 0; line < lines; ++line) {
            TStockRow row = base;
            // Stock and minimum stand on the record's first line only, so the further lines do not
            // read as additional stock.
            if (line == 0) {
                row.cells[4] = stockText(stockValue, total);
                // Green from one available piece up, red below zero, and no colour at exactly 0.
                row.stockColor = m.stock >= 1 ? StockAvailable : m.stock < 0 ? StockShort : 0;
                if (list.minCol >= 0) {
                    const QString minText = peek(*db, id, QByteArrayLiteral("min"));
                    row.cells[list.minCol] = minText + QLatin1Char(' ');
                    // Coloured only when the stock lies below the minimum: a minimum of 5 marks a
                    // stock of 4 but not 5. A missing or negative minimum leaves the cell plain.
                    int32_t minimum = 0;
                    if (UnitMorvek100::toNumber(minText, minimum) && minimum >= 0 && m.stock < minimum)
                        row.minColor = StockShort;
                }
            }
            // holderId is set when the line stands for a single holder, which enables the button
            // that goes to the person. A line that sums up several holders keeps 0, because there
            // is no one person to open.
            if (list.holderCol >= 0) {
                if (perHolder) {
                    row.holderId = holders[static_cast<size_t>(line)];
                    row.cells[list.holderCol] = blank(QString::fromUtf8(db->getCachedName(row.holderId)));
                } else if (holders.size() == 1) {
                    row.holderId = holders.front();
                    row.cells[list.holderCol] = blank(QString::fromUtf8(db->getCachedName(row.holderId)));
                } else if (holders.size() > 1) {
                    row.cells[list.holderCol] = several();
                }
            }
            // Lines split by holder leave cabinet and position empty: with at most one cabinet the
            // block is skipped, with several no branch inside applies.
            if (!(perHolder && cabinets.count() <= 1)) {
                int64_t cabinet = 0;
                if (perCabinet)
                    cabinet = cabinets.get(line);
                else if (cabinets.count() == 1)
                    cabinet = cabinets.get(0);
                if (cabinet != 0) {
                    row.cells[list.cabinetCol] = blank(QString::fromUtf8(db->getCachedName(cabinet)));
                    // The position on the link to this cabinet comes first; "cabpos" on the record
                    // itself fills in when the link has none.
                    QByteArray position;
                    db->getLinkAttribute(position, id, cabinet, QByteArrayLiteral("po"));
                    row.cells[list.cabinetCol + 1] = blank(
                        position.isEmpty() ? peek(*db, id, QByteArrayLiteral("cabpos")) : QString::fromUtf8(position));
                } else if (cabinets.count() > 1 && !perHolder) {
                    row.cells[list.cabinetCol] = several();
                }
            }
            if (perHolder) {
                // The remark all of that holder's possessions share.
                QString remark;
                // first separates "nothing read yet" from an empty remark, so an empty first
                // remark followed by "spare" counts as different. Two entries reading "spare" show
                // that text, and no entries at all give a blank cell.
                bool differ = false, first = true;
                if (auto entries = HolderUnit::loadOwnerList(id, row.holderId, false))
                    for (int i = 0; i < entries->count(); ++i) {
                        if (first)
                            remark = entries->at(i)->remark;
                        else if (entries->at(i)->remark != remark)
                            differ = true;
                        first = false;
                    }
                row.cells[list.remarkCol] = differ ? several() : blank(remark);
            } else {
                row.cells[list.remarkCol] = blank(UnitMorvek100::getRemarkText(id));
            }
            list.rows.push_back(std::move(row));
        }
        // Counted per record and not per line, so a key spread over three holder lines adds one
        // entry and its total once.
        ++list.entries;
        list.totalCopies += UnitMorvek100::numberOr0(total);
        // A negative stock is not deducted: stocks of 5 and -2 add up to 5 available pieces.
        if (m.stock >= 1)
            list.availableCopies += m.stock;
    }
    list.sumText = LngUnit::textForCount(list.entries, getText(6), "%1 Eintrag gefunden.") + QLatin1Char(' ') +
                   getText(7).replace(QStringLiteral("%1"), QString::number(list.totalCopies)) + QStringLiteral(", ") +
                   getText(15).replace(QStringLiteral("%1"), QString::number(list.availableCopies));
    // Set only for an empty result; fillGrid shows or hides the panel by whether this text is
    // empty.
    if (list.rows.empty())
        list.noResultsText = getText(cylinders ? 8 : 3);
    return list;
}

// Without create the result is null when no form exists, so a caller can ask for the form without
// bringing one into being.
TKeyBoxForm* keyBoxForm(bool create)
{
    if (!g_form && create)
        g_form = new TKeyBoxForm(UnitMorvek100Win::mainForm());
    return g_form;
}

void destroyKeyBoxForm()
{
    delete g_form.data();
    g_form = nullptr;
}

// Prepares the filters without showing the form. The order matters: the combos must be filled
// before a system can be selected, and the group list depends on that system, so it is refilled
// before the group is selected.
void presetStockView(int kind, int64_t systemId, int64_t groupId, const QString& lockingText, const QString& lengthText)
{
    TKeyBoxForm* f = keyBoxForm(true);
    const QSignalBlocker blockWhat(f->WhatBox);
    const int view = kind == RecordClass::Cylinder ? 10 : 1;
    f->fillCombos();
    for (int i = 0; i < f->WhatBox->count(); ++i)
        if (f->WhatBox->item(i)->data(Qt::UserRole).toInt() == view)
            f->WhatBox->setCurrentRow(i);
    UnitMorvek100Win::selectComboId(f->KSCombo, systemId);
    f->fillGroupCombo();
    UnitMorvek100Win::selectComboId(f->GroupCombo, groupId);
    const auto preset = [](QLineEdit* edit, const QString& text) {
        const QSignalBlocker block(edit);
        // A text consisting of just two quotation marks is turned into an empty field, so it sets
        // no filter. Signals are blocked to keep each preset from starting a refill.
        edit->setText(text == QStringLiteral("\"\"") ? QString() : text);
    };
    preset(f->SeekEd, QString());
    preset(f->SeekLockEd, lockingText);
    preset(f->SeekLenEd, lengthText);
}

// Runs one visit to the list from start to end. Captions and combos are renewed each time because
// the form is kept between visits and language, systems or buildings may have changed since.
void showKeyStock()
{
    UnitMorvek100Win::reloadDBIfChanged();
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanPrint))
        return;
    TKeyBoxForm* f = keyBoxForm(true);
    f->retranslate();
    f->fillCombos();
    f->fillGrid();
    f->SeekEd->setFocus();
    const int result = f->exec();
    // Both ids are read through the grid's current row, so this has to happen before the rows are
    // removed below.
    const int64_t record = f->chosenRecord();
    const int64_t holder = f->chosenHolder();
    f->Grid->setRowCount(1);
    UnitMorvek100Win::reloadDBIfChanged();
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (result == 1 && record != 0 && db) {
        // For a key or bunch with a known holder the possession itself is opened; in the other
        // cases the record's page is.
        const int recordClass = db->getClass(record);
        if ((recordClass == RecordClass::Key || recordClass == RecordClass::Bunch) && holder != 0)
            UnitMorvek100Win::showKeyHolding(record, holder, QString(), QString(), 0);
        else
            UnitMorvek100Win::gotoRecord(record, true);
    } else if (result == 6 && holder != 0) {
        UnitMorvek100Win::gotoRecord(holder, true);
    }
}

} // namespace KeyBoxUnit

TKeyBoxForm::TKeyBoxForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("KeyBoxForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    SeekPanel = named(new QWidget(this), "SeekPanel");
    auto* seek = new QHBoxLayout(SeekPanel);
    Label1 = named(new QLabel(SeekPanel), "Label1");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    SeekEd = named(new QLineEdit(SeekPanel), "SeekEd");
    Label4 = named(new QLabel(SeekPanel), "Label4");
    SeekLockEd = named(new QLineEdit(SeekPanel), "SeekLockEd");
    Label5 = named(new QLabel(SeekPanel), "Label5");
    SeekLenEd = named(new QLineEdit(SeekPanel), "SeekLenEd");
    Label7 = named(new QLabel(SeekPanel), "Label7");
    seek->addWidget(Label1);
    for (auto [label, edit] :
         {std::pair{Label4, SeekEd}, std::pair{Label5, SeekLockEd}, std::pair{Label7, SeekLenEd}}) {
        label->setBuddy(edit);
        seek->addWidget(label);
        seek->addWidget(edit, 1);
    }
    layout->addWidget(SeekPanel);

    TopPanel = named(new QWidget(this), "TopPanel");
    auto* top = new QGridLayout(TopPanel);
    Label2 = named(new QLabel(TopPanel), "Label2");
    KSCombo = named(new QComboBox(TopPanel), "KSCombo");
    Label6 = named(new QLabel(TopPanel), "Label6");
    GroupCombo = named(new QComboBox(TopPanel), "GroupCombo");
    Label3 = named(new QLabel(TopPanel), "Label3");
    HouseCombo = named(new QComboBox(TopPanel), "HouseCombo");
    ShowLabel = named(new QLabel(TopPanel), "ShowLabel");
    WhatBox = named(new QListWidget(TopPanel), "WhatBox");
    withBunchesCheck = named(new QCheckBox(TopPanel), "withBunchesCheck");
    // Set before the signals are connected, so this default does not start a refill.
    withBunchesCheck->setChecked(true);
    CabsMultiLineCheck = named(new QCheckBox(TopPanel), "CabsMultiLineCheck");
    HoldersMultiLineCheck = named(new QCheckBox(TopPanel), "HoldersMultiLineCheck");
    top->addWidget(Label2, 0, 0);
    top->addWidget(KSCombo, 0, 1);
    top->addWidget(Label6, 1, 0);
    top->addWidget(GroupCombo, 1, 1);
    top->addWidget(Label3, 2, 0);
    top->addWidget(HouseCombo, 2, 1);
    top->addWidget(ShowLabel, 0, 2, Qt::AlignRight | Qt::AlignTop);
    top->addWidget(WhatBox, 0, 3, 4, 1);
    top->addWidget(withBunchesCheck, 0, 4);
    top->addWidget(CabsMultiLineCheck, 1, 4);
    top->addWidget(HoldersMultiLineCheck, 2, 4);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);
    // The choices list is as tall as its entries; the rows beside it keep to the top.
    top->setRowStretch(3, 1);
    layout->addWidget(TopPanel);

    Grid = named(new TStringGrid(this), "Grid");
    Grid->setColCount(9);
    Grid->setRowCount(2);
    Grid->setFixedRows(1);
    Grid->setFixedCols(0);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setItemDelegate(new StockCellDelegate(this));
    layout->addWidget(Grid, 1);
    // Needed to follow the grid's own size changes; eventFilter refits the columns on them.
    Grid->viewport()->installEventFilter(this);
    // A child of the grid that lies over it outside of any layout, so resizeEvent and fillGrid
    // place it by hand.
    noResultsPanel = named(new QLabel(Grid), "noResultsPanel");
    noResultsPanel->setAlignment(Qt::AlignCenter);
    noResultsPanel->setFont(bold);
    noResultsPanel->setAutoFillBackground(true);
    noResultsPanel->setStyleSheet(QStringLiteral("background: white;"));
    noResultsPanel->hide();

    Panel1 = named(new QWidget(this), "Panel1");
    auto* sum = new QHBoxLayout(Panel1);
    SumLabel = named(new QLabel(Panel1), "SumLabel");
    sum->addWidget(SumLabel);
    layout->addWidget(Panel1);
    FootPanel = named(new QWidget(this), "FootPanel");
    auto* foot = new QHBoxLayout(FootPanel);
    EscBtn = named(new QPushButton(FootPanel), "EscBtn");
    GotoKeyBtn = named(new QPushButton(FootPanel), "GotoKeyBtn");
    GotoPersonBtn = named(new QPushButton(FootPanel), "GotoPersonBtn");
    PrintBtn = named(new QPushButton(FootPanel), "PrintBtn");
    PrintBtn->hide();
    ExportBtn = named(new QPushButton(FootPanel), "ExportBtn");
    ExcelBtn = named(new QPushButton(FootPanel), "ExcelBtn");
    ExcelBtn->hide();
    foot->addWidget(ExportBtn);
    foot->addStretch(1);
    foot->addWidget(GotoKeyBtn);
    foot->addWidget(GotoPersonBtn);
    foot->addWidget(EscBtn);
    layout->addWidget(FootPanel);
    for (QWidget* panel : {SeekPanel, TopPanel, FootPanel})
        ToolsUi::setGradient(panel);

    const QScreen* screen = this->screen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // Leaves room around the window and caps it at 1400 by 1000, with a floor of 704 by 530. A
    // work area of 1280 by 800 gives 1140 by 620; one only 600 high would give 420 and is raised
    // to 530.
    int h = std::min(work.height() - 180, 1000);
    int w = std::min(work.width() - 140, 1400);
    resize(w >= 704 ? w : 704, h > 530 ? h : 530);
    BasicsWinUnit::keepPlaceWhenShownAgain(this);

    // The numbers are the protocol with showKeyStock: 1 opens the record and 6 the holder, while 2
    // just closes. A new action needs a number of its own and a branch there.
    connect(EscBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(GotoKeyBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(GotoPersonBtn, &QPushButton::clicked, this, [this] { done(6); });
    connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
    for (QLineEdit* edit : {SeekEd, SeekLockEd, SeekLenEd})
        connect(edit, &QLineEdit::textChanged, this, [this] { seekChanged(); });
    for (QComboBox* combo : {GroupCombo, HouseCombo})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { seekChanged(); });
    // Groups belong to a system, so their list is rebuilt before the refill; otherwise the query
    // would still carry a group of the previous system. fillGroupCombo blocks its own signals and
    // causes no refill of its own.
    connect(KSCombo, &QComboBox::currentIndexChanged, this, [this] {
        fillGroupCombo();
        seekChanged();
    });
    connect(WhatBox, &QListWidget::currentRowChanged, this, [this] { seekChanged(); });
    connect(withBunchesCheck, &QCheckBox::toggled, this, [this] { seekChanged(); });
    // The two multi-line choices exclude each other.
    connect(CabsMultiLineCheck, &QCheckBox::toggled, this, [this](bool on) {
        // Unchecking the other box runs its handler with on false, which changes nothing back, so
        // the two handlers cannot call each other endlessly.
        if (on)
            HoldersMultiLineCheck->setChecked(false);
        seekChanged();
    });
    connect(HoldersMultiLineCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            CabsMultiLineCheck->setChecked(false);
        seekChanged();
    });
    // Covers moves by keyboard as well as by mouse, so the buttons follow the current row.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { GridClick(); });
    // A header click sorts by that column (again reverses), a right click selects the row under the mouse.
    connect(Grid, &TStringGrid::mouseUp, this, [this](Qt::MouseButton button, int x, int y) {
        // After sorting, a grid row number no longer tells the place in m_list; this is why rows
        // are resolved through their reference. The buttons are refreshed because another record
        // may now be current.
        WordWrapUnit::handleGridMouseUp(Grid, button, x, y);
        GridClick();
    });
    GridWheel::ignoreWheelOnHeaderRow(Grid);
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] {
        // Row 0 is the header, and a double click there opens nothing. Elsewhere the record is
        // preferred and the holder serves when no record can be opened.
        if (Grid->row() < 1)
            return;
        if (GotoKeyBtn->isEnabled())
            done(1);
        else if (GotoPersonBtn->isEnabled())
            done(6);
    });
    retranslate();
}

// Leaves out the text of GotoKeyBtn, which depends on whether keys or cylinders are listed and is
// set in fillGrid. The entries of the combos and the view list come from fillCombos.
void TKeyBoxForm::retranslate()
{
    setWindowTitle(german(" Schlüssel- und Zylinderbestände"));
    Label1->setText(german("Suche:"));
    Label4->setText(german("Name"));
    SeekEd->setToolTip(german("Bezeichnung"));
    Label5->setText(german("Schließung"));
    SeekLockEd->setToolTip(german("Schließnummer"));
    Label7->setText(german("Länge"));
    SeekLenEd->setToolTip(german("Schließnummer"));
    Label2->setText(UnitMorvek100::getText(1));
    Label6->setText(german("Schließgruppe"));
    Label3->setText(german("Gebäude"));
    ShowLabel->setText(german("Zeige ..."));
    withBunchesCheck->setText(german("Schlüsselbunde anzeigen"));
    CabsMultiLineCheck->setText(german("mehrzeilig bei mehreren Schränken"));
    HoldersMultiLineCheck->setText(german("mehrzeilig bei mehreren Besitzern"));
    EscBtn->setText(german("Schließen"));
    GotoPersonBtn->setText(german("Person aufrufen"));
    PrintBtn->setText(german("Drucken"));
    ExportBtn->setText(german("Exportieren"));
    ExportBtn->setToolTip(german("Exportieren als CSV"));
    ExcelBtn->setText(QStringLiteral("Excel"));
}

void TKeyBoxForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    // Minimising the stock window minimises the whole program.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        if (QWidget* main = UnitMorvek100Win::mainForm())
            main->showMinimized();
    QDialog::changeEvent(event);
}

void TKeyBoxForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Centres a strip 40 high: in a grid 500 high it starts at 230. The width is kept from going
    // negative in a very narrow grid.
    noResultsPanel->setGeometry(2, Grid->height() / 2 - 20, std::max(0, Grid->width() - 4), 40);
}

bool TKeyBoxForm::eventFilter(QObject* watched, QEvent* event)
{
    // The grid has its new size only once the window's layout placed it, after the window's own resize.
    if (watched == Grid->viewport() && event->type() == QEvent::Resize)
        fitColumns(false);
    // The resize is only observed here; the viewport still has to handle it itself.
    return QDialog::eventFilter(watched, event);
}

// Rebuilds the choices and puts the previous view, system and building back. Signals stay blocked
// throughout, because clearing and refilling would otherwise start a list build on half-filled
// controls.
void TKeyBoxForm::fillCombos()
{
    const QSignalBlocker blockWhat(WhatBox);
    const QSignalBlocker blockKs(KSCombo);
    const QSignalBlocker blockHouse(HouseCombo);
    // On the first fill nothing is current yet, and view 2, the available keys, becomes the
    // default.
    const int keepView = WhatBox->currentItem() ? WhatBox->currentItem()->data(Qt::UserRole).toInt() : 2;
    WhatBox->clear();
    const auto addView = [this](const QString& text, int number) {
        auto* item = new QListWidgetItem(text, WhatBox);
        item->setData(Qt::UserRole, number);
    };
    addView(UnitMorvek100::getKeysCaption().text, 1);
    addView(KeyBoxUnit::getText(10), 2);
    if (UnitMorvek100Win::MinStockWarning)
        addView(KeyBoxUnit::getText(16), 3);
    addView(KeyBoxUnit::getText(17), 4);
    addView(KeyBoxUnit::getText(18), 5);
    addView(KeyBoxUnit::getText(19), 6);
    // A separator between keys and cylinders. It can be selected, and its number 0 makes
    // buildStockList return columns without rows.
    addView(QString(), 0);
    addView(UnitMorvek100::getLockCylindersCaption().text, 10);
    addView(KeyBoxUnit::getText(20), 11);
    addView(KeyBoxUnit::getText(21), 12);
    for (int i = 0; i < WhatBox->count(); ++i)
        if (WhatBox->item(i)->data(Qt::UserRole).toInt() == keepView)
            WhatBox->setCurrentRow(i);
    // Reached when the remembered view is not offered any more, for example view 3 after the
    // minimum stock warning was switched off. Row 1 is the available keys.
    if (WhatBox->currentRow() < 0)
        WhatBox->setCurrentRow(1);
    // Has to follow the filling, as the row height is taken from the first entry. Ten entries of
    // 18 with a frame of 1 give 182.
    WhatBox->setFixedHeight(WhatBox->count() * WhatBox->sizeHintForRow(0) + 2 * WhatBox->frameWidth());

    // An empty combo means the first fill, which starts with all systems instead of the fallback
    // id 0.
    const int64_t keepSystem = KSCombo->count() > 0 ? UnitMorvek100Win::getComboId(KSCombo, 0) : KeyBoxUnit::AllSystems;
    KSCombo->clear();
    KSCombo->addItem(KeyBoxUnit::getText(5), QVariant::fromValue<qlonglong>(KeyBoxUnit::AllSystems));
    KSCombo->addItem(KeyBoxUnit::getText(4), QVariant::fromValue<qlonglong>(0));
    UnitMorvek100Win::fillKeySystemLists();
    int added = 0;
    // The ids for "all" and "none" are skipped, since both entries were added above with this
    // form's own texts.
    for (const UnitMorvek100::TNamedItem& entry : UnitMorvek100Win::keySystemFilterList())
        if (entry.object != KeyBoxUnit::AllSystems && entry.object != 0) {
            KSCombo->addItem(entry.text, QVariant::fromValue<qlonglong>(entry.object));
            ++added;
        }
    // With no systems at all the two general entries make no sense as a choice and give way to a
    // single "-" with id 0.
    if (added == 0 && UnitMorvek100Win::keySystemFilterList().isEmpty()) {
        KSCombo->clear();
        KSCombo->addItem(QStringLiteral("-"), QVariant::fromValue<qlonglong>(0));
    }
    UnitMorvek100Win::selectComboId(KSCombo, keepSystem);
    // 0 is a real choice here, "no system", and is therefore looked up by its data as well.
    if (keepSystem == 0)
        KSCombo->setCurrentIndex(KSCombo->findData(QVariant::fromValue<qlonglong>(0)));
    // Reads the selected system, so it must come after the selection has been restored.
    fillGroupCombo();

    const int64_t keepHouse = UnitMorvek100Win::getComboId(HouseCombo, 0);
    HouseCombo->clear();
    for (const UnitMorvek100::TNamedItem& entry : UnitMorvek100Win::newBuildingList(true, true))
        HouseCombo->addItem(entry.text, QVariant::fromValue<qlonglong>(entry.object));
    UnitMorvek100Win::selectComboId(HouseCombo, keepHouse);
}

void TKeyBoxForm::fillGroupCombo()
{
    const QSignalBlocker block(GroupCombo);
    GroupCombo->clear();
    // Index 0 stands for "no group filter". Being the first item in the emptied combo it also
    // becomes the current one, so a refill resets the group.
    GroupCombo->addItem(QString(), QVariant::fromValue<qlonglong>(0));
    const int64_t system = UnitMorvek100Win::getComboId(KSCombo, 0);
    TMiniDB* db = UnitMorvek100::openMainDB();
    // Groups are offered for one system at a time; with all systems selected the list keeps just
    // its empty entry.
    if (!db || system == KeyBoxUnit::AllSystems)
        return;
    TItemList groups;
    db->getActiveIdsOfClass(RecordClass::Group, &groups);
    for (int64_t g : groups.ids())
        if (UnitMorvek100::numberOr0(db->getValueW(g, QByteArrayLiteral("ks"))) == system)
            GroupCombo->addItem(QString::fromUtf8(db->getCachedName(g)), QVariant::fromValue<qlonglong>(g));
}

// Takes a snapshot of the controls, so buildStockList works on plain values. Without a current
// view the number is 0, which yields an empty list.
KeyBoxUnit::TStockQuery TKeyBoxForm::query() const
{
    KeyBoxUnit::TStockQuery q;
    q.view = WhatBox->currentItem() ? WhatBox->currentItem()->data(Qt::UserRole).toInt() : 0;
    q.system = KSCombo->count() > 0 ? UnitMorvek100Win::getComboId(KSCombo, 0) : KeyBoxUnit::AllSystems;
    if (KSCombo->currentIndex() >= 0)
        q.system = KSCombo->currentData().toLongLong();
    q.group = GroupCombo->currentIndex() >= 0 ? GroupCombo->currentData().toLongLong() : 0;
    q.house = HouseCombo->currentIndex() >= 0 ? HouseCombo->currentData().toLongLong() : 0;
    // The building combo may carry the same "all" id as the systems, whereas the query expresses
    // "no building filter" as 0.
    if (q.house == KeyBoxUnit::AllSystems)
        q.house = 0;
    q.name = SeekEd->text();
    q.locking = SeekLockEd->text();
    q.length = SeekLenEd->text();
    q.withBunches = withBunchesCheck->isChecked();
    q.cabsMultiLine = CabsMultiLineCheck->isChecked();
    q.holdersMultiLine = HoldersMultiLineCheck->isChecked();
    q.minStockCheck = UnitMorvek100Win::MinStockWarning;
    // Only a starting point for the remark column; fitColumns later adjusts it to the grid's real
    // viewport.
    q.clientWidth = width();
    return q;
}

// Common handler of the filter controls. While the form is hidden only the colours change, so
// presets do not read the store; showKeyStock builds the list before the form appears.
void TKeyBoxForm::seekChanged()
{
    colourSearchFields();
    if (isVisible())
        fillGrid();
}

void TKeyBoxForm::colourSearchFields()
{
    // The length filter applies to cylinders alone, so a text left in that field is not marked as
    // active while keys are listed.
    const bool cylinders = query().view > 9;
    for (QLineEdit* edit : {SeekEd, SeekLockEd, SeekLenEd}) {
        const bool active = !edit->text().isEmpty() && (edit != SeekLenEd || cylinders);
        edit->setStyleSheet(active ? QStringLiteral("background: #FFFF00;") : QString());
    }
    GroupCombo->setStyleSheet(GroupCombo->currentIndex() > 0 ? QStringLiteral("background: #FFFF00;") : QString());
}

// Each column is as wide as its texts need, its header's among them, and at least as wide as the list asks;
// the remark column, the last, takes what is left. Fixed widths cut long names while an empty remark column
// kept the room.
void TKeyBoxForm::fitColumns(bool measure)
{
    constexpr int MaxColumnWidth = 320;
    const int columns = Grid->colCount();
    // Measuring the texts is needed only after new contents. The remark column's own need is
    // remembered, because its width is overwritten below and a later resize could not recover it.
    if (measure) {
        WordWrapUnit::autoSizeGridColumns(Grid, false, MaxColumnWidth);
        m_remarkNeeds = columns > 0 ? Grid->colWidth(columns - 1) : 0;
    }
    int used = 0;
    for (int c = 0; c + 1 < columns; ++c) {
        const int listWidth = c < static_cast<int>(m_list.widths.size()) ? m_list.widths[static_cast<size_t>(c)] : 0;
        if (measure)
            Grid->setColWidth(c, std::max(Grid->colWidth(c), listWidth));
        used += Grid->colWidth(c);
    }
    // With a viewport of 1200 and 900 used by the others, the remark column gets 298. If its texts
    // need 350 it gets 350, and the columns together become wider than the viewport.
    if (columns > 0)
        Grid->setColWidth(columns - 1, std::max(m_remarkNeeds, Grid->viewport()->width() - used - 2));
}

void TKeyBoxForm::fillGrid()
{
    if (m_filling)
        return;
    // Changing rows and selection sends signals that could lead back here. No return may be added
    // between this line and the reset at the end, or the grid would stop refilling.
    m_filling = true;
    const QDateTime now = platform::now();
    // Typing in a search field comes here with each letter, so the check for a changed data file
    // is limited by time.
    if (KeyBoxUnit::reloadDue(LastReload, now)) {
        UnitMorvek100Win::reloadDBIfChanged();
        LastReload = now;
    }
    // Must be read before m_list is replaced, since the current row is resolved through that list.
    // It lets the selection stay on the same record across a refill.
    const int64_t remembered = chosenRecord();
    const KeyBoxUnit::TStockQuery q = query();
    m_list = KeyBoxUnit::buildStockList(q);
    colourSearchFields();

    Grid->beginUpdate();
    // The grid keeps bare pointers to the references in m_rowRefs. They are taken out here, before
    // those objects are freed further down.
    for (int r = 1; r < Grid->rowCount(); ++r)
        Grid->setObject(0, r, nullptr);
    const int columns = m_list.remarkCol + 1;
    Grid->setColCount(columns);
    Grid->setCells(0, 0, m_list.header);
    for (int c = 0; c < columns && c < static_cast<int>(m_list.widths.size()); ++c)
        Grid->setColWidth(c, m_list.widths[static_cast<size_t>(c)]);
    const int rows = static_cast<int>(m_list.rows.size());
    // At least one row remains below the header. For an empty result it is blanked and has no
    // reference, so the chosen ids are 0 and the buttons stay off.
    Grid->setRowCount(1 + std::max(rows, 1));
    if (rows == 0)
        Grid->setCells(1, 0, QStringList(columns));
    int select = -1;
    m_rowRefs.clear();
    for (int r = 0; r < rows; ++r) {
        Grid->setCells(r + 1, 0, m_list.rows[static_cast<size_t>(r)].cells);
        m_rowRefs.push_back(std::make_unique<TStockRowRef>(static_cast<size_t>(r)));
        Grid->setObject(0, r + 1, m_rowRefs.back().get());
        // Takes the first match, so a record spread over several lines is selected at the line
        // that shows its stock.
        if (select < 0 && remembered != 0 && m_list.rows[static_cast<size_t>(r)].recordId == remembered)
            select = r + 1;
    }
    // Measures the cell texts and therefore has to come after the rows are in place.
    fitColumns(true);
    Grid->endUpdate();
    GotoKeyBtn->setText(KeyBoxUnit::getText(m_list.kind == RecordClass::Cylinder ? 13 : 12));
    // Bunches are candidates only beside keys, so the choice has no effect on cylinders.
    withBunchesCheck->setEnabled(m_list.kind == RecordClass::Key);
    // Both start disabled, and GridClick below enables them for the selected row; an empty list
    // leaves them off.
    GotoKeyBtn->setEnabled(false);
    GotoPersonBtn->setEnabled(false);
    PrintBtn->setEnabled(rows > 0);
    SumLabel->setText(m_list.sumText);
    noResultsPanel->setText(m_list.noResultsText);
    noResultsPanel->setVisible(!m_list.noResultsText.isEmpty());
    noResultsPanel->setGeometry(2, Grid->height() / 2 - 20, std::max(0, Grid->width() - 4), 40);
    // Falls back to the first row when the remembered record is not listed any more. GridClick is
    // called directly, because no row change is signalled if the current row number stays the
    // same.
    if (rows > 0) {
        const int row = select > 0 ? select : 1;
        Grid->setRow(row);
        Grid->setGridSelection({0, row, columns - 1, row});
        GridClick();
    }
    m_filling = false;
}

// Returns null for the header, for no current row and for the blank placeholder row. The index
// check also covers the moment in fillGrid when m_list is already new while the grid still holds
// old references. The pointer is good until the list is next rebuilt.
const KeyBoxUnit::TStockRow* TKeyBoxForm::stockRowAt(int gridRow) const
{
    if (gridRow < 1 || gridRow >= Grid->rowCount())
        return nullptr;
    const auto* ref = dynamic_cast<const TStockRowRef*>(Grid->object(0, gridRow));
    return ref && ref->index < m_list.rows.size() ? &m_list.rows[ref->index] : nullptr;
}

int64_t TKeyBoxForm::chosenRecord() const
{
    const KeyBoxUnit::TStockRow* row = stockRowAt(Grid->row());
    return row ? row->recordId : 0;
}

// 0 also means that the row stands for several holders, or that the view lists no holders.
int64_t TKeyBoxForm::chosenHolder() const
{
    const KeyBoxUnit::TStockRow* row = stockRowAt(Grid->row());
    return row ? row->holderId : 0;
}

void TKeyBoxForm::GridClick()
{
    GotoKeyBtn->setEnabled(chosenRecord() != 0);
    GotoPersonBtn->setEnabled(chosenHolder() != 0);
}

// Exports from the grid's model and not from a new query, so the file follows the list as last
// filled, with its filters and line splitting.
void TKeyBoxForm::ExportBtnClick()
{
    UnitMorvek100Win::exportGridToFile(*Grid->model(), 0, 0, this);
}
