/*
 * Picks one of four external signing programs and starts it on a PDF. A pad choice becomes a list
 * of slots, padFlags turns the slots whose program is found into bits, and signPdf starts the
 * lowest slot among them. Slots 1 and 2 need preparation first, a signature set or a job file,
 * while the other two get the bare PDF path. Choice, found programs and folder overrides live in
 * one process-wide state, so setPadChoice must come before the calls that depend on it. The print
 * flow reaches all this through the adapter that installSignaturePad registers.
 */
#include "printing/SignaturePadUnit.h"

#include "foundation/ErrorUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/PgmSetUnit.h"
#include "printing/DocumentSeams.h"
#include "printing/ToolRunUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <array>

namespace SignaturePadUnit {

namespace {

constexpr int SlotCount = 4;
// Indexed by slot - 1. The bits do not rise with the slot number (slot 1 is 8, slot 2 is 4), so a
// flag is looked up here and not computed by shifting.
constexpr std::array<uint32_t, SlotCount> SlotFlags = {PadSlot1, PadSlot2, PadSlot3, PadSlot4};
const QString DefaultSetPath = QStringLiteral("System/SignatureSet.sss");
const QString DefaultSetsFolder = QStringLiteral("SignaturePad1/SignatureSets");
const QString DefaultJobFolder = QStringLiteral("SignaturePad2");

// An empty entry in programs means "not found so far"; an empty documents or localData means the
// system's folder is used.
struct State
{
    int choice = 1;
    std::array<QString, SlotCount> programs;
    QString documents;
    QString localData;
};

State& state()
{
    static State s;
    return s;
}

QString setting(int slot, const char* name)
{
    // The file is looked up on each call, so a settings file that appears later is still noticed.
    // Slot 2 with "Program" reads the key "SignaturePad2/Program"; a missing file and a missing
    // key both give ''.
    const QString file = ToolRunUnit::machineSettingsFile(QStringLiteral("ExternalPrograms.ini"));
    if (!QFileInfo(file).isFile())
        return {};
    QSettings ini(file, QSettings::IniFormat);
    return ini.value(QStringLiteral("SignaturePad%1/").arg(slot) + QLatin1String(name)).toString().trimmed();
}

// A slot's folder setting, or the slot's own folder when the settings name only its program.
QString folderSetting(int slot, const char* name, const QString& fallback)
{
    const QString value = setting(slot, name);
    return value.isEmpty() ? fallback : value;
}

// A sub-folder below a user folder; '' for a name that would lead out of it.
QString below(const QString& base, const QString& sub)
{
    if (base.isEmpty() || sub.isEmpty() || QDir::isAbsolutePath(sub))
        return {};
    // Cleaning resolves ".." before the prefix test, and the slash after the base keeps a sibling
    // folder from matching: base "/u/docs" with sub "../docs2/x" becomes "/u/docs2/x", which does
    // not start with "/u/docs/" and gives ''. A sub of "." fails too, as it names the base itself.
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + sub);
    if (!path.startsWith(QDir::cleanPath(base) + QLatin1Char('/')))
        return {};
    return path + QLatin1Char('/');
}

QString documentsFolder()
{
    return state().documents.isEmpty() ? FileCtrl2::getDocumentsFolder() : state().documents;
}

QString localDataFolder()
{
    return state().localData.isEmpty() ? FileCtrl2::getSpecialFolder(28) : state().localData;
}

QByteArray defaultSet()
{
    QByteArray bytes;
    // The copy in the data folder wins; an unreadable or empty one falls through to the base
    // folder. The caller learns of failure from an empty result.
    if (FileCtrl2::readFileBytes(PgmSet().dataFolder + DefaultSetPath, bytes) == rOk && !bytes.isEmpty())
        return bytes;
    bytes.clear();
    FileCtrl2::readFileBytes(PgmSet().baseFolder + DefaultSetPath, bytes);
    return bytes;
}

bool start(const QString& program, const QStringList& arguments)
{
    return PgmSetUnit::runProgram(program, arguments, PgmSetUnit::ShowCommand::Normal, false);
}

bool signWithSlot(int slot, const QString& pdf, const QString& setName, bool autoStart)
{
    const QString program = findProgram(slot);
    if (program.isEmpty())
        return false;
    switch (slot) {
    case 1:
        return start(program, slot1Arguments(pdf, signatureSetFile(setName), autoStart));
    case 2: {
        // The order matters: the program is told only the job file's path, so folder and file must
        // be there before it starts. The file name is fixed, so each job uses the same path.
        const QString folder = below(localDataFolder(), folderSetting(2, "JobFolder", DefaultJobFolder));
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return false;
        const QString job = folder + QStringLiteral("Morvek.json");
        if (FileCtrl2::writeWholeFile(job, jobText(pdf)) != rOk)
            return false;
        return start(program, slot2Arguments(job));
    }
    default:
        return start(program, {pdf});
    }
}

// The job a slot-2 program reads, as a document for the pad maker's interface (CR LF, no final line break).
const char* const JobLines[] = {
    "{ \"file\": {",
    "\"input\": {",
    "\"filesystem\": \"%P\",",
    "\"http_get\": null",
    "},",
    "\"output\": {",
    "\"filesystem\": \"%P.out.pdf\",",
    "\"http_post\": null",
    "},",
    "\"authentication\": {",
    "\"pdf_user_password\": null,",
    "\"http_user\": null,",
    "\"http_password\": null",
    "}",
    "},",
    "\"configuration\": {",
    "\"show_annotate\": true,",
    "\"show_manual_signature\": true,",
    "\"error_handler_url\": null,",
    "\"process_text_tags\": false",
    "},",
    "\"initials\": null }",
};

class TSignaturePads : public DocumentSeams::SignaturePad
{
public:
    bool isAvailable() override { return isSignaturePadAvailable(); }
    // The qualified name is needed: a plain missingProgram() would find this member and call
    // itself without end.
    QString missingProgram() override { return SignaturePadUnit::missingProgram(); }
    bool sign(const QString& pdfFile, const QString& signatureSet, bool atOnce) override
    {
        return signPdf(pdfFile, signatureSet, atOnce);
    }
};

} // namespace

