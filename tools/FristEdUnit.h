#pragma once

#include "tools/RecordEdit.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TOwnerInfo;

namespace FristEdUnit {

enum TPossessionSave
{
    psSaved,
    psBadDate,   // text 230 shown
    psBadText,   // the framework's message naming the field shown
    psNotBooked, // the holder list refused or the save failed
};

// Replaces the possession's deadline (cleared when empty), remark and copy id; its date and document number
// stay. Saved only when the holder list gave back the entry's GUID.
TPossessionSave savePossession(const TOwnerInfo& possession, const QString& copyId, const QString& deadline,
                               const QString& remark);
// The date one day after (up) or before the date the text starts with; from today when it holds none.
QString stepDate(const QString& text, bool up);
// A deadline's display form: the date, without a time of day.
QString deadlineDisplayText(const QString& text);
bool isDeadlineText(const QString& text);

// Edits the possession in the dialog under its key's record lock; true when saved.
bool editPossession(const TOwnerInfo& possession);

} // namespace FristEdUnit

// Copy id, deadline and remark of one possession.
class TFristEdForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFristEdForm(QWidget* parent = nullptr);
    void loadPossession(const TOwnerInfo& possession);
    // Locks the possession's key and shows the possession as saved; false when refused or the key is gone.
    bool beginEdit();
    void SaveBtnClick();
    void done(int result) override;
    void LimitUpDownClick(bool up);
    void FristEdChange();
    void FristEdExit();
    void retranslate();
    FristEdUnit::TPossessionSave lastSave() const { return m_lastSave; }

    QLabel* Label1 = nullptr;
    QLabel* KeyLabel = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* HolderLabel = nullptr;
    QLabel* EmbossLabel = nullptr;
    QLineEdit* EmbossEd = nullptr;
    QLabel* FristLabel = nullptr;
    QLineEdit* FristEd = nullptr;
    QToolButton* LimitUpBtn = nullptr;
    QToolButton* LimitDownBtn = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* RemEd = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    void showEntry(const TOwnerInfo& entry);

    const TOwnerInfo* m_possession = nullptr;
    ToolsUi::TRecordEdit m_edit;
    FristEdUnit::TPossessionSave m_lastSave = FristEdUnit::psNotBooked;
};
