/*
 * Renames the records of one class in one bulk run: persons to "last name, first name", cylinders
 * and keys after their locking number, and listed records by cutting the name at a word. The
 * public rename functions differ in the ids they pass and in a callback that makes the new name;
 * renameRecords does the rest, from the pending-edit check to the save. The window asks for
 * confirmation before the three whole-class renames, passes itself as host of the wait panel and
 * closes by the returned count. The same right check decides whether the window is offered and
 * which of its buttons are enabled.
 */
#include "tools/MassRename.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Dialogs.h"
#include "shell/BasicsWinUnit.h"
#include "shell/PageServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tools/SpecialFunctionsFrame.h"
#include "tools/SpecialFunctionsInternal.h"
#include "tools/ToolsUi.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace SpecialFunctionsInternal;
using ToolsUi::german;
using ToolsUi::lngText;
using ToolsUi::named;

namespace RenameFormUnit {

namespace {

// Gives each listed record the name rename makes of its current one ('' keeps it); the count, -1 when the run
// did not take place. With a host the wait panel shows the progress and offers Cancel: a cancelled run stops
// before the next record and saves the records renamed until then, as the other bulk runs do.
int renameRecords(int recordClass, const std::vector<int64_t>& ids, bool quiet, QWidget* waitHost,
                  const std::function<QString(TMiniDB&, int64_t)>& rename)
{
    // Checked before the run begins, so a refusal here leaves nothing to undo. A quiet caller
    // skips this check.
    if (!quiet && UnitMorvek100Win::checkEditPending())
        return -1;
    TBulkRun run(UserAuthUnit::editRightOfClass(recordClass), waitHost, quiet);
    if (!run.begin())
        return -1;
    TMiniDB& db = run.db();
    int count = 0;
    bool cancelled = false;
    run.setProgressMax(static_cast<int>(ids.size()));
    for (int64_t id : ids) {
        // Asked before a record is touched, so a cancel never falls between the changes a callback
        // makes to one record and the writing of its name.
        if (!run.progress()) {
            cancelled = true;
            break;
        }
        // The ids were gathered before the run began, so each is tested again at its turn: a
        // record that is no longer active or has another class is passed over and not counted.
        if (db.classOfId(id) != recordClass || !db.isActive(id))
            continue;
        const QString name = rename(db, id);
        // An empty result means "keep the name". Such records are not counted, so the returned
        // count can be lower than the number of ids.
        if (name.isEmpty())
            continue;
        db.setValueW(id, QByteArrayLiteral("n"), name);
        ++count;
    }
    // Also reached after a cancel, which is how the records renamed so far get saved. When it
    // fails the result is -1, whatever the count had reached.
    if (!run.finish())
        return -1;
    // The window closes after a cancelled run as after a whole one: the user learns here how far it went.
    if (cancelled && !quiet)
        MsgDlgUnit::showInfo(LngUnit::textForCount(
            count,
            LngUnit::translateGerman(
                "Die Umbenennung wurde abgebrochen. %1 Datensätze wurden bis dahin umbenannt und gespeichert."),
            "Die Umbenennung wurde abgebrochen. %1 Datensatz wurde bis dahin umbenannt und gespeichert."));
    return count;
}

// Runs while the arguments of renameRecords are evaluated, so before its checks. Without a
// database the list is empty and the run has nothing to rename.
std::vector<int64_t> activeOf(int recordClass)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    return db ? activeOfClass(*db, recordClass) : std::vector<int64_t>{};
}

// The page whose listed records the name-part cut works on: a record page or the keys page.
shell::RecordPage* listingPage()
{
    // An active record page wins; the keys page counts only while its tab is the current one. On
    // other pages the result is null, which disables the name-part cut.
    if (shell::RecordPage* page = UnitMorvek100Win::getActiveRecordFrame())
        return page;
    QTabWidget* tabs = UnitMorvek100Win::pageControl();
    return tabs && tabs->currentIndex() == shell::pgKeys ? UnitMorvek100Win::getFrameOfPage(shell::pgKeys) : nullptr;
}

// Every rename of the window runs over all records of its class: it needs the edit right for all of them.
bool offersRun(int recordClass)
{
    // A class of 0 or below offers nothing. The user's rights get the denial test as a callback,
    // which hands their quiet flag on to isRunDenied.
    const TUserAuthIndex right = UserAuthUnit::editRightOfClass(recordClass);
    return recordClass > 0 && UserAuthUnit::CurrentUserAuth().offers(
                                  right, [right](bool quiet) { return SpecialDeleteUnit::isRunDenied(right, quiet); });
}

} // namespace

