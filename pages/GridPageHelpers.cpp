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

bool printGridAsList(TStringGrid* grid, QWidget* frame, const QString& title)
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
    const QRect r = option.rect.adjusted(2, 0, -2, 0);
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, r.width()));
}

namespace {

QString wholeHolderText(const TStringGrid* grid, int row)
{
    if (row < grid->fixedRows() || row >= grid->rowCount())
        return {};
    const auto* possession = dynamic_cast<const TOwnerInfo*>(grid->object(0, row));
    if (!possession)
        return {};
    QString text;
    HolderUnit::holderText(text, {possession->ownerType, possession->holderId}, true);
    return text;
}

} // namespace

void hintWholeHolderTexts(TStringGrid* grid, int holderCol)
{
    grid->setCellHints([grid, holderCol](int col, int row) {
        if (col != holderCol)
            return QString();
        const QString whole = wholeHolderText(grid, row);
        return whole != grid->cell(col, row) ? whole : QString();
    });
}

void putWholeHolderTexts(const TStringGrid* grid, int holderCol, TTable& table)
{
    for (int row = grid->fixedRows(); row < grid->rowCount() && row < table.count(); ++row) {
        const QString whole = wholeHolderText(grid, row);
        if (!whole.isEmpty())
            table.getRow(row)->setCellText(holderCol, whole);
    }
}

} // namespace GridPageHelpers
