// The persons page: list views, the holder and department terms, number suggestions, the date fields, the
// department and company drop-downs, renaming a department and composing an e-mail.
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PageWidgets.h"
#include "platform/Dialogs.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/Departments.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace {

// These three outlive any single page object, so a page built anew still knows which store already
// writes which view. Only setListView changes them, and it changes them together.
int g_listView = 0;                   // the view the store's formatter writes; 0 none set yet
const TMiniDB* g_viewStore = nullptr; // the store it was set for
uint64_t g_viewSerial = 0;            // and that store's serial (see mainDBSerial)

constexpr unsigned InvalidDateColor = 0xFFA0A0;

// One menu serves all the labels given, so its items cannot tell which of them was clicked. Null
// labels are skipped, which setupInputAids needs when a field has no label.
QMenu* labelPopup(QWidget* owner, const char* name, std::initializer_list<QWidget*> labels)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QString::fromLatin1(name));
    for (QWidget* label : labels) {
        if (!label)
            continue;
        label->setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu is also the connection's context object, so the connection ends with it and the
        // captured pointer is not used after its deletion. The menu opens at the cursor because
        // the signal's own position is relative to the label.
        QObject::connect(label, &QWidget::customContextMenuRequested, menu, [menu] { menu->popup(QCursor::pos()); });
    }
    return menu;
}

void setBase(QWidget* field, unsigned rgb)
{
    // Works on a copy of the palette and sets it back, so the field keeps its other colours.
    // QColor::fromRgb ignores an alpha part: 0xFFA0A0 gives an opaque light red of 255, 160, 160.
    QPalette p = field->palette();
    p.setColor(QPalette::Base, QColor::fromRgb(rgb));
    field->setPalette(p);
}

} // namespace

