/*
 * Serves a locking plan matrix as a table, paints its cells and keeps the caption rows and left
 * columns in place while the rest scrolls. The grid's columns are infoCount() text columns, one
 * more fixed column at index infoCount(), then the key columns. Replacing the matrix resets the
 * model, and the view answers a reset by copying sizes into its three overlay tables. Keyboard
 * moves pass through the view's selection to setCurrent, whose signal repaints all four views and
 * brings the view's current index into step. Mouse presses are only reported through cellPressed;
 * the model moves when a listener calls setCurrent.
 */
#include "views/LockingPlanModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace PlanUnit {

namespace {

// Written without an alpha byte: QColor::fromRgb ignores alpha and makes each of them opaque.
constexpr QRgb Grey = 0x808080, LightGreen = 0xBCDC7C, Yellow = 0xFFFF00, DarkGreen = 0x004000, Fixed = 0xF0F0F0;
// Edge length in pixels of a mark's square, and the default section size in all four views.
constexpr int DefaultSize = 24;

} // namespace

// ---------------------------------------------------------------- model

int TPlanModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_matrix.gridRowCount();
}

QVariant TPlanModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole)
        return {};
    return QAbstractTableModel::headerData(section, orientation, role);
}

int TPlanModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_matrix.gridColCount();
}

QVariant TPlanModel::data(const QModelIndex& index, int role) const
{
    // Other roles get an empty value, so fonts and colours come from the delegate and not from the
    // model.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // The matrix takes the column first, the reverse of Qt's row and column order.
    return m_matrix.cell(index.column(), index.row());
}

// Puts the current cell on the first data row and first key column. currentChanged is not emitted
// here, so code that depends on the position has to listen to modelReset as well.
void TPlanModel::setMatrix(TPlanMatrix matrix)
{
    beginResetModel();
    // The matrix and the position change inside one reset, so slots on modelReset already read a
    // position that belongs to the new matrix.
    m_matrix = std::move(matrix);
    m_row = TPlanMatrix::FixedRows;
    m_col = m_matrix.infoCount() + 1;
    endResetModel();
}

void TPlanModel::clear()
{
    // Copied before setMatrix replaces the matrix that holds them; the emptied plan thus keeps the
    // same column choice and captions.
    TPlanColumns columns = m_matrix.columns();
    setMatrix(buildPlan(columns, {}));
}

void TPlanModel::removeEmptyKeyColumns()
{
    beginResetModel();
    m_matrix.removeEmptyKeyColumns();
    // The column number is kept, not the key: with 10 grid columns cut to 7, a current column 9
    // becomes 6, while a current column 5 stays 5 even if another key has moved there.
    m_col = std::min(m_col, m_matrix.gridColCount() - 1);
    endResetModel();
}

void TPlanModel::setCurrent(int col, int row)
{
    // With three text columns the key columns start at grid column 4, so a request for column 1
    // lands on 4.
    col = std::clamp(col, m_matrix.infoCount() + 1, m_matrix.gridColCount() - 1);
    row = std::clamp(row, static_cast<int>(TPlanMatrix::FixedRows), m_matrix.gridRowCount() - 1);
    // This return ends the loop between model and view: the signal sets the view's current index,
    // which calls setCurrent again with the same cell.
    if (col == m_col && row == m_row)
        return;
    m_col = col;
    m_row = row;
    emit currentChanged();
}

// ---------------------------------------------------------------- drawing

void TPlanDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The delegate needs the plan's layout and current cell, so an index from a different model,
    // such as a proxy, is left unpainted.
    const auto* model = qobject_cast<const TPlanModel*>(index.model());
    if (!model)
        return;
    const int n = model->matrix().infoCount();
    const int row = index.row(), col = index.column();
    const bool currentRow = row == model->currentRow();
    const bool currentCol = col == model->currentCol();
    const QRect r = option.rect;
    const QString text = index.data().toString();
    // The turned captions move and rotate the painter; without the matching restore the following
    // cells would be drawn in that system.
    painter->save();
    painter->setFont(option.font);
    const auto fill = [&](QRgb color) { painter->fillRect(r, QColor::fromRgb(color)); };
    const auto plainText = [&](const QColor& pen) {
        painter->setPen(pen);
        painter->drawText(r.adjusted(2, 3, -1, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    };

    if (row < TPlanMatrix::FixedRows) {
        if (col < n) {
            fill(row == 2 ? LightGreen : Grey);
            if (row == 2)
                plainText(Qt::black);
        } else if (row == 2) {
            fill(Fixed);
        } else {
            // The current column's yellow takes precedence over the usual header colours.
            fill(currentCol ? Yellow : (col == n ? LightGreen : Fixed));
            // Turned by 90 degrees, reading upwards from the bottom edge.
            painter->translate(r.left(), r.bottom());
            painter->rotate(-90);
            painter->setPen(Qt::black);
            // After the turn, x runs up the cell and y runs to the right, so height and width
            // swap: a cell 24 wide and 80 high gives a text area 76 long and 22 across.
            painter->drawText(QRect(3, 2, r.height() - 4, r.width() - 2),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text.trimmed());
        }
    } else if (col >= n) {
        // A mark covers the yellow of the current row and column. An "X" shows as the bare square,
        // any other text is written on it in white.
        if (!text.isEmpty()) {
            fill(DarkGreen);
            if (text != QLatin1String("X")) {
                painter->setPen(Qt::white);
                painter->drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
            }
        } else if (currentRow || currentCol) {
            fill(Yellow);
        }
    } else {
        if (currentRow)
            fill(Yellow);
        plainText(Qt::black);
    }
    painter->restore();
}

// ---------------------------------------------------------------- the view with its fixed parts

TPlanGridView::TPlanGridView(QWidget* parent) : QTableView(parent)
{
    // A view does not own its delegate; the parent given here frees it. The overlays share the
    // same one, so fixed and scrolling cells look alike.
    setItemDelegate(new TPlanDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    m_top = makeOverlay();
    m_left = makeOverlay();
    m_corner = makeOverlay();
    m_top->setObjectName(QStringLiteral("PlanGridTop"));
    m_left->setObjectName(QStringLiteral("PlanGridLeft"));
    m_corner->setObjectName(QStringLiteral("PlanGridCorner"));
    // Each overlay follows along one axis only, and the corner follows none. The values can be
    // passed on unchanged because all the views scroll per pixel.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_top->horizontalScrollBar(), &QScrollBar::setValue);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_left->verticalScrollBar(), &QScrollBar::setValue);
    viewport()->installEventFilter(this);
}

QTableView* TPlanGridView::makeOverlay()
{
    auto* view = new QTableView(this);
    view->setItemDelegate(itemDelegate());
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    // Focus stays with the main view, which handles the arrow keys.
    view->setFocusPolicy(Qt::NoFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setWordWrap(false);
    view->viewport()->installEventFilter(this);
    return view;
}

void TPlanGridView::setPlanModel(TPlanModel* model)
{
    m_model = model;
    for (QTableView* view : {static_cast<QTableView*>(this), m_top, m_left, m_corner})
        view->setModel(model);
    connect(model, &TPlanModel::currentChanged, this, [this] {
        updateCells();
        const QModelIndex index = m_model->index(m_model->currentRow(), m_model->currentCol());
        if (currentIndex() != index)
            setCurrentIndex(index);
    });
    connect(model, &QAbstractItemModel::modelReset, this, &TPlanGridView::syncLayout);
    // Arrow keys move the view's current cell; the model follows (clamped to marks).
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (index.isValid())
            m_model->setCurrent(index.column(), index.row());
    });
    syncLayout();
}

int TPlanGridView::fixedWidth() const
{
    if (!m_model)
        return 0;
    int w = 0;
    // Runs up to and including infoCount(): text columns of 100 and 80 pixels plus the fixed
    // column of 24 give 204.
    for (int c = 0; c <= m_model->matrix().infoCount() && c < m_model->columnCount(); ++c)
        w += columnWidth(c);
    return w;
}

int TPlanGridView::fixedHeight() const
{
    int h = 0;
    for (int r = 0; r < TPlanMatrix::FixedRows && m_model && r < m_model->rowCount(); ++r)
        h += rowHeight(r);
    return h;
}

void TPlanGridView::syncLayout()
{
    // Setting the default size again would resize every section to it.
    for (QTableView* view : {static_cast<QTableView*>(this), m_top, m_left, m_corner}) {
        for (QHeaderView* header : {view->horizontalHeader(), view->verticalHeader()}) {
            // Lets a section become narrower than the style's minimum, which could otherwise
            // override DefaultSize.
            header->setMinimumSectionSize(0);
            if (header->defaultSectionSize() != DefaultSize)
                header->setDefaultSectionSize(DefaultSize);
        }
        view->setFont(font());
    }
    if (!m_model)
        return;
    const int fixedCols = m_model->matrix().infoCount() + 1;
    // Only fixed sections are copied. Key columns and data rows line up because every view uses
    // the same default size; giving one of them its own size in the main view would shift it
    // against the overlays.
    for (QTableView* view : {m_top, m_left, m_corner}) {
        for (int c = 0; c < fixedCols && c < m_model->columnCount(); ++c)
            view->setColumnWidth(c, columnWidth(c));
        for (int r = 0; r < TPlanMatrix::FixedRows; ++r)
            view->setRowHeight(r, rowHeight(r));
    }
    placeOverlays();
    m_top->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    m_left->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

// Measures with the view's font, so it has to run again after a change of font or texts. The
// closing syncLayout hands the new sizes to the overlays.
void TPlanGridView::autoSizePlan()
{
    if (!m_model)
        return;
    const TPlanMatrix& plan = m_model->matrix();
    const QFontMetrics metrics(font());
    const int n = plan.infoCount();
    for (int c = 0; c < n; ++c) {
        int widest = metrics.horizontalAdvance(plan.cell(c, 2));
        for (const TPlanRow& row : plan.rows()) {
            widest = std::max(widest, metrics.horizontalAdvance(row.info.value(c)));
            // The first text over the cap settles the width and ends the scan: a text of 450
            // pixels gives a column of 300 + 18 = 318.
            if (widest > 300) {
                widest = 300;
                break;
            }
        }
        setColumnWidth(c, widest + 18);
    }
    for (int c = n; c < m_model->columnCount(); ++c)
        if (columnWidth(c) != DefaultSize)
            setColumnWidth(c, DefaultSize);
    // These two rows hold the turned captions, so the text's width decides the row's height: a
    // widest caption of 90 pixels gives 108, and anything over 200 gives 218.
    for (int r = 0; r < 2; ++r) {
        int widest = 0;
        for (int c = n; c < m_model->columnCount() && widest <= 200; ++c)
            widest = std::max(widest, metrics.horizontalAdvance(plan.cell(c, r)));
        setRowHeight(r, std::min(widest, 200) + 18);
    }
    setRowHeight(2, DefaultSize);
    syncLayout();
}

void TPlanGridView::placeOverlays()
{
    const QRect vp = viewport()->geometry();
    // Limited to the viewport, so a small window does not push the overlays over the scroll bars.
    const int w = std::min(fixedWidth(), vp.width());
    const int h = std::min(fixedHeight(), vp.height());
    // As wide as the viewport, just as the left overlay is as high, so that the same scroll value
    // shows the same columns or rows as in the main view.
    m_top->setGeometry(vp.x(), vp.y(), vp.width(), h);
    m_left->setGeometry(vp.x(), vp.y(), w, vp.height());
    m_corner->setGeometry(vp.x(), vp.y(), w, h);
    // The order matters: the corner must end up on top, since both other overlays also cover that
    // area.
    m_top->raise();
    m_left->raise();
    m_corner->raise();
    // Repeated after the new geometry, because a scroll bar cuts a value to the range it has at
    // that moment.
    m_top->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    m_left->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void TPlanGridView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    placeOverlays();
}

bool TPlanGridView::gridCellAt(QPoint point, int& col, int& row) const
{
    // The overlays lie over the viewport: ask the one under the point.
    const QPoint inViewport = viewport()->mapFrom(this, point);
    // Tried from the topmost down, as they overlap. A point on an overlay but beside its cells
    // counts as outside and does not fall through to the main view; col and row then keep their
    // values.
    for (const QTableView* view : {m_corner, m_left, m_top}) {
        if (!view->isVisible() || !view->geometry().contains(point))
            continue;
        const QModelIndex index = view->indexAt(view->viewport()->mapFrom(this, point));
        if (!index.isValid())
            return false;
        col = index.column();
        row = index.row();
        return true;
    }
    const QModelIndex index = indexAt(inViewport);
    if (!index.isValid())
        return false;
    col = index.column();
    row = index.row();
    return true;
}

bool TPlanGridView::eventFilter(QObject* watched, QEvent* event)
{
    auto* target = qobject_cast<QWidget*>(watched);
    const bool ours = target && (target == viewport() || target == m_top->viewport() || target == m_left->viewport() ||
                                 target == m_corner->viewport());
    if (!ours)
        return QTableView::eventFilter(watched, event);
    // A double click is reported like a press, so quick repeated clicks are not lost. Consuming
    // the event keeps the base class from moving the current cell by itself.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint here = target->mapTo(this, mouse->position().toPoint());
        int col = -1, row = -1;
        if (gridCellAt(here, col, row)) {
            setFocus();
            emit cellPressed(col, row, mouse->button(), mouse->globalPosition().toPoint());
        }
        return true;
    }
    // Overlays must not scroll on their own, so the wheel goes to the main viewport, whose scroll
    // bars then move them. The resent event passes this filter again and reaches the base class,
    // as its target is now viewport().
    if (event->type() == QEvent::Wheel && target != viewport()) {
        QCoreApplication::sendEvent(viewport(), event);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

// Replaces the base version, which would count a cell hidden under the overlays as visible. Fixed
// columns cause no horizontal and fixed rows no vertical scrolling.
void TPlanGridView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    Q_UNUSED(hint);
    if (!index.isValid() || !m_model)
        return;
    const QRect r = visualRect(index);
    const int fixedCols = m_model->matrix().infoCount() + 1;
    if (index.column() >= fixedCols) {
        const int left = fixedWidth();
        // With a fixed width of 204, a cell whose left edge is at 180 scrolls back by 24.
        if (r.left() < left)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (left - r.left()));
        else if (r.right() > viewport()->width())
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + r.right() - viewport()->width() + 1);
    }
    if (index.row() >= TPlanMatrix::FixedRows) {
        const int top = fixedHeight();
        if (r.top() < top)
            verticalScrollBar()->setValue(verticalScrollBar()->value() - (top - r.top()));
        else if (r.bottom() > viewport()->height())
            verticalScrollBar()->setValue(verticalScrollBar()->value() + r.bottom() - viewport()->height() + 1);
    }
}

// Keeps the keyboard out of the captions and fixed columns: moving left from the first key column
// returns that same column. Without this the view's current index could rest on a cell that
// setCurrent would refuse.
QModelIndex TPlanGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QTableView::moveCursor(cursorAction, modifiers);
    if (!next.isValid() || !m_model)
        return next;
    const int col = std::max(next.column(), m_model->matrix().infoCount() + 1);
    const int row = std::max(next.row(), static_cast<int>(TPlanMatrix::FixedRows));
    return m_model->index(row, col);
}

void TPlanGridView::updateCells()
{
    viewport()->update();
    for (QTableView* view : {m_top, m_left, m_corner})
        view->viewport()->update();
}

void TPlanGridView::showCurrent()
{
    // Needed after a reset, for instance, where the position changes without currentChanged and so
    // nothing here scrolls to it.
    if (m_model)
        scrollTo(m_model->index(m_model->currentRow(), m_model->currentCol()));
}

} // namespace PlanUnit
