/*
 * Shows and edits the cabinets a key belongs to, one row each, with the count, the intended total
 * and the hooks kept as attributes of the link between key and cabinet. In CabInLogic, readRows
 * reads them, checkRows judges them and saveRows writes them. showKey sets m_key and builds the
 * rows, setEditState unlocks them and offers an empty one, and the frame's saveRows collects the
 * boxes and hands them to CabInLogic. The first row lives as long as the frame, while further rows
 * are created and destroyed as keys are shown. m_key ties the steps together: it names the key
 * whose link attributes are read and written.
 */
#include "pages/CabInFrameUnit.h"

#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PageTexts.h"
#include "shell/BasicsWinUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

namespace CabInFrameUnit {

namespace {

// Built once, at the first call. Texts 2, 3 and 7 are also the refusal codes of checkRows, which
// the callers pass straight to getText, so numbers and codes must change together.
const TMLStringList* textTable()
{
    static const TMLStringList* list = PageTexts::newSectionTexts({
        {0, "CabInFrame"},
        {1, "Bei Bedarf können Sie Schlüsselschränke anlegen,#13#indem Sie auf die "
            "Beschriftung \"Schrank\" klicken."},
        {2, "In einer Zeile ist kein Schrank gewählt, obwohl dafür Inhalte eingegeben wurden."},
        {3, "Bei einem Schrank ist die eingegebene Stückzahl kein gültiger Zahlenwert."},
        {4, "aktuelle Anzahl im Schrank"},
        {5, "Gesamt/maximal im Schrank vorgesehen (nur dieser Schlüssel)"},
        {6, "Haken-Nr. (mehrere möglich)"},
        {7, "Ein Schrank ist mehrfach ausgewählt worden."},
        {8, "Haken"},
        {10, "max."},
    });
    return list;
}

} // namespace

QString getText(int number)
{
    return LngUnit::withLineBreaks(LngUnit::mlStringById(textTable(), number).text, LngUnit::LineBreak::Lf);
}

} // namespace CabInFrameUnit

// ---------------------------------------------------------------- logic

