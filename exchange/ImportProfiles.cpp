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

// A profile may come from anywhere and run unattended: the table it names is read only from the profile's own
// folder and below, the import folder or the data folder, where it lies for real (links resolved). The rest of
// the user's files (keys, mail, other programs' data) is never imported as records of a shared data file.
bool isTableInAllowedFolder(const QString& path, const QString& profileFolder)
{
    const QFileInfo info(path);
    const QString real = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    QStringList roots{profileFolder, MorvekMain::programSettings().importPath, PgmSet().dataFolder};
    if (TMiniDB* db = UnitMorvek100::mainDB())
        roots << db->folder();
    for (const QString& root : roots) {
        const QString folder = root.isEmpty() ? QString() : QFileInfo(root).canonicalFilePath();
        if (!folder.isEmpty() && folder != QLatin1String("/") && real.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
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
        const QString profileFolder = QFileInfo(fileName).absolutePath();
        const QString path = absoluteAgainst(table, profileFolder);
        if (!isTableInAllowedFolder(path, profileFolder)) {
            const QString text = LngUnit::translateGerman(
                "Das Profil nennt eine Tabelle außerhalb seines eigenen Ordners, des Import- und des Datenordners:");
            if (quiet)
                UnitMorvek100::appendErrorLogLine(text, path);
            else
                MsgDlgUnit::showError(text + QLatin1Char('\n') + path);
            return false;
        }
        result = form->loadTable(path, quiet);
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
