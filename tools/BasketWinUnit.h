#pragma once

#include "tools/BasketWinLogic.h"

#include <QWidget>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QToolButton;
class TBasketGrid;
class TBasketRow;
class TBasketTable;
class TDoneTransfersList;
class TOwnerInfo;

// The basket window: the remembered records in a grid and the bulk handover of the marked rows.
class TBasketForm : public QWidget
{
    Q_OBJECT
public:
    explicit TBasketForm(QWidget* parent = nullptr);

    TBasketGrid* Grid = nullptr;
    int Mode = BasketWinUnit::bmBrowse;

    QWidget* TopPanel = nullptr;
    QPushButton* DelBtn = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* GotoBtn = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* BiggerWinBtn = nullptr;
    QMenu* GridPopupMenu = nullptr;
    QAction* AddMemorizedReturns1 = nullptr;
    QWidget* CabinetPanel = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* CabCombo = nullptr;
    QPushButton* SetCabinetBtn = nullptr;
    QWidget* ButtonsPanel = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* ModeToPersonBtn = nullptr;
    QPushButton* ModeToBunchBtn = nullptr;
    QPushButton* ReturnBtn = nullptr;
    QWidget* IssuePanel = nullptr;
    QLabel* ActionLabel = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* NewOwnerCombo = nullptr;
    QLabel* DateLabel = nullptr;
    QLineEdit* DateEd = nullptr;
    QToolButton* DateUpBtn = nullptr;
    QToolButton* DateDownBtn = nullptr;
    QCheckBox* PrintSingleCheck = nullptr;
    QCheckBox* PrintOverviewCheck = nullptr;
    QCheckBox* OverviewForAllCheck = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void retranslate();
    void updateButtons();
    void fillCombos();
    // The cabinets the marked rows can be given, the choice kept while it still fits.
    void fillCabinetCombo();
    // Taller for more rows and wider for longer entries, up to the screen.
    void growToContent();
    void setMode(int mode);
    void AddBtnClick();
    void DelBtnClick();
    void GotoBtnClick();
    void BiggerWinBtnClick();
    void SetCabinetBtnClick();
    void AddMemorizedReturns1Click();
    void ApplyBtnClick();
    void CancelBtnClick();
    void DateEdChange();
    void fitDateEd();
    void DateEdExit();
    void DateUpDownClick(bool up);
    // The result of the last Apply, for callers that report on it.
    const BasketWinUnit::THandoverResult& lastResult() const { return m_lastResult; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    BasketWinUnit::THandoverResult m_lastResult;
    bool m_dateValid = true;
};

namespace BasketWinUnit {

TBasketForm* BasketForm();
void ensureBasketForm();
void showBasket();
void hideBasket();
void toggleBasket();
bool basketShown();
// Empties the basket and forgets the returns booked last: both were the user's who logs out.
void clearBasket();
TBasketTable* getBasketTable(bool create);
TBasketRow* addRecordToBasket(int64_t itemId, const QString& copyIdText, int64_t cabinetId, bool show);
TBasketRow* addPossessionToBasket(const TOwnerInfo& possession, bool show);
void addDoneTransfersToBasket(const TDoneTransfersList& list, bool show);
void refreshBasketHeader();
// Frees the window (end of the program; tests).
void destroyBasketForm();

} // namespace BasketWinUnit