// Splits at the first blank, so everything after it counts as the last name: "Anna Maria Berg"
// becomes "Maria Berg, Anna". Further blanks at the split are trimmed away.
QString lastNameFirst(const QString& name)
{
    const qsizetype blank = name.indexOf(QLatin1Char(' '));
    // indexOf gives -1 without a blank and 0 for a leading one, so one comparison covers both. The
    // comma test keeps names that were already turned round as they are when the rename runs
    // again.
    if (blank < 1 || name.contains(QLatin1Char(',')))
        return {};
    return name.mid(blank + 1).trimmed() + QStringLiteral(", ") + name.left(blank);
}

QString cutAtWord(const QString& name, const QString& word)
{
    // Searching for an empty word would match at position 0, so it is treated as not found. The
    // search is case-sensitive and takes the first match: "Gate 12 old" cut at "old" gives "Gate
    // 12".
    const qsizetype at = word.isEmpty() ? -1 : name.indexOf(word);
    return at < 0 ? QString() : name.left(at).trimmed();
}

QString keyNameByLocking(const QString& name, const QString& number, int mode)
{
    // With number 12 and name "Gate", mode 1 gives "12 Gate" and mode 2 "Gate 12". Trimming
    // removes the joining blank when the name is empty. Other values, including the -1 of a combo
    // without a selection, give the number alone.
    switch (mode) {
    case 1:
        return (number + QLatin1Char(' ') + name).trimmed();
    case 2:
        return (name + QLatin1Char(' ') + number).trimmed();
    default:
        return number;
    }
}

int renamePersonsLastFirst(bool quiet, QWidget* waitHost)
{
    return renameRecords(RecordClass::Person, activeOf(RecordClass::Person), quiet, waitHost,
                         [](TMiniDB& db, int64_t id) { return lastNameFirst(field(db, id, "n")); });
}

int renameCylindersByLocking(bool quiet, QWidget* waitHost)
{
    return renameRecords(RecordClass::Cylinder, activeOf(RecordClass::Cylinder), quiet, waitHost,
                         [](TMiniDB& db, int64_t id) {
                             const QString number = field(db, id, "k603").trimmed();
                             // Without a locking number the callback stops here, before "n2" is
                             // deleted, so a record that keeps its name keeps that value too.
                             if (number.isEmpty())
                                 return QString();
                             const QString length = field(db, id, "len");
                             db.deleteValue(id, QByteArrayLiteral("n2"));
                             // Two blanks separate number and length: 12 and "30/35" give "12
                             // 30/35".
                             return length.isEmpty() ? number : number + QStringLiteral("  ") + length;
                         });
}

int renameKeysByLocking(int mode, bool quiet, QWidget* waitHost)
{
    return renameRecords(RecordClass::Key, activeOf(RecordClass::Key), quiet, waitHost,
                         [mode](TMiniDB& db, int64_t id) {
                             const QString number = field(db, id, "k603").trimmed();
                             return number.isEmpty() ? QString() : keyNameByLocking(field(db, id, "n"), number, mode);
                         });
}

int removeNamePart(const TItemList& ids, const QString& word, int recordClass, QWidget* waitHost)
{
    // An empty word returns before a run is started, so it counts as nothing renamed and not as a
    // refused run.
    if (word.isEmpty())
        return 0;
    // Works on a copy because the caller's list is const. Without the duplicates, the progress
    // maximum equals the number of different records.
    TItemList once = ids;
    once.removeDuplicates();
    return renameRecords(recordClass, once.ids(), false, waitHost,
                         [&word](TMiniDB& db, int64_t id) { return cutAtWord(field(db, id, "n"), word); });
}

TRenameForm* renameForm()
{
    TRenameForm* form = BasicsWinUnit::ensureKeptWindow<TRenameForm>(UnitMorvek100Win::mainForm());
    return form;
}

