/*
 * Searches the main database for a text and lists the hits in a modal window. A click on the
 * search button writes the two check boxes to the shared search options, prepares the term with
 * them, reloads the database and calls search, which tests the collected fields of each record
 * with matchText. The options must be set before the search, since matchText reads them from the
 * shared object. Result i stands in grid row i + 1, below the title row, and both the selection
 * and the returned record rely on that offset. The window is kept between runs, along with its
 * last results.
 */
#include "views/FindWindowUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/MessagePump.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "views/ViewsReportUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ViewsReportUi;

namespace SeekUnit {

namespace {

const QString& separators()
{
    static const QString chars = QStringLiteral("'+,-./:;\\|~");
    return chars;
}

// Drops blanks, separators or both, depending on the options; with both set, "A-12 b" becomes
// "A12b". Tabs and other white space stay, as only the plain blank is compared.
QString strip(const QString& text, const TSearchOptions& options)
{
    if (!options.ignoreBlanks && !options.ignoreSeparators)
        return text;
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (options.ignoreBlanks && c == QLatin1Char(' '))
            continue;
        if (options.ignoreSeparators && separators().contains(c))
            continue;
        result += c;
    }
    return result;
}

// A search text: every non-empty field followed by the field separator.
class TSearchText
{
public:
    // The separator after each field keeps a term from matching across two fields: "AB" followed
    // by "CD" is not found by "BC". Empty fields add nothing, not even a separator.
    TSearchText& operator<<(const QString& field)
    {
        if (!field.isEmpty())
            m_text += field + FieldSeparator;
        return *this;
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

QString field(TMiniDB& db, int64_t id, const char* key)
{
    return QString::fromUtf8(db.peekValue(id, QByteArray(key)));
}

// Cuts the text to 40 characters. Where search builds its text from this value, characters beyond
// the 40th are not searched through it.
QString display(const TMiniDB& db, int64_t id, bool onlyActive)
{
    return QString::fromUtf8(db.getCachedDisplayText(id, onlyActive)).left(40);
}

} // namespace

// Only 1 and 3 have a text here; 2 and numbers out of range give an empty string. The caption of
// the middle column comes from UnitMorvek100::getText instead.
QString getText(int number)
{
    static const char* const Texts[] = {nullptr, "Typ", nullptr, "Fundstelle"};
    if (number < 1 || number > 3 || !Texts[number])
        return {};
    return LngUnit::translateGerman(Texts[number]);
}

TSearchOptions& searchOptions()
{
    static TSearchOptions options;
    return options;
}

// The result is upper case and stripped, the form matchText expects. It can be empty although
// something was typed, for instance "-" with separators ignored; search then returns no rows.
QString prepareTerm(const QString& term, const TSearchOptions& options)
{
    return strip(term, options).toUpper();
}

// The term must come from prepareTerm. The text is first searched as it stands and is stripped
// only if that fails and an option is set: with separators ignored, "A-1" becomes the term "A1",
// which hits "A1" directly and "A-1" on the second attempt. The snippet is cleared first, so it is
// empty whenever the result is false.
bool matchText(QString& snippet, const QString& term, const QString& text)
{
    snippet.clear();
    if (term.isEmpty())
        return false;
    QString source = text.toUpper();
    qsizetype p = source.indexOf(term);
    if (p < 0) {
        const TSearchOptions& options = searchOptions();
        if (!options.ignoreBlanks && !options.ignoreSeparators)
            return false;
        source = strip(text, options).toUpper();
        p = source.indexOf(term);
        if (p < 0)
            return false;
    }
    // Takes up to 15 characters before the hit, and a length of the term plus 30. A 5-character
    // term at position 20 gives 35 characters from position 5; at position 3 the cut starts at 0
    // and up to 27 characters follow the hit.
    snippet = source.mid(std::max<qsizetype>(0, p - 15), term.size() + 30);
    // Character 30 in the joined text would not read well in the grid, so it is shown as a blank.
    snippet.replace(QChar(30), QLatin1Char(' '));
    return true;
}

// Rows come in a fixed order: buildings, doors, cylinders, keys with bunches, persons, document
// numbers, then other holder entries. A record gives at most one row in its class section, however
// many of its fields match. The term must already be prepared; an empty one or a missing database
// gives no rows.
std::vector<TFindRow> search(const QString& term)
{
    std::vector<TFindRow> rows;
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || term.isEmpty())
        return rows;
    // Holder and document stay 0 and empty for hits that stand for a record alone.
    const auto add = [&](const QString& type, const QString& name, const QString& found, int64_t id, int64_t holder = 0,
                         const QString& document = {}) {
        rows.push_back(
            {type, BasicsUnit::withLeadingBlank(name), BasicsUnit::withLeadingBlank(found), {id, holder, document}});
    };
    const auto ids = [&](int recordClass) {
        TItemList list;
        UnitMorvek100Win::getListedIdsOfClass(*db, recordClass, list);
        return list;
    };
    QString snippet;

