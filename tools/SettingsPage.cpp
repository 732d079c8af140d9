/*
 * Shows the settings window and carries its values between the controls and the places that keep
 * them: the main store, the ini values and the running program's globals. showSettingsPage runs
 * the frame modally; the frame's loadValues keeps a copy of what it showed, and on closing,
 * saveValues writes only what differs from that copy. The signature pad, web link and .bak
 * switches and the words for persons are stored by handlers of their own, without waiting for the
 * close. Choosing another data folder saves first and may then restart the program. The template
 * sheet opens the print editor on sample records.
 */
#include "tools/SettingsPage.h"

#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/WideSLUnit.h"
#include "printing/PrintOrderUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/MorvekMain.h"
#include "shell/PageServices.h"
#include "shell/PrintServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WindowFrameUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/PgmIniUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/Locksmith.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Passwords.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "tools/ClientData.h"
#include "tools/SystemNames.h"
#include "tools/ToolsUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using ToolsUi::german;
using ToolsUi::named;

namespace SettingsUnit {

namespace {

QString dataIniValue(const char* name)
{
    QString value;
    PgmIniUnit::readIniValue(value, true, QString::fromLatin1(name));
    return value.trimmed();
}

bool mayChange()
{
    return !UserAuthUnit::CurrentUserAuth().isDeniedFor(UserCanSettings, 0, true);
}

} // namespace

// Spaces around the number are ignored, so " 8 " gives 8. Text that toInt cannot take as a whole
// gives 0: an empty field, "8x" or a number too large for an int.
int passwordFieldValue(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Gathers what the page shows without touching a control. The frame keeps the result, because
// saveValues later needs it to tell which fields the user changed.
TSettingsValues loadValues()
{
    TSettingsValues v;
    v.mayChangeSettings = mayChange();
    TMiniDB* db = UnitMorvek100::openMainDB();
    // Reloaded first, so the page does not start from what this run read earlier. Without a store
    // the .bak switch shows off and the folder comes from PgmSet.
    if (db)
        db->reloadDB();
    // An empty setting stands for the default word. Both defaults are the first entry of their
    // choice list, so the frame finds them among its items.
    v.personsTerm =
        UnitMorvek100::PersonsTermSetting.isEmpty() ? QStringLiteral("Mitarbeiter") : UnitMorvek100::PersonsTermSetting;
    v.departmentTerm = UnitMorvek100::DepartmentTermSetting.isEmpty() ? QStringLiteral("Abteilung")
                                                                      : UnitMorvek100::DepartmentTermSetting;
    v.startClass = MandantUnit::getStartClass(db);
    v.minStock = UnitMorvek100Win::MinStockWarning;
    // The five numbers keep one order throughout: length, small letters, capitals, digits, special
    // characters. The field names and captions in the frame and the call that saves the policy
    // rely on it.
    int policy[PasswordFieldCount] = {};
    UnitMorvek100::loadPasswordPolicy(policy[0], policy[1], policy[2], policy[3], policy[4]);
    for (int i = 0; i < PasswordFieldCount; ++i)
        v.passwords[static_cast<size_t>(i)] = QString::number(policy[i]);
    // The program keeps this switch negated as sigPadOff while the box offers the pad's use, so it
    // is turned round here and again in setSigPad.
    v.sigPad = !MorvekMain::programSettings().sigPadOff;
    v.webLinks = UnitMorvek100Win::WebLinksAllowed;
    v.keyCuts = UnitMorvek100::locksmithDB() != nullptr;
    v.saveWithoutBak = db && db->usesAltSaveMethod();
    v.dataFolder = db ? db->folder() : PgmSet().dataFolder;
    // This is only a text to show: *Year* stays in it as a placeholder, so the value cannot be
    // opened as a folder. PdfDirOpenBtnClick asks for the real year folder instead.
    const QString docPath = dataIniValue("DocPath");
    v.documentsFolder = docPath.isEmpty() ? QStringLiteral("*DataPath*/Documents/*Year*/")
                                          : FileCtrl2::withTrailingDelimiter(UnitMorvek100::getDocumentsFolder()) +
                                                QStringLiteral("*Year*");
    WideSLUnit::getInstanceTempFolder(v.tempFolder, false);
    return v;
}

// Brings the loaded values into the type of the edited ones for the comparison in saveValues. A
// field added to TSettingsSave must be copied here too, or it would be compared with its default.
TSettingsSave shownValues(const TSettingsValues& loaded)
{
    TSettingsSave shown;
    shown.startClass = loaded.startClass;
    shown.minStock = loaded.minStock;
    shown.passwords = loaded.passwords;
    shown.keyCuts = loaded.keyCuts;
    return shown;
}

// Writes the differences between values and shown and not the whole page, so a field the user left
// alone does not overwrite what another workstation stored meanwhile. Returns srNotAllowed without
// the right, srBlocked without a store or when the reload under write access fails, srNotSaved
// when closing the bracket fails, and otherwise srSaved, even if nothing differed.
TSaveResult saveValues(const TSettingsSave& values, const TSettingsSave& shown, bool mayChangeSettings)
{
    if (!mayChangeSettings)
        return srNotAllowed;
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return srBlocked;
    // Access is taken before the reload, so the changes below are made on the state read under
    // that access. The bracket comes last: locals are destroyed in reverse order, so it ends
    // before the access is given up.
    TWriteAccess access(*db, UserCanSettings);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return srBlocked;
    TUpdateBracket bracket(*db);
    // Switching on opens the locksmith database; switching off frees it and removes LmDbUse. The
    // value is deleted only if a settings record exists (its id is not 0) and holds one, so
    // nothing is written for a value that is already gone.
    if (values.keyCuts != shown.keyCuts && values.keyCuts) {
        UnitMorvek100::openLocksmithDatabase(true);
    } else if (values.keyCuts != shown.keyCuts) {
        UnitMorvek100::freeLocksmithDB();
        if (const int64_t settings = db->getSettingsRecordId(false);
            settings != 0 && !db->getValue(settings, "LmDbUse").isEmpty())
            db->deleteValue(settings, "LmDbUse");
    }
    if (values.minStock != shown.minStock) {
        // The global is set along with the stored value, so the change holds in this run too. The
        // keys page then sets up its holders grid again; without such a page the cast gives null
        // and the step is skipped.
        UnitMorvek100Win::MinStockWarning = values.minStock;
        if (const int64_t settings = db->getSettingsRecordId(true); settings != 0)
            db->setValue(settings, "MinStkKeys", values.minStock ? QByteArrayLiteral("1") : QByteArray());
        if (auto* keys = dynamic_cast<shell::KeysPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys)))
            keys->setupHoldersGrid();
    }
    if (values.startClass != shown.startClass) {
        db->setIniValue(0, "stic", QByteArray::number(values.startClass));
        // A user's own start page wins over the data file's: kept as it was, the choice would not show for that user.
        if (const int64_t user = RunStateUnit::runState().LoggedUserId;
            user != 0 && !db->getIniValue(user, "stic").isEmpty())
            db->setIniValue(user, "stic", QByteArray::number(values.startClass));
    }
    int policy[PasswordFieldCount] = {};
    // Read again here, under the write access, and only edited fields are replaced. Example: the
    // page showed length 8 and digits 1, another user has since stored length 10, and this user
    // types 2 for the digits. Index 0 is skipped, index 3 becomes 2, and the policy is saved with
    // 10 and 2.
    UnitMorvek100::loadPasswordPolicy(policy[0], policy[1], policy[2], policy[3], policy[4]);
    bool policyChanged = false;
    for (size_t i = 0; i < PasswordFieldCount; ++i) {
        // Compared as trimmed text, so a space added to "8" is no change, while "08" is one and is
        // stored as 8.
        if (values.passwords[i].trimmed() == shown.passwords[i].trimmed())
            continue;
        policy[i] = passwordFieldValue(values.passwords[i]);
        policyChanged = true;
    }
    if (policyChanged)
        UnitMorvek100::savePasswordPolicy(policy[0], policy[1], policy[2], policy[3], policy[4]);
    // Closed by hand and not left to the destructor, because its result decides whether the
    // changes count as saved; the results of the single calls above are not looked at.
    if (!bracket.close()) {
        ToolsUi::showNotSaved();
        return srNotSaved;
    }
    return srSaved;
}

