/*
 * Lets a user browse, edit, save and delete the records of persons, next to a list they are picked
 * from. A record travels as one TPersonFields value: readFields takes it from the store for
 * showRecord, fields() collects it from the editors, and writeFields stores it during
 * SaveBtnClick, which sets the building link itself. The current record id ties the methods
 * together, with 0 standing for no person or one not yet stored. Switching between browse and edit
 * state decides which buttons, list and fields respond. Saving and final erasure first obtain a
 * TWriteAccess and reload the store, then change it, and release the access before the pages are
 * refreshed.
 */
#include "pages/FramePersons2Unit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "pages/DropDownCombo.h"
#include "pages/FrameKeysUnit.h"
#include "pages/MsgDlgFrameUnit.h"
#include "pages/PageWidgets.h"
#include "platform/MessagePump.h"
#include "printing/ItemTableOfAPersonUnit.h"
#include "shell/PersonServices.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/HistoryUnit.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RecordSaveLock.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/TimeTravelErase.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace FramePersons2Unit {

// The numbers have gaps, so a text is found by its number and not by its place in the list. A %1
// in a text is left for the caller to fill, as warnAfterSave does with text 22.
QString getText(int number)
{
    // Static, so the section is built on the first call and shared by later ones.
    static const TMLStringList* section = PageTexts::newSectionTexts({
        {0, "FramePersons"},
        {1, "Diese Person wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
        {2, "Ausgeben des Schlüssels: %1"},
        {7, "nur die angezeigte Person"},
        {8, "die in der Liste angezeigten Personen"},
        {12, "Es gibt bereits eine Person mit diesem Namen."},
        {13, "Es kann keine neue Person angelegt werden."},
        {14, "Foto laden"},
        {15, "Die Person kann nicht gelöscht werden#13#solange ihr Schlüssel zugeordnet sind."},
        {17, "Ansicht: Abteilung: Name (Nummer)"},
        {18, "Ansicht: Nummer: Name (Abteilung)"},
        {19, "Ansicht: Name (Abteilung/Nummer)"},
        {20, "Bitte speichern Sie den Mitarbeiter zunächst.#13#Anschließend können Sie ein Foto hinzufügen."},
        {21, "Kein Zugriff auf die Foto-Datenbank."},
        {22, "Die eingegebene Nummer wird bereits verwendet#13#bei Person: %1"},
        {23, "Möchten Sie das Foto wirklich löschen?"},
    });
    return PageTexts::sectionText(section, number);
}

} // namespace FramePersons2Unit

using FramePersons2Unit::getText;

// ---------------------------------------------------------------- logic

