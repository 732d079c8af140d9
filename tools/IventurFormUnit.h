#pragma once

#include "tools/RecordEdit.h"

#include <QDialog>
#include <QString>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace IventurFormUnit {

enum TStocktakingSave
{
    ssSaved,
    ssRefused,  // no whole number, or a negative one
    ssBlocked,  // no write access (the framework's message shown)
    ssNotSaved, // the save failed (said so)
};

// Stores the counted stock in "cnt" and, once that is saved, writes the inventory line with the stock text
// "cnt / total". A count that with the pieces held outside storage exceeds the total is saved only when the user
// confirms it. A key kept in one cabinet that counts it gets the count there too.
TStocktakingSave saveCount(int64_t keyId, const QString& countText, const QString& remark);

// Records a stocktaking count for the key in the dialog; true when saved.
bool runStocktaking(int64_t keyId, QWidget* parent = nullptr);

} // namespace IventurFormUnit

// The counted available quantity of one key.
class TIventurForm : public QDialog
{
    Q_OBJECT
public:
    explicit TIventurForm(QWidget* parent = nullptr);
    void loadKey(int64_t keyId);
    // Locks the loaded key and shows its stock as saved; false when refused or the key is gone.
    bool beginCount();
    void SaveBtnClick();
    void done(int result) override;
    void retranslate();
    IventurFormUnit::TStocktakingSave lastSave() const { return m_lastSave; }

    QLabel* Label1 = nullptr;
    QLabel* KeyLabel = nullptr;
    QLabel* EmbossLabel = nullptr;
    QLineEdit* CntEd = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* TotalLabel = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* RemEd = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    int64_t KeyId = 0;
    ToolsUi::TRecordEdit m_edit;
    IventurFormUnit::TStocktakingSave m_lastSave = IventurFormUnit::ssRefused;
};