// The change holds in this run even when there is nowhere to store it: without a logged-in user or
// a store the function stops early and still returns true. Off is stored as "0", on as an empty
// value.
bool setSigPad(bool on)
{
    MorvekMain::programSettings().sigPadOff = !on;
    const TRunState& run = RunStateUnit::runState();
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!run.LoggedIn || run.LoggedUserId == 0 || !db)
        return true;
    return db->setIniValueLocked(run.LoggedUserId, "SigPad", on ? QByteArray() : QByteArrayLiteral("0"));
}

bool setWebLinks(bool on)
{
    // The switch holds for this run whether or not the ini value can be written; the result tells
    // only about the writing.
    UnitMorvek100Win::WebLinksAllowed = on;
    return PgmIniUnit::writeIniValue(true, QStringLiteral("WebLinks"), on ? QString() : QStringLiteral("0"));
}

void setSaveWithoutBak(bool on)
{
    if (TMiniDB* db = UnitMorvek100::openMainDB())
        db->setAltSaveMethod(on, UserCanSettings);
}

bool takePersonsTerms(const QString& personsWord, const QString& departmentWord)
{
    // If the first word cannot be written, && leaves the second unwritten as well. This run takes
    // over both new words in either case, and only the result tells whether they were stored.
    const bool stored = PgmIniUnit::writeIniValue(true, QStringLiteral("PersonsTerm"), personsWord) &&
                        PgmIniUnit::writeIniValue(true, QStringLiteral("PersonsDeptTerm"), departmentWord);
    // The words are kept in German, so every user sees them in his own language.
    UnitMorvek100Win::setPersonsTerm(personsWord, departmentWord);
    return stored;
}

