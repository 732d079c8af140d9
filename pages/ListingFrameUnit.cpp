/*
 * Fills and shows the record list of a page. A fill collects the ids of one or two record classes,
 * takes out what the filters exclude, has the shell's list builder turn the rest into rows, and
 * hands these to a model that a search can narrow without a rebuild. The frame decides when to
 * fill (typing, a filter change) and reports the chosen record through recordClicked and a
 * finished fill through entriesMade. The record classes must be set before a fill. A fill lets
 * waiting events run in its middle, so a counter tells it whether a later fill has overtaken it.
 */
#include "pages/ListingFrameUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "pages/SearchLikeGoogleUnit.h"
#include "platform/MessagePump.h"
#include "shell/GridView.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WordWrapUnit.h"
#include "store/MandantUnitRelations.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <functional>

namespace {

// Both sides of a text filter are put in upper case, so the comparison does not depend on how a
// department or company was typed.
QString fieldUpper(TMiniDB& db, int64_t id, const QByteArray& key)
{
    return QString::fromUtf8(db.peekValue(id, key)).toUpper();
}

} // namespace

// ---------------------------------------------------------------- filters

void TListingLogic::collectIds(TMiniDB& db, const TListingFilters& filters, TItemList& ids) const
{
    // The caller's list is replaced, not extended, so one list object can serve several calls.
    ids.clear();
    // The first class's ids go straight into the list: a refill per keystroke copies a long class no more.
    const auto addClass = [&](int recordClass) {
        // While ids is still empty the class is read straight into it; part is used once there is
        // something to add to. A first class without records thus leaves the direct way to the
        // second.
        TItemList part;
        TItemList& into = ids.isEmpty() ? ids : part;
        if (showInactive)
            db.getIdsOfClass(recordClass, &into);
        else
            db.getActiveIdsOfClass(recordClass, &into);
        if (&into == &part)
            ids.addList(&part);
    };
    addClass(recordClass);
    if (secondClass != 0)
        addClass(secondClass);

    // The daughter records are fetched once for the building and handed to each membership test,
    // so they are not looked up again for each id.
    if (filters.building != 0) {
        const std::unique_ptr<TItemList> daughters = MandantUnit::getDaughterRecords(filters.building, false);
        const int64_t b = filters.building;
        ids.removeIf([&](int64_t id) { return !MandantUnit::isInBuilding(id, b, daughters.get()); });
    }
    // The filter does nothing when it is off, its text is empty or the text is the entry for all.
    // Otherwise the whole field must match apart from case: "Lager" keeps a record with "LAGER"
    // and drops one with "Lager 2".
    const auto textFilter = [&](bool on, const QString& text, const QString& allEntry, const QByteArray& key) {
        const QString wanted = text.toUpper();
        if (!on || text.isEmpty() || wanted == allEntry.toUpper())
            return;
        ids.removeIf([&](int64_t id) { return fieldUpper(db, id, key) != wanted; });
    };
    textFilter(filters.departmentOn, filters.department, ListingFrameUnit::allDepartmentsText(), "Abt");
    textFilter(filters.companyOn, filters.company, LngUnit::lngTextById(267), "Firm");
    // Index 1 drops the records whose "ext" is "1" and index 2 keeps just those. Any other index,
    // such as 0 or the -1 of a hidden combo, leaves the list as it is.
    if (filters.externIndex == 1)
        ids.removeIf([&](int64_t id) { return db.peekValue(id, "ext") == "1"; });
    else if (filters.externIndex == 2)
        ids.removeIf([&](int64_t id) { return db.peekValue(id, "ext") != "1"; });
    // The hooks come last, so they are asked about ids that passed the filters above, and hook2
    // just about those hook1 kept. An unset hook filters nothing.
    if (filters.hook1)
        ids.removeIf([&](int64_t id) { return !filters.hook1(id); });
    if (filters.hook2)
        ids.removeIf([&](int64_t id) { return !filters.hook2(id); });
}

