/*
 * Holds the routines the main window and its pages share: finding system and help files, building
 * titles, restarting on another data folder, exporting grids, opening receipts, writing desktop
 * shortcuts, and showing, arranging and fitting tabs and controls. They fetch the main store, the
 * run state or the page control at the time of the call, and several return early when it is
 * missing. Little is kept between calls: the main form, the transfer help page last shown, and
 * settings such as ViewTabFlags that are stored for the logged-in user. Until setMainForm has run,
 * the layout routines measure with a fallback font, estimate or do not measure at all.
 */
#include "shell/UnitMorvek100Win/MainWindowSupport.h"

#include "foundation/FileCtrl2.h"
#include "foundation/GridRowSource.h"
#include "foundation/GuidUnit.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/OpenDocumentUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/DesktopServices.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "platform/Processes.h"
#include "platform/WaitPanel.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ImportServices.h"
#include "shell/PageServices.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WaitPanelUnit.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/PgmIniUnit.h"
#include "store/RegistryUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/ProgramInfo.h"
#include "store/UnitMorvek100/ViewSort.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QThread>
#include <algorithm>
#include <optional>

namespace UnitMorvek100Win {

namespace {

// The form is not owned. The pointer turns null by itself when the form is destroyed, so the
// checks on it also hold while the program closes.
QPointer<QWidget> g_mainForm;
// The transfer help page last shown, and the file it was loaded from.
QString g_transferHelpName;
QString g_transferHelpPath;

// The result ends in a slash, so callers append names directly. An unset folder stays empty
// instead of becoming "/", which would turn every path built on it into one below the root.
QString programFolder()
{
    QString folder = PgmSet().programFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// The program's file dialogs, through the dialog seam; '' when cancelled.
QString runFileDialog(platform::FileDialogKind kind, const QString& title, const QString& start, const QString& filter)
{
    platform::FileDialogRequest request;
    request.kind = kind;
    request.title = title;
    request.filter = filter;
    const QFileInfo info(start);
    // Only a start value with a slash is split into folder and name. A bare name such as
    // Tabelle.xlsx sets no folder, since absolutePath would turn it into the current working
    // directory.
    if (start.contains(QLatin1Char('/'))) {
        request.initialDir = info.absolutePath();
        request.fileName = info.fileName();
    } else {
        request.fileName = start;
    }
    request.overwritePrompt = kind == platform::FileDialogKind::Save;
    // The request was preset with the proposed name, so its fileName counts as a choice only when
    // the dialog reports success.
    return platform::dialogs().runFileDialog(request) ? request.fileName : QString();
}

// The main form's font comes first, then that of the given widget, then the application's.
QFont measuringFont(const QWidget* fallback)
{
    return g_mainForm ? g_mainForm->font() : (fallback ? fallback->font() : QApplication::font());
}

// The Desktop Entry rules for one argument of "Exec": quoted when it holds a reserved character, with
// quote, backquote, dollar and backslash escaped inside; a percent sign doubled in any case.
QString execArgument(const QString& argument)
{
    static const QString Reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString escaped;
    // An empty argument has to be quoted, or it would vanish from the command line and the
    // arguments after it would move up.
    bool quote = argument.isEmpty();
    for (QChar c : argument) {
        if (Reserved.contains(c))
            quote = true;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    // The percent sign is not among the reserved characters, so it is doubled without causing
    // quotes: 50% becomes 50%%, while "50% off" is quoted for its blank and reads "50%% off".
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (!quote)
        return escaped;
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// A value of the key file format: no line breaks, a leading blank kept.
QString keyFileValue(const QString& value)
{
    QString out = value;
    // Backslashes are doubled first. Done later, this would also double the backslashes that the
    // line break replacements put in.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    out.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

// Stores a value under the logged-in user's record id. Without a main store or a logged-in user
// (id 0) nothing is written and the result is false; the callers here ignore it, as the choice
// already stands in memory.
bool storeUserSetting(const QByteArray& key, const QString& value)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    const int64_t user = RunStateUnit::runState().LoggedUserId;
    // A refused write access keeps the choice for this run only, without a message.
    return db && user != 0 && db->setIniValueLocked(user, key, value.toUtf8(), true);
}

} // namespace

void setMainForm(QWidget* form)
{
    g_mainForm = form;
}

QWidget* mainForm()
{
    return g_mainForm.data();
}

// ---------------------------------------------------------------- folders and help

QString findSystemFile(const QString& name, bool mustExist, bool tryIniFolder)
{
    const QString path = programFolder() + QStringLiteral("System/") + name;
    // Without mustExist the path in the program folder is returned unchecked, and the ini folder
    // is not looked at.
    if (!mustExist || QFileInfo::exists(path))
        return path;
    if (!tryIniFolder)
        return {};
    QString iniFolder;
    PgmIniUnit::iniFolder(iniFolder);
    if (iniFolder.isEmpty())
        return {};
    if (!iniFolder.endsWith(QLatin1Char('/')))
        iniFolder += QLatin1Char('/');
    const QString second = iniFolder + QStringLiteral("System/") + name;
    // The second place counts only when the file is there, so an empty result means that it was
    // found in neither folder.
    return QFileInfo::exists(second) ? second : QString();
}

QString getHelpFolder()
{
    TLngEnvironment* env = LngEnv();
    const bool chosen = env->effectiveLanguage() != 0 || env->requestedLanguage() != 0;
    // While no language is in effect or requested (both 0), the system's locale decides. German
    // leads to the folder de, every other language to en.
    const bool german = chosen ? LngUnit::getCurrentLangId() == langGerman : QLocale().language() == QLocale::German;
    return programFolder() + QStringLiteral("System/Languages/") +
           (german ? QStringLiteral("de") : QStringLiteral("en")) + QStringLiteral("/Help/");
}

QString getHelpFilePath(const QString& name, bool mustExist)
{
    if (name.isEmpty())
        return {};
    QString relative = name;
    // A backslash is an ordinary character in a Linux file name, so transfer\page.html would not
    // be found before it is turned into transfer/page.html.
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString path = getHelpFolder() + relative;
    return mustExist && !QFileInfo::exists(path) ? QString() : path;
}

void showTransferHelp(const QString& pageName)
{
    auto* page = dynamic_cast<shell::TransferPage*>(getFrameOfPage(shell::pgTransfer));
    if (pageName.isEmpty() || !page)
        return;
    const QString path = getHelpFilePath(QStringLiteral("transfer/") + pageName, true);
    // The path moves on only when the page really loaded, whereas the name is noted below in
    // either case. A page missing in one language is therefore tried again by refreshTransferHelp
    // after the language has changed.
    if (!path.isEmpty() && page->loadHelpPage(path))
        g_transferHelpPath = path;
    g_transferHelpName = pageName;
}

void refreshTransferHelp()
{
    if (g_transferHelpName.isEmpty())
        return;
    // The path is built without asking whether the file exists, because it only serves to see
    // whether the language folder has changed. If the file is missing there, showTransferHelp
    // loads nothing, the old path stays, and the next refresh tries again.
    const QString path = getHelpFilePath(QStringLiteral("transfer/") + g_transferHelpName, false);
    if (!path.isEmpty() && path != g_transferHelpPath)
        showTransferHelp(g_transferHelpName);
}

// ---------------------------------------------------------------- titles

QString buildLongTitle(const QString& extra)
{
    QString prefix = extra;
    const TRunState& state = RunStateUnit::runState();
    // A given extra text wins over the time travel date. The date is kept in UTC and is converted
    // to local time for display.
    if (state.TimeTravelMode && state.TimeTravelDate.isValid() && prefix.isEmpty()) {
        const QDateTime local = ParamsUnit::utcToLocal(state.TimeTravelDate);
        prefix = UnitMorvek100::getText(108) + QLatin1Char(' ') +
                 QLocale().toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                 QLocale().toString(local.time(), QLocale::ShortFormat);
    }
    QString title = getText(8);
    if (!prefix.isEmpty())
        title = prefix + QStringLiteral("  -  ") + title;
    // The name from the settings is added only after login, at the end, so a full title reads
    // extra, program title, name.
    if (state.LoggedIn) {
        const QString name = UnitMorvek100::getNiceSetting();
        if (!name.isEmpty())
            title += QStringLiteral("  -  ") + name;
    }
    return title;
}

// Puts the program name first, unlike buildLongTitle, which starts with the extra text. In time
// travel a caption without extra text gets a fixed one.
QString buildWindowCaption(const QString& extra)
{
    QString text = extra;
    if (RunStateUnit::runState().TimeTravelMode && text.isEmpty())
        text = UnitMorvek100::getText(107);
    return text.isEmpty() ? UnitMorvek100::ProgramName : UnitMorvek100::ProgramName + QStringLiteral("  -  ") + text;
}

void setWindowCaption(const QString& extra)
{
    // The caption is set as the application's display name, so it holds for the whole program and
    // not for a single window.
    QGuiApplication::setApplicationDisplayName(buildWindowCaption(extra));
}

// ---------------------------------------------------------------- data file and restart

QString makeDataFileFilter(bool wildcard)
{
    const QString base = wildcard ? QStringLiteral("Data*") : QStringLiteral("Data");
    // Description and patterns are parted by a bar, the patterns by a semicolon. With the wildcard
    // the pattern part is Data*.vdb;Data*.vdbX, without it Data.vdb;Data.vdbX.
    return (UnitMorvek100::getText(103) + QLatin1Char('|') + base + QStringLiteral(".vdb;") + base +
            QStringLiteral(".vdbX"));
}

bool chooseDataFile(QString& path, bool wildcard)
{
    const TMiniDB* db = UnitMorvek100::mainDB();
    const QString start = db ? db->path() : QString();
    // The path is overwritten in any case: after a cancelled dialog it is empty, and what the
    // caller had in it is gone.
    path = runFileDialog(platform::FileDialogKind::Open, getText(13), start, makeDataFileFilter(wildcard));
    return !path.isEmpty();
}

QStringList restartArguments(const QString& folder)
{
    return {QStringLiteral("wait:2"), QStringLiteral("multistart"), QStringLiteral("DataPath=") + folder};
}

QString restartProgram()
{
    const QString start = programFolder() + QStringLiteral("Start");
    // A file named Start in the program folder is preferred, but only if it can be executed. A
    // folder of that name does not count, and the running program's own file is used instead.
    if (QFileInfo(start).isFile() && QFileInfo(start).isExecutable())
        return start;
    return PgmSetUnit::getExeName();
}

bool restartWithDataFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // A folder below the program folder is stored relative to it: with /opt/app/ as program
    // folder, /opt/app/Data is stored as Data. The slash at the end of programFolder keeps
    // /opt/app2/Data from being taken for a part of it.
    QString stored = folder;
    const QString program = programFolder();
    if (!program.isEmpty() && folder.size() >= program.size() &&
        folder.left(program.size()).compare(program, Qt::CaseInsensitive) == 0)
        stored = folder.mid(program.size());
    // A failed write is only reported. The restart goes on, because the new program also gets the
    // full folder as an argument.
    if (!PgmIniUnit::writeIniValue(false, QStringLiteral("DataPath"), stored))
        MsgDlgUnit::showInfo(LngUnit::lngTextById(114) + QLatin1Char('\r') + LngUnit::lngTextById(115) +
                             QLatin1Char('\r') + LngUnit::lngTextById(116));
    platform::processMessagesGuarded();
    // Each argument travels on its own, so no character of a folder name can add switches of its own.
    if (!platform::startProgram(restartProgram(), restartArguments(folder), false))
        return false;
    platform::processMessagesGuarded();
    // Quitting comes last. If the new program could not be started, the function has already
    // returned false and this one keeps running. An installed handler takes the place of the plain
    // quit.
    if (OnTerminateApplication)
        OnTerminateApplication();
    else
        QCoreApplication::quit();
    return true;
}

// ---------------------------------------------------------------- upgrade hint

void readPreviousVersion()
{
    QString version;
    RegistryUnit::readRegString(version, false, QStringLiteral("Ver"));
    // The first four characters are compared as text, which ranks four-digit years correctly: 2019
    // counts as older, 2021 does not. With no stored version there was no earlier program, and the
    // flag stays false.
    OlderVersionBefore = !version.isEmpty() && version.left(4) < QStringLiteral("2021");
}

void showUpgradeHint()
{
    const TMiniDB* db = UnitMorvek100::mainDB();
    const TRunState& state = RunStateUnit::runState();
    if (!OlderVersionBefore || UpgradeHintShown || !db || db->state() != 0 || state.SandboxMode || state.TimeTravelMode)
        return;
    // A run started with the autoImport parameter gets no hint. UpgradeHintShown stays unset then,
    // so the hint is not used up.
    QString autoImport;
    ParamsUnit::pgmParams().getParamValue(autoImport, QStringLiteral("autoImport"));
    if (!autoImport.isEmpty())
        return;
    // Set before the warning opens, so that a call arriving while it is still on screen does not
    // show it a second time.
    UpgradeHintShown = true;
    MsgDlgUnit::showWarning(LngUnit::withLineBreaks(LngUnit::lngTextById(117), LngUnit::LineBreak::Cr));
}

// ---------------------------------------------------------------- links, export, receipts

bool openUrl(const QString& url)
{
    return BasicsWinUnit::openAddress(url);
}

void openInternetLink(const QString& url)
{
    // Where web links are not allowed, the user gets the address as text in a message instead of
    // an opened page.
    if (WebLinksAllowed)
        openUrl(url);
    else
        MsgDlgUnit::showInfo(getText(7) + QStringLiteral("\r\r") + url);
}

QString makeExportFileName()
{
    return FileCtrl2::proposedOutputName({LngEnv()->translateText(QStringLiteral("Tabelle"), langGerman).text},
                                         QStringLiteral(".xlsx"));
}

QString askExportFileName(const QString& proposed)
{
    return runFileDialog(platform::FileDialogKind::Save, getText(9),
                         proposed.isEmpty() ? makeExportFileName() : proposed,
                         QStringLiteral("Excel|*.xlsx|OpenDocument|*.ods|CSV|*.csv"));
}

// The caller owns the panel and decides by the pointer's life how long it exists. Without a
// control the result is null.
std::unique_ptr<TWaitPanel> showWaitPanelOn(QWidget* control)
{
    return std::unique_ptr<TWaitPanel>(
        control ? WaitPanelUnit::showWaitPanel(control, UnitMorvek100::getText(45), QString()) : nullptr);
}

bool exportGridToFile(const QAbstractItemModel& grid, int firstCol, int firstRow, QWidget* waitControl)
{
    // The right to print also governs the export, and it is checked before the user is asked for a
    // file name.
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanPrint))
        return false;
    const QString file = askExportFileName();
    if (file.isEmpty())
        return false;
    // The writer moves the bar and asks for Cancel through the installed panel: over the window, this one.
    TWaitPanelPresenter overWindow;
    overWindow.setHost(waitControl);
    // Declared after overWindow, so it is destroyed first and the installed panel never outlives
    // the presenter it points to.
    std::optional<platform::ScopedWaitPanel> scoped;
    if (waitControl)
        scoped.emplace(&overWindow);
    // Fetched only after the panel above was installed; asked earlier, this would give the one
    // installed before.
    platform::WaitPanel& panel = platform::waitPanel();
    panel.show(UnitMorvek100::getText(45), true);
    platform::processMessagesGuarded();
    const bool done = shell::importServices().exportGridToFile(TModelRowSource(grid), firstCol, firstRow, file, 10);
    // Read while the panel is still up, before it is hidden, and only when the export failed. A
    // Cancel that came too late to stop the writing thus counts as success.
    const bool cancelled = !done && panel.cancelled();
    panel.hide();
    // The former panel is back in place before one of the messages below opens.
    scoped.reset();
    if (done)
        BasicsWinUnit::showFileInExplorer(file);
    else if (cancelled)
        MsgDlgUnit::showInfo(
            LngUnit::translateGerman("Der Export wurde abgebrochen. Es wurde keine Datei geschrieben."));
    else
        MsgDlgUnit::showError(UnitMorvek100::getText(74));
    return done;
}

QString findReceiptPdf(const QString& pdfGuid, const QString& pdfDate, const QString& handoverDate, bool wait,
                       bool reportMissing)
{
    if (pdfGuid.isEmpty())
        return {};
    if (wait)
        showWaitMessage();
    // Only the first four characters of each date are passed on, which for a date such as
    // 2024-03-15 is the year 2024. A missing file is reported, if wanted, by the search itself.
    const QString found =
        UnitMorvek100::findDocumentFile(pdfGuid, pdfDate.left(4), handoverDate.left(4), reportMissing);
    if (wait)
        closeWaitMessage();
    return found;
}

QString findReceiptPdfOfHolding(const TOwnerInfo& possession, bool wait, bool reportMissing)
{
    return findReceiptPdf(possession.pdfGuid, possession.pdfDate, possession.date, wait, reportMissing);
}

bool openReceiptPdf(const TOwnerInfo& possession, bool reportMissing)
{
    const QString path = findReceiptPdfOfHolding(possession, true, reportMissing);
    if (path.isEmpty())
        return false;
    // Tells a document for which no program was found from one that was refused. Only the first
    // gets a message here.
    bool nothingOpensIt = false;
    const bool opened = OpenDocumentUnit::openDocument(path, platform::TDocumentOrigin::Made, &nothingOpensIt);
    if (nothingOpensIt)
        OpenDocumentUnit::tellNothingOpens(path);
    // Handed over is shown as far as the program goes; a refused receipt was not.
    return opened || nothingOpensIt;
}

// ---------------------------------------------------------------- persons words, shortcut, picture filter

void setPersonsTerm(const QString& personsWord, const QString& departmentWord)
{
    // An empty word leaves its term as it is. The word as entered is kept as the setting, and its
    // translation is what the program displays.
    if (!personsWord.isEmpty()) {
        UnitMorvek100::PersonsTermSetting = personsWord;
        UnitMorvek100::HolderTerm = LngEnv()->translateText(personsWord, langGerman);
    }
    if (!departmentWord.isEmpty()) {
        UnitMorvek100::DepartmentTermSetting = departmentWord;
        UnitMorvek100::DepartmentTerm = LngEnv()->translateText(departmentWord, langGerman);
    }
    if (QTabWidget* tabs = pageControl(); tabs && !UnitMorvek100::HolderTerm.text.isEmpty())
        tabs->setTabText(shell::pgPersons, UnitMorvek100::HolderTerm.text);
    // The pages are told without being given the words, so the terms above must be set before
    // this. Pages that do not exist yet are passed over.
    for (int page : {shell::pgHistory, shell::pgPersons})
        if (shell::RecordPage* frame = getFrameOfPage(page))
            frame->updatePersonsTerm();
}

QString shortcutFileName(const QString& linkName)
{
    // The ending is compared without regard to case, so a name that already carries it does not
    // get a second one.
    return linkName.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive) ? linkName
                                                                              : linkName + QStringLiteral(".desktop");
}

