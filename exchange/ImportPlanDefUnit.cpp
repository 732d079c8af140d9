/*
 * Keeps the user's statements about which grid cells hold the title and the first data cell of
 * each kind of plan data, and the dialog that collects them. The dialog's OK handler first strips
 * the current cell of its old meanings, then records the new one in a single saved list that lives
 * until it is freed. Queries scan that list for columns, rows and titles and answer -1, 0 or an
 * empty text when nothing fits. The list is also written to and read from a tab-separated text
 * format. A position of -1 means unset, and the saved list must exist before a definition can be
 * stored.
 */
#include "exchange/ImportPlanDefUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/WideSLUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QString de(const char* german)
{
    return LngUnit::translateGerman(german);
}

// Blank, malformed or out-of-range text gives 0 instead of an error. Most position queries accept
// only values above 0, so a number missing from a file counts there as unset, just like -1.
int32_t wholeNumber(const QByteArray& text)
{
    bool ok = false;
    const int32_t n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Owns the one saved list. It starts out null, and pointers handed out by savedDefinitions dangle
// once freeSavedDefinitions has reset it.
std::unique_ptr<TIndiDefList>& savedSlot()
{
    static std::unique_ptr<TIndiDefList> list;
    return list;
}

// The QPointer turns null by itself when the form is destroyed, including by its parent window, so
// defForm can tell that it has to build a new one.
QPointer<TImportPlanDefForm>& formSlot()
{
    return BasicsWinUnit::keptWindow<TImportPlanDefForm>();
}

// The check for kind >= 0 matters because kindOf gives -1 for an area or index it does not know.
// Without it, asking for kind -1 would match such records. Example: area 2, index 1 is kind 18 + 1
// = 19.
bool isKind(const TIndiDefRec& d, int kind)
{
    return PlanKinds::kindOf(d.area, d.index) == kind && kind >= 0;
}

} // namespace

// ---------------------------------------------------------------- queries

int TIndiDefList::getDataColumn(int kind) const
{
    // The first record in list order that has a usable column wins. A record of the right kind
    // that holds only a title is passed over, and the search goes on.
    for (const auto& d : m_items)
        if (isKind(d, kind) && d.dataCol > 0)
            return d.dataCol;
    return -1;
}

int TIndiDefList::getDataRow(int kind) const
{
    for (const auto& d : m_items)
        if (isKind(d, kind) && d.dataRow > 0)
            return d.dataRow;
    return -1;
}

QString TIndiDefList::getTitleText(int kind) const
{
    for (const auto& d : m_items)
        if (isKind(d, kind) && !d.titleText.isEmpty())
            return d.titleText;
    return {};
}

int TIndiDefList::getHeaderRow() const
{
    // Takes the lowest title row on the sheet among the column kinds: titles in rows 2 and 3 give
    // 3. Records without a title hold -1 and so cannot raise the result.
    int row = -1;
    for (const auto& d : m_items)
        if (d.area == 1)
            row = std::max(row, d.titleRow);
    return row;
}

int TIndiDefList::getGroupKeyHeaderColumn() const
{
    // The rightmost title column of the row kinds, so titles in columns 4 and 6 give 6.
    int col = -1;
    for (const auto& d : m_items)
        if (d.area == 2 && d.titleCol > 0)
            col = std::max(col, d.titleCol);
    return col;
}

int TIndiDefList::getFirstDataRow() const
{
    // The smallest set row wins; row < 0 marks that none has been found yet, so the first
    // candidate is taken as it is. Data rows 5, 4 and 7 give 4.
    int row = -1;
    for (const auto& d : m_items)
        if (d.area == 1 && d.dataRow > 0 && (row < 0 || d.dataRow < row))
            row = d.dataRow;
    return row;
}

int TIndiDefList::getFirstMatrixColumn() const
{
    // Same minimum search as getFirstDataRow, but over the data columns of area 2.
    int col = -1;
    for (const auto& d : m_items)
        if (d.area == 2 && d.dataCol > 0 && (col < 0 || d.dataCol < col))
            col = d.dataCol;
    return col;
}

