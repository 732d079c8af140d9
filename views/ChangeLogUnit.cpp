#include "views/ChangeLogUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/MessagePump.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WordWrapUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/TimeBackUnit.h"
#include "store/UserAuthUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "views/ViewsReportUi.h"

#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace ViewsReportUi;
#include <algorithm>
#include <memory>

namespace ChangeLogUnit {

namespace {

// The store marks a field that a version removed so.
const QByteArray RemovedMark = QByteArrayLiteral("(entfernt)");

QString decoded(const QByteArray& stored)
{
    return stored == RemovedMark ? QString() : MiniDBUnit::decodeStoredValueW(stored);
}

// The other record of a link-attribute field ("o" and its id); 0 for any other key.
int64_t linkAttributeOther(const QByteArray& key)
{
    if (key.size() < 2 || key.at(0) != 'o' || key.at(1) < '1' || key.at(1) > '9')
        return 0;
    bool number = false;
    const int64_t other = key.mid(1).toLongLong(&number);
    return number ? other : 0;
}

// A link's attributes as their captions say them: the cabinet counters and the hook a key has in its cabinet.
QString linkAttributesText(const QString& value)
{
    static const std::pair<const char*, const char*> captions[] = {
        {"ct", "Anzahl im Schrank"}, {"tl", "Höchstanzahl im Schrank"}, {"po", "Haken"}};
    TQStringList entries;
    entries.setCommaText(value.toUtf8());
    QStringList shown;
    for (const QByteArray& entry : entries.lines()) {
        const qsizetype eq = entry.indexOf('=');
        QString name = QString::fromUtf8(eq < 0 ? entry : entry.left(eq));
        for (const auto& [stored, caption] : captions)
            if (name == QLatin1String(stored))
                name = LngUnit::translateGerman(caption);
        shown << (eq < 0 ? name : name + QStringLiteral(": ") + QString::fromUtf8(entry.mid(eq + 1)));
    }
    return shown.join(QStringLiteral(", "));
}

// What a link field lists, named as the user knows it: the kind of its records, the parent record and the copies
// by their relation, and the two keys that a double lock keeps in the slot other records use for a catalogue entry.
QString linkedKindCaption(int recordClass, int slot)
{
    if (slot == LinkSlot::Mother)
        return LngUnit::translateGerman("übergeordneter Datensatz");
    if (slot == LinkSlot::Daughters)
        return LngUnit::translateGerman("Datensatzkopie");
    if (recordClass == RecordClass::KeyPair && slot == RecordClass::Catalogue)
        slot = RecordClass::Key;
    return UnitMorvek100::getDefaultClassCaption(slot, false).text;
}

QString shownValue(const QByteArray& key, const QString& value)
{
    if (value.isEmpty())
        return getText(19);
    if (key == "r")
        return BasicsUnit::commaTextToBlankList(value);
    if (linkAttributeOther(key) != 0)
        return linkAttributesText(value);
    // Numbers the user never sees elsewhere are named: the locking system, the user who made the record.
    bool number = false;
    const int64_t id = value.toLongLong(&number);
    if (number && key == "ks") {
        const QString name = UnitMorvek100::getLockingSystemName(id);
        return name.isEmpty() ? value : name;
    }
    if (number && key == "cu" && id > 0)
        if (TMiniDB* db = UnitMorvek100::mainDB(); db && db->getClass(id) == RecordClass::User)
            return QString::fromUtf8(db->getCachedName(id));
    return value;
}

// The record as the user knows it now; a marked copy has no name of its own and is its key's with its marking, read
// from the version where the copy is gone.
QString designation(TMiniDB& db, int64_t id, int recordClass, const TQStringList& version)
{
    if (recordClass != RecordClass::KeyPiece)
        return QString::fromUtf8(db.getCachedName(id));
    const bool known = db.classOfId(id) == RecordClass::KeyPiece;
    const QString marking =
        known ? QString::fromUtf8(db.peekValue(id, "emb")) : decoded(version.getValue(QByteArrayLiteral("emb")));
    const int64_t keyId = known ? db.peekValue(id, "prt").toLongLong() : decoded(version.getValue("prt")).toLongLong();
    const QString keyName = keyId > 0 ? QString::fromUtf8(db.getCachedName(keyId)) : QString();
    if (keyName.isEmpty() || marking.isEmpty())
        return keyName + marking;
    return keyName + QStringLiteral(" (") + marking + QLatin1Char(')');
}

// A user's rights as the rights dialog shows them, now and before: each right that changed with its value. The
// stored texts are bound to their user; one that does not read as his grants nothing, and is shown so.
std::pair<QString, QString> rightsTexts(int64_t userId, const QString& now, const QString& before)
{
    const auto read = [userId](const QString& text) {
        TUserAuthArray rights{};
        rights.fill(UaNotDef);
        return UserAuthUnit::decodeRightsText(text.toUtf8(), userId).value_or(rights);
    };
    const TUserAuthArray rightsNow = read(now), rightsBefore = read(before);
    const auto valueText = [](TUserAuthIndex right, TUserAuthorisation value) {
        const QString text = UserAuthUnit::rightValueText(right, value);
        return text.isEmpty() ? ChangeLogUnit::getText(19) : text;
    };
    QStringList shownNow, shownBefore;
    for (bool all : {false, true}) {
        for (int i = UserCanEditPersons; i <= UserCanPrint; ++i) {
            const auto right = static_cast<TUserAuthIndex>(i);
            const size_t at = static_cast<size_t>(i);
            if (!all && rightsNow[at] == rightsBefore[at])
                continue;
            const QString caption = UserAuthUnit::rightCaption(right) + QStringLiteral(": ");
            shownNow << caption + valueText(right, rightsNow[at]);
            shownBefore << caption + valueText(right, rightsBefore[at]);
        }
        // A text written anew with the same rights: they are listed whole.
        if (!shownNow.isEmpty())
            break;
    }
    return {shownNow.join(QStringLiteral("; ")), shownBefore.join(QStringLiteral("; "))};
}

// The holdings a holder list names, without what the program adds to its entries by itself: the GUID that names an
// entry and the receipt printed for it. A change of nothing else is no handover.
QStringList holdings(const QString& own)
{
    constexpr int HandoverItems = 9; // holder and quantity, dates, remark, document, copy, protocol, time, cabinet
    QStringList entries = own.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& entry : entries) {
        QStringList items = entry.split(QLatin1Char('|')).mid(0, HandoverItems);
        // No cabinet is written as "0" once the program writes the entry again.
        if (items.size() == HandoverItems && items.last() == QLatin1String("0"))
            items.last().clear();
        while (!items.isEmpty() && items.last().isEmpty())
            items.removeLast();
        entry = items.join(QLatin1Char('|'));
    }
    return entries;
}

// The running number of the forms is kept as the last one given out; the user types and reads the next one.
QString nextRunningNumberText(const QString& value)
{
    bool number = false;
    const int64_t last = value.trimmed().toLongLong(&number);
    if (value.isEmpty())
        return ChangeLogUnit::getText(19);
    return number && last >= 0 ? UnitMorvek100::formatSeqNo(last + 1) : value;
}

// Whether the user is shown only the keys of his cabinets, in the words of the rights dialog.
QString onlyAssignedCabinetsText(const QString& value)
{
    return LngUnit::translateGerman("Nein;Ja").split(QLatin1Char(';')).value(value.isEmpty() ? 0 : 1);
}

} // namespace