namespace {

// The list box. A page shows the record of a clicked row; a row chosen by the keyboard (arrows, Page Down, End, a
// typed first letter) must show its record as well, or the form goes on showing, and Edit changes, the record
// clicked before. Only a key press tells: a selection the page makes itself must not show the record again.
class TRecordListBox : public QListView
{
public:
    using QListView::QListView;
    // Receives the index of the newly selected row. It may stay unset; a key press then only moves
    // the selection.
    std::function<void(const QModelIndex&)> selectedByKey;

protected:
    // The selection is compared before and after the base class has handled the key. Arrow up on
    // the first row changes nothing and so reports nothing, and neither does a key that leaves no
    // row selected.
    void keyPressEvent(QKeyEvent* event) override
    {
        const QModelIndexList before = selectionModel()->selectedIndexes();
        QListView::keyPressEvent(event);
        const QModelIndexList after = selectionModel()->selectedIndexes();
        if (after.size() == 1 && after != before && selectedByKey)
            selectedByKey(after.first());
    }
};

// The ids the list builder is given: known records, inactive ones only when listed on purpose.
TItemList listedIds(TMiniDB& db, const TItemList& ids, bool withInactive)
{
    // The order of the ids is kept. A class of 0 marks an id the store does not know, and such an
    // id is left out even when inactive records are wanted.
    TItemList listed;
    listed.setCapacity(std::max(ids.count(), 1));
    for (int64_t id : ids.ids())
        if (db.classOfId(id) != 0 && (withInactive || db.isActive(id)))
            listed.add(id);
    return listed;
}

} // namespace

// Filters the ids first, then lets the shell's builder make the rows for the search text. When the
// builder returns nothing the result is an empty list, so callers need no null check.
UnitMorvek100::TNamedItems buildDisplayItems(TMiniDB& db, int recordClass, const TItemList& ids,
                                             const QString& searchText, bool withInactive, bool wholeText,
                                             bool withCopies)
{
    const TItemList listed = listedIds(db, ids, withInactive);
    std::unique_ptr<UnitMorvek100Win::TListEntries> built =
        UnitMorvek100Win::buildFilteredList(recordClass, &listed, searchText, !withInactive, wholeText, withCopies,
                                            UnitMorvek100Win::AllObject, nullptr, nullptr);
    return built ? std::move(*built) : UnitMorvek100::TNamedItems();
}

// The same rows as buildDisplayItems, copied into plain text and id pairs for callers that do not
// work with the store's item type.
std::vector<TListEntry> buildDisplayList(TMiniDB& db, int recordClass, const TItemList& ids, const QString& searchText,
                                         bool withInactive, bool wholeText, bool withCopies)
{
    const UnitMorvek100::TNamedItems built =
        buildDisplayItems(db, recordClass, ids, searchText, withInactive, wholeText, withCopies);
    std::vector<TListEntry> entries;
    entries.reserve(static_cast<size_t>(built.size()));
    for (const UnitMorvek100::TNamedItem& e : built)
        entries.push_back({e.text, e.object});
    return entries;
}

// ---------------------------------------------------------------- model and delegate

int TRecordListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a row has no children, which Qt asks for by passing a valid parent.
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_narrowed ? m_shown.size() : m_entries.size());
}

// Turns a shown row into its entry. When narrowed, m_shown holds places in m_entries: with {4, 9},
// row 1 is entry 9. There is no range check here, so callers compare the row with rowCount()
// first.
const UnitMorvek100::TNamedItem& TRecordListModel::entryAt(int row) const
{
    return m_entries[m_narrowed ? m_shown[static_cast<size_t>(row)] : row];
}

QVariant TRecordListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const UnitMorvek100::TNamedItem& e = entryAt(index.row());
    if (role == Qt::DisplayRole)
        return e.text;
    // The record id travels beside the text under its own role, so a view can get at it without
    // parsing the row.
    if (role == IdRole)
        return QVariant::fromValue<qlonglong>(e.object);
    return {};
}

// The narrowing and the measured width belong to the old entries, so both are dropped with them. A
// width of -1 means not measured yet. The reset also makes an attached view lose its selection,
// which fillList puts back by id.
void TRecordListModel::setEntries(UnitMorvek100::TNamedItems entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    m_narrowed = false;
    m_shown.clear();
    m_widest = -1;
    endResetModel();
}

// Measures the full set of entries, also while the list is narrowed, so the needed width does not
// jump with each keystroke of a search. The result is kept until setEntries brings other entries.
int TRecordListModel::widestEntry(const QFont& font) const
{
    // A campus lists some fifty thousand persons: each entry is measured from its characters' advances, as the
    // grids measure their columns, not laid out (that took half a second of the page's first showing).
    if (m_widest < 0) {
        m_widest = 0;
        TAdvanceTable advances(font);
        for (const UnitMorvek100::TNamedItem& entry : m_entries)
            m_widest = std::max(m_widest, WordWrapUnit::tabbedTextWidth(advances, entry.text));
    }
    return m_widest;
}