namespace PersonsLogic {

namespace {
} // namespace

// Turns typed text into the ISO form kept in the store, or into an empty value if it is no date.
// The parsed number holds the year above bit 16, the month in the next eight bits and the day in
// the lowest eight. For 31 February 2024 these give QDate(2024, 2, 31), which is invalid, so the
// result is empty.
QByteArray dateField(const QString& typed)
{
    const YmdDate ymd = ParamsUnit::parseDateText(typed.trimmed(), true, true);
    // The reader accepts any day number up to 31; a day the month lacks is no date here.
    if (ymd == 0 ||
        !QDate(static_cast<int>(ymd >> 16), static_cast<int>((ymd >> 8) & 0xFF), static_cast<int>(ymd & 0xFF))
             .isValid())
        return {};
    QString iso;
    ParamsUnit::ymdToIsoText(iso, ymd);
    return iso.toUtf8();
}

// Writes the plain fields but not f.building, which is a link and is set separately by the caller.
// SaveBtnClick calls this with the person locked and an update open, so the values are saved
// together by its endUpdate.
void writeFields(TMiniDB& db, int64_t id, const TPersonFields& f)
{
    // Text is trimmed here, so fields() can hand over the editors' content as typed.
    const auto put = [&](const char* key, const QString& text) { db.setValue(id, key, text.trimmed().toUtf8()); };
    put("n", f.name);
    db.setValue(id, "r", KeysLogic::remarkToField(f.remark));
    put("Abt", f.department);
    put("Nr", f.number);
    put("Firm", f.company);
    // The flag is stored as "1" or not at all; readFields compares with exactly "1", so an absent
    // value reads as not external.
    if (f.external)
        db.setValue(id, "ext", "1");
    else
        db.deleteValue(id, "ext");
    put("Room", f.room);
    put("Adr", f.address);
    put("Tel", f.phone);
    put("eMail", f.email);
    // Text that dateField cannot read as a date is stored as an empty value, the same as a field
    // left blank.
    db.setValue(id, "Out", dateField(f.exitDate));
    db.setValue(id, "Insp", dateField(f.inspectionDate));
}

// The counterpart of writeFields for display: dates come back in display form instead of ISO, and
// the remark is split into lines. Unlike writeFields it also supplies the building, taken from the
// person's first link to that class.
TPersonFields readFields(TMiniDB& db, int64_t id)
{
    const auto text = [&](const char* key) { return QString::fromUtf8(db.peekValue(id, key)); };
    const auto date = [&](const char* key) {
        QString shown;
        ParamsUnit::isoToDisplayDate(shown, text(key));
        return shown;
    };
    TPersonFields f;
    f.name = QString::fromUtf8(db.getName(id));
    f.department = text("Abt");
    f.number = text("Nr");
    f.company = text("Firm");
    f.external = db.peekValue(id, "ext") == "1";
    f.room = text("Room");
    f.address = text("Adr");
    f.phone = text("Tel");
    f.email = text("eMail");
    f.exitDate = date("Out");
    f.inspectionDate = date("Insp");
    f.remark = KeysLogic::remarkFromField(db.peekValue(id, "r"));
    f.building = db.getFirstLink(id, RecordClass::Building);
    return f;
}

// Tells whether anything is still assigned to the person. Links to keys and bunches are asked
// first; if there are none, the items of two further classes are gone through, and the first one
// with a non-empty owner list for this person ends the search. That last part loads an owner list
// per item, so it costs more the more items there are.
bool isStillHolder(TMiniDB& db, int64_t person)
{
    if (db.hasLinks(person, RecordClass::Key) || db.hasLinks(person, RecordClass::Bunch))
        return true;
    for (const int itemClass : {4, 14}) {
        // A fresh list for each class, so the ids of the first pass cannot mix with those of the
        // second.
        TItemList items;
        db.getIdsOfClass(itemClass, &items);
        for (int64_t item : items.ids())
            if (HolderUnit::loadOwnerList(item, person, true)->count() > 0)
                return true;
    }
    return false;
}

// Removes a person's traces in a fixed order: name in the history, time travel data, receipt
// files, the record, then the photo. A failing step stops the rest, and what was done before it is
// not undone here. False therefore means "not completed" and not "unchanged"; it is also returned
// when the record is gone but removing the photo failed.
bool erasePersonForGood(TMiniDB& db, int64_t person)
{
    if (!HistoryUnit::erasePersonName(person))
        return false;
    if (!UnitMorvek100::eraseRecordFromTimeTravel(person))
        return false;
    // The outcome of this step is not looked at, so it does not stop the erasure.
    shell::personServices().deleteReceiptFiles(person);
    if (!db.deleteRecord(person))
        return false;
    return shell::personServices().removePhoto(person);
}

} // namespace PersonsLogic

// ---------------------------------------------------------------- page

namespace {

// The object name is set along with the widget, and the parent given to the constructor owns it,
// so the returned pointer need not be deleted.
QLineEdit* addEdit(QFormLayout* form, QWidget* parent, const char* name, const QString& label)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    form->addRow(label, e);
    return e;
}

// The optional callback is handed to the combo for its drop-down; HouseCombo passes none and is
// filled by fillBuildingCombo instead.
QComboBox* addCombo(QFormLayout* form, QWidget* parent, const char* name, const QString& label, bool editable,
                    std::function<void()> onDropDown = {})
{
    auto* c = new TDropDownCombo(parent, std::move(onDropDown));
    c->setObjectName(QLatin1String(name));
    c->setEditable(editable);
    form->addRow(label, c);
    return c;
}

// Gives a row's label an object name of its own. Rows without a label widget are passed over,
// since labelForField then returns null.
void nameLabel(QFormLayout* form, QWidget* field, const char* name)
{
    if (QWidget* label = form->labelForField(field))
        label->setObjectName(QLatin1String(name));
}

} // namespace