bool showMassRename()
{
    UnitMorvek100Win::reloadDBIfChanged();
    TRenameForm* form = renameForm();
    form->KeysLabel->setText(UnitMorvek100::getKeysCaption().text);
    form->CylsLabel->setText(UnitMorvek100::getLockCylindersCaption().text);
    // Must be read before clear(), which drops the selection. On the first opening the combo is
    // still empty and its index is -1, which becomes mode 0.
    const int mode = std::max(0, form->KeysHowCombo->currentIndex());
    form->KeysHowCombo->clear();
    // The order of these texts is the meaning of the mode: the combo's index goes unchanged to
    // keyNameByLocking, so entry 0 must be the number alone, 1 the number in front and 2 the
    // number behind.
    for (int id : {42, 43, 44})
        form->KeysHowCombo->addItem(lngText(id));
    form->KeysHowCombo->setCurrentIndex(mode);
    form->RenamePersonsBtn->setEnabled(offersRun(RecordClass::Person));
    form->RenameCylsBtn->setEnabled(offersRun(RecordClass::Cylinder));
    form->RenameKeysBtn->setEnabled(offersRun(RecordClass::Key));
    form->KeysHowCombo->setEnabled(form->RenameKeysBtn->isEnabled());
    // Decided at each opening, as it depends on the page shown at that moment. The page's class is
    // asked for only when there is a listing page.
    form->DeletePartBtn->setEnabled(listingPage() != nullptr &&
                                    offersRun(UnitMorvek100Win::getActivePageRecordClass()));
    return form->exec() == QDialog::Accepted;
}

// Repeats the tests that enable the buttons in showMassRename; the two must stay in step, or the
// window could be offered with every rename disabled.
bool offersMassRename()
{
    for (const int recordClass : {int(RecordClass::Person), int(RecordClass::Cylinder), int(RecordClass::Key)})
        if (offersRun(recordClass))
            return true;
    return listingPage() != nullptr && offersRun(UnitMorvek100Win::getActivePageRecordClass());
}

} // namespace RenameFormUnit

using namespace RenameFormUnit;

