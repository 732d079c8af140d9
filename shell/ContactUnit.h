#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The info and contact window: version, the maker's contact, how much the open data holds and where the data
// and the program are.
class TContactForm : public QDialog
{
    Q_OBJECT
public:
    explicit TContactForm(QWidget* parent = nullptr);
    ~TContactForm() override;

    // Sets the version, the captions, the counts and the paths; shown by the caller.
    void fill();

    void OpenDataFolderBtnClick();
    void OpenPgmFolderBtnClick();
    void wwwLabelClick();
    void MailLabelClick();
    void copyMail1Click();
    void copyAddressClick();

    QLabel* Label1 = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* wwwLabel = nullptr;
    QLabel* MailLabel = nullptr;
    QLabel* Label4 = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* KeysLabel = nullptr;
    QLabel* PersonsLabel = nullptr;
    QLabel* DoorsCountLabel = nullptr;
    QLabel* KeysCountLabel = nullptr;
    QLabel* PersonsCountLabel = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* DataDirEd = nullptr;
    QToolButton* OpenDataFolderBtn = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* PgmDirEd = nullptr;
    QToolButton* OpenPgmFolderBtn = nullptr;
    QPushButton* Button1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
};

namespace ContactUnit {

// The unit's own texts in the current language (German originals).
QString getText(int number);
// The maker's postal address shown and copied by the window.
QString makerAddress();
// Fills the window and shows it modally over parent.
void showContactWindow(QWidget* parent);

} // namespace ContactUnit
