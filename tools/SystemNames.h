#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// The names of the numbered locking systems 1 to 500.
namespace KeySystemsFormUnit {

constexpr int SystemCount = 500;
// Index 1 to 500 used; index 0 stays empty.
using TNameTable = std::array<QString, SystemCount + 1>;

// The global table as it stands now.
TNameTable currentNames();

// The outcome of checking a table of names before it is stored.
struct TNamesCheck
{
    bool ok = true;
    // Systems whose emptied name was put back because records still use them.
    QList<int> restored;
    // The warning text of the first two equal names ('' when none).
    QString duplicateText;
};
// Puts back emptied names of systems in use (from previous) and looks for two equal names, compared in ASCII
// upper case. Names are trimmed of characters below 33 first.
TNamesCheck checkNames(TNameTable& names, const TNameTable& previous);

enum TNamesSave
{
    nsSaved,
    nsDuplicate, // two equal names: nothing stored (said so)
    nsDenied,    // without the right to edit locking systems
    nsBlocked,   // no write access (said so)
    nsNotSaved,
};
// Under write access after a reload: the names that differ from shown (what the window showed when it opened)
// replace the stored ones; names saved by others meanwhile stay. edited receives the merged table, with emptied
// names of systems in use put back.
TNamesSave saveNames(TNameTable& edited, const TNameTable& shown);

// Places the clipboard's lines into empty fields (1 to 500); a line a field already holds is skipped. False when
// a line found no empty field (error names it) or the text is empty.
bool importLines(TNameTable& names, const QString& text, QString& error);

// True when the window was closed with OK (names saved).
bool showKeySystemsWindow();
// Whether the window is offered: to every user who sees every locking system. Who may not edit them looks at the
// names, told so by the window.
bool offersKeySystemsWindow();

} // namespace KeySystemsFormUnit

class TKeySystemsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TKeySystemsForm(QWidget* parent = nullptr);
    void retranslate();
    void loadNames();
    KeySystemsFormUnit::TNameTable editedNames() const;
    void setNames(const KeySystemsFormUnit::TNameTable& names);
    void SaveBtnClick();
    void ImportClipboard1Click();
    KeySystemsFormUnit::TNamesSave lastSave() const { return m_lastSave; }

    QScrollArea* ScrollBox = nullptr;
    QPushButton* ImportBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    std::array<QLineEdit*, KeySystemsFormUnit::SystemCount + 1> Edits{};

private:
    KeySystemsFormUnit::TNameTable m_shown;
    KeySystemsFormUnit::TNamesSave m_lastSave = KeySystemsFormUnit::nsNotSaved;
    bool m_loading = false;
    // Whether the user may change the names: who may not only looks at them.
    bool m_edits = false;
};
