/*
 * Lets the user choose what to print, the file kind and the template, and writes the answers into
 * the print order. openPrintSelect puts the frame in a window and hooks its close query; the
 * caller then adds choices, columns and templates, and showWindow lays out the boxes and resolves
 * the template. A closing button passes the widgets' state to the order, and a confirming one must
 * also get past confirmOrder. Layout and order rules are free functions apart from the widgets.
 * Whether Word runs is remembered for all windows together.
 */
#include "printing/windows/PrintSelectFrameUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/TableUnit.h"
#include "printing/DocumentSeams.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/PrintTemplatesUnit.h"
#include "printing/windows/HtmlEditorFrameUnit.h"
#include "printing/windows/PrintFrameSupport.h"
#include "printing/wkHtmlToXDynamic.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/MorvekMain.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WindowFrameUnit.h"
#include "store/UserAuthUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace PrintSelectLogic {

namespace {
// Empty means not yet asked. Once set, true or false is kept until resetWordAvailability, so a
// failed start is not repeated either.
std::optional<bool> g_wordAvailable;
} // namespace

// Stacked, the file-type box starts where the lists end. Beside them it starts at the top, and the
// content is as high as the taller column. A next top still at FirstChoiceTop means that no choice
// was added.
TBoxPlacement arrangeBoxes(int nextChoiceTop, bool fieldsShown, int fieldsHeight, bool beside)
{
    TBoxPlacement p;
    // Without choices (a list print) the choice box would stand empty: it takes no room.
    const bool choices = nextChoiceTop > FirstChoiceTop;
    p.whatHeight = choices ? nextChoiceTop + BoxGap : 0;
    p.fieldsTop = choices ? WhatBoxTop + p.whatHeight + BoxGap : WhatBoxTop;
    const int listsBottom = p.fieldsTop + (fieldsShown ? fieldsHeight + BoxGap : 0);
    if (beside) {
        p.fileTypeTop = WhatBoxTop;
        p.contentHeight = std::max(listsBottom, p.fileTypeTop + FileTypeBoxHeight + BoxGap);
        return p;
    }
    p.fileTypeTop = listsBottom;
    p.contentHeight = p.fileTypeTop + FileTypeBoxHeight + BoxGap;
    return p;
}

// The spreadsheet takes precedence over Word, and PDF is what remains when neither is set. The
// fields must be in the row order of fieldChecked, as they are matched by index.
void applyToOrder(const TPrintSelectState& state, const QList<TTableCol*>& fields, TPrintOrder& order)
{
    // The low byte is the caller's value; the mask drops the ChoiceShowsFields flag that shares
    // the tag.
    order.choice = static_cast<uint8_t>(state.choiceTag & 0xFF);
    order.landscape = state.landscape;
    order.fileKind = state.spreadsheet ? PrintOrderUnit::fkSpreadsheet
                     : state.word      ? PrintOrderUnit::fkWord
                                       : PrintOrderUnit::fkPdf;
    // Only a PDF can go to the pad.
    const bool pdf = order.fileKind == PrintOrderUnit::fkPdf;
    order.signWithPad = pdf && state.signPad;
    order.signAtOnce = pdf && state.signAtOnce;
    // With no field list on view, the user decided nothing about columns, so their hidden flags
    // stay as they were.
    if (!state.fieldsShown)
        return;
    // A column without a matching check counts as unchecked and is hidden. Null columns are
    // skipped but still use up an index.
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i))
            fields.at(i)->hidden = i >= state.fieldChecked.size() || !state.fieldChecked.at(i);
}

// An overflow of 40 takes 40 off the full height, as long as 100 remain; a larger overflow may
// therefore be only partly absorbed, and arrangeBoxes measures again afterwards.
int fittedFieldsHeight(int overflow)
{
    constexpr int SmallestFieldsHeight = 100;
    if (overflow <= 0)
        return FieldsBoxHeight;
    return std::max(SmallestFieldsHeight, FieldsBoxHeight - overflow);
}

// The status tsWordMissing is not among these, so a Word template whose file is gone does not
// count as usable for Word output.
bool isWordTemplate(const TTemplateSolutionRec& solution)
{
    return solution.status == OutputQuittungUnit::tsRecordWord ||
           solution.status == OutputQuittungUnit::tsBuiltinWord ||
           solution.status == OutputQuittungUnit::tsFormTemplate;
}

