#pragma once

// Pieces the bulk routines of the special functions share; not part of the tools' interface.

#include "foundation/ItemListUnit.h"
#include "store/RecordClasses.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

class TMiniDB;

namespace SpecialFunctionsInternal {

inline QString text(const QByteArray& utf8)
{
    return QString::fromUtf8(utf8);
}
QString field(const TMiniDB& db, int64_t id, const char* key);
// A stored number; 0 when the field is not one.
int32_t number(const TMiniDB& db, int64_t id, const char* key);
std::vector<int64_t> activeOfClass(TMiniDB& db, int recordClass);
std::vector<int64_t> allOfClass(TMiniDB& db, int recordClass);
std::vector<int64_t> activeOfSystem(int recordClass, int32_t system);
bool hasLinksOf(const TMiniDB& db, int64_t id, int linkClass);
bool isDaughter(const TMiniDB& db, int64_t id);
// The record's links of a class, sorted, as one text: equal texts mean equal sets.
QByteArray linkSetText(const TMiniDB& db, int64_t id, int linkClass);

// The first active record of one class per (system, normalised name), in id order, kept current as the run
// creates records: what a search by name within a system finds, without a scan per search.
class TNameInSystemIndex
{
public:
    // byListName: the cached list name, else field "n"; with length the normalised "len" belongs to the key.
    TNameInSystemIndex(TMiniDB& db, int recordClass, bool withLength);
    // PlannedId for a name only planned.
    static constexpr int64_t PlannedId = -1;
    int64_t find(int32_t system, const QString& name, const QString& length = {}) const;
    // A record made during the run, under the name the store gives it now.
    void add(int64_t id);
    // A record a counting run would make: found from now on, though it has no id.
    void addPlanned(int32_t system, const QString& name, const QString& length = {});

private:
    QString keyOf(int32_t system, const QString& name, const QString& length) const;
    TMiniDB& m_db;
    bool m_withLength;
    QHash<QString, int64_t> m_first;
};

} // namespace SpecialFunctionsInternal