// The third place belongs to the word in use, or to "Besitzer" when none is set, so a word outside
// the fixed choices stays selectable. With "Mieter" in use the list holds it twice, and
// fillTermCombos offers it once.
QStringList personsTermChoices(const QString& current)
{
    return {QStringLiteral("Mitarbeiter"),
            QStringLiteral("Mieter"),
            current.isEmpty() ? QStringLiteral("Besitzer") : current,
            QStringLiteral("Kunden"),
            QStringLiteral("Personen"),
            QStringLiteral("Firmen"),
            QStringLiteral("Personal")};
}

QStringList departmentTermChoices()
{
    return {QStringLiteral("Abteilung"), QStringLiteral("Kennung"), QStringLiteral("Kunden-Nr."),
            QStringLiteral("Bereich")};
}

// Judges the choice without a message or a restart, which are left to chooseDataFolder. refusal is
// filled only together with fcRefused. An empty choice counts as the same file, so nothing
// happens.
TFolderChoice judgeDataFileChoice(const QString& chosen, const QString& openFile, QString& refusal)
{
    // canonicalFilePath resolves links and "..", so another path to the open file is recognised.
    // It is empty for a file that does not exist, hence the check on openPath below: without it, a
    // missing chosen file and a missing open file would both be empty and pass as the same.
    const QString chosenPath = QFileInfo(chosen).canonicalFilePath();
    const QString openPath = QFileInfo(openFile).canonicalFilePath();
    // Letter case counts: on this system two names that differ in case are two files.
    if (chosen.isEmpty() || (!openPath.isEmpty() && chosenPath == openPath))
        return fcSameFile;
    for (const QString& word : {QStringLiteral("Sandbox"), QStringLiteral("Backup")}) {
        // The word is looked for in the whole path and not just in the last folder:
        // /data/Backup/2/x is refused with "Backup" in the message.
        if (chosen.contains(word)) {
            refusal = german("Ein \"%1\"-Unterordner wird nicht als Datenordner akzeptiert.")
                          .replace(QStringLiteral("%1"), word);
            return fcRefused;
        }
    }
    return fcRestart;
}

// Returns what restartWithDataFolder reports, and false on each way out before it. Sandbox mode
// and a pending edit are checked before the file dialog opens, so the user is not asked for a
// choice that would then be dropped.
bool chooseDataFolder()
{
    if (RunStateUnit::runState().SandboxMode) {
        MsgDlgUnit::showInfo(UnitMorvek100::getText(75));
        return false;
    }
    if (UnitMorvek100Win::checkEditPending())
        return false;
    QString chosen;
    if (!UnitMorvek100Win::chooseDataFile(chosen, false))
        return false;
    const TMiniDB* db = UnitMorvek100::mainDB();
    QString refusal;
    switch (judgeDataFileChoice(chosen, db ? db->path() : QString(), refusal)) {
    case fcSameFile:
        return false;
    case fcRefused:
        MsgDlgUnit::showError(refusal);
        return false;
    case fcRestart:
        break;
    }
    QCoreApplication::processEvents();
    // The user picks a file, but the restart takes its folder: /data/a/x.db gives /data/a.
    return UnitMorvek100Win::restartWithDataFolder(QFileInfo(chosen).absolutePath());
}

// Maps a template button to the record class, transfer mode and overview flag of its sample. Tags
// 1 and 2 are the overviews, 11 to 14 the receipts for a single key, 21 the one for cylinders.
// Another tag gives an empty sample, which TemplateBtnClick turns down by its record class 0.
TTemplateSample templateSampleOfTag(int tag)
{
    switch (tag) {
    case 1:
        return {4, tmIssueOverview, true};
    case 2:
        return {4, tmReturnOverview, true};
    case 11:
        return {4, tmIssue, false};
    case 12:
        return {4, tmReturn, false};
    case 13:
        return {4, tmLost, false};
    case 14:
        return {4, tmDamaged, false};
    case 21:
        return {6, tmDamaged, false};
    default:
        return {};
    }
}

void showSettingsPage(QWidget* owner, bool openOnTemplates)
{
    auto* form = qobject_cast<TContentForm*>(owner);
    TWindowFrame* window = form ? form->newWindowFrame(true) : nullptr;
    if (!window || !RunStateUnit::runState().LoggedIn)
        return;
    QPointer<TWindowFrame> alive(window);
    auto* frame = new TSettingsFrame(window);
    // The frame brings a foot panel of its own with the Close button.
    window->footPanel()->hide();
    window->setContent(frame, true);
    frame->loadValues(openOnTemplates);
    window->setTitle(german("Einstellungen"), langFinal);
    window->fitToContent();
    window->setAutoCenter();
    QObject::connect(frame->CloseBtn, &QPushButton::clicked, window, [window] { window->requestClose(wrClose); });
    window->showModal(frame->ListBox);
    // Whatever closed the window: the values are kept.
    if (alive)
        frame->saveValues();
    std::unique_ptr<TWindowFrame> owned(alive.data());
}

} // namespace SettingsUnit

// ---------------------------------------------------------------- the page