// Shows a subset without touching the entries. Places out of range are dropped: with 5 entries,
// {1, 3, 7} shows entries 1 and 3. As many places as entries counts as the whole list in its own
// order, so the places must not repeat. No places at all shows an empty list.
void TRecordListModel::showOnly(std::vector<int32_t> places)
{
    beginResetModel();
    std::erase_if(places, [&](int32_t p) { return p < 0 || p >= m_entries.size(); });
    m_narrowed = static_cast<qsizetype>(places.size()) != m_entries.size();
    m_shown = m_narrowed ? std::move(places) : std::vector<int32_t>{};
    endResetModel();
}

// Gives 0 for a row outside the shown ones, -1 included, so a caller can pass the row of an
// invalid index.
int64_t TRecordListModel::idAt(int row) const
{
    return row >= 0 && row < rowCount() ? entryAt(row).object : 0;
}

// Searches the shown rows from the top and gives the first with the id. An entry the search has
// narrowed away counts as absent and gives -1.
int TRecordListModel::rowOf(int64_t id) const
{
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row)
        if (entryAt(row).object == id)
            return row;
    return -1;
}

// Copies the rows as shown; entries narrowed away are not among them.
std::vector<TListEntry> TRecordListModel::entries() const
{
    std::vector<TListEntry> shown;
    const int rows = rowCount();
    shown.reserve(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row)
        shown.push_back({entryAt(row).text, entryAt(row).object});
    return shown;
}

// The text is taken out of the option before the style draws, so the style paints background,
// selection and check mark but no text. The two parts of the text are then drawn on top, which the
// style could not align left and right.
void TTabbedItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    // These 3 pixels on either side are the 6 that neededWidth adds; a change here must be made
    // there as well.
    QRect r = opt.rect.adjusted(3, 0, -3, 0);
    // A check mark comes first: the text begins after it.
    if (style && (opt.features & QStyleOptionViewItem::HasCheckIndicator))
        r.setLeft(style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).left());
    // The painter is shared by the items of the view, so its font and pen are put back afterwards.
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    ListingFrameUnit::drawTabbedText(painter, r, text);
    painter->restore();
}

// ---------------------------------------------------------------- the frame

