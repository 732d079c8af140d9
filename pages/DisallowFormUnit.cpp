/*
 * Lets an administrator move entries between a visible and a hidden list, once for locking systems
 * and once for buildings, and stores what one user must not see. loadFor sets the user and splits
 * the entries by the ids in his record. A move changes only the list widgets and marks the form as
 * changed, until SaveBtnClick writes both hidden lists or UndoBtnClick fills the lists from the
 * record again. The enabled state of the three bottom buttons is the only memory of waiting moves,
 * and reject relies on it. If the saved user is the logged-in one, the lists on the pages are
 * rebuilt as well.
 */
#include "pages/DisallowFormUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/MsgDlgUnit.h"
#include "pages/GridPageHelpers.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A row as high as the font's line cuts off what stands above its ascent: the dots of a capital umlaut ("Ölmühle").
// Each row gets room above and below its text.
class TRoomyRows : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Adds a third of the font's height to the normal row height, but at least 4 pixels: a font 18
    // high gives 6 more, one 9 high gives 4 instead of 3.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rheight() += std::max(4, option.fontMetrics.height() / 3);
        return size;
    }
};

// The list is the delegate's parent because setItemDelegate does not take ownership; this way the
// delegate is deleted with its list.
QListWidget* listBox(QWidget* parent, const char* name)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(QLatin1String(name));
    l->setMinimumSize(240, 220);
    l->setItemDelegate(new TRoomyRows(l));
    return l;
}

} // namespace

