#pragma once

#include <QString>
#include <cstdint>
#include <memory>

class TItemList;
class TVelmoXmlNode;

// Reads a locking plan that another maker's planning software exported as XML: one building, one locking
// system, the cylinders with their doors, the keys with their counts and which key opens which cylinder. A check
// pass that changes no record runs first; only when it succeeds does the import pass write.
namespace ImportXmlUnit {

// The element names of one dialect; an empty name: the dialect has no such element.
struct TNodeNamesRec
{
    QString root;
    QString cylinderList;
    QString cylinder;
    QString position;
    QString cylinderNumber;
    QString cylinderCount;
    QString cylinderType;
    QString lengthOutside;
    QString lengthInside;
    QString cylinderKey;
    QString doorName;
    QString roomName;
    QString keyList;
    QString singleKey;
    QString groupKey;
    int groupKeyType = 0;
    QString keyName;
    QString keyCount;
    QString lockingList;
    QString locking;
    QString lockingKey;
    QString lockingCylinder;
    bool cylindersThroughKey = false;
};

constexpr int DialectNone = 1;
constexpr int DialectPortierLower = 2;
constexpr int DialectPortier = 3;
constexpr int DialectKeyPlanner = 4;

bool selectDialect(TNodeNamesRec& names, int dialect);
// By the element's exact name.
int dialectOfElement(const TVelmoXmlNode* element);
// The names of the element's dialect become the unit's for the passes; false for no known dialect.
bool useDialectOf(const TVelmoXmlNode* element);

// Asks for a file and imports it; the import pass's result (false when the check failed or was cancelled).
bool runXmlImport();
// The same for a chosen file.
bool importXmlFile(const QString& fileName);
// One pass over the file's top-level element, checking or importing by the unit's check mode.
bool importPass(TVelmoXmlNode* root);
void setCheckMode(bool on);

void importCylinder(const TVelmoXmlNode* element);
void importKey(const TVelmoXmlNode* element, int keyType);
void importLocking(const TVelmoXmlNode* element);
int64_t findKey(const QString& name);
int64_t findCylinder(const QString& number, const QString& length);
std::unique_ptr<TItemList> findCylindersByNumber(const QString& number);
int64_t findDoor(const QString& doorName, int64_t buildingId);

// The unit's texts (German originals) in the program's language.
QString getText(int number);

} // namespace ImportXmlUnit
