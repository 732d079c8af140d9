#pragma once

#include "foundation/ItemListUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TypesUnit.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TDoneTransfersList;
class TTransferOrder;

// The texts of the transfer page (section "FrameTransfer") and what the whole program asks of it.
namespace FrameTransferUnit {

QString getText(int number);

// The last choices of single receipt and handover protocol of the user logged in; the next handover proposes them
// again.
inline bool lastReceiptChoice = false;
inline bool lastOverviewChoice = false;
// Takes the choices the user stored with his last booking ("ReceiptType"); none stored, none chosen.
void takeChoicesOf(int64_t userId);

// The keys returned during this run (copies of their done transfers), for the basket; made on first use.
std::unique_ptr<TDoneTransfersList>& returnedKeys();

// True while a handover is prepared anywhere; with showMessage the transfer page is shown and the user told
// to finish it first.
bool isTransferPending(bool showMessage);

} // namespace FrameTransferUnit

// What a field of the handover shows as: the page paints each state in its colour, and the execution decides
// by the state, never by a colour.
enum class TFieldState
{
    Idle,     // no handover: silver
    Editable, // light yellow
    ReadOnly, // white
    Disabled, // grey
    Invalid,  // light red: an entry the execution refuses or asks about
};

enum TTransferField : int
{
    tfKeyName,
    tfCopyMark,
    tfOldOwner,
    tfNewOwner,
    tfDate,
    tfLimit,
    tfUser,
    tfRemark,
    tfOldQuantity,
    tfAdjustQuantity,
    tfNewQuantity,
    tfFieldCount
};

struct TFieldValue
{
    QString text;
    TFieldState state = TFieldState::Idle;
    bool writable() const { return state == TFieldState::Editable || state == TFieldState::Invalid; }
};

// The entries of a holder combo: one holder-kind word, the key's cabinets (after "-"), all persons, or none.
struct THolderChoice
{
    enum Fill
    {
        None,
        Single,
        Cabinets,
        Persons
    };
    Fill fill = None;
    int32_t kind = -1; // the holder kind the choice stands for
    QString word;
    TItemList cabinets; // active cabinets linked to the key, for Cabinets
    int64_t singleId = 0;
    int64_t selected = 0;
    // Text typed into the persons' combo that no entry was chosen for: from then on it decides the holder, not
    // the entry selected before, until an entry is chosen.
    bool typed = false;
    QString typedText;
    // Why the typed text, once left, names nobody: for the user at Execute.
    QString typedRefusal;
    int entryCount() const;
};

struct TCheckValue
{
    bool visible = true;
    bool enabled = false;
    bool checked = false;
};

// The arguments of a prepared handover (see shell::TransferPage::prepareTransfer).
struct TTransferRequest
{
    int kind = tmNone;
    int64_t holderId = 0;
    int64_t storageId = 0;
    QString prevDate;
    QString prevDocNumber;
    QString copyMark;
    int count = 0;
    const TItemList* items = nullptr;
    QString remark;
    QString prevLineGuid;
};

// The transfer page without its widgets: the prepared order, its keys, each field's text and state, the
// holder choices, and the execution of the handover in one write transaction.
class TTransferLogic
{
public:
    TTransferLogic();
    ~TTransferLogic();

    // Told after every change of the state, so the page can show it.
    std::function<void()> onChanged;
    // The caption of a mode in the user's language (the page's mode buttons); the German one without it.
    std::function<QString(int kind)> modeCaptionOf;

    // ---- preparing
    // Opens a handover; false when refused (the user was told why). A dropped issue answers true.
    bool prepare(const TTransferRequest& request);
    // Whether the page's button of the mode is offered: exactly where its start would not be refused by the
    // rights. Issue, order and defect start with the key the keys page shows; the others from a holder entry.
    static bool offersMode(int kind);
    // True while an order of a kind other than none exists.
    bool pending() const;
    // pending(); with showMessage the transfer page is shown and the user told to finish the handover first.
    bool isPending(bool showMessage);
    // The idle state; the order is not touched.
    void resetPage();
    // Cancel, after the user confirmed.
    void cancel();