TDisallowForm::TDisallowForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DisallowForm"));
    setWindowTitle(QStringLiteral("Restriktionen"));
    auto* layout = new QVBoxLayout(this);
    // The pointers come in by reference so that the lambda sets the form's own members; they are
    // null until it has run, so both calls must stand before the connects below. The number n only
    // forms the object names.
    const auto group = [this, layout](QLabel*& allLabel, QLabel*& label, QListWidget*& all, QListWidget*& dis,
                                      QPushButton*& disallow, QPushButton*& allow, int n) {
        auto* grid = new QGridLayout;
        allLabel = new QLabel(this);
        allLabel->setObjectName(QStringLiteral("AllLabel%1").arg(n));
        label = new QLabel(QStringLiteral("Für den Benutzer nicht sichtbar:"), this);
        label->setObjectName(QStringLiteral("Label%1").arg(n));
        all = listBox(this, n == 1 ? "AllBox1" : "AllBox2");
        dis = listBox(this, n == 1 ? "DisBox1" : "DisBox2");
        disallow =
            GridPageHelpers::makeButton(this, n == 1 ? "DisallowBtn1" : "DisallowBtn2", QStringLiteral("Sperren"));
        allow = GridPageHelpers::makeButton(this, n == 1 ? "AllowBtn1" : "AllowBtn2", QStringLiteral("Erlauben"));
        auto* moves = new QVBoxLayout;
        moves->addStretch();
        moves->addWidget(disallow);
        moves->addWidget(allow);
        moves->addStretch();
        // Column 0 holds the visible entries, column 1 the move buttons and column 2 the hidden
        // entries, with each label above its list.
        grid->addWidget(allLabel, 0, 0);
        grid->addWidget(label, 0, 2);
        grid->addWidget(all, 1, 0);
        grid->addLayout(moves, 1, 1);
        grid->addWidget(dis, 1, 2);
        // Both groups have stretch 1, so they share extra height equally, while the button row
        // below keeps its own.
        layout->addLayout(grid, 1);
    };
    group(AllLabel1, Label1, AllBox1, DisBox1, DisallowBtn1, AllowBtn1, 1);
    group(AllLabel2, Label2, AllBox2, DisBox2, DisallowBtn2, AllowBtn2, 2);
    auto* row = new QHBoxLayout;
    SaveBtn = GridPageHelpers::makeButton(this, "SaveBtn", QString::fromUtf8("Übernehmen"));
    UndoBtn = GridPageHelpers::makeButton(this, "UndoBtn", QString::fromUtf8("Rückgängig"));
    CloseBtn = GridPageHelpers::makeButton(this, "CloseBtn", QString::fromUtf8("Fenster schließen"));
    row->addWidget(SaveBtn);
    row->addWidget(UndoBtn);
    row->addStretch();
    row->addWidget(CloseBtn);
    layout->addLayout(row);

    connect(DisallowBtn1, &QPushButton::clicked, this, [this] { DisallowBtn1Click(); });
    connect(AllowBtn1, &QPushButton::clicked, this, [this] { AllowBtn1Click(); });
    connect(DisallowBtn2, &QPushButton::clicked, this, [this] { DisallowBtn2Click(); });
    connect(AllowBtn2, &QPushButton::clicked, this, [this] { AllowBtn2Click(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(UndoBtn, &QPushButton::clicked, this, [this] { UndoBtnClick(); });
    // Connected to accept, not reject: the button can be clicked only while no move is waiting, so
    // the check in reject is not needed here.
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Selecting in one list of a group clears the other's selection, so one move button at a time applies.
    const auto pair = [this](QListWidget* visible, QListWidget* hidden, QPushButton* disallow, QPushButton* allow) {
        // Clearing the other list raises its own selection signal and so runs the second handler
        // inside this one. That handler finds its current item unselected and clears nothing back,
        // which ends the chain. The pointers are captured by value because the parameters of pair
        // are gone when the signal comes.
        connect(visible, &QListWidget::itemSelectionChanged, this, [=] {
            // An item can stay current after clearSelection, so being current is not enough; it
            // must be selected too.
            if (visible->currentItem() && visible->currentItem()->isSelected())
                hidden->clearSelection();
            DisallowFormUnit::updateMoveButton(visible, disallow);
            DisallowFormUnit::updateMoveButton(hidden, allow);
        });
        connect(hidden, &QListWidget::itemSelectionChanged, this, [=] {
            if (hidden->currentItem() && hidden->currentItem()->isSelected())
                visible->clearSelection();
            DisallowFormUnit::updateMoveButton(visible, disallow);
            DisallowFormUnit::updateMoveButton(hidden, allow);
        });
    };
    pair(AllBox1, DisBox1, DisallowBtn1, AllowBtn1);
    pair(AllBox2, DisBox2, DisallowBtn2, AllowBtn2);
    for (QListWidget* list : {AllBox1, DisBox1, AllBox2, DisBox2})
        list->installEventFilter(this);
    if (LngEnv())
        LngUnit::registerForm(*LngEnv(), this, langGerman);
}

// Mirrors the registration at the end of the constructor, so that the language environment does
// not keep a form that is gone.
TDisallowForm::~TDisallowForm()
{
    if (LngEnv())
        LngUnit::unregisterForm(*LngEnv(), this);
}

void TDisallowForm::reject()
{
    // A disabled CloseBtn means that moves are waiting, as setChanged switches it against the
    // other two.
    if (CloseBtn->isEnabled()) {
        QDialog::reject();
        return;
    }
    // The moves stay as the user left them; a window that only stays put would look as if it had not heard him.
    const auto caption = [](const QPushButton* button) { return button->text().remove(QLatin1Char('&')); };
    // The two names are read from the buttons, so the message matches what they show at that
    // moment; caption strips the "&" that marks a shortcut letter.
    MsgDlgUnit::showInfo(LngUnit::translateGerman("Die Änderungen sind noch nicht übernommen. Klicken Sie auf "
                                                  "\"%1\", um sie zu speichern, oder auf \"%2\", um sie zu "
                                                  "verwerfen. Danach lässt sich das Fenster schließen.")
                             .arg(caption(SaveBtn), caption(UndoBtn)));
}

// Reacts to the focus entering one of the four lists and settles which move button may act. The
// event is not consumed: the base class gets it in either case, so the list still handles its
// focus as usual.
bool TDisallowForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // Return in a visible list hides its entry; in a hidden list it does nothing, where Sperren would hide
        // an entry the user no longer looks at.
        const auto enter = [this](QListWidget* entered, QListWidget* other, QPushButton* disallow, QPushButton* allow,
                                  bool visibleList) {
            other->clearSelection();
            (visibleList ? allow : disallow)->setEnabled(false);
            // Made the default, a button takes that role from every other one; the other group's Sperren
            // would otherwise still move its own selected entry.
            if (visibleList) {
                disallow->setDefault(true);
            } else {
                DisallowBtn1->setDefault(false);
                DisallowBtn2->setDefault(false);
            }
            // Entering a list does not select anything by itself, so the button follows the
            // selection the list already has.
            DisallowFormUnit::updateMoveButton(entered, visibleList ? disallow : allow);
        };
        if (watched == AllBox1)
            enter(AllBox1, DisBox1, DisallowBtn1, AllowBtn1, true);
        else if (watched == DisBox1)
            enter(DisBox1, AllBox1, DisallowBtn1, AllowBtn1, false);
        else if (watched == AllBox2)
            enter(AllBox2, DisBox2, DisallowBtn2, AllowBtn2, true);
        else if (watched == DisBox2)
            enter(DisBox2, AllBox2, DisallowBtn2, AllowBtn2, false);
    }
    return QDialog::eventFilter(watched, event);
}