QString getText(int number)
{
    static const char* const Texts[] = {nullptr,
                                        "Typ",
                                        "verfügbar",
                                        "Keine entsprechenden Informationen gefunden",
                                        "ohne Anlage",
                                        "alle Anlagen",
                                        "Datum und Zeit",
                                        "Bezeichnung",
                                        "Feld oder Aktion",
                                        "Schließung",
                                        "nur verfügbare Schlüssel anzeigen",
                                        "nur verfügbare Zylinder anzeigen",
                                        "Schlüssel aufrufen",
                                        "Zylinder aufrufen",
                                        "Inhalt",
                                        "Monat",
                                        "Datensatz gelöscht",
                                        "Ausgabe/Rücknahme",
                                        "Verknüpfung",
                                        "(leer)",
                                        "bisher"};
    if (number < 1 || number > 20)
        return {};
    return LngUnit::translateGerman(Texts[number]);
}

TFieldCaption fieldCaption(int recordClass, const QByteArray& key)
{
    // The program's own bookkeeping: what the user never enters, or sees listed elsewhere in words. A password and
    // the per-user settings are kept out of the log also for what they hold.
    static const QSet<QByteArray> OwnBookkeeping = {
        "i", "c",                                                    // the record's id and class
        "co", "utc", "ui",                                           // a deleted record's remains
        "GUID", "ini", "pw", "pw2",                                  // its identity, settings and password
        "KeyName", "PersonName", "CylName", "PlanView", "ViewTab",   // a page's stored view
        "prc", "prt",                                                // a marked copy's key, named in its designation
        "embs",                                                      // the markings of a key's copies, each listed
        "fromImport", "newExtID", "imptotal",                        // the import's own marks
    };
    // Set by the program when the record is made and never entered: what a print template serves, a door symbol's
    // kind, the tag a linked file is found again by, where the key cut catalogue is kept.
    static const QHash<int, QSet<QByteArray>> OwnBookkeepingOfClass = {
        {RecordClass::PrintTemplate, {"dskind", "transtype"}},
        {RecordClass::DoorSymbol, {"typ"}},
        {RecordClass::AttachmentEntry, {"holg"}},
        {RecordClass::Settings, {"LmDbFn"}},
    };
    if (key == "v")
        return {getText(16), false, false};
    if (OwnBookkeeping.contains(key) || OwnBookkeepingOfClass.value(recordClass).contains(key))
        return {QString(), false, true};
    if (key == "own")
        return {getText(17), false, false};
    if (const TField* field = Fields().findByDbField(recordClass, QString::fromUtf8(key)))
        return {LngUnit::translateGerman(field->caption.toUtf8().constData()), true, false};
    // Fields without a line of their class: the dictionary's words for fields of no one class.
    if (const TField* field = Fields().findByDbField(0, QString::fromUtf8(key)))
        return {LngUnit::translateGerman(field->caption.toUtf8().constData()), true, false};
    // Fields every record carries, named in words where the dictionary of its class has no line for them.
    if (key == "ks")
        return {UnitMorvek100::getText(1).trimmed(), true, false};
    if (key == "cd")
        return {LngUnit::translateGerman("angelegt am"), true, false};
    if (key == "cu")
        return {LngUnit::translateGerman("angelegt von"), true, false};
    // A floor's linked file is kept under a key made from the floor's name.
    if (recordClass == RecordClass::Building && key.startsWith("FpLnk"))
        return {LngUnit::translateGerman("Grundriss dieses Stockwerks"), true, false};
    // The running number of the forms: typed by the user in the client details, and printed on every form.
    if (recordClass == RecordClass::Settings && key == "FormSeqNo")
        return {LngUnit::translateGerman("Nächste Lauf-Nr."), true, false};
    // A user's rights are stored enciphered: they are read as the rights dialog shows them. His restrictions are
    // record numbers: that they changed is what the user can read.
    if (recordClass == RecordClass::User && key == "rg")
        return {LngUnit::translateGerman("Rechte"), true, false};
    if (recordClass == RecordClass::User && key == "saco")
        return {LngUnit::translateGerman("Dem Benutzer nur Schlüssel aus zugewiesenen Schränken anzeigen"), true,
                false};
    if (recordClass == RecordClass::User && (key == "cnvks" || key == "cnvb"))
        return {LngUnit::translateGerman("Restriktionen"), false, false};
    if (const int64_t other = linkAttributeOther(key); other != 0) {
        TMiniDB* db = UnitMorvek100::mainDB();
        const QString name = db ? QString::fromUtf8(db->getCachedName(other)) : QString();
        return {getText(18) + QLatin1Char(' ') + (name.isEmpty() ? QString::number(other) : name), true, false};
    }
    if (key.size() > 1 && key.at(0) == 'l' && key.at(1) >= '0' && key.at(1) <= '9') {
        const QString caption = linkedKindCaption(recordClass, QString::fromLatin1(key.mid(1)).toInt());
        return {getText(18) + QLatin1Char(' ') + caption, false, false};
    }
    // Whatever else was changed is listed, under its key where no word for it is known.
    return {QString::fromUtf8(key), true, false};
}

