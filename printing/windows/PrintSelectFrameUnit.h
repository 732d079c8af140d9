#pragma once

#include "printing/PrintTemplatesUnit.h"
#include "shell/ContentFrameUnit.h"
#include "shell/PrintServices.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class TPrintOrder;
class TTableCol;
class TTableCols;
class TWindowFrame;

// What the print window decides, apart from its widgets: how the boxes stack and how its state becomes the
// order's choices.
namespace PrintSelectLogic {

// A choice button's tag: the value in the low 8 bits, and this flag when the field list belongs to it.
inline constexpr int ChoiceShowsFields = 0x400;
inline constexpr int FirstChoiceTop = 10;
inline constexpr int ChoiceStep = 24;
inline constexpr int BoxGap = 30;
inline constexpr int WhatBoxTop = 24;
inline constexpr int FieldsBoxHeight = 204;
inline constexpr int FileTypeBoxHeight = 248;
inline constexpr int DesignWidth = 406;

struct TBoxPlacement
{
    int whatHeight = 0;
    int fieldsTop = 0;
    int fileTypeTop = 0;
    // The window's inner height below which nothing is shown.
    int contentHeight = 0;
};

// The boxes below one another; a hidden field box gives its place to the file-type box. Beside: the file-type
// box stands right of the other two, for a form too low to hold them stacked.
TBoxPlacement arrangeBoxes(int nextChoiceTop, bool fieldsShown, int fieldsHeight = FieldsBoxHeight,
                           bool beside = false);
// How high the field box may be when the window would otherwise be overflow pixels taller than its form has
// room for; the list scrolls, but keeps a few lines.
int fittedFieldsHeight(int overflow);

// The window's controls as the order needs them.
struct TPrintSelectState
{
    // The tag of the first checked choice; 0 when none is checked.
    int choiceTag = 0;
    bool landscape = false;
    bool spreadsheet = false;
    bool word = false;
    bool signPad = false;
    bool signAtOnce = false;
    bool fieldsShown = false;
    // Per field, in list order.
    QList<bool> fieldChecked;
};

// Writes the state into the order; with the field list shown, an unchecked line hides its column.
void applyToOrder(const TPrintSelectState& state, const QList<TTableCol*>& fields, TPrintOrder& order);

// Whether the template chosen is a Word document (record, built-in or form template).
bool isWordTemplate(const TTemplateSolutionRec& solution);

// The checks of a confirmed window: a Word document needs a Word template (text 282 otherwise), a spreadsheet
// a file to export to. False keeps the window open.
bool confirmOrder(TPrintOrder& order);

// Resolves the order's template for the selected record id as the window shows it; Word is allowed only when
// it can be automated, which is found out once when a Word template first asks for it.
void resolveSelectedTemplate(TPrintOrder& order, int64_t templateId);

// Whether Word can be automated; asked once per run. reset forgets the answer (tests).
bool wordAvailable();
bool wordAvailabilityKnown();
void resetWordAvailability();

} // namespace PrintSelectLogic

// The window in which the user chooses what is printed or exported, and how.
class TPrintSelectFrame : public TContentFrame
{
    Q_OBJECT
public:
    explicit TPrintSelectFrame(QWidget* parent = nullptr);
    ~TPrintSelectFrame() override;

    void clearChoices();
    void addChoice(const QString& caption, int value, bool enabled, bool showFields, bool checked);
    void fillTemplateCombo(int64_t selectedId);
    // Keeps the columns (not owned); each visible one is checked.
    void setFieldList(const TTableCols* fields);
    // Arranges and shows the window and applies the template choice; the caller then runs it modally.
    void showWindow();
    int getChoice() const;
    void applyToOrder();
    void arrangeBoxes();

    // Whether the caller lets this order go to a spreadsheet; offered only while the export is available, too.
    void setSpreadsheetAllowed(bool on);

    void setOrder(TPrintOrder* order) { m_order = order; }
    TPrintOrder* order() const { return m_order; }
    PrintSelectLogic::TPrintSelectState readState() const;

    void PdfRadioChange();
    void choiceClick(QRadioButton* button);
    void TemplateComboSelect();
    void TemplateEdBtnClick();
    // Off for orders whose template is not the user's to edit (a grid's list).
    void setTemplateEditAllowed(bool on);
    void windowButtonClick(int buttonKind, bool& allowClose);

    QGroupBox* WhatBox;
    QGroupBox* FieldsBox;
    QListWidget* FieldsCheckListBox;
    QGroupBox* FileTypeBox;
    QRadioButton* ExcelRadio;
    QRadioButton* WordRadio;
    QRadioButton* PdfRadio;
    QCheckBox* SignPadCheck;
    QCheckBox* SignAutostartCheck;
    QComboBox* TemplateCombo;
    QPushButton* TemplateEdBtn;
    QCheckBox* LandscapeCheck;

private:
    void offerAvailableOutputs();
    void offerSpreadsheet();
    QList<QRadioButton*> m_choices;
    QList<TTableCol*> m_fields;
    int m_nextTop = PrintSelectLogic::FirstChoiceTop;
    TPrintOrder* m_order = nullptr;
    bool m_spreadsheetAllowed = true;
    bool m_templateEditAllowed = true;
};

namespace PrintSelectFrameUnit {

// The window on the content form that holds parentForm (else the program's main form), editing order in
// place; null when no window can be made. allowSignature off, or the pad switched off for the user, leaves
// the pad unchecked.
TPrintSelectFrame* openPrintSelect(QWidget* parentForm, TPrintOrder& order, bool allowSignature);

// The window as the shell's print services hand it out; the window frame is freed with it.
std::unique_ptr<shell::PrintSelection> newPrintSelection(QWidget* parentForm, TPrintOrder& order, bool allowSignature);

// The content form a window for parent goes on: parent's own form, else the visible top-level one.
TContentForm* hostFormFor(QWidget* parent);

} // namespace PrintSelectFrameUnit
