/*
 * Keeps a register of clients in up to two files and works out each client's folders from its
 * entry. The state of the run sits in one static record behind accessors that return references;
 * relative client paths, the automatic register and sandbox folders all build on the data root in
 * it, so findDataRoot has to come first. loadClientsRegister merges both files into the shared
 * list. registerClient and unregisterClient instead read one file afresh, change that private list
 * and write it back, so the shared list shows the change only after the next load.
 */
#include "store/MandantUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/StringCodecUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/Clock.h"
#include "platform/PinnedFolder.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "store/MiniDBUnit.h"
#include "store/PgmIniUnit.h"
#include "store/RegistryUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <fcntl.h>
#include <sys/stat.h>

namespace MandantUnit {

namespace {
constexpr int CsidlAppData = 26;
constexpr int CsidlLocalAppData = 28;
constexpr int CsidlCommonAppData = 35;
const QString DataFileName = QStringLiteral("Data.vdb");
const QString SandboxPrefix = QStringLiteral("Sandbox ");
const QString SandboxStampFormat = QStringLiteral("yyyy-MM-dd hh.mm.ss");

struct Globals
{
    QString dataRoot;
    QString explicitRegisterFile;
    TMandantInfosArray clientsRegister;
    // A copy of the entry, not a pointer into clientsRegister, so it stays valid when that vector
    // grows or is cleared.
    std::optional<TMandantInfoRec> currentClient;
    // Empty until setSpreadsheetReader installs one; readRegister tests it first, since calling an
    // empty std::function throws.
    SpreadsheetReader spreadsheetReader;
};

// The static is built on the first call, so code that runs during static initialisation finds it
// ready too.
Globals& globals()
{
    static Globals g;
    return g;
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Keys compare without regard to the case of ASCII letters only.
QString asciiUpper(const QString& text)
{
    // 'a' (97) becomes 'A' (65), while 'ä' stays as it is and so differs from 'Ä' in a key.
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return out;
}

QString keyOf(const TMandantInfoRec& client)
{
    QString key;
    clientKey(key, &client);
    return key;
}

// Spreadsheet registers are told by the first three letters of their extension.
bool hasExtensionStarting(const QString& name, const QStringList& prefixes)
{
    // The folders are cut off first, or a dot in a folder name would count: "a.xls/reg" leaves
    // "reg", which has no extension. Without a separator both searches give -1, and -1 + 1 = 0
    // keeps the whole name.
    const QString fileName =
        name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = fileName.mid(dot + 1).toUpper();
    for (const QString& prefix : prefixes)
        if (extension.startsWith(prefix))
            return true;
    return false;
}

// UTF-8 or ANSI text by detection; lines end at CR LF, LF or CR.
TStandardResult readTextLines(const QString& name, QStringList& lines)
{
    QByteArray bytes;
    const TStandardResult result = FileCtrl2::readFileBytes(name, bytes);
    if (result != rOk)
        return result;
    QString text;
    WideSLUnit::decodeTextAuto(text, bytes);
    if (text.contains(QChar(0)))
        return rDataContainsZeros;
    // CR LF has to go first; if single CRs were replaced before it, each CR LF would turn into two
    // line ends and every second line would be blank.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines = text.split(QLatin1Char('\n'));
    return rOk;
}

// Drops every character up to code 32 from the end, tabs included, so trailing empty cells vanish
// and a row of nothing but tabs becomes empty. Leading tabs stay: they mark an empty name, as the
// main client has.
QString trimmedEnd(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].unicode() < 33)
        --end;
    return text.left(end);
}

// A client entry read back from a register line whose items are separated by tabs.
TMandantInfoRec entryFromLine(const QString& line, bool explicitRegister)
{
    const QStringList items = line.split(QLatin1Char('\t'));
    // A row may have fewer than six items, for instance after trimmedEnd; the missing ones read as
    // empty text.
    auto item = [&](int i) { return i < items.size() ? BasicsUnit::trimBlanks(items[i]) : QString(); };
    TMandantInfoRec entry;
    // From row 2 on, readRegister has already dropped names that are too long, so the cut takes
    // effect only on the title row.
    entry.name = item(0).left(MaxClientNameLength);
    entry.title = item(1);
    entry.text2 = item(2);
    entry.text3 = item(3);
    entry.path = item(4);
    entry.isSandbox = item(5) == QLatin1String("1");
    entry.fromExplicitRegister = explicitRegister;
    return entry;
}

// The lines in the system ANSI code page with CR LF, put in place through a temporary file in the same folder.
bool saveLinesAtomic(const QStringList& lines, const QString& name)
{
    TQStringList list(CP_UTF8);
    for (const QString& line : lines)
        list.add(line.toUtf8());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // On failure the function leaves before writeFileAtomic, so the register on disk keeps its
    // former content.
    if (SLUnit::writeLinesToHandle(buffer, &list) < 0)
        return false;
    const TStandardResult result = FileCtrl2::writeFileAtomic(name, bytes);
    if (result != rOk)
        StatusLog()->addEntry(3, result, QStringLiteral("MandantUnit.writeRegister()"),
                              QStringLiteral("Cannot write the clients register"), name);
    return result == rOk;
}

void setDataRoot(const QString& folder)
{
    // Other functions append names straight to the root, such as dataRoot() +
    // "automaticRegister.csv", and rely on this delimiter.
    globals().dataRoot = FileCtrl2::withTrailingDelimiter(folder);
    // The machine's registry store lives with the data of all clients.
    platform::setCommonRegistryFolder(globals().dataRoot);
}
} // namespace

