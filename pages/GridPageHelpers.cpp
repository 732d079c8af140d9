/*
 * Builds small widgets and paints tinted cells for grid pages, and puts whole holder texts in
 * place of cut ones for hints, printing and export. Those three uses meet in wholeHolderText,
 * which takes the possession stored as the object of column 0 and turns it into text; an empty
 * result leaves the grid's own text standing. The hint function and the export model read the grid
 * when they are asked, so they follow its current rows and need it to outlive them.
 */
#include "pages/GridPageHelpers.h"

#include "foundation/MsgDlgUnit.h"
#include "foundation/TableUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/FramesSizingUnit.h"
#include "shell/StringGrid.h"
#include "shell/WordWrapUnit.h"
#include "store/HolderUnit.h"
#include "store/UserAuthUnit.h"

#include <QEvent>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>

namespace GridPageHelpers {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    return b;
}

void keepPlacesWhenHidden(std::initializer_list<QWidget*> buttons, bool keep)
{
    for (QWidget* b : buttons) {
        QSizePolicy policy = b->sizePolicy();
        // The flag lives in the size policy, which sizePolicy() returns by value, so the changed
        // copy has to be set back on the button to take effect.
        policy.setRetainSizeWhenHidden(keep);
        b->setSizePolicy(policy);
    }
}

QLabel* makeBanner(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Box);
    l->setAutoFillBackground(true);
    l->setMargin(12);
    l->hide();
    return l;
}

bool printGridAsList(TStringGrid* grid, QWidget* frame, const QString& title, const THolderColumn& holders)
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanPrint))
        return false;
    auto* form = qobject_cast<TContentForm*>(frame->window());
    if (!form) {
        MsgDlgUnit::showError(QStringLiteral("Error: wrong type of parent window"));
        return false;
    }
    TTable table;
    table.tableText = title;
    WordWrapUnit::gridToTable(grid, &table, 0, 0, false);
    // Must follow gridToTable: it overwrites cells of the copy, matching table row n to grid row
    // n, which holds because the copy starts at 0, 0.
    putWholeHolderTexts(grid, holders, table);
    if (table.count() > 0)
        table.getRow(0)->kind = rkHeader;
    FramesSizingUnit::printGridAsList(&table, form);
    return true;
}

void paintTintedCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                     const QColor& tint)
{
    painter->fillRect(option.rect, tint);
    painter->setPen(option.palette.color(QPalette::Text));
    // Two pixels stay free on either side, so a cell 100 wide leaves 96 for the text. The text is
    // fitted to that same width, otherwise its end would be clipped instead of shortened.
    const QRect r = option.rect.adjusted(2, 0, -2, 0);
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      fittedCellText(index.data(Qt::DisplayRole).toString(), QFontMetricsF(option.font), r.width()));
}

namespace {

QString wholeHolderText(const TStringGrid* grid, const THolderColumn& holders, int row)
{
    // Header rows carry no possession. With one fixed row and five rows in all, rows 1 to 4 pass.
    if (holders.col < 0 || row < grid->fixedRows() || row >= grid->rowCount())
        return {};
    const auto* possession = dynamic_cast<const TOwnerInfo*>(grid->object(0, row));
    if (!possession)
        return {};
    if (holders.wholeText)
        return holders.wholeText(*possession);
    QString text;
    HolderUnit::holderText(text, {possession->ownerType, possession->holderId}, true);
    return text;
}

// The grid's model with the whole holder texts in their column.
class TWholeHolderTextsModel : public QIdentityProxyModel
{
public:
    TWholeHolderTextsModel(TStringGrid* grid, THolderColumn holders) : m_grid(grid), m_holders(std::move(holders))
    {
        setSourceModel(grid->model());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == m_holders.col) {
            // Model rows start below the fixed rows while grid rows include them: with one fixed
            // row, model row 0 is grid row 1.
            const QString whole = wholeHolderText(m_grid, m_holders, index.row() + m_grid->fixedRows());
            if (!whole.isEmpty())
                return whole;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    TStringGrid* m_grid;
    THolderColumn m_holders;
};

} // namespace

void hintWholeHolderTexts(TStringGrid* grid, const THolderColumn& holders)
{
    grid->setCellHints([grid, holders](int col, int row) {
        if (col != holders.col)
            return QString();
        const QString whole = wholeHolderText(grid, holders, row);
        // A text that fits equals the cell and gives no hint; a row without a possession gives an
        // empty one, which shows nothing either.
        return whole != grid->cell(col, row) ? whole : QString();
    });
}

void putWholeHolderTexts(const TStringGrid* grid, const THolderColumn& holders, TTable& table)
{
    if (holders.col < 0)
        return;
    // The shorter of grid and table ends the loop, so a table with fewer rows is not read past its
    // end.
    for (int row = grid->fixedRows(); row < grid->rowCount() && row < table.count(); ++row) {
        const QString whole = wholeHolderText(grid, holders, row);
        if (!whole.isEmpty())
            table.getRow(row)->setCellText(holders.col, whole);
    }
}

std::unique_ptr<QAbstractItemModel> withWholeHolderTexts(TStringGrid* grid, const THolderColumn& holders)
{
    return std::make_unique<TWholeHolderTextsModel>(grid, holders);
}

} // namespace GridPageHelpers