// Title and data positions count alike, and the first matching record decides. 0 is free to mean
// "none" because the real areas are 1 and 2.
int TIndiDefList::getAreaAtCell(int col, int row) const
{
    for (const auto& d : m_items)
        if ((d.dataCol == col && d.dataRow == row) || (d.titleCol == col && d.titleRow == row))
            return d.area;
    return 0;
}

QString TIndiDefList::getCellDefinitionText(int col, int row) const
{
    QString text;
    // Unset positions are stored as -1, so a negative cell would otherwise match records that have
    // no position at all.
    if (col < 0 || row < 0)
        return text;
    for (const auto& d : m_items) {
        if (d.dataCol == col && d.dataRow == row)
            text += ImportPlanDefUnit::getText(2) + QLatin1Char('\n');
        if (d.titleCol == col && d.titleRow == row)
            text += ImportPlanDefUnit::getText(3) + QLatin1Char('\n');
    }
    return text;
}

// Only the area and the title position are filled in. The index stays 0 and the text empty, so the
// record affects the position queries but is skipped by getTitleText and getDataColumn. It is
// appended without looking for an existing record, and the modified flag is left alone.
void TIndiDefList::addAutoTitle(TIndiDefList& list, int area, int col, int row)
{
    TIndiDefRec d;
    d.area = static_cast<uint8_t>(area);
    d.titleCol = col;
    d.titleRow = row;
    list.append(d);
}

// ---------------------------------------------------------------- the file

bool TIndiDefList::loadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    // The whole file is read before the list is touched, which is why a read error leaves the old
    // definitions in place.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    return loadFromBytes(bytes);
}

// Reads one record per line: a single type letter, a tab, then the fields. Lines with another type
// are ignored, and the format mark is checked only at the end, so its place among the lines does
// not matter.
bool TIndiDefList::loadFromBytes(const QByteArray& bytes)
{
    m_items.clear();
    QByteArray mark;
    // Lines end at CR; an LF after it belongs to the line end, as the program's line reader takes them.
    for (QByteArray line : bytes.split('\r')) {
        // Splitting at CR leaves the LF at the front of the next line. If it stayed, the type
        // would be two characters long and the line would be skipped below.
        line = BasicsUnit::trimBlanks(line);
        const qsizetype tab = line.indexOf('\t');
        const QByteArray type = tab < 0 ? line : line.left(tab);
        const QByteArray rest = tab < 0 ? QByteArray() : line.mid(tab + 1);
        if (type.size() != 1)
            continue;
        // The one-value line types use only the text up to the next tab; whatever follows it is
        // ignored.
        const QByteArray upToTab = rest.left(rest.indexOf('\t') < 0 ? rest.size() : rest.indexOf('\t'));
        switch (type[0]) {
        case 'A':
            mark = upToTab;
            break;
        case 'E':
            lastSheetFile = QString::fromUtf8(upToTab);
            break;
        case 'P':
            lastDefinitionsFile = QString::fromUtf8(upToTab);
            break;
        case 'C': {
            // The field order must match toBytes. Example: the fields 1, 2, "Tür", 3, 5, 3, 4 mean
            // area 1, index 2 (kind 2), data at column 3, row 5 and the title at column 3, row 4.
            const QList<QByteArray> f = rest.split('\t');
            // A line that is too short yields empty fields, which become 0 or an empty title
            // instead of an access past the end.
            const auto field = [&f](int i) { return i < f.size() ? f[i] : QByteArray(); };
            TIndiDefRec d;
            d.area = static_cast<uint8_t>(wholeNumber(field(0)));
            d.index = wholeNumber(field(1));
            // A title that cannot be decoded as character references is taken as plain UTF-8.
            if (!WideSLUnit::decodeCharRefs(field(2), d.titleText))
                d.titleText = QString::fromUtf8(field(2));
            d.dataCol = wholeNumber(field(3));
            d.dataRow = wholeNumber(field(4));
            d.titleCol = wholeNumber(field(5));
            d.titleRow = wholeNumber(field(6));
            m_items.push_back(d);
            break;
        }
        default:
            break;
        }
    }
    // Without the mark the records gathered so far are dropped, so a file of another format does
    // not leave stray definitions behind.
    if (mark != "LPIS") {
        m_items.clear();
        return false;
    }
    return true;
}