QString& dataRoot()
{
    return globals().dataRoot;
}

QString& explicitRegisterFile()
{
    return globals().explicitRegisterFile;
}

TMandantInfosArray& clientsRegister()
{
    return globals().clientsRegister;
}

std::optional<TMandantInfoRec>& currentClient()
{
    return globals().currentClient;
}

void setSpreadsheetReader(SpreadsheetReader reader)
{
    globals().spreadsheetReader = std::move(reader);
}

// Accepts ASCII letters, digits, '-' and '.', and beyond ASCII only characters that the system
// code page holds as one byte of 192 or more. Blanks, tabs and path separators are refused, which
// matters because the name becomes part of a folder name and of a tab-separated line. An empty
// name passes, as the main client has none.
bool isValidClientName(const QString& name)
{
    if (name.size() > MaxClientNameLength)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.')
            continue;
        if (u < 128)
            return false;
        bool ok = false;
        const QByteArray ansi = BasicsUnit::encodeText(QString(c), BasicsUnit::systemAnsiCodePage(), &ok);
        if (!ok || ansi.size() != 1 || static_cast<unsigned char>(ansi[0]) < 192)
            return false;
    }
    return true;
}

void clientKey(QString& key, const TMandantInfoRec* client)
{
    key.clear();
    if (!client)
        return;
    // Two entries that write the same folder differently, one relative and one absolute, get the
    // same key here, because the path is resolved against the data root before it is joined to the
    // name.
    QString folder = client->path;
    if (folder.isEmpty())
        folder = dataRoot();
    else
        FileCtrl2::makeAbsolutePath(dataRoot(), folder);
    key = client->name + QLatin1Char('\t') + folder;
}

void clientBaseFolder(QString& folder, const TMandantInfoRec* client)
{
    folder.clear();
    if (!client)
        return;
    if (client->path.isEmpty()) {
        folder = dataRoot();
        return;
    }
    QString path = client->path;
    FileCtrl2::makeAbsolutePath(dataRoot(), path);
    if (FileCtrl2::isFullPath(path))
        folder = FileCtrl2::withTrailingDelimiter(path);
}

// With base folder "/d/", subFolder "/Docs/" and client "a", the separators around "Docs" are
// stripped and "/d/Docs-a" with a trailing delimiter results. At most one separator is taken from
// each end.
void clientFolder(QString& folder, const TMandantInfoRec* client, const QString& subFolder)
{
    clientBaseFolder(folder, client);
    QString sub = subFolder;
    if (!sub.isEmpty() && isSeparator(sub.front()))
        sub.remove(0, 1);
    if (!sub.isEmpty() && isSeparator(sub.back()))
        sub.chop(1);
    // Without a base folder the sub-folder alone would be a relative path, so the result stays
    // empty instead.
    if (folder.isEmpty() || sub.isEmpty())
        return;
    if (client && !client->name.isEmpty())
        sub += QLatin1Char('-') + client->name;
    folder = FileCtrl2::withTrailingDelimiter(folder + sub);
}

void dataFolderName(QString& name, const TMandantInfoRec* client)
{
    name = QStringLiteral("Data");
    if (client && !client->name.isEmpty())
        name += QLatin1Char('-') + client->name;
}

void registerFileName(QString& name, bool explicitRegister)
{
    if (explicitRegister)
        name = explicitRegisterFile();
    else
        name = dataRoot().isEmpty() ? QString() : dataRoot() + QStringLiteral("automaticRegister.csv");
}

