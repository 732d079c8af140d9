/*
 * Turns offered fields plus a stored selection text into an ordered check list, and the list back
 * into text and codes. setFields fills the widget from arrangeFields. getSelection reads the rows
 * with lines() and passes them to selectionText and selectionCodes. Between these calls the list
 * widget alone holds the order and the checks, so moving or ticking a row is all it takes to
 * change the result. The save button goes off after filling and on with a change made by the user.
 */
#include "printing/windows/PrintFieldsFrameUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/MsgDlgUnit.h"
#include "printing/windows/PrintFrameSupport.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace PrintFieldsLogic {

// With the codes 1, 2, 3 offered and a stored selection of 3 (checked) then 1 (unchecked), the
// result is 3, 1, 2, and only 3 is checked. Field 2 counts as unchecked even if its default is
// checked, because defaults apply only when there is no selection.
QList<TFieldLine> arrangeFields(const QList<TFieldItem>& items, const QString& selectionText)
{
    const bool noSelection = selectionText.isEmpty();
    QList<TFieldLine> lines;
    for (const TFieldItem& item : items)
        lines.append({item.first, item.second & ~CheckedBit, noSelection && (item.second & CheckedBit) != 0});
    // Lines before this index are already placed. The search starts here, so a code repeated in
    // the selection does not move a line that has been placed.
    int next = 0;
    for (const QString& part : selectionText.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int32_t stored = MsgDlgUnit::base32ToInt(part.trimmed().toLatin1());
        const int32_t code = stored & ~CheckedBit;
        if (code == 0)
            continue;
        // A stored code that is no longer offered matches nothing and is dropped; an offered field
        // missing from the selection keeps its place behind the chosen ones.
        for (int i = next; i < lines.size(); ++i) {
            if (lines.at(i).code != code)
                continue;
            TFieldLine line = lines.takeAt(i);
            line.checked = (stored & CheckedBit) != 0;
            // As i is at least next, the insertion shifts only the unplaced lines between them and
            // keeps their offered order.
            lines.insert(next++, line);
            break;
        }
    }
    return lines;
}

// Unchecked lines are written too, without the bit, so that their position survives when
// arrangeFields reads the text again.
QString selectionText(const QList<TFieldLine>& lines)
{
    QStringList parts;
    for (const TFieldLine& line : lines)
        parts << QString::fromLatin1(MsgDlgUnit::intToBase32(line.code | (line.checked ? CheckedBit : 0), false));
    return parts.join(QLatin1Char(';'));
}

QList<int32_t> selectionCodes(const QList<TFieldLine>& lines, bool all)
{
    QList<int32_t> codes;
    for (const TFieldLine& line : lines)
        if (all || line.checked)
            codes << (line.code | (line.checked ? CheckedBit : 0));
    return codes;
}

} // namespace PrintFieldsLogic

using namespace PrintFieldsLogic;

