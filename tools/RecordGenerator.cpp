/*
 * Makes many records in one go, either a numbered batch asked for in the generator window or demo
 * data for a store that lacks keys or persons. Both use TRecordCreators, which refuses a name
 * already taken, stores the fields, logs the new record and links it. For a batch,
 * GenerateBtnClick turns the fields into a request, and generateRecords runs it under write access
 * and the database lock as one update. Demo data puts the store into its demo state first, and
 * dropDemoData leaves that state again. The window's lists are filled by prepare, which has to run
 * before the window is shown.
 */
#include "tools/RecordGenerator.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/MessagePump.h"
#include "platform/WaitPanel.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "tools/RecordGeneratorNames.h"
#include "tools/ToolsUi.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

using ToolsUi::german;
using ToolsUi::named;

namespace DemoDataGeneratorUnit {

namespace {

// The form in which names are compared: "Door 1 " and "DOOR 1" count as the same name.
QString folded(const QString& name)
{
    return name.trimmed().toCaseFolded();
}

// The parent within which a name may occur once: the locking system for keys and cylinders, the
// first linked building for doors, the whole store (0) for the rest. It must agree with the scope
// the create methods pass to exists and remember, or duplicates go unnoticed.
int64_t scopeOf(TMiniDB& db, int recordClass, int64_t id)
{
    switch (recordClass) {
    case RecordClass::Key:
    case RecordClass::Cylinder:
        return db.getKeySystemId(id);
    case RecordClass::Door:
        return db.getFirstLink(id, RecordClass::Building);
    default:
        return 0;
    }
}

// Scope 3 with "Key 7" gives "3", a TAB and "key 7", which differs from the same name in scope 4.
// The number holds no TAB, so the first TAB ends the scope and two different pairs cannot meet in
// one text.
QString scopedKey(int64_t scope, const QString& name)
{
    return QString::number(scope) + QLatin1Char('\t') + folded(name);
}

// Each record of the list is taken when it has the system (0: any).
QList<int64_t> draw(TRecordCreators& c, TMiniDB& db, const QList<int64_t>& list, int32_t system, int most)
{
    QList<int64_t> drawn;
    if (list.isEmpty())
        return drawn;
    // The limit of 21 tries ends the loop even when few or no records belong to the system. The
    // result can therefore be shorter than most, or empty. The contains test keeps one record from
    // being linked twice.
    for (int i = 0; i < 21 && drawn.size() < most; ++i) {
        const int64_t id = list.at(c.random(static_cast<int>(list.size())));
        if ((system == 0 || db.getKeySystemId(id) == system) && !drawn.contains(id))
            drawn.append(id);
    }
    return drawn;
}

} // namespace

TRecordCreators::TRecordCreators(TMiniDB& db, quint32 seed) : m_db(db), m_random(seed) {}

// The names of a class are read from the store at the first question about it and kept in a hash,
// so a long batch does not search the store for each record. From then on the hash knows of new
// records only through remember.
bool TRecordCreators::exists(int recordClass, int64_t scope, const QString& name)
{
    auto found = m_names.find(recordClass);
    if (found == m_names.end()) {
        QHash<QString, int> names;
        TItemList ids;
        m_db.getActiveIdsOfClass(recordClass, &ids);
        // Room for twice the present names lets a batch add its own with less rehashing.
        names.reserve(static_cast<qsizetype>(ids.count()) * 2);
        for (int64_t id : ids.ids())
            names.insert(scopedKey(scopeOf(m_db, recordClass, id), QString::fromUtf8(m_db.getCachedName(id))), 1);
        found = m_names.insert(recordClass, names);
    }
    return found->contains(scopedKey(scope, name));
}

// Does nothing while the class has not been read: the first exists call will find the record in
// the store itself.
void TRecordCreators::remember(int recordClass, int64_t scope, const QString& name)
{
    if (auto found = m_names.find(recordClass); found != m_names.end())
        found->insert(scopedKey(scope, name), 1);
}

QString TRecordCreators::remarkOrDefault(const QString& remark) const
{
    // Remarks are stored as comma text, one item per line.
    return BasicsUnit::toCommaText({remark.isEmpty() ? ToolsUi::lngText(99) : remark});
}

// Draws can repeat a name. createPerson then returns 0, so a series of random persons may come out
// shorter than asked for.
QString TRecordCreators::randomPersonName()
{
    const TNameLists& names = nameLists(LngEnv()->requestedLanguage() == langGerman);
    return names.surnames.at(random(static_cast<int>(names.surnames.size()))) + QStringLiteral(", ") +
           names.firstNames.at(random(static_cast<int>(names.firstNames.size())));
}

// Returns 0 when the name is taken or the store makes no record. An empty name is replaced by a
// random one, and that one is checked for duplicates too, across all persons.
int64_t TRecordCreators::createPerson(const QString& name, const QString& remark, bool withDepartment,
                                      int64_t buildingId, const QList<int64_t>& keys, bool handovers)
{
    const QString personName = name.isEmpty() ? randomPersonName() : name;
    if (exists(RecordClass::Person, 0, personName))
        return 0;
    const int64_t id = m_db.newNamedRecord(RecordClass::Person, personName.toUtf8(), {});
    if (id == 0)
        return 0;
    remember(RecordClass::Person, 0, personName);
    if (withDepartment) {
        const TNameLists& names = nameLists(LngEnv()->requestedLanguage() == langGerman);
        m_db.setValueW(id, "Abt", names.departments.at(random(static_cast<int>(names.departments.size()))));
        // random(9000) gives 0 to 8999, so the number always has four digits, 1000 to 9999.
        m_db.setValue(id, "Nr", QByteArray::number(1000 + random(9000)));
    }
    m_db.setValueW(id, "r", remarkOrDefault(remark));
    if (buildingId != 0)
        m_db.link(id, buildingId, RecordClass::Person, RecordClass::Building);
    HistoryUnit::logNew(RecordClass::Person, id, personName.toUtf8(), {});
    if (handovers)
        randomHandovers(id, keys);
    return id;
}

// The name need only be free within the system, so two systems can each have a "Key 1". The key
// type decides stock and links: type 5 gets one piece and no cylinder, type 1 at most one
// cylinder, other types up to five.
int64_t TRecordCreators::createKey(const QString& name, int32_t system, int keyType, int64_t number,
                                   const QString& remark, const QList<int64_t>& cylinders)
{
    if (exists(RecordClass::Key, system, name))
        return 0;
    const int64_t id = m_db.newNamedRecord(RecordClass::Key, name.toUtf8(), {});
    if (id == 0)
        return 0;
    remember(RecordClass::Key, system, name);
    m_db.setValueW(id, "r", remarkOrDefault(remark));
    m_db.setKeySystemId(id, system);
    m_db.setValue(id, "kt", QByteArray::number(keyType));
    // A number of 0 means the key has none, and the field is left out.
    if (number > 0)
        m_db.setValue(id, "k603", QByteArray::number(number));
    // Types other than 5 get 2 to 5 pieces. Both fields start with the same value because nothing
    // has been issued yet, and the history entry shows them as, say, "3 / 3".
    const QByteArray stock = QByteArray::number(keyType == 5 ? 1 : 2 + random(4));
    m_db.setValue(id, "cnt", stock);
    m_db.setValue(id, "total", stock);
    HistoryUnit::logNew(RecordClass::Key, id, name.toUtf8(), stock + " / " + stock);
    if (keyType != 5)
        for (int64_t cylinder : draw(*this, m_db, cylinders, system, keyType == 1 ? 1 : 5))
            m_db.link(id, cylinder, RecordClass::Key, RecordClass::Cylinder);
    return id;
}

// Follows the same steps as createKey. Up to five keys are drawn from those of the cylinder's own
// system; the doors are not tested for their system.
int64_t TRecordCreators::createCylinder(const QString& name, int32_t system, int64_t number, const QString& remark,
                                        const QList<int64_t>& keys, const QList<int64_t>& doors)
{
    if (exists(RecordClass::Cylinder, system, name))
        return 0;
    const int64_t id = m_db.newNamedRecord(RecordClass::Cylinder, name.toUtf8(), {});
    if (id == 0)
        return 0;
    remember(RecordClass::Cylinder, system, name);
    m_db.setValueW(id, "r", remarkOrDefault(remark));
    m_db.setKeySystemId(id, system);
    if (number > 0) {
        m_db.setValue(id, "k603", QByteArray::number(number));
        m_db.setValue(id, "pos", QByteArray::number(number));
    }
    HistoryUnit::logNew(RecordClass::Cylinder, id, name.toUtf8(), {});
    for (int64_t key : draw(*this, m_db, keys, system, 5))
        m_db.link(id, key, RecordClass::Cylinder, RecordClass::Key);
    // A door that already has a cylinder is passed over without a draw. Each other door gets this
    // one with a chance of 30 in 100, so one cylinder can end up in several doors.
    for (int64_t door : doors)
        if (!m_db.hasLinks(door, RecordClass::Cylinder) && random(100) < 30)
            m_db.link(id, door, RecordClass::Cylinder, RecordClass::Door);
    return id;
}

// Door names are kept apart by building, so each building can have its own "Door 1". A buildingId
// of 0 makes a door without a building, and all such doors share scope 0.
int64_t TRecordCreators::createDoor(const QString& name, const QString& remark, int64_t buildingId, int64_t roomNumber,
                                    const QList<int64_t>& cylinders)
{
    if (exists(RecordClass::Door, buildingId, name))
        return 0;
    const int64_t id = m_db.newNamedRecord(RecordClass::Door, name.toUtf8(), {});
    if (id == 0)
        return 0;
    remember(RecordClass::Door, buildingId, name);
    m_db.setValueW(id, "r", remarkOrDefault(remark));
    // This link is also what scopeOf reads when the door names are collected later on.
    if (buildingId != 0)
        m_db.link(id, buildingId, RecordClass::Door, RecordClass::Building);
    if (roomNumber > 0) {
        m_db.setValue(id, "romn", QByteArray::number(roomNumber));
        m_db.setValueW(id, "rom", UnitMorvek100::getText(87) + QLatin1Char(' ') + QString::number(roomNumber));
    }
    HistoryUnit::logNew(RecordClass::Door, id, name.toUtf8(), {});
    if (!cylinders.isEmpty())
        m_db.link(id, cylinders.at(random(static_cast<int>(cylinders.size()))), RecordClass::Door,
                  RecordClass::Cylinder);
    // The store made the list text with the new record, before its building and cylinder were linked: the doors
    // list shows a door with them.
    m_db.refreshCachedText(id);
    return id;
}

// Issues at most two keys to the person, one piece of each, from the standard storage. The list is
// walked from the front, so earlier keys get their chance first.
void TRecordCreators::randomHandovers(int64_t personId, const QList<int64_t>& keys)
{
    int issued = 0;
    for (int64_t key : keys) {
        if (issued >= 2)
            break;
        bool ok = false;
        const QString cnt = m_db.getValueW(key, "cnt");
        // Text that is no number leaves ok false. The random draw stands last, so it is made only
        // for a key with stock, and its values 0 to 30 let the key through.
        if (cnt.toInt(&ok) <= 0 || !ok || random(100) > 30)
            continue;
        if (cnt < QStringLiteral("1"))
            continue;
        TTransferOrder order;
        order.kind = tmIssue;
        order.itemId = key;
        order.source = {UnitMorvek100::owStandardStorage, 0};
        order.destination = {UnitMorvek100::owAPerson, personId};
        order.date = ParamsUnit::todayYmd();
        order.count = 1;
        order.maximumCount = 1;
        order.factor = -1;
        // An order that fails does not count towards the two, and the next key gets its turn.
        if (order.execute())
            ++issued;
    }
}

// Returns the number to use and, in corrected, the text the field should show instead, empty when
// it may stay. With max 500, " 12 " gives 12, "900" gives 500 and "500", while "0" or "abc" gives
// 0 and "1". A result of 0 tells the caller to stop.
int takeCount(const QString& text, int max, QString& corrected)
{
    corrected.clear();
    bool ok = false;
    // Read as 64 bits so that a number beyond int is still cut down to max: 3000000000 becomes
    // max, where toInt would have failed.
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok || n < 1) {
        corrected = QStringLiteral("1");
        return 0;
    }
    if (n > max) {
        corrected = QString::number(max);
        return max;
    }
    return static_cast<int>(n);
}

