#include "foundation/MsgDlgUnit.h"
#include "pages/FrameCabinetUnit.h"
#include "pages/FrameKeysUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

namespace CabinetLogic {

QString stockCell(TMiniDB& db, int64_t item, int64_t cabinet)
{
    QByteArray count, total;
    db.getLinkAttribute(count, item, cabinet, "ct");
    db.getLinkAttribute(total, item, cabinet, "tl");
    if (count.isEmpty() && total.isEmpty() && db.countLinks(item, CabinetClass) == 1) {
        count = db.getValue(item, "cnt");
        total = db.getValue(item, "total");
    }
    if (count.isEmpty() && total.isEmpty())
        return {};
    QString c = count.isEmpty() ? QStringLiteral("?") : QString::fromUtf8(count);
    QString t = total.isEmpty() ? QStringLiteral("?") : QString::fromUtf8(total);
    // A one-digit total lines up under two-digit ones.
    if (t.size() == 1)
        t.prepend(QStringLiteral("  "));
    return QLatin1Char('\t') + c + QStringLiteral(" / ") + t + QLatin1Char(' ');
}

bool keysShownTo(TMiniDB& db, int64_t cabinet, int64_t user)
{
    return db.isLinkedTo(cabinet, UserClass, user) || db.getValue(user, "saco").isEmpty();
}

void collectItems(TMiniDB& db, int64_t cabinet, TItemList& ids)
{
    ids.clear();
    if (cabinet == 0)
        return;
    TItemList bunches;
    db.getLinks(cabinet, KeyClass, ids);
    db.getLinks(cabinet, BunchClass, bunches);
    for (int64_t b : bunches.ids())
        ids.add(b);
}

bool isEmptyCabinet(TMiniDB& db, int64_t cabinet)
{
    for (int linkClass : {KeyClass, BunchClass}) {
        TItemList linked;
        db.getLinks(cabinet, linkClass, linked);
        if (db.countActive(linked) > 0)
            return false;
    }
    return true;
}

TCabinetSaveResult saveCabinet(TMiniDB& db, int64_t id, const TCabinetInput& input)
{
    const QString name = input.name.trimmed();
    FrameMotherUnit::TRecordSaveSteps steps;
    steps.recordClass = CabinetClass;
    steps.nameTaken = [&](TMiniDB& store, int64_t self) {
        return store.findByName(name.toUtf8(), CabinetClass, self) != 0;
    };
    steps.nameClashText = FrameCabinetUnit::getText(2) + QLatin1Char(' ') + UnitMorvek100::getText(119);
    steps.notCreatedText = FrameCabinetUnit::getText(3);
    QByteArray usersRefusal;
    steps.writeFields = [&](TMiniDB& store, int64_t self) {
        store.setValue(self, "n", name.toUtf8());
        store.setValue(self, "pan", input.panels.trimmed().toUtf8());
        store.setValue(self, "col", input.columns.trimmed().toUtf8());
        store.setValue(self, "row", input.rows.trimmed().toUtf8());
        store.setValue(self, "r", KeysLogic::remarkToField(input.remark));
        // Who may open the cabinet is a users' right, checked here whatever the page offered.
        if (input.users && UserAuthUnit::CurrentUserAuth().rights[UserCanEditUsers] == UaYesAll)
            store.setLinks(usersRefusal, self, CabinetClass, UserClass, input.users.get(), false);
        return true;
    };
    // A refusal of the users' links is told once the save stood: a save that failed is told by the store with its
    // real reason (a folder that cannot be written refuses the links' locks too), and the next Save sets them anew.
    steps.afterSave = [&](TMiniDB& store, int64_t self, bool saved) {
        store.refreshCachedText(self);
        if (saved && !usersRefusal.isEmpty())
            MiniDBUnit::showLockRefusal(usersRefusal, true);
    };
    return FrameMotherUnit::saveRecordSteps(db, id, steps, UserCanEditSystems);
}

} // namespace CabinetLogic