TRenameForm::TRenameForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RenameForm"));
    PersonsLabel = named(new QLabel(this), "PersonsLabel");
    RenamePersonsBtn = named(new QPushButton(this), "RenamePersonsBtn");
    CylsLabel = named(new QLabel(this), "CylsLabel");
    RenameCylsBtn = named(new QPushButton(this), "RenameCylsBtn");
    KeysLabel = named(new QLabel(this), "KeysLabel");
    KeysHowCombo = named(new QComboBox(this), "KeysHowCombo");
    RenameKeysBtn = named(new QPushButton(this), "RenameKeysBtn");
    ViewLabel = named(new QLabel(this), "ViewLabel");
    SeekLabel = named(new QLabel(this), "SeekLabel");
    SeekEd = named(new QLineEdit(this), "SeekEd");
    SeekLabel->setBuddy(SeekEd);
    DeletePartBtn = named(new QPushButton(this), "DeletePartBtn");
    DeletePartBtn->setEnabled(false);
    CancelBtn = named(new QPushButton(this), "CancelBtn");

    auto* layout = new QVBoxLayout(this);
    // Appends a separator at the current end of the layout, so the place of each call among the
    // addWidget calls decides where the line appears.
    const auto line = [this, layout] {
        auto* l = new QFrame(this);
        l->setFrameShape(QFrame::HLine);
        l->setFrameShadow(QFrame::Sunken);
        layout->addWidget(l);
    };
    for (QLabel* heading : {PersonsLabel, CylsLabel, KeysLabel, ViewLabel}) {
        QFont f = heading->font();
        f.setBold(true);
        heading->setFont(f);
    }
    layout->addWidget(PersonsLabel);
    layout->addWidget(RenamePersonsBtn);
    line();
    layout->addWidget(CylsLabel);
    layout->addWidget(RenameCylsBtn);
    line();
    layout->addWidget(KeysLabel);
    auto* keys = new QHBoxLayout;
    keys->addWidget(KeysHowCombo, 1);
    keys->addWidget(RenameKeysBtn);
    layout->addLayout(keys);
    line();
    layout->addWidget(ViewLabel);
    auto* seek = new QHBoxLayout;
    seek->addWidget(SeekLabel);
    seek->addWidget(SeekEd, 1);
    seek->addWidget(DeletePartBtn);
    layout->addLayout(seek);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(CancelBtn);
    layout->addSpacing(8);
    layout->addLayout(bottom);
    setMinimumWidth(520);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    connect(RenamePersonsBtn, &QPushButton::clicked, this, [this] { RenamePersonsBtnClick(); });
    connect(RenameCylsBtn, &QPushButton::clicked, this, [this] { RenameCylsBtnClick(); });
    connect(RenameKeysBtn, &QPushButton::clicked, this, [this] { RenameKeysBtnClick(); });
    connect(DeletePartBtn, &QPushButton::clicked, this, [this] { DeletePartBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    retranslate();
}

// Leaves out the entries of KeysHowCombo, which showMassRename fills. The cylinder and key
// headings set here are replaced there by the store's captions.
void TRenameForm::retranslate()
{
    setWindowTitle(german("Massenumbenennung"));
    PersonsLabel->setText(german("Personen"));
    RenamePersonsBtn->setText(german("Vorname Nachname  >>  Nachname, Vorname"));
    CylsLabel->setText(german("Schließzylinder"));
    RenameCylsBtn->setText(german("Benennung nach Schließnummer und Länge"));
    KeysLabel->setText(german("Schlüssel"));
    RenameKeysBtn->setText(german("Benennung nach Schließnummer"));
    ViewLabel->setText(german("Aktuelle Ansicht"));
    SeekLabel->setText(german("Text entfernen ab Suchwort"));
    DeletePartBtn->setText(german("Namensteil entfernen"));
    CancelBtn->setText(german("Abbrechen"));
}

namespace {
// Asks a user who may rename records of that class before renaming all of them, runs the rename and closes the
// window by its outcome.
void askAndRename(TRenameForm* form, int recordClass, const QString& caption, const std::function<int()>& rename)
{
    // The right is tested before the question, so a user without it is not asked to confirm
    // something that cannot run.
    if (SpecialDeleteUnit::isRunDenied(UserAuthUnit::editRightOfClass(recordClass)))
        return;
    if (MsgDlgUnit::askYesCancel(UnitMorvek100::getTextWithParam(126, caption).text) != platform::drYes)
        return;
    // Both 0 and -1 reject, so exec() reports success only when at least one record was renamed.
    if (rename() >= 1)
        form->accept();
    else
        form->reject();
}
} // namespace

void TRenameForm::RenamePersonsBtnClick()
{
    askAndRename(this, RecordClass::Person, UnitMorvek100::getHoldersCaption().text,
                 [this] { return renamePersonsLastFirst(false, this); });
}

void TRenameForm::RenameCylsBtnClick()
{
    askAndRename(this, RecordClass::Cylinder, UnitMorvek100::getCylindersCaption().text,
                 [this] { return renameCylindersByLocking(false, this); });
}

void TRenameForm::RenameKeysBtnClick()
{
    // Read before the question appears and captured by value, so the run uses the mode that was
    // selected at the click.
    const int mode = KeysHowCombo->currentIndex();
    askAndRename(this, RecordClass::Key, UnitMorvek100::getKeysCaption().text,
                 [this, mode] { return renameKeysByLocking(mode, false, this); });
}

void TRenameForm::DeletePartBtnClick()
{
    if (SeekEd->text().isEmpty())
        return;
    shell::RecordPage* page = listingPage();
    // The list belongs to this function and lives until the run is over. Without a page or without
    // listed records the window simply stays open.
    const std::unique_ptr<TItemList> ids = page ? page->listedIds() : nullptr;
    if (!ids || ids->isEmpty())
        return;
    const int count = removeNamePart(*ids, SeekEd->text(), UnitMorvek100Win::getActivePageRecordClass(), this);
    if (count < 0)
        return; // the refusal was shown; the window stays open
    // A run that found the word in no listed name returns 0 and closes the window as rejected.
    if (count >= 1)
        accept();
    else
        reject();
}