TListing listEntries(const TQStringList& lines, int64_t userFilter, int64_t recordFilter, bool twoLines)
{
    TListing listing;
    TMiniDB* db = UnitMorvek100::openMainDB();
    bool shade = false;
    for (int i = 0; i < lines.count(); ++i) {
        const auto* entry = dynamic_cast<const TChangeLogEntry*>(lines.object(i));
        // The log lists no change of a record the user's restrictions keep out of his lists.
        if (!entry || (recordFilter != 0 && entry->id != recordFilter) ||
            (userFilter != 0 && entry->userId != userFilter) || UnitMorvek100::isHiddenFromUser(entry->id))
            continue;
        TQStringList fields;
        fields.setCommaText(lines.at(i));
        TChangeRow first, second;
        int pairs = 0;
        bool secondUsed = false;
        for (const QByteArray& item : fields.lines()) {
            const qsizetype eq = item.indexOf('=');
            if (eq < 1 || eq + 1 >= item.size())
                continue;
            QByteArray key = item.left(eq);
            QString value = decoded(item.mid(eq + 1));
            if (key.endsWith("_old")) {
                key.chop(4);
                // A previous value stands alone only where the field has no value now.
                if (!fields.getValue(key).isEmpty())
                    continue;
                value.clear();
            }
            // A record made while nobody was logged in has no maker to name, only a user number 0.
            if (key == "cu" && value == QLatin1String("0"))
                continue;
            const TFieldCaption caption = fieldCaption(entry->recordClass, key);
            if (caption.hidden)
                continue;
            if (key == "own" && holdings(value) == holdings(decoded(fields.getValue("own_old"))))
                continue;
            const int col = 4 + 2 * pairs++;
            for (TChangeRow* row : {&first, &second})
                while (row->cells.size() < col + 2)
                    row->cells << QString();
            first.cells[col] = QLatin1Char(' ') + caption.caption;
            if (!caption.showValue)
                continue;
            const QString before = decoded(fields.getValue(key + "_old"));
            std::pair<QString, QString> shown;
            if (entry->recordClass == RecordClass::User && key == "rg")
                shown = rightsTexts(entry->id, value, before);
            else if (entry->recordClass == RecordClass::Settings && key == "FormSeqNo")
                shown = {nextRunningNumberText(value), nextRunningNumberText(before)};
            else if (entry->recordClass == RecordClass::User && key == "saco")
                shown = {onlyAssignedCabinetsText(value), onlyAssignedCabinetsText(before)};
            else
                shown = {shownValue(key, value), shownValue(key, before)};
            first.cells[col + 1] = QLatin1Char(' ') + shown.first;
            if (twoLines) {
                secondUsed = true;
                second.cells[col] = QLatin1Char(' ') + getText(20);
                second.cells[col + 1] = QLatin1Char(' ') + shown.second;
            }
        }
        if (pairs == 0)
            continue;
        shade = !shade;
        const QDateTime local = ParamsUnit::utcToLocal(ParamsUnit::dateTimeDoubleToUtc(entry->time));
        first.cells[0] = local.toString(QStringLiteral("yyyy-MM-dd  hh:mm"));
        first.cells[1] =
            db ? BasicsUnit::withLeadingBlank(QString::fromUtf8(db->peekValue(entry->userId, "n"))) : QString();
        first.cells[2] = QLatin1Char(' ') + UnitMorvek100::getClassCaption(db, entry->recordClass, false).text;
        first.cells[3] =
            db ? BasicsUnit::withLeadingBlank(designation(*db, entry->id, entry->recordClass, fields)) : QString();
        listing.columns = std::max(listing.columns, static_cast<int>(first.cells.size()));
        for (TChangeRow* row : {&first, &second}) {
            row->recordId = entry->id;
            row->userId = entry->userId;
            row->shaded = shade;
        }
        listing.rows.push_back(std::move(first));
        if (secondUsed)
            listing.rows.push_back(std::move(second));
    }
    return listing;
}

