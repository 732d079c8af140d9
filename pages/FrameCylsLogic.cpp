/*
 * Holds the cylinder rules that need no widgets: which lock kinds are offered, how a cylinder is
 * saved, and two changes made outside an edit, revoking a holder entry and switching code "4" in
 * the field "dnl". The save is only described here, as a set of steps that
 * FrameMotherUnit::saveRecordSteps runs. Both changes check the UserCanEditSystems right
 * themselves and answer through their return value, so that the caller shows the message.
 */
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/StringCodecUnit.h"
#include "pages/FrameCylsUnit.h"
#include "pages/FrameKeysUnit.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/Locksmith.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

namespace CylsLogic {

QStringList lockKindItems(const QString& stored, int& index)
{
    QStringList items{QStringLiteral("E"), QStringLiteral("I"), QStringLiteral("M"), QStringLiteral("Z")};
    // An empty value stays at index 0, so a cylinder without a stored kind shows E, and saving it
    // unchanged stores E.
    index = 0;
    if (stored.isEmpty())
        return items;
    index = static_cast<int>(items.indexOf(stored));
    // An unlisted kind goes to the front and is selected: "X" gives X, E, I, M, Z with index 0.
    // Without that the combo would have no entry for X, and the next save would lose it.
    if (index < 0) {
        items.prepend(stored);
        index = 0;
    }
    return items;
}

QString lockKindCaption(const QString& kind)
{
    static const std::pair<const char*, const char*> meanings[] = {{"E", "Einzelschließung"},
                                                                   {"I", "Mitschließung (Schlüssel)"},
                                                                   {"M", "Mitschließung"},
                                                                   {"Z", "Zentralzylinder"}};
    for (const auto& [letter, meaning] : meanings)
        if (kind == QLatin1String(letter))
            return kind + QStringLiteral(" \u2013 ") + LngUnit::translateGerman(meaning);
    return kind;
}

TCylSaveResult saveCylinder(TMiniDB& db, int64_t id, const TCylInput& input,
                            const std::function<bool(TMiniDB&, int64_t)>& saveLinks, const std::function<void()>& askFirst)
{
    const QString name = input.name.trimmed();
    const QString displayName = UnitMorvek100::appendBracketed(name, input.name2.trimmed());
    FrameMotherUnit::TRecordSaveSteps steps;
    steps.recordClass = CylinderClass;
    // A cylinder that keeps its name and system passes even if another one already shares them, so
    // it can still be edited. The id 0 never counts as unchanged, so the name is then looked up.
    steps.nameTaken = [&](TMiniDB& store, int64_t self) {
        const bool unchanged = self != 0 && QString::fromUtf8(store.getCachedName(self)) == displayName &&
                               store.peekValue(self, "ks").toLongLong() == input.system;
        return !unchanged && UnitMorvek100::findRecordByDisplayNameInSystem(
                                 displayName, CylinderClass, static_cast<int32_t>(input.system), self) != 0;
    };
    steps.nameClashText = FrameCylsUnit::getText(4) + QLatin1Char('\n') + UnitMorvek100::getText(119);
    steps.askFirst = askFirst;
    steps.writeFields = [&](TMiniDB& store, int64_t self) {
        const auto put = [&](const char* key, const QString& text) {
            store.setValue(self, key, text.trimmed().toUtf8());
        };
        put("n", name);
        if (input.system != 0)
            store.setValue(self, "ks", QByteArray::number(input.system));
        else
            store.deleteValue(self, "ks");
        put("n2", input.name2);
        put("len", input.length);
        put("pos", input.position);
        put("ctyp", input.type);
        put("ofl", input.surface);
        put("k603", input.lockNumber);
        store.setValue(self, "k605", input.lockKind.toUtf8());
        put("ccnt", input.total);
        store.deleteValue(self, "total");
        store.setValue(self, "r", KeysLogic::remarkToField(input.remark));
        UnitMorvek100::linkLocksmithRecord(self, "cp", input.pinning.toUtf8());
        // The links belong to the same step, so their failure is the step's failure; without a
        // callback the step succeeds.
        return !saveLinks || saveLinks(store, self);
    };
    steps.afterSave = [](TMiniDB& store, int64_t self, bool) {
        // The next save compares the entered name with this cached text, so it must follow the
        // record.
        store.refreshCachedText(self);
        UnitMorvek100::rebuildLockingSystemList();
    };
    return FrameMotherUnit::saveRecordSteps(db, id, steps, UserCanEditSystems);
}

QString multiCylinderWarning(TMiniDB& db, int64_t cylinder)
{
    TItemList doors;
    db.getLinks(cylinder, DoorClass, doors);
    QString text;
    // The door's count includes this cylinder, so 2 is the first number that means another one.
    for (int64_t d : doors.ids())
        if (db.countLinks(d, CylinderClass) >= 2)
            text += QLatin1Char('\n') + QString::fromUtf8(db.getCachedName(d));
    return text.isEmpty() ? text : FrameCylsUnit::getText(10) + text;
}

// Books the quantity with the opposite sign, so 3 pieces are booked as -3. False means that the
// right is missing or that the entry is still in the reloaded list after a failed booking; an
// entry already gone counts as revoked.
bool revokeEntry(const TOwnerInfo& entry)
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditSystems))
        return false;
    int32_t n = 0;
    UnitMorvek100::toNumber(entry.quantity, n);
    const QString before = entry.entryText;
    QString guid;
    if (HolderUnit::bookHolding(UserCanEditSystems, guid, entry.itemId, true, THolder{entry.ownerType, entry.holderId}, -n,
                                ParamsUnit::todayYmd(), 0, QString(), entry.documentNumber, entry.copyId,
                                entry.protocolId, QString(), 0, entry.guid))
        return true;
    // Nothing booked: the entry is revoked all the same when another workstation took it away meanwhile.
    const std::unique_ptr<TOwnersInfoList> now = HolderUnit::loadOwnerList(entry.itemId, 0, true);
    for (int32_t i = 0; i < now->count(); ++i)
        if (const TOwnerInfo* e = now->at(i);
            e && ((!entry.guid.isEmpty() && e->guid == entry.guid) || (entry.guid.isEmpty() && e->entryText == before)))
            return false;
    return true;
}