namespace {

// Empty counts as valid because the numbers are optional. Otherwise the whole text must be an
// integer of 64 bits: "12" passes, "2.5" and "3 Stk" do not.
bool isIntegerOrEmpty(const QString& text)
{
    if (text.isEmpty())
        return true;
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

} // namespace

namespace CabInLogic {

// The cabinets linked to a key with their link attributes: "ct" is the count, "tl" the intended
// total.
std::vector<TCabRow> readRows(int64_t keyId)
{
    std::vector<TCabRow> rows;
    TMiniDB* db = UnitMorvek100::mainDB();
    if (db && keyId != 0) {
        for (const UnitMorvek100::TNamedItem& cabinet : UnitMorvek100::getCabinetNameList(keyId)) {
            QByteArray count, total;
            db->getLinkAttribute(count, keyId, cabinet.object, "ct");
            db->getLinkAttribute(total, keyId, cabinet.object, "tl");
            rows.push_back({cabinet.object, QString::fromUtf8(count), QString::fromUtf8(total),
                            UnitMorvek100::getCabinetPosition(keyId, cabinet.object)});
        }
    }
    // The result is never empty: key 0, a key without cabinets or no open database gives one blank
    // row, so the frame has something to show.
    if (rows.empty())
        rows.emplace_back();
    return rows;
}

// Returns 0 or the text number of the first refusal in row order, and collects the chosen cabinets
// in seen. With rows for cabinet 5, for none (all blank) and for cabinet 5 again, the first is
// added, the second skipped and the third refused with 7. After a refusal seen holds only the rows
// before it.
int checkRows(const std::vector<TCabRow>& rows, TItemList& seen)
{
    seen.clear();
    for (const TCabRow& row : rows) {
        const QString count = row.count.trimmed(), total = row.total.trimmed(), hooks = row.hooks.trimmed();
        // A row without a cabinet is fine while it is blank, as setEditState adds such a row; with
        // any content it is refused, since that content would be lost.
        if (row.cabinet == 0) {
            if (!count.isEmpty() || !total.isEmpty() || !hooks.isEmpty())
                return 2;
            continue;
        }
        if (!isIntegerOrEmpty(count) || !isIntegerOrEmpty(total))
            return 3;
        if (seen.contains(row.cabinet))
            return 7;
        seen.add(row.cabinet);
    }
    return 0;
}

// Writes nothing until all rows have passed checkRows. On refusal message holds the reason.
bool saveRows(TMiniDB& db, int64_t keyId, const std::vector<TCabRow>& rows, QString& message)
{
    message.clear();
    TItemList seen;
    if (const int refusal = checkRows(rows, seen); refusal != 0) {
        message = CabInFrameUnit::getText(refusal);
        return false;
    }
    QByteArray holder;
    // The links come first, because the attributes written below belong to them. A text in holder
    // means the store refused, and then no attribute is written.
    db.setLinks(holder, keyId, db.getClass(keyId), RecordClass::Cabinet, &seen, false);
    if (!holder.isEmpty()) {
        message = QString::fromUtf8(holder);
        return false;
    }
    for (const TCabRow& row : rows) {
        if (row.cabinet == 0)
            continue;
        // Blank fields are passed on as well, so that emptying a box reaches the store instead of
        // leaving the old value.
        db.setLinkAttribute(keyId, row.cabinet, "ct", row.count.trimmed().toUtf8());
        db.setLinkAttribute(keyId, row.cabinet, "tl", row.total.trimmed().toUtf8());
        db.setLinkAttribute(keyId, row.cabinet, "po", row.hooks.trimmed().toUtf8());
    }
    // The hooks now stand on each link as "po", so the value kept on the key itself is dropped,
    // after the links have theirs.
    db.deleteValue(keyId, "cabpos");
    return true;
}

} // namespace CabInLogic

// ---------------------------------------------------------------- frame

namespace {

// Used both as the grid's spacing and in fitRowHeight, which must agree or the rows would be
// squeezed or stretched.
constexpr int RowGap = 4;

// Size 10 down to 8 until the text fits; the hint is the column's unless the text itself does not fit.
void setTextFitFont(QLineEdit* edit, const QString& text, const QString& columnHint)
{
    edit->setText(text);
    QFont font = edit->font();
    // Leaves 8 pixels for the frame and inner margins of the box.
    const int room = edit->width() - 8;
    int size = 10;
    // Only sizes 10 and 9 are measured in the loop. When neither fits, size ends at 8, which still
    // has to be set below.
    for (; size > 8; --size) {
        font.setPointSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= room)
            break;
    }
    font.setPointSize(size);
    edit->setFont(font);
    edit->setToolTip(QFontMetrics(font).horizontalAdvance(text) <= room ? columnHint : text);
}

} // namespace

