#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TStringGrid;

// The extended search over buildings, doors, cylinders, keys, key bunches, persons and the holder entries of
// keys.
namespace SeekUnit {

// The unit's texts (German originals): 1 "Typ", 3 "Fundstelle".
QString getText(int number);

// How the matcher reads texts, copied from the window's check boxes at each search.
struct TSearchOptions
{
    bool ignoreBlanks = false;
    bool ignoreSeparators = false;
};
TSearchOptions& searchOptions();

// The term as the matcher wants it: without blanks and separators as the options say, upper case.
QString prepareTerm(const QString& term, const TSearchOptions& options);
// Whether the prepared term occurs in the text (upper-cased, then stripped as the options say); the snippet is
// the found place with 15 characters before and the term length + 30 in all, field separators as blanks.
bool matchText(QString& snippet, const QString& term, const QString& text);
// Appended after every non-empty field of a search text.
inline const QString FieldSeparator = QString(2, QChar(30));

struct TFindResultRec
{
    int64_t recordId = 0;
    // Rows of holder entries: the entry's holder and document number.
    int64_t holderId = 0;
    QString documentNumber;
};

struct TFindRow
{
    QString type;
    QString name;
    QString found;
    TFindResultRec rec;
};

// Every match of a prepared term in the main store, in the search order; none without a store.
std::vector<TFindRow> search(const QString& preparedTerm);

} // namespace SeekUnit

// The modal window " Erweiterte Suche  [Strg+F]".
class TFindForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFindForm(QWidget* parent = nullptr);

    void retranslate();
    void SeekBtnClick();
    void GridClick();
    // The chosen row's record, or an empty one.
    SeekUnit::TFindResultRec chosen() const;
    const std::vector<SeekUnit::TFindRow>& results() const { return m_results; }

    QWidget* HeadPanel = nullptr;
    QLabel* SeekLabel = nullptr;
    QComboBox* SeekCombo = nullptr;
    QPushButton* SeekBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QCheckBox* BlanksCheck = nullptr;
    QCheckBox* SeparatorsCheck = nullptr;
    TStringGrid* Grid = nullptr;
    QPushButton* ShowBtn = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearGrid();
    void fitColumns();

    std::vector<SeekUnit::TFindRow> m_results;
};

namespace SeekUnit {
TFindForm* findForm(bool create);
void destroyFindForm();
// Runs the window; with result 1 and a current row the row's record goes into result.
int showFindWindow(TFindResultRec& result);
} // namespace SeekUnit
