/*
 * Loads, checks and stores the names of the numbered locking systems and runs the dialog that
 * edits them. The dialog keeps the table it was filled with, and a save lays the user's changes
 * over the freshly loaded stored names, checks the result and writes it through the global name
 * table. That global table is the shared state: it is loaded before it is compared and put back
 * when writing fails. The merged table then returns to the fields, so the user sees what was
 * checked. Tables count from 1, and slot 0 is passed over throughout.
 */
#include "tools/SystemNames.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "tools/ToolsUi.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

using ToolsUi::german;
using ToolsUi::named;

namespace KeySystemsFormUnit {

namespace {

// Shifts a to z by 32 and leaves other letters alone, so "Büro" becomes "BüRO". Names that differ
// just in the case of an umlaut therefore count as different.
QString asciiUpper(const QString& text)
{
    QString upper = text;
    for (QChar& c : upper)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return upper;
}

} // namespace

TNameTable currentNames()
{
    TNameTable names;
    for (int n = 1; n <= SystemCount; ++n)
        names[static_cast<size_t>(n)] = UnitMorvek100::LockingSystemNames[static_cast<size_t>(n)];
    return names;
}

// Works in two passes: emptied names of systems in use are put back first, then equal names are
// searched, so a name put back takes part in the search. The table is changed in place even when
// the check fails.
TNamesCheck checkNames(TNameTable& names, const TNameTable& previous)
{
    TNamesCheck check;
    for (int n = 1; n <= SystemCount; ++n) {
        QString& name = names[static_cast<size_t>(n)];
        name = BasicsUnit::trimBlanks(name);
        const QString& old = previous[static_cast<size_t>(n)];
        // The store keeps one index of the systems in use, so this stays one pass over the records.
        if (name.isEmpty() && !old.isEmpty() && UnitMorvek100::isLockingSystemUsed(n, nullptr)) {
            name = old;
            check.restored.append(n);
            MsgDlgUnit::showInfo(LngUnit::withLineBreaks(
                                     german("Schließanlage %1 wird noch verwendet#13#und muss einen Namen behalten."),
                                     LngUnit::LineBreak::Lf)
                                     .replace(QStringLiteral("%1"), old));
        }
    }
    // The first pair by its first name's position, as a scan from the top would find it, in one pass.
    QHash<QString, std::pair<int, int>> places;
    // For each upper-cased name the pair holds its first two positions. Zero can mean "not seen
    // yet" because the numbers start at 1; a name at 3, 7 and 9 gives (3, 7), and the third place
    // is ignored.
    for (int j = 1; j <= SystemCount; ++j) {
        const QString& name = names[static_cast<size_t>(j)];
        if (name.isEmpty())
            continue;
        auto& place = places[asciiUpper(name)];
        if (place.first == 0)
            place.first = j;
        else if (place.second == 0)
            place.second = j;
    }
    // A QHash has no useful order, so the pair with the lowest first position is picked: of (5, 6)
    // and (2, 9) it is (2, 9), whichever comes up first.
    std::pair<int, int> pair{0, 0};
    for (const auto& place : std::as_const(places))
        if (place.second != 0 && (pair.first == 0 || place.first < pair.first))
            pair = place;
    if (pair.first != 0) {
        check.ok = false;
        check.duplicateText = german("Ein Name wird doppelt verwendet. Bitte ändern.") + QLatin1Char('\n') +
                              names[static_cast<size_t>(pair.second)] + QLatin1Char('\n') +
                              QString::number(pair.first) + QStringLiteral(" + ") + QString::number(pair.second);
        MsgDlgUnit::showWarning(check.duplicateText);
    }
    return check;
}

// A three-way merge of what the window showed, what the user typed and what is stored now. When
// the right or the write access is missing it returns before touching edited; from the merge on,
// edited holds the merged table whatever the outcome.
TNamesSave saveNames(TNameTable& edited, const TNameTable& shown)
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditSystems))
        return nsDenied;
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db) {
        UnitMorvek100Win::showCannotOpenDatabaseMessage();
        return nsBlocked;
    }
    TWriteAccess access(*db, UserCanEditSystems);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return nsBlocked;
    // The comparison below needs the names as stored now, so they are loaded after write access is
    // held and the reload has succeeded.
    UnitMorvek100::loadLockingSystemNames();
    const TNameTable stored = currentNames();
    TNameTable merged = stored;
    // A changed field wins over the store, an untouched one yields to it. Shown "A", typed "B",
    // stored meanwhile "C" gives "B"; shown and typed "A", stored "C" gives "C". Blanks at the
    // ends alone are no change.
    for (int n = 1; n <= SystemCount; ++n)
        if (BasicsUnit::trimBlanks(edited[static_cast<size_t>(n)]) !=
            BasicsUnit::trimBlanks(shown[static_cast<size_t>(n)]))
            merged[static_cast<size_t>(n)] = edited[static_cast<size_t>(n)];
    // Checking the merged table against the stored one also finds a typed name that equals one
    // saved by somebody else meanwhile. A name put back is the stored one, not the one the window
    // showed.
    const TNamesCheck check = checkNames(merged, stored);
    edited = merged;
    if (!check.ok)
        return nsDuplicate;
    const TNameTable before = stored;
    // The save call takes no table, so the new names have to be in the global one before it runs.
    for (int n = 1; n <= SystemCount; ++n)
        UnitMorvek100::LockingSystemNames[static_cast<size_t>(n)] = merged[static_cast<size_t>(n)];
    TUpdateBracket bracket(*db);
    const bool written = UnitMorvek100::saveLockingSystemNames();
    // close() stands first so that it runs even when writing failed; the other order would skip it
    // through the short circuit.
    if (!bracket.close() || !written) {
        // Without this the program would go on showing names that the store does not have.
        for (int n = 1; n <= SystemCount; ++n)
            UnitMorvek100::LockingSystemNames[static_cast<size_t>(n)] = before[static_cast<size_t>(n)];
        return nsNotSaved;
    }
    access.release();
    UnitMorvek100::loadLockingSystemNames();
    UnitMorvek100Win::refreshAllPages(false);
    return nsSaved;
}