// An empty result means that nothing was switched, be it for lack of a cylinder, right, write
// access, lock or successful save.
QString toggleNoKeys(TMiniDB& db, int64_t cylinder)
{
    if (cylinder == 0 || UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditSystems))
        return {};
    TWriteAccess access(db, UserCanEditSystems);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(db, access))
        return {};
    if (!db.lockRecord(cylinder, true, access.ticket(), false)) {
        access.forget();
        return {};
    }
    // Read after the reload and under the lock, so the switch starts from the stored value and not
    // from an older one.
    QByteArray list = db.peekValue(cylinder, "dnl");
    const bool added = !StringCodecUnit::semicolonListHas("4", list);
    if (added)
        StringCodecUnit::semicolonListAdd(list, "4");
    else
        StringCodecUnit::semicolonListRemove(list, "4");
    bool saved = true;
    {
        // close() tells whether the save worked, so its result is kept past the bracket. Unlocking
        // and releasing happen after a failed save too.
        TUpdateBracket bracket(db);
        db.setValue(cylinder, "dnl", list);
        saved = bracket.close();
    }
    db.unlockRecord(cylinder);
    access.release();
    // The store told of its failed save; the switch did not happen.
    if (!saved)
        return {};
    QString text = FrameCylsUnit::getText(8);
    if (added && db.hasLinks(cylinder, KeyClass))
        text += QLatin1Char('\n') + LngUnit::lngTextById(32);
    return text;
}

} // namespace CylsLogic
