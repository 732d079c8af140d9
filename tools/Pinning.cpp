/*
 * Edits and shows the pinning of a cylinder, kept as one text of three tab-separated parts: a
 * lead, a row of sums and the pin rows. The free functions turn the text into a grid of rows and
 * chambers and back, and work out the sums and the possible key cuts. The editor loads the text
 * into its cells, filters what is typed and builds a new text from the cells, passing the lead
 * through unchanged. The display frame only splits the text and shows the stored sums and rows.
 */
#include "tools/Pinning.h"

#include "foundation/BasicsUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/UnitMorvek100/CodeCombinations.h"
#include "tools/ToolsUi.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using ToolsUi::german;
using ToolsUi::named;

namespace PinningFormUnit {

namespace {

// Accepts ASCII digits only, because chamberSum takes the value by subtracting '0'; QChar::isDigit
// would also let digits of other scripts through.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

TPinningParts splitPinning(const QString& text)
{
    // QStringList::value gives an empty string for a part that is missing, so an empty or
    // shortened text needs no special case.
    const QStringList fields = text.split(QLatin1Char('\t'));
    TPinningParts parts;
    parts.lead = fields.value(0);
    parts.sums = fields.value(1);
    parts.rows = fields.value(2);
    return parts;
}

TPinGrid loadRows(const QString& rows)
{
    TPinGrid grid{};
    int row = 0;
    for (const QString& item : rows.split(QLatin1Char(';'))) {
        // The closing semicolon leaves an empty last item. Empty items are skipped without using
        // up a row.
        if (item.isEmpty())
            continue;
        // Rows beyond the grid, and below also characters beyond the last chamber, are dropped.
        if (row >= Rows)
            break;
        // The position within the item is the chamber: "1 3;2;" puts 1 and 3 in chambers 0 and 2
        // of the first row and 2 in chamber 0 of the second. Blanks stay null, which the other
        // functions read as an empty cell.
        for (int c = 0; c < Chambers && c < item.size(); ++c)
            if (item.at(c).unicode() > 32)
                grid[static_cast<size_t>(row)][static_cast<size_t>(c)] = item.at(c);
        ++row;
    }
    return grid;
}

// Returns the character to keep in a cell, with a to z made upper case, or a null character when
// the typed one is refused.
QChar acceptedCell(QChar typed)
{
    if (typed >= QLatin1Char('a') && typed <= QLatin1Char('z'))
        return QChar(typed.unicode() - 32);
    if (isDigit(typed) || (typed >= QLatin1Char('A') && typed <= QLatin1Char('Z')) || typed == QLatin1Char('-') ||
        typed == QLatin1Char('/') || typed == QLatin1Char('?'))
        return typed;
    return QChar();
}

// Adds the digits of one chamber over all rows: 3 and 5 give "8", 4 and 6 give "0", and 11 or more
// gives "?". The result has at most one character, which sumRow relies on.
QString chamberSum(const TPinGrid& grid, int chamber)
{
    int sum = 0;
    bool counted = false;
    for (int r = 0; r < Rows; ++r) {
        const QChar c = grid[static_cast<size_t>(r)][static_cast<size_t>(chamber)];
        if (c.isNull() || c.unicode() <= 32)
            continue;
        if (isDigit(c)) {
            sum += c.unicode() - '0';
            counted = true;
            continue;
        }
        // These marks add nothing and do not count as a digit, so a chamber holding only them has
        // no sum.
        if (c == QLatin1Char('-') || c == QLatin1Char('/') || c == QLatin1Char('X') || c == QLatin1Char('x'))
            continue;
        // Another letter or "?" ends the count at once. The result is "?" if a digit stood above
        // it, otherwise empty.
        return counted ? QStringLiteral("?") : QString();
    }
    if (!counted)
        return {};
    return sum > 10 ? QStringLiteral("?") : QString::number(sum % 10);
}

// The first row always shows. A lower cell appears once the one above it is filled, and a filled
// cell stays visible even when the one above is emptied.
bool cellVisible(const TPinGrid& grid, int row, int chamber)
{
    if (row == 0)
        return true;
    return !grid[static_cast<size_t>(row - 1)][static_cast<size_t>(chamber)].isNull() ||
           !grid[static_cast<size_t>(row)][static_cast<size_t>(chamber)].isNull();
}

QString sumRow(const TPinGrid& grid)
{
    QString sums;
    for (int c = 0; c < Chambers; ++c) {
        const QString sum = chamberSum(grid, c);
        // A chamber without a sum still takes one blank, so that the position gives the chamber:
        // sums 8, none and 4 become "8 4".
        sums += sum.isEmpty() ? QStringLiteral(" ") : sum;
    }
    return BasicsUnit::trimRightW(sums);
}

// The reverse of loadRows: empty cells become blanks to hold the chamber positions, trailing
// blanks go, and each row that has content ends with a semicolon. Rows without content are left
// out.
QString rowsText(const TPinGrid& grid)
{
    QString text;
    for (const auto& row : grid) {
        QString item;
        for (const QChar c : row)
            item += c.isNull() ? QLatin1Char(' ') : c;
        item = BasicsUnit::trimRightW(item);
        if (!item.isEmpty())
            text += item + QLatin1Char(';');
    }
    return text;
}

QString buildPinningText(const QString& lead, const TPinGrid& grid)
{
    return lead + QLatin1Char('\t') + sumRow(grid) + QLatin1Char('\t') + rowsText(grid);
}

// Joins the rows again without empty items, so the closing semicolon does not reach the expansion
// as another layer. False means that the list of cuts is not complete.
bool keyCuts(const QString& rows, QStringList& cuts)
{
    QStringList layers;
    for (const QString& item : rows.split(QLatin1Char(';')))
        if (!item.isEmpty())
            layers.append(item);
    return UnitMorvek100::expandCodeCombinations(layers.join(QLatin1Char(';')), false, cuts);
}

QString editPinning(int64_t recordId, const QString& text)
{
    TPinningForm* form = BasicsWinUnit::ensureKeptWindow<TPinningForm>(UnitMorvek100Win::mainForm());
    form->retranslate();
    form->loadPinning(recordId, text);
    // An empty result means cancelled and nothing else: even an empty grid yields a text with its
    // two tabs.
    return form->exec() == QDialog::Accepted ? form->resultText() : QString();
}

} // namespace PinningFormUnit

// ---------------------------------------------------------------- editor

TPinningForm::TPinningForm(QWidget* parent) : QDialog(parent)
{
    using namespace PinningFormUnit;
    setObjectName(QStringLiteral("PinningForm"));
    auto* pinPanel = named(new QWidget(this), "PinPanel");
    auto* grid = new QGridLayout(pinPanel);
    grid->setHorizontalSpacing(2);
    SumCaption = named(new QLabel(pinPanel), "SumCaption");
    RotorCaption = named(new QLabel(pinPanel), "RotorCaption");
    BuildUpCaption = named(new QLabel(pinPanel), "BuildUpCaption");
    grid->addWidget(SumCaption, 0, 0);
    grid->addWidget(RotorCaption, 1, 0);
    // Layout row 0 holds the sums and grid row r sits in layout row r + 1, so this caption starts
    // at row 2 and spans all rows but the first.
    grid->addWidget(BuildUpCaption, 2, 0, Rows - 1, 1, Qt::AlignTop);
    for (int c = 0; c < Chambers; ++c) {
        auto* sum = new QLabel(pinPanel);
        sum->setObjectName(QStringLiteral("SumLabel%1").arg(c));
        sum->setAlignment(Qt::AlignCenter);
        SumLabels[static_cast<size_t>(c)] = sum;
        grid->addWidget(sum, 0, c + 1);
        for (int r = 0; r < Rows; ++r) {
            auto* cell = new QLineEdit(pinPanel);
            cell->setObjectName(QStringLiteral("Cell%1_%2").arg(r).arg(c));
            cell->setMaxLength(1);
            cell->setFixedWidth(26);
            cell->setAlignment(Qt::AlignCenter);
            // Packs row and chamber into one number: row 2, chamber 3 gives 515.
            cell->setProperty("tag", r * 256 + c);
            Cells[static_cast<size_t>(r)][static_cast<size_t>(c)] = cell;
            grid->addWidget(cell, r + 1, c + 1);
            connect(cell, &QLineEdit::textChanged, this, [this, r, c] { cellEdited(r, c); });
        }
    }
    // The unused column and row behind the cells take the spare space, which keeps the cells close
    // together.
    grid->setColumnStretch(Chambers + 1, 1);
    grid->setRowStretch(Rows + 1, 1);
    auto* cutsPanel = named(new QWidget(this), "CutsPanel");
    CutsLabel = named(new QLabel(cutsPanel), "CutsLabel");
    CutsMemo = named(new QPlainTextEdit(cutsPanel), "CutsMemo");
    CutsMemo->setReadOnly(true);
    CutsMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    RefreshBtn = named(new QPushButton(cutsPanel), "RefreshBtn");
    auto* cuts = new QVBoxLayout(cutsPanel);
    cuts->addWidget(CutsLabel);
    cuts->addWidget(CutsMemo, 1);
    cuts->addWidget(RefreshBtn);
    auto* panels = new QHBoxLayout;
    panels->addWidget(pinPanel);
    panels->addWidget(cutsPanel, 1);
    SaveBtn = named(new QPushButton(this), "SaveBtn");
    CancelBtn = named(new QPushButton(this), "CancelBtn");
    ToolsUi::layOutDialog(this, panels, SaveBtn, CancelBtn);
    resize(560, 400);
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { RefreshBtnClick(); });
    retranslate();
    // Switched on only once all cells and labels exist, as cellEdited reaches into them. The
    // update that follows hides the lower rows of the empty grid.
    m_editing = true;
    updateView();
}

