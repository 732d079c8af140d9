#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The client's name and branch and the running number of printed forms, kept in the settings record.
namespace MandantInfoUnit {

struct TClientData
{
    QString name;
    QString branch;
    // The next running number as shown ("0001").
    QString nextNumber;
};

// Reads the values under write access after a reload; false (after the blocked message) without it.
bool loadClientData(TClientData& data);

enum TClientSave
{
    csSaved,
    csBadNumber, // the next number is not a whole number of 1 or more (said so)
    csBlocked,   // no write access (said so)
    csNotSaved,  // the save failed (said so)
};
// Stores name and branch trimmed and the next number minus one as "FormSeqNo".
TClientSave saveClientData(const TClientData& data);

void showMandantWindow();

} // namespace MandantInfoUnit

class TMandantForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMandantForm(QWidget* parent = nullptr);
    void retranslate();
    bool loadValues();
    void SaveBtnClick();
    MandantInfoUnit::TClientSave lastSave() const { return m_lastSave; }

    QLabel* TitleLabel = nullptr;
    QLabel* TitleHintLabel = nullptr;
    QLineEdit* TitleEd = nullptr;
    QLabel* BranchLabel = nullptr;
    QLineEdit* BranchEd = nullptr;
    QLabel* SeqNrLabel = nullptr;
    QLineEdit* SeqNrEd = nullptr;
    QLabel* SeqNrHintLabel = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    MandantInfoUnit::TClientSave m_lastSave = MandantInfoUnit::csBadNumber;
};