TSettingsFrame::TSettingsFrame(QWidget* parent) : TContentFrame(parent)
{
    setObjectName(QStringLiteral("SettingsFrame"));
    ListBox = named(new QListWidget(this), "ListBox");
    ListBox->setFixedWidth(170);
    PageControl = named(new QTabWidget(this), "PageControl");

    // Sheet 1: basic details.
    auto* basics = named(new QWidget, "BasicsSheet");
    PersonsTermGroup = named(new QGroupBox(basics), "PersonsTermGroup");
    PersonsTermCombo = named(new QComboBox(PersonsTermGroup), "PersonsTermCombo");
    PersonsDeptTermCombo = named(new QComboBox(PersonsTermGroup), "PersonsDeptTermCombo");
    PersonsTermTakeBtn = named(new QPushButton(PersonsTermGroup), "PersonsTermTakeBtn");
    auto* terms = new QHBoxLayout(PersonsTermGroup);
    terms->addWidget(PersonsTermCombo, 1);
    terms->addWidget(PersonsDeptTermCombo, 1);
    terms->addWidget(PersonsTermTakeBtn);
    StartTabLabel = named(new QLabel(basics), "StartTabLabel");
    StartTabCombo = named(new QComboBox(basics), "StartTabCombo");
    StartTabLabel->setBuddy(StartTabCombo);
    MinStoreKeysCheck = named(new QCheckBox(basics), "MinStoreKeysCheck");
    PasswordGroup = named(new QGroupBox(basics), "PasswordGroup");
    auto* pw = new QGridLayout(PasswordGroup);
    static const char* const pwNames[] = {"PwLenEd", "PwLowEd", "PwCapEd", "PwDigEd", "PwSpcEd"};
    for (int i = 0; i < SettingsUnit::PasswordFieldCount; ++i) {
        PwLabels[static_cast<size_t>(i)] = new QLabel(PasswordGroup);
        PwEds[static_cast<size_t>(i)] = named(new QLineEdit(PasswordGroup), pwNames[i]);
        PwEds[static_cast<size_t>(i)]->setMaximumWidth(60);
        PwLabels[static_cast<size_t>(i)]->setBuddy(PwEds[static_cast<size_t>(i)]);
        pw->addWidget(PwLabels[static_cast<size_t>(i)], i, 0);
        pw->addWidget(PwEds[static_cast<size_t>(i)], i, 1);
    }
    pw->setColumnStretch(2, 1);
    KeySystemsBtn = named(new QPushButton(basics), "KeySystemsBtn");
    MandantBtn = named(new QPushButton(basics), "MandantBtn");
    auto* start = new QHBoxLayout;
    start->addWidget(StartTabLabel);
    start->addWidget(StartTabCombo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(KeySystemsBtn);
    buttons->addWidget(MandantBtn);
    buttons->addStretch(1);
    auto* basicsLayout = new QVBoxLayout(basics);
    basicsLayout->addWidget(PersonsTermGroup);
    basicsLayout->addLayout(start);
    basicsLayout->addWidget(MinStoreKeysCheck);
    basicsLayout->addWidget(PasswordGroup);
    basicsLayout->addLayout(buttons);
    basicsLayout->addStretch(1);

    // Sheet 2: folders.
    auto* files = named(new QWidget, "FilesSheet");
    auto* filesLayout = new QGridLayout(files);
    // Builds one row of label, read-only path and Open button. The pointers are passed by
    // reference because the call fills the frame's members, which retranslate and loadValues use
    // later.
    const auto folderRow = [&](int row, QLabel*& label, QLineEdit*& edit, const char* editName, QPushButton*& open,
                               const char* openName) {
        label = new QLabel(files);
        edit = named(new QLineEdit(files), editName);
        edit->setReadOnly(true);
        open = named(new QPushButton(files), openName);
        label->setBuddy(edit);
        filesLayout->addWidget(label, row, 0);
        filesLayout->addWidget(edit, row, 1);
        filesLayout->addWidget(open, row, 2);
    };
    folderRow(0, DataDirLabel, DataDirEd, "DataDirEd", DataDirOpenBtn, "DataDirOpenBtn");
    DataDirEditBtn = named(new QPushButton(files), "DataDirEditBtn");
    filesLayout->addWidget(DataDirEditBtn, 0, 3);
    folderRow(1, DocDirLabel, DocDirEd, "DocDirEd", PdfDirOpenBtn, "PdfDirOpenBtn");
    folderRow(2, TempDirLabel, TempDirEd, "TempDirEd", TempDirOpenBtn, "TempDirOpenBtn");
    filesLayout->setColumnStretch(1, 1);
    filesLayout->setRowStretch(3, 1);

    // Sheet 3: switches.
    auto* other = named(new QWidget, "OtherSheet");
    SigPadCheck = named(new QCheckBox(other), "SigPadCheck");
    WebLinksCheck = named(new QCheckBox(other), "WebLinksCheck");
    RandomUsernameLabel = named(new QLabel(other), "RandomUsernameLabel");
    RandomUsernameCheck = named(new QCheckBox(other), "RandomUsernameCheck");
    // Every run reserves under a tag of its own, whatever the data folder's setting says: shown as what holds, and
    // the setting is left as it stands for the versions that still read it.
    RandomUsernameCheck->setChecked(true);
    RandomUsernameCheck->setEnabled(false);
    KeyCutCheck = named(new QCheckBox(other), "KeyCutCheck");
    SaveWithoutBakCheck = named(new QCheckBox(other), "SaveWithoutBakCheck");
    AutoLoginLabel = named(new QLabel(other), "AutoLoginLabel");
    AutoLoginEd = named(new QLineEdit(other), "autoLoginEd");
    AutoLoginEd->setReadOnly(true);
    AutoLoginLabel->setBuddy(AutoLoginEd);
    auto* otherLayout = new QVBoxLayout(other);
    otherLayout->addWidget(SigPadCheck);
    otherLayout->addWidget(WebLinksCheck);
    otherLayout->addWidget(RandomUsernameLabel);
    otherLayout->addWidget(RandomUsernameCheck);
    otherLayout->addWidget(KeyCutCheck);
    otherLayout->addWidget(SaveWithoutBakCheck);
    auto* autoLogin = new QHBoxLayout;
    autoLogin->addWidget(AutoLoginLabel);
    autoLogin->addWidget(AutoLoginEd, 1);
    otherLayout->addLayout(autoLogin);
    otherLayout->addStretch(1);

    // Sheet 4: print templates, seven rows of a button and a template choice.
    auto* templates = named(new QWidget, "TemplatesSheet");
    auto* templatesLayout = new QGridLayout(templates);
    // Each label heads a group of buttons: rows 0 and 1, rows 2 to 5, and row 6.
    static const int rowOfLabel[3] = {0, 2, 6};
    for (int i = 0; i < 3; ++i) {
        TemplateLabels[static_cast<size_t>(i)] = new QLabel(templates);
        templatesLayout->addWidget(TemplateLabels[static_cast<size_t>(i)], rowOfLabel[i], 0);
    }
    // The position in this array is the row. The captions in retranslate and the pairs in
    // fillTemplateCombos go by the same index, so a further template needs its place in all three,
    // a larger count of 7 in the loops and arrays, and a case in templateSampleOfTag.
    static const int tags[7] = {1, 2, 11, 12, 13, 14, 21};
    for (int i = 0; i < 7; ++i) {
        auto* button = new QPushButton(templates);
        button->setObjectName(QStringLiteral("TemplateBtn%1").arg(tags[i]));
        button->setProperty("tag", tags[i]);
        connect(button, &QPushButton::clicked, this, [this, tag = tags[i]] { TemplateBtnClick(tag); });
        auto* combo = new QComboBox(templates);
        combo->setObjectName(QStringLiteral("TemplateCombo%1").arg(tags[i]));
        TemplateBtns[static_cast<size_t>(i)] = button;
        TemplateCombos[static_cast<size_t>(i)] = combo;
        templatesLayout->addWidget(button, i, 1);
        templatesLayout->addWidget(combo, i, 2);
    }
    templatesLayout->setColumnStretch(2, 1);
    templatesLayout->setRowStretch(7, 1);

    // The sheets were made without a parent, and addTab hands them to the tab widget. Their order
    // must match the ss constants, which serve as tab index in retranslate and as list row in
    // loadValues.
    PageControl->addTab(basics, QString());
    PageControl->addTab(files, QString());
    PageControl->addTab(other, QString());
    PageControl->addTab(templates, QString());

    CloseBtn = named(new QPushButton(this), "CloseBtn");
    auto* foot = named(new QWidget(this), "FootPanel");
    auto* footLayout = new QHBoxLayout(foot);
    footLayout->addStretch(1);
    footLayout->addWidget(CloseBtn);
    ToolsUi::setGradient(foot);
    auto* body = new QHBoxLayout;
    body->addWidget(ListBox);
    body->addWidget(PageControl, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(foot);
    setMinimumSize(820, 470);

    // Filling the list in loadValues fires this signal too. It is ignored while m_loading is set,
    // and loadValues calls ListBoxClick itself.
    connect(ListBox, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_loading && row >= 0)
            ListBoxClick(row);
    });
    // Only a change made by the user enables the Ok button; loading the stored words must not
    // offer them as something new to take.
    const auto termChanged = [this] {
        if (!m_loading)
            PersonsTermTakeBtn->setEnabled(true);
    };
    connect(PersonsTermCombo, &QComboBox::currentIndexChanged, this, termChanged);
    connect(PersonsDeptTermCombo, &QComboBox::currentIndexChanged, this, termChanged);
    connect(PersonsTermTakeBtn, &QPushButton::clicked, this, [this] { PersonsTermTakeBtnClick(); });
    connect(DataDirOpenBtn, &QPushButton::clicked, this, [this] { DataDirOpenBtnClick(); });
    connect(PdfDirOpenBtn, &QPushButton::clicked, this, [this] { PdfDirOpenBtnClick(); });
    connect(TempDirOpenBtn, &QPushButton::clicked, this, [this] { TempDirOpenBtnClick(); });
    connect(DataDirEditBtn, &QPushButton::clicked, this, [this] { DataDirEditBtnClick(); });
    connect(KeySystemsBtn, &QPushButton::clicked, this, [] { KeySystemsFormUnit::showKeySystemsWindow(); });
    connect(MandantBtn, &QPushButton::clicked, this, [] { MandantInfoUnit::showMandantWindow(); });
    // The switches connected from here on act as soon as they are toggled. The start page, minimum
    // stock, password and key cut controls have no handler; their values are read when the frame
    // is saved.
    connect(SigPadCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (acting())
            SettingsUnit::setSigPad(on);
    });
    connect(WebLinksCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (acting())
            SettingsUnit::setWebLinks(on);
    });
    // Acts even while hidden: the box shows the store's method, so loading it changes nothing.
    connect(SaveWithoutBakCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            SettingsUnit::setSaveWithoutBak(on);
    });
    // The constructor sets no captions, so the texts have one source and can be set again for
    // another language. The list entries and combo items come from loadValues.
    retranslate();
}