    const QString buildingType = QLatin1Char(' ') + UnitMorvek100::getBuildingCaption().text;
    const TItemList buildings = ids(RecordClass::Building);
    for (int64_t id : buildings.ids()) {
        const QString name = display(*db, id, true);
        if (name.isEmpty())
            continue;
        if (matchText(snippet, term,
                      (TSearchText() << name << field(*db, id, "Adr") << UnitMorvek100::getRemarkText(id)).text()))
            add(buildingType, name, snippet, id);
    }
    const QString doorType = QLatin1Char(' ') + UnitMorvek100::getText(3);
    const TItemList doors = ids(RecordClass::Door);
    for (int64_t id : doors.ids()) {
        TSearchText text;
        for (const char* key : {"n", "flr", "romn", "rom", "cyl", "len", "pos"})
            text << field(*db, id, key);
        text << UnitMorvek100::getRemarkText(id);
        if (matchText(snippet, term, text.text()))
            add(doorType, field(*db, id, "n"), snippet, id);
    }
    const QString cylinderType = QLatin1Char(' ') + UnitMorvek100::getCylinderCaption().text;
    const TItemList cylinders = ids(RecordClass::Cylinder);
    for (int64_t id : cylinders.ids()) {
        // Both name parts are joined with a blank for searching, so "12" and "3" are found by "12
        // 3", while the grid shows only the first part.
        QString name = field(*db, id, "n");
        if (const QString second = field(*db, id, "n2"); !second.isEmpty())
            name += QLatin1Char(' ') + second;
        TSearchText text;
        text << name << field(*db, id, "pos") << field(*db, id, "len") << field(*db, id, "k603")
             << UnitMorvek100::getRemarkText(id);
        if (matchText(snippet, term, text.text()))
            add(cylinderType, field(*db, id, "n"), snippet, id);
    }
    const QString keyType = QLatin1Char(' ') + UnitMorvek100::getKeyCaption().text;
    // Bunches are appended to the keys and go through the same loop, so they appear under the key
    // caption too.
    TItemList keysAndBunches = ids(RecordClass::Key);
    const TItemList bunches = ids(RecordClass::Bunch);
    keysAndBunches.addList(&bunches);
    for (int64_t id : keysAndBunches.ids()) {
        const QString name = display(*db, id, true);
        TSearchText text;
        text << name << UnitMorvek100::getKeyTypeShortName(db, id) << UnitMorvek100::getRemarkText(id);
        if (matchText(snippet, term, text.text()))
            add(keyType, name, snippet, id);
    }
    const QString personType = QLatin1Char(' ') + UnitMorvek100::getClassCaption(db, RecordClass::Person, false).text;
    const TItemList persons = ids(RecordClass::Person);
    for (int64_t id : persons.ids()) {
        const QString name = field(*db, id, "n");
        if (name.isEmpty())
            continue;
        TSearchText text;
        text << name;
        for (const char* key : {"Abt", "Nr", "Firm", "Room", "Adr", "Tel", "eMail"})
            text << field(*db, id, key);
        text << UnitMorvek100::getRemarkText(id);
        if (matchText(snippet, term, text.text()))
            add(personType, name, snippet, id);
    }

    // The holder lists of the keys are read once for both holder searches; the document numbers come first.
    const QString entryType = QLatin1Char(' ') + LngUnit::lngTextById(6);
    // Collected apart and appended after the loop, so that the document number hits of all keys
    // stand before them.
    std::vector<TFindRow> entryRows;
    const TItemList keys = ids(RecordClass::Key);
    for (int64_t key : keys.ids()) {
        const auto owners = HolderUnit::loadOwnerList(key, 0, true);
        if (!owners)
            continue;
        // Each key yields at most one document hit and one entry hit; the loop over its holders
        // ends early once both are found. Holders hidden from the user count for neither.
        bool documentFound = false, entryFound = false;
        for (int32_t i = 0; i < owners->count() && !(documentFound && entryFound); ++i) {
            const TOwnerInfo* entry = owners->at(i);
            if (UnitMorvek100::isHiddenFromUser(entry->holderId))
                continue;
            // Document numbers compare without regard to case, as the term does.
            if (!documentFound && !entry->documentNumber.isEmpty() && entry->documentNumber.toUpper() == term) {
                documentFound = true;
                add(entryType, display(*db, entry->holderId, false), entry->documentNumber, entry->holderId);
            }
            if (!entryFound) {
                TSearchText text;
                text << entry->copyId << BasicsUnit::trimBlanks(entry->remark);
                if (matchText(snippet, term, text.text())) {
                    entryFound = true;
                    // This row leads to the key and carries the holder and document number along,
                    // so the caller can tell which entry was meant.
                    entryRows.push_back({entryType,
                                         BasicsUnit::withLeadingBlank(display(*db, key, false)),
                                         BasicsUnit::withLeadingBlank(snippet),
                                         {key, entry->holderId, entry->documentNumber}});
                }
            }
        }
    }
    for (TFindRow& row : entryRows)
        rows.push_back(std::move(row));
    return rows;
}

} // namespace SeekUnit

