#include "shell/UnitMorvek100Win/CopyToClients.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/MessagePump.h"
#include "platform/PinnedFolder.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <optional>

namespace UnitMorvek100Win {

namespace {

QString keyOf(const TMandantInfoRec* client)
{
    QString key;
    MandantUnit::clientKey(key, client);
    return key;
}

struct TRecordCopy
{
    int recordClass = 0;
    QByteArray guid;
    TQStringList fields;
    std::optional<TUserAuthArray> rights;
    // The user's own record, copied by him without the right to manage users.
    bool ownOnly = false;
};

// The record as it is saved now, read under write access with the record locked; false when that was refused
// or the record has no GUID (the reason was shown).
bool takeRecordCopy(TMiniDB& db, int64_t id, TRecordCopy& copy)
{
    {
        // The record is only read, under its lock.
        TWriteAccess access(db, ProgramOwnWrite);
        if (!access.granted()) {
            showFileBlockedMessage();
            return false;
        }
        db.reloadDB();
        if (!db.lockRecord(id, true, access.ticket(), false)) {
            access.forget();
            return false;
        }
        copy.recordClass = db.classOfId(id);
        db.getGuid(copy.guid, id);
        db.copyRecordInto(id, copy.fields);
        if (copy.recordClass == RecordClass::User)
            copy.rights = UserAuthUnit::decodeStoredRights(db, id);
        copy.ownOnly = copy.recordClass == RecordClass::User && id == RunStateUnit::runState().LoggedUserId &&
                       UserAuthUnit::CurrentUserAuth().isDeniedFor(UserCanEditUsers, 0, true);
        db.unlockRecord(id);
    }
    if (copy.guid.isEmpty()) {
        MsgDlgUnit::showError(getText(12));
        return false;
    }
    return true;
}

TCopyOutcome copyToClients(const TRecordCopy& copy)
{
    TCopyOutcome outcome;
    outcome.ran = true;
    const std::optional<TMandantInfoRec>& current = MandantUnit::currentClient();
    const QString currentKey = keyOf(current ? &*current : nullptr);
    const TMandantInfosArray& reg = MandantUnit::clientsRegister();
    for (size_t i = 1; i < reg.size(); ++i) {
        const TMandantInfoRec& client = reg.at(i);
        if (keyOf(&client) == currentKey)
            continue;
        platform::processMessagesGuarded();
        QString folder;
        MandantUnit::clientBaseFolder(folder, &client);
        QString name;
        MandantUnit::dataFolderName(name, &client);
        // A client's folder below the data folder is the program's own: it is made and kept beneath the kept
        // data folder, so that a link another user put in its place leads the copy into no other store. A client
        // kept elsewhere is reached where its registration names it.
        const std::shared_ptr<platform::PinnedFolder> kept =
            folder.isEmpty() || !platform::makeFolders(folder)
                ? nullptr
                : platform::PinnedFolder::pin(folder, platform::PinnedFolder::Place::Own);
        TMiniDB other;
        if (!kept || !other.open(folder, name, QStringLiteral("Morvek"))) {
            outcome.failed << client.title;
            continue;
        }
        const auto adjust = [&](int64_t copyId) {
            if (copy.rights)
                UserAuthUnit::storeUserAuths(other, copyId, *copy.rights);
        };
        // What he may change on his own record goes to his record there; his rights and whether he exists there
        // stay whoever manages users decided.
        if (copy.ownOnly ? UserAuthUnit::copyOwnRecordFields(other, copy.guid, copy.fields)
                         : other.importRecordByGuid(copy.recordClass, copy.guid, copy.fields,
                                                    UserAuthUnit::editRightOfClass(copy.recordClass), adjust) != 0)
            ++outcome.copies;
        else
            outcome.failed << client.title;
    }
    return outcome;
}

} // namespace

TCopyOutcome copyRecordToClients(TMiniDB& db, int64_t id)
{
    TRecordCopy copy;
    if (id == 0 || !takeRecordCopy(db, id, copy))
        return {};
    return copyToClients(copy);
}

void copyRecordToOtherDatabases(int64_t id)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    TRecordCopy copy;
    if (db == nullptr || id == 0 || !takeRecordCopy(*db, id, copy))
        return;
    showWaitMessage();
    const TCopyOutcome outcome = copyToClients(copy);
    closeWaitMessage();
    QString text =
        LngUnit::textForCount(outcome.copies, getText(10), "Der Datensatz wurde auf %1 weitere Datenbank kopiert.");
    if (!outcome.failed.isEmpty())
        text += QStringLiteral("\r\r") + getText(11) + QLatin1Char('\r') + outcome.failed.join(QLatin1Char('\r'));
    MsgDlgUnit::showInfo(text);
}

} // namespace UnitMorvek100Win