// Returns -1 when the run could not start and 0 when it could not be saved, each time after a
// message. Otherwise it returns the number of records made. That is below request.count when names
// were taken or the user cancelled; what was made before a cancel is still saved.
int generateRecords(const TGenerateRequest& request, quint32 seed, const std::function<bool()>& cancelled)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db) {
        UnitMorvek100Win::showCannotOpenDatabaseMessage();
        return -1;
    }
    TWriteAccess access(*db, UserCanEditSystems);
    if (!access.granted()) {
        UnitMorvek100Win::showFileBlockedMessage();
        return -1;
    }
    TItemsLock* locks = db->itemLocks();
    if (locks) {
        // A name in holder means that someone else has the database, so the run ends before
        // anything is changed.
        QByteArray holder;
        locks->lockDatabase(holder);
        if (!holder.isEmpty()) {
            MiniDBUnit::showExclusiveAccessRefused(holder);
            return -1;
        }
    }
    // Set up only after the lock was obtained, so a refused lock is not given back. From here on
    // each way out unlocks the database.
    const auto releaseLock = qScopeGuard([&] {
        if (locks)
            locks->unlockDatabase();
    });
    // Read again only now, after the lock: names that other workstations saved before it then take
    // part in the duplicate check.
    db->reloadDB();
    TLogFilesList& history = HistoryUnit::historyLogs();
    // History entries wait until it is known whether the batch was saved. On failure dropHeld
    // discards them before release, so the history does not name records that were never stored.
    // Both outcomes must reach release.
    history.hold();
    const int64_t exemption = db->logExemption();
    int made = 0;
    bool saved = true;
    {
        // The whole batch forms one update, and closing the bracket tells whether it was saved.
        TUpdateBracket bracket(*db);
        db->reserveRecords(request.count);
        // A bulk of new records holds no old versions worth keeping for looking back.
        db->setLogExemption(TMiniDB::NoLogging);
        TRecordCreators creators(*db, seed);
        for (int i = 0; i < request.count; ++i) {
            // Asks before records 0, 16, 32 and so on, which lets the windows repaint and a Cancel
            // arrive. After Cancel at most 16 more records are made.
            if (i % 16 == 0) {
                platform::processMessagesGuarded();
                if (UnitMorvek100Win::terminating() || (cancelled && cancelled()))
                    break;
            }
            const int64_t number = request.first + i;
            // With the prefix "Door " and first 10, the third record is named "Door 12". The
            // prefix brings its own blank.
            const QString name = request.prefix + QString::number(number);
            int64_t id = 0;
            switch (request.recordClass) {
            case RecordClass::Key:
                id = creators.createKey(name, request.system, 1, number, request.remark, {});
                break;
            case RecordClass::Cylinder:
                id = creators.createCylinder(name, request.system, number, request.remark, {}, {});
                break;
            case RecordClass::Door:
                id = creators.createDoor(name, request.remark, request.building, roomOfNumber(number), {});
                break;
            case RecordClass::Person:
                id = creators.createPerson(name, request.remark, false, request.building, {}, true);
                break;
            default:
                break;
            }
            // A taken name gives id 0 and the loop goes on with the next number. Asking for 1 to
            // 10 when 3 and 4 exist makes 8 records.
            made += id != 0 ? 1 : 0;
        }
        // Restores the setting found at the start instead of a fixed one, and does so while the
        // bracket is still open.
        db->setLogExemption(exemption);
        saved = bracket.close();
    }
    if (!saved) {
        history.dropHeld();
        history.release();
        ToolsUi::showNotSaved();
        return 0;
    }
    history.release();
    return made;
}

