#pragma once

#include "foundation/TypesUnit.h"
#include "shell/ContentFrameUnit.h"
#include "store/RecordClasses.h"

#include <QString>
#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

// The program's options for the open data file, each kept where it belongs: the data folder's ini file, the
// settings record's fields and "ini" list, and the current user's "ini" list.
namespace SettingsUnit {

// The sheets in list order.
enum TSettingsSheet : int
{
    ssBasics = 0,
    ssFiles = 1,
    ssOther = 2,
    ssTemplates = 3,
};
constexpr int SheetCount = 4;
constexpr int PasswordFieldCount = 5;

// What the page shows, as loaded.
struct TSettingsValues
{
    QString personsTerm;
    QString departmentTerm;
    int startClass = RecordClass::Key;
    bool minStock = false;
    std::array<QString, PasswordFieldCount> passwords;
    bool sigPad = true;
    bool webLinks = true;
    bool keyCuts = false;
    bool saveWithoutBak = false;
    QString dataFolder;
    QString documentsFolder;
    QString tempFolder;
    // Stays empty: a stored password field never becomes a command-line switch.
    QString autoLogin;
    // The user may reach the other sheets (and change what they hold).
    bool mayChangeSettings = false;
};

// Reads the values; writes nothing (a reload of a data file another workstation saved aside).
TSettingsValues loadValues();

// What closing the page writes (under write access, after a reload, so settings other workstations saved
// meanwhile stay): startClass 0 when no start page is chosen.
struct TSettingsSave
{
    int startClass = 0;
    bool minStock = false;
    std::array<QString, PasswordFieldCount> passwords;
    bool keyCuts = false;
};
enum TSaveResult
{
    srSaved,
    srNotAllowed, // without the settings right nothing is written
    srBlocked,    // no write access (said so)
    srNotSaved,   // the save failed (said so)
};
// Only what differs from shown (what the page showed when loaded) is written; the rest stays as saved, so a
// setting another workstation changed meanwhile is not written back with the page's old value.
TSaveResult saveValues(const TSettingsSave& values, const TSettingsSave& shown, bool mayChangeSettings);
// The values as a save would take them from an unchanged page.
TSettingsSave shownValues(const TSettingsValues& loaded);

// A password field's text as stored: a whole number, else 0.
int passwordFieldValue(const QString& text);

// The switches that act at once; false when the value could not be stored.
bool setSigPad(bool on);
bool setWebLinks(bool on);
void setSaveWithoutBak(bool on);
// Stores both German words in the data folder's ini and applies them at once.
bool takePersonsTerms(const QString& personsWord, const QString& departmentWord);

// The persons and department words offered, in German; current is the configured persons word.
QStringList personsTermChoices(const QString& current);
QStringList departmentTermChoices();

// Checks a chosen data file against the open one.
enum TFolderChoice
{
    fcRestart,
    fcSameFile, // the open data file: nothing happens
    fcRefused,  // below a "Sandbox" or "Backup" folder (refusal holds the message)
};
TFolderChoice judgeDataFileChoice(const QString& chosen, const QString& openFile, QString& refusal);

// What a template button edits, and how the editor's sample is printed: record class 0 for no button.
struct TTemplateSample
{
    int recordClass = 0;
    TransferModeType transferMode = tmNone;
    bool handoverOverview = false;
};
TTemplateSample templateSampleOfTag(int tag);

// Shows the page modally over the owner; page 0 the settings, 1 the print templates.
void showSettingsPage(QWidget* owner, bool openOnTemplates);
// Lets the user pick another data file and restarts on its folder; true when the restart was started.
bool chooseDataFolder();

} // namespace SettingsUnit

class TSettingsFrame : public TContentFrame
{
    Q_OBJECT
public:
    explicit TSettingsFrame(QWidget* parent = nullptr);
    void retranslate();
    // Fills the lists and shows the values; openOnTemplates preselects "Druckvorlagen".
    void loadValues(bool openOnTemplates);
    SettingsUnit::TSaveResult saveValues();
    const SettingsUnit::TSettingsValues& values() const { return m_values; }

    void ListBoxClick(int index);
    void PersonsTermTakeBtnClick();
    void DataDirOpenBtnClick();
    void PdfDirOpenBtnClick();
    void TempDirOpenBtnClick();
    void DataDirEditBtnClick();
    // Opens the template editor for the row's chosen template, with a sample to preview it on.
    void TemplateBtnClick(int tag);

    QListWidget* ListBox = nullptr;
    QTabWidget* PageControl = nullptr;
    QGroupBox* PersonsTermGroup = nullptr;
    QComboBox* PersonsTermCombo = nullptr;
    QComboBox* PersonsDeptTermCombo = nullptr;
    QPushButton* PersonsTermTakeBtn = nullptr;
    QLabel* StartTabLabel = nullptr;
    QComboBox* StartTabCombo = nullptr;
    QCheckBox* MinStoreKeysCheck = nullptr;
    QGroupBox* PasswordGroup = nullptr;
    std::array<QLineEdit*, SettingsUnit::PasswordFieldCount> PwEds{};
    std::array<QLabel*, SettingsUnit::PasswordFieldCount> PwLabels{};
    QPushButton* KeySystemsBtn = nullptr;
    QPushButton* MandantBtn = nullptr;
    QLabel* DataDirLabel = nullptr;
    QLineEdit* DataDirEd = nullptr;
    QPushButton* DataDirOpenBtn = nullptr;
    QPushButton* DataDirEditBtn = nullptr;
    QLabel* DocDirLabel = nullptr;
    QLineEdit* DocDirEd = nullptr;
    QPushButton* PdfDirOpenBtn = nullptr;
    QLabel* TempDirLabel = nullptr;
    QLineEdit* TempDirEd = nullptr;
    QPushButton* TempDirOpenBtn = nullptr;
    QCheckBox* SigPadCheck = nullptr;
    QCheckBox* WebLinksCheck = nullptr;
    QLabel* RandomUsernameLabel = nullptr;
    QCheckBox* RandomUsernameCheck = nullptr;
    QCheckBox* KeyCutCheck = nullptr;
    QCheckBox* SaveWithoutBakCheck = nullptr;
    QLabel* AutoLoginLabel = nullptr;
    QLineEdit* AutoLoginEd = nullptr;
    std::array<QPushButton*, 7> TemplateBtns{};
    std::array<QComboBox*, 7> TemplateCombos{};
    std::array<QLabel*, 3> TemplateLabels{};
    QPushButton* CloseBtn = nullptr;

private:
    void fillTermCombos();
    void fillTemplateCombos();
    // Check boxes act only while the page is shown (loading them writes nothing).
    bool acting() const { return isVisible() && !m_loading; }

    SettingsUnit::TSettingsValues m_values;
    bool m_loading = false;
    int m_lastSheet = -1;
};