double stepMonth(double monthEnd, int delta)
{
    const QDate date = ParamsUnit::dateTimeDoubleToUtc(monthEnd).date();
    const QDate first = QDate(date.year(), date.month(), 1).addMonths(delta);
    const QDateTime end(QDate(first.year(), first.month(), first.daysInMonth()), QTime(23, 59, 59, 999), Qt::UTC);
    return ParamsUnit::utcToDateTimeDouble(end);
}

QString monthLabel(double monthEnd)
{
    const QDate date = ParamsUnit::dateTimeDoubleToUtc(monthEnd).date();
    return getText(15) + QLatin1Char(' ') + QString::number(date.month()) + QLatin1Char('/') +
           QString::number(date.year());
}

bool loadMonth(double monthEnd, TQStringList& lines)
{
    MiniDBUnit::freeListObjects(lines);
    TMiniDB* db = UnitMorvek100::openMainDB();
    QString path;
    if (!db || TimeBackUnit::findMonthSnapshot(*db, monthEnd, path) != 0)
        return false;
    TMiniDB snapshot;
    if (!snapshot.openPath(path, QStringLiteral("Morvek")))
        return false;
    snapshot.setAutosave(false);
    snapshot.setState(TMiniDB::StateTimeTravel);
    return snapshot.replayChangeTable(monthEnd, true, nullptr, &lines);
}