TPrintFieldsFrame::TPrintFieldsFrame(QWidget* parent) : TContentFrame(parent)
{
    PrintFrameSupport::beginFrame(this, "PrintFieldsFrame");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    GroupBox = new QGroupBox(QStringLiteral(" Zu druckende Felder "), this);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    outer->addWidget(GroupBox);

    auto* inner = new QVBoxLayout(GroupBox);
    auto* row = new QHBoxLayout;
    Box = new QListWidget(GroupBox);
    Box->setObjectName(QStringLiteral("Box"));
    row->addWidget(Box, 1);
    UpDown = new QWidget(GroupBox);
    UpDown->setObjectName(QStringLiteral("UpDown"));
    UpDown->setFixedWidth(21);
    auto* arrows = new QVBoxLayout(UpDown);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    UpBtn = new QToolButton(UpDown);
    UpBtn->setObjectName(QStringLiteral("UpBtn"));
    UpBtn->setArrowType(Qt::UpArrow);
    DownBtn = new QToolButton(UpDown);
    DownBtn->setObjectName(QStringLiteral("DownBtn"));
    DownBtn->setArrowType(Qt::DownArrow);
    arrows->addWidget(UpBtn);
    arrows->addWidget(DownBtn);
    arrows->addStretch(1);
    row->addWidget(UpDown);
    inner->addLayout(row, 1);

    SavePanel = new QWidget(GroupBox);
    SavePanel->setObjectName(QStringLiteral("SavePanel"));
    SavePanel->setFixedHeight(33);
    auto* saveRow = new QHBoxLayout(SavePanel);
    saveRow->setContentsMargins(0, 4, 0, 0);
    saveRow->addStretch(1);
    SaveBtn = new QPushButton(QStringLiteral("Speichern"), SavePanel);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    saveRow->addWidget(SaveBtn);
    inner->addWidget(SavePanel);

    connect(UpBtn, &QToolButton::clicked, this, [this] { UpDownClick(true); });
    connect(DownBtn, &QToolButton::clicked, this, [this] { UpDownClick(false); });
    connect(Box, &QListWidget::itemDoubleClicked, this, [this] { BoxDblClick(); });
    // itemChanged also reports changes made by code, which is why the methods that alter rows
    // themselves block the list's signals.
    connect(Box, &QListWidget::itemChanged, this, [this] { BoxClickCheck(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });

    setDesignSize(305, 141);
    PrintFrameSupport::registerFrame(this);
}

TPrintFieldsFrame::~TPrintFieldsFrame()
{
    PrintFrameSupport::unregisterFrame(this);
}

void TPrintFieldsFrame::setFields(const QList<TFieldItem>& items, const QString& selectionText, bool showSave)
{
    SavePanel->setVisible(showSave);
    // Each new row would otherwise report its data, flags and check state as changes and run
    // BoxClickCheck.
    const QSignalBlocker blocker(Box);
    Box->clear();
    for (const TFieldLine& line : arrangeFields(items, selectionText)) {
        // Made with the list as parent, the item appends itself and belongs to the list.
        auto* item = new QListWidgetItem(line.text, Box);
        item->setData(Qt::UserRole, line.code);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(line.checked ? Qt::Checked : Qt::Unchecked);
    }
    SaveBtn->setEnabled(false);
}

QList<TFieldLine> TPrintFieldsFrame::lines() const
{
    QList<TFieldLine> result;
    for (int i = 0; i < Box->count(); ++i) {
        const QListWidgetItem* item = Box->item(i);
        result.append({item->text(), item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked});
    }
    return result;
}

// The text covers all lines whatever "all" says; that flag filters only the codes. Both come from
// one reading of the list, so they agree.
void TPrintFieldsFrame::getSelection(QString& text, QList<int32_t>& codes, bool all) const
{
    const QList<TFieldLine> current = lines();
    text = selectionText(current);
    codes = selectionCodes(current, all);
}

void TPrintFieldsFrame::UpDownClick(bool up)
{
    const int row = Box->currentRow();
    const int target = up ? row - 1 : row + 1;
    // Nothing happens without a current row (-1), for the first row going up or for the last going
    // down.
    if (row < 0 || target < 0 || target >= Box->count())
        return;
    const QSignalBlocker blocker(Box);
    // takeItem hands the item to the caller, and insertItem gives it back to the list with its
    // code and check intact.
    QListWidgetItem* item = Box->takeItem(row);
    Box->insertItem(target, item);
    // The moved row stays current, so repeated clicks carry the same field further.
    Box->setCurrentRow(target);
    SaveBtn->setEnabled(true);
}

void TPrintFieldsFrame::BoxDblClick()
{
    QListWidgetItem* item = Box->currentItem();
    if (!item)
        return;
    {
        const QSignalBlocker blocker(Box);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    SaveBtn->setEnabled(true);
}

void TPrintFieldsFrame::BoxClickCheck()
{
    SaveBtn->setEnabled(true);
}

void TPrintFieldsFrame::SaveBtnClick() {}