namespace ListingFrameUnit {

QString allDepartmentsText()
{
    return UnitMorvek100::getText(144);
}

// Splits the text at its first tab and shares the width between the parts. Were the gap 10, a cell
// of 200 with needs of 150 and 100 would give the right part max(40, 66) = 66 and the left 200 -
// 66 - 10 = 124, both cut with an ellipsis.
TTabbedLine layoutTabbedText(const QFontMetrics& fm, const QString& text, const QRect& rect)
{
    TTabbedLine line;
    // Without a tab the whole text is the left part. A second tab stays inside the right part.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    line.left = tab < 0 ? text : text.left(tab);
    line.right = tab < 0 ? QString() : text.mid(tab + 1);
    const int width = rect.width();
    const auto [leftNeed, rightNeed] = WordWrapUnit::tabbedNeeds(fm, line.left, line.right);
    int rightWidth = rightNeed;
    // The name on the left comes first; the right part keeps at least a third of a narrow cell.
    if (rightNeed > 0 && leftNeed + WordWrapUnit::TabbedGap + rightNeed > width)
        rightWidth = std::min(rightNeed, std::max(width - leftNeed - WordWrapUnit::TabbedGap, width / 3));
    // Without a right part no gap is taken off and the left part has the whole width. The 0 keeps
    // a very narrow cell from giving a negative width.
    const int leftWidth = std::max(0, rightNeed > 0 ? width - rightWidth - WordWrapUnit::TabbedGap : width);
    line.left = fm.elidedText(line.left, Qt::ElideRight, leftWidth);
    line.right = fm.elidedText(line.right, Qt::ElideRight, rightWidth);
    line.leftRect = QRect(rect.left(), rect.top(), leftWidth, rect.height());
    // QRect::right() is the last pixel inside the rectangle, one less than left plus width, hence
    // the + 1 to end flush with the cell.
    line.rightRect = QRect(rect.right() + 1 - rightWidth, rect.top(), rightWidth, rect.height());
    return line;
}

namespace {

// Keeps the list pane of a splitter wide enough for its entries, after each fill and each resize,
// until the user moves the divider. It is a child of the splitter and goes with it.
class TListWidthKeeper : public QObject
{
public:
    TListWidthKeeper(QSplitter* splitter, TListingFrame* list) : QObject(splitter), m_splitter(splitter), m_list(list)
    {
        splitter->installEventFilter(this);
        connect(list, &TListingFrame::entriesMade, this, &TListWidthKeeper::fit);
        // Qt emits splitterMoved when the handle is moved, not for setSizes, so the fitting itself
        // does not count as the user's choice.
        connect(splitter, &QSplitter::splitterMoved, this, [this] { m_chosen = true; });
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The splitter shares its new width out after this event: the list's width is fitted once it has.
        if (watched == m_splitter && event->type() == QEvent::Resize)
            QMetaObject::invokeMethod(this, &TListWidthKeeper::fit, Qt::QueuedConnection);
        // The event is only watched; returning true would keep the splitter from handling its own
        // resize.
        return false;
    }
    void fit()
    {
        // The list may be destroyed before the splitter; the guarded pointer is null then. The
        // sums below need two panes.
        if (m_chosen || m_splitter->count() < 2 || !m_list)
            return;
        const QList<int> sizes = m_splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        if (total <= 0)
            return;
        // At a width the splitter had before, the list takes the width it had then: from the widths in between the
        // splitter carried its shares over, and the divider stood elsewhere once the window had its size again (after
        // another window hid it and the window manager restored and then maximised it).
        int width = m_widthAt.value(total, sizes.value(0));
        // The list pane is widened to at most half of the total, and never so far that the second
        // pane falls below its minimum size hint. With a total of 1000 and a hint of 600 the limit
        // is min(500, 400) = 400.
        const int most = std::min(total / 2, total - m_splitter->widget(1)->minimumSizeHint().width());
        // The pane may hold more than the list frame, so the difference between their present
        // widths is added to what the frame needs.
        const int wanted = std::min(m_list->neededWidth() + m_splitter->widget(0)->width() - m_list->width(), most);
        // Fitting only widens: a remembered or present width larger than the wanted one stays, so
        // the divider does not move back when a search or filter leaves shorter entries.
        width = std::max(width, wanted);
        if (width != sizes.value(0))
            m_splitter->setSizes({width, total - width});
        // Only a splitter on show has widths of its own: a hidden one has those its widgets were made with.
        if (m_splitter->isVisible())
            m_widthAt.insert(total, m_splitter->sizes().value(0));
    }

private:
    QSplitter* m_splitter;
    // Guarded, since the splitter owns this object but the list can go first.
    QPointer<TListingFrame> m_list;
    // Once set it is not cleared: the user's divider position then stands for the life of the
    // splitter.
    bool m_chosen = false;
    // The list's width at each width of the splitter it had.
    QHash<int, int> m_widthAt;
};

} // namespace

// The keeper is not stored anywhere, as its constructor makes the splitter its parent and so its
// owner. With either argument null nothing is set up.
void keepListWidthFitted(QSplitter* splitter, TListingFrame* list)
{
    // By shares alone a key's name and its locking system stood cut at 1280x800 ("Schließanlage Camp…") beside an
    // editor with room to spare.
    if (splitter && list)
        new TListWidthKeeper(splitter, list);
}

// Measures with the painter's current font, so the caller must set the font before the call.
void drawTabbedText(QPainter* painter, const QRect& rect, const QString& text)
{
    const TTabbedLine line = layoutTabbedText(painter->fontMetrics(), text, rect);
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    painter->drawText(line.leftRect, flags | Qt::AlignLeft, line.left);
    if (!line.right.isEmpty())
        painter->drawText(line.rightRect, flags | Qt::AlignRight, line.right);
}

// The id stored with the chosen row. No combo, no chosen row and a row without a number as its
// data all give 0, which the filters read as no restriction.
int64_t comboId(const QComboBox* combo)
{
    if (!combo || combo->currentIndex() < 0)
        return 0;
    return combo->currentData().toLongLong();
}

} // namespace ListingFrameUnit