// Needs the edit fields and ListPopup to exist already, and a second run would add the items and
// arrows again. Without a form layout in EdContent the menus are still built, but no label opens
// them and the date fields get no arrows.
void TFramePersons::setupInputAids()
{
    auto* form = qobject_cast<QFormLayout*>(EdContent->layout());
    const auto labelOf = [form](QWidget* field) { return form ? form->labelForField(field) : nullptr; };

    ListPopup->addSeparator();
    auto* views = new QActionGroup(this);
    MaView_AbtNameNr = PageWidgets::makeMenuItem(ListPopup, "MaView_AbtNameNr", FramePersons2Unit::getText(17));
    MaView_NrNameAbt = PageWidgets::makeMenuItem(ListPopup, "MaView_NrNameAbt", FramePersons2Unit::getText(18));
    MaView_NameAbtNr = PageWidgets::makeMenuItem(ListPopup, "MaView_NameAbtNr", FramePersons2Unit::getText(19));
    MaView_NameFirma =
        PageWidgets::makeMenuItem(ListPopup, "MaView_NameFirma", QStringLiteral("Ansicht: Name (Firma)"));
    // The position in the list is the view number, from 1 for MaView_AbtNameNr to 4 for
    // MaView_NameFirma, and must match the array in setListView. Each lambda copies view before it
    // is raised. setChecked does not emit triggered, so setListView does not call itself through
    // these items.
    int view = 1;
    for (QAction* a : {MaView_AbtNameNr, MaView_NrNameAbt, MaView_NameAbtNr, MaView_NameFirma}) {
        a->setCheckable(true);
        views->addAction(a);
        connect(a, &QAction::triggered, this, [this, view] { setListView(view, true); });
        ++view;
    }
    // The department term stands in these captions: the language file must not translate them back.
    for (QAction* a : {MaView_AbtNameNr, MaView_NrNameAbt, MaView_NameAbtNr})
        a->setProperty("noTranslate", true);

    NrPopup = labelPopup(this, "NrPopup", {labelOf(MaNrEd), labelOf(RoomEd)});
    InsertNrLow =
        PageWidgets::makeMenuItem(NrPopup, "InsertNrLow", QStringLiteral("niedrigste unbenutzte Nummer einfügen"));
    InsertNrHigh =
        PageWidgets::makeMenuItem(NrPopup, "InsertNrHigh", QStringLiteral("höchste benutzte Nummer +1 einfügen"));
    connect(NrPopup, &QMenu::aboutToShow, this, [this] { NrPopupPopup(); });
    connect(InsertNrLow, &QAction::triggered, this, [this] { InsertNrLowClick(); });
    connect(InsertNrHigh, &QAction::triggered, this, [this] { InsertNrHighClick(); });

    DeptPopup = labelPopup(this, "DeptPopup", {labelOf(MaAbtEd)});
    RenameDept1 = PageWidgets::makeMenuItem(DeptPopup, "RenameDept1",
                                            QString::fromUtf8("Diese Abteilung in allen Einträgen umbenennen ..."));
    connect(RenameDept1, &QAction::triggered, this, [this] { RenameDept1Click(); });

    eMailPopup = labelPopup(this, "eMailPopup", {labelOf(EMailEd)});
    SendEMail1 = PageWidgets::makeMenuItem(eMailPopup, "SendEMail1", QStringLiteral("E-Mail verfassen ..."));
    connect(eMailPopup, &QMenu::aboutToShow, this, [this] { eMailPopupPopup(); });
    connect(SendEMail1, &QAction::triggered, this, [this] { SendEMail1Click(); });

    // Each date field gets its up and down arrows beside it.
    const auto arrows = [this, form](QLineEdit* field, const char* name, QToolButton*& up, QToolButton*& down,
                                     void (TFramePersons::*step)(bool)) {
        if (!form)
            return;
        // The row has to be asked for while the field still sits in the form; the new box goes
        // back to the same place.
        int row = -1;
        QFormLayout::ItemRole role;
        form->getWidgetPosition(field, &row, &role);
        QWidget* label = form->labelForField(field);
        auto* box = new QWidget(EdContent);
        box->setObjectName(QString::fromLatin1(name));
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        // removeRow deletes the widgets it still finds in the row, so the field and its label are
        // taken out first and live on in the new row.
        form->removeWidget(field);
        if (label)
            form->removeWidget(label);
        form->removeRow(row);
        h->addWidget(field, 1);
        // The name is extended for each button: DateUpDown gives DateUpDownUp and DateUpDownDown.
        // up and down refer to the page's members, which are filled here.
        for (bool isUp : {true, false}) {
            auto* b = new QToolButton(box);
            b->setArrowType(isUp ? Qt::UpArrow : Qt::DownArrow);
            b->setObjectName(QString::fromLatin1(name) + (isUp ? QStringLiteral("Up") : QStringLiteral("Down")));
            // Holding a button down repeats clicked, and with it the step.
            b->setAutoRepeat(true);
            connect(b, &QToolButton::clicked, this, [this, step, isUp] { (this->*step)(isUp); });
            h->addWidget(b);
            (isUp ? up : down) = b;
        }
        form->insertRow(row, label, box);
    };
    arrows(DateEd, "DateUpDown", DateUp, DateDown, &TFramePersons::DateUpDownClick);
    arrows(InspectionEd, "InspectionUpDown", InspectionUp, InspectionDown, &TFramePersons::InspectionUpDownClick);
    connect(DateEd, &QLineEdit::textChanged, this, [this] { DateEdChange(); });
    connect(InspectionEd, &QLineEdit::textChanged, this, [this] { InspectionEdChange(); });
}

// ---------------------------------------------------------------- list views and terms

int TFramePersons::listView()
{
    return g_listView == 0 ? PersonsLogic::DefaultListView : g_listView;
}

