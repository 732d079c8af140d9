/*
 * Two dialogs on the main store: one looks up a record by its barcode or gives a record a code,
 * the other picks and creates categories. Free functions do the checking and writing, while the
 * forms handle input and button states. Both forms are kept between calls, so each opening loads
 * its data afresh before exec(). A barcode is checked while it is typed and again under write
 * access when it is saved. The barcode window passes a record back only for navigation, and the
 * category window changes the caller's list only when accepted.
 */
#include "tools/Barcode.h"

#include "foundation/MsgDlgUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "tools/ToolsUi.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using ToolsUi::german;
using ToolsUi::named;

namespace BarcodeFormUnit {

// Status 0 falls to the default, and its empty text wipes an earlier message from the label.
QString statusText(int status)
{
    switch (status) {
    case 1:
        return german("Geben Sie einen Barcode ein.");
    case 2:
        return german("Dieser Code ist noch nicht bekannt.");
    case 3:
        return german("Dieser Code wird bereits verwendet.");
    default:
        return {};
    }
}

// With shownId 0 the code is looked up; otherwise it is tested for use by that record. For shownId
// 7, a code found at 7 gives {0, 7}, one found at 9 gives {3, 9} and an unknown one {2, 0}. Status
// 2 is therefore good news when assigning a code, and saveBarcode lets it pass. A database that
// can't be opened counts as not found.
TCodeCheck checkCode(const QString& code, int64_t shownId)
{
    const QString trimmed = code.trimmed();
    if (trimmed.size() < MinCodeLength)
        return {1, 0};
    TMiniDB* db = UnitMorvek100::openMainDB();
    const int64_t found = db ? db->findByValue(0, "bc", trimmed.toUtf8(), false) : 0;
    // Tested before the hidden-record rule, so a clash is reported even when the other record is
    // hidden from the user.
    if (shownId != 0 && found != 0 && found != shownId)
        return {3, found};
    // A look-up finds only what the user's lists show him: a record his restrictions hide is not there for him.
    if (found == 0 || (shownId == 0 && UnitMorvek100::isHiddenFromUser(found)))
        return {2, 0};
    return {0, found};
}

// True also means that the database could be opened, which saveBarcode counts on when it uses its
// own pointer.
bool mayEditRecord(int64_t recordId, bool quiet)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || recordId == 0)
        return false;
    return !UserAuthUnit::CurrentUserAuth().isDeniedToChange(recordId, quiet);
}

// Rights come first, then write access and the reload, then the check of the code, and the record
// lock last. Only bsSaved lets the window close; after any other result the typed code stays in
// the field.
TBarcodeSave saveBarcode(int64_t recordId, const QString& code)
{
    if (!mayEditRecord(recordId, false))
        return bsDenied;
    TMiniDB* db = UnitMorvek100::openMainDB();
    TWriteAccess access(*db, UserAuthUnit::editRightOfClass(db->getClass(recordId)));
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return bsBlocked;
    // Judged on the file as it is now: another workstation may have given the code away meanwhile.
    if (const TCodeCheck check = checkCode(code, recordId); check.status == 1 || check.status == 3) {
        MsgDlgUnit::showError(statusText(check.status));
        return bsRefused;
    }
    if (!db->lockRecord(recordId, true, access.ticket(), false)) {
        access.forget();
        return bsBlocked;
    }
    db->setValueW(recordId, "bc", code.trimmed());
    db->unlockRecord(recordId);
    // Changes still pending after the unlock mean that the code has not reached the file.
    return db->modified() || db->cacheChanged() ? bsNotSaved : bsSaved;
}

// With recordId 0 the window opens empty for a look-up, and the result can be a record found
// there. Zero comes back after a cancel and also after a successful save, because both end in
// reject().
int64_t showBarcodeWindow(int64_t recordId)
{
    TBarcodeForm* form = BasicsWinUnit::ensureKeptWindow<TBarcodeForm>(UnitMorvek100Win::mainForm());
    UnitMorvek100Win::reloadDBIfChanged();
    form->retranslate();
    form->showRecord(recordId, recordId != 0);
    return form->exec() == QDialog::Accepted ? form->recordId() : 0;
}

} // namespace BarcodeFormUnit