// Fills the table in place and stops at the first line without a free field; lines placed before
// it stay in the table.
bool importLines(TNameTable& names, const QString& text, QString& error)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        error = UnitMorvek100::getText(150);
        return false;
    }
    // The pair \r\n comes first in the pattern so that it counts as one line break.
    for (const QString& raw : trimmed.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QString line = raw.trimmed();
        // The comparison is exact, so "nord" is still placed beside "Nord" and is reported as a
        // duplicate when saving. Lines placed earlier are searched too, so a line repeated in the
        // text lands once.
        if (line.isEmpty() || std::find(names.begin() + 1, names.end(), line) != names.end())
            continue;
        const auto free = std::find_if(names.begin() + 1, names.end(),
                                       [](const QString& name) { return !BasicsUnit::isNotBlank(name); });
        if (free == names.end()) {
            error = QStringLiteral("Cannot add \"%1\" (and the following)").arg(line);
            return false;
        }
        *free = line;
    }
    return true;
}

bool offersKeySystemsWindow()
{
    // Its save asks the right again; a user with hidden systems is refused, as the list would show them.
    return UserAuthUnit::CurrentUserAuth().hiddenLockingSystems.isEmpty();
}

bool showKeySystemsWindow()
{
    UnitMorvek100Win::reloadDBIfChanged();
    if (!UserAuthUnit::CurrentUserAuth().hiddenLockingSystems.isEmpty()) {
        MsgDlgUnit::showError(UnitMorvek100::getText(145));
        return false;
    }
    // The answer decides nothing here: the window opens either way, and loadNames sets the fields
    // read-only by its own query of the right.
    UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditSystems);
    TKeySystemsForm* form = BasicsWinUnit::ensureKeptWindow<TKeySystemsForm>(UnitMorvek100Win::mainForm());
    form->retranslate();
    form->loadNames();
    return form->exec() == QDialog::Accepted;
}

} // namespace KeySystemsFormUnit