// Row 0 of a file is skipped, row 1 is the title row and clients start at row 2. An error returns
// before reg is touched, so entries already in it survive a failed second read.
TStandardResult readRegister(bool explicitRegister, TMandantInfosArray& reg)
{
    QString name;
    registerFileName(name, explicitRegister);
    if (name.isEmpty())
        return rFileNotFound;
    QStringList lines;
    if (hasExtensionStarting(name, {QStringLiteral("XLS"), QStringLiteral("ODS")})) {
        const SpreadsheetReader& reader = globals().spreadsheetReader;
        if (!reader || !reader(name, lines))
            return rCannotOpenFile;
    } else {
        const TStandardResult result = readTextLines(name, lines);
        if (result != rOk)
            return result;
        // The spreadsheet adapter already joins its cells by tabs; after this call text registers
        // have the same form, and the code below serves both.
        StringCodecUnit::delimitedToTabs(lines);
    }
    // The title row of a second register is not taken.
    for (int i = reg.empty() ? 1 : 2; i < lines.size(); ++i) {
        const QString line = trimmedEnd(lines[i]);
        if (line.isEmpty())
            continue;
        // The title row is exempt, since its headings may hold blanks that a client name must not
        // have. Further down, a row with an invalid name is passed over without an error.
        if (i >= 2 && !isValidClientName(BasicsUnit::trimBlanks(line.section(QLatin1Char('\t'), 0, 0))))
            continue;
        reg.push_back(entryFromLine(line, explicitRegister));
    }
    // A title row without clients counts as no register, so callers can simply test for an empty
    // list.
    if (reg.size() == 1)
        reg.clear();
    return rOk;
}

// Clients are the same when name and absolute folder agree without regard to ASCII case; two
// clients may share a name if their folders differ. On true, index is the place of the new entry
// at the end.
bool addClient(const TMandantInfoRec& client, TMandantInfosArray& reg, int& index)
{
    const QString key = asciiUpper(keyOf(client));
    // Entry 0 is the title row. It has an empty name and may have an empty path, so its key could
    // equal the main client's and must not be compared.
    for (size_t i = 1; i < reg.size(); ++i) {
        if (asciiUpper(keyOf(reg[i])) == key) {
            index = static_cast<int>(i);
            return false;
        }
    }
    reg.push_back(client);
    index = static_cast<int>(reg.size()) - 1;
    return true;
}

void addTitleEntry(TMandantInfosArray& reg)
{
    TMandantInfoRec title;
    title.title = QStringLiteral("Title");
    reg.push_back(title);
}

void addMainEntry(TMandantInfosArray& reg)
{
    // The title row has to exist before addClient, or the main client would land at index 0 and be
    // taken for the headings. If the register already lists the main client, addClient leaves the
    // list as it is.
    if (reg.empty())
        addTitleEntry(reg);
    TMandantInfoRec main;
    main.title = UnitMorvek100::getText(123);
    int index = 0;
    addClient(main, reg, index);
}

// The explicit register is read first, so its title row and entries lead the list. The main client
// is added only when all entries come from the automatic register; an explicit register that lists
// clients has to name the main one itself. With neither giving entries the list stays empty.
void loadClientsRegister()
{
    currentClient().reset();
    TMandantInfosArray& reg = clientsRegister();
    reg.clear();
    readRegister(true, reg);
    const bool explicitGaveNothing = reg.empty();
    readRegister(false, reg);
    if (explicitGaveNothing && !reg.empty())
        addMainEntry(reg);
}

void clientRecordText(QString& line, const TMandantInfoRec& client)
{
    // The order of the items has to match the indexes in entryFromLine. fromExplicitRegister is
    // left out because the file an entry is read from determines it.
    const QChar tab(u'\t');
    line = client.name + tab + client.title + tab + client.text2 + tab + client.text3 + tab + client.path + tab +
           (client.isSandbox ? QLatin1Char('1') : QLatin1Char('0'));
}

bool writeRegister(const TMandantInfosArray& reg, bool explicitRegister)
{
    QString name;
    registerFileName(name, explicitRegister);
    if (name.isEmpty())
        return false;
    if (hasExtensionStarting(name, {QStringLiteral("XLS")})) {
        MsgDlgUnit::showError(QStringLiteral("An Excel file cannot be saved."));
        return false;
    }
    // An automatic register with no clients left is deleted rather than kept with only its title
    // row. If the deletion fails, the code goes on and overwrites the file with what is left. An
    // explicit register is not deleted.
    if (!explicitRegister && reg.size() <= 1) {
        if (FileCtrl2::deleteFileRetry(name))
            return true;
    }
    // readRegister skips row 0, so an empty line holds that place; without it the title row would
    // be lost and the first client read as the title.
    QStringList lines{QString()};
    for (const TMandantInfoRec& client : reg) {
        // A merged list can hold entries of both files; those of the other register must not be
        // copied into this one.
        if (client.fromExplicitRegister != explicitRegister)
            continue;
        QString line;
        clientRecordText(line, client);
        lines.append(line);
    }
    return saveLinesAtomic(lines, name);
}