// Builds the controls first, then the connections, and registers for translation last, when the
// named children and their German texts are in place. The destructor takes the registration back.
TListingFrame::TListingFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("ListingFrame"));
    LngUnit::markAsFrame(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);

    m_top = new QFrame(this);
    m_top->setObjectName(QStringLiteral("TopPanel"));
    m_top->setFrameShape(QFrame::StyledPanel);
    m_top->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* grid = new QGridLayout(m_top);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(1, 1);

    m_caption = new QLabel(QStringLiteral("Name"), m_top);
    m_caption->setObjectName(QStringLiteral("CaptionLabel"));
    m_seek = new QComboBox(m_top);
    m_seek->setObjectName(QStringLiteral("SeekCombo"));
    // Must come before the placeholder is set: lineEdit() is null until the combo is editable.
    m_seek->setEditable(true);
    // Otherwise Enter would add the typed search text to the combo's rows.
    m_seek->setInsertPolicy(QComboBox::NoInsert);
    m_seek->setToolTip(QStringLiteral("Suchbegriff eingeben: Name oder Bestandteil suchen"));
    m_seek->lineEdit()->setPlaceholderText(QStringLiteral("Suchbegriff"));
    grid->addWidget(m_caption, 0, 0);
    grid->addWidget(m_seek, 0, 1, 1, 2);

    const auto makeCombo = [&](const char* name, const QString& hint) {
        auto* c = new QComboBox(m_top);
        c->setObjectName(QString::fromLatin1(name));
        c->setToolTip(hint);
        // With this policy a right click arrives as customContextMenuRequested, which allMenu
        // below connects to a menu.
        c->setContextMenuPolicy(Qt::CustomContextMenu);
        return c;
    };
    m_house = makeCombo("HouseCombo", QStringLiteral("nach Gebäude einschränken: Gebäude auswählbar"));
    m_sys = makeCombo("SysCombo", QStringLiteral("nach Schließanlage einschränken: Schließanlage auswählbar"));
    m_dept = makeCombo("DeptCombo", {});
    m_company = makeCombo("CompanyCombo", {});
    m_extern = makeCombo("ExternCombo", {});
    m_inHouse = filterLabel("InHouseLabel", QStringLiteral("in"));
    m_inSys = filterLabel("InSysLabel", QStringLiteral("von"));
    m_inDept = filterLabel("InDeptLabel", QStringLiteral("in"));
    m_inCompany = filterLabel("InCompanyLabel", QStringLiteral("in"));
    grid->addWidget(m_inHouse, 1, 0, Qt::AlignRight);
    grid->addWidget(m_house, 1, 1, 1, 2);
    grid->addWidget(m_inSys, 2, 0, Qt::AlignRight);
    grid->addWidget(m_sys, 2, 1, 1, 2);
    grid->addWidget(m_inDept, 3, 0, Qt::AlignRight);
    grid->addWidget(m_dept, 3, 1, 1, 2);
    grid->addWidget(m_inCompany, 4, 0, Qt::AlignRight);
    grid->addWidget(m_company, 4, 1);
    grid->addWidget(m_extern, 4, 2);
    // These filters start hidden, and a hidden combo does not filter. A page shows the ones it
    // wants; the building combo is not among them and stays as made.
    for (QWidget* w : {static_cast<QWidget*>(m_sys), static_cast<QWidget*>(m_dept), static_cast<QWidget*>(m_company),
                       static_cast<QWidget*>(m_extern), static_cast<QWidget*>(m_inSys), static_cast<QWidget*>(m_inDept),
                       static_cast<QWidget*>(m_inCompany)})
        w->setVisible(false);
    outer->addWidget(m_top);

    // The concrete type is needed here just to set selectedByKey.
    auto* listBox = new TRecordListBox(this);
    listBox->selectedByKey = [this](const QModelIndex& i) { emit recordClicked(m_model->idAt(i.row())); };
    m_list = listBox;
    m_list->setObjectName(QStringLiteral("ListBox"));
    // Lets the view take the height of one row for all of them, which matters with long lists. It
    // holds as long as the rows are single lines in one font.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setItemDelegate(new TTabbedItemDelegate(m_list));
    m_model = new TRecordListModel(m_list);
    m_list->setModel(m_model);
    // Mouse events of an item view reach its viewport, not the view, so the filter for right
    // clicks must sit there.
    m_list->viewport()->installEventFilter(this);
    outer->addWidget(m_list, 1);
    // Whoever gives the frame the keyboard means its list.
    setFocusProxy(m_list);

    m_listingPopup = new QMenu(this);
    m_listingPopup->setObjectName(QStringLiteral("ListingPopup"));
    m_seekBuildings = m_listingPopup->addAction(QStringLiteral("nach Gebäude einschränken"));
    m_seekBuildings->setObjectName(QStringLiteral("SeekBuildings1"));
    m_seekBuildings->setCheckable(true);
    // Hidden until ListingPopupPopup sets it from buildingSearchOffered, just before the menu
    // opens.
    m_seekBuildings->setVisible(false);
    connect(m_seekBuildings, &QAction::triggered, this, [this] { SeekBuildings1Click(); });
    connect(m_top, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        ListingPopupPopup();
        m_listingPopup->popup(m_top->mapToGlobal(p));
    });
    // Gives a combo a context menu with one entry that goes back to row 0. The row for all must
    // therefore stand first in the combo.
    const auto allMenu = [&](QComboBox* combo, const char* menuName, const char* itemName, const QString& text) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(menuName));
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(itemName));
        connect(a, &QAction::triggered, this, [this, combo] { selectAllEntry(combo); });
        connect(combo, &QWidget::customContextMenuRequested, this,
                [menu, combo](const QPoint& p) { menu->popup(combo->mapToGlobal(p)); });
    };
    allMenu(m_house, "HousePopup", "allHouses1", QStringLiteral("alle Gebäude"));
    allMenu(m_sys, "SysPopup", "allSystems1", QStringLiteral("alle Schließanlagen"));
    allMenu(m_dept, "DeptPopup", "allDepartments1", QStringLiteral("alle Abteilungen"));

    // Runs for each change of the text, by typing or by code; SeekComboChange decides whether it
    // leads to a fill.
    connect(m_seek, &QComboBox::editTextChanged, this, [this] { SeekComboChange(); });
    // currentIndexChanged also comes when code changes the row, so a page that fills this combo
    // has to block its signals or disable it to avoid a fill.
    connect(m_house, &QComboBox::currentIndexChanged, this, [this] { comboChanged(m_house); });
    connect(m_sys, &QComboBox::currentIndexChanged, this, [this] { comboChanged(m_sys); });
    // activated comes only from the user's own choice; code that sets the row of these three must
    // call comboChanged itself, as selectAllEntry does.
    connect(m_dept, &QComboBox::activated, this, [this] { comboChanged(m_dept); });
    connect(m_company, &QComboBox::activated, this, [this] { comboChanged(m_company); });
    connect(m_extern, &QComboBox::activated, this, [this] { comboChanged(m_extern); });
    // Also covers Enter on the row already selected: the selection does not change then, so
    // selectedByKey stays silent.
    connect(m_list, &QAbstractItemView::activated, this,
            [this](const QModelIndex& i) { emit recordClicked(m_model->idAt(i.row())); });
    connect(m_list, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& i) { emit recordClicked(m_model->idAt(i.row())); });

    if (TLngEnvironment* env = LngEnv())
        LngUnit::registerForm(*env, this, langGerman);
}