void TPinningForm::retranslate()
{
    setWindowTitle(german("Zylinderfüllung"));
    SumCaption->setText(german("Summe"));
    RotorCaption->setText(german("Rotorstifte"));
    BuildUpCaption->setText(german("Aufbaustifte"));
    CutsLabel->setText(german("Schlüsseleinschnitte"));
    RefreshBtn->setText(german("Aktualisieren"));
    SaveBtn->setText(german("OK"));
    CancelBtn->setText(german("Abbrechen"));
}

PinningFormUnit::TPinGrid TPinningForm::grid() const
{
    PinningFormUnit::TPinGrid grid{};
    for (size_t r = 0; r < Cells.size(); ++r)
        for (size_t c = 0; c < Cells[r].size(); ++c) {
            const QString text = Cells[r][c]->text().trimmed();
            grid[r][c] = text.isEmpty() ? QChar() : text.at(0);
        }
    return grid;
}

void TPinningForm::loadPinning(int64_t recordId, const QString& text)
{
    m_recordId = recordId;
    const PinningFormUnit::TPinningParts parts = PinningFormUnit::splitPinning(text);
    // Kept aside for resultText. The stored sums are not taken over, since they are worked out
    // again from the cells.
    m_lead = parts.lead;
    const PinningFormUnit::TPinGrid grid = PinningFormUnit::loadRows(parts.rows);
    // setText also emits textChanged. With the flag off, cellEdited ignores it, so loading neither
    // filters the stored characters nor moves the focus; view and cuts are brought up to date once
    // at the end.
    m_editing = false;
    for (size_t r = 0; r < Cells.size(); ++r)
        for (size_t c = 0; c < Cells[r].size(); ++c)
            Cells[r][c]->setText(grid[r][c].isNull() ? QString() : QString(grid[r][c]));
    m_editing = true;
    updateView();
    RefreshBtnClick();
}

