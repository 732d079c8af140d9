#pragma once

#include "foundation/SLUnit.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QSpinBox;
class TStringGrid;

// The detailed change log: every saved change of a month from the change table kept for time travel, with
// its changed fields and, on request, their previous values.
namespace ChangeLogUnit {

// The unit's texts (German originals, numbers 1 to 20).
QString getText(int number);

// How a field of a change reads: its caption, and whether its value is shown; hidden fields are not listed.
struct TFieldCaption
{
    QString caption;
    bool showValue = true;
    bool hidden = false;
};
TFieldCaption fieldCaption(int recordClass, const QByteArray& key);

// The rows of one listing: cells of the title row's columns, and per row the entry's record, user and shade.
struct TChangeRow
{
    QStringList cells;
    int64_t recordId = 0;
    int64_t userId = 0;
    bool shaded = false;
};

struct TListing
{
    std::vector<TChangeRow> rows;
    // Column count, at least 6.
    int columns = 6;
};

// The change entries (record lines with TChangeLogEntry objects) as rows, filtered by user and record (0 none).
TListing listEntries(const TQStringList& lines, int64_t userFilter, int64_t recordFilter, bool twoLines);

// The last millisecond of the month that lies delta months from the one of monthEnd (UTC date-time double).
double stepMonth(double monthEnd, int delta);
// "Monat m/yyyy".
QString monthLabel(double monthEnd);
// Reads the month's changes from its snapshot and change table into lines (freed first); false when there
// are none to read (no change table kept, no snapshot, a snapshot that cannot be opened).
bool loadMonth(double monthEnd, TQStringList& lines);

// Before the window: the field dictionary, and the store's pending change-table lines written out.
void prepareChangeLog();

} // namespace ChangeLogUnit

// The modal window " Detailliertes Bearbeitungsprotokoll".
class TChangeLogForm : public QDialog
{
    Q_OBJECT
public:
    explicit TChangeLogForm(QWidget* parent = nullptr);
    ~TChangeLogForm() override;

    void retranslate();
    void loadMonth();
    void showEntries();
    // Frees the month's entries (after the window closed).
    void releaseLines();
    void SeekBtnClick();
    void stepMonth(int delta);
    void GridClick();
    void exportLog();
    // The record of the current row, 0 none.
    int64_t currentRecord() const;
    void setUserFilter(int64_t id);
    void setRecordFilter(int64_t id);
    void updatePopup();
    int64_t userFilter() const { return m_userFilter; }
    int64_t recordFilter() const { return m_recordFilter; }
    double monthEnd() const { return m_monthEnd; }
    void setMonthEnd(double value);
    const ChangeLogUnit::TListing& listing() const { return m_listing; }

    QWidget* TopPanel = nullptr;
    QLabel* MonthLabel = nullptr;
    QSpinBox* MonthUpDown = nullptr;
    QCheckBox* TwoLinesCheck = nullptr;
    QPushButton* SeekBtn = nullptr;
    TStringGrid* Grid = nullptr;
    QLabel* NoResultsPanel = nullptr;
    QPushButton* PrintBtn = nullptr;
    QPushButton* ExportBtn = nullptr;
    QPushButton* GotoBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QMenu* GridPopup = nullptr;
    QAction* OnlyUserItem = nullptr;
    QAction* AllUsersItem = nullptr;
    QAction* OnlyRecordItem = nullptr;
    QAction* AllRecordsItem = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeNotice();
    const ChangeLogUnit::TChangeRow* rowAt(int gridRow) const;

    TQStringList m_lines;
    ChangeLogUnit::TListing m_listing;
    double m_monthEnd = 0;
    int64_t m_userFilter = 0;
    int64_t m_recordFilter = 0;
    int m_lastReloadSecond = -100;
    int m_upDownValue = 5000;
};

namespace ChangeLogUnit {
TChangeLogForm* changeLogForm(bool create);
void destroyChangeLogForm();
// Runs the window; the record chosen with "Datensatz aufrufen", 0 none.
int64_t showChangeLog();
} // namespace ChangeLogUnit