TListingFrame::~TListingFrame()
{
    if (TLngEnvironment* env = LngEnv())
        LngUnit::unregisterForm(*env, this);
}

// The label becomes a child of m_top, which must exist by then.
QLabel* TListingFrame::filterLabel(const char* name, const QString& text)
{
    auto* l = new QLabel(text, m_top);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Sets what the next fill collects but does not fill. A secondClass of 0 means one class only; the
// size is taken only when both values are positive.
void TListingFrame::setRecordClasses(int recordClass, int secondClass, int width, int height)
{
    m_logic.recordClass = recordClass;
    m_logic.secondClass = secondClass;
    if (width > 0 && height > 0)
        resize(width, height);
}

void TListingFrame::showEvent(QShowEvent* event)
{
    // A page may have shown or hidden combos since the frame was built, so the labels are matched
    // before the frame appears.
    placeFilterRows();
    QFrame::showEvent(event);
}

// isHidden tells whether the combo itself was hidden. isVisible would be false for every combo
// until the window is on show, and the labels would vanish.
void TListingFrame::placeFilterRows()
{
    // A label stands beside its combo exactly when the combo is shown.
    m_inHouse->setVisible(!m_house->isHidden());
    m_inSys->setVisible(!m_sys->isHidden());
    m_inDept->setVisible(!m_dept->isHidden());
    m_inCompany->setVisible(!m_company->isHidden());
}

// Reads the filters from the controls, with hidden ones counting as off. The locking system is not
// among them: fillList applies it by itself.
TListingFilters TListingFrame::currentFilters() const
{
    TListingFilters f;
    if (!m_house->isHidden())
        f.building = ListingFrameUnit::comboId(m_house);
    // INT_MAX as a row's id stands for no particular building, so it becomes 0 like an empty
    // choice.
    if (f.building == INT_MAX)
        f.building = 0;
    f.departmentOn = !m_dept->isHidden();
    f.department = m_dept->currentText();
    f.companyOn = !m_company->isHidden();
    f.company = m_company->currentText();
    f.externIndex = m_extern->isHidden() ? -1 : m_extern->currentIndex();
    f.hook1 = filterHook1;
    f.hook2 = filterHook2;
    return f;
}

// Collects the ids, lets waiting events run, then narrows or rebuilds the rows and puts the
// selection back. Without an open store the rows stay as they are.
void TListingFrame::fillList()
{
    // Each fill takes its own number. If fill 7 lets events run and a keystroke starts fill 8,
    // fill 7 afterwards finds 8 in the counter and gives up, so older ids do not replace the newer
    // rows.
    const uint32_t myFill = ++m_fillCounter;
    TMiniDB* db = UnitMorvek100::openMainDB();
    TItemList ids;
    if (db)
        m_logic.collectIds(*db, currentFilters(), ids);
    // INT_MAX means no restriction here. An id of 0, or of 1001 and above, is not taken as a
    // system and leaves it so.
    int64_t system = INT_MAX;
    if (!m_sys->isHidden() && m_sys->currentIndex() >= 0) {
        const int64_t s = ListingFrameUnit::comboId(m_sys);
        if (s != 0 && s < 1001)
            system = s;
    }
    // Keystrokes waiting in the queue are handled here, before the costly part, so that fast
    // typing skips the fills in between.
    platform::processMessagesGuarded();
    if (myFill != m_fillCounter || !db)
        return;
    if (system != INT_MAX)
        ids.removeIf([&](int64_t id) { return db->getKeySystemId(id) != system; });
    // Remembered by id, since the row numbers change and a model reset drops the selection.
    const int64_t selected = selectedId();
    const QString search = m_seek->isHidden() ? QString() : m_seek->currentText();
    // A keystroke chooses among the rows made without a search while they stand for the records and filters as
    // they are; otherwise every row is made anew, and kept for the next keystroke when the shell keeps its list.
    const int recordClass = m_logic.recordClass;
    const bool withInactive = m_logic.showInactive;
    const TItemList listed = listedIds(*db, ids, withInactive);
    // Tries to choose the rows from the list kept under m_madeList. On false the model has not
    // been touched, and the caller must make the rows itself.
    const auto narrow = [&] {
        std::vector<int32_t> rows;
        if (!UnitMorvek100Win::narrowKeptList(m_madeList, recordClass, &listed, search, !withInactive, listOption, true,
                                              UnitMorvek100Win::AllObject, rows))
            return false;
        m_model->showOnly(std::move(rows));
        return true;
    };
    // Judged by the prepared text, so an input of which nothing is left after preparation counts
    // as no search.
    const bool searching = !UnitMorvek100Win::prepareSearchText(search).isEmpty();
    if (!narrow()) {
        m_madeList = 0;
        // The full list is made even for a search, as the next keystrokes can then narrow it. If
        // the shell did not keep the last one, that work would be lost, and a search goes straight
        // to the build below.
        if (!searching || m_listsKept) {
            // Only a list this build made is taken: the one kept before may stand for other rows.
            const uint64_t before = UnitMorvek100Win::keptFullList(recordClass, true);
            m_model->setEntries(buildDisplayItems(*db, recordClass, listed, QString(), withInactive, listOption, true));
            const uint64_t made = UnitMorvek100Win::keptFullList(recordClass, true);
            // A changed number shows that this build was kept: 12 before and 13 after gives 13.
            // The same number twice means it was not, so 0 is stored and m_listsKept turns false.
            m_madeList = made != before ? made : 0;
            m_listsKept = m_madeList != 0;
        }
        // With a search the full rows just set are only the basis and must still be narrowed. If
        // that does not work, the rows are built for the search text itself.
        if (searching && !narrow()) {
            m_madeList = 0;
            m_model->setEntries(buildDisplayItems(*db, recordClass, listed, search, withInactive, listOption, true));
        }
    }
    // If the record is no longer among the rows, nothing is selected. No recordClicked is emitted
    // either way.
    if (selected != 0)
        selectId(selected);
    // Sent once the rows stand, as TListWidthKeeper measures them on this signal. An overtaken
    // fill returns before it.
    emit entriesMade();
}

// The width at which no entry is cut, with room for a scroll bar whether or not one is shown. A
// widest text of 200, a frame of 1, a scroll bar of 16 and a list as wide as the frame give 200 +
// 6 + 2 + 16 + 0 = 224.
int TListingFrame::neededWidth() const
{
    // The item is drawn 3 pixels in from either side (TTabbedItemDelegate).
    return m_model->widestEntry(m_list->font()) + 6 + 2 * m_list->frameWidth() +
           m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + (width() - m_list->width());
}

// The ids in the order shown, without the rows a search has hidden. The caller owns the list.
std::unique_ptr<TItemList> TListingFrame::getListedIds() const
{
    auto list = std::make_unique<TItemList>();
    list->setCapacity(std::max(m_model->rowCount(), 1));
    for (const TListEntry& e : m_model->entries())
        list->add(e.id);
    return list;
}

int64_t TListingFrame::selectedId() const
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    return rows.isEmpty() ? 0 : m_model->idAt(rows.first().row());
}