using namespace SeekUnit;

// The modal results are 1 for showing the chosen record and 2 for cancel; showFindWindow hands out
// a record only for 1.
TFindForm::TFindForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FindForm"));
    setWindowFont(this);
    auto* layout = new QVBoxLayout(this);
    HeadPanel = named(new QWidget(this), "HeadPanel");
    auto* head = new QVBoxLayout(HeadPanel);
    head->setContentsMargins(0, 0, 0, 0);
    auto* line = new QHBoxLayout;
    SeekLabel = named(new QLabel(HeadPanel), "SeekLabel");
    SeekCombo = named(new QComboBox(HeadPanel), "SeekCombo");
    SeekCombo->setEditable(true);
    SeekCombo->setInsertPolicy(QComboBox::NoInsert);
    SeekCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    SeekLabel->setBuddy(SeekCombo);
    SeekBtn = named(new QPushButton(HeadPanel), "SeekBtn");
    SeekBtn->setEnabled(false);
    CancelBtn = named(new QPushButton(HeadPanel), "CancelBtn");
    line->addWidget(SeekLabel);
    line->addWidget(SeekCombo, 1);
    line->addWidget(SeekBtn);
    line->addWidget(CancelBtn);
    head->addLayout(line);
    auto* checks = new QHBoxLayout;
    BlanksCheck = named(new QCheckBox(HeadPanel), "BlanksCheck");
    SeparatorsCheck = named(new QCheckBox(HeadPanel), "SeparatorsCheck");
    checks->addWidget(BlanksCheck);
    checks->addWidget(SeparatorsCheck);
    checks->addStretch(1);
    head->addLayout(checks);
    layout->addWidget(HeadPanel);

    Grid = named(new TStringGrid(this), "Grid");
    Grid->setColCount(3);
    Grid->setFixedCols(0);
    Grid->setFixedRows(1);
    Grid->setRowCount(2);
    Grid->setColWidth(0, 84);
    Grid->setColWidth(1, 209);
    Grid->setColWidth(2, 84);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(Grid, 1);

    auto* foot = new QHBoxLayout;
    ShowBtn = named(new QPushButton(this), "ShowBtn");
    ShowBtn->setEnabled(false);
    foot->addStretch(1);
    foot->addWidget(ShowBtn);
    layout->addLayout(foot);

    connect(SeekBtn, &QPushButton::clicked, this, &TFindForm::SeekBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(ShowBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(SeekCombo, &QComboBox::editTextChanged, this,
            [this](const QString& text) { SeekBtn->setEnabled(!text.trimmed().isEmpty()); });
    connect(Grid, &TStringGrid::mouseUp, this, [this] { GridClick(); });
    // GridClick brings the button state up to date for the clicked row first; the button then
    // decides whether the double click closes the window.
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] {
        GridClick();
        if (ShowBtn->isEnabled())
            done(1);
    });
    SeekCombo->lineEdit()->installEventFilter(this);
    clearGrid();
    retranslate();
    resize(640, 480);
}

void TFindForm::retranslate()
{
    setWindowTitle(german(" Erweiterte Suche  [Strg+F]"));
    SeekLabel->setText(german("Suchbegriff"));
    SeekBtn->setText(german("Suchen"));
    CancelBtn->setText(german("Abbrechen"));
    BlanksCheck->setText(german("Leerzeichen ignorieren"));
    SeparatorsCheck->setText(german("Trennzeichen ignorieren"));
    ShowBtn->setText(german("anzeigen"));
    Grid->setCell(0, 0, QLatin1Char(' ') + getText(1));
    Grid->setCell(1, 0, QLatin1Char(' ') + UnitMorvek100::getText(2));
    Grid->setCell(2, 0, QLatin1Char(' ') + getText(3));
}

void TFindForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    minimiseProgramWith(this, event);
    QDialog::changeEvent(event);
}

// The columns are fitted here because the width of the viewport is settled only once the window is
// laid out.
void TFindForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    fitColumns();
    retranslate();
}

