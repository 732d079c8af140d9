#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class TStringGrid;

// The window that shows a journal table ("Buchungen"): the one an import just built or a saved journal file.
// Made on first use and kept for the run.
class TBookingForm : public QDialog
{
    Q_OBJECT
public:
    explicit TBookingForm(QWidget* parent = nullptr);

    QWidget* TopPanel;
    QLabel* CaptionLabel;
    QPushButton* CancelBtn;
    TStringGrid* Grid;

    // Row 0 the header line; each further line its number in column 0 and its TAB-separated parts after it.
    void fillGrid(const QStringList& table);

protected:
    void changeEvent(QEvent* event) override;
    void retranslate();
    // The last column takes the width left over, which is known only once the window has its size.
    void resizeEvent(QResizeEvent* event) override;
};

namespace BookingUnit {

// The window, made on first use.
TBookingForm* bookingForm();
void freeBookingForm();
// Fills the window with the journal table and shows it modally.
void showBookings(const QStringList& table);
// Shows a saved journal; an empty name lets the user choose one from the current client's journal folder.
void showJournalFile(const QString& fileName);
// The unit's texts (German originals) in the program's language.
QString getText(int number);

} // namespace BookingUnit