void TSettingsFrame::retranslate()
{
    PageControl->setTabText(SettingsUnit::ssBasics, german("Grundlegende Angaben"));
    PageControl->setTabText(SettingsUnit::ssFiles, german("Dateien"));
    PageControl->setTabText(SettingsUnit::ssOther, german("Sonstiges"));
    PageControl->setTabText(SettingsUnit::ssTemplates, german("Druckvorlagen"));
    PersonsTermGroup->setTitle(german(" Schlüsselbesitzer-Benennung "));
    PersonsTermTakeBtn->setText(german("Ok"));
    StartTabLabel->setText(german("Aktiver Karteireiter nach Login:"));
    MinStoreKeysCheck->setText(german("bei Schlüsseln jeweils einen Mindest-Bestand speichern und ggf. warnen"));
    PasswordGroup->setTitle(german(" Passwort-Anforderungen "));
    static const char* const pwCaptions[] = {
        "min. Länge:", "min. Kleinbuchstaben:", "min. Großbuchstaben:", "min. Ziffern:", "min. Sonderzeichen:"};
    for (int i = 0; i < SettingsUnit::PasswordFieldCount; ++i)
        PwLabels[static_cast<size_t>(i)]->setText(german(pwCaptions[i]));
    KeySystemsBtn->setText(german("Schließanlagen ..."));
    MandantBtn->setText(german("Angaben zum Mandanten ..."));
    DataDirLabel->setText(german("Daten-Ordner:"));
    DocDirLabel->setText(german("PDF-Basisordner:"));
    TempDirLabel->setText(german("Temporär-Ordner:"));
    for (QPushButton* open : {DataDirOpenBtn, PdfDirOpenBtn, TempDirOpenBtn})
        open->setText(german("Öffnen"));
    DataDirEditBtn->setText(german("Auswählen ..."));
    SigPadCheck->setText(german("Unterschriften-Pad verwenden (falls installiert)"));
    WebLinksCheck->setText(german("Internet-Links in den Menüs erlauben"));
    RandomUsernameLabel->setText(german("Sonderbehandlung Datensatzzugriff:"));
    // The ticked box says what holds: a switch's caption would name the choice that is no longer offered.
    RandomUsernameCheck->setText(german("Jeder Programmlauf reserviert Datensätze unter einem eigenen Namen"));
    RandomUsernameCheck->setToolTip(german("Zwei Programmläufe eines Benutzers sperren einander wie zwei "
                                           "Arbeitsplätze. Das lässt sich nicht umstellen."));
    KeyCutCheck->setText(german("Schlüssel-Einschnitte und Zylinder-Bestiftung erfassen"));
    SaveWithoutBakCheck->setText(german("Speicherung ohne .bak-Datei"));
    AutoLoginLabel->setText(german("Parameter für automatische Anmeldung:"));
    TemplateLabels[0]->setText(german("Übersicht ..."));
    TemplateLabels[1]->setText(german("Schlüssel (Einzelquittung)"));
    TemplateLabels[2]->setText(german("Schließzylinder ..."));
    static const char* const buttonCaptions[] = {
        "Übersicht zu einer Person", "Rückgabeübersicht",  "Schlüsselausgabe", "Schlüsselrücknahme", "Verlust",
        "Defekt / Vernichtung",      "Defekt oder Verlust"};
    for (int i = 0; i < 7; ++i)
        TemplateBtns[static_cast<size_t>(i)]->setText(german(buttonCaptions[i]));
    CloseBtn->setText(german("Schließen"));
}