int padChoice()
{
    return state().choice;
}

void setPadChoice(int choice)
{
    state().choice = choice;
}

QString findProgram(int slot)
{
    // Slots count from 1, the cache from 0; this check keeps the index below in range.
    if (slot < 1 || slot > SlotCount)
        return {};
    QString& kept = state().programs[static_cast<size_t>(slot - 1)];
    if (!kept.isEmpty())
        return kept;
    const QFileInfo info(setting(slot, "Program"));
    // A relative path is refused because its meaning would depend on the working directory.
    // Nothing is stored on failure, so the next call reads the settings again.
    if (info.filePath().isEmpty() || !info.isAbsolute() || !info.isFile() || !info.isExecutable())
        return {};
    kept = info.absoluteFilePath();
    return kept;
}

namespace {

// The slots a pad choice looks at, in the order they are tried.
QList<int> slotsOf(int choice)
{
    // Any value not listed, such as 9 or -1, behaves like choice 1. Choice 0 gives an empty list,
    // which makes padFlags 0 and signPdf false.
    switch (choice) {
    case 0:
        return {};
    case 2:
        return {2};
    case 3:
        return {1};
    case 4:
        return {3};
    case 5:
        return {4};
    default:
        return {1, 2, 3, 4};
    }
}

} // namespace

// Collects every candidate found, not just the first: choice 1 with programs in slots 1 and 3
// gives 8 | 16 = 24.
uint32_t padFlags(int choice)
{
    uint32_t flags = 0;
    for (int slot : slotsOf(choice))
        if (!findProgram(slot).isEmpty())
            flags |= SlotFlags[size_t(slot - 1)];
    return flags;
}

QString missingProgram()
{
    const QList<int> candidates = slotsOf(padChoice());
    for (int slot : candidates)
        if (!findProgram(slot).isEmpty())
            return {};
    // The raw setting is returned, so the text may be a relative path or name a file that does not
    // exist. The first slot with a name decides.
    for (int slot : candidates) {
        const QString named = setting(slot, "Program");
        if (!named.isEmpty())
            return named;
    }
    return {};
}