// Gives an empty value when there is no database or when the user is 0, which stands for no user
// loaded.
QByteArray TDisallowForm::stored(const char* key) const
{
    TMiniDB* db = UnitMorvek100::mainDB();
    return db && m_userId ? db->getValue(m_userId, QByteArray(key)) : QByteArray();
}

// The user must be set before the fills, as both read his record through stored(). Moves not yet
// saved for the previous user are dropped.
void TDisallowForm::loadFor(int64_t userId)
{
    m_userId = userId;
    fillLockingSystems();
    fillBuildings();
    setChanged(false);
}

void TDisallowForm::fillGroup(const UnitMorvek100::TNamedItems& all, const QByteArray& stored, QListWidget* visible,
                              QListWidget* hidden)
{
    const UsersLogic::TSplitEntries split = UsersLogic::splitByHidden(all, stored);
    const auto fill = [](QListWidget* list, const UnitMorvek100::TNamedItems& items) {
        list->clear();
        for (const UnitMorvek100::TNamedItem& item : items) {
            auto* row = new QListWidgetItem(item.text, list);
            // The id travels with the item. moveEntry passes the same item on, and SaveBtnClick
            // reads the id back from here.
            row->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(item.object));
        }
    };
    fill(visible, split.visible);
    fill(hidden, split.hidden);
}

void TDisallowForm::fillLockingSystems()
{
    AllLabel1->setText(LngUnit::lngTextById(50));
    UnitMorvek100::TNamedItems systems;
    UnitMorvek100::addLockingSystemNames(systems, false);
    fillGroup(systems, stored("cnvks"), AllBox1, DisBox1);
    DisallowBtn1->setEnabled(false);
    AllowBtn1->setEnabled(false);
}

void TDisallowForm::fillBuildings()
{
    AllLabel2->setText(UnitMorvek100::getBuildingsCaption().text + QLatin1Char(':'));
    fillGroup(UnitMorvek100Win::newBuildingList(false, false),
              stored("cnvb"), AllBox2, DisBox2);
    DisallowBtn2->setEnabled(false);
    AllowBtn2->setEnabled(false);
}

