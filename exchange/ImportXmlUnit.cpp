/*
 * Brings a locking plan from an XML file into the database: cylinders, keys, doors and the links
 * between them. importXmlFile judges and parses the file, picks the set of element names from its
 * top element and hands runPasses the mode switch and importPass. importPass settles building and
 * locking system, then walks cylinders, single keys, group keys and lockings in that order; in
 * check mode the element functions return before they touch the database. Both passes share one
 * static TImportState, so the names must be chosen before a pass starts and two imports cannot
 * overlap. Piece counts gather in "imptotal" and are applied once, at the end of the import pass.
 */
#include "exchange/ImportXmlUnit.h"

#include "exchange/ImportJournalUnit.h"
#include "exchange/ImportPassUnit.h"
#include "exchange/ImportRules.h"
#include "exchange/XmlDataFile.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ItemListUnit.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/XmlPrescan.h"
#include "platform/Dialogs.h"
#include "platform/WaitPanel.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QScopeGuard>
#include <algorithm>
#include <iterator>

namespace ImportXmlUnit {

namespace {
// What the two passes and the element functions share. importPass sets building, system number,
// cancel flag and counts anew on each run, while the element names and the building answer have to
// outlive the check pass.
struct TImportState
{
    bool checkMode = true;
    int64_t buildingId = 0;
    // The number findKey and the cylinder lookups search in, and the one new keys and cylinders
    // are given; 0 means no system could be had and stops the pass before its elements.
    int32_t systemNumber = 0;
    TNodeNamesRec names;
    bool cancelled = false;
    // Elements the import pass went through: cylinders, keys (single and group), lockings.
    int taken[3] = {0, 0, 0};
    // The check pass's answer to the unknown building, which the import pass takes instead of asking again.
    QString answeredBuilding;
    // 0 as long as nothing was asked; otherwise the button chosen, valid only for the name in
    // answeredBuilding.
    int buildingAnswer = 0;
};

TImportState& state()
{
    static TImportState s;
    return s;
}

// Built on the first call and kept for the program's life. The numbers are the keys getText looks
// up, so an existing text must keep its number.
const TMLStringList* textTable()
{
    static const TMLStringList* list = [] {
        TMLStringList* l = LngUnit::newMLStringList(langGerman);
        const auto add = [l](int n, const char* text) { LngUnit::mlAddString(l, QString::fromUtf8(text), n); };
        add(0, "ImportXmlUnit");
        add(1, "Unbekannte Satzart \"%1\" gefunden.");
        add(2, "Bitte senden Sie Ihre XML-Datei zur Prüfung an Velmo.");
        add(3, "Der Import wird trotzdem fortgesetzt.");
        add(4, "Keine neue Schließanlage erzeugbar.");
        add(5, "Die XML-Datei wird geprüft.");
        add(7, "Ladefehler!#13#Der Importvorgang konnte nicht gestartet werden.");
        add(8, "Die XML-Datei wird importiert.");
        add(9, "Die XML-Datei wurde unvollständig importiert.");
        add(10, "Die XML-Datei wurde nicht importiert.");
        add(11, "Anlage ohne ID");
        add(12, "Schließgruppe ohne Namen");
        add(13, "Datensatzlänge übersteigt Feldanzahl");
        add(14, "Unbenannt");
        return l;
    }();
    return list;
}

TMiniDB& db()
{
    return *UnitMorvek100::mainDB();
}

// An empty name means the dialect has no such element; the result is then empty text, which
// callers treat like an element missing from the file.
QString childText(const TVelmoXmlNode* element, const QString& name)
{
    return name.isEmpty() ? QString() : element->getChildText(name);
}

// Text that is not a whole number counts as 0, so "12" gives 12 while "2,5" or an empty element
// gives 0, and the callers then pass over the cylinder or key.
int countOf(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Adds instead of overwriting, so a key or cylinder listed twice ends with the sum: with "3"
// stored, a count of 2 leaves 5. A missing or unreadable total starts from 0.
void addToImportTotal(int64_t id, int count)
{
    bool ok = false;
    const int previous = db().getValue(id, QByteArrayLiteral("imptotal")).trimmed().toInt(&ok);
    db().setIntValue(id, QByteArrayLiteral("imptotal"), count + (ok ? previous : 0));
}

// Makes the key without looking for one of the same name, so callers try findKey first. The system
// number is set at once because findKey searches by it; 0 comes back when no record could be made.
int64_t makeKey(const QString& name)
{
    const int64_t id = db().newNamedRecord(RecordClass::Key, name.toUtf8(), {});
    if (id)
        db().setKeySystemId(id, state().systemNumber);
    return id;
}

// Moves the wait panel's bar and keeps the window painting; in the check pass a cancel ends the pass (the
// import pass offers no Cancel).
bool keepAlive(platform::ProgressSteps& steps)
{
    // The step comes first in the condition so that the bar moves in both passes; the mode only
    // decides whether a refusal counts as a cancel.
    if (!steps.step() && state().checkMode)
        state().cancelled = true;
    return !state().cancelled;
}

// A missing list or a name the dialect leaves empty gives an empty vector, so the caller needs no
// case for it. The pointers belong to the parsed tree, which has to outlive them.
std::vector<TVelmoXmlNode*> elementsOf(const TVelmoXmlNode* root, const QString& list, const QString& name)
{
    const TVelmoXmlNode* parent = list.isEmpty() ? nullptr : root->findChild(list);
    return parent && !name.isEmpty() ? parent->getChildren(name) : std::vector<TVelmoXmlNode*>();
}

} // namespace

QString getText(int number)
{
    return LngUnit::withLineBreaks(LngUnit::mlStringById(textTable(), number).text, LngUnit::LineBreak::Lf);
}

// Switching the check on forgets the answer of an earlier import; switching it off keeps the
// answer, because the import pass that follows reads it.
void setCheckMode(bool on)
{
    state().checkMode = on;
    if (on) {
        state().answeredBuilding.clear();
        state().buildingAnswer = 0;
    }
}

// Fills in the element names of one dialect. For an unknown dialect it returns false and leaves
// the names at their defaults, not at those of the dialect used before.
bool selectDialect(TNodeNamesRec& n, int dialect)
{
    // The reset matters: the key planner branch sets no single key, lengths or article, and
    // without it those names would survive from an earlier file.
    n = TNodeNamesRec();
    if (dialect == DialectKeyPlanner) {
        n.root = QStringLiteral("ExportByKeyPlanner");
        n.cylinderList = QStringLiteral("Cylinders");
        n.cylinder = QStringLiteral("Cylinder");
        n.position = QStringLiteral("PositionNumber");
        n.cylinderNumber = QStringLiteral("ShortDescription");
        n.cylinderCount = QStringLiteral("Pieces");
        n.doorName = QStringLiteral("DoorDescription");
        n.roomName = QStringLiteral("RoomDescription");
        n.keyList = QStringLiteral("Keys");
        n.groupKey = QStringLiteral("Key");
        // Cylinders and keys share this element name here; they are told apart by the list they
        // stand in.
        n.keyName = QStringLiteral("ShortDescription");
        n.keyCount = QStringLiteral("Pieces");
        n.lockingList = QStringLiteral("Locks");
        n.locking = QStringLiteral("Lock");
        n.lockingKey = QStringLiteral("KeyPositionNumber");
        n.lockingCylinder = QStringLiteral("CylinderPositionNumber");
        return true;
    }
    if (dialect != DialectPortier && dialect != DialectPortierLower)
        return false;
    // The two spellings differ in more than the root: the lower-case one writes "SchluesselNummer"
    // and "TuerNr" where the other has "Schluesselnummer" and "Tuernr".
    const bool lower = dialect == DialectPortierLower;
    n.root = lower ? QStringLiteral("portier") : QStringLiteral("Portier");
    n.cylinderList = QStringLiteral("Zylinder");
    n.cylinder = QStringLiteral("Schliessung");
    n.position = QStringLiteral("Sortierung");
    n.cylinderNumber = lower ? QStringLiteral("SchluesselNummer") : QStringLiteral("Schluesselnummer");
    n.cylinderCount = QStringLiteral("Zylinderanzahl");
    n.cylinderType = lower ? QStringLiteral("ArtikelNummer") : QStringLiteral("Artikelnummer");
    n.lengthOutside = QStringLiteral("aAussen");
    n.lengthInside = QStringLiteral("bInnen");
    // The cylinder's own number also names its key. importCylinder links the two, and
    // importLocking later reaches the cylinder over that link.
    n.cylinderKey = n.cylinderNumber;
    n.doorName = lower ? QStringLiteral("TuerNr") : QStringLiteral("Tuernr");
    n.roomName = QStringLiteral("Raumbezeichnung");
    n.keyList = QStringLiteral("Schluessel");
    n.singleKey = QStringLiteral("Einzelschluessel");
    n.groupKey = QStringLiteral("Gruppenschluessel");
    n.groupKeyType = 2;
    n.keyName = n.cylinderNumber;
    n.keyCount = QStringLiteral("Anzahl");
    n.lockingList = QStringLiteral("Funktion");
    // List and entry carry the same name: a "Funktion" element holds the single "Funktion"
    // entries.
    n.locking = QStringLiteral("Funktion");
    n.lockingKey = lower ? QStringLiteral("SchluesselNummer_Aus") : QStringLiteral("Schluesselnummer_Aus");
    n.lockingCylinder = lower ? QStringLiteral("SchluesselNummer_In") : QStringLiteral("Schluesselnummer_In");
    // Both numbers of a locking name keys in this dialect, so the cylinder side is resolved
    // through the key's links instead of the cylinder number.
    n.cylindersThroughKey = true;
    return true;
}

// The comparison is case-sensitive on purpose, since "portier" and "Portier" select different
// element names. A null element has an empty name and ends in DialectNone.
int dialectOfElement(const TVelmoXmlNode* element)
{
    const QString name = element ? element->getName() : QString();
    if (name == QLatin1String("portier"))
        return DialectPortierLower;
    if (name == QLatin1String("Portier"))
        return DialectPortier;
    if (name == QLatin1String("ExportByKeyPlanner"))
        return DialectKeyPlanner;
    return DialectNone;
}

// Must succeed before importPass runs, which reads the names from the shared state.
bool useDialectOf(const TVelmoXmlNode* element)
{
    return selectDialect(state().names, dialectOfElement(element));
}

// ---------------------------------------------------------------- lookups

int64_t findKey(const QString& name)
{
    if (name.isEmpty())
        return 0;
    TItemList keys;
    UnitMorvek100::getRecordsOfSystemLive(RecordClass::Key, state().systemNumber, keys);
    for (int64_t id : keys.ids())
        if (QString::fromUtf8(db().getName(id)).compare(name, Qt::CaseInsensitive) == 0)
            return id;
    return 0;
}

// Number and length together identify a cylinder: "101" with "30/35" and "101" with "30/40" are
// two records. The number must match exactly, while both lengths go through makeSafeIdentifier
// first, so the stored spelling may differ from the file's.
int64_t findCylinder(const QString& number, const QString& length)
{
    TItemList cylinders;
    UnitMorvek100::getRecordsOfSystemLive(RecordClass::Cylinder, state().systemNumber, cylinders);
    const QString safeLength = UnitMorvek100::makeSafeIdentifier(length);
    const QByteArray wanted = number.toUtf8();
    for (int64_t id : cylinders.ids())
        if (db().peekValue(id, QByteArrayLiteral("k603")) == wanted &&
            UnitMorvek100::makeSafeIdentifier(QString::fromUtf8(db().peekValue(id, QByteArrayLiteral("len")))) ==
                safeLength)
            return id;
    return 0;
}

// Ignores the length, so one number can give several cylinders and a locking then applies to all
// of them. The list is empty, never null, when nothing matches.
std::unique_ptr<TItemList> findCylindersByNumber(const QString& number)
{
    auto out = std::make_unique<TItemList>();
    TItemList cylinders;
    UnitMorvek100::getRecordsOfSystemLive(RecordClass::Cylinder, state().systemNumber, cylinders);
    const QByteArray wanted = number.toUtf8();
    for (int64_t id : cylinders.ids())
        if (db().peekValue(id, QByteArrayLiteral("k603")) == wanted)
            out->add(id);
    return out;
}

// Prefers a door of that name in the given building and falls back on one that has no building. A
// door in another building is not taken, since equal door names in two buildings mean two doors.
// With buildingId 0 only a door without building matches.
int64_t findDoor(const QString& doorName, int64_t buildingId)
{
    TItemList doors;
    db().getActiveIdsOfClass(RecordClass::Door, &doors);
    int64_t withoutBuilding = 0;
    for (int64_t id : doors.ids()) {
        if (QString::fromUtf8(db().getName(id)).compare(doorName, Qt::CaseInsensitive) != 0)
            continue;
        const int64_t building = UnitMorvek100::getBuildingOf(id);
        if (building == buildingId)
            return id;
        // Only remembered, because a later record may still be the door in the wanted building.
        if (building == 0)
            withoutBuilding = id;
    }
    // For buildingId 0 a door without building has already been returned in the loop, so nothing
    // is left to fall back on.
    return buildingId != 0 ? withoutBuilding : 0;
}

// ---------------------------------------------------------------- elements

void importCylinder(const TVelmoXmlNode* element)
{
    const TNodeNamesRec& n = state().names;
    const QString number = childText(element, n.cylinderNumber);
    const int count = countOf(childText(element, n.cylinderCount));
    if (number.isEmpty() || count == 0)
        return;
    const QString type = childText(element, n.cylinderType);
    const QString outside = childText(element, n.lengthOutside);
    const QString inside = childText(element, n.lengthInside);
    // Outside 30 and inside 35 give "30/35"; when only one side is filled, that value stands alone
    // without a slash.
    const QString length = !outside.isEmpty() && !inside.isEmpty() ? outside + QLatin1Char('/') + inside
                           : !outside.isEmpty()                    ? outside
                                                                   : inside;
    // Everything from here on searches or changes records, which the check pass leaves to the
    // import pass.
    if (state().checkMode)
        return;
    int64_t id = findCylinder(number, length);
    TMiniDB& d = db();
    if (!id) {
        // The length goes into the name so that cylinders sharing a number can be told apart, as
        // in "101  30/35".
        const QString name = length.isEmpty() ? number : number + QStringLiteral("  ") + length;
        id = d.newNamedRecord(RecordClass::Cylinder, name.toUtf8(), {});
        if (!id)
            return;
        d.setKeySystemId(id, state().systemNumber);
        d.setValueW(id, QByteArrayLiteral("k603"), number);
        d.setValueW(id, QByteArrayLiteral("len"), length);
    }
    // An element without a type leaves the type of an existing cylinder as it is.
    if (!type.isEmpty())
        d.setValueW(id, QByteArrayLiteral("ctyp"), type);
    addToImportTotal(id, count);
    const QString keyName = childText(element, n.cylinderKey);
    if (!keyName.isEmpty()) {
        // The key may not have been met yet, as cylinders are read before the key lists; importKey
        // later finds this record by name and adds its count.
        int64_t key = findKey(keyName);
        if (!key)
            key = makeKey(keyName);
        if (key)
            d.link(key, id, RecordClass::Key, RecordClass::Cylinder);
    }
    const QString room = childText(element, n.roomName);
    QString doorName = childText(element, n.doorName);
    // The room stands in for a missing door name; with neither, the cylinder stays without a door.
    if (doorName.isEmpty())
        doorName = room;
    if (doorName.isEmpty())
        return;
    const int position = countOf(childText(element, n.position));
    int64_t door = findDoor(doorName, state().buildingId);
    if (!door) {
        door = d.newNamedRecord(RecordClass::Door, doorName.toUtf8(), {});
        if (!door)
            return;
        // Room, position and building are written to new doors only; a door that was found keeps
        // its own values.
        d.setValueW(door, QByteArrayLiteral("rom"), room);
        if (position > 0)
            d.setIntValue(door, QByteArrayLiteral("pos"), position);
        if (state().buildingId)
            d.link(door, state().buildingId, RecordClass::Door, RecordClass::Building);
    }
    d.link(door, id, RecordClass::Door, RecordClass::Cylinder);
}

// Finds or makes the key and adds its pieces to the import total. A keyType of 0 leaves the stored
// type alone.
void importKey(const TVelmoXmlNode* element, int keyType)
{
    const TNodeNamesRec& n = state().names;
    const QString name = childText(element, n.keyName);
    const int count = countOf(childText(element, n.keyCount));
    if (name.isEmpty() || count == 0)
        return;
    if (state().checkMode)
        return;
    int64_t id = findKey(name);
    if (!id)
        id = makeKey(name);
    if (!id)
        return;
    if (keyType > 0)
        db().setIntValue(id, QByteArrayLiteral("kt"), keyType);
    addToImportTotal(id, count);
}

// Links a key to the cylinders it locks. It depends on the cylinders being in the database
// already, which is why lockings are read last.
void importLocking(const TVelmoXmlNode* element)
{
    const TNodeNamesRec& n = state().names;
    const QString keyNumber = childText(element, n.lockingKey);
    const QString cylinderNumber = childText(element, n.lockingCylinder);
    if (keyNumber.isEmpty() || cylinderNumber.isEmpty() || state().checkMode)
        return;
    TItemList cylinders;
    if (n.cylindersThroughKey) {
        // The number names a key here, and the cylinders linked to that key are the ones meant.
        if (const int64_t through = findKey(cylinderNumber))
            db().getLinks(through, RecordClass::Cylinder, cylinders);
    } else {
        cylinders = std::move(*findCylindersByNumber(cylinderNumber));
    }
    // Tested before the key is looked up or made, so a locking that leads to no cylinder does not
    // leave a new key behind.
    if (cylinders.count() == 0)
        return;
    int64_t key = findKey(keyNumber);
    if (!key)
        key = makeKey(keyNumber);
    if (!key)
        return;
    for (int64_t cylinder : cylinders.ids())
        db().link(key, cylinder, RecordClass::Key, RecordClass::Cylinder);
}

// ---------------------------------------------------------------- passes

bool importPass(TVelmoXmlNode* root)
{
    TImportState& s = state();
    s.cancelled = false;
    if (!root)
        return false;
    const TVelmoXmlNode* building = root->findChild(QStringLiteral("Gebaeude"));
    const TVelmoXmlNode* plant = root->findChild(QStringLiteral("Anlage"));
    QString buildingName = building ? building->getChildText(QStringLiteral("Bezeichnung")).trimmed() : QString();
    // The plant's description serves as building name when the file has no named building element.
    if (buildingName.isEmpty() && plant)
        buildingName = plant->getChildText(QStringLiteral("Bezeichnung")).trimmed();
    const QString systemName = plant ? plant->getChildText(QStringLiteral("Schliessanlage")).trimmed() : QString();

    s.buildingId = UnitMorvek100::findBuildingByName(buildingName);
    if (!s.buildingId && !buildingName.isEmpty()) {
        // The stored answer counts only in the import pass and only for the same name; otherwise
        // the user is asked.
        const bool answered = !s.checkMode && s.buildingAnswer != 0 && s.answeredBuilding == buildingName;
        const int answer =
            answered ? s.buildingAnswer
                     : MsgDlgUnit::showMessageDlg(UnitMorvek100::getTextWithParam(13, buildingName).text +
                                                      QLatin1Char('\n') + UnitMorvek100::getText(118),
                                                  MsgDlgUnit::mtConfirmation,
                                                  MsgDlgUnit::mbYes | MsgDlgUnit::mbNo | MsgDlgUnit::mbCancel);
        if (s.checkMode) {
            s.answeredBuilding = buildingName;
            s.buildingAnswer = answer;
        }
        // No goes on without a building, and clearing the name also keeps one from being made
        // below. Yes keeps the name for that step, and anything else ends the pass.
        if (answer == platform::drNo)
            buildingName.clear();
        else if (answer != platform::drYes)
            return false;
    }
    // Each pass starts with an empty journal; importXmlFile frees it when the import is over.
    ImportJournalUnit::journalLines() = std::make_unique<QStringList>();

    TMiniDB& d = db();
    // Held until the pass returns, so it covers the lookups below as well as the writing.
    const ImportPassUnit::TExclusiveImportAccess access(d);
    if (!access.granted())
        return false;
    // The building was asked about before the lock was taken; another workstation may have made it since.
    if (!buildingName.isEmpty())
        s.buildingId = UnitMorvek100::findBuildingByName(buildingName);

    // The check only looks the system up: a missing one must be makeable, but is made by the import alone.
    QString error;
    // A file that names no locking system goes into system 1.
    s.systemNumber = 1;
    if (!systemName.isEmpty()) {
        if (s.checkMode) {
            const int64_t record = UnitMorvek100::findLockingSystemRecordByName(systemName);
            s.systemNumber = record ? d.getKeySystemId(record) : UnitMorvek100::findFreeLockingSystemNumber();
        } else {
            const int64_t record = UnitMorvek100::findOrCreateLockingSystemRecord(systemName);
            s.systemNumber = record ? d.getKeySystemId(record) : 0;
        }
        if (s.systemNumber == 0)
            error = UnitMorvek100::getText(149);
    }

    bool saved = true;
    {
        TUpdateBracket bracket(d);
        TLogFilesList& logs = HistoryUnit::historyLogs();
        logs.hold();
        // Pairs the hold above with a release on every way out of the block. Declared after the
        // bracket, the guard runs before the bracket is destroyed.
        const auto releaseLogs = qScopeGuard([&] { logs.release(); });
        if (!s.buildingId && !buildingName.isEmpty() && !s.checkMode)
            s.buildingId = d.newNamedRecord(RecordClass::Building, buildingName.toUtf8(), {});
        if (error.isEmpty()) {
            const TNodeNamesRec& n = s.names;
            const auto cylinders = elementsOf(root, n.cylinderList, n.cylinder);
            const auto singleKeys = elementsOf(root, n.keyList, n.singleKey);
            const auto groupKeys = elementsOf(root, n.keyList, n.groupKey);
            const auto lockings = elementsOf(root, n.lockingList, n.locking);
            // One step per element over all four lists: 10 cylinders, 6 keys and 8 lockings make
            // 24 steps.
            platform::ProgressSteps steps(
                static_cast<int>(cylinders.size() + singleKeys.size() + groupKeys.size() + lockings.size()));
            bool going = true;
            std::fill(std::begin(s.taken), std::end(s.taken), 0);
            // Walks one list and adds to its count. The flag is shared by all four calls, so a
            // cancel during the cylinders also skips keys and lockings. An element counts as taken
            // even if its import function passed over it.
            const auto visit = [&](const std::vector<TVelmoXmlNode*>& elements, int kind, const auto& import) {
                for (const TVelmoXmlNode* e : elements) {
                    if (!going)
                        return;
                    import(e);
                    ++s.taken[kind];
                    going = keepAlive(steps);
                }
            };
            // Cylinders must come before lockings: their links to keys, or their numbers, are what
            // importLocking searches.
            visit(cylinders, 0, [](const TVelmoXmlNode* e) { importCylinder(e); });
            // A dialect without single keys lists every key once, as a group key that keeps its type.
            visit(singleKeys, 1, [](const TVelmoXmlNode* e) { importKey(e, 1); });
            visit(groupKeys, 1, [&n](const TVelmoXmlNode* e) { importKey(e, n.groupKeyType); });
            visit(lockings, 2, [](const TVelmoXmlNode* e) { importLocking(e); });
            if (!s.checkMode) {
                // Applied only after all elements were read, because a key or cylinder can occur
                // several times and its total is complete only now.
                ImportJournalUnit::applyImportedKeyTotals(false);
                ImportJournalUnit::applyImportedCylinderTotals(false);
            }
        }
        // close() stands first so that the bracket is closed in both passes; its result decides
        // only for the import.
        saved = bracket.close() || s.checkMode;
    }
    // Told only now, after the bracket is closed and the logs are released, so that neither waits
    // for the user to answer the box.
    if (!error.isEmpty()) {
        MsgDlgUnit::showError(error);
        return false;
    }
    return saved && !s.cancelled;
}

// Reads, judges and parses the file, then lets runPasses do the check and the import. A refusal
// shows its reason and returns false before the database is opened.
bool importXmlFile(const QString& fileName)
{
    platform::WaitPanel& wait = platform::waitPanel();
    wait.show(getText(5), true);
    // The guards cover each return below. The explicit hide() calls come earlier only to take the
    // panel away before a message is shown.
    const auto hideWait = qScopeGuard([&] { wait.hide(); });
    const auto freeJournal = qScopeGuard([] { ImportJournalUnit::freeJournal(); });
    QByteArray bytes;
    const bool read = FileCtrl2::readFileBytes(fileName, bytes) == rOk;
    XmlPrescan::TRules rules;
    rules.tolerant = true;
    XmlPrescan::TVerdict verdict = XmlPrescan::judge(bytes, rules);
    bytes.clear();
    const qsizetype declaration = verdict.text.indexOf(QLatin1String("<?xml"));
    // The declaration may be preceded by up to seven characters: found at position 3 it is
    // accepted, at position 8 it is not. A missing one gives -1 and is refused too.
    const bool declared = declaration >= 0 && declaration < 8;
    const bool judged = read && verdict.ok && declared;
    TVelmoXmlFile file;
    if (judged)
        file.parseText(verdict.text);
    verdict.text.clear();
    // A file nested beyond what the model follows is not imported in part.
    if (!judged || file.tooDeep) {
        wait.hide();
        QString reason;
        // The tests follow the order of the steps, so the first one that failed gives the reason;
        // the depth is left once the others have passed.
        if (!read)
            reason = XmlPrescan::reasonText(XmlPrescan::TRefusal::None);
        else if (!verdict.ok)
            reason = XmlPrescan::reasonText(verdict.refusal);
        else if (!declared)
            reason = LngUnit::translateGerman("sie beginnt nicht mit einer XML-Deklaration");
        else
            reason = LngUnit::translateGerman("ihre Elemente sind tiefer als %1 Ebenen verschachtelt")
                         .arg(XmlUnit::MaxDepth);
        ImportPassUnit::showFileRefused(getText(7), fileName, reason);
        return false;
    }
    TVelmoXmlNode* top = file.getTopElement();
    // Also covers a file without a top element, where top is null; the message below then leaves
    // out the element's name.
    if (!useDialectOf(top)) {
        wait.hide();
        const QString expected = QStringLiteral("\"Portier\", \"portier\", \"ExportByKeyPlanner\"");
        ImportPassUnit::showFileRefused(
            getText(2), fileName,
            top ? LngUnit::translateGerman("ihr oberstes Element ist \"%1\", erwartet wird eines von %2")
                      .arg(top->getName(), expected)
                : LngUnit::translateGerman("sie enthält kein Element mit Inhalt, erwartet wird eines von %1")
                      .arg(expected));
        return false;
    }
    if (!UnitMorvek100::ensureDatabaseOpen()) {
        wait.hide();
        UnitMorvek100Win::showCannotOpenDatabaseMessage();
        return false;
    }
    // A file cut short (or broken by a stray end tag) is imported as far as it was read, and never called
    // processed: the user learns what was taken and that the rest is missing.
    const auto takenInPart = [&file] {
        // An empty text means the file was read to its end. Otherwise the counts are taken from
        // the shared state when this is called, so they are those of the latest pass.
        if (!file.error)
            return QString();
        const int* taken = state().taken;
        // Each count reads with its own noun, so that one of them may be a single thing.
        return LngUnit::translateGerman(
                   "Die Datei endet vor ihrem Schluss oder ist fehlerhaft; übernommen wurde nur, was davor stand: "
                   "%1, %2 und %3.")
            .arg(LngUnit::textForCount(taken[0], LngUnit::translateGerman("%1 Zylinder"), "1 Zylinder"),
                 LngUnit::textForCount(taken[1], LngUnit::translateGerman("%1 Schlüssel"), "1 Schlüssel"),
                 LngUnit::textForCount(taken[2], LngUnit::translateGerman("%1 Schließungen"), "1 Schließung"));
    };
    // The tree belongs to the local file object and is only borrowed by the pass, so file must
    // stay alive until runPasses returns.
    return ImportPassUnit::runPasses(setCheckMode, [top] { return importPass(top); },
                                     {getText(8), getText(9), getText(10), takenInPart});
}

// An empty file name means nothing was chosen; the result is then false and no import starts.
bool runXmlImport()
{
    const QString fileName =
        ImportPassUnit::chooseImportFile(LngUnit::translateGerman("Importieren"),
                                         QStringLiteral("XML  (*.xml)|*.xml|all files|*.*"), QStringLiteral("xml"));
    return !fileName.isEmpty() && importXmlFile(fileName);
}

} // namespace ImportXmlUnit