// Returning false keeps the selection window open, so the user can pick another file kind or
// template. The solution may be changed on the way, and the later output uses it as left here.
bool confirmOrder(TPrintOrder& order)
{
    // Cleared first, so that a PDF or Word order does not carry a file name from an earlier
    // spreadsheet export.
    order.exportFileName.clear();
    TTemplateSolutionRec& solution = order.templateSolution;
    // The standard template ships as a Word file too: asking for Word takes that one instead of refusing.
    if (order.fileKind == PrintOrderUnit::fkWord && !isWordTemplate(solution) && solution.ds.id == 0 &&
        wordAvailable()) {
        QString builtin;
        OutputQuittungUnit::getTemplateFileName(builtin, order.dsKind, order.transferMode, true, true);
        // An empty name means there is no such file; the solution stays as it is and the check
        // below refuses Word.
        if (!builtin.isEmpty()) {
            solution.useWord = true;
            solution.wordFile = builtin;
            solution.status = OutputQuittungUnit::tsBuiltinWord;
        }
    }
    if (order.fileKind == PrintOrderUnit::fkWord && !isWordTemplate(solution)) {
        MsgDlgUnit::showErrorById(282);
        return false;
    }
    if (order.fileKind != PrintOrderUnit::fkSpreadsheet)
        return true;
    // Named as the PDF of the same choice would be, not after the last export. The dialog takes a name by its
    // spreadsheet extension and shows it without.
    const QString proposed = order.proposedDocumentName();
    platform::FileDialogRequest& dialog =
        BasicsWinUnit::getExportSaveDialog(proposed.isEmpty() ? QString() : proposed + QStringLiteral(".xlsx"));
    // Cancelling the file dialog also returns to the selection window instead of ending the print.
    if (!BasicsWinUnit::executeDialog(&dialog))
        return false;
    order.exportFileName = dialog.fileName;
    return !order.exportFileName.isEmpty();
}

// The first call starts Word and may take long; later ones answer from memory. Call
// wordAvailabilityKnown first where that wait is not acceptable.
bool wordAvailable()
{
    if (!g_wordAvailable)
        g_wordAvailable = DocumentSeams::startWord() != nullptr;
    return *g_wordAvailable;
}

bool wordAvailabilityKnown()
{
    return g_wordAvailable.has_value();
}

void resetWordAvailability()
{
    g_wordAvailable.reset();
}

// Id 0 stands for the standard template of the order's record class and mode. The order's solution
// is overwritten in either case, so changes made by confirmOrder do not outlast a new selection.
void resolveSelectedTemplate(TPrintOrder& order, int64_t templateId)
{
    TTemplateSolutionRec& solution = order.templateSolution;
    if (templateId != 0) {
        PrintTemplatesUnit::loadSolution(solution, templateId);
    } else {
        PrintTemplatesUnit::clearTemplate(solution, order.dsKind, order.transferMode);
        PrintTemplatesUnit::prepareSolution(solution);
    }
    // Starting Word only to learn whether it runs is slow; only a Word template is worth it.
    if (!g_wordAvailable) {
        // A copy is resolved as if Word were available, just to see whether a Word template would
        // come out. The order's own solution stays untouched by the trial.
        TTemplateSolutionRec probe = solution;
        OutputQuittungUnit::resolveTemplate(probe, true, true, true, false);
        if (isWordTemplate(probe))
            wordAvailable();
    }
    // If the answer is still unknown here, the probe found no Word template, so taking it as false
    // loses nothing.
    OutputQuittungUnit::resolveTemplate(solution, g_wordAvailable.value_or(false), true, true, true);
    // An HTML template needs the converter library; loading it now spares the wait at output. It
    // is skipped when the library is not used or is already loaded.
    if (!isWordTemplate(solution) && !solution.html.isEmpty() && wkHtmlToXDynamic::usesLibrary() &&
        !wkHtmlToXDynamic::isDllLoaded())
        wkHtmlToXDynamic::initDLL();
}

} // namespace PrintSelectLogic

using namespace PrintSelectLogic;
using PrintFrameSupport::named;

namespace {

constexpr int BoxLeft = 16;
constexpr int BoxWidth = 376;
constexpr int ChoiceLeft = 16;

} // namespace