// Builds the rows on EdContent first, then the extra button, the connections and the list's menu.
// The setup calls at the end come after the widgets and the list's record class are in place.
TFramePersons::TFramePersons(QWidget* parent) : TFrameMother(parent, PersonsLogic::PersonClass, UserCanEditPersons)
{
    setObjectName(QStringLiteral("FramePersons"));
    auto* form = new QFormLayout(EdContent);
    // Fourteen rows: with the style's gaps they needed more than 1280x800 leaves above the person's keys.
    form->setVerticalSpacing(3);
    const QMargins margins = form->contentsMargins();
    form->setContentsMargins(margins.left(), 4, margins.right(), 4);
    MaNameEd = addEdit(form, EdContent, "MaNameEd", QStringLiteral("Name:"));
    MaAbtEd = addCombo(form, EdContent, "MaAbtEd", QStringLiteral("Abteilung:"), true, [this] { MaAbtEdDropDown(); });
    MaNrEd = addEdit(form, EdContent, "MaNrEd", QStringLiteral("Nr."));
    FirmaEd = addCombo(form, EdContent, "FirmaEd", QStringLiteral("Firma:"), true, [this] { FirmaEdDropDown(); });
    ExternCheck = new QCheckBox(QStringLiteral("extern"), EdContent);
    ExternCheck->setObjectName(QStringLiteral("ExternCheck"));
    form->addRow(QString(), ExternCheck);
    // Not editable: a building is picked from the existing ones, because the person holds a link
    // to it and not its name as text.
    HouseCombo = addCombo(form, EdContent, "HouseCombo", QString::fromUtf8("Gebäude:"), false);
    RoomEd = addEdit(form, EdContent, "RoomEd", QStringLiteral("Zimmer:"));
    AdrEd = addEdit(form, EdContent, "AdrEd", QStringLiteral("Anschrift:"));
    TelEd = addEdit(form, EdContent, "TelEd", QStringLiteral("Telefon:"));
    EMailEd = addEdit(form, EdContent, "EMailEd", QStringLiteral("E-Mail:"));
    DateEd = addEdit(form, EdContent, "DateEd", QStringLiteral("Austritt:"));
    DateEd->setToolTip(QString::fromUtf8("späteste Rückgabefrist für alle Schlüssel dieser Person"));
    InspectionEd = addEdit(form, EdContent, "InspectionEd", QStringLiteral("Kontrolle:"));
    InspectionEd->setToolTip(QString::fromUtf8("Datum der letzten Schlüssel-Inspektion"));
    MaRemMemo = new QPlainTextEdit(EdContent);
    MaRemMemo->setObjectName(QStringLiteral("MaRemMemo"));
    MaRemMemo->setMaximumHeight(120);
    // Three lines are enough to start a remark: a taller least height pushed the photo's file field below the
    // form's bottom at 1280x800.
    MaRemMemo->setMinimumHeight(3 * MaRemMemo->fontMetrics().lineSpacing() + 2 * MaRemMemo->frameWidth() + 4);
    form->addRow(QStringLiteral("Bemerkung:"), MaRemMemo);
    // ExternCheck is not among these fields; setBrowseState and setEditState switch it themselves.
    addEditorFields({MaAbtEd, FirmaEd, HouseCombo, MaRemMemo});
    // The fields keep their natural height; the space below stays for the person's keys and doors.
    form->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    nameLabel(form, MaNameEd, "NameLabel");
    nameLabel(form, MaAbtEd, "DeptLabel");
    nameLabel(form, MaNrEd, "NrLabel");
    nameLabel(form, HouseCombo, "HouseLabel");
    nameLabel(form, RoomEd, "RoomLabel");
    nameLabel(form, DateEd, "DateLabel");
    // Only named labels are translated.
    nameLabel(form, FirmaEd, "CompanyLabel");
    nameLabel(form, AdrEd, "AdrLabel");
    nameLabel(form, TelEd, "TelLabel");
    nameLabel(form, EMailEd, "EMailLabel");
    nameLabel(form, MaRemMemo, "RemLabel");
    nameLabel(form, InspectionEd, "InspectionLabel");
    NewBtn->setToolTip(QStringLiteral("Neue Person anlegen"));
    PrintBtn->setToolTip(QStringLiteral("Liste drucken ..."));
    IssueBtn = new QToolButton(BtnPanel);
    IssueBtn->setObjectName(QStringLiteral("IssueBtn"));
    IssueBtn->setText(QStringLiteral("Ausgeben"));
    IssueBtn->setToolTip(QString::fromUtf8("Schlüssel ausgeben"));
    IssueBtn->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    IssueBtn->setAutoRaise(false); // raised like the page's other buttons
    IssueBtn->setMinimumWidth(80);
    if (auto* bar = qobject_cast<QBoxLayout*>(BtnPanel->layout()))
        bar->insertWidget(bar->count() - 1, IssueBtn); // before the closing stretch
    // A person still known as holder must not be deleted: the page's delete checks that, then shows the next.
    disconnect(KillBtn, nullptr, this, nullptr);
    // The disconnect removes every earlier connection from this button to the page, so a click
    // reaches deletePerson alone, which calls KillBtnClick itself at the right moment.
    connect(KillBtn, &QToolButton::clicked, this, [this] { deletePerson(); });
    connect(TransferBtn, &QToolButton::clicked, this, [this] { TransferBtnClick(); });
    connect(JournalBtn, &QToolButton::clicked, this, [this] { JournalBtnClick(); });
    connect(IssueBtn, &QToolButton::clicked, this, [this] { IssueBtnClick(); });
    connect(ListingFrame->listBox(), &QAbstractItemView::doubleClicked, this,
            [this] { ListingFrameListBoxDblClick(); });
    EditBarcode1 = PageWidgets::makeMenuItem(ListPopup, "EditBarcode1", QStringLiteral("Barcode bearbeiten ..."));
    connect(EditBarcode1, &QAction::triggered, this, [this] { EditBarcode1Click(); });
    // Created without a caption; the count is filled in each time the menu opens.
    Count1 = PageWidgets::makeMenuItem(ListPopup, "Count1", QString());
    FinallyDeletePerson1 =
        PageWidgets::makeMenuItem(ListPopup, "FinallyDeletePerson1", QString::fromUtf8("Eintrag endgültig vernichten"));
    connect(FinallyDeletePerson1, &QAction::triggered, this, [this] { FinallyDeletePerson1Click(); });
    // The menu items are set just before the menu shows, so they match the current record and the
    // user's rights at that moment. Final deletion is offered for a record that is no longer
    // active, so an ordinary delete has to come first.
    connect(ListPopup, &QMenu::aboutToShow, this, [this] {
        TMiniDB* db = UnitMorvek100::mainDB();
        FinallyDeletePerson1->setEnabled(db && currentId() != 0 && !db->isActive(currentId()) &&
                                         FrameMotherUnit::offersRight(UserCanEditPersons, 0));
        EditBarcode1->setEnabled(ListingFrame->selectedId() != 0 &&
                                 FrameMotherUnit::offersRight(UserCanEditPersons, 0));
        Count1->setText(UnitMorvek100::listCountText(ListingFrame->count()));
    });
    ListingFrame->setRecordClasses(PersonsLogic::PersonClass, 0, 0, 0);
    setupInputAids();
    setupKeysPanels();
    setupPhoto();
    // Called from a constructor, this runs the version of this class, which uses IssueBtn,
    // ExternCheck and the listing; it must stay behind their creation.
    setBrowseState();
}