bool registerClient(const TMandantInfoRec& client, bool explicitRegister)
{
    TMandantInfosArray reg;
    const TStandardResult read = readRegister(explicitRegister, reg);
    // A register that exists but could not be read would be replaced by this one entry.
    if (read != rOk && read != rFileNotFound)
        return false;
    if (reg.empty()) {
        addTitleEntry(reg);
        // writeRegister drops entries whose flag differs from the file being written. Without
        // this, a new explicit register would lose its title row and its first client would move
        // into that place.
        reg.back().fromExplicitRegister = explicitRegister;
    }
    TMandantInfoRec entry = client;
    entry.fromExplicitRegister = explicitRegister; // the file being written holds only its own entries
    int index = 0;
    // The client is already listed: the result is false and the file is not touched.
    if (!addClient(entry, reg, index))
        return false;
    return writeRegister(reg, explicitRegister);
}

// True means that the client is not in the register afterwards, so a missing file, an empty
// register and an unknown client all succeed without writing.
bool unregisterClient(const TMandantInfoRec& client, bool explicitRegister)
{
    TMandantInfosArray reg;
    const TStandardResult read = readRegister(explicitRegister, reg);
    if (read == rFileNotFound)
        return true;
    if (read != rOk)
        return false;
    if (reg.size() <= 1)
        return true;
    const QString key = keyOf(client);
    for (size_t i = 1; i < reg.size(); ++i) {
        // The case of the letters counts here, unlike in addClient.
        if (keyOf(reg[i]) == key) {
            // When this was the last client, only the title row remains and writeRegister deletes
            // an automatic register.
            reg.erase(reg.begin() + static_cast<std::ptrdiff_t>(i));
            return writeRegister(reg, explicitRegister);
        }
    }
    return true;
}

void makeSandboxFolder(QString& folder)
{
    folder.clear();
    if (dataRoot().isEmpty())
        return;
    // The stamp is exact to the second. A second call within the same second gets the same name,
    // mkdirat fails on the existing folder, and the result stays empty.
    const QString stamp = platform::now().toLocalTime().toString(SandboxStampFormat);
    const QString candidate = dataRoot() + SandboxPrefix + stamp;
    // mkdir, not mkpath: an existing folder (or a link) must fail. Made beneath the kept data folder, never in a
    // folder put in its place.
    const platform::AtName at = platform::atName(candidate);
    if (::mkdirat(at.dir, at.c(), 0777) == 0)
        folder = FileCtrl2::withTrailingDelimiter(candidate);
}

bool isSandboxFolderName(const QString& name)
{
    // Has to be kept in step with SandboxPrefix and SandboxStampFormat, or new sandboxes would no
    // longer be recognised. Only the places of the digits are checked, not whether they form a
    // real date.
    static const QRegularExpression pattern(
        QStringLiteral("^Sandbox [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}\\.[0-9]{2}\\.[0-9]{2}$"));
    return pattern.match(name).hasMatch();
}

bool rememberClientFolder(const QString& folder)
{
    TMandantInfoRec entry;
    if (currentClient())
        entry = *currentClient();
    // The current client may come from the explicit register, but its sandbox is entered in the
    // automatic one. The name is kept, so folder and file names built from it still fit the copied
    // data.
    entry.fromExplicitRegister = false;
    entry.title = BasicsUnit::trimBlanks(entry.title + QLatin1Char(' ') + UnitMorvek100::getText(81).toUpper());
    entry.path = folder;
    entry.isSandbox = true;
    const bool registered = registerClient(entry, false);
    // The last choice is stored only after the entry is in the register; otherwise it would name a
    // client that the register does not hold.
    if (registered)
        RegistryUnit::writeRegString(false, QStringLiteral("LastSubscriber"), keyOf(entry));
    return registered;
}

void appDataFolder(QString& folder, int csidl, bool check)
{
    folder.clear();
    const QString base = FileCtrl2::getSpecialFolder(csidl);
    if (base.isEmpty())
        return;
    const QString candidate = FileCtrl2::withTrailingDelimiter(base) + QStringLiteral("Velmo/Morvek/Data/");
    if (!check || FileCtrl2::fileExists(candidate + DataFileName))
        folder = candidate;
}