// The positions set here are starting values; arrangeBoxes places the boxes again once the choices
// are known.
TPrintSelectFrame::TPrintSelectFrame(QWidget* parent) : TContentFrame(parent)
{
    PrintFrameSupport::beginFrame(this, "PrintSelectFrame");

    WhatBox = named(new QGroupBox(QString::fromUtf8(" Welche Datensätze drucken? "), this), "WhatBox");
    WhatBox->setGeometry(BoxLeft, WhatBoxTop, BoxWidth, FirstChoiceTop + BoxGap);

    FieldsBox = named(new QGroupBox(QStringLiteral(" Zu druckende Felder "), this), "FieldsBox");
    FieldsBox->setGeometry(BoxLeft, 116, BoxWidth, FieldsBoxHeight);
    auto* fieldsLayout = new QVBoxLayout(FieldsBox);
    FieldsCheckListBox = named(new QListWidget(FieldsBox), "FieldsCheckListBox");
    fieldsLayout->addWidget(FieldsCheckListBox);

    FileTypeBox = named(new QGroupBox(QStringLiteral(" Dateiart und Textvorlage "), this), "FileTypeBox");
    FileTypeBox->setGeometry(BoxLeft, 344, BoxWidth, FileTypeBoxHeight);
    ExcelRadio = named(new QRadioButton(QStringLiteral(" Excel-Tabelle"), FileTypeBox), "ExcelRadio");
    ExcelRadio->setGeometry(16, 16 + 8, 300, 24);
    WordRadio = named(new QRadioButton(QStringLiteral(" Word-Dokument"), FileTypeBox), "WordRadio");
    WordRadio->setGeometry(16, 44 + 8, 300, 24);
    PdfRadio = named(new QRadioButton(QStringLiteral(" PDF-Dokument"), FileTypeBox), "PdfRadio");
    PdfRadio->setGeometry(16, 72 + 8, 300, 24);
    PdfRadio->setChecked(true);
    SignPadCheck = named(new QCheckBox(QStringLiteral(" Signatur-Pad"), FileTypeBox), "SignPadCheck");
    SignPadCheck->setGeometry(16, 112 + 8, 130, 24);
    SignPadCheck->setToolTip(QStringLiteral("Unterschrift per Signatur-Pad anfordern"));
    SignPadCheck->setChecked(true);
    SignAutostartCheck =
        named(new QCheckBox(QStringLiteral("Signieren sofort starten"), FileTypeBox), "SignAutostartCheck");
    SignAutostartCheck->setGeometry(152, 112 + 8, BoxWidth - 152 - 8, 24);
    SignAutostartCheck->setChecked(true);
    TemplateCombo = named(new QComboBox(FileTypeBox), "TemplateCombo");
    TemplateCombo->setGeometry(16, 152 + 8, 340, 26);
    TemplateEdBtn = named(new QPushButton(QStringLiteral("Vorlage bearbeiten ..."), FileTypeBox), "TemplateEdBtn");
    TemplateEdBtn->setGeometry(176, 184 + 8, 180, 28);
    LandscapeCheck = named(new QCheckBox(QStringLiteral("Querformat"), FileTypeBox), "LandscapeCheck");
    LandscapeCheck->setGeometry(16, 189 + 8, 150, 24);

    // Connected only now because PdfRadioChange touches the template list, its button and the
    // landscape check, which did not exist yet when the PDF radio was ticked above.
    connect(PdfRadio, &QRadioButton::toggled, this, [this] { PdfRadioChange(); });
    // activated reports only a selection by the user. Code that fills or sets the list must call
    // TemplateComboSelect itself to bring the order in line.
    connect(TemplateCombo, &QComboBox::activated, this, [this] { TemplateComboSelect(); });
    connect(TemplateEdBtn, &QPushButton::clicked, this, [this] { TemplateEdBtnClick(); });
    connect(FieldsCheckListBox, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });

    offerSpreadsheet();
    setDesignSize(DesignWidth, PrintSelectLogic::arrangeBoxes(m_nextTop, true).contentHeight);
    PrintFrameSupport::registerFrame(this);
}

TPrintSelectFrame::~TPrintSelectFrame()
{
    PrintFrameSupport::unregisterFrame(this);
}

