#include "store/UnitMorvek100/Documents.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/GuidUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/Clock.h"
#include "platform/PinnedFolder.h"
#include "platform/SystemInfo.h"
#include "store/MiniDBUnit.h"
#include "store/PgmIniUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QFileInfo>

namespace UnitMorvek100 {

namespace {
const QByteArray FormSeqNoField = QByteArrayLiteral("FormSeqNo");
constexpr int MaxNameTextLength = 50;
constexpr int MaxNameBytes = 255;

QString withSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

QString cleanedNameText(const QString& text)
{
    QString cleaned = text;
    FileCtrl2::cleanFileNameW(cleaned, U'_', MaxNameTextLength);
    return cleaned;
}

// A sub-folder of the documents folder is one plain folder name: the search never leaves that folder.
bool isPlainFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// A receipt is named "<date and texts> <GUID>" with the extension of what the program writes, a PDF or a Word
// document: any other file that carries the GUID is none, whatever stands before or after it. The folder is
// listed beneath the kept data folder: a link put in its place, or in place of a receipt, finds nothing.
QString firstMatch(const QString& folder, const QString& guidText)
{
    const QStringList tails{guidText + QStringLiteral(".pdf"), guidText + QStringLiteral(".docx")};
    for (const QString& name : FileCtrl2::listEntries(folder, FileCtrl2::TEntryKind::files))
        for (const QString& tail : tails)
            if (name.endsWith(tail, Qt::CaseInsensitive))
                return folder + name;
    return {};
}
} // namespace

QString getDocumentsFolder()
{
    if (!DocPathSetting.isEmpty())
        return withSlash(DocPathSetting);
    const QString& dataFolder = PgmSet().dataFolder;
    return dataFolder.isEmpty() ? QString() : withSlash(dataFolder) + QStringLiteral("Documents/");
}

QString getDocumentsSubfolder(const QString& name, bool create)
{
    const QString documents = getDocumentsFolder();
    if (name.isEmpty() || documents.isEmpty())
        return {};
    const QString folder = documents + name + QLatin1Char('/');
    if (create && !platform::makeFolders(folder))
        return {};
    return folder;
}

QString getYearDocumentsFolder(bool attached, bool create)
{
    QString name = QString::number(ParamsUnit::currentYear());
    if (attached)
        name += QStringLiteral(" attached files");
    return getDocumentsSubfolder(name, create);
}

QString makeDocumentFileName(const QString& text1, const QString& text2, QDateTime& date, QUuid& guid, bool docx)
{
    if (!date.isValid())
        date = platform::now().toLocalTime();
    const QString folder = getDocumentsSubfolder(QString::number(date.date().year()), true);
    if (folder.isEmpty())
        return {};
    if (guid.isNull())
        GuidUnit::newGuid(guid);
    QString name = date.toString(QStringLiteral("yyyy-MM-dd HH.mm"));
    const QString first = cleanedNameText(text1);
    if (!first.isEmpty())
        name += QStringLiteral(" #") + first;
    const QString second = cleanedNameText(text2);
    if (!second.isEmpty())
        name += QLatin1Char(' ') + second;
    // A file system takes 255 bytes per name; long texts in other scripts give up their end, never the GUID the
    // document is found by, nor the extension.
    const QString tail =
        QLatin1Char(' ') + GuidUnit::guidToText(guid) + (docx ? QStringLiteral(".docx") : QStringLiteral(".pdf"));
    name += tail;
    FileCtrl2::limitFileNameBytes(name, MaxNameBytes, tail.size());
    return folder + name.chopped(tail.size()).trimmed() + tail;
}

QString findDocumentFile(const QString& guidText, const QString& folder1, const QString& folder2, bool showMessage)
{
    const QString pattern = QLatin1Char('*') + guidText + QStringLiteral(".*");
    const QString documents = getDocumentsFolder();
    // Only a GUID may become part of the search: any other text could widen or redirect it.
    const bool validGuid = !GuidUnit::textToGuid(guidText).isNull();
    QString searchedFirst;
    for (const QString& sub : {folder1, folder2}) {
        if (sub.isEmpty())
            continue;
        const QString folder = documents + sub + QLatin1Char('/');
        if (searchedFirst.isEmpty())
            searchedFirst = folder;
        if (!validGuid || documents.isEmpty() || !isPlainFolderName(sub))
            continue;
        const QString found = firstMatch(folder, guidText);
        if (!found.isEmpty())
            return found;
    }
    if (showMessage)
        MsgDlgUnit::showTextToCopy(getText(43), searchedFirst + pattern);
    return {};
}

int64_t nextFormSeqNo(bool commit)
{
    TMiniDB* db = openMainDB();
    if (!db)
        return 0;
    TWriteAccess access(*db, ProgramOwnWrite);
    if (!access.granted())
        return 0;
    db->reloadDB();
    const int64_t id = db->getSettingsRecordId(commit);
    if (id == 0)
        return 0;
    bool isNumber = false;
    const int64_t last = db->getValue(id, FormSeqNoField).trimmed().toLongLong(&isNumber);
    const int64_t next = isNumber ? last + 1 : 1;
    if (!commit)
        return next;
    if (!db->lockRecord(id, true, access.ticket(), false)) {
        access.forget(); // a refused lock gives the write access back itself
        return 0;
    }
    db->setValue(id, FormSeqNoField, QByteArray::number(next));
    db->unlockRecord(id);
    // A number that did not reach the file could be given out again by another workstation.
    if (db->state() == TMiniDB::StateNormal && (db->modified() || db->cacheChanged()))
        return 0;
    return next;
}

QString formatSeqNo(int64_t n)
{
    if (n <= 0)
        return {};
    return QString::number(n).rightJustified(4, QLatin1Char('0'));
}

void loadFormTemplateSettings(bool source)
{
    const QString iniName = PgmIniUnit::iniFileStore(false).fileName;
    if (!FileCtrl2::isFullPath(iniName))
        return;
    const QString iniFolder = QFileInfo(iniName).path();
    for (int k = 1; k <= 5; ++k) {
        QString& slot = FormTemplateFiles[static_cast<size_t>(k)];
        if (!slot.isEmpty())
            continue;
        QString value;
        PgmIniUnit::readIniValue(value, source, QStringLiteral("FormTemplate") + QString::number(k));
        value = BasicsUnit::trimBlanks(value);
        FileCtrl2::makeAbsolutePath(iniFolder, value);
        slot = value;
    }
}

QString getFormTemplateFile(int recordClass, int transferKind)
{
    int slot = 0;
    switch (transferKind) {
    case 2:
        slot = 1;
        break;
    case 3:
    case 6:
        slot = 2;
        break;
    case 4:
    case 5:
        slot = recordClass == RecordClass::Cylinder ? 5 : 3;
        break;
    default:
        break;
    }
    const QString& file = FormTemplateFiles[static_cast<size_t>(slot)];
    if (!FileCtrl2::fileExists(file))
        return {};
    return file;
}

QString getStoredLendPrintFields()
{
    if (TMiniDB* db = openMainDB()) {
        const int64_t id = db->getSettingsRecordId(false);
        if (id != 0)
            return db->getValueW(id, QByteArrayLiteral("PrtFieldsLendCtrl"));
    }
    return {};
}

QString getLendPrintFields()
{
    const QString fields = getStoredLendPrintFields();
    if (!fields.isEmpty())
        return fields;
    return QStringLiteral("1000001;1000002;1000003;1000004;1000005;1000006");
}

} // namespace UnitMorvek100