void TSettingsFrame::fillTermCombos()
{
    // The choice is remembered by its stored German word, since refilling can change the
    // positions. The button's state is kept because refilling fires currentIndexChanged, which
    // would enable the button outside of loading.
    const QVariant persons = PersonsTermCombo->currentData();
    const QVariant department = PersonsDeptTermCombo->currentData();
    const bool takeEnabled = PersonsTermTakeBtn->isEnabled();
    // Each item shows its word in the user's language and keeps the German word it stores. Two words that read
    // alike in that language are offered once, as the stored word where it is one of them, so that taking the
    // shown word never swaps the word other users see.
    const auto fill = [](QComboBox* combo, const QStringList& words, const QString& stored) {
        combo->clear();
        for (const QString& word : words) {
            const QString shown = LngEnv()->translateText(word, langGerman).text;
            const int same = combo->findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive);
            // The first of two words that read alike stays, unless the later one is stored: if A
            // and B both read X and B is stored, the single item X carries B. Otherwise loadValues
            // would not find B and the page could show another word.
            if (same < 0)
                combo->addItem(shown, word);
            else if (word == stored)
                combo->setItemData(same, word);
        }
    };
    fill(PersonsTermCombo, SettingsUnit::personsTermChoices(UnitMorvek100::PersonsTermSetting),
         UnitMorvek100::PersonsTermSetting);
    fill(PersonsDeptTermCombo, SettingsUnit::departmentTermChoices(), UnitMorvek100::DepartmentTermSetting);
    // findData gives -1 for a word no longer offered, and max turns that into the first item.
    PersonsTermCombo->setCurrentIndex(std::max(0, PersonsTermCombo->findData(persons)));
    PersonsDeptTermCombo->setCurrentIndex(std::max(0, PersonsDeptTermCombo->findData(department)));
    PersonsTermTakeBtn->setEnabled(takeEnabled);
}