TFramePersons::~TFramePersons() = default;

// Shows the filters this page offers. The department combo is not switched on here, and
// refillFilters goes by that hidden state.
void TFramePersons::initPage()
{
    ListingFrame->seekCombo()->setVisible(true);
    ListingFrame->houseCombo()->setVisible(true);
    ListingFrame->companyCombo()->setVisible(true);
    ListingFrame->externCombo()->setVisible(true);
    ListingFrame->listOption = true;
    // The labels get the same tooltip as their fields, so the hint also appears when the pointer
    // rests on the caption.
    for (QLineEdit* field : {DateEd, InspectionEd})
        if (auto* form = qobject_cast<QFormLayout*>(EdContent->layout()))
            if (QWidget* label = form->labelForField(field))
                label->setToolTip(field->toolTip());
    setBrowseState();
    translateTexts();
    applyStoredListView();
}

void TFramePersons::translateTexts()
{
    // The building caption comes from the store's name for that class, not from a fixed text, so
    // the label is looked up in the form and set here.
    if (auto* form = qobject_cast<QFormLayout*>(EdContent->layout()))
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(HouseCombo)))
            label->setText(UnitMorvek100::getClassCaption(UnitMorvek100::mainDB(), RecordClass::Building, false).text +
                           QLatin1Char(':'));
    // The words for persons and departments are the language's own, set over the design texts just translated.
    applyTerms();
    refillFilters();
    arrangeButtons();
    // The keys list's headers and title are made with its rows.
    showPersonExtras();
}

