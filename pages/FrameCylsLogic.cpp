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
    index = 0;
    if (stored.isEmpty())
        return items;
    index = static_cast<int>(items.indexOf(stored));
    if (index < 0) {
        items.prepend(stored);
        index = 0;
    }
    return items;
}

TCylSaveResult saveCylinder(TMiniDB& db, int64_t id, const TCylInput& input,
                            const std::function<bool(TMiniDB&, int64_t)>& saveLinks)
{
    TCylSaveResult result;
    result.id = id;
    TWriteAccess access(db);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(db, access))
        return result;
    const QString name = input.name.trimmed();
    const QString displayName = UnitMorvek100::appendBracketed(name, input.name2.trimmed());
    const bool unchanged = id != 0 && QString::fromUtf8(db.getCachedName(id)) == displayName &&
                           db.peekValue(id, "ks").toLongLong() == input.system;
    if (!unchanged && UnitMorvek100::findRecordByDisplayNameInSystem(displayName, CylinderClass,
                                                                     static_cast<int32_t>(input.system), id) != 0) {
        access.release();
        MsgDlgUnit::showError(FrameCylsUnit::getText(4) + QLatin1Char('\n') + UnitMorvek100::getText(119));
        result.outcome = CylSaveOutcome::NameClash;
        return result;
    }
    if (id == 0) {
        id = db.newRecord(CylinderClass);
        if (id == 0) {
            access.release();
            result.outcome = CylSaveOutcome::NotCreated;
            return result;
        }
        result.id = id;
    }
    if (!db.lockRecord(id, true, access.ticket(), false)) {
        access.forget();
        result.outcome = CylSaveOutcome::LockRefused;
        return result;
    }
    bool linked = true;
    {
        TUpdateBracket bracket(db);
        const auto put = [&](const char* key, const QString& text) { db.setValue(id, key, text.trimmed().toUtf8()); };
        put("n", name);
        if (input.system != 0)
            db.setValue(id, "ks", QByteArray::number(input.system));
        else
            db.deleteValue(id, "ks");
        put("n2", input.name2);
        put("len", input.length);
        put("pos", input.position);
        put("ctyp", input.type);
        put("ofl", input.surface);
        put("k603", input.lockNumber);
        db.setValue(id, "k605", input.lockKind.toUtf8());
        put("ccnt", input.total);
        db.deleteValue(id, "total");
        db.setValue(id, "r", KeysLogic::remarkToField(input.remark));
        UnitMorvek100::linkLocksmithRecord(id, "cp", input.pinning.toUtf8());
        if (saveLinks)
            linked = saveLinks(db, id);
    }
    if (!linked) {
        // The fields stand; the lock stays with the page, which edits on.
        access.release();
        result.outcome = CylSaveOutcome::LinksRefused;
        return result;
    }
    db.unlockRecord(id);
    access.release();
    db.refreshCachedText(id);
    UnitMorvek100::rebuildLockingSystemList();
    result.outcome = CylSaveOutcome::Saved;
    return result;
}

QString multiCylinderWarning(TMiniDB& db, int64_t cylinder)
{
    TItemList doors;
    db.getLinks(cylinder, DoorClass, doors);
    QString text;
    for (int64_t d : doors.ids())
        if (db.countLinks(d, CylinderClass) >= 2)
            text += QLatin1Char('\n') + QString::fromUtf8(db.getCachedName(d));
    return text.isEmpty() ? text : FrameCylsUnit::getText(10) + text;
}

bool revokeEntry(const TOwnerInfo& entry)
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditSystems))
        return false;
    int32_t n = 0;
    UnitMorvek100::toNumber(entry.quantity, n);
    const QString before = entry.entryText;
    QString guid;
    HolderUnit::bookHolding(guid, entry.itemId, true, THolder{entry.ownerType, entry.holderId}, -n,
                            ParamsUnit::todayYmd(), 0, QString(), entry.documentNumber, entry.copyId, entry.protocolId,
                            QString(), 0, entry.guid);
    if (!guid.isEmpty())
        return true;
    // No GUID back: either the entry went (its quantity reached 0) or nothing was booked at all.
    const std::unique_ptr<TOwnersInfoList> now = HolderUnit::loadOwnerList(entry.itemId, 0, true);
    for (int32_t i = 0; i < now->count(); ++i)
        if (const TOwnerInfo* e = now->at(i);
            e && ((!entry.guid.isEmpty() && e->guid == entry.guid) || (entry.guid.isEmpty() && e->entryText == before)))
            return false;
    return true;
}

QString toggleNoKeys(TMiniDB& db, int64_t cylinder)
{
    if (cylinder == 0 || UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditSystems))
        return {};
    TWriteAccess access(db);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(db, access))
        return {};
    if (!db.lockRecord(cylinder, true, access.ticket(), false)) {
        access.forget();
        return {};
    }
    QByteArray list = db.peekValue(cylinder, "dnl");
    const bool added = !StringCodecUnit::semicolonListHas("4", list);
    if (added)
        StringCodecUnit::semicolonListAdd(list, "4");
    else
        StringCodecUnit::semicolonListRemove(list, "4");
    {
        TUpdateBracket bracket(db);
        db.setValue(cylinder, "dnl", list);
    }
    db.unlockRecord(cylinder);
    access.release();
    QString text = FrameCylsUnit::getText(8);
    if (added && db.hasLinks(cylinder, KeyClass))
        text += QLatin1Char('\n') + LngUnit::lngTextById(32);
    return text;
}

} // namespace CylsLogic