void prepareChangeLog()
{
    LoadFieldsCsv(Fields(), true);
    if (TMiniDB* db = UnitMorvek100::openMainDB(); db && db->changeLog())
        db->changeLog()->flushAll(true, false);
}

} // namespace ChangeLogUnit

using namespace ChangeLogUnit;

namespace {

// Paints the entries' shades over the rows that are not selected.
class TShadeDelegate : public QStyledItemDelegate
{
public:
    TShadeDelegate(TStringGrid* grid, const TListing* listing) : QStyledItemDelegate(grid), m_listing(listing) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const size_t row = static_cast<size_t>(index.row());
        if ((option.state & QStyle::State_Selected) || row >= m_listing->rows.size())
            return;
        QColor color = m_listing->rows[row].shaded ? QColor(0xE0, 0xFF, 0xE0) : QColor(Qt::white);
        // Every second pair of columns, counted from the date, is a little darker.
        if ((index.column() / 2) % 2 == 0)
            color.setBlue(color.blue() - 16);
        if (color == QColor(Qt::white))
            return;
        painter->fillRect(option.rect, color);
        painter->setPen(Qt::black);
        const QRect text = option.rect.adjusted(2, 0, -2, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          fittedCellText(index.data().toString(), QFontMetricsF(option.font), text.width(), false));
    }

private:
    const TListing* m_listing;
};

} // namespace

