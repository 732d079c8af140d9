#pragma once

#include "pages/FrameLimitsLogic.h"
#include "shell/ContentFrameUnit.h"
#include "shell/PageServices.h"

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class TStringGrid;

// Page 9: the keys due back, by deadline or by the holder's leaving date, for a period and a department; from
// a row the key or its holder, and the list printed or exported.
class TFrameLimits : public TContentFrame, public shell::DeadlinesPage
{
    Q_OBJECT
public:
    explicit TFrameLimits(QWidget* parent = nullptr);
    ~TFrameLimits() override;

    // ---- the shell's view
    QWidget* widget() override { return this; }
    int searchDeadlines() override;
    QWidget* infoPanel() override;
    bool printList(bool exportFirst) override;
    void translateTexts() override;
    void updatePersonsTerm() override { translateTexts(); }
    void releaseOnLogout() override { clearList(); }

    // The possession of the current data row; none on the header or an empty grid.
    TOwnerInfo* selectedEntry() const;
    const TOwnersInfoList* dueList() const { return m_dueList.get(); }
    uint32_t storeCount() const { return m_storeCount; }

    // ---- handlers
    void SeekBtnClick() { searchDeadlines(); }
    void LimitsDaysComboSelect(int index);
    void DeptComboDropDown();
    void LimitsGridClick() { updateRowActions(); }
    void LimitsGridDblClick();
    void LimitsGotoKey1Click();
    void LimitsGotoMa1Click();
    void ExportBtnClick();

    QWidget* Panel1 = nullptr;
    QLabel* SeekLabel = nullptr;
    QComboBox* LimitsDaysCombo = nullptr;
    QLabel* DeptLabel = nullptr;
    QComboBox* DeptCombo = nullptr;
    QPushButton* SeekBtn = nullptr;
    TStringGrid* LimitsGrid = nullptr;
    QLabel* LimitsInfoPanel = nullptr;
    QLabel* LimitsNoResultsPanel = nullptr;
    QWidget* Panel2 = nullptr;
    QPushButton* LimitsPrintBtn = nullptr;
    QPushButton* LimitsGotoKeyBtn = nullptr;
    QPushButton* LimitsGotoMaBtn = nullptr;
    QPushButton* ExportBtn = nullptr;
    QMenu* LimitsPopup = nullptr;
    QAction* LimitsGotoKey1 = nullptr;
    QAction* LimitsGotoMa1 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The output buttons follow whoever is logged in when the page is shown.
    void showEvent(QShowEvent* event) override;

private:
    void clearList();
    void updateRowActions();
    void setColumnWidths();
    void stretchOverGrid(QLabel* banner);

    std::unique_ptr<TOwnersInfoList> m_dueList;
    uint32_t m_storeCount = 0;
    // The period whose notice that nothing is due stands over the grid; -1 while none stands.
    int m_noticeEntry = -1;
};