void TFramePersons::refillFilters()
{
    // The list is not filtered by department on this page, so the combo stays hidden: gathering every person's
    // department for it would take longer than the list itself.
    if (!ListingFrame->deptCombo()->isHidden())
        UnitMorvek100Win::fillDepartmentCombo(ListingFrame->deptCombo(), true);
    UnitMorvek100Win::fillCompanyCombo(ListingFrame->companyCombo(), true);
    // The choice made stays: the list was filtered by it.
    QComboBox* choice = ListingFrame->externCombo();
    // Refilling the combo can lose the selection, so its index is remembered beforehand.
    const int chosen = choice->currentIndex();
    UnitMorvek100Win::fillPersonChoiceCombo(choice, true);
    // Blocks the combo's signals while the old choice is put back, so that restoring it does not
    // look like a new choice by the user.
    const QSignalBlocker blocker(choice);
    // An index that no longer fits falls back to the first entry: with two entries left, a
    // remembered 1 is kept, while 2 or -1 becomes 0.
    choice->setCurrentIndex(chosen >= 0 && chosen < choice->count() ? chosen : 0);
}

void TFramePersons::refreshPage()
{
    TFrameMother::refreshPage();
    refillFilters();
}

bool TFramePersons::trySelectRecord(int64_t id)
{
    return selectShowingAll(id);
}

// Does nothing while editing, because showRecord overwrites the editors and unsaved input would be
// lost.
void TFramePersons::reshowRecord()
{
    if (editState() == TFrameMotherState::Browse)
        showRecord(currentId());
}

// clearRecord empties this combo, so it is filled anew for each person shown and, with 0 as the
// selection, for a new one.
void TFramePersons::fillBuildingCombo(int64_t selected)
{
    UnitMorvek100Win::fillBuildingCombo(HouseCombo, selected, 0);
}

// Without a store or an id the page is cleared instead, so callers may pass 0.
void TFramePersons::showRecord(int64_t id)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (id == 0 || !db) {
        clearRecord();
        return;
    }
    TFrameMother::showRecord(id);
    const TPersonFields f = PersonsLogic::readFields(*db, id);
    // A long text gets a smaller font rather than being cut off.
    const auto fit = [](QLineEdit* edit, const QString& text) {
        edit->setText(text);
        UnitMorvek100Win::setTextFitFont(edit, text);
    };
    fit(MaNameEd, f.name);
    // Sets the text rather than an index, since a department need not be among the entries the
    // combo currently holds. The company below is treated the same way.
    MaAbtEd->setEditText(f.department);
    fit(MaNrEd, f.number);
    FirmaEd->setEditText(f.company);
    ExternCheck->setChecked(f.external);
    fillBuildingCombo(f.building);
    fit(RoomEd, f.room);
    fit(AdrEd, f.address);
    fit(TelEd, f.phone);
    fit(EMailEd, f.email);
    fit(DateEd, f.exitDate);
    fit(InspectionEd, f.inspectionDate);
    // The lines are joined for the memo; fields() gets them back as lines through memoLines.
    MaRemMemo->setPlainText(f.remark.join(QLatin1Char('\n')));
    showPersonExtras();
}

void TFramePersons::clearRecord()
{
    TFrameMother::clearRecord();
    MaAbtEd->setEditText(QString());
    FirmaEd->setEditText(QString());
    HouseCombo->clear();
    MaRemMemo->clear();
    ExternCheck->setChecked(false);
    showPersonExtras();
}

// Derives the buttons' visibility from the edit state, the current record and pick mode, so it has
// to run again whenever one of these changes. With no current person but five in the list,
// printing is still offered while journal and issue are hidden; during editing all of them are
// hidden.
void TFramePersons::showPageButtons()
{
    const bool browsing = editState() == TFrameMotherState::Browse;
    const bool current = browsing && currentId() != 0;
    TransferBtn->setVisible(current && m_pickMode);
    JournalBtn->setVisible(current);
    IssueBtn->setVisible(current);
    // Its pop-up's items are offered only to who may issue keys: without them the button offers nothing.
    IssueBtn->setEnabled(offersIssueOfAnyKey());
    showPrintButton(browsing && (current || ListingFrame->count() > 0));
    // The row's common width counts the buttons just shown: "Ausgeben" came one pixel short of its caption.
    arrangeButtons();
}

