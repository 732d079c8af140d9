/*
 * Shows a change journal as a table in a modal window. A journal file, named by the caller or
 * chosen in a file dialog, is loaded into lines; these go to the window's grid, where each tab
 * starts a new cell. One window is created on first use and then filled anew for each table, so
 * nothing may rely on its earlier content.
 */
#include "exchange/BookingUnit.h"

#include "exchange/ImportForm.h"
#include "exchange/ImportJournalUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/SLUnitOtherPrograms.h"
#include "platform/Dialogs.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFrameUnit.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/WordWrapUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString de(const char* german)
{
    return LngUnit::translateGerman(german);
}

// The slot is a QPointer: it turns null by itself when the form is deleted, also when the main
// window deletes it as its child.
QPointer<TBookingForm>& formSlot()
{
    return BasicsWinUnit::keptWindow<TBookingForm>();
}

} // namespace

TBookingForm::TBookingForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BookingForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setFixedHeight(44);
    ContentFrameUnit::addGradientImage(TopPanel, 44, GradientTopColour, GradientBottomColour);
    auto* top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(12, 6, 16, 6);
    CaptionLabel = new QLabel(TopPanel);
    CaptionLabel->setObjectName(QStringLiteral("Label1"));
    QFont bold = CaptionLabel->font();
    bold.setBold(true);
    CaptionLabel->setFont(bold);
    top->addWidget(CaptionLabel);
    top->addStretch(1);
    CancelBtn = new QPushButton(TopPanel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Otherwise Enter could press the button and close the window.
    CancelBtn->setAutoDefault(false);
    top->addWidget(CancelBtn);
    // Ends exec() with the result 2 and hides the window without deleting it; showBookings ignores
    // the result.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    layout->addWidget(TopPanel);

    Grid = new TStringGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setColCount(8);
    Grid->setRowCount(2);
    Grid->setFixedRows(1);
    Grid->setFixedCols(1);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->verticalHeader()->setDefaultSectionSize(20);
    QFont titleFont(QStringLiteral("Verdana"));
    Grid->horizontalHeader()->setFont(titleFont);
    layout->addWidget(Grid, 1);
    resize(1000, 600);
    // Comes last because it sets texts on the label and the button created above.
    retranslate();
}

void TBookingForm::retranslate()
{
    setWindowTitle(de("Buchungen"));
    CaptionLabel->setText(de("Änderungsprotokoll"));
    CancelBtn->setText(de("Fenster schließen"));
}

// Takes the first line as the titles and the others as data, one grid row per line.
void TBookingForm::fillGrid(const QStringList& table)
{
    Grid->beginUpdate();
    // Going through 0 drops the rows of the table shown before, as the window is reused.
    Grid->setRowCount(0);
    // Never fewer than two rows, the fixed title row and one below it, even for an empty table.
    Grid->setRowCount(std::max<int>(2, static_cast<int>(table.size())));
    for (int n = 0; n < table.size(); ++n) {
        QStringList cells = table[n].split(QLatin1Char('\t'));
        cells.prepend(n > 0 ? QString::number(n) : QString());
        Grid->setCells(n, 0, cells);
    }
    WordWrapUnit::autoSizeGridColumns(Grid, true, 300);
    Grid->endUpdate();
}

void TBookingForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The columns are fitted again once the base class has handled the new size.
    WordWrapUnit::autoSizeGridColumns(Grid, true, 300);
}

void TBookingForm::changeEvent(QEvent* event)
{
    // The window is kept for the run: it follows a language switch.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    ImportUnit::minimizeProgramInstead(this, event);
    QDialog::changeEvent(event);
}

namespace BookingUnit {

QString getText(int number)
{
    // Built on the first call and kept until the program ends; the numbers passed with the texts
    // are the ids that getText looks up.
    static const TMLStringList* list = [] {
        TMLStringList* l = LngUnit::newMLStringList(langGerman);
        LngUnit::mlAddString(l, QStringLiteral("BookingUnit"), 0);
        LngUnit::mlAddString(l, QStringLiteral("Keine Dateien gefunden."), 1);
        return l;
    }();
    return LngUnit::mlStringById(list, number).text;
}

TBookingForm* bookingForm()
{
    // True on the first call and again after the form was deleted, so callers get a live form in
    // both cases.
    if (!formSlot())
        formSlot() = new TBookingForm(UnitMorvek100Win::mainForm());
    return formSlot();
}

void freeBookingForm()
{
    // Harmless without a form, since deleting null does nothing; afterwards the slot is null and
    // bookingForm() can create a new one.
    delete formSlot().data();
}

void showBookings(const QStringList& table)
{
    TBookingForm* form = bookingForm();
    form->fillGrid(table);
    ImportUnit::maximizeWindow(form);
    // Blocks until the window is closed; the form itself stays for the next call.
    form->exec();
}

// An empty name means that the user chooses the file. Without a journal folder a message appears
// instead of the dialog, and cancelling the dialog ends the call silently.
void showJournalFile(const QString& fileName)
{
    QString name = fileName;
    if (name.isEmpty()) {
        const QString folder = ImportJournalUnit::journalFolder();
        if (folder.isEmpty() || !QDir(folder).exists()) {
            MsgDlgUnit::showInfo(getText(1));
            return;
        }
        platform::FileDialogRequest r;
        r.kind = platform::FileDialogKind::Open;
        r.filter = QStringLiteral("ChangeLog|*.csv");
        r.initialDir = folder;
        if (!platform::dialogs().runFileDialog(r) || r.fileName.isEmpty())
            return;
        name = r.fileName;
    }
    TQStringList list;
    QStringList lines;
    // A failed load reports the file name and leaves lines empty, so no window opens; a file
    // without lines opens none either, but without a message.
    if (SLUnit::loadOtherProgramsFile(name, &list) != rOk)
        MsgDlgUnit::showError(UnitMorvek100::getText(91) + QLatin1Char('\r') + name);
    else
        for (int i = 0; i < list.count(); ++i)
            lines << list.text(i);
    if (!lines.isEmpty())
        showBookings(lines);
}

} // namespace BookingUnit