// Writes what loadFromBytes reads back, with CR LF line ends. The file name lines are left out
// when empty, and unset positions are written as -1.
QByteArray TIndiDefList::toBytes() const
{
    QByteArray out;
    const auto line = [&out](const QByteArray& l) { out += l + "\r\n"; };
    line(QByteArray(1, '\x01'));
    line("A\tLPIS");
    if (!lastDefinitionsFile.isEmpty())
        line("P\t" + lastDefinitionsFile.toUtf8());
    if (!lastSheetFile.isEmpty())
        line("E\t" + lastSheetFile.toUtf8());
    for (const auto& d : m_items) {
        // "&" is written as a reference too, so a title that itself holds one reads back as written.
        QByteArray title;
        WideSLUnit::encodeAmpRefs(title, d.titleText);
        line("C\t" + QByteArray::number(d.area) + '\t' + QByteArray::number(d.index) + '\t' + title + '\t' +
             QByteArray::number(d.dataCol) + '\t' + QByteArray::number(d.dataRow) + '\t' +
             QByteArray::number(d.titleCol) + '\t' + QByteArray::number(d.titleRow));
    }
    return out;
}

// The method is const, so the modified flag stays as it was after a successful save.
bool TIndiDefList::saveToFile(const QString& fileName) const
{
    if (fileName.isEmpty())
        return false;
    // The settings live in the shared data folder: a link planted under the name is refused, not written through.
    return FileCtrl2::writeFileAtomic(fileName, toBytes()) == rOk;
}

// ---------------------------------------------------------------- operations on the saved list

namespace ImportPlanDefUnit {

QString getText(int number)
{
    // The list is built on the first call and kept for the rest of the run; later calls only look
    // up the number.
    static const TMLStringList* list = [] {
        TMLStringList* l = LngUnit::newMLStringList(langGerman);
        const auto add = [l](int n, const char* text) { LngUnit::mlAddString(l, QString::fromUtf8(text), n); };
        add(0, "ImportPlanDefUnit");
        add(1, "Bitte wählen Sie für welche Daten die Definition gilt");
        add(2, "manuelle Definition: Daten");
        add(3, "manuelle Definition: Überschrift");
        return l;
    }();
    return LngUnit::mlStringById(list, number).text;
}

TIndiDefList* savedDefinitions()
{
    return savedSlot().get();
}

// Unlike savedDefinitions this never yields null. An existing list is returned with its content
// untouched.
TIndiDefList& ensureSavedDefinitions()
{
    if (!savedSlot())
        savedSlot() = std::make_unique<TIndiDefList>();
    return *savedSlot();
}

void freeSavedDefinitions()
{
    savedSlot().reset();
}

namespace {

// Keeps one record per area and index, so a title and a data cell defined one after the other end
// up in the same record. The returned reference points into the list's vector and is valid only
// until the next append or removal.
TIndiDefRec& findOrAppend(TIndiDefList& list, int area, int index)
{
    for (int i = 0; i < list.count(); ++i)
        if (list.at(i).area == area && list.at(i).index == index)
            return list.at(i);
    TIndiDefRec d;
    d.area = static_cast<uint8_t>(area);
    d.index = index;
    list.append(d);
    return list.at(list.count() - 1);
}

} // namespace

// A cell text that is empty after trimming changes nothing. Otherwise an earlier title of the same
// kind is overwritten, so the title moves to the new cell while the data position stays.
void defineTitle(int area, int index, const QString& cellText, int col, int row)
{
    TIndiDefList* list = savedDefinitions();
    const QString text = BasicsUnit::trimBlanks(cellText);
    if (!list || text.isEmpty())
        return;
    TIndiDefRec& d = findOrAppend(*list, area, index);
    d.titleText = text;
    d.titleCol = col;
    d.titleRow = row;
    list->modified = true;
}

// Does nothing without a saved list. Only the data half of the record is replaced; its title text
// and title position remain.
void defineData(int area, int index, int col, int row)
{
    TIndiDefList* list = savedDefinitions();
    if (!list)
        return;
    TIndiDefRec& d = findOrAppend(*list, area, index);
    d.dataCol = col;
    d.dataRow = row;
    list->modified = true;
}

void removeDefinitionsAtCell(int col, int row)
{
    TIndiDefList* list = savedDefinitions();
    if (!list)
        return;
    // Runs backwards because removeAt shifts the later records down, and those have been visited
    // already.
    for (int i = list->count() - 1; i >= 0; --i) {
        TIndiDefRec& d = list->at(i);
        bool changed = false;
        if (d.dataCol == col && d.dataRow == row) {
            d.dataCol = d.dataRow = -1;
            changed = true;
        }
        if (d.titleCol == col && d.titleRow == row) {
            d.titleCol = d.titleRow = -1;
            d.titleText.clear();
            changed = true;
        }
        if (!changed)
            continue;
        list->modified = true;
        // A record goes only when both halves are gone. Example: title at column 3, row 1 and data
        // at column 3, row 2. Clearing row 2 keeps the record for its title; clearing row 1
        // afterwards removes it. After removeAt the reference d must not be used.
        if (d.titleText.isEmpty() && d.dataCol < 0)
            list->removeAt(i);
    }
}

// The form is created on first use and then reused, so its radio choice carries over from one cell
// to the next.
TImportPlanDefForm* defForm()
{
    if (!formSlot())
        formSlot() = new TImportPlanDefForm(UnitMorvek100Win::mainForm());
    return formSlot();
}

void freeDefForm()
{
    // The kept pointer clears itself on deletion, and deleting a null pointer does nothing, so
    // repeated calls do no harm.
    delete formSlot().data();
}

} // namespace ImportPlanDefUnit