// Starts a new set of choices. The boxes keep their places until arrangeBoxes runs again.
void TPrintSelectFrame::clearChoices()
{
    qDeleteAll(m_choices);
    m_choices.clear();
    m_nextTop = FirstChoiceTop;
}

// Choices stack downwards in call order, each moving m_nextTop on by one step; arrangeBoxes later
// derives the box height from it.
void TPrintSelectFrame::addChoice(const QString& caption, int value, bool enabled, bool showFields, bool checked)
{
    auto* button = new QRadioButton(caption, WhatBox);
    button->setObjectName(QStringLiteral("Choice%1").arg(m_choices.size() + 1));
    // The group box's title takes the first rows of its inside.
    button->setGeometry(ChoiceLeft, m_nextTop + 14, BoxWidth - 2 * ChoiceLeft, 22);
    // One property holds both the value and the field-list flag. Only the low eight bits of the
    // value survive: 20 comes back as 20, but 300 would come back as 44.
    button->setProperty("tag", (value & 0xFF) | (showFields ? ChoiceShowsFields : 0));
    // Kept apart from the button's text, which arrangeBoxes may shorten.
    button->setProperty("caption", caption);
    button->setEnabled(enabled);
    button->setChecked(checked);
    // A child added to a parent that is already visible stays hidden until it is shown.
    button->show();
    // Switching choices toggles two buttons, one off and one on; only the one going on decides
    // about the field list.
    connect(button, &QRadioButton::toggled, this, [this, button](bool on) {
        if (on)
            choiceClick(button);
    });
    m_choices << button;
    m_nextTop += ChoiceStep;
    // The check was set before the signal was connected, so the field list has to be adjusted by
    // hand.
    if (checked)
        choiceClick(button);
}

// Needs setOrder first, as the order supplies the class and mode to list templates for. It only
// fills the list; the template is resolved by TemplateComboSelect.
void TPrintSelectFrame::fillTemplateCombo(int64_t selectedId)
{
    const uint8_t kind = m_order ? m_order->dsKind : 0;
    const int mode = m_order ? m_order->transferMode : 0;
    UnitMorvek100Win::fillTemplateCombo(TemplateCombo, kind, mode, selectedId);
}

// Keeps pointers to the caller's columns, and applyToOrder writes their hidden flags, so the
// columns must live as long as the frame can still apply its state.
void TPrintSelectFrame::setFieldList(const TTableCols* fields)
{
    m_fields.clear();
    FieldsCheckListBox->clear();
    // Hiding the list makes readState report no fields, so applying the state leaves the columns
    // alone.
    if (!fields || fields->count() == 0) {
        FieldsCheckListBox->hide();
        return;
    }
    FieldsCheckListBox->setUpdatesEnabled(false);
    for (int i = 0; i < fields->count(); ++i) {
        TTableCol* col = fields->at(i);
        // Null columns are kept as well, with an empty unchecked row, so that row i and
        // m_fields[i] stay a pair.
        m_fields << col;
        auto* item = new QListWidgetItem(col ? col->caption : QString(), FieldsCheckListBox);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(col && !col->hidden ? Qt::Checked : Qt::Unchecked);
    }
    FieldsCheckListBox->setUpdatesEnabled(true);
    FieldsCheckListBox->show();
}

void TPrintSelectFrame::showWindow()
{
    // The size must be final before the window is centred, or it would sit off centre.
    arrangeBoxes();
    TWindowFrame* window = hostWindowFrame();
    if (window) {
        window->centreInParent();
        window->show();
        window->raise();
        window->activateWindow();
    }
    offerAvailableOutputs();
    // What the window offers follows the user who prints now, whatever it showed before.
    PdfRadioChange();
    // Filling the list resolved nothing, so the preselected template is resolved here even if the
    // user does not touch the list.
    TemplateComboSelect();
}

void TPrintSelectFrame::setSpreadsheetAllowed(bool on)
{
    m_spreadsheetAllowed = on;
    offerSpreadsheet();
}

// Two conditions must hold: exporting is possible here, and the caller allows it. The hint
// explains only the first, since the second is the caller's decision.
void TPrintSelectFrame::offerSpreadsheet()
{
    const bool sheet = MorvekDatasetInfoUnit::spreadsheetExportAvailable();
    ExcelRadio->setEnabled(sheet && m_spreadsheetAllowed);
    ExcelRadio->setToolTip(sheet ? QString()
                                 : LngUnit::translateGerman("Listen können hier nicht als Tabelle exportiert werden."));
    // A ticked but disabled button would leave the user with a file kind that cannot be made, so
    // PDF takes over.
    if (!ExcelRadio->isEnabled() && ExcelRadio->isChecked()) {
        PdfRadio->setChecked(true);
        PdfRadioChange();
    }
}

