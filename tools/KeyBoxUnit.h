#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TStringGrid;
class TObject;

namespace KeyBoxUnit {

// The unit's texts in the current language (German originals, numbers 1 to 21).
QString getText(int number);

inline constexpr int64_t AllSystems = 2147483647;

// What the window's filters hold.
struct TStockQuery
{
    int view = 2;
    int64_t system = AllSystems; // 0 records without a locking system
    int64_t group = 0;
    int64_t house = 0; // 0 all buildings
    QString name;
    QString locking;
    QString length;
    bool withBunches = true;
    bool cabsMultiLine = false;
    bool holdersMultiLine = false;
    bool minStockCheck = false;
    int clientWidth = 1300;
};

struct TStockRow
{
    QStringList cells;
    int64_t recordId = 0;
    int64_t holderId = 0;
    // Background colours (RGB, 0 none) of the stock and the minimum cell.
    unsigned stockColor = 0;
    unsigned minColor = 0;
};

// The grid's contents for a query: header, column layout, rows and sums.
struct TStockList
{
    int kind = 4;
    QStringList header;
    std::vector<int> widths;
    int minCol = -1;
    int holderCol = -1;
    int cabinetCol = -1;
    int remarkCol = -1;
    std::vector<TStockRow> rows;
    int entries = 0;
    int64_t totalCopies = 0;
    int64_t availableCopies = 0;
    QString sumText;
    // Empty when something was listed or nothing was to be listed (view 0).
    QString noResultsText;
};

TStockList buildStockList(const TStockQuery& query);
// The stock cell: stock, " von ", the total padded to at least three characters, and a blank.
QString stockText(const QString& stock, const QString& total);

// The 10-second rule: whether this window's last reload lies more than ten seconds back (full UTC times).
bool reloadDue(const QDateTime& lastReload, const QDateTime& now);

// Before showKeyStock: kind 4 keys, 6 cylinders; "" (two quotes) empties a search field.
void presetStockView(int kind, int64_t systemId, int64_t groupId, const QString& lockingText,
                     const QString& lengthText);
// The window, made on first use with create; frees it with destroy (end of the program; tests).
} // namespace KeyBoxUnit
class TKeyBoxForm;
namespace KeyBoxUnit {
TKeyBoxForm* keyBoxForm(bool create);
void destroyKeyBoxForm();
// Opens the window modally unless the user may not print; then goes to the chosen key, holder or cylinder.
void showKeyStock();

} // namespace KeyBoxUnit

// The stock of keys or lock cylinders with their holders and cabinets.
class TKeyBoxForm : public QDialog
{
    Q_OBJECT
public:
    explicit TKeyBoxForm(QWidget* parent = nullptr);

    void retranslate();
    void fillCombos();
    void fillGroupCombo();
    // Refills the grid from the filters (every filter change while visible).
    void fillGrid();
    void fitColumns(bool measure);
    KeyBoxUnit::TStockQuery query() const;
    void GridClick();
    void ExportBtnClick();
    int64_t chosenRecord() const;
    int64_t chosenHolder() const;
    const KeyBoxUnit::TStockList& list() const { return m_list; }
    // The listed row shown in a grid row (the grid may have been sorted by a header click); null for none.
    const KeyBoxUnit::TStockRow* stockRowAt(int gridRow) const;

    QWidget* SeekPanel = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* SeekEd = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* SeekLockEd = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* SeekLenEd = nullptr;
    QLabel* Label7 = nullptr;
    QWidget* TopPanel = nullptr;
    QComboBox* KSCombo = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* GroupCombo = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* HouseCombo = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* ShowLabel = nullptr;
    QListWidget* WhatBox = nullptr;
    QCheckBox* withBunchesCheck = nullptr;
    QCheckBox* CabsMultiLineCheck = nullptr;
    QCheckBox* HoldersMultiLineCheck = nullptr;
    TStringGrid* Grid = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* SumLabel = nullptr;
    QWidget* FootPanel = nullptr;
    QPushButton* EscBtn = nullptr;
    QPushButton* GotoKeyBtn = nullptr;
    QPushButton* GotoPersonBtn = nullptr;
    QPushButton* PrintBtn = nullptr;
    QPushButton* ExportBtn = nullptr;
    QPushButton* ExcelBtn = nullptr;
    QLabel* noResultsPanel = nullptr;

    // When the window last reloaded the data file.
    QDateTime LastReload;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void seekChanged();
    void colourSearchFields();
    KeyBoxUnit::TStockList m_list;
    // One object per listed row, kept in column 0 of its grid row, so a sorted grid still finds its row.
    std::vector<std::unique_ptr<TObject>> m_rowRefs;
    bool m_filling = false;
    // What the remark column needs for its texts; it takes more where the window has room.
    int m_remarkNeeds = 0;
};