// Ticks the menu item even when there is no store yet; the formatter, the saved value and the
// refresh need one. With store false neither the saving nor the refresh happens. A number outside
// 1 to 4 changes nothing.
void TFramePersons::setListView(int view, bool store)
{
    if (view < 1 || view > 4)
        return;
    QAction* items[] = {MaView_AbtNameNr, MaView_NrNameAbt, MaView_NameAbtNr, MaView_NameFirma};
    items[view - 1]->setChecked(true);
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return;
    // The address alone does not identify a store, since a later one can be created where an old
    // one lay; the serial tells them apart. Registering is skipped only if store, serial and view
    // all match.
    if (g_viewStore != db || g_viewSerial != UnitMorvek100::mainDBSerial() || g_listView != view) {
        PersonsLogic::registerListView(*db, view);
        g_viewStore = db;
        g_viewSerial = UnitMorvek100::mainDBSerial();
        g_listView = view;
    }
    if (!store)
        return;
    // User 0 stands for nobody logged in: the view then takes effect without being saved.
    if (const int64_t user = RunStateUnit::runState().LoggedUserId; user != 0)
        db->setIniValueLocked(user, "PersonName", QByteArray::number(view), true);
    FrameMotherUnit::refreshAllPages(this);
}

// Passes false on, as the value has just come from the store. Without a store or a user an empty
// text goes to storedListView, which then has to settle the view.
void TFramePersons::applyStoredListView()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    const int64_t user = RunStateUnit::runState().LoggedUserId;
    const QByteArray stored = db && user != 0 ? db->getIniValue(user, "PersonName") : QByteArray();
    // Setting the formatter again would make every person's text anew: it is set only on a store that does not
    // write this view yet (after a login the main store may be a new one, see setListView).
    setListView(PersonsLogic::storedListView(stored), false);
}

// Can be called again after every change of terms: the captions are built from the base texts, not
// from what the items show, so an earlier term does not linger. An empty holder term leaves the
// caption alone, an empty department term falls back to text 62. MaView_NameFirma names no
// department and is left out.
void TFramePersons::applyTerms()
{
    if (!UnitMorvek100::HolderTerm.text.isEmpty())
        ListingFrame->captionLabel()->setText(UnitMorvek100::HolderTerm.text);
    if (auto* form = qobject_cast<QFormLayout*>(EdContent->layout()))
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(MaAbtEd)))
            label->setText((UnitMorvek100::DepartmentTerm.text.isEmpty() ? UnitMorvek100::getText(62)
                                                                         : UnitMorvek100::DepartmentTerm.text) +
                           QLatin1Char(':'));
    const auto caption = [](int number) {
        return PersonsLogic::applyDepartmentTerm(FramePersons2Unit::getText(number));
    };
    MaView_AbtNameNr->setText(caption(17));
    MaView_NrNameAbt->setText(caption(18));
    MaView_NameAbtNr->setText(caption(19));
}

// ---------------------------------------------------------------- numbers

void TFramePersons::NrPopupPopup()
{
    const bool editing = editState() != TFrameMotherState::Browse;
    InsertNrLow->setEnabled(editing);
    InsertNrHigh->setEnabled(editing);
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return;
    // The item's present text goes in, including any number an earlier opening put there, so
    // numberItemCaption has to cope with both forms.
    InsertNrLow->setText(
        PersonsLogic::numberItemCaption(InsertNrLow->text(), PersonsLogic::suggestPersonNumber(*db, false)));
    InsertNrHigh->setText(
        PersonsLogic::numberItemCaption(InsertNrHigh->text(), PersonsLogic::suggestPersonNumber(*db, true)));
}

void TFramePersons::InsertNrLowClick()
{
    // The number is worked out again at the click instead of being read from the caption. The edit
    // state is checked here too, so a call outside the menu cannot write into a record that is
    // only being viewed.
    if (TMiniDB* db = UnitMorvek100::mainDB(); db && editState() != TFrameMotherState::Browse)
        MaNrEd->setText(QString::number(PersonsLogic::suggestPersonNumber(*db, false)));
}