void TPrintSelectFrame::offerAvailableOutputs()
{
    // An output this machine cannot make is shown but not offered, its hint saying why; asked each time the
    // window opens, so that one made available is offered again.
    offerSpreadsheet();
    // This may start Word when the window opens, unless the answer is already known.
    const bool word = PrintSelectLogic::wordAvailable();
    WordRadio->setEnabled(word);
    WordRadio->setToolTip(word ? QString()
                               : LngUnit::translateGerman("Word kann auf diesem Rechner nicht gestartet werden."));
    if (!word && WordRadio->isChecked())
        PdfRadio->setChecked(true);
    DocumentSeams::SignaturePad* pad = DocumentSeams::signaturePad();
    const bool padReady = pad && pad->isAvailable();
    SignPadCheck->setEnabled(padReady);
    SignAutostartCheck->setEnabled(padReady);
    // There are three hints: a ready pad invites the user to sign, a pad whose program is missing
    // names that program, and in the remaining cases no pad is set up.
    const QString missing = pad && !padReady ? pad->missingProgram() : QString();
    if (!missing.isEmpty())
        SignPadCheck->setToolTip(
            LngUnit::translateGerman("Das Programm des Signatur-Pads wurde nicht gefunden: %1").arg(missing));
    else
        SignPadCheck->setToolTip(LngUnit::translateGerman(padReady
                                                              ? "Unterschrift per Signatur-Pad anfordern"
                                                              : "Auf diesem Rechner ist kein Signatur-Pad eingerichtet."));
    // Unticked as well as disabled, because readState reads the ticks without asking whether the
    // boxes are enabled. When a pad becomes ready later, the boxes can be used again but stay
    // unticked.
    if (!padReady) {
        SignPadCheck->setChecked(false);
        SignAutostartCheck->setChecked(false);
    }
}

// Returns the value given to addChoice, without the field-list flag; 0 when nothing is ticked.
int TPrintSelectFrame::getChoice() const
{
    for (QRadioButton* b : m_choices)
        if (b->isChecked())
            return b->property("tag").toInt() & 0xFF;
    return 0;
}

TPrintSelectState TPrintSelectFrame::readState() const
{
    TPrintSelectState s;
    for (QRadioButton* b : m_choices)
        if (b->isChecked()) {
            // The whole tag is taken, flag included; applyToOrder masks it.
            s.choiceTag = b->property("tag").toInt();
            break;
        }
    s.landscape = LandscapeCheck->isChecked();
    // A check set from outside on a button that is not offered does not count.
    s.spreadsheet = ExcelRadio->isChecked() && ExcelRadio->isEnabled();
    s.word = WordRadio->isChecked();
    s.signPad = SignPadCheck->isChecked();
    s.signAtOnce = SignAutostartCheck->isChecked();
    // isHidden tells whether a widget was hidden on purpose, so the answer is right even while the
    // window itself is not on screen. Both the list and its box count.
    s.fieldsShown = !FieldsCheckListBox->isHidden() && !FieldsBox->isHidden();
    // Rows are read from the top, in the order of m_fields, which applyToOrder relies on.
    for (int i = 0; i < FieldsCheckListBox->count(); ++i)
        s.fieldChecked << (FieldsCheckListBox->item(i)->checkState() == Qt::Checked);
    return s;
}

void TPrintSelectFrame::applyToOrder()
{
    if (m_order)
        PrintSelectLogic::applyToOrder(readState(), m_fields, *m_order);
}

