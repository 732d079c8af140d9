#pragma once

#include "foundation/ErrorUnit.h"
#include "shell/InstallUnit.h"

#include <QDialog>
#include <QString>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TTextArea;

// The window that installs the program from a setup file into a folder the user chooses.
class TInstallForm : public QDialog
{
    Q_OBJECT
public:
    explicit TInstallForm(QWidget* parent = nullptr);
    ~TInstallForm() override;

    // Prepares the window for the options and shows it modally; the modal result (1 installed).
    int execute(TInstallOptions& options);
    // What execute does before the window is shown, so a test can look at it without a modal loop.
    void prepare(TInstallOptions& options);

    void ChooseFolderBtnClick();
    void ProgramFilesBtnClick();
    void UserProfileBtnClick();
    void OkBtnClick();

    QWidget* TextPanel = nullptr;
    QWidget* FolderPanel = nullptr;
    QPushButton* ChooseFolderBtn = nullptr;
    QPushButton* ProgramFilesBtn = nullptr;
    QPushButton* UserProfileBtn = nullptr;
    QLineEdit* PathEd = nullptr;
    QWidget* OptionsPanel = nullptr;
    QCheckBox* AdminCheck = nullptr;
    // Why administrator rights and icons for all users cannot be chosen.
    QLabel* AdminReasonLabel = nullptr;
    QCheckBox* IconCheck = nullptr;
    QCheckBox* StartmenuCheck = nullptr;
    QCheckBox* UninstallEntryCheck = nullptr;
    QRadioButton* ThisUserRadio = nullptr;
    QRadioButton* AllUsersRadio = nullptr;
    QCheckBox* StartPgmCheck = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    TInstallOrderRec& order() { return m_order; }

private:
    void buildTextPanel();
    QString keyBase() const;

    TInstallOptions* m_options = nullptr;
    TInstallOrderRec m_order;
    std::unique_ptr<TTextArea> m_textArea;
    // The folder the folder dialog opens in.
    QString m_dialogFolder;
};

namespace InstallFormUnit {

// The folder to propose; the main window's install command sets it before it opens the window.
QString& presetFolder();

// Where the folder buttons point: the user's own folder for programs (~/.local/opt; the system's /opt takes no
// install without administrator rights, and the program asks for none) and the user's home.
QString programFilesFolder();
QString userProfileFolder();

// The text the path field starts with ('' when none is proposed) and the folder the folder dialog opens in.
struct TInitialFolders
{
    QString pathText;
    QString dialogFolder;
};
TInitialFolders initialFolders(const QString& preset);
// The product's folder below a base folder ("<base>/Velmo/<keyBase>/"); '' without a base.
QString productFolderBelow(const QString& base, const QString& keyBase);
// The destination for a folder chosen in the dialog: the product's own folder below it unless it names it.
QString chosenFolderPath(const QString& folder, const QString& keyBase);

enum class TPathCheck
{
    Ok,
    Invalid,   // not an absolute path
    HoldsData, // a data folder, not a program folder
};
// Checks the path field's text; Ok gives the destination with one trailing delimiter.
TPathCheck checkDestination(const QString& text, QString& destination);
QString pathCheckMessage(TPathCheck check);

// Installs in this process: 12 without options or order, 34 for a destination that is no valid full path, else
// the install's result (9 installed).
TStandardResult runInstall(TInstallOptions* options, TInstallOrderRec* order);
// Tells the user how an install ended; true when the window is done (installed, or an elevated install took
// over), false when it stays open for another try.
bool finishInstall(TStandardResult result, bool retryElevated, TInstallOptions& options, TInstallOrderRec& order);

// Runs the window with the options; true when it closed with OK.
bool showInstallWindow(TInstallOptions& options, QWidget* parent = nullptr);

} // namespace InstallFormUnit