// Refuses when no database opens or when the store already has at least one key and one person.
// Otherwise it fills up what is missing: keys and persons towards 15 each, and three doors only
// when there are none.
bool buildDemoData(quint32 seed)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return false;
    UnitMorvek100Win::reloadDBIfChanged();
    if (db->countOfClass(RecordClass::Key) > 0 && db->countOfClass(RecordClass::Person) > 0)
        return false;
    // History, autosave and logging are switched off before the first record is made, as the
    // create methods write to the history. They stay off on return; dropDemoData makes the history
    // writable again.
    HistoryUnit::historyLogs().setWritable(false);
    db->setState(TMiniDB::StateDemo);
    db->setAutosave(false);
    db->setLogExemption(TMiniDB::NoLogging);
    UnitMorvek100::ensureMainRecords(false);
    TRecordCreators creators(*db, seed);
    TItemList cylinderIds;
    db->getActiveIdsOfClass(RecordClass::Cylinder, &cylinderIds);
    const QList<int64_t> cylinders(cylinderIds.ids().begin(), cylinderIds.ids().end());
    // With 4 keys present 11 are tried; with 15 or more the result is not positive and the loop
    // does not run.
    const int keysMissing = 15 - db->countOfClass(RecordClass::Key);
    for (int i = 0; i < keysMissing; ++i) {
        // The first three are "GS 1" to "GS 3" with key type 2. The names after them start at
        // "203", because i runs on.
        const bool group = i < 3;
        creators.createKey(group ? QStringLiteral("GS ") + QString::number(i + 1) : QString::number(200 + i), 1,
                           group ? 2 : 1, 0, QString(), cylinders);
    }
    // Collected only after the new keys exist, so that persons and doors can be given those as
    // well.
    TItemList keyIds;
    db->getActiveIdsOfClass(RecordClass::Key, &keyIds);
    const QList<int64_t> keys(keyIds.ids().begin(), keyIds.ids().end());
    TItemList buildingIds;
    db->getActiveIdsOfClass(RecordClass::Building, &buildingIds);
    const QList<int64_t> buildings(buildingIds.ids().begin(), buildingIds.ids().end());
    // Without buildings this gives 0, which the create methods take as "no building". The test
    // also keeps at() away from an empty list.
    const auto randomBuilding = [&] {
        return buildings.isEmpty() ? int64_t{0} : buildings.at(creators.random(static_cast<int>(buildings.size())));
    };
    const int personsMissing = 15 - db->countOfClass(RecordClass::Person);
    for (int i = 0; i < personsMissing; ++i)
        creators.createPerson(QString(), QString(), true, randomBuilding(), keys, true);
    if (db->countOfClass(RecordClass::Door) == 0)
        for (int i = 1; i <= 3; ++i) {
            const int64_t door = creators.createDoor(german("Verwaltung Büro") + QLatin1Char(' ') + QString::number(i),
                                                     QString(), randomBuilding(), 0, {});
            if (door != 0 && !keys.isEmpty())
                db->link(door, keys.at(creators.random(static_cast<int>(keys.size()))), RecordClass::Door,
                         RecordClass::Key);
        }
    // Covers persons who were there before as well as the new ones. The new ones had a round in
    // createPerson already, so they can hold up to four keys.
    TItemList personIds;
    db->getActiveIdsOfClass(RecordClass::Person, &personIds);
    for (int64_t person : personIds.ids())
        creators.randomHandovers(person, keys);
    UnitMorvek100Win::refreshAllPages(true);
    return true;
}