// Moves the selected entry to the end of the other list. Without a selected current item nothing
// happens and the form does not count as changed.
void TDisallowForm::moveEntry(QListWidget* from, QListWidget* to, QPushButton* moveButton)
{
    QListWidgetItem* item = from->currentItem();
    if (!item || !item->isSelected())
        return;
    // takeItem hands over the item without deleting it, and addItem makes the other list its
    // owner.
    to->addItem(from->takeItem(from->row(item)));
    // Taking out the selected row can make Qt select its neighbour. With that cleared, a second
    // click does not move an entry the user never chose.
    from->clearSelection();
    to->clearSelection();
    setChanged(true);
    DisallowFormUnit::updateMoveButton(from, moveButton);
}

// Saving and undoing are possible exactly while closing is not.
void TDisallowForm::setChanged(bool changed)
{
    SaveBtn->setEnabled(changed);
    UndoBtn->setEnabled(changed);
    CloseBtn->setEnabled(!changed);
}

// Writes the ids of both hidden lists in one call, even if only one group was changed. Every early
// return leaves the moves waiting, because setChanged(false) is reached only after a successful
// save.
void TDisallowForm::SaveBtnClick()
{
    const auto hidden = [](const QListWidget* list) {
        UnitMorvek100::TNamedItems items;
        for (int i = 0; i < list->count(); ++i)
            items.append({list->item(i)->text(), list->item(i)->data(Qt::UserRole).toLongLong()});
        return UsersLogic::joinIds(items);
    };
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db || m_userId == 0)
        return;
    TWriteAccess access(*db, UserCanEditUsers);
    // The records are reloaded after write access is requested and before anything is written; if
    // that fails, nothing is saved.
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return;
    using UserAuthUnit::TUserSaveResult;
    const TUserSaveResult result =
        UserAuthUnit::saveRestrictions(*db, access.ticket(), m_userId, hidden(DisBox1), hidden(DisBox2));
    if (result == TUserSaveResult::LockRefused)
        access.forget();
    // Done whatever the result, and before the refusal is reported or pages are refreshed, so that
    // neither happens with the access still in use.
    access.release();
    if (result == TUserSaveResult::Denied)
        UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditUsers);
    // Not taken over: the lists stay as the user left them, to be taken over again or undone.
    if (result != TUserSaveResult::Saved)
        return;
    setChanged(false);
    // Only the user's own restrictions affect the running program. If user 7 is logged in and
    // edits user 9, the record is written and the pages stay as they are.
    if (m_userId == RunStateUnit::runState().LoggedUserId) {
        DisallowFormUnit::applyRestrictionsOfLoggedInUser();
        // The lists already shown leave out what he may no longer see, not only from the next refresh on.
        UnitMorvek100Win::refreshAllPages(false);
    }
}

// Takes back all waiting moves at once, not step by step, by splitting the entries again by the
// stored values.
void TDisallowForm::UndoBtnClick()
{
    fillBuildings();
    fillLockingSystems();
    setChanged(false);
}

namespace DisallowFormUnit {

TDisallowForm* ensureForm()
{
    // Made for the main window, as the rights window it is opened from is.
    return BasicsWinUnit::ensureKeptWindow<TDisallowForm>(UnitMorvek100Win::mainForm());
}

// The user is loaded before exec, which returns only when the dialog closes. Setting user 0
// afterwards leaves the form without a user, so a save would return early instead of writing to
// the last one edited.
void editUserRestrictions(int64_t userId)
{
    TDisallowForm* form = ensureForm();
    form->loadFor(userId);
    form->exec();
    form->loadFor(0);
}

void applyRestrictionsOfLoggedInUser()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return;
    // Must come first: the two fills below leave out what these hidden lists name.
    UserAuthUnit::loadHiddenLists(*db, RunStateUnit::runState().LoggedUserId);
    UnitMorvek100Win::fillKeySystemLists();
    UnitMorvek100Win::fillBuildingFilterCombos();
}

void updateMoveButton(const QListWidget* list, QPushButton* button)
{
    button->setEnabled(list->count() > 0 && !list->selectedItems().isEmpty());
}

} // namespace DisallowFormUnit