QComboBox* TFramePersons::buildingFilterCombo()
{
    return ListingFrame->houseCombo();
}

// TransferBtn depends on the pick mode, so the buttons are brought up to date at once.
void TFramePersons::setPickMode(bool on)
{
    m_pickMode = on;
    showPageButtons();
}

void TFramePersons::TransferBtnClick()
{
    if (!FrameMotherUnit::canRunMenuCommand() || !m_pickMode || currentId() == 0)
        return;
    // The id is copied before the page switch, so the person handed over is the one picked here
    // even if the switch changes the current record.
    const int64_t id = currentId();
    if (UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(shell::pgTransfer, false);
    shell::personServices().takeOverPickedHolder(id);
}

void TFramePersons::ListingFrameListBoxDblClick()
{
    // Goes through the button, so a double click meets the same conditions as a click on it and
    // does nothing while the button is disabled.
    if (m_pickMode && !TransferBtn->isHidden())
        TransferBtn->click();
}

void TFramePersons::JournalBtnClick()
{
    if (FrameMotherUnit::canRunMenuCommand() && currentId() != 0)
        UnitMorvek100Win::showHistoryOf(PersonsLogic::PersonClass, currentId(), MaNameEd->text());
}

void TFramePersons::EditBarcode1Click()
{
    // The right is checked here as well, since the menu item's state was fixed when the menu
    // opened.
    if (currentId() != 0 && !UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditPersons))
        shell::toolServices().showBarcodeWindow(currentId());
}

// The base class goes first because showPageButtons reads the edit state it sets.
void TFramePersons::setBrowseState(int kind)
{
    TFrameMother::setBrowseState(kind);
    showPageButtons();
    ListingFrame->listBox()->setEnabled(true);
    ExternCheck->setEnabled(false);
    // The arrows are checked for null, so the states can also be switched while an arrow does not
    // exist.
    for (QToolButton* arrow : {DateUp, DateDown, InspectionUp, InspectionDown})
        if (arrow)
            arrow->setEnabled(false);
}

// Mirror of setBrowseState. The list is disabled so that no other person can be chosen in it while
// the editors hold unsaved input.
void TFramePersons::setEditState()
{
    TFrameMother::setEditState();
    showPageButtons();
    ListingFrame->listBox()->setEnabled(false);
    ExternCheck->setEnabled(true);
    for (QToolButton* arrow : {DateUp, DateDown, InspectionUp, InspectionDown})
        if (arrow)
            arrow->setEnabled(true);
}

bool TFramePersons::startEdit()
{
    return beginEditOfCurrent(getText(1), MaNameEd);
}

// If beginNewRecord refuses, the page stays as it is. No record is made in the store yet; that
// happens in SaveBtnClick.
void TFramePersons::NewBtnClick()
{
    if (!beginNewRecord())
        return;
    fillBuildingCombo(0);
    MaNameEd->setFocus();
}

// Returns the input as it stands in the editors: not trimmed, dates still as typed text. Trimming
// and date conversion are left to writeFields, and the building is the id behind the chosen entry.
TPersonFields TFramePersons::fields() const
{
    TPersonFields f;
    f.name = MaNameEd->text();
    f.department = MaAbtEd->currentText();
    f.number = MaNrEd->text();
    f.company = FirmaEd->currentText();
    f.external = ExternCheck->isChecked();
    f.room = RoomEd->text();
    f.address = AdrEd->text();
    f.phone = TelEd->text();
    f.email = EMailEd->text();
    f.exitDate = DateEd->text();
    f.inspectionDate = InspectionEd->text();
    f.remark = PageWidgets::memoLines(MaRemMemo);
    f.building = ListingFrameUnit::comboId(HouseCombo);
    return f;
}