void TFramePersons::InsertNrHighClick()
{
    if (TMiniDB* db = UnitMorvek100::mainDB(); db && editState() != TFrameMotherState::Browse)
        MaNrEd->setText(QString::number(PersonsLogic::suggestPersonNumber(*db, true)));
}

// ---------------------------------------------------------------- dates

void TFramePersons::DateUpDownClick(bool up)
{
    // setText emits textChanged, so DateEdChange colours the field for the stepped date without a
    // further call.
    if (!DateEd->isReadOnly())
        DateEd->setText(PersonsLogic::stepDate(DateEd->text(), up));
}

void TFramePersons::InspectionUpDownClick(bool up)
{
    if (!InspectionEd->isReadOnly())
        InspectionEd->setText(PersonsLogic::stepDate(InspectionEd->text(), up));
}

void TFramePersons::DateEdChange()
{
    // The colour is touched only while the user can type; a read-only or disabled field keeps the
    // one it was given elsewhere.
    if (!DateEd->isReadOnly() && DateEd->isEnabled())
        setBase(DateEd,
                PersonsLogic::dateTextAcceptable(DateEd->text()) ? BasicsWinUnit::EditableColor : InvalidDateColor);
}

void TFramePersons::InspectionEdChange()
{
    if (!InspectionEd->isReadOnly() && InspectionEd->isEnabled())
        setBase(InspectionEd, PersonsLogic::dateTextAcceptable(InspectionEd->text()) ? BasicsWinUnit::EditableColor
                                                                                     : InvalidDateColor);
}

// ---------------------------------------------------------------- drop-downs and departments

void TFramePersons::MaAbtEdDropDown()
{
    // Filling the list can replace the text in the edit line, so what the user typed is kept aside
    // and put back.
    const QString typed = MaAbtEd->currentText();
    UnitMorvek100Win::fillDepartmentCombo(MaAbtEd, false);
    MaAbtEd->setEditText(typed);
}

void TFramePersons::FirmaEdDropDown()
{
    const QString typed = FirmaEd->currentText();
    UnitMorvek100Win::fillCompanyCombo(FirmaEd, false);
    FirmaEd->setEditText(typed);
}

// Works on the pair oldDepartment and newDepartment, set before the menu is used. If both are
// equal, also when both are empty, there is nothing to rename and only a message appears.
void TFramePersons::RenameDept1Click()
{
    if (oldDepartment == newDepartment) {
        MsgDlgUnit::showInfo(LngUnit::lngTextById(174));
        return;
    }
    // A pending edit stops the renaming before the question is asked, since the renaming touches
    // entries throughout the store.
    if (UnitMorvek100Win::checkEditPending())
        return;
    const QString question = LngUnit::translateGerman("alter Name") + QStringLiteral(": ") + oldDepartment +
                             QLatin1Char('\n') + LngUnit::translateGerman("neuer Name") + QStringLiteral(": ") +
                             newDepartment + QLatin1Char('\n') + LngUnit::lngTextById(173);
    if (MsgDlgUnit::askYesCancel(question) != platform::drYes)
        return;
    if (!UnitMorvek100Win::renameDepartment(oldDepartment, newDepartment))
        return;
    // Clearing both names makes them equal, so choosing the item again gives the message instead
    // of a second renaming.
    oldDepartment.clear();
    newDepartment.clear();
    refreshPage();
}

// ---------------------------------------------------------------- e-mail

void TFramePersons::eMailPopupPopup()
{
    SendEMail1->setEnabled(PersonsLogic::canSendMail(EMailEd->text()));
}

void TFramePersons::SendEMail1Click()
{
    // An empty URL means the text gave no usable address. FullyEncoded keeps special characters
    // percent-encoded on the way to openUrl.
    const QUrl url = PersonsLogic::mailtoUrl(EMailEd->text());
    if (!url.isEmpty())
        UnitMorvek100Win::openUrl(url.toString(QUrl::FullyEncoded));
}
