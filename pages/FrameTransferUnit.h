#pragma once

#include "pages/TransferLogic.h"
#include "shell/PageServices.h"

#include <QFrame>
#include <QString>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TAWebBrowser;
class QToolButton;

// Two arrow buttons beside a field: the upper steps up, the lower down.
class TUpDown : public QWidget
{
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

signals:
    void stepped(bool up);

private:
    QToolButton* m_up;
    QToolButton* m_down;
};

// Page 8: every single handover of keys is prepared, checked and carried out here. The widgets show what the
// logic (TTransferLogic) holds; every entry goes to the logic, which decides.
class TFrameTransfer : public QFrame, public shell::TransferPage
{
    Q_OBJECT
public:
    explicit TFrameTransfer(QWidget* parent = nullptr);
    ~TFrameTransfer() override;

    // ---- the shell's view of the page
    QWidget* widget() override { return this; }
    void translateTexts() override;
    void createHelpBrowser() override;
    bool loadHelpPage(const QString& path) override;
    void highlightModePanel(QWidget* button) override;
    bool prepareTransfer(int kind, int64_t holderId, int64_t storageId, const QString& prevDate,
                         const QString& prevDocNumber, const QString& copyMark, int count, const TItemList* items,
                         const QString& remark, const QString& prevLineGuid) override;
    bool isTransferPending(bool showMessage) override { return m_logic.isPending(showMessage); }
    // A handover prepared by the user who logs out is his: it ends with him, as his edits do, and names no one.
    void releaseOnLogout() override { m_logic.cancel(); }

    // ---- the page's own operations
    TTransferLogic& logic() { return m_logic; }
    void resetPage();
    void takeOverPickedHolder();
    void refreshPersonsCombo() override;

    // ---- event handlers
    void IssueBtnClick();
    void OrderBtnClick();
    void DamagedBtnClick();
    void ReturnBtnClick();
    void LostBtnClick();
    void FoundBtnClick();
    void TransferGoOldOwnerBtnClick();
    void TransferGoNewOwnerBtnClick();
    void TransferGoUserBtnClick();
    void TransferCancelBtnClick();
    void TransferApplyBtnClick();

    // Published controls.
    QFrame* TransferSelectPanel = nullptr;
    QFrame* TransferOrderPanel = nullptr;
    QFrame* TransferReleasePanel = nullptr;
    QFrame* TransferRetractionPanel = nullptr;
    QFrame* TransferDamagedPanel = nullptr;
    QFrame* TransferLostPanel = nullptr;
    QFrame* TransferFoundPanel = nullptr;
    QPushButton* OrderBtn = nullptr;
    QPushButton* IssueBtn = nullptr;
    QPushButton* ReturnBtn = nullptr;
    QPushButton* DamagedBtn = nullptr;
    QPushButton* LostBtn = nullptr;
    QPushButton* FoundBtn = nullptr;
    QGroupBox* TransferGroupBox = nullptr;
    QLabel* KeyLabel = nullptr;
    QLineEdit* TransferKeyNameEd = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* TransferKeyEmbossCombo = nullptr;
    QComboBox* TransferOldOwnerEd = nullptr;
    QToolButton* TransferGoOldOwnerBtn = nullptr;
    QComboBox* TransferNewOwnerEd = nullptr;
    QToolButton* TransferGoNewOwnerBtn = nullptr;
    QLineEdit* TransferDateEd = nullptr;
    TUpDown* TransferDateUpDown = nullptr;
    QLineEdit* TransferLimitEd = nullptr;
    TUpDown* TransferLimitUpDown = nullptr;
    QLineEdit* TransferUserEd = nullptr;
    QToolButton* TransferGoUserBtn = nullptr;
    QLineEdit* TransferRemEd = nullptr;
    QLineEdit* TransferOldQuantityEd = nullptr;
    QLabel* TransferQuantitySignLabel = nullptr;
    QLineEdit* TransferAdjustQuantityEd = nullptr;
    TUpDown* TransferQuantityUpDown = nullptr;
    QLineEdit* TransferNewQuantityEd = nullptr;
    QCheckBox* PrintCheck = nullptr;
    QCheckBox* BestandCheck = nullptr;
    QCheckBox* getSignatureCheck = nullptr;
    QPushButton* TransferCancelBtn = nullptr;
    QPushButton* TransferApplyBtn = nullptr;
    QFrame* HelpBrowserPanel = nullptr;
    TAWebBrowser* helpBrowser = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

public:
    // The form at its least width beside the help at its least: the gaps and the help's share of a wider page are
    // not part of it, so the page narrows again in a smaller window.
    QSize minimumSizeHint() const override;

private:
    void applyState();
    void showField(QWidget* control, const TFieldValue& value);
    void showHolderChoice(QComboBox* combo, const THolderChoice& choice, QString& shownKey);
    // The new holder's field was decided while text typed there stood: the one person it names, or nobody.
    void takeTypedHolder();
    QPushButton* modeButton(int kind) const;
    void offerModes();
    void showModeHelp(const QString& page, int kind);
    void arrangePanels();
    // The width the six mode buttons take side by side, whether they are shown or not.
    int modeRowWidth() const;
    // The form's width before a long key name widens it.
    int leastFormWidth() const;

    TTransferLogic m_logic;
    QString m_oldFillKey;
    QString m_newFillKey;
    QString m_groupSource;
    QWidget* m_formPanel = nullptr;
};