bool TFindForm::eventFilter(QObject* watched, QEvent* event)
{
    // "Suchen" is the default button while the search field has the focus.
    if (watched == SeekCombo->lineEdit()) {
        if (event->type() == QEvent::FocusIn)
            SeekBtn->setDefault(true);
        else if (event->type() == QEvent::FocusOut)
            SeekBtn->setDefault(false);
    }
    return QDialog::eventFilter(watched, event);
}

// The last column takes the width left over, less 26 pixels, but at least 84. With a viewport of
// 640 and the initial columns of 84 and 209 it gets 321.
void TFindForm::fitColumns()
{
    Grid->setColWidth(2, std::max(84, Grid->viewport()->width() - Grid->colWidth(0) - Grid->colWidth(1) - 26));
}

// Leaves the title row and one blank row, and drops the results together with the cells so that
// the two never disagree.
void TFindForm::clearGrid()
{
    m_results.clear();
    Grid->setRowCount(2);
    for (int c = 0; c < 3; ++c)
        Grid->setCell(c, 1, QString());
}

void TFindForm::SeekBtnClick()
{
    if (!UnitMorvek100::openMainDB()) {
        MsgDlgUnit::showError(UnitMorvek100::getText(152));
        return;
    }
    const QString typed = SeekCombo->currentText();
    if (typed.trimmed().isEmpty())
        return;
    // A term already in the list is not added again; new ones go to the top. The edit text is then
    // set again, so the field shows what was typed whatever the insertion did to it.
    if (SeekCombo->findText(typed) < 0)
        SeekCombo->insertItem(0, typed);
    SeekCombo->setEditText(typed);
    TSearchOptions& options = searchOptions();
    options.ignoreBlanks = BlanksCheck->isChecked();
    options.ignoreSeparators = SeparatorsCheck->isChecked();
    const QString term = prepareTerm(typed, options);
    // Both buttons are disabled and the old results cleared before pending messages are processed,
    // so the window repaints empty and a queued click cannot start a second search.
    SeekBtn->setEnabled(false);
    ShowBtn->setEnabled(false);
    clearGrid();
    platform::processMessagesGuarded();
    // Fetched anew rather than kept from the check above, since messages were processed in
    // between.
    if (TMiniDB* db = UnitMorvek100::openMainDB())
        db->reloadDB();
    m_results = search(term);
    Grid->beginUpdate();
    // One data row remains even without hits: 0 results give 2 rows, 7 results give 8.
    Grid->setRowCount(1 + std::max<int>(1, static_cast<int>(m_results.size())));
    for (size_t i = 0; i < m_results.size(); ++i)
        Grid->setCells(static_cast<int>(i) + 1, 0, {m_results[i].type, m_results[i].name, m_results[i].found});
    Grid->endUpdate();
    SeekCombo->lineEdit()->selectAll();
    // With hits the focus moves to the first one, ready to be shown; without any it returns to the
    // search field, whose text is selected for retyping.
    if (!m_results.empty() && !m_results.front().type.isEmpty()) {
        Grid->setRow(1);
        Grid->setFocus();
        ShowBtn->setEnabled(m_results.front().rec.recordId != 0);
    } else {
        SeekCombo->setFocus();
    }
    SeekBtn->setEnabled(true);
}

// The blank row of an empty grid lies beyond the result count, and the title row is below 1, so
// neither enables the button.
void TFindForm::GridClick()
{
    const int row = Grid->row();
    ShowBtn->setEnabled(row >= 1 && static_cast<size_t>(row) <= m_results.size() &&
                        m_results[static_cast<size_t>(row - 1)].rec.recordId != 0);
}

// Without a valid result row a default record is returned.
TFindResultRec TFindForm::chosen() const
{
    const int row = Grid->row();
    if (row >= 1 && static_cast<size_t>(row) <= m_results.size())
        return m_results[static_cast<size_t>(row - 1)].rec;
    return {};
}

namespace SeekUnit {

// With create false this only looks the window up and may return null.
TFindForm* findForm(bool create)
{
    if (!keptWindow<TFindForm>() && create)
        keptWindow<TFindForm>() = new TFindForm(UnitMorvek100Win::mainForm());
    return keptWindow<TFindForm>().data();
}

// The kept pointer is reset after the delete, so a later findForm(true) builds a new window.
// Without a window this does nothing.
void destroyFindForm()
{
    delete keptWindow<TFindForm>().data();
    keptWindow<TFindForm>() = nullptr;
}

// The result is left untouched unless the window ends with 1, so callers must check the return
// value before using it.
int showFindWindow(TFindResultRec& result)
{
    TFindForm* form = findForm(true);
    form->SeekCombo->setFocus();
    const int modalResult = form->exec();
    if (modalResult == 1)
        result = form->chosen();
    return modalResult;
}

} // namespace SeekUnit