TKeySystemsForm::TKeySystemsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("KeySystemsForm"));
    ScrollBox = named(new QScrollArea(this), "ScrollBox");
    auto* inner = new QWidget;
    auto* grid = new QGridLayout(inner);
    grid->setVerticalSpacing(4);
    for (int n = 1; n <= KeySystemsFormUnit::SystemCount; ++n) {
        auto* label = new QLabel(QString::number(n) + QLatin1Char('.'), inner);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* edit = new QLineEdit(inner);
        edit->setObjectName(QStringLiteral("SystemEd%1").arg(n));
        edit->setProperty("tag", n);
        edit->setMinimumWidth(220);
        label->setBuddy(edit);
        grid->addWidget(label, n - 1, 0);
        grid->addWidget(edit, n - 1, 1);
        Edits[static_cast<size_t>(n)] = edit;
        // setText fires this signal too, so m_loading keeps a programmed fill from enabling the
        // button. SaveBtn is made after this loop, so no field may receive text before then.
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_loading)
                SaveBtn->setEnabled(m_edits);
        });
    }
    grid->setColumnStretch(1, 1);
    ScrollBox->setWidget(inner);
    ScrollBox->setWidgetResizable(true);
    ImportBtn = named(new QPushButton(this), "ImportClipboard1");
    SaveBtn = named(new QPushButton(this), "SaveBtn");
    CancelBtn = named(new QPushButton(this), "CancelBtn");
    SaveBtn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ImportBtn);
    buttons->addStretch(1);
    buttons->addWidget(SaveBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ScrollBox, 1);
    layout->addLayout(buttons);
    resize(420, 560);
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ImportBtn, &QPushButton::clicked, this, [this] { ImportClipboard1Click(); });
    retranslate();
}

void TKeySystemsForm::retranslate()
{
    setWindowTitle(german(" Schließanlagen"));
    ImportBtn->setText(german("aus Zwischenablage importieren"));
    SaveBtn->setText(german("OK"));
    CancelBtn->setText(german("Abbrechen"));
}

void TKeySystemsForm::setNames(const KeySystemsFormUnit::TNameTable& names)
{
    for (int n = 1; n <= KeySystemsFormUnit::SystemCount; ++n)
        Edits[static_cast<size_t>(n)]->setText(names[static_cast<size_t>(n)]);
}

// Keeps the loaded table in m_shown as the base against which saveNames recognises the user's
// changes. It has to run before each showing, or names changed since would look like edits.
void TKeySystemsForm::loadNames()
{
    m_loading = true;
    m_shown = KeySystemsFormUnit::currentNames();
    setNames(m_shown);
    m_loading = false;
    SaveBtn->setEnabled(false);
    // The names are saved under the right to edit the locking systems: without it nothing can be typed or
    // imported that its save would refuse.
    m_edits = UserAuthUnit::CurrentUserAuth().offersFor(UserCanEditSystems, 0);
    for (int n = 1; n <= KeySystemsFormUnit::SystemCount; ++n)
        Edits[static_cast<size_t>(n)]->setReadOnly(!m_edits);
    ImportBtn->setEnabled(m_edits);
}

KeySystemsFormUnit::TNameTable TKeySystemsForm::editedNames() const
{
    KeySystemsFormUnit::TNameTable names;
    for (int n = 1; n <= KeySystemsFormUnit::SystemCount; ++n)
        names[static_cast<size_t>(n)] = Edits[static_cast<size_t>(n)]->text();
    return names;
}

void TKeySystemsForm::SaveBtnClick()
{
    // Off during the save. After a denial it stays off with the typed text untouched, until a
    // further edit switches it on.
    SaveBtn->setEnabled(false);
    KeySystemsFormUnit::TNameTable names = editedNames();
    m_lastSave = KeySystemsFormUnit::saveNames(names, m_shown);
    if (m_lastSave == KeySystemsFormUnit::nsDenied)
        return;
    // The fields take the merged table, which makes names saved by others and names put back
    // visible.
    m_loading = true;
    setNames(names);
    m_loading = false;
    if (m_lastSave == KeySystemsFormUnit::nsSaved) {
        accept();
        return;
    }
    // After a duplicate, a blocked or a failed save the window stays open and the user can try
    // again.
    SaveBtn->setEnabled(m_edits);
}

void TKeySystemsForm::ImportClipboard1Click()
{
    // Imported names are there to be saved, under the right the save asks.
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditSystems))
        return;
    // Starts from the fields rather than the stored names, so text typed but not yet saved counts
    // as taken. Fields changed below fire textChanged with m_loading off, which enables the save
    // button.
    KeySystemsFormUnit::TNameTable names = editedNames();
    QString error;
    const bool ok = KeySystemsFormUnit::importLines(names, QApplication::clipboard()->text(), error);
    // Lines placed before a refusal stay in their fields.
    for (int n = 1; n <= KeySystemsFormUnit::SystemCount; ++n)
        if (Edits[static_cast<size_t>(n)]->text() != names[static_cast<size_t>(n)])
            Edits[static_cast<size_t>(n)]->setText(names[static_cast<size_t>(n)]);
    if (!ok)
        MsgDlgUnit::showError(error);
}
