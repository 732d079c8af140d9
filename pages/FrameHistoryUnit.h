#pragma once

#include "pages/FrameHistoryLogic.h"
#include "shell/ContentFrameUnit.h"
#include "shell/PageServices.h"

#include <QString>
#include <cstdint>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class TStringGrid;

// Page 10: the history log of one key, person or user, or of everything, one grid row per line, with the
// matching issue or return, and from a row the key, the person, a return, the receipt, deletion and the
// data as it was at that moment.
class TFrameHistory : public TContentFrame, public shell::HistoryPage
{
    Q_OBJECT
public:
    explicit TFrameHistory(QWidget* parent = nullptr);
    ~TFrameHistory() override;

    // ---- the shell's view
    QWidget* widget() override { return this; }
    void setupGrid() override;
    void clearGrid() override { clearList(); }
    void showEntriesOf(int kind, int64_t id, const QString& name, const QString& searchText) override;
    bool printList(bool exportFirst) override;
    void translateTexts() override;
    void updatePersonsTerm() override { fillClassCombo(); }
    // The history the user who leaves asked for, and what he asked it of, end with him.
    void releaseOnLogout() override;

    void showHistory(int recordClass, int64_t id, const QString& name);
    void fillClassCombo();
    void forgetIfShown(int64_t id1, int64_t id2) override;
    void clearList();

    // ---- handlers
    void SeekBtnClick();
    void HistNameComboDropDown();
    void KennComboDropDown();
    void HistoryGridClick();
    void GridPopupPopup();
    void ShowBeleg1Click();
    void ShowDetails1Click();
    void Delete1Click();
    void GotoKeyBtnClick();
    void GotoPersonBtnClick();
    void ReturnBtnClick();
    void TimebackBtnClick();
    void TipPanelClick();
    void ExportBtnClick();

    int shownClass() const { return m_shownClass; }
    int64_t shownId() const { return m_shownId; }
    // The line reference of a grid row; 0 for header, blanked and unknown rows.
    int32_t referenceOfRow(int row) const;

    QWidget* Panel1 = nullptr;
    QLabel* SeekLabel1 = nullptr;
    QComboBox* ClassCombo = nullptr;
    QLabel* SeekLabel2 = nullptr;
    QComboBox* HistNameCombo = nullptr;
    QPushButton* SeekBtn = nullptr;
    QPushButton* ChangeLogBtn = nullptr;
    QWidget* Panel3 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* KennCombo = nullptr;
    QCheckBox* ShowHandoverCheck = nullptr;
    QCheckBox* ShowNewCheck = nullptr;
    QCheckBox* ShowRenamedCheck = nullptr;
    QCheckBox* ShowDeletedCheck = nullptr;
    QCheckBox* ShowQtyCheck = nullptr;
    TStringGrid* HistoryGrid = nullptr;
    QLabel* HistoryInfoPanel = nullptr;
    QLabel* HistoryNoResultsPanel = nullptr;
    QLabel* TipPanel = nullptr;
    QWidget* Panel2 = nullptr;
    QPushButton* HistoryPrintBtn = nullptr;
    QPushButton* ExportBtn = nullptr;
    QPushButton* GotoKeyBtn = nullptr;
    QPushButton* GotoPersonBtn = nullptr;
    QPushButton* ReturnBtn = nullptr;
    QPushButton* TimebackBtn = nullptr;
    QMenu* GridPopup = nullptr;
    QAction* ShowBeleg1 = nullptr;
    QAction* ShowSig1 = nullptr;
    QAction* ShowDetails1 = nullptr;
    QAction* Delete1 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The output buttons follow whoever is logged in when the page is shown.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HistoryLogic::TFilters filters() const;
    void updateRowActions();
    // Whether the return of the line's key is one the user may book.
    bool offersReturnOf(const HistoryLogic::TParsedLine& line) const;
    // The selected data row's line; false (after the message) without one.
    bool selectedLine(HistoryLogic::TParsedLine& line, bool complain);
    void centreOverGrid(QWidget* banner);
    // Shows the key on the keys page in the mode; 0, 1 or 2 holding rows matched, -1 when it is not shown.
    int showKeyOfLine(const HistoryLogic::TParsedLine& line, int action);

    // Lists the lines of the shown record into the emptied grid, with the words of the current language.
    void fillListing();
    int m_shownClass = 0;
    int64_t m_shownId = 0;
    QString m_shownName;
    std::vector<int32_t> m_references; // per data row
};