QString TPinningForm::resultText() const
{
    return PinningFormUnit::buildPinningText(m_lead, grid());
}

void TPinningForm::cellEdited(int row, int chamber)
{
    if (!m_editing)
        return;
    QLineEdit* cell = Cells[static_cast<size_t>(row)][static_cast<size_t>(chamber)];
    const QString text = cell->text();
    if (!text.isEmpty()) {
        const QChar accepted = PinningFormUnit::acceptedCell(text.at(0));
        // Typing "b" sets "B", which calls this method again; that inner call does the update and
        // moves the focus, so the outer one must return. A refused character empties the cell in
        // the same way, and the focus stays.
        if (accepted != text.at(0)) {
            // Handled again through the change this makes.
            cell->setText(accepted.isNull() ? QString() : QString(accepted));
            return;
        }
    }
    // The listed cuts belong to the previous cells. They are not worked out again on each
    // keystroke but when the refresh button is clicked.
    CutsMemo->clear();
    // Must come before the focus step, which asks whether the next cell is visible.
    updateView();
    if (!text.isEmpty() && chamber + 1 < PinningFormUnit::Chambers) {
        QLineEdit* next = Cells[static_cast<size_t>(row)][static_cast<size_t>(chamber + 1)];
        // In the lower rows the next cell may be hidden; the focus then stays where it is.
        if (next->isVisibleTo(this))
            next->setFocus();
    }
}