void TSettingsFrame::fillTemplateCombos()
{
    // The first number of each pair is the record class and must agree with templateSampleOfTag
    // for the same row: 4 for the first six, 6 for the last.
    static const int kinds[7][2] = {{4, 9}, {4, 8}, {4, 2}, {4, 3}, {4, 5}, {4, 4}, {6, 4}};
    for (int i = 0; i < 7; ++i)
        UnitMorvek100Win::fillTemplateCombo(TemplateCombos[static_cast<size_t>(i)], kinds[i][0], kinds[i][1], 0);
}

// Opens the print editor on the template chosen beside the button, with sample data taken from the
// store. Nothing opens when there is no store, the tag has no button or sample, or the sample
// cannot be prepared.
void TSettingsFrame::TemplateBtnClick(int tag)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    int row = -1;
    for (int i = 0; i < 7; ++i)
        if (TemplateBtns[static_cast<size_t>(i)]->property("tag").toInt() == tag)
            row = i;
    const SettingsUnit::TTemplateSample sample = SettingsUnit::templateSampleOfTag(tag);
    if (!db || row < 0 || sample.recordClass == 0)
        return;
    // Gives 0 when the page does not exist, so the lookups below can fall back to another record.
    const auto shownOn = [](int page) {
        shell::RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page);
        return frame ? frame->currentId() : int64_t(0);
    };
    const int64_t person = UnitMorvek100::findPersonWithKeys(shownOn(shell::pgPersons), false);
    TPrintOrder order;
    order.dsKind = static_cast<uint8_t>(sample.recordClass);
    order.transferMode = sample.transferMode;
    if (!shell::printServices().prepareTemplateSample(order, sample.handoverOverview, person))
        return;
    TValuesSampler* sampler = order.getSampler();
    sampler->sampleMode = true;
    // Prefers the key or cylinder the user has on show. If there is none, or its class does not
    // fit, the first record of the class is taken: for tag 21 without a cylinder page mainId is 0,
    // so firstOfClass(6) decides.
    sampler->mainId = shownOn(sample.recordClass == RecordClass::Cylinder ? shell::pgCyls : shell::pgKeys);
    if (sampler->mainId == 0 || db->getClass(sampler->mainId) != sample.recordClass)
        sampler->mainId = db->firstOfClass(sample.recordClass);
    sampler->ids[RecordClass::Person] = person;
    sampler->ids[RecordClass::User] = RunStateUnit::runState().LoggedUserId;
    QComboBox* combo = TemplateCombos[static_cast<size_t>(row)];
    const int64_t templateId =
        combo->currentIndex() < 0 ? 0 : UnitMorvek100Win::comboObject(combo, combo->currentIndex());

    // The editor takes the settings window's place while it is open.
    TWindowFrame* window = hostWindowFrame();
    if (window)
        window->hide();
    shell::printServices().editPrintTemplate(this, order, templateId, TemplateBtns[static_cast<size_t>(row)]->text());
    if (window)
        window->show();
    // Filled again because the list of templates may have changed in the editor.
    fillTemplateCombos();
}