TChangeLogForm::TChangeLogForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ChangeLogForm"));
    m_monthEnd = ParamsUnit::utcToDateTimeDouble(ParamsUnit::nowUtc());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TopPanel = named(new QWidget(this), "TopPanel");
    auto* top = new QHBoxLayout(TopPanel);
    MonthLabel = named(new QLabel(TopPanel), "MonthLabel");
    MonthUpDown = named(new QSpinBox(TopPanel), "MonthUpDown");
    MonthUpDown->setRange(0, 10000);
    MonthUpDown->setValue(m_upDownValue);
    // Only the arrows step the month; the number itself means nothing.
    MonthUpDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    MonthUpDown->setFixedWidth(MonthUpDown->sizeHint().height() + 4);
    // Its field shows nothing, not even the text marked or the cursor when it takes the focus; nothing is typed there.
    MonthUpDown->setStyleSheet(QStringLiteral(
        "QSpinBox { color: transparent; selection-color: transparent; selection-background-color: transparent; }"));
    if (auto* field = MonthUpDown->findChild<QLineEdit*>())
        field->setReadOnly(true);
    TwoLinesCheck = named(new QCheckBox(TopPanel), "TwoLinesCheck");
    SeekBtn = named(new QPushButton(TopPanel), "SeekBtn");
    top->addWidget(MonthLabel);
    top->addWidget(MonthUpDown);
    top->addSpacing(16);
    top->addWidget(TwoLinesCheck);
    top->addSpacing(16);
    top->addWidget(SeekBtn);
    top->addStretch(1);
    layout->addWidget(TopPanel);

    Grid = named(new TStringGrid(this), "Grid");
    Grid->setFixedCols(0);
    Grid->setFixedRows(1);
    Grid->setColCount(6);
    Grid->setRowCount(2);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setItemDelegate(new TShadeDelegate(Grid, &m_listing));
    Grid->setKeepsBracketedEnds(false);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    Grid->setCellHints([this](int col, int row) {
        const QString text = Grid->cell(col, row);
        const int width = Grid->horizontalHeader()->sectionSize(col) - 8;
        return fittedCellText(text, QFontMetricsF(Grid->font()), width, false) != text ? text.trimmed() : QString();
    });
    layout->addWidget(Grid, 1);
    NoResultsPanel = makeNoResultsNotice(Grid);

    auto* footPanel = named(new QWidget(this), "FootPanel");
    auto* foot = new QHBoxLayout(footPanel);
    PrintBtn = named(new QPushButton(footPanel), "PrintBtn");
    ExportBtn = named(new QPushButton(footPanel), "ExportBtn");
    GotoBtn = named(new QPushButton(footPanel), "GotoBtn");
    CloseBtn = named(new QPushButton(footPanel), "CloseBtn");
    foot->addWidget(PrintBtn);
    // Nothing prints the change log: the button would do nothing.
    PrintBtn->setVisible(false);
    PrintBtn->setEnabled(false);
    foot->addWidget(ExportBtn);
    foot->addStretch(1);
    foot->addWidget(GotoBtn);
    foot->addWidget(CloseBtn);
    layout->addWidget(footPanel);

    GridPopup = named(new QMenu(this), "GridPopup");
    OnlyUserItem = GridPopup->addAction(QString());
    OnlyUserItem->setObjectName(QStringLiteral("OnlyUserItem"));
    AllUsersItem = GridPopup->addAction(QString());
    AllUsersItem->setObjectName(QStringLiteral("AllUsersItem"));
    GridPopup->addSeparator();
    OnlyRecordItem = GridPopup->addAction(QString());
    OnlyRecordItem->setObjectName(QStringLiteral("OnlyRecordItem"));
    AllRecordsItem = GridPopup->addAction(QString());
    AllRecordsItem->setObjectName(QStringLiteral("AllRecordsItem"));

    connect(MonthUpDown, &QSpinBox::valueChanged, this, [this](int value) {
        const int delta = value - m_upDownValue;
        m_upDownValue = value;
        stepMonth(delta);
    });
    connect(SeekBtn, &QPushButton::clicked, this, &TChangeLogForm::SeekBtnClick);
    connect(ExportBtn, &QPushButton::clicked, this, &TChangeLogForm::exportLog);
    connect(GotoBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(Grid, &TStringGrid::mouseUp, this, [this](Qt::MouseButton button, int x, int y) {
        if (button == Qt::RightButton)
            WordWrapUnit::selectGridRowAtMouse(Grid, x, y);
        GridClick();
    });
    WordWrapUnit::connectGridMenu(Grid, this, [this](const QPoint& at) {
        updatePopup();
        GridPopup->popup(at);
    });
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] {
        GridClick();
        if (GotoBtn->isEnabled())
            done(1);
    });
    connect(OnlyUserItem, &QAction::triggered, this, [this] {
        if (const TChangeRow* row = rowAt(Grid->row()))
            setUserFilter(row->userId);
    });
    connect(AllUsersItem, &QAction::triggered, this, [this] { setUserFilter(0); });
    connect(OnlyRecordItem, &QAction::triggered, this, [this] {
        if (const TChangeRow* row = rowAt(Grid->row()))
            setRecordFilter(row->recordId);
    });
    connect(AllRecordsItem, &QAction::triggered, this, [this] { setRecordFilter(0); });
    retranslate();
}