    // ---- editing
    void setCopyMark(const QString& text);
    void setRemark(const QString& text);
    void setDateText(const QString& text);
    void leaveDate();
    // The program's word for the present moment in the date field follows a change of language, so that Execute
    // still takes it; a date the user wrote stays.
    void translateNowWord();
    // A holder side shown by its kind's word ("Key cabinet", "Defect") shows it in the language switched to.
    void translateHolderWords();
    void stepDate(bool up);
    void setLimitText(const QString& text);
    void leaveLimit();
    void stepLimit(bool up);
    void setQuantityText(const QString& text);
    void stepQuantity(bool up);
    void selectOldHolder(int64_t id);
    void selectNewHolder(int64_t id);
    // Text typed into the new holder's field of persons; the field's text until an entry is chosen.
    void typeNewHolder(const QString& text);
    // The typed text was left: it names the person namedId, or (0) nobody, and then no holder is set and Execute
    // tells the refusal.
    void settleTypedNewHolder(int64_t namedId, const QString& refusal);
    void setClerk(int64_t userId);
    void setPrintChecked(bool on);
    void setOverviewChecked(bool on);
    void setSignatureChecked(bool on);

    // ---- execution
    // Checks, books every listed key in one write transaction and runs the steps after it.
    void apply();

    // ---- state
    const TFieldValue& field(TTransferField f) const { return m_fields[f]; }
    const THolderChoice& oldHolder() const { return m_oldHolder; }
    const THolderChoice& newHolder() const { return m_newHolder; }
    const TCheckValue& printCheck() const { return m_print; }
    const TCheckValue& overviewCheck() const { return m_overview; }
    const TCheckValue& signatureCheck() const { return m_signature; }
    TTransferOrder* order() const { return m_order.get(); }
    const TItemList* items() const { return m_items.get(); }
    int kind() const;
    bool groupEnabled() const { return m_groupEnabled; }
    bool applyEnabled() const { return m_applyEnabled; }
    bool cancelEnabled() const { return m_cancelEnabled; }
    bool dateUpDownEnabled() const { return m_dateUpDown; }
    bool limitUpDownEnabled() const { return m_limitUpDown; }
    bool quantityUpDownEnabled() const { return m_quantityUpDown; }
    bool newHolderPickEnabled() const { return m_newHolderPick; }
    // The group box caption: " " + the mode's caption + " " while prepared.
    const QString& groupCaption() const { return m_groupCaption; }
    // The keys of the last execution that were not booked (a booking that failed part way), by name.
    const QStringList& notBooked() const { return m_notBooked; }
    int64_t clerkId() const { return m_clerkId; }

    // The German caption of a mode button (1 order .. 6 found).
    static QString modeCaption(int kind);
    // A calendar date: the day exists in its month.
    static bool isRealDate(YmdDate ymd);

private:
    void changed();
    void fillHolderChoice(THolderChoice& choice, int32_t holderKind, int64_t item, int64_t sideId);
    void enableInputs();
    void updateNewHolderState();
    void updatePreview();
    void setField(TTransferField f, const QString& text, TFieldState state);
    // Checks 1 to 15 of the execution, filling the order; false to stop (the user was told or declined).
    bool checkForm(int64_t& firstKey);
    // What a booking prints afterwards: the single receipt, the overview, or both.
    struct TPrints
    {
        bool receipt = false;
        bool overview = false;
    };
    TPrints printsAsked() const;
    void afterBooking(std::unique_ptr<TDoneTransfersList> done, int64_t firstKey, TPrints prints);
    // The keys whose stock the booking would take below zero, judged on the data as it stands now, with the
    // stock it would leave; a key is left out while that is not below what the user has agreed to (accepted
    // by key, else what the form showed).
    QHash<int64_t, int32_t> stocksFallingBelow(const QHash<int64_t, int32_t>& accepted) const;
    // The form shows the stock as the data now holds it.
    void showStoredStock();

    std::unique_ptr<TTransferOrder> m_order;
    std::unique_ptr<TItemList> m_items;
    std::array<TFieldValue, tfFieldCount> m_fields;
    // The word for the present moment as the date field was given it.
    QString m_nowWord;
    THolderChoice m_oldHolder;
    THolderChoice m_newHolder;
    TCheckValue m_print;
    TCheckValue m_overview;
    TCheckValue m_signature{false, false, false};
    QString m_groupCaption;
    QStringList m_notBooked;
    bool m_groupEnabled = false;
    bool m_applyEnabled = false;
    bool m_cancelEnabled = false;
    bool m_dateUpDown = false;
    bool m_limitUpDown = false;
    bool m_quantityUpDown = false;
    bool m_newHolderPick = false;
    int64_t m_clerkId = 0;
};