TCabInFrame::TCabInFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("CabInFrame"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(5);
    m_grid->setVerticalSpacing(RowGap);
    // The cabinet and hook columns share the width left by the fixed number columns, 181 to 71.
    m_grid->setColumnStretch(0, 181);
    m_grid->setColumnStretch(1, 71);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MoreLines1 = PopupMenu1->addAction(QStringLiteral("neue Zeile / weiterer Schrank"));
    MoreLines1->setObjectName(QStringLiteral("MoreLines1"));
    connect(MoreLines1, &QAction::triggered, this, [this] { MoreLines1Click(); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    // The public pointers refer to the first row's widgets, which clearRows never destroys, so
    // they stay valid while other rows come and go.
    const Row& first = addRow();
    CabinetCombo = first.combo;
    PosEd = first.hooks;
    CntEd = first.count;
    TotalEd = first.total;
    // addRow leaves the first row without hints, so they are set here.
    translateTexts();
    setBrowseState();
}

TCabInFrame::~TCabInFrame() = default;

// Appends one row of widgets at the bottom of the grid and grows the frame. Index, grid row and
// name suffix agree: the first row is plain "CabinetCombo", the second "CabinetCombo1".
TCabInFrame::Row& TCabInFrame::addRow()
{
    const int n = rowCount();
    const QString suffix = n == 0 ? QString() : QString::number(n);
    auto* combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("CabinetCombo") + suffix);
    combo->addItem(QStringLiteral("(-)"), QVariant::fromValue<qlonglong>(0));
    const auto makeEdit = [&](const char* name, int width) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name) + suffix);
        // Width 0 leaves the box to the column's stretch; only the hook box uses it.
        if (width > 0)
            edit->setFixedWidth(width);
        edit->installEventFilter(this);
        return edit;
    };
    Row row{combo, makeEdit("PosEd", 0), makeEdit("CntEd", 50), makeEdit("TotalEd", 50)};
    combo->installEventFilter(this);
    for (QWidget* w : {static_cast<QWidget*>(row.combo), static_cast<QWidget*>(row.hooks),
                       static_cast<QWidget*>(row.count), static_cast<QWidget*>(row.total)}) {
        // eventFilter reads this number to tell which row has the focus.
        w->setProperty("cabRow", n);
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& pos) { PopupMenu1->popup(w->mapToGlobal(pos)); });
    }
    m_grid->addWidget(row.combo, n, 0);
    m_grid->addWidget(row.hooks, n, 1);
    m_grid->addWidget(row.count, n, 2);
    m_grid->addWidget(row.total, n, 3);
    m_rows.push_back(row);
    if (n > 0)
        captionRow(row);
    fitRowHeight();
    return m_rows.back();
}

void TCabInFrame::fitRowHeight()
{
    // While the constructor makes the first row CabinetCombo is not set yet, so the height comes
    // from the row itself. Three rows of 24 pixels give 3 * 24 + 2 * 4 = 80.
    const int rowHeight = CabinetCombo ? CabinetCombo->sizeHint().height() : m_rows.front().combo->sizeHint().height();
    setFixedHeight(rowCount() * rowHeight + (rowCount() - 1) * RowGap);
}

void TCabInFrame::notifyHeight()
{
    if (onHeightChange)
        onHeightChange();
}

void TCabInFrame::translateTexts()
{
    for (const Row& r : m_rows)
        captionRow(r);
}

void TCabInFrame::captionRow(const Row& r)
{
    // An empty box shows what belongs in it; the hint says it in full.
    const std::pair<QLineEdit*, int> boxes[] = {{r.hooks, 6}, {r.count, 4}, {r.total, 5}};
    // The count box takes the word of the holders grid's quantity column.
    const QString shortTexts[] = {CabInFrameUnit::getText(8), UnitMorvek100::getText(114), CabInFrameUnit::getText(10)};
    for (size_t i = 0; i < std::size(boxes); ++i) {
        boxes[i].first->setToolTip(CabInFrameUnit::getText(boxes[i].second));
        boxes[i].first->setPlaceholderText(shortTexts[i]);
    }
}

// Back to one blank row and no key. With notify false the caller reports the height itself.
void TCabInFrame::clearRows(bool notify)
{
    m_key = 0;
    m_focusedRow = -1;
    while (m_rows.size() > 1) {
        // The row leaves m_rows before its widgets are destroyed, so the list never holds a freed
        // widget. Each unique_ptr deletes its widget at once, which also takes it out of the grid.
        const Row row = m_rows.back();
        m_rows.pop_back();
        for (QWidget* w : {static_cast<QWidget*>(row.combo), static_cast<QWidget*>(row.hooks),
                           static_cast<QWidget*>(row.count), static_cast<QWidget*>(row.total)})
            std::unique_ptr<QWidget> gone(w);
    }
    PosEd->clear();
    CntEd->clear();
    TotalEd->clear();
    CabinetCombo->clear();
    // Replaces the hints setTextFitFont left, which may be a long text of the previous key.
    translateTexts();
    fitRowHeight();
    if (notify)
        notifyHeight();
}