// Selects and scrolls without emitting recordClicked, so a page can follow its own record without
// showing it again. False when the id is not among the shown rows; the selection then stays.
bool TListingFrame::selectId(int64_t id)
{
    const int row = m_model->rowOf(id);
    if (row < 0)
        return false;
    const QModelIndex index = m_model->index(row);
    if (selectedId() != id)
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(index);
    return true;
}

void TListingFrame::clearSelection()
{
    // Drops the current index along with the selection.
    m_list->selectionModel()->clear();
}

// Puts the filters on their first row and empties the search with signals blocked. The rows on
// show stay as they are until the next fill.
void TListingFrame::clearSearch()
{
    // No fill from here: at a logout the store is about to close.
    for (QComboBox* filter : {m_house, m_sys, m_dept, m_company, m_extern}) {
        const QSignalBlocker blocker(filter);
        if (filter->count() > 0)
            filter->setCurrentIndex(0);
    }
    const QSignalBlocker blocker(m_seek);
    m_seek->setEditText(QString());
}

int TListingFrame::count() const
{
    return m_model->rowCount();
}

// Unlike selectId this does emit recordClicked, so the page shows the record of the row chosen for
// it.
void TListingFrame::selectFirstIfNone()
{
    if (selectedId() != 0 || count() == 0)
        return;
    m_list->selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::ClearAndSelect);
    emit recordClicked(m_model->idAt(0));
}