// ---------------------------------------------------------------- the dialog

TImportPlanDefForm::TImportPlanDefForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportPlanDefForm"));
    setWindowTitle(de("Tabellenbereich definieren"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(de("Die aktuelle Zelle ist/enthält ..."), this), 0, 0, 1, 2);
    TitleRadio = new QRadioButton(de("die Überschrift ..."), this);
    TitleRadio->setObjectName(QStringLiteral("TitleRadio"));
    TitleRadio->setChecked(true);
    DataRadio = new QRadioButton(de("die erste Daten-Zelle ..."), this);
    DataRadio->setObjectName(QStringLiteral("DataRadio"));
    NothingRadio = new QRadioButton(de("nichts wichtiges"), this);
    NothingRadio->setObjectName(QStringLiteral("NothingRadio"));
    layout->addWidget(TitleRadio, 1, 0, 1, 2);
    layout->addWidget(DataRadio, 2, 0, 1, 2);
    layout->addWidget(NothingRadio, 3, 0, 1, 2);
    layout->addWidget(new QLabel(de("für ..."), this), 4, 0, 1, 2);
    Box1 = new QListWidget(this);
    Box1->setObjectName(QStringLiteral("Box1"));
    Box2 = new QListWidget(this);
    Box2->setObjectName(QStringLiteral("Box2"));
    layout->addWidget(Box1, 5, 0);
    layout->addWidget(Box2, 5, 1, Qt::AlignTop);
    // All 18 kinds visible without scrolling.
    Box1->setMinimumHeight(Box1->fontMetrics().height() * 18 + 2 * Box1->frameWidth() + 8);
    Box2->setMinimumWidth(220);
    Box1->setMinimumWidth(240);
    OkBtn = new QPushButton(de("Übernehmen"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    EscBtn = new QPushButton(QStringLiteral("\u2715"), this);
    EscBtn->setObjectName(QStringLiteral("EscBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(EscBtn);
    layout->addLayout(buttons, 6, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    // The layout holds the dialog at its size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The two lists act as one choice: a click in one drops the selection in the other, since a
    // definition belongs to exactly one area.
    connect(Box1, &QListWidget::itemClicked, this, [this] {
        Box2->clearSelection();
        Box2->setCurrentRow(-1);
    });
    connect(Box2, &QListWidget::itemClicked, this, [this] {
        Box1->clearSelection();
        Box1->setCurrentRow(-1);
    });
    for (QRadioButton* r : {TitleRadio, DataRadio, NothingRadio})
        connect(r, &QRadioButton::clicked, this, &TImportPlanDefForm::RadioClick);
    connect(OkBtn, &QPushButton::clicked, this, &TImportPlanDefForm::OkBtnClick);
    connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TImportPlanDefForm::refill()
{
    Box1->clear();
    Box2->clear();
    for (int k = 0; k < PlanKinds::Count; ++k) {
        auto* item = new QListWidgetItem(PlanKinds::caption(k));
        // Each item carries its index within its own area, not the kind number. Kind 19 goes into
        // Box2 with index 1, which is the form defineTitle and defineData expect. The list box
        // takes ownership of the item.
        item->setData(Qt::UserRole, PlanKinds::indexOf(k));
        (PlanKinds::areaOf(k) == 1 ? Box1 : Box2)->addItem(item);
    }
    Box1->setCurrentRow(-1);
    Box2->setCurrentRow(-1);
    Box1->clearSelection();
    Box2->clearSelection();
}

// The saved list has to exist before OK is pressed, because the define functions return without
// effect when it is null. The cell is made the grid's current one, since OkBtnClick reads the
// position back from there.
void TImportPlanDefForm::prepare(TStringGrid* grid, int col, int row)
{
    ImportPlanDefUnit::ensureSavedDefinitions();
    m_grid = grid;
    if (grid) {
        grid->setCol(col);
        grid->setRow(row);
    }
    refill();
    // Called by hand because the radio buttons report only clicks. The choice left from the
    // previous use must set the colours of the lists again.
    RadioClick();
}

bool TImportPlanDefForm::editCell(TStringGrid* grid, int col, int row)
{
    prepare(grid, col, row);
    // The size has to be settled before the position is worked out from it.
    adjustSize();
    // Centred on the window it was called from (the main window hides behind the import), kept on the screen.
    QWidget* over = grid ? grid->window() : UnitMorvek100Win::mainForm();
    if (over) {
        const QRect screen = over->screen()->availableGeometry();
        QRect r(QPoint(), size());
        r.moveCenter(over->geometry().center());
        // std::clamp needs its upper bound not to be below the lower one, hence the std::max. With
        // a screen from 0 to 1919, a width of 500 allows a left edge of 0 to 1419. A width of 2000
        // would give -81, so the bound becomes 0 and the left edge stays visible.
        r.moveLeft(std::clamp(r.left(), screen.left(), std::max(screen.left(), screen.right() - r.width())));
        r.moveTop(std::clamp(r.top(), screen.top(), std::max(screen.top(), screen.bottom() - r.height())));
        move(r.topLeft());
    }
    return exec() == QDialog::Accepted;
}

// With "nichts wichtiges" chosen, no kind applies, so both selections are dropped and the lists
// take the window colour. They are not disabled, but OkBtnClick tests this radio button before it
// looks at the lists.
void TImportPlanDefForm::RadioClick()
{
    const bool nothing = NothingRadio->isChecked();
    for (QListWidget* box : {Box1, Box2}) {
        if (nothing) {
            box->clearSelection();
            box->setCurrentRow(-1);
        }
        box->setBackgroundRole(nothing ? QPalette::Window : QPalette::Base);
        box->viewport()->setBackgroundRole(nothing ? QPalette::Window : QPalette::Base);
        box->viewport()->update();
    }
}

void TImportPlanDefForm::OkBtnClick()
{
    const int col = m_grid ? m_grid->col() : -1;
    const int row = m_grid ? m_grid->row() : -1;
    if (NothingRadio->isChecked()) {
        ImportPlanDefUnit::removeDefinitionsAtCell(col, row);
        accept();
        return;
    }
    int area = 0, index = -1;
    if (QListWidgetItem* item = Box1->selectedItems().value(0)) {
        area = 1;
        index = item->data(Qt::UserRole).toInt();
    } else if (QListWidgetItem* item2 = Box2->selectedItems().value(0)) {
        area = 2;
        index = item2->data(Qt::UserRole).toInt();
    }
    if (area == 0) {
        // Without a selected kind the dialog stays open, and the cell's existing definitions are
        // still untouched at this point.
        MsgDlgUnit::showError(ImportPlanDefUnit::getText(1));
        return;
    }
    // The old meanings are removed first, so that a cell redefined from one kind to another does
    // not keep both. This must come before the define call, which would otherwise have its new
    // entry cleared again.
    ImportPlanDefUnit::removeDefinitionsAtCell(col, row);
    if (TitleRadio->isChecked())
        ImportPlanDefUnit::defineTitle(area, index, m_grid ? m_grid->cell(col, row) : QString(), col, row);
    else
        ImportPlanDefUnit::defineData(area, index, col, row);
    accept();
}