// Tries up to four layouts until the window fits its form: stacked at full height, stacked with a
// lower field list, file types beside the lists, and beside with a lower field list. Each try
// resizes the real window, and the next decision measures the result.
void TPrintSelectFrame::arrangeBoxes()
{
    const bool fields = !FieldsBox->isHidden();
    TWindowFrame* window = hostWindowFrame();
    constexpr int BesideGap = 14;
    // A choice names a person or a key, so its caption can be longer than the box was drawn for: the lists'
    // column grows to the widest caption, as far as the form leaves room, and a caption still too long ends in
    // "..." with the whole text as its hint.
    int widest = 0;
    for (QRadioButton* b : m_choices) {
        // The full caption is put back first; measuring a text shortened by an earlier run would
        // keep the column too narrow.
        b->setText(b->property("caption").toString());
        widest = std::max(widest, b->sizeHint().width());
    }
    // At the normal width of 376 the list becomes 376 - 32 - 4 = 340 wide. The button's left edge
    // is then 16 + 340 - 180 = 176, the same as in the constructor, so the right edges stay
    // aligned at other widths too.
    const auto fitFileTypeBox = [this](int width) {
        FileTypeBox->resize(width, FileTypeBox->height());
        TemplateCombo->resize(width - 2 * ChoiceLeft - 4, TemplateCombo->height());
        TemplateEdBtn->move(TemplateCombo->geometry().right() + 1 - TemplateEdBtn->width(), TemplateEdBtn->y());
    };
    const int margins = DesignWidth - BoxWidth;
    // With a widest caption of 500 the column wants 500 + 32 = 532. If the form has room for 450,
    // it gets 450. It does not fall below 376, even on a narrower form. Side by side, the second
    // box and the gap take another 376 + 14 = 390 off the room.
    auto columnWidth = [&](bool beside) {
        int width = std::max(BoxWidth, widest + 2 * ChoiceLeft);
        if (window && window->parentWidget()) {
            // What the window frame adds around this content, measured from the current sizes.
            const int frameExtra = window->width() - this->width();
            const int room = clientRectOf(window->parentWidget()).width() - frameExtra - margins -
                             (beside ? BoxWidth + BesideGap : 0);
            width = std::max(BoxWidth, std::min(width, room));
        }
        return width;
    };
    auto place = [&](int fieldsHeight, bool beside) {
        const TBoxPlacement p = PrintSelectLogic::arrangeBoxes(m_nextTop, fields, fieldsHeight, beside);
        const int column = columnWidth(beside);
        const int width = margins + column + (beside ? BoxWidth + BesideGap : 0);
        for (QRadioButton* b : m_choices) {
            const QString caption = b->property("caption").toString();
            b->setText(caption);
            b->resize(column - 2 * ChoiceLeft, b->height());
            const bool cut = b->sizeHint().width() > b->width();
            if (cut) {
                // What the text may take: the button's width less what its indicator and spacing need.
                const int textRoom = b->width() - (b->sizeHint().width() - b->fontMetrics().horizontalAdvance(caption));
                b->setText(b->fontMetrics().elidedText(caption, Qt::ElideRight, std::max(0, textRoom)));
            }
            b->setToolTip(cut ? caption : QString());
        }
        WhatBox->setGeometry(BoxLeft, WhatBoxTop, column, p.whatHeight);
        WhatBox->setVisible(p.whatHeight > 0);
        FieldsBox->setGeometry(BoxLeft, p.fieldsTop, column, fieldsHeight);
        FileTypeBox->move(beside ? BoxLeft + column + BesideGap : BoxLeft, p.fileTypeTop);
        fitFileTypeBox(beside ? BoxWidth : column);
        setDesignSize(width, p.contentHeight);
        setMinimumSize(width, p.contentHeight);
        if (window)
            window->setClientSize(width, p.contentHeight);
    };
    // The first layout ignores the form's height, since the overflow can only be measured on a
    // window that has been sized.
    place(FieldsBoxHeight, false);
    // Without a parent form there is no limit to fit into.
    if (!window || !window->parentWidget())
        return;
    // A little of the form stays visible around the window.
    constexpr int FormMargin = 20;
    // Positive when the window is too tall for the form, by that many pixels. It reads the current
    // height, so its value changes with each call to place.
    const auto overflow = [&] {
        return window->height() - (clientRectOf(window->parentWidget()).height() - FormMargin);
    };
    // Many choices on a small form: the field list gives up height first; when the buttons would still leave
    // the form, the file-type box moves beside the lists.
    if (fields && overflow() > 0)
        place(fittedFieldsHeight(overflow()), false);
    if (overflow() > 0) {
        // The field list starts again at full height, because the file-type box no longer takes
        // height below it; it is lowered only if the window is still too tall.
        place(FieldsBoxHeight, true);
        if (fields && overflow() > 0)
            place(fittedFieldsHeight(overflow()), true);
    }
}