// A page can change the search text without a fill by disabling the box or giving it a "tag" other
// than 0; an unset tag reads as 0.
void TListingFrame::SeekComboChange()
{
    if (m_seek->isEnabled() && m_seek->property("tag").toInt() == 0)
        fillList();
}

// A disabled combo can be refilled or reset by code without starting a fill.
void TListingFrame::comboChanged(QComboBox* combo)
{
    if (combo->isEnabled())
        fillList();
}

void TListingFrame::selectAllEntry(QComboBox* combo)
{
    if (combo->count() == 0)
        return;
    // For combos connected through activated this starts no fill, hence the call after it.
    combo->setCurrentIndex(0);
    comboChanged(combo);
}

// Brings the menu entry up to date with the frame and must run before each popup; the check mark
// follows the combo, not the last click.
void TListingFrame::ListingPopupPopup()
{
    m_seekBuildings->setVisible(buildingSearchOffered);
    m_seekBuildings->setChecked(!m_house->isHidden());
}

// Qt has already switched the check mark when triggered arrives, so isChecked is the state the
// user wants.
void TListingFrame::SeekBuildings1Click()
{
    if (m_seekBuildings->isChecked()) {
        m_house->setVisible(true);
    } else {
        // Back to the first row while the combo is still shown: the index change starts a fill
        // without the building. Hiding alone would start none and leave the list restricted.
        if (m_house->count() > 0)
            m_house->setCurrentIndex(0);
        m_house->setVisible(false);
    }
    placeFilterRows();
}

bool TListingFrame::eventFilter(QObject* watched, QEvent* event)
{
    // A right click selects the row under the mouse and shows its record, as a left click would.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            // The event's position is relative to the viewport, which is what indexAt expects.
            const QModelIndex index = m_list->indexAt(me->position().toPoint());
            if (index.isValid()) {
                m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
                emit recordClicked(m_model->idAt(index.row()));
            } else {
                // A right click below the last row takes the selection away without emitting a
                // signal.
                clearSelection();
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}