TChangeLogForm::~TChangeLogForm()
{
    MiniDBUnit::freeListObjects(m_lines);
}

void TChangeLogForm::releaseLines()
{
    MiniDBUnit::freeListObjects(m_lines);
}

void TChangeLogForm::retranslate()
{
    setWindowTitle(german(" Detailliertes Bearbeitungsprotokoll"));
    MonthLabel->setText(monthLabel(m_monthEnd));
    TwoLinesCheck->setText(german("vorherige Werte anzeigen (zweizeilig)"));
    SeekBtn->setText(german("Suchen"));
    SeekBtn->setToolTip(german("Logdatei durchsuchen"));
    PrintBtn->setText(german("Drucken"));
    ExportBtn->setText(german("Exportieren"));
    ExportBtn->setToolTip(german("Exportieren als CSV"));
    GotoBtn->setText(german("Datensatz aufrufen"));
    CloseBtn->setText(german("Schließen"));
    OnlyUserItem->setText(german("nur dieser Benutzer"));
    AllUsersItem->setText(german("alle Benutzer"));
    OnlyRecordItem->setText(german("nur dieser Datensatz"));
    AllRecordsItem->setText(german("alle Datensätze"));
    Grid->setCell(0, 0, getText(6));
    Grid->setCell(1, 0, UnitMorvek100::getUserCaption().text);
    Grid->setCell(2, 0, getText(1));
    Grid->setCell(3, 0, getText(7));
    for (int c = 4; c < Grid->colCount(); ++c)
        Grid->setCell(c, 0, getText(c % 2 == 0 ? 8 : 14));
}

void TChangeLogForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    minimiseProgramWith(this, event);
    QDialog::changeEvent(event);
}

void TChangeLogForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeNotice();
}

void TChangeLogForm::placeNotice()
{
    ViewsReportUi::placeNotice(NoResultsPanel, Grid);
}

void TChangeLogForm::setMonthEnd(double value)
{
    m_monthEnd = value;
    MonthLabel->setText(monthLabel(m_monthEnd));
}

void TChangeLogForm::stepMonth(int delta)
{
    if (delta != 0)
        setMonthEnd(ChangeLogUnit::stepMonth(m_monthEnd, delta));
}

void TChangeLogForm::loadMonth()
{
    // The window is kept for the run: the month under way reaches to this moment at each opening and search, so
    // what was saved since the window was made is listed too.
    const double now = ParamsUnit::utcToDateTimeDouble(ParamsUnit::nowUtc());
    if (ChangeLogUnit::stepMonth(m_monthEnd, 0) == ChangeLogUnit::stepMonth(now, 0))
        m_monthEnd = now;
    MonthLabel->setText(monthLabel(m_monthEnd));
    ChangeLogUnit::loadMonth(m_monthEnd, m_lines);
}

const TChangeRow* TChangeLogForm::rowAt(int gridRow) const
{
    const int r = gridRow - 1;
    return r >= 0 && static_cast<size_t>(r) < m_listing.rows.size() ? &m_listing.rows[static_cast<size_t>(r)] : nullptr;
}

int64_t TChangeLogForm::currentRecord() const
{
    const TChangeRow* row = rowAt(Grid->row());
    return row ? row->recordId : 0;
}

