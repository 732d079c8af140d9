#pragma once

#include "tools/RecordEdit.h"

#include <QDialog>
#include <QString>
#include <cstdint>

class QLabel;
class QListWidget;
class QLineEdit;
class QPushButton;

// A record's barcode (field "bc", at least 7 characters), given to a key or person or looked up.
namespace BarcodeFormUnit {

constexpr int MinCodeLength = 7;

// What the status line says of a typed code: 0 nothing, 1 too short, 2 unknown, 3 carried by another record.
struct TCodeCheck
{
    int status = 0;
    int64_t foundId = 0;
};
TCodeCheck checkCode(const QString& code, int64_t shownId);

enum TBarcodeSave
{
    bsSaved,
    bsRefused, // too short or carried by another record (status text shown)
    bsDenied,  // without the edit right of the record's class
    bsBlocked, // no write access or the record is being edited elsewhere (said so)
    bsNotSaved,
};
// Under write access after a reload, with the record locked.
TBarcodeSave saveBarcode(int64_t recordId, const QString& code);
// The edit right of a record's class is not denied (quiet asks without a message).
bool mayEditRecord(int64_t recordId, bool quiet);

// With a record id assigns a barcode to it, with 0 looks one up; the record to go to, else 0.
int64_t showBarcodeWindow(int64_t recordId);

} // namespace BarcodeFormUnit

class TBarcodeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TBarcodeForm(QWidget* parent = nullptr);
    void retranslate();
    void showRecord(int64_t recordId, bool allowEdit);
    void BarcodeEdChange();
    void EditBtnClick();
    void SaveBtnClick();
    void GotoBtnClick();
    int64_t recordId() const { return m_recordId; }
    void done(int result) override;

    QLabel* ObjLabel = nullptr;
    QLineEdit* ObjEd = nullptr;
    QLabel* BarcodeLabel = nullptr;
    QLineEdit* BarcodeEd = nullptr;
    QLabel* StatusLabel = nullptr;
    QPushButton* GotoBtn = nullptr;
    QPushButton* EditBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    int64_t m_recordId = 0;
    bool m_loading = false;
    ToolsUi::TRecordEdit m_edit;
};

// The status line's text of a check.
namespace BarcodeFormUnit {
QString statusText(int status);
}

// The categories (class 17) of a door.
namespace CategFormUnit {
// Creates a category under write access; its id, 0 when refused or empty (said so).
int64_t createCategory(const QString& name);
// Edits the chosen ids; true when taken over.
bool editCategories(QList<int64_t>& ids);
} // namespace CategFormUnit

class TCategForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCategForm(QWidget* parent = nullptr);
    void loadCategories(const QList<int64_t>& ids);
    QList<int64_t> chosenIds() const;
    void NewBtnClick();
    void SaveBtnClick();

    QListWidget* ListBox = nullptr;
    QPushButton* NewBtn = nullptr;
    QPushButton* EditBtn = nullptr;
    QPushButton* TakeBtn = nullptr;
    QPushButton* Esc2Btn = nullptr;
    QWidget* NewPanel = nullptr;
    QLineEdit* NameEd = nullptr;
    QPushButton* SaveBtn = nullptr;
};
