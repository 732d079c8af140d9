/*
 * Copies the open data into a folder of its own and deletes such a folder again when the client
 * working on it is closed. Creating runs in the order folder, copy, register entry, so an entry is
 * made only after the copy succeeded. Closing runs in the order checks, deletion, unregistering,
 * so a refused deletion keeps the entry. Each refusal to delete is logged with the client's
 * folder.
 */
#include "store/UnitMorvek100/Sandboxes.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "platform/PinnedFolder.h"
#include "platform/SystemInfo.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/HistoryFiles.h"
#include "store/UnitMorvek100/MainStore.h"

#include <QDir>
#include <QFileInfo>

namespace UnitMorvek100 {

namespace {

const QString ClosePlace = QStringLiteral("UnitMorvek100.closeSandbox()");

// Keeps a lone "/", which is a path of its own: "/data/box//" becomes "/data/box", "/" stays "/".
QString withoutTrailingSeparators(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

void logRefusal(const QString& text, const QString& folder)
{
    StatusLog()->addEntry(3, rErr, ClosePlace, text, folder);
}

} // namespace

bool copyDataToFolder(const QString& folder)
{
    TMiniDB* db = openMainDB();
    if (!db || folder.isEmpty())
        return false;
    const QString nativeFolder = platform::toNativePath(folder);
    if (!platform::makeFolders(nativeFolder))
        return false;
    // Stays in scope over both copies below, so data file and history files are taken under one
    // write access.
    TWriteAccess access(*db, ProgramOwnWrite, true);
    if (!access.granted())
        return false;
    const QString target = QDir(nativeFolder).filePath(QFileInfo(platform::toNativePath(db->path())).fileName());
    return db->saveCopyAs(target) && copyHistoryFilesTo(folder);
}

bool createSandbox()
{
    QString folder;
    MandantUnit::makeSandboxFolder(folder);
    if (folder.isEmpty() || !copyDataToFolder(folder))
        return false;
    return MandantUnit::rememberClientFolder(folder);
}

bool closeSandbox()
{
    const std::optional<TMandantInfoRec>& client = MandantUnit::currentClient();
    if (!client || !client->isSandbox)
        return true;
    QString base;
    MandantUnit::clientBaseFolder(base, &*client);
    const QString folder = withoutTrailingSeparators(QDir::cleanPath(platform::toNativePath(base)));
    const QString root = MandantUnit::dataRoot().isEmpty()
                             ? QString()
                             : QFileInfo(platform::toNativePath(MandantUnit::dataRoot())).canonicalFilePath();
    // "/data/box1" is cut at 5 into "/data" and "box1". An empty root has to be refused here:
    // canonicalFilePath() gives an empty text for a parent that does not exist, and the two would
    // compare equal below.
    const qsizetype cut = folder.lastIndexOf(QLatin1Char('/'));
    if (root.isEmpty() || cut < 0) {
        logRefusal(QStringLiteral("No data root or no folder"), base);
        return false;
    }
    const QString name = folder.mid(cut + 1);
    // With the cut at 0, left(0) would be empty instead of "/". Both sides are canonical, so a
    // link within either path does not make the same folder look different.
    const QString parent = QFileInfo(cut == 0 ? QStringLiteral("/") : folder.left(cut)).canonicalFilePath();
    // Only a folder the program made for a sandbox is ever deleted: directly in the data root and named as
    // the clients register names them.
    if (parent != root || !MandantUnit::isSandboxFolderName(name)) {
        logRefusal(QStringLiteral("Not a sandbox folder of the data root"), base);
        return false;
    }
    if (!FileCtrl2::removeTreeInFolder(root, name, true)) {
        logRefusal(QStringLiteral("Sandbox folder not deleted"), base);
        return false;
    }
    return MandantUnit::unregisterClient(*client, client->fromExplicitRegister);
}

} // namespace UnitMorvek100