void TChangeLogForm::showEntries()
{
    const int second = QTime::currentTime().msecsSinceStartOfDay() / 1000;
    if (std::abs(second - m_lastReloadSecond) > 10) {
        if (TMiniDB* db = UnitMorvek100::openMainDB())
            db->reloadDB();
        m_lastReloadSecond = second;
    }
    const int64_t remembered = currentRecord();
    GotoBtn->setEnabled(false);
    ExportBtn->setEnabled(false);
    NoResultsPanel->hide();
    Grid->beginUpdate();
    m_listing = listEntries(m_lines, m_userFilter, m_recordFilter, TwoLinesCheck->isChecked());
    // Every row of the last listing goes: a shorter row written over a longer one would keep its cells, shown and
    // exported as if this search had found them.
    Grid->setRowCount(1);
    Grid->setColCount(m_listing.columns);
    Grid->setRowCount(1 + std::max<int>(1, static_cast<int>(m_listing.rows.size())));
    for (size_t r = 0; r < m_listing.rows.size(); ++r)
        Grid->setCells(static_cast<int>(r) + 1, 0, m_listing.rows[r].cells);
    retranslate();
    // A value longer than its column (a user's rights) is cut with an ellipsis and read whole in its hint.
    WordWrapUnit::autoSizeGridColumns(Grid, true, 300);
    Grid->endUpdate();
    if (!m_listing.rows.empty()) {
        ExportBtn->setEnabled(true);
        int select = -1;
        for (size_t r = 0; r < m_listing.rows.size() && select < 0; ++r)
            if (remembered != 0 && m_listing.rows[r].recordId == remembered)
                select = static_cast<int>(r) + 1;
        if (select < 0 && m_listing.rows.size() == 1)
            select = 1;
        if (select > 0) {
            WordWrapUnit::selectGridRow(Grid, select);
            GridClick();
        }
    } else {
        showNotice(NoResultsPanel, Grid, getText(3));
    }
}

void TChangeLogForm::SeekBtnClick()
{
    SeekBtn->setEnabled(false);
    platform::processMessagesGuarded();
    loadMonth();
    showEntries();
    SeekBtn->setEnabled(true);
}

void TChangeLogForm::GridClick()
{
    GotoBtn->setEnabled(currentRecord() != 0);
}

void TChangeLogForm::setUserFilter(int64_t id)
{
    m_userFilter = id;
    showEntries();
}

void TChangeLogForm::setRecordFilter(int64_t id)
{
    m_recordFilter = id;
    showEntries();
}

void TChangeLogForm::updatePopup()
{
    const TChangeRow* row = rowAt(Grid->row());
    TMiniDB* db = UnitMorvek100::openMainDB();
    const auto caption = [&](QAction* item, const char* text, int64_t id) {
        item->setEnabled(row != nullptr);
        QString base = german(text);
        if (row && db)
            base += QStringLiteral("  (") + QString::fromUtf8(db->getCachedName(id)) + QLatin1Char(')');
        item->setText(base);
    };
    caption(OnlyUserItem, "nur dieser Benutzer", row ? row->userId : 0);
    caption(OnlyRecordItem, "nur dieser Datensatz", row ? row->recordId : 0);
}

void TChangeLogForm::exportLog()
{
    // A search that found nothing leaves only the separators of an empty row to write: no file is asked for.
    if (m_listing.rows.empty())
        return;
    // The date column and the title row stay out of the file.
    UnitMorvek100Win::exportGridToFile(*Grid->model(), 1, 1, this);
}

namespace ChangeLogUnit {

TChangeLogForm* changeLogForm(bool create)
{
    if (!keptWindow<TChangeLogForm>() && create)
        keptWindow<TChangeLogForm>() = new TChangeLogForm(UnitMorvek100Win::mainForm());
    return keptWindow<TChangeLogForm>().data();
}

void destroyChangeLogForm()
{
    delete keptWindow<TChangeLogForm>().data();
    keptWindow<TChangeLogForm>() = nullptr;
}

int64_t showChangeLog()
{
    TChangeLogForm* form = changeLogForm(true);
    form->loadMonth();
    form->showEntries();
    form->setWindowState(form->windowState() | Qt::WindowMaximized);
    const int result = form->exec();
    const int64_t record = result == 1 ? form->currentRecord() : 0;
    form->releaseLines();
    UnitMorvek100Win::reloadDBIfChanged();
    if (record != 0)
        UnitMorvek100Win::gotoRecord(record, false);
    return record;
}

} // namespace ChangeLogUnit