// Saves in a strict order: collect input, pass the gate, get write access, reload, lock, change
// within one update, unlock, log, release, refresh. Each early return has to give back what was
// taken up to that point. The input is collected first, so nothing that happens during the reload
// can alter what gets saved.
void TFramePersons::SaveBtnClick()
{
    const TPersonFields f = fields();
    const QString name = f.name.trimmed();
    TMiniDB* db = saveGate(MaNameEd, name, QStringLiteral("TFramePersons.SaveBtnClick"),
                           QStringLiteral("User clicked: SAVE Person"));
    if (!db)
        return;
    TWriteAccess access(*db, UserCanEditPersons);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return;
    int64_t id = currentId();
    const bool isNew = id == 0;
    // Read after the reload and before anything is written: the old name is needed to recognise a
    // rename, the old number to decide in warnAfterSave whether the number changed.
    const QByteArray oldName = isNew ? QByteArray() : db->getName(id);
    const QString oldNumber = isNew ? QString() : QString::fromUtf8(db->peekValue(id, "Nr"));
    // A new person needs its building link: the building is locked before the record is made, so a refusal
    // leaves no nameless person behind.
    const int64_t building = f.building;
    bool buildingLocked = false;
    if (isNew && building != 0) {
        if (!db->lockRecord(building, true, access.ticket(), false)) {
            // After a refused lockRecord the access is ended with forget; the later exits use
            // release. A new exit should keep to this split.
            access.forget();
            return;
        }
        buildingLocked = true;
    }
    // Does nothing if the building was not locked, so the exits below can call it without asking
    // whether this is a new person.
    const auto releaseBuilding = [&] {
        if (buildingLocked)
            db->unlockRecord(building);
    };
    if (isNew) {
        id = db->newRecord(PersonsLogic::PersonClass);
        if (id == 0) {
            releaseBuilding();
            access.release();
            MsgDlgUnit::showError(getText(13));
            return;
        }
        // From here on the page refers to the new record; if saving fails, this is set back to 0
        // further down.
        setCurrentRecord(id);
    }
    if (!db->lockRecord(id, true, access.ticket(), false)) {
        releaseBuilding();
        access.forget();
        return;
    }
    db->beginUpdate();
    // The link is set before the fields, so a refusal leaves the fields unwritten. The exit then
    // closes the update and gives up person, building and access in the reverse order of taking
    // them.
    if (!db->setSingleLink(id, building, PersonsLogic::PersonClass, RecordClass::Building, access.ticket())) {
        db->endUpdate();
        db->unlockRecord(id);
        releaseBuilding();
        access.release();
        return;
    }
    newDepartment = f.department.trimmed();
    // Must be read before writeFields, which overwrites "Abt" with the new department.
    oldDepartment = QString::fromUtf8(db->peekValue(id, "Abt"));
    PersonsLogic::writeFields(*db, id, f);
    platform::processMessagesGuarded();
    const bool saved = db->endUpdate();
    if (!MiniDBUnit::keepsLockAfterSave(isNew, saved))
        db->unlockRecord(id);
    releaseBuilding();
    if (!saved) {
        // The store told of its failed save, with the page still editing: the input stays for another Save or
        // Abort, a person who exists under his lock, a new person still new.
        access.release();
        // An id of 0 is how the next Save recognises a new person, so it again takes the path that
        // creates a record.
        if (isNew)
            setCurrentRecord(0);
        return;
    }
    setBrowseState();
    // A new person and a rename are logged while write access is still held. The trimmed name is
    // compared, so adding just a trailing space to a name does not count as a rename.
    if (isNew)
        HistoryUnit::logNew(static_cast<uint8_t>(PersonsLogic::PersonClass), id, name.toUtf8(), {});
    else if (oldName != name.toUtf8())
        HistoryUnit::logRename(static_cast<uint8_t>(PersonsLogic::PersonClass), id, name.toUtf8(), oldName);
    access.release();
    db->refreshCachedText(id);
    FrameMotherUnit::refreshAllPages(this);
    // Editing an existing person adds nobody who could be chosen as holder, so this is done for
    // new ones.
    if (isNew)
        shell::personServices().refreshHolderChoice();
    // Comes after the release, so a warning left open on the screen does not keep the write access
    // occupied.
    warnAfterSave(id, oldNumber);
    UnitMorvek100Win::isStoreReadOnly();
    if (ListingFrame->listBox()->isVisible())
        ListingFrame->listBox()->setFocus();
}

// Warns about duplicates but rejects nothing, as the record is already saved. Both searches are
// given the person's own id, so the record just saved is not reported as its own duplicate.
void TFramePersons::warnAfterSave(int64_t id, const QString& oldNumber)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    const QByteArray name = db->getName(id);
    if (db->findByName(name, PersonsLogic::PersonClass, id) != 0)
        MsgDlgUnit::showWarning(getText(12));
    const QString number = QString::fromUtf8(db->peekValue(id, "Nr"));
    // An unchanged number is not reported again, and case is ignored: going from "a12" to "A12"
    // counts as unchanged.
    if (FramePersons2Unit::NumberWarningOff || number.isEmpty() || number.toUpper() == oldNumber.toUpper())
        return;
    // The flag belongs to the namespace and not to this page object, so once set it also silences
    // the number check for later saves. The name warning above is not affected.
    if (const int64_t other = UnitMorvek100::findPersonByNumber(number, id); other != 0)
        if (MsgDlgUnit::showInfoDontShowAgain(
                getText(22).replace(QStringLiteral("%1"), QString::fromUtf8(db->getName(other)))))
            FramePersons2Unit::NumberWarningOff = true;
}