TBarcodeForm::TBarcodeForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BarcodeForm"));
    ObjLabel = named(new QLabel(this), "ObjLabel");
    ObjEd = named(new QLineEdit(this), "ObjEd");
    ObjEd->setReadOnly(true);
    BarcodeLabel = named(new QLabel(this), "BarcodeLabel");
    BarcodeEd = named(new QLineEdit(this), "BarcodeEd");
    StatusLabel = named(new QLabel(this), "StatusLabel");
    ObjLabel->setBuddy(ObjEd);
    BarcodeLabel->setBuddy(BarcodeEd);
    GotoBtn = named(new QPushButton(this), "GotoBtn");
    EditBtn = named(new QPushButton(this), "EditBtn");
    SaveBtn = named(new QPushButton(this), "SaveBtn");
    CancelBtn = named(new QPushButton(this), "CancelBtn");
    auto* grid = new QGridLayout;
    grid->addWidget(ObjLabel, 0, 0);
    grid->addWidget(ObjEd, 0, 1);
    grid->addWidget(BarcodeLabel, 1, 0);
    grid->addWidget(BarcodeEd, 1, 1);
    grid->addWidget(StatusLabel, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(GotoBtn);
    buttons->addWidget(EditBtn);
    buttons->addStretch(1);
    buttons->addWidget(SaveBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setMinimumWidth(480);
    // textChanged also fires for setText() from code, which is why m_loading exists.
    connect(BarcodeEd, &QLineEdit::textChanged, this, [this] { BarcodeEdChange(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(GotoBtn, &QPushButton::clicked, this, [this] { GotoBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    retranslate();
}

void TBarcodeForm::retranslate()
{
    setWindowTitle(german("Barcode"));
    ObjLabel->setText(german("Verknüpfter Datensatz"));
    BarcodeLabel->setText(german("Barcode Ziffernfolge"));
    GotoBtn->setText(german("Gehe zu ..."));
    EditBtn->setText(german("Bearbeiten"));
    SaveBtn->setText(german("Speichern"));
    CancelBtn->setText(german("Abbrechen"));
}

// Loads the record and resets every button, so it serves for opening, for a look-up hit and for
// redrawing when an edit begins. Record 0 gives empty fields with only the barcode open for
// typing.
void TBarcodeForm::showRecord(int64_t recordId, bool allowEdit)
{
    m_loading = true;
    m_recordId = recordId;
    m_edit.shown(recordId);
    StatusLabel->clear();
    TMiniDB* db = UnitMorvek100::openMainDB();
    ObjEd->setText(db && recordId ? QString::fromUtf8(db->getCachedName(recordId)) : QString());
    const QString code = db && recordId ? db->getValueW(recordId, "bc") : QString();
    BarcodeEd->setText(code);
    // An existing code is locked until EditBtnClick opens it; an empty field can be typed into at
    // once.
    BarcodeEd->setReadOnly(!code.isEmpty());
    // Offered where carried out: going there on a page that shows the record to the user, the code changed with
    // the right to change the record.
    GotoBtn->setEnabled(UnitMorvek100Win::pageShowsRecord(recordId));
    EditBtn->setEnabled(recordId != 0 && UserAuthUnit::CurrentUserAuth().offersToChange(recordId));
    SaveBtn->setEnabled(recordId != 0 && allowEdit);
    if (code.isEmpty())
        BarcodeEd->setFocus();
    else
        GotoBtn->setFocus();
    m_loading = false;
}

void TBarcodeForm::BarcodeEdChange()
{
    if (m_loading)
        return;
    const BarcodeFormUnit::TCodeCheck check = BarcodeFormUnit::checkCode(BarcodeEd->text(), m_recordId);
    StatusLabel->setText(BarcodeFormUnit::statusText(check.status));
    switch (check.status) {
    case 3:
        SaveBtn->setEnabled(false);
        break;
    default:
        // Only status 0 brings a foundId here. showRecord then sets m_recordId, so the look-up is
        // over after the first hit and later changes are judged against that record.
        if (m_recordId == 0 && check.foundId != 0) {
            // Looked up: shown, but not for editing.
            const QString typed = BarcodeEd->text();
            showRecord(check.foundId, false);
            // showRecord has put m_loading back to false. It is raised again so that restoring the
            // typed text doesn't call this method from within itself.
            m_loading = true;
            BarcodeEd->setText(typed);
            m_loading = false;
        }
        break;
    }
}

void TBarcodeForm::EditBtnClick()
{
    // A record found by its code is edited only with its class's edit right.
    if (!BarcodeFormUnit::mayEditRecord(m_recordId, false))
        return;
    // Copied so that the callback redraws the record the edit began with, whatever m_recordId
    // holds by then.
    const int64_t id = m_recordId;
    if (!m_edit.editing() && !m_edit.begin([this, id] { showRecord(id, true); }))
        return;
    // Has to follow begin(): its callback may call showRecord, which locks a field that holds a
    // code.
    BarcodeEd->setReadOnly(false);
    SaveBtn->setEnabled(true);
    BarcodeEd->setFocus();
}

void TBarcodeForm::SaveBtnClick()
{
    if (m_recordId == 0)
        return;
    if (!m_edit.editing()) {
        // A code typed into an empty field: when another workstation gave the record a code meanwhile, the
        // user sees that code first and decides again.
        const int64_t id = m_recordId;
        // Set by the callback while begin() runs. If it did run, the field now shows the stored
        // code instead of the typed one, so saving stops here.
        bool redrawn = false;
        if (!m_edit.begin([this, id, &redrawn] {
                showRecord(id, true);
                redrawn = true;
            }) ||
            redrawn)
            return;
    }
    if (BarcodeFormUnit::saveBarcode(m_recordId, BarcodeEd->text()) == BarcodeFormUnit::bsSaved)
        reject(); // closed without navigation
}

// accept(), reject() and the window's close button all pass through here, so the edit ends on each
// way out. The form itself lives on and can't leave that to its destructor.
void TBarcodeForm::done(int result)
{
    m_edit.end();
    QDialog::done(result);
}

void TBarcodeForm::GotoBtnClick()
{
    if (m_recordId != 0)
        accept();
}

// ---------------------------------------------------------------- categories

namespace CategFormUnit {

// Returns the new record's id, or 0 for an empty name, a database that doesn't open, refused write
// access or a failed save. The record is saved at once, so it remains even if the category window
// is cancelled afterwards.
int64_t createCategory(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        MsgDlgUnit::showInfo(QStringLiteral("Bitte geben Sie einen Namen ein"));
        return 0;
    }
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db) {
        UnitMorvek100Win::showCannotOpenDatabaseMessage();
        return 0;
    }
    TWriteAccess access(*db, UserCanEditSystems);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return 0;
    // Class 17 is the one loadCategories lists, so the new category appears there at the next
    // opening.
    const int64_t id = db->newNamedRecord(17, trimmed.toUtf8(), {});
    if (id == 0 || !db->flushCacheAndSaveDB()) {
        ToolsUi::showNotSaved();
        return 0;
    }
    return id;
}

// ids serves as preselection and as result; after a cancel it is unchanged.
bool editCategories(QList<int64_t>& ids)
{
    TCategForm* form = BasicsWinUnit::ensureKeptWindow<TCategForm>(UnitMorvek100Win::mainForm());
    form->loadCategories(ids);
    if (form->exec() != QDialog::Accepted)
        return false;
    ids = form->chosenIds();
    return true;
}

} // namespace CategFormUnit

TCategForm::TCategForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CategForm"));
    setWindowTitle(QStringLiteral("Klassifizierung / Kategorisierung"));
    ListBox = named(new QListWidget(this), "ListBox");
    // Each click toggles one entry and leaves the others selected.
    ListBox->setSelectionMode(QAbstractItemView::MultiSelection);
    ListBox->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* none = new QAction(QStringLiteral("keinen auswählen"), ListBox);
    none->setObjectName(QStringLiteral("NoneMenu"));
    ListBox->addAction(none);
    NewBtn = named(new QPushButton(QStringLiteral("Neu"), this), "NewBtn");
    EditBtn = named(new QPushButton(QStringLiteral("Bearbeiten"), this), "EditBtn");
    EditBtn->setEnabled(false);
    TakeBtn = named(new QPushButton(QStringLiteral("Auswahl übernehmen"), this), "TakeBtn");
    Esc2Btn = named(new QPushButton(QStringLiteral("Abbrechen"), this), "Esc2Btn");
    NewPanel = named(new QWidget(this), "NewPanel");
    auto* nameLabel = new QLabel(QStringLiteral("Bezeichnung"), NewPanel);
    NameEd = named(new QLineEdit(NewPanel), "NameEd");
    nameLabel->setBuddy(NameEd);
    SaveBtn = named(new QPushButton(QStringLiteral("Speichern"), NewPanel), "SaveBtn");
    auto* newLayout = new QHBoxLayout(NewPanel);
    newLayout->addWidget(nameLabel);
    newLayout->addWidget(NameEd, 1);
    newLayout->addWidget(SaveBtn);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(NewBtn);
    buttons->addWidget(EditBtn);
    buttons->addStretch(1);
    buttons->addWidget(TakeBtn);
    buttons->addWidget(Esc2Btn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBox, 1);
    layout->addLayout(buttons);
    layout->addWidget(NewPanel);
    resize(420, 360);
    connect(ListBox, &QListWidget::itemClicked, this, [this] { TakeBtn->setEnabled(true); });
    connect(none, &QAction::triggered, this, [this] {
        ListBox->clearSelection();
        // clearSelection() doesn't emit itemClicked, so the button is enabled by hand; otherwise
        // an empty choice could not be taken over.
        TakeBtn->setEnabled(true);
    });
    connect(NewBtn, &QPushButton::clicked, this, [this] { NewBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(NameEd, &QLineEdit::textChanged, this, [this] { SaveBtn->setEnabled(true); });
    connect(TakeBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Works in two steps: with the name panel open it only folds that away, and the next click
    // closes the dialog. The height goes back from 570 to 360 with the panel.
    connect(Esc2Btn, &QPushButton::clicked, this, [this] {
        if (NewPanel->isVisible()) {
            NewPanel->hide();
            resize(width(), 360);
        } else {
            reject();
        }
    });
}

void TCategForm::loadCategories(const QList<int64_t>& ids)
{
    ListBox->clear();
    if (TMiniDB* db = UnitMorvek100::openMainDB()) {
        QList<QByteArray> names;
        QList<int64_t> recordIds;
        // Fills two parallel lists, names.at(i) belonging to recordIds.at(i).
        db->fillStringsWithNames(names, recordIds, 17);
        for (qsizetype i = 0; i < names.size(); ++i) {
            auto* item = new QListWidgetItem(QString::fromUtf8(names.at(i)), ListBox);
            item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(recordIds.at(i)));
            // Works because the constructor has already put the item into ListBox. An id without a
            // listed category selects nothing and is missing from chosenIds: with {4, 9} passed in
            // and only 4 and 6 listed, accepting gives {4}.
            item->setSelected(ids.contains(recordIds.at(i)));
        }
    }
    TakeBtn->setEnabled(false);
    NewPanel->hide();
    resize(width(), 360);
}

// The ids come in list order, not in the order of clicking.
QList<int64_t> TCategForm::chosenIds() const
{
    QList<int64_t> ids;
    for (int i = 0; i < ListBox->count(); ++i)
        if (ListBox->item(i)->isSelected())
            ids.append(ListBox->item(i)->data(Qt::UserRole).toLongLong());
    return ids;
}

void TCategForm::NewBtnClick()
{
    NewPanel->show();
    resize(width(), 570);
    NameEd->clear();
    // Must come after clear(), which emits textChanged when an old name was there and so enables
    // the button.
    SaveBtn->setEnabled(false);
    NameEd->setFocus();
}

void TCategForm::SaveBtnClick()
{
    const int64_t id = CategFormUnit::createCategory(NameEd->text());
    if (id == 0)
        return;
    // Appended by hand rather than by reloading, which would lose the selection made so far.
    // Trimmed as createCategory stores it. After a failure the method has already returned,
    // leaving the typed name for another try.
    auto* item = new QListWidgetItem(NameEd->text().trimmed(), ListBox);
    item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(id));
    item->setSelected(true);
    TakeBtn->setEnabled(true);
}
