#include "exchange/ImportForm.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "shell/MorvekMain.h"
#include "shell/StringGrid.h"
#include "store/ListFieldsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/EventLogs.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ImportUnit {

namespace {

// The folder and name the profile save dialog starts with: the profile last loaded.
QString& lastProfilePath()
{
    static QString path;
    return path;
}

QString absoluteAgainst(const QString& name, const QString& folder)
{
    if (name.isEmpty() || QDir::isAbsolutePath(name) || folder.isEmpty())
        return name;
    return QDir(folder).filePath(name);
}

// A folder that holds much more than tables meant for import: the root, the home folder and what holds it, the
// system's temporary folders. None of them counts as a whole, whatever the settings name.
bool isBroadFolder(const QString& canonical)
{
    if (canonical == QLatin1String("/"))
        return true;
    const QString home = QDir(QDir::homePath()).canonicalPath();
    if (!home.isEmpty() && (home == canonical || home.startsWith(canonical + QLatin1Char('/'))))
        return true;
    for (const QString& temp :
         {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/dev/shm")})
        if (QDir(temp).canonicalPath() == canonical)
            return true;
    return false;
}

// A profile may come from anywhere and run unattended: the table it names is read only from the import folder
// or the data folder (a profile lying below one of them reads its own folder that way), where it lies for real.
// A profile in the home folder or a temporary folder does not make that folder its own: the rest of the
// user's files (keys, mail, other programs' data) is never imported as records of a shared data file.
bool liesInAllowedFolder(const QString& real)
{
    QStringList roots{MorvekMain::programSettings().importPath, PgmSet().dataFolder};
    if (TMiniDB* db = UnitMorvek100::mainDB())
        roots << db->folder();
    for (const QString& root : roots) {
        const QString folder = root.isEmpty() ? QString() : QFileInfo(root).canonicalFilePath();
        if (!folder.isEmpty() && !isBroadFolder(folder) && real.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

bool isTableInAllowedFolder(const QString& path)
{
    const QFileInfo info(path);
    return liesInAllowedFolder(info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath()));
}

enum class TableOpening
{
    Opened,
    Outside,
    Unreadable
};

// Others may change the folder while the profile runs: the table is opened once, with no link followed at its
// name, and where the opened file lies and what it is are checked on the open file itself, which alone is read.
// The folder rule holds for a profile that runs unattended; one the user picked by hand reads the table it
// names wherever the user keeps it.
TableOpening openProfileTable(const QString& path, QFile& file, bool anyFolder)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return anyFolder || isTableInAllowedFolder(path) ? TableOpening::Unreadable : TableOpening::Outside;
    if (!anyFolder && !liesInAllowedFolder(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd)))) {
        ::close(fd);
        return TableOpening::Outside;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return TableOpening::Unreadable;
    }
    return TableOpening::Opened;
}

} // namespace

bool writeImportProfile(TImportForm* form, const QString& fileName)
{
    QString text;
    const auto line = [&](const QString& l) { text += l + QStringLiteral("\r\n"); };
    const QString table = form->FnEd->text();
    bool wide = false;
    if (!table.isEmpty()) {
        line(QStringLiteral("DataFileName=") + table);
        for (QChar c : table)
            wide = wide || c.unicode() >= 128;
    }
    line(QStringLiteral("ContainsColumnHeader=") +
         (form->HeadingCheck->isChecked() ? QStringLiteral("1") : QStringLiteral("0")));
    if (form->DateFormatCombo->currentIndex() >= 0)
        line(QStringLiteral("DateFormat=") + form->DateFormatCombo->currentText());
    line(QStringLiteral("PrimaryContentClass=") + QString::number(form->kind()));
    if (form->kind() == 5 && form->RemoveUnlisted1->isChecked())
        line(QStringLiteral("RemoveUnlistedPersons=1"));
    line(QStringLiteral("KeySystemID=") + QString::number(form->comboId(form->KeysystemCombo)));
    line(QStringLiteral("BuildingID=") + QString::number(form->comboId(form->HouseCombo)));
    QString fields;
    for (const TAssignedColumn& a : form->assigned())
        fields += QString::number(a.marker ? RepeatMarker : a.field ? a.field->id : 0) + QLatin1Char(';');
    line(QStringLiteral("Fields=") + fields);
    // A byte-order mark only where the table's name needs it; plain ASCII stays readable everywhere.
    const QByteArray bytes = wide ? QByteArray("\xEF\xBB\xBF") + text.toUtf8() : text.toUtf8();
    return FileCtrl2::writeFileAtomic(fileName, bytes) == rOk;
}

void saveImportProfile(TImportForm* form)
{
    if (!form)
        return;
    if (form->kind() < 1 || form->assigned().empty()) {
        MsgDlgUnit::showError(getText(24));
        return;
    }
    platform::FileDialogRequest r;
    r.kind = platform::FileDialogKind::Save;
    r.filter = getText(9) + QStringLiteral(" (.ipo)|*.ipo");
    r.defaultExt = QStringLiteral("ipo");
    r.overwritePrompt = true;
    if (!lastProfilePath().isEmpty()) {
        r.initialDir = QFileInfo(lastProfilePath()).absolutePath();
        r.fileName = QFileInfo(lastProfilePath()).fileName();
    } else {
        r.initialDir = MorvekMain::programSettings().importPath;
    }
    if (!platform::dialogs().runFileDialog(r))
        return;
    if (!writeImportProfile(form, r.fileName))
        MsgDlgUnit::showError(UnitMorvek100::getText(134) + QLatin1Char('\n') + r.fileName);
}

bool loadImportProfile(TImportForm* form, const QString& fileName, bool automatic, bool quiet)
{
    if (!form)
        return false;
    QFile file(fileName);
    const bool readable =
        QFileInfo(fileName).suffix().toLower() == QLatin1String("ipo") && file.open(QIODevice::ReadOnly);
    if (!readable) {
        if (quiet)
            UnitMorvek100::logFileNotLoaded(fileName);
        else
            MsgDlgUnit::showError(UnitMorvek100::getText(91) + QLatin1Char('\n') + fileName);
        return false;
    }
    QString text;
    WideSLUnit::decodeTextAuto(text, file.readAll());
    file.close();
    QHash<QString, QString> values;
    for (const QString& l : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        if (eq > 0)
            values.insert(l.left(eq).trimmed().toLower(), l.mid(eq + 1));
    }
    const auto has = [&](const char* key) { return values.contains(QLatin1String(key).toString().toLower()); };
    const auto value = [&](const char* key) { return values.value(QLatin1String(key).toString().toLower()); };

    const int kind = std::max(0, value("PrimaryContentClass").toInt());
    form->selectKind(kind);
    if (has("KeySystemID")) {
        form->selectCombo(form->KeysystemCombo, std::max<qint64>(0, value("KeySystemID").toLongLong()));
        emit form->KeysystemCombo->activated(form->KeysystemCombo->currentIndex());
    }
    if (has("BuildingID"))
        form->selectCombo(form->HouseCombo, std::max<qint64>(0, value("BuildingID").toLongLong()));
    if (has("BuildingName")) {
        const int i = form->HouseCombo->findText(value("BuildingName"), Qt::MatchFixedString);
        form->HouseCombo->setCurrentIndex(i > 0 ? i : 0);
    }
    form->fillAssignmentFromIds(value("Fields"));
    if (has("DateFormat")) {
        const int i = form->DateFormatCombo->findText(value("DateFormat"));
        if (i >= 0)
            form->DateFormatCombo->setCurrentIndex(i);
    }
    form->RecordTypeCombo->setCurrentIndex(-1);
    form->RemoveUnlisted1->setChecked(value("RemoveUnlistedPersons").trimmed() == QLatin1String("1"));

    bool result = true;
    const QString table = value("DataFileName");
    if (!table.isEmpty() &&
        (automatic || MsgDlgUnit::askYesNo(getText(26) + QLatin1Char('\n') + table) == platform::drYes)) {
        const QString path = absoluteAgainst(table, QFileInfo(fileName).absolutePath());
        QFile file;
        const TableOpening opening = openProfileTable(path, file, !automatic);
        if (opening == TableOpening::Outside) {
            const QString text =
                LngUnit::translateGerman("Das Profil nennt eine Tabelle außerhalb des Import- und des Datenordners:");
            if (quiet)
                UnitMorvek100::appendErrorLogLine(text, path);
            else
                MsgDlgUnit::showError(text + QLatin1Char('\n') + path);
            return false;
        }
        if (opening == TableOpening::Unreadable) {
            if (quiet)
                UnitMorvek100::logFileNotLoaded(path);
            else
                MsgDlgUnit::showError(UnitMorvek100::getText(91) + QLatin1Char('\n') + path);
            return false;
        }
        result = form->loadTable(file, path, quiet);
        if (result) {
            form->HeadingCheck->setChecked(value("ContainsColumnHeader").toInt() > 0);
            form->refreshAssignmentRow();
        }
    }
    form->refreshAssignmentRow();
    lastProfilePath() = QFileInfo(fileName).absoluteFilePath();
    return result;
}

bool autoImport(const QString& profileName, bool quiet)
{
    if (!prepareImportWindow(quiet))
        return false;
    if (!RunStateUnit::runState().LoggedIn) {
        UnitMorvek100::appendErrorLogLine(QStringLiteral("Login missing"), {});
        return false;
    }
    TImportForm* form = importForm();
    const bool wasHidden = form->isHidden();
    if (wasHidden)
        form->show();
    platform::processMessagesGuarded();
    const QString profile = absoluteAgainst(profileName, MorvekMain::programSettings().importPath);
    const bool done = loadImportProfile(form, profile, true, quiet) && form->run(false, quiet);
    if (done)
        UnitMorvek100::appendSuccessLogLine(QStringLiteral("Import successful"), {});
    else
        UnitMorvek100::appendErrorLogLine(QStringLiteral("Import failed"), {});
    if (wasHidden) {
        form->hide();
        form->dropTable();
    }
    return done;
}

} // namespace ImportUnit