bool isSignaturePadAvailable()
{
    return padFlags(padChoice()) != 0;
}

bool signPdf(const QString& pdfFile, const QString& signatureSetName, bool autoStart)
{
    // Walks the slots upwards, not the bits: with flags 24, slot 1 is started and slot 3 is not
    // reached. If that start fails, no other slot is tried.
    const uint32_t flags = padFlags(padChoice());
    for (int slot = 1; slot <= SlotCount; ++slot)
        if (flags & SlotFlags[static_cast<size_t>(slot - 1)])
            return signWithSlot(slot, pdfFile, signatureSetName, autoStart);
    return false;
}

QStringList slot1Arguments(const QString& pdfFile, const QString& setFile, bool autoStart)
{
    QStringList arguments{QStringLiteral("-pdf=") + pdfFile};
    // Saving and starting by themselves are asked for only with a set file; without one the
    // program gets just "-pdf=...", even when autoStart is true.
    if (!setFile.isEmpty()) {
        arguments << QStringLiteral("-sss=") + setFile << QStringLiteral("-autosave");
        if (autoStart)
            arguments << QStringLiteral("-autostartsig");
    }
    return arguments;
}

QStringList slot2Arguments(const QString& jobFile)
{
    return {QStringLiteral("-apiFile"), jobFile};
}

QString signatureSetFile(const QString& signatureSetName)
{
    // The sets folder is not created here; without it slot 1 runs with no set. The path ends in a
    // slash, so file names are simply appended.
    const QString folder = below(documentsFolder(), folderSetting(1, "SetsFolder", DefaultSetsFolder));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    if (!signatureSetName.isEmpty()) {
        const QString named = folder + QStringLiteral("Morvek ") + signatureSetName + QStringLiteral(".sss");
        if (QFileInfo(named).isFile())
            return named;
    }
    const QString general = folder + QStringLiteral("Morvek.sss");
    if (QFileInfo(general).isFile())
        return general;
    // Reached only while the general file is missing. Once written, it is found by the test above,
    // and the default set is not read again.
    const QByteArray bytes = defaultSet();
    if (bytes.isEmpty() || FileCtrl2::writeWholeFile(general, bytes) != rOk)
        return {};
    return general;
}

QByteArray jsonEscape(const QByteArray& utf8, bool escapeSlash)
{
    QByteArray out;
    out.reserve(utf8.size() + 8);
    for (const char ch : utf8) {
        // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up could count as
        // below 32 and be escaped. This way they are copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case 8:
            out += "\\b";
            break;
        case 9:
            out += "\\t";
            break;
        case 10:
            out += "\\n";
            break;
        case 12:
            out += "\\f";
            break;
        case 13:
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += escapeSlash ? "\\/" : "/";
            break;
        default:
            if (c < 32)
                out += "\\u" + QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
            else
                out += ch;
        }
    }
    return out;
}

QByteArray jobText(const QString& pdfFile)
{
    // Escaped before it is put in, since a quote or backslash in the file name would otherwise
    // break the JSON string. For "/tmp/a.pdf" the input line holds that path and the output line
    // "/tmp/a.pdf.out.pdf".
    const QByteArray path = jsonEscape(pdfFile.toUtf8(), false);
    QByteArrayList lines;
    for (const char* line : JobLines)
        lines << QByteArray(line).replace("%P", path);
    return lines.join("\r\n");
}

void installSignaturePad()
{
    // Static because only a pointer is handed over, which must stay valid after this function
    // returns.
    static TSignaturePads pads;
    DocumentSeams::setSignaturePad(&pads);
}

void setUserFoldersForTests(const QString& documents, const QString& localData)
{
    state().documents = documents;
    state().localData = localData;
}

void resetForTests()
{
    // The folder overrides are left as they are; only setUserFoldersForTests changes them.
    State& s = state();
    s.choice = 1;
    for (QString& p : s.programs)
        p.clear();
}

} // namespace SignaturePadUnit