// Offers "-" with id 0, then the cabinets, and selects the given one; an id that is not in the
// list falls back to "-".
void TCabInFrame::fillCombo(QComboBox* combo, int64_t selected)
{
    combo->clear();
    combo->addItem(QStringLiteral("-"), QVariant::fromValue<qlonglong>(0));
    TMiniDB* db = UnitMorvek100::mainDB();
    if (db) {
        TItemList active, cabinets;
        db->getActiveIdsOfClass(RecordClass::Cabinet, &active);
        // A cabinet the user may not see is not offered; the one chosen stays, so that a save keeps its row.
        for (int64_t id : active.ids())
            if (id == selected || !UnitMorvek100::isHiddenFromUser(id))
                cabinets.add(id);
        // The chosen cabinet may be missing from the active ones. Without this the row would show
        // "-", and saving would drop its link.
        if (selected != 0 && !cabinets.contains(selected))
            cabinets.add(selected);
        for (const TListEntry& e : buildDisplayList(*db, RecordClass::Cabinet, cabinets, {}, true))
            combo->addItem(e.text, QVariant::fromValue<qlonglong>(e.id));
    }
    const int index = combo->findData(QVariant::fromValue<qlonglong>(selected));
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

// Creates rows until row n exists, so n equal to rowCount() appends one. For cabinet 0 only the
// combo is filled.
void TCabInFrame::showRow(int n, int64_t cabinetId)
{
    while (rowCount() <= n)
        addRow();
    const Row& r = row(n);
    fillCombo(r.combo, cabinetId);
    if (cabinetId == 0)
        return;
    TMiniDB* db = UnitMorvek100::mainDB();
    QByteArray count, total;
    db->getLinkAttribute(count, m_key, cabinetId, "ct");
    db->getLinkAttribute(total, m_key, cabinetId, "tl");
    setTextFitFont(r.count, QString::fromUtf8(count), CabInFrameUnit::getText(4));
    setTextFitFont(r.total, QString::fromUtf8(total), CabInFrameUnit::getText(5));
    setTextFitFont(r.hooks, UnitMorvek100::getCabinetPosition(m_key, cabinetId), CabInFrameUnit::getText(6));
}

// Returns by how many pixels the height changed, negative when it shrank: from three rows to one
// at 24 pixels each, 24 - 80 = -56.
int TCabInFrame::showKey(int64_t keyId)
{
    const int before = height();
    clearRows(false);
    // Set after clearRows, which resets it, and before showRow, which reads the link attributes of
    // this key.
    m_key = keyId;
    const std::vector<TCabRow> shown = CabInLogic::readRows(keyId);
    for (size_t i = 0; i < shown.size(); ++i)
        showRow(static_cast<int>(i), shown[i].cabinet);
    const int change = height() - before;
    if (change != 0)
        notifyHeight();
    return change;
}

void TCabInFrame::setEditState()
{
    m_editMode = 1;
    // A blank row is added only when each row has a cabinet, so calling this again does not pile
    // up blank rows.
    bool allHaveCabinet = true;
    for (const Row& r : m_rows)
        allHaveCabinet = allHaveCabinet && ListingFrameUnit::comboId(r.combo) != 0;
    if (allHaveCabinet) {
        showRow(rowCount(), 0);
        notifyHeight();
    }
    refillCabinetCombos();
    // Runs after the row was added, so that the new row is unlocked too.
    for (const Row& r : m_rows) {
        BasicsWinUnit::unlockCombo(r.combo);
        for (QLineEdit* e : {r.hooks, r.count, r.total})
            BasicsWinUnit::unlockEdit(e);
    }
    // Only "-" in the list means there is no cabinet to choose, and the hint then says how to
    // create one.
    CabinetCombo->setToolTip(CabinetCombo->count() <= 1 ? CabInFrameUnit::getText(1) : QString());
}

// Only locks the boxes: a blank row added for editing stays until clearRows runs.
void TCabInFrame::setBrowseState()
{
    m_editMode = 0;
    for (const Row& r : m_rows) {
        BasicsWinUnit::lockComboWhite(r.combo);
        for (QLineEdit* e : {r.hooks, r.count, r.total})
            BasicsWinUnit::lockEditWhite(e);
    }
    CabinetCombo->setToolTip(QString());
}

std::unique_ptr<TItemList> TCabInFrame::getCabinetIds() const
{
    auto ids = std::make_unique<TItemList>();
    for (const Row& r : m_rows)
        if (const int64_t c = ListingFrameUnit::comboId(r.combo); c != 0)
            ids->add(c);
    return ids;
}

// A suggestion only: it does nothing once any row has a cabinet. fillCombo is needed when the list
// does not hold the cabinet yet.
void TCabInFrame::preselectCabinet(int64_t cabinetId)
{
    if (cabinetId == 0 || !getCabinetIds()->isEmpty())
        return;
    if (CabinetCombo->findData(QVariant::fromValue<qlonglong>(cabinetId)) < 0)
        fillCombo(CabinetCombo, cabinetId);
    CabinetCombo->setCurrentIndex(CabinetCombo->findData(QVariant::fromValue<qlonglong>(cabinetId)));
}

// The cabinet of the row last focused. If that row shows "-" or none was focused, the store is
// asked for the key's only cabinet link.
int64_t TCabInFrame::getCurrentCabinet() const
{
    if (m_focusedRow >= 0 && m_focusedRow < rowCount())
        if (const int64_t c = ListingFrameUnit::comboId(row(m_focusedRow).combo); c != 0)
            return c;
    TMiniDB* db = UnitMorvek100::mainDB();
    return db && m_key != 0 ? db->getOnlyLink(m_key, RecordClass::Cabinet) : 0;
}

void TCabInFrame::refillCabinetCombos()
{
    // The chosen id is read before fillCombo empties the box, so each row keeps its cabinet.
    for (const Row& r : m_rows)
        fillCombo(r.combo, ListingFrameUnit::comboId(r.combo));
}

std::vector<TCabRow> TCabInFrame::rows() const
{
    std::vector<TCabRow> list;
    // The order is cabinet, count, total, hooks, unlike the boxes on screen, where the hooks come
    // second. The three texts have one type, so a swap would compile unnoticed.
    for (const Row& r : m_rows)
        list.push_back({ListingFrameUnit::comboId(r.combo), r.count->text(), r.total->text(), r.hooks->text()});
    return list;
}

// With checkOnly the rows are judged without touching the store. Otherwise they are written for
// m_key, and without a database the answer is false with an empty message.
bool TCabInFrame::saveRows(QString& message, bool checkOnly)
{
    message.clear();
    if (checkOnly) {
        TItemList seen;
        if (const int refusal = CabInLogic::checkRows(rows(), seen); refusal != 0)
            message = CabInFrameUnit::getText(refusal);
        return message.isEmpty();
    }
    TMiniDB* db = UnitMorvek100::mainDB();
    return db && CabInLogic::saveRows(*db, m_key, rows(), message);
}

void TCabInFrame::MoreLines1Click()
{
    showRow(rowCount(), 0);
    notifyHeight();
    // Applies the current state again so that the new row's boxes match the others. setEditState
    // adds no second row, because the new one has no cabinet yet.
    if (m_editMode == 1)
        setEditState();
    else
        setBrowseState();
}

void TCabInFrame::PopupMenu1Popup()
{
    // The menu opens while browsing too, but rows can be added only while editing.
    MoreLines1->setEnabled(m_editMode == 1);
}

bool TCabInFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        const QVariant n = watched->property("cabRow");
        // Moving between boxes of one row is no change; the callback runs only when the row
        // differs.
        if (n.isValid() && n.toInt() != m_focusedRow) {
            m_focusedRow = n.toInt();
            if (onCurrentCabinetChange)
                onCurrentCabinetChange();
        }
    } else if (event->type() == QEvent::KeyPress && m_editMode == 0) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        const QChar c = typed.isEmpty() ? QChar() : typed.front();
        // Only ASCII letters, digits and the blank count as typing, so keys such as Tab, the
        // arrows or Ctrl+C go on to the box without a message.
        const bool letter = c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char(' '));
        if (letter && qobject_cast<QLineEdit*>(watched)) {
            UnitMorvek100Win::showNotInEditModeMessage();
            // The key is swallowed after the message. On a combo it goes on to the normal
            // handling.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
