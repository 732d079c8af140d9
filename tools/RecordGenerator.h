#pragma once

#include "store/RecordClasses.h"

#include <QHash>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TMiniDB;

// Records made in bulk: numbered keys, cylinders, doors or persons, and a small sample data set.
namespace DemoDataGeneratorUnit {

constexpr int MaxBatch = 20000;

// One creator per record class. A name that exists already is skipped (0), judged on an index of the names
// made when first needed and kept current as records are made, so a batch never scans the store per record.
class TRecordCreators
{
public:
    TRecordCreators(TMiniDB& db, quint32 seed);
    // name '' for a random one; remark '' for the generated-record text.
    int64_t createPerson(const QString& name, const QString& remark, bool withDepartment, int64_t buildingId,
                         const QList<int64_t>& keys, bool randomHandovers);
    int64_t createKey(const QString& name, int32_t system, int keyType, int64_t number, const QString& remark,
                      const QList<int64_t>& cylinders);
    int64_t createCylinder(const QString& name, int32_t system, int64_t number, const QString& remark,
                           const QList<int64_t>& keys, const QList<int64_t>& doors);
    int64_t createDoor(const QString& name, const QString& remark, int64_t buildingId, int64_t roomNumber,
                       const QList<int64_t>& cylinders);
    // Issues up to two keys with stock to the person, each with a chance of about 30 in 100.
    void randomHandovers(int64_t personId, const QList<int64_t>& keys);
    QString randomPersonName();
    int random(int below) { return below > 0 ? static_cast<int>(m_random.bounded(below)) : 0; }

private:
    bool exists(int recordClass, int64_t scope, const QString& name);
    void remember(int recordClass, int64_t scope, const QString& name);
    QString remarkOrDefault(const QString& remark) const;

    TMiniDB& m_db;
    QRandomGenerator m_random;
    // Per class: scope (system or building, 0 for persons) and folded name.
    QHash<int, QHash<QString, int>> m_names;
};

// What the generator window asks for.
struct TGenerateRequest
{
    int recordClass = RecordClass::Key;
    int count = 0;
    int64_t first = 1;
    QString prefix;
    QString remark;
    int32_t system = 0;
    int64_t building = 0;
};
// A count field's text: n from 1 up, at most max; corrected receives what the field shows afterwards ('' when
// unchanged). 0 when the text is below 1 or not a number (the field then shows "1").
int takeCount(const QString& text, int max, QString& corrected);

// Makes the records in one write access with the whole store locked and one save; the number made.
// cancelled is asked every 16 records; what was made until then is saved. -1 when refused (said so).
int generateRecords(const TGenerateRequest& request, quint32 seed, const std::function<bool()>& cancelled);

// Builds the sample data in memory (nothing is saved until dropDemoData) when keys or persons are missing;
// false when nothing was needed.
bool buildDemoData(quint32 seed);
// Drops the sample data and puts the store back to saving; false when it held none.
bool dropDemoData();
// The room number of a generated door.
inline int64_t roomOfNumber(int64_t number)
{
    return number / 2;
}

// Renames what a record class is called (buildings, doors, persons) in the current language; true when saved.
bool editClassWording(QWidget* form, int recordClass);

} // namespace DemoDataGeneratorUnit

// The record generator window.
class TDemoDataForm : public QWidget
{
    Q_OBJECT
public:
    explicit TDemoDataForm(QWidget* parent = nullptr);
    void retranslate();
    void prepare();
    void ClassBoxChange();
    void GenerateBtnClick();
    int runTotal() const { return m_runTotal; }
    int lastMade() const { return m_lastMade; }

    QLineEdit* CntEd = nullptr;
    QLineEdit* FirstEd = nullptr;
    QComboBox* ClassBox = nullptr;
    QComboBox* KeysystemCombo = nullptr;
    QComboBox* HouseCombo = nullptr;
    QLineEdit* NameEd = nullptr;
    QLineEdit* RemEd = nullptr;
    QCheckBox* RandomLinksCheck = nullptr;
    QPushButton* GenerateBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QList<QLabel*> Labels;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    int m_runTotal = 0;
    int m_lastMade = 0;
};

namespace DemoDataFormUnit {
void showRecordGenerator();
TDemoDataForm* generatorForm();
} // namespace DemoDataFormUnit