void TSettingsFrame::loadValues(bool openOnTemplates)
{
    // While this is set, the handlers for the list, the two word boxes and the .bak switch do
    // nothing. It must stay set until the last control is filled, or a value being loaded would be
    // taken for an action of the user and acted on.
    m_loading = true;
    fillTermCombos();
    m_values = SettingsUnit::loadValues();
    ListBox->clear();
    ListBox->addItems({german("Angaben"), german("Dateien"), german("Sonstiges"), german("Druckvorlagen")});
    // Without the settings right only the print templates are reachable, whatever the caller asked.
    const int sheet =
        openOnTemplates || !m_values.mayChangeSettings ? SettingsUnit::ssTemplates : std::max(0, m_lastSheet);
    // The signal of setCurrentRow is ignored during loading, so ListBoxClick is called directly.
    // Disabling the list keeps a user without the right on the template sheet.
    ListBox->setCurrentRow(sheet);
    ListBox->setEnabled(m_values.mayChangeSettings);
    ListBoxClick(sheet);
    MinStoreKeysCheck->setChecked(m_values.minStock);
    // Selects by the stored word. A word that is not offered leaves the selection as
    // fillTermCombos made it; the first item is taken only if none is selected.
    const auto select = [](QComboBox* combo, const QString& word) {
        const int index = combo->findData(word);
        if (index >= 0)
            combo->setCurrentIndex(index);
        else if (combo->currentIndex() < 0 && combo->count() > 0)
            combo->setCurrentIndex(0);
    };
    select(PersonsTermCombo, m_values.personsTerm);
    select(PersonsDeptTermCombo, m_values.departmentTerm);
    PersonsTermTakeBtn->setEnabled(false);
    StartTabCombo->clear();
    TMiniDB* db = UnitMorvek100::openMainDB();
    // The class number goes along as item data, which saveValues reads back as the start class.
    for (int recordClass : {2, 3, 4, 5})
        StartTabCombo->addItem(UnitMorvek100::getClassCaption(db, recordClass, true).text, recordClass);
    StartTabCombo->setCurrentIndex(StartTabCombo->findData(m_values.startClass));
    for (int i = 0; i < SettingsUnit::PasswordFieldCount; ++i)
        PwEds[static_cast<size_t>(i)]->setText(m_values.passwords[static_cast<size_t>(i)]);
    const std::pair<QLineEdit*, QString> folders[] = {
        {DataDirEd, m_values.dataFolder}, {DocDirEd, m_values.documentsFolder}, {TempDirEd, m_values.tempFolder}};
    for (const auto& [edit, text] : folders) {
        // Only the display gets the system's separators; m_values keeps the text as loaded, and
        // the Open buttons for the data and temporary folders use that.
        edit->setText(QDir::toNativeSeparators(text));
        UnitMorvek100Win::setTextFitFont(edit, edit->text());
    }
    const auto& client = MandantUnit::currentClient();
    // Another folder can be chosen only when there is no current client or the client has no path
    // of its own.
    DataDirEditBtn->setEnabled(!client || client->path.isEmpty());
    SigPadCheck->setChecked(m_values.sigPad);
    KeyCutCheck->setChecked(m_values.keyCuts);
    WebLinksCheck->setChecked(m_values.webLinks);
    SaveWithoutBakCheck->setChecked(m_values.saveWithoutBak);
    AutoLoginEd->setText(m_values.autoLogin);
    fillTemplateCombos();
    m_loading = false;
}

// Collects the controls that have no handler and passes m_values along as the state they were
// shown in. The right comes from m_values too, so it is the one found at loading and is not asked
// again here.
SettingsUnit::TSaveResult TSettingsFrame::saveValues()
{
    SettingsUnit::TSettingsSave save;
    save.startClass = StartTabCombo->currentIndex() >= 0 ? StartTabCombo->currentData().toInt() : 0;
    save.minStock = MinStoreKeysCheck->isChecked();
    for (int i = 0; i < SettingsUnit::PasswordFieldCount; ++i)
        save.passwords[static_cast<size_t>(i)] = PwEds[static_cast<size_t>(i)]->text();
    save.keyCuts = KeyCutCheck->isChecked();
    return SettingsUnit::saveValues(save, SettingsUnit::shownValues(m_values), m_values.mayChangeSettings);
}

// Shows one sheet at a time by hiding the other tabs, so the list is the way to move between them.
// The index is kept for the next loadValues; one out of range, such as -1 for no row, changes
// nothing.
void TSettingsFrame::ListBoxClick(int index)
{
    if (index < 0 || index >= SettingsUnit::SheetCount)
        return;
    for (int i = 0; i < SettingsUnit::SheetCount; ++i)
        PageControl->setTabVisible(i, i == index);
    PageControl->setCurrentIndex(index);
    m_lastSheet = index;
}

void TSettingsFrame::PersonsTermTakeBtnClick()
{
    // currentData holds the German word, unlike the translated text on show. Storing the text
    // would put one user's language before all the others.
    SettingsUnit::takePersonsTerms(PersonsTermCombo->currentData().toString(),
                                   PersonsDeptTermCombo->currentData().toString());
    PersonsTermTakeBtn->setEnabled(false);
}

void TSettingsFrame::DataDirOpenBtnClick()
{
    if (!m_values.dataFolder.isEmpty())
        BasicsWinUnit::openFolderInExplorer(m_values.dataFolder);
}

void TSettingsFrame::PdfDirOpenBtnClick()
{
    // The field shows only a pattern, so the real folder of the year is asked for here. An empty
    // answer is reported together with the base folder, which tells the user where it was looked
    // for.
    const QString folder = UnitMorvek100::getYearDocumentsFolder(false, true);
    if (folder.isEmpty()) {
        MsgDlgUnit::showError(LngUnit::lngTextById(169) + QLatin1Char('\n') +
                              QDir::toNativeSeparators(UnitMorvek100::getDocumentsFolder()));
        return;
    }
    BasicsWinUnit::openFolderInExplorer(folder);
}

void TSettingsFrame::TempDirOpenBtnClick()
{
    if (!m_values.tempFolder.isEmpty())
        BasicsWinUnit::openFolderInExplorer(m_values.tempFolder);
}

void TSettingsFrame::DataDirEditBtnClick()
{
    // Saved while the present store is still open: a successful choice restarts the program with
    // another folder, and the edited values belong to this one.
    saveValues();
    SettingsUnit::chooseDataFolder();
}