// Template, landscape and editing belong to PDF alone. Only the controls are disabled: the chosen
// template stays selected and still counts when Word output is confirmed.
void TPrintSelectFrame::PdfRadioChange()
{
    const bool pdf = PdfRadio->isChecked();
    TemplateCombo->setEnabled(pdf);
    LandscapeCheck->setEnabled(pdf);
    // A template is edited under the right to change texts and templates, which its button's command asks.
    TemplateEdBtn->setEnabled(pdf && m_templateEditAllowed &&
                              UserAuthUnit::CurrentUserAuth().offersFor(UserCanTextSettings, 0));
}

// Lays the boxes out again only when the field list appears or disappears, so moving between
// choices of the same sort does not resize the window.
void TPrintSelectFrame::choiceClick(QRadioButton* button)
{
    const bool show = (button->property("tag").toInt() & ChoiceShowsFields) != 0;
    if (show == !FieldsBox->isHidden())
        return;
    FieldsBox->setVisible(show);
    arrangeBoxes();
}

void TPrintSelectFrame::TemplateComboSelect()
{
    if (!m_order)
        return;
    const int index = TemplateCombo->currentIndex();
    // With no row selected the id is 0, which resolves to the standard template.
    const int64_t id = index >= 0 ? UnitMorvek100Win::comboObject(TemplateCombo, index) : 0;
    // Resolving may start Word and take a while, so the window accepts no input meanwhile. It is
    // enabled again only if this call reports having disabled it.
    const bool disabled = setHostWindowEnabled(false);
    resolveSelectedTemplate(*m_order, id);
    if (disabled)
        setHostWindowEnabled(true);
}

// Stores the caller's permission; PdfRadioChange combines it with the file kind and the user's
// right.
void TPrintSelectFrame::setTemplateEditAllowed(bool on)
{
    m_templateEditAllowed = on;
    PdfRadioChange();
}

// The right is asked again at the click, whatever the button showed. The editor opens on the form
// that hosts this window, so without such a form nothing happens.
void TPrintSelectFrame::TemplateEdBtnClick()
{
    if (!m_order || UserAuthUnit::CurrentUserAuth().isDenied(UserCanTextSettings))
        return;
    TWindowFrame* window = hostWindowFrame();
    auto* form = window ? qobject_cast<TContentForm*>(window->parentWidget()) : nullptr;
    if (!form)
        return;
    TemplateEdBtn->setEnabled(false);
    // The editor works on the same order, so its preview should reflect what is ticked at this
    // moment.
    applyToOrder();
    window->hide();
    const int index = TemplateCombo->currentIndex();
    const int64_t id = index >= 0 ? UnitMorvek100Win::comboObject(TemplateCombo, index) : 0;
    if (TWindowFrame* editor = THtmlEditorFrame::showEditor(form, id, m_order, {})) {
        const int result = editor->showModal();
        delete editor;
        // The list follows what the editor did, saved or deleted: a deleted template is offered no more, and
        // the order leaves it for the one the list now shows.
        fillTemplateCombo(result == wrOk ? m_order->templateSolution.ds.id : id);
        TemplateComboSelect();
    }
    TemplateEdBtn->setEnabled(UserAuthUnit::CurrentUserAuth().offersFor(UserCanTextSettings, 0));
    window->show();
    window->raise();
}

// The state goes into the order for every button, so even a cancelled window leaves its settings
// there; callers must look at the result. Only OK and Yes ask confirmOrder, which can veto the
// closing, for example after a cancelled file dialog.
void TPrintSelectFrame::windowButtonClick(int buttonKind, bool& allowClose)
{
    applyToOrder();
    if ((buttonKind == wrOk || buttonKind == platform::drYes) && m_order)
        allowClose = confirmOrder(*m_order);
}

namespace PrintSelectFrameUnit {

// The nearest form upwards wins, the given widget included. Without one, any visible top-level
// form serves, so a caller may pass a null parent.
TContentForm* hostFormFor(QWidget* parent)
{
    for (QWidget* w = parent; w; w = w->parentWidget())
        if (auto* form = qobject_cast<TContentForm*>(w))
            return form;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TContentForm*>(w); form && form->isVisible())
            return form;
    return nullptr;
}