// Acts only on a store in the demo state; with any other it returns false and changes nothing.
bool dropDemoData()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db || db->state() != TMiniDB::StateDemo)
        return false;
    db->leaveDemoState();
    HistoryUnit::historyLogs().setWritable(true);
    UnitMorvek100Win::refreshAllPages(true);
    return true;
}

} // namespace DemoDataGeneratorUnit

// ---------------------------------------------------------------- generator window

TDemoDataForm::TDemoDataForm(QWidget* parent) : QWidget(parent, BasicsWinUnit::ownedWindowFlags())
{
    setObjectName(QStringLiteral("DemoDataForm"));
    auto* image = named(new QWidget(this), "GradientImage");
    image->setFixedWidth(100);
    ToolsUi::setGradient(image);
    CntEd = named(new QLineEdit(QStringLiteral("100"), this), "CntEd");
    FirstEd = named(new QLineEdit(QStringLiteral("1"), this), "FirstEd");
    ClassBox = named(new QComboBox(this), "ClassBox");
    KeysystemCombo = named(new QComboBox(this), "KeysystemCombo");
    HouseCombo = named(new QComboBox(this), "HouseCombo");
    NameEd = named(new QLineEdit(this), "NameEd");
    RemEd = named(new QLineEdit(this), "RemEd");
    RandomLinksCheck = named(new QCheckBox(this), "RandomLinksCheck");
    RandomLinksCheck->setEnabled(false);
    GenerateBtn = named(new QPushButton(this), "GenerateBtn");
    CloseBtn = named(new QPushButton(this), "CloseBtn");
    auto* grid = new QGridLayout;
    // The order here gives the grid rows and the indexes in Labels. The captions in retranslate
    // follow it, and ClassBoxChange reaches for labels 3 and 4, so a field put in between means
    // changing all three places.
    QWidget* fields[] = {CntEd, FirstEd, ClassBox, KeysystemCombo, HouseCombo, NameEd, RemEd};
    for (int i = 0; i < 7; ++i) {
        auto* label = new QLabel(this);
        label->setBuddy(fields[i]);
        Labels.append(label);
        grid->addWidget(label, i, 0);
        grid->addWidget(fields[i], i, 1);
    }
    grid->addWidget(RandomLinksCheck, 7, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(GenerateBtn);
    buttons->addWidget(CloseBtn);
    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 8, 0, 0);
    right->addLayout(grid);
    right->addStretch(1);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    layout->addWidget(image);
    layout->addLayout(right, 1);
    setMinimumSize(520, 330);
    // activated is sent only for a choice made by the user, not when code fills the list. That is
    // why prepare calls ClassBoxChange itself.
    connect(ClassBox, &QComboBox::activated, this, [this] { ClassBoxChange(); });
    connect(GenerateBtn, &QPushButton::clicked, this, [this] { GenerateBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    retranslate();
}

void TDemoDataForm::retranslate()
{
    setWindowTitle(german("Datensätze erzeugen"));
    static const char* const captions[] = {"gewünschte Anzahl", "Nummerierung beginnt", "Typ",      "Schließanlage",
                                           "Gebäude",           "Bezeichnung",          "Bemerkung"};
    for (int i = 0; i < Labels.size(); ++i)
        Labels.at(i)->setText(german(captions[i]));
    HouseCombo->setToolTip(german("nur Türen am gewählten Gebäude zeigen"));
    RandomLinksCheck->setText(german("per Zufall mit anderen Datensätzen verknüpfen"));
    GenerateBtn->setText(german("Datensätze erzeugen"));
    CloseBtn->setText(german("Schließen"));
}

void TDemoDataForm::prepare()
{
    // Noted before the list is cleared, so that the same system can be selected again afterwards.
    const int64_t system = KeysystemCombo->currentData().toLongLong();
    KeysystemCombo->clear();
    UnitMorvek100::ensureLockingSystemList();
    UnitMorvek100::TNamedItems systems = UnitMorvek100::lockingSystemList();
    // An entry for every system names no system to make records in; any other entry is one.
    if (systems.size() > 1 && systems.first().object == UnitMorvek100Win::AllObject)
        systems.removeFirst();
    // One entry with the id 0 keeps the list from being empty when there is no locking system.
    if (systems.isEmpty())
        systems.append({QStringLiteral("-"), 0});
    // Systems hidden from the current user are not offered, so no records can be made in them from
    // here.
    const TItemList& hidden = UserAuthUnit::CurrentUserAuth().hiddenLockingSystems;
    for (const UnitMorvek100::TNamedItem& item : std::as_const(systems))
        if (!hidden.contains(item.object))
            KeysystemCombo->addItem(item.text, QVariant::fromValue<qlonglong>(item.object));
    // findData gives -1 when the former system is gone or hidden, and max then turns that into the
    // first entry.
    KeysystemCombo->setCurrentIndex(std::max(0, KeysystemCombo->findData(QVariant::fromValue<qlonglong>(system))));
    UnitMorvek100Win::fillBuildingCombo(HouseCombo, HouseCombo->currentData().toLongLong(), 0);
    if (HouseCombo->currentIndex() < 0 && HouseCombo->count() > 0)
        HouseCombo->setCurrentIndex(0);
    ClassBox->clear();
    TMiniDB* db = UnitMorvek100::openMainDB();
    // The class number is kept as item data and read back from there, so this order affects only
    // the display.
    for (int recordClass : {4, 6, 3, 5})
        ClassBox->addItem(recordClass == RecordClass::Person
                              ? UnitMorvek100::getText(133)
                              : UnitMorvek100::getClassCaption(db, recordClass, true).text,
                          recordClass);
    // Proposes the class of the page in front, or the first entry when that page shows none of
    // these four classes.
    ClassBox->setCurrentIndex(std::max(0, ClassBox->findData(UnitMorvek100Win::getActivePageRecordClass())));
    ClassBoxChange();
}

// Puts the class name into the name field as the prefix, replacing what was typed there. Keys and
// cylinders use the system list and the other classes the building list, so only the one that
// counts is enabled.
void TDemoDataForm::ClassBoxChange()
{
    const int recordClass = ClassBox->currentData().toInt();
    QString name = UnitMorvek100::getClassCaption(UnitMorvek100::openMainDB(), recordClass, false).text;
    // The word for persons is a plural ("Persons"): a generated person is named in the singular.
    if (recordClass == RecordClass::Person && name == UnitMorvek100::HolderTerm.text)
        name = german("Person");
    NameEd->setText(name);
    const bool bySystem = recordClass == RecordClass::Key || recordClass == RecordClass::Cylinder;
    KeysystemCombo->setEnabled(bySystem);
    Labels.at(3)->setEnabled(bySystem);
    HouseCombo->setEnabled(!bySystem);
    Labels.at(4)->setEnabled(!bySystem);
    // While prepare fills a window that is not yet shown, the page stays as it is; only a choice
    // in the open window switches it.
    if (UnitMorvek100Win::OnSwitchToPage && isVisible())
        UnitMorvek100Win::OnSwitchToPage(UnitMorvek100Win::getPageOfRecordClass(recordClass), false);
}

void TDemoDataForm::GenerateBtnClick()
{
    using namespace DemoDataGeneratorUnit;
    if (!UnitMorvek100::ensureDatabaseOpen()) {
        UnitMorvek100Win::showCannotOpenDatabaseMessage();
        return;
    }
    TGenerateRequest request;
    QString corrected;
    // A count above MaxBatch is cut down, shown in the field, and the run goes on. An unusable one
    // is replaced by 1 but stops here, so the user sees the change before pressing the button
    // again.
    request.count = takeCount(CntEd->text(), MaxBatch, corrected);
    if (!corrected.isEmpty())
        CntEd->setText(corrected);
    if (request.count == 0)
        return;
    request.first = takeCount(FirstEd->text(), INT_MAX, corrected);
    if (!corrected.isEmpty())
        FirstEd->setText(corrected);
    if (request.first == 0)
        return;
    request.prefix = NameEd->text().trimmed();
    // "Key" leads to names such as "Key 5", and an empty field to the bare number "5".
    if (!request.prefix.isEmpty())
        request.prefix += QLatin1Char(' ');
    request.remark = RemEd->text().trimmed();
    request.recordClass = ClassBox->currentData().toInt();
    request.system = static_cast<int32_t>(KeysystemCombo->currentData().toLongLong());
    request.building = HouseCombo->currentData().toLongLong();
    // generateRecords processes messages while it runs, so without this a second click or an edit
    // on a page could cut into the batch.
    setEnabled(false);
    QTabWidget* pages = UnitMorvek100Win::pageControl();
    if (pages)
        pages->setEnabled(false);
    platform::WaitPanel& wait = platform::waitPanel();
    wait.show(UnitMorvek100::getText(147), true);
    // The generator asks for Cancel every 16th record: the bar moves by those asks.
    platform::ProgressSteps steps((request.count + 15) / 16);
    // step() answers false on Cancel, hence the negation. For 100 records the questions come at 0,
    // 16 up to 96, seven in all, which matches (100 + 15) / 16 = 7.
    const int made =
        generateRecords(request, QRandomGenerator::global()->generate(), [&steps] { return !steps.step(); });
    wait.hide();
    if (pages)
        pages->setEnabled(true);
    if (UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(2, false);
    UnitMorvek100Win::refreshAllPages(true);
    setEnabled(true);
    // Tested only after the window and the pages are enabled again. generateRecords has already
    // told the user why it did not start.
    if (made < 0)
        return;
    m_lastMade = made;
    // Adds up all runs of this window; closeEvent decides by the total.
    m_runTotal += made;
    MsgDlgUnit::showInfo(LngUnit::textForCount(made, LngUnit::lngTextById(28), "Es wurde %1 Datensatz erzeugt."));
}

void TDemoDataForm::closeEvent(QCloseEvent* event)
{
    // The window is hidden first so that it does not stand behind the message while that waits for
    // an answer.
    if (m_runTotal > 5000) {
        hide();
        MsgDlgUnit::showInfo(ToolsUi::lngText(27));
    }
    QWidget::closeEvent(event);
}

namespace DemoDataFormUnit {

TDemoDataForm* generatorForm()
{
    TDemoDataForm* form = BasicsWinUnit::ensureKeptWindow<TDemoDataForm>(UnitMorvek100Win::mainForm());
    return form;
}

void showRecordGenerator()
{
    TDemoDataForm* form = generatorForm();
    // A window that is already open is only brought to the front. Calling prepare again would
    // overwrite the name the user typed and the class chosen.
    if (!form->isVisible()) {
        form->retranslate();
        form->prepare();
    }
    form->show();
    form->raise();
    form->activateWindow();
}

} // namespace DemoDataFormUnit