// Without a person or store it refuses silently; for a person who still holds something it tells
// the user why.
bool TFramePersons::canDelete()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (currentId() == 0 || !db)
        return false;
    // The store decides, not the keys the user is allowed to see.
    if (PersonsLogic::isStillHolder(*db, currentId())) {
        MsgDlgUnit::showError(getText(15));
        return false;
    }
    return true;
}

// Gives the id in the row after the current person, to be shown once that person is gone. With 10,
// 20 and 30 listed and 20 current, the index is 1 and the result 30. A person not in the list
// yields 0, which deletePerson takes as "none".
int64_t TFramePersons::nextListedId() const
{
    const std::unique_ptr<TItemList> listed = getListedIds();
    const int32_t index = listed->indexOf(currentId());
    return index >= 0 ? listed->get(index + 1) : 0;
}

void TFramePersons::deletePerson()
{
    // The id, the next row and the display text are all fetched before the delete, because
    // afterwards the page has no current person to derive them from.
    const int64_t before = currentId();
    const int64_t next = before != 0 ? nextListedId() : 0;
    TMiniDB* db = UnitMorvek100::mainDB();
    const QString shown = db && before != 0 ? QString::fromUtf8(db->getDisplayText(before, false, 'b')) : QString();
    KillBtnClick();
    // A current id of 0 is the sign that the delete went through; if it was refused or cancelled,
    // the person is still current, and photo and message are left alone.
    if (before == 0 || currentId() != 0)
        return;
    shell::personServices().removePhoto(before);
    QString text = LngUnit::lngTextById(160).replace(QStringLiteral("%1"), shown);
    for (int n : {161, 162, 163})
        text += QLatin1Char('\n') + LngUnit::lngTextById(n);
    MsgDlgFrameUnit::showInfoWindow(window(), text);
    if (next != 0 && next != before)
        trySelectRecord(next);
}

// Repeats the menu's conditions before acting, as erasure cannot be taken back: the record must be
// inactive and the user must hold the right.
void TFramePersons::FinallyDeletePerson1Click()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    const int64_t id = currentId();
    if (!db || id == 0 || db->isActive(id) || UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditPersons))
        return;
    const QString text =
        LngUnit::lngTextById(160).replace(QStringLiteral("%1"), QString::fromUtf8(db->getDisplayText(id, false, 'b'))) +
        QLatin1Char('\n') + LngUnit::lngTextById(164) + QLatin1Char('\n') + LngUnit::lngTextById(165);
    // Any answer other than 1 counts as no.
    if (MsgDlgFrameUnit::confirmWindow(window(), text) != 1)
        return;
    shell::personServices().clearHistoryList();
    platform::processMessagesGuarded();
    // Requested after the confirmation, so an unanswered question does not hold up others who want
    // to write.
    TWriteAccess access(*db, UserCanEditPersons);
    if (!access.granted()) {
        UnitMorvek100Win::showFileBlockedMessage();
        return;
    }
    // Messages are processed while the erasure is under way, so the page is disabled to keep user
    // input from reaching it. It has to be enabled again on each way out from here.
    setEnabled(false);
    // Reloading under write access makes the erasure work on the store's current state.
    db->reloadDB();
    platform::processMessagesGuarded();
    const bool done = PersonsLogic::erasePersonForGood(*db, id);
    // Saved even if the erasure stopped halfway, since the steps completed before that have
    // already changed data.
    db->flushCacheAndSaveDB();
    access.release();
    platform::processMessagesGuarded();
    setEnabled(true);
    // The shown record is cleared only after success, while the pages are refreshed in both cases
    // because part of the data may be gone. The error message comes last, with access released and
    // the page enabled.
    if (done)
        clearRecord();
    FrameMotherUnit::refreshAllPages(this);
    if (!done)
        MsgDlgUnit::showError(LngUnit::lngTextById(166));
}