// The order is not owned and must outlive the window, whose handlers write into it. The result is
// null when there is no form or no window can be made.
TPrintSelectFrame* openPrintSelect(QWidget* parentForm, TPrintOrder& order, bool allowSignature)
{
    TContentForm* form = hostFormFor(parentForm);
    if (!form)
        return nullptr;
    auto* frame = new TPrintSelectFrame(form);
    TWindowFrame* window = frame->showInWindowFrame(form, 2, true);
    if (!window) {
        // No window has taken the frame over, so it is freed here instead of staying on the form
        // as a stray child.
        delete frame;
        return nullptr;
    }
    frame->setOrder(&order);
    // The handler sits in the window and may run after the frame is gone; the guarded pointer then
    // turns it into a no-op.
    window->onCloseQuery = [frame = QPointer<TPrintSelectFrame>(frame)](TWindowFrame*, int result, bool& mayClose) {
        if (frame)
            frame->windowButtonClick(result, mayClose);
    };
    window->setTitle(QStringLiteral("Drucken oder exportieren"), langGerman);
    // Only the pad itself is unticked. Opening the window may untick it too but does not tick it,
    // so this setting holds until the user changes it.
    if (!allowSignature || MorvekMain::programSettings().sigPadOff)
        frame->SignPadCheck->setChecked(false);
    return frame;
}

namespace {

// Hands the window out through the shell's interface and frees its window frame with it.
class TPrintSelection : public shell::PrintSelection
{
public:
    explicit TPrintSelection(TPrintSelectFrame* frame) : m_frame(frame), m_window(frame->hostWindowFrame()) {}
    // The pointer becomes null if the window has already been destroyed, so it is not deleted
    // twice.
    ~TPrintSelection() override { delete m_window.data(); }

    void clearChoices() override { m_frame->clearChoices(); }
    void addChoice(const QString& caption, int value, bool enabled, bool showFields, bool checked) override
    {
        m_frame->addChoice(caption, value, enabled, showFields, checked);
    }
    int getChoice() const override { return m_frame->getChoice(); }
    void fillTemplateCombo(int64_t selectedId) override { m_frame->fillTemplateCombo(selectedId); }
    void setFieldList(const TTableCols& columns) override { m_frame->setFieldList(&columns); }
    void setPdfChecked(bool on) override
    {
        m_frame->PdfRadio->setChecked(on);
        m_frame->PdfRadioChange();
    }
    void setSpreadsheetEnabled(bool on) override { m_frame->setSpreadsheetAllowed(on); }
    void setSpreadsheetChecked(bool on) override
    {
        // Passing false does nothing, as a radio button can only give way to another one. A
        // request for a spreadsheet that is not offered is ignored too.
        if (!on || !m_frame->ExcelRadio->isEnabled())
            return;
        m_frame->ExcelRadio->setChecked(true);
        m_frame->PdfRadioChange();
    }
    void setLandscapeChecked(bool on) override { m_frame->LandscapeCheck->setChecked(on); }
    void setTemplateEditEnabled(bool on) override { m_frame->setTemplateEditAllowed(on); }
    void setTitle(const QString& title) override
    {
        // runSelection passes a title already in the user's language, so it is marked as final,
        // unlike the German one set in openPrintSelect.
        if (m_window)
            m_window->setTitle(title, langFinal);
    }
    int showWindow() override
    {
        // If either has been destroyed in the meantime, the caller gets the same result as for a
        // closed window.
        if (!m_frame || !m_window)
            return wrClose;
        // Layout and template come first, because showModal returns only after the user has
        // finished.
        m_frame->showWindow();
        return m_window->showModal();
    }

private:
    QPointer<TPrintSelectFrame> m_frame;
    QPointer<TWindowFrame> m_window;
};

} // namespace

// The returned object owns the window: dropping it destroys the window, so read the choice before
// that. The order must live at least as long.
std::unique_ptr<shell::PrintSelection> newPrintSelection(QWidget* parentForm, TPrintOrder& order, bool allowSignature)
{
    TPrintSelectFrame* frame = openPrintSelect(parentForm, order, allowSignature);
    if (!frame)
        return nullptr;
    return std::make_unique<TPrintSelection>(frame);
}

} // namespace PrintSelectFrameUnit