// Undoes in reverse order what createShortcut does to the target. For /opt/a$b the quoting gives
// "/opt/a\$b" and the key file escape then doubles the backslash; here the first loop takes one
// backslash off and the second loop the other, which leaves /opt/a$b.
QString shortcutTarget(const QString& entryFile)
{
    QByteArray bytes;
    if (FileCtrl2::readFileBytes(entryFile, bytes) != rOk)
        return {};
    bool inEntry = false;
    QString exec;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Only the main group counts, since the groups of a desktop entry's additional actions may
        // have Exec lines of their own. If the main group holds several, the last one wins.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.section(QLatin1Char('='), 0, 0).trimmed() == QLatin1String("Exec"))
            exec = line.section(QLatin1Char('='), 1).trimmed();
    }
    // The key file's own escapes first, then the quoting of the first argument.
    QString value;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (c != QLatin1Char('\\') || i + 1 == exec.size()) {
            value += c;
            continue;
        }
        const QChar next = exec.at(++i);
        value += next == QLatin1Char('s')   ? QChar(u' ')
                 : next == QLatin1Char('n') ? QChar(u'\n')
                 : next == QLatin1Char('t') ? QChar(u'\t')
                 : next == QLatin1Char('r') ? QChar(u'\r')
                                            : next;
    }
    // Without quotes the program ends at the first blank, and the arguments after it are dropped.
    if (!value.startsWith(QLatin1Char('"')))
        return value.section(QLatin1Char(' '), 0, 0).replace(QStringLiteral("%%"), QStringLiteral("%"));
    QString program;
    for (qsizetype i = 1; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // The closing quote ends the program's path. An escaped quote does not get here, because
        // the branch below consumes it together with its backslash.
        if (c == QLatin1Char('"'))
            break;
        if (c == QLatin1Char('\\') && i + 1 < value.size())
            program += value.at(++i);
        else
            program += c;
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

QString shortcutNameOf(const QString& text)
{
    return FileCtrl2::fileNameFromText(text, 0).trimmed();
}

bool createShortcut(const QString& target, const QStringList& arguments, const QString& folder, const QString& linkName,
                    const QString& icon)
{
    if (target.isEmpty() || folder.isEmpty() || linkName.isEmpty())
        return false;
    if (!QDir().mkpath(folder))
        return false;
    // Each argument is quoted on its own before the blanks join them, and keyFileValue then
    // escapes the finished line once. In the other order the key file's escapes would themselves
    // be taken for part of the arguments.
    QStringList exec{execArgument(target)};
    for (const QString& a : arguments)
        exec << execArgument(a);
    // Only the last ending is dropped, so the link name "Plan 2.1" becomes the file "Plan
    // 2.1.desktop" and still shows as "Plan 2.1".
    QString name = QFileInfo(shortcutFileName(linkName)).completeBaseName();
    // Both values go into a single arg call. With two calls in a row, a %2 inside the name would
    // be replaced by the command line.
    const QByteArray text = QStringLiteral("[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Name=%1\n"
                                           "Exec=%2\n"
                                           "Terminal=false\n")
                                .arg(keyFileValue(name), keyFileValue(exec.join(QLatin1Char(' '))))
                                .toUtf8() +
                            (icon.isEmpty() ? QByteArray() : "Icon=" + keyFileValue(icon).toUtf8() + '\n');
    return FileCtrl2::writeFileAtomic(QDir(folder).filePath(shortcutFileName(linkName)), text) == rOk;
}

QString makeImageFileFilter(const QString& extraPatterns, const QString& extraEntries)
{
    // The extras are appended without a separator, so extraPatterns has to start with a semicolon
    // and extraEntries with a bar.
    return UnitMorvek100::getText(95) + QStringLiteral("|*.jp*;*.bmp;*.gif;*.png;*.tif*") + extraPatterns +
           QStringLiteral("|JPEG|*.jp*|BMP|*.bmp|GIF|*.gif|PNG|*.png|TIFF|*.tif*") + extraEntries;
}

// ---------------------------------------------------------------- view tabs and sorting

int viewTabPosition(int page)
{
    // The position counts from 1 and names the page's character in ViewTabFlags; 0 stands for
    // pages without a flag. The order must match the page list in saveViewTabSettings, which
    // writes the characters one after the other, or stored choices would land on other tabs.
    switch (page) {
    case shell::pgBuildings:
        return 1;
    case shell::pgDoors:
        return 2;
    case shell::pgLimits:
        return 3;
    case shell::pgHistory:
        return 4;
    case shell::pgCyls:
        return 5;
    case shell::pgCabinet:
        return 6;
    case shell::pgUsers:
        return 7;
    // The locking groups' tab is chosen in the View menu like the others: it comes back at the next login too.
    case shell::pgGroups:
        return 8;
    default:
        return 0;
    }
}

int viewTabFlag(int page, int newValue)
{
    const int position = viewTabPosition(page);
    if (position == 0)
        return -1;
    // A shorter stored text is filled up with hidden tabs: 101, asked for position 8, becomes
    // 10100000.
    while (ViewTabFlags.size() < position)
        ViewTabFlags += QLatin1Char('0');
    // Any other value, such as the -1 applyViewTabs passes, only reads the flag.
    if (newValue == 0 || newValue == 1)
        ViewTabFlags[position - 1] = QLatin1Char(newValue == 1 ? '1' : '0');
    return ViewTabFlags[position - 1] == QLatin1Char('1') ? 1 : 0;
}

void applyViewTabs()
{
    QTabWidget* tabs = pageControl();
    if (!tabs)
        return;
    // Page numbers serve as tab indexes. Tabs without a flag are left alone here; the transfer tab
    // is handled by applyRightsToTabs.
    for (int page = 1; page < tabs->count(); ++page)
        if (viewTabPosition(page) != 0)
            tabs->setTabVisible(page, viewTabFlag(page, -1) == 1);
}

bool offersPage(int page, const TUserAuthArray& rights, bool changesBlocked)
{
    if (page != shell::pgTransfer)
        return true;
    // A right left unset denies as "No" does.
    const auto holds = [&rights](TUserAuthIndex right) {
        return rights[right] == UaYesAll || rights[right] == UaAssignedCabinet;
    };
    // One of the two rights is enough, and a right limited to the assigned cabinet counts as held.
    // While changes are blocked the page is not offered to anyone.
    return (holds(UserCanKeyIssue) || holds(UserCanKeyReturn)) && !changesBlocked;
}

void applyRightsToTabs()
{
    if (QTabWidget* tabs = pageControl())
        tabs->setTabVisible(shell::pgTransfer, offersPage(shell::pgTransfer, UserAuthUnit::CurrentUserAuth().rights,
                                                          RunStateUnit::runState().ChangesBlocked));
}

void toggleViewTab(int page, bool save)
{
    QTabWidget* tabs = pageControl();
    if (!tabs)
        return;
    if (tabs->isTabVisible(page)) {
        // The page is left before its tab is hidden; otherwise the tab widget would choose a
        // neighbouring tab by itself.
        if (tabs->currentIndex() == page)
            goBackToLastPage(page);
        tabs->setTabVisible(page, false);
    } else if (OnSwitchToPage) {
        OnSwitchToPage(page, true);
    }
    if (save) {
        // The flags are read from the tabs as they then stand, so pending events are handled
        // before saving.
        platform::processMessagesGuarded();
        saveViewTabSettings();
    }
}

void saveViewTabSettings()
{
    QTabWidget* tabs = pageControl();
    if (!tabs)
        return;
    QString flags;
    // One character for each page in the order of viewTabPosition: with only doors and users shown
    // the text is 01000010.
    for (int page : {shell::pgBuildings, shell::pgDoors, shell::pgLimits, shell::pgHistory, shell::pgCyls,
                     shell::pgCabinet, shell::pgUsers, shell::pgGroups})
        flags += tabs->isTabVisible(page) ? QLatin1Char('1') : QLatin1Char('0');
    ViewTabFlags = flags;
    storeUserSetting(QByteArrayLiteral("ViewTab"), flags);
}

QString makeViewSortText()
{
    QString text;
    for (size_t cls = 0; cls < 256; ++cls) {
        const int flag = UnitMorvek100::NaturalSortFlags[cls] ? 1 : 0;
        const int mode = UnitMorvek100::CompareModes[cls];
        // Classes with both values at 0 are left out, so an empty text means that no class departs
        // from the default.
        if (flag == 0 && mode == 0)
            continue;
        // The class is written in hexadecimal, then the flag as one digit and the mode: class 26
        // with flag 1 and mode 2 gives 1A=12 and a tab.
        text += QString::number(cls, 16).toUpper() + QLatin1Char('=') + QString::number(flag) + QString::number(mode) +
                QLatin1Char('\t');
    }
    return text;
}

void saveViewSortSettings()
{
    storeUserSetting(QByteArrayLiteral("ViewSort"), makeViewSortText());
}

// ---------------------------------------------------------------- layout routines

void collectTabButtons(QWidget* panel, TButtonBar& bar)
{
    if (!panel)
        return;
    bar.panel = panel;
    // The bar is not emptied first, so repeated calls add only buttons it does not hold yet.
    // Buttons nested deeper in the panel are not taken.
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        if (!bar.buttons.contains(button))
            bar.buttons << button;
    std::stable_sort(bar.buttons.begin(), bar.buttons.end(),
                     [](const QAbstractButton* a, const QAbstractButton* b) { return a->x() < b->x(); });
}

void arrangeTabButtons(const TButtonBar& bar)
{
    if (!bar.panel)
        return;
    int visible = 0;
    // isHidden asks for the button's own state. isVisible would also be false for every button
    // while the page around them is not shown.
    for (const QAbstractButton* b : bar.buttons)
        if (!b->isHidden())
            ++visible;
    // Five shown buttons need 400 pixels. In a panel of 380 each gets its text's width plus 10
    // instead, but at least 60: a text of 35 pixels gives 60, one of 90 gives 100.
    const bool narrow = visible * 80 > bar.panel->width();
    const QFontMetrics metrics(measuringFont(bar.panel));
    int left = 0;
    for (QAbstractButton* b : bar.buttons) {
        if (b->isHidden())
            continue;
        const int width = narrow ? std::max(60, metrics.horizontalAdvance(b->text()) + 10) : 80;
        b->setGeometry(left, b->y(), width, b->height());
        left += width;
    }
}

void placeCenteredLabel(QLabel* label, const QString& text, QWidget* panel)
{
    if (!label)
        return;
    label->setText(text);
    // Without a main form there is no font to measure with, and 20 pixels a character are assumed.
    // Both ways add 40 as a margin.
    const int width = g_mainForm ? QFontMetrics(g_mainForm->font()).horizontalAdvance(text) + 40
                                 : static_cast<int>(text.size()) * 20 + 40;
    label->resize(width, label->height());
    if (panel) {
        // The panel's geometry is given in its parent's coordinates, so label and panel need the
        // same parent for the label to land in the middle.
        const QRect area = panel->geometry();
        label->move(area.left() + (area.width() - width) / 2, area.top() + (area.height() - label->height()) / 2);
    }
    label->show();
}

void placeBannerLabel(QLabel* label, const QString& text, QWidget* panel)
{
    if (!label)
        return;
    if (panel) {
        const QRect area = panel->geometry();
        // The label spans the panel's width less 2 pixels on each side and keeps its own height.
        // Without a panel it stays where it is.
        label->setGeometry(area.left() + 2, area.top() + (area.height() - label->height()) / 2, area.width() - 4,
                           label->height());
    }
    label->setText(text);
    label->show();
}

namespace {
// The margin an edit field keeps on each side of its text, inside its contents.
constexpr int LineEditTextMargin = 2;
} // namespace

bool setTextFitFont(QWidget* control, const QString& text)
{
    if (!control)
        return false;
    // Labels and buttons get the text here. For other controls, edit fields among them, the text
    // is only measured and the caller has to set it.
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    if (!g_mainForm)
        return true;
    QFont font = control->font();
    // Each call starts again at 10 points, so a control whose type was made smaller for a long
    // text grows back for a short one.
    int size = 10;
    const auto widthAt = [&](int points) {
        font.setPointSize(points);
        return QFontMetrics(font).horizontalAdvance(text);
    };
    int room = control->contentsRect().width();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // An edit field draws its text inside its frame and a margin of its own: measured by its whole width, a
        // text a letter too long counts as fitting and shows without its first letter.
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->contentsRect();
        option.lineWidth =
            edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QMargins margins = edit->textMargins();
        room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() - margins.left() -
               margins.right() - 2 * LineEditTextMargin;
    }
    // If the text is 120, 108 and 96 pixels wide at 10, 9 and 8 points, a room of 100 ends at 8
    // and fits. A room of 90 also ends at 8, the least size, and the result is false.
    while (room < widthAt(size) && size > 8)
        --size;
    const bool fits = widthAt(size) <= room;
    font.setPointSize(size);
    control->setFont(font);
    return fits;
}

void shiftControlsDown(QWidget* container, int fromTop, int delta)
{
    if (!container)
        return;
    auto* scroll = qobject_cast<QScrollArea*>(container);
    QWidget* parent = scroll && scroll->widget() ? scroll->widget() : container;
    if (scroll)
        scroll->verticalScrollBar()->setValue(0);
    int lowest = 0;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A control exactly at fromTop moves as well; those above it stay.
        if (child->y() < fromTop)
            continue;
        child->move(child->x(), child->y() + delta);
        // QRect's bottom is the last row inside the control, hence the 1: a control moved to 100
        // with a height of 20 has its bottom at 119 and ends at 120, which makes the content 126
        // high.
        lowest = std::max(lowest, child->geometry().bottom() + 1);
    }
    // Only moved controls count for the new height. If none lay at or below fromTop, the content
    // keeps its size.
    if (scroll && lowest > 0)
        parent->resize(parent->width(), lowest + 6);
}

} // namespace UnitMorvek100Win