void TPinningForm::updateView()
{
    const PinningFormUnit::TPinGrid g = grid();
    for (int c = 0; c < PinningFormUnit::Chambers; ++c) {
        for (int r = 0; r < PinningFormUnit::Rows; ++r)
            Cells[static_cast<size_t>(r)][static_cast<size_t>(c)]->setVisible(PinningFormUnit::cellVisible(g, r, c));
        SumLabels[static_cast<size_t>(c)]->setText(PinningFormUnit::chamberSum(g, c));
    }
}

void TPinningForm::RefreshBtnClick()
{
    QStringList cuts;
    // A heavily master-keyed cylinder admits more cuts than anyone reads; the list says where it was cut.
    if (!PinningFormUnit::keyCuts(PinningFormUnit::rowsText(grid()), cuts))
        cuts.append(QStringLiteral("..."));
    CutsMemo->setPlainText(cuts.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------- display frame

TPinningFrame::TPinningFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PinningFrame"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(1, 1);
    showPinning(0, {});
}

void TPinningFrame::showPinning(int64_t recordId, const QString& text)
{
    Q_UNUSED(recordId);
    // Deleting a label also takes it out of the grid layout. The lists are cleared right after, as
    // they would otherwise hold pointers to deleted labels.
    qDeleteAll(m_captions);
    qDeleteAll(m_values);
    m_captions.clear();
    m_values.clear();
    const PinningFormUnit::TPinningParts parts = PinningFormUnit::splitPinning(text);
    m_lead = parts.lead;
    QList<std::pair<QString, QString>> shown;
    // A single "-" stands for a text without rows or without sums.
    if (parts.sums.isEmpty() || parts.rows.isEmpty()) {
        shown.append({QStringLiteral("-"), QString()});
    } else {
        const QStringList items = parts.rows.split(QLatin1Char(';'));
        shown.append({german("Summe"), parts.sums});
        QStringList used;
        for (const QString& item : items)
            if (!item.isEmpty())
                used.append(item);
        // Lists the layers from the top down: "12;34;56;" shows 56, then 34 as build-up pins, and
        // 12 last as the rotor pins.
        for (qsizetype i = used.size() - 1; i >= 1; --i)
            shown.append({german("Aufbaustifte"), used.at(i)});
        if (!used.isEmpty())
            shown.append({german("Rotorstifte"), used.first()});
    }
    // The cast relies on the constructor having installed a QGridLayout.
    auto* grid = static_cast<QGridLayout*>(layout());
    QFont mono(QStringLiteral("Courier New"), 11);
    // A fixed-width face keeps the characters of one chamber below each other across the rows; the
    // hint asks for a similar face where the named one is not installed.
    mono.setStyleHint(QFont::TypeWriter);
    for (qsizetype n = 0; n < shown.size(); ++n) {
        auto* caption = new QLabel(shown.at(n).first, this);
        auto* value = new QLabel(shown.at(n).second, this);
        value->setFont(mono);
        grid->addWidget(caption, static_cast<int>(n), 0);
        grid->addWidget(value, static_cast<int>(n), 1);
        m_captions.append(caption);
        m_values.append(value);
    }
}

// Reads the rows back from the labels, in the order shown, so the result is what the frame
// displays.
QList<std::pair<QString, QString>> TPinningFrame::rows() const
{
    QList<std::pair<QString, QString>> rows;
    for (qsizetype i = 0; i < m_captions.size(); ++i)
        rows.append({m_captions.at(i)->text(), m_values.at(i)->text()});
    return rows;
}