bool createAppDataRoot()
{
    // A new data root goes to the user's data folder; the settings' folder holds only an older one.
    for (int csidl : {CsidlCommonAppData, CsidlLocalAppData}) {
        QString folder;
        // Without the check, because a new root cannot hold a data file yet.
        appDataFolder(folder, csidl, false);
        // mkpath also succeeds when the folder is already there. Where it cannot be made, the next
        // place is tried.
        if (!folder.isEmpty() && QDir().mkpath(platform::toNativePath(folder))) {
            setDataRoot(folder);
            return true;
        }
    }
    return false;
}

bool clientsChosenAtLogin()
{
    const TPgmParams& params = ParamsUnit::pgmParams();
    QString value;
    return params.findParam(QStringLiteral("datafile"), value) == 0 &&
           params.findParam(QStringLiteral("datapath"), value) == 0;
}

// "datapath" names a folder and goes before "datafile", of which only the folder part is used.
// With check, a "datapath" folder that exists but lacks the data file is passed over without a
// message, and "datafile" gets its turn.
void dataPathFromCommandLine(QString& folder, bool check)
{
    folder.clear();
    const TPgmParams& params = ParamsUnit::pgmParams();
    // The user name goes in first, so that the finished text is what gets resolved against the
    // program folder.
    auto expanded = [](QString value) {
        PgmSetUnit::expandUserName(value);
        FileCtrl2::makeAbsolutePath(PgmSet().programFolder, value);
        return value;
    };
    QString path = params.getParamValue(QStringLiteral("datapath"));
    if (!path.isEmpty()) {
        path = FileCtrl2::withTrailingDelimiter(expanded(path));
        if (!check || FileCtrl2::fileExists(path + DataFileName)) {
            folder = path;
            return;
        }
        // A mistyped or vanished folder must not pass unnoticed while another data file opens.
        if (!QFileInfo(platform::toNativePath(path)).isDir()) {
            StatusLog()->addEntry(3, rFolderNotFound, QStringLiteral("MandantUnit.dataPathFromCommandLine()"), {},
                                  path);
            MsgDlgUnit::showError(
                LngEnv()
                    ->translateText(QString::fromUtf8("Der auf der Befehlszeile genannte Datenordner fehlt oder ist "
                                                      "kein Ordner. Der gewohnte Datenordner wird geöffnet."),
                                    langGerman)
                    .text +
                QLatin1Char('\r') + path);
        }
    }
    path = params.getParamValue(QStringLiteral("datafile"));
    if (path.isEmpty())
        return;
    path = expanded(path);
    if (check && !FileCtrl2::fileExists(path))
        return;
    // "/x/y.vdb" gives "/x/", the separator included. Without a separator the folder stays empty
    // and findDataRoot goes on searching.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        folder = path.left(cut + 1);
}

// The first source that yields a folder wins, so the order of the steps is the order of
// precedence. Once a root is set, later calls return at once and ignore both arguments.
bool findDataRoot(bool check, bool create)
{
    if (!dataRoot().isEmpty())
        return true;
    QString folder;
    dataPathFromCommandLine(folder, check);
    if (folder.isEmpty())
        PgmIniUnit::getDataPathSetting(folder, check);
    // The check is on here whatever the caller asked for; without it the first of these folders
    // would be taken even with no data in it, and the places after it would not be reached.
    if (folder.isEmpty())
        appDataFolder(folder, CsidlLocalAppData, true);
    // Where earlier versions made the data root: a user's data there is still found.
    if (folder.isEmpty())
        appDataFolder(folder, CsidlAppData, true);
    if (folder.isEmpty())
        appDataFolder(folder, CsidlCommonAppData, true);
    if (folder.isEmpty())
        PgmIniUnit::defaultDataFolder(folder);
    if (!folder.isEmpty())
        setDataRoot(folder);
    else if (create)
        createAppDataRoot();
    return !dataRoot().isEmpty();
}

int getStartClass(TMiniDB* store)
{
    int startClass = 0;
    if (store && store->isOpen()) {
        bool ok = false;
        const int n = store->getUserIniValue(QByteArrayLiteral("stic")).trimmed().toInt(&ok);
        // Only the low byte counts: 263 gives 7, while 256 gives 0 and so the default 4. Text that
        // is not a number also leads to the default.
        startClass = ok ? (n & 0xFF) : 0;
    }
    return startClass == 0 ? 4 : startClass;
}

} // namespace MandantUnit
