/*
 * Fills Word templates and saves them as DOCX or PDF, with an external office program doing the
 * conversions. TWordOLE holds one document at a time: openDocument loads it, findText marks a
 * token for insertTable, and saveAs builds the result in a private folder before putting it in
 * place. The text work is done by DocxUnit; the office program is run only to probe it, to read
 * doc and rtf files and to make PDFs. A process-wide state remembers the probe's result and may
 * keep one TOfficeApp, with its profile folder, between documents. The print flow gets in through
 * the starter that installWordStarter registers.
 */
#include "printing/WordDocOLEUnit.h"

#include "foundation/ErrorUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/WideSLUnit.h"
#include "printing/DocumentSeams.h"
#include "printing/DocxUnit.h"
#include "printing/ToolRunUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace WordDocOLEUnit {

namespace {

const QString Place = QStringLiteral("WordDocOLEUnit");
constexpr int DefaultTimeLimit = 120;

// program is filled only while availability is waAvailable. kept holds at most one idle
// application, which no TWordOLE owns at that time.
struct State
{
    int availability = waUnknown;
    QString program;
    bool keep = false;
    std::unique_ptr<TOfficeApp> kept;
};

State& state()
{
    static State s;
    return s;
}

QString settingsFile()
{
    return ToolRunUnit::machineSettingsFile(QStringLiteral("ExternalPrograms.ini"));
}

QString configuredProgram()
{
    const QString file = settingsFile();
    if (QFileInfo(file).isFile()) {
        QSettings ini(file, QSettings::IniFormat);
        // A configured path wins even when it turns out to be unusable; the PATH is searched only
        // when none is set.
        const QString path = ini.value(QStringLiteral("soffice/ProgramPath")).toString();
        if (!path.isEmpty())
            return path;
    }
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// A new folder of our own in the instance's private temporary folder; '' when none could be made.
QString newPrivateFolder(const QString& extension)
{
    QString name;
    WideSLUnit::newTempFileName(name, extension);
    // mkdir fails for a folder that already exists, so the caller gets one that nobody else has
    // made or filled.
    if (name.isEmpty() || !QDir().mkdir(name))
        return {};
    QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return name;
}

void removeFolder(const QString& folder)
{
    // The check is vital: QDir on an empty string means the current directory, which would then be
    // deleted with all its contents.
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

// Creating the application: the office program, found and answering once per run.
std::unique_ptr<TOfficeApp> startApplication()
{
    State& s = state();
    // Both outcomes are remembered: after a failed probe, later calls return null at once, even if
    // the program has been installed since. Only resetForTests allows a new probe.
    if (s.availability == waUnknown) {
        const QString program = configuredProgram();
        const QFileInfo info(program);
        bool ok = !program.isEmpty() && info.isAbsolute() && info.isFile() && info.isExecutable();
        // A file that merely looks executable is not enough; it must also answer "--version" with
        // exit code 0 within the time limit.
        ok = ok && ToolRunUnit::runTool(info.absoluteFilePath(), {QStringLiteral("--version")}, timeLimitSeconds());
        s.availability = ok ? waAvailable : waUnavailable;
        s.program = ok ? info.absoluteFilePath() : QString();
        // Logs the path that was tried, because s.program is empty after a failure.
        TStatusMsgList::addEntry(StatusLog(), ok ? 0 : 2, ok ? rOk : rDLLNotFound, Place, QStringLiteral("soffice"),
                                 program);
    }
    if (s.availability != waAvailable)
        return nullptr;
    return std::make_unique<TOfficeApp>(s.program);
}

// Hands an application back: kept for the next document while the switch is on, else quit.
void release(std::unique_ptr<TOfficeApp>& app)
{
    State& s = state();
    // When one is already kept, the second is destroyed along with its profile folder. After the
    // move app is null and the reset does nothing.
    if (app && s.keep && !s.kept)
        s.kept = std::move(app);
    app.reset();
}

// The print flow's Word: one TWordOLE per output.
class TOfficeDocument : public TWordDocument
{
public:
    // The pointer is borrowed from the TOfficeAutomation that made this object, so the document
    // must not be used after that one is gone.
    explicit TOfficeDocument(TWordOLE* ole) : m_ole(ole) {}
    bool contains(const QString& token) override { return m_ole->findText(token); }
    void replaceAll(const QString& token, const QString& value) override { m_ole->replaceAll(token, value); }
    bool insertTable(const QString& token, const TTable& table) override
    {
        // findText must come first: it sets the selection that insertTable replaces. A missing
        // token gives false and leaves the document unchanged.
        return m_ole->findText(token) && m_ole->insertTable(&table);
    }
    bool saveAs(const QString& path, int format) override { return m_ole->saveAs(path, static_cast<uint8_t>(format)); }

private:
    TWordOLE* m_ole;
};

class TOfficeAutomation : public TWordAutomation
{
public:
    explicit TOfficeAutomation(std::unique_ptr<TWordOLE> ole) : m_ole(std::move(ole)) {}
    std::unique_ptr<TWordDocument> open(const QString& path) override
    {
        // Each open replaces the document in the one shared TWordOLE, so an earlier
        // TOfficeDocument from here would then act on the new file.
        if (!m_ole->openDocument(path, false))
            return nullptr;
        return std::make_unique<TOfficeDocument>(m_ole.get());
    }
    QString refusal() const override { return m_ole->refusal(); }

private:
    std::unique_ptr<TWordOLE> m_ole;
};

} // namespace

TOfficeApp::~TOfficeApp()
{
    removeFolder(m_profile);
}

QString TOfficeApp::profileFolder()
{
    // An empty path means no folder yet, so a failed attempt is repeated on the next call. Once
    // made, the folder serves all conversions of this object.
    if (m_profile.isEmpty())
        m_profile = newPrivateFolder(QStringLiteral(".profile"));
    return m_profile;
}

QString TOfficeApp::convert(const QString& input, const QString& format, const QString& outFolder)
{
    const QString profile = profileFolder();
    if (profile.isEmpty() || input.isEmpty() || outFolder.isEmpty())
        return {};
    // A private profile: the user's own office may be running, and parallel runs must not share one.
    const QStringList arguments{QStringLiteral("-env:UserInstallation=") +
                                    QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                                QStringLiteral("--headless"),
                                QStringLiteral("--norestore"),
                                QStringLiteral("--nologo"),
                                QStringLiteral("--convert-to"),
                                format,
                                QStringLiteral("--outdir"),
                                outFolder,
                                input};
    // The result is expected under the input's name with the new suffix: "a.b.doc" to docx gives
    // "a.b.docx", as only the last suffix is dropped.
    const QString output = QDir(outFolder).filePath(QFileInfo(input).completeBaseName() + QLatin1Char('.') + format);
    // A leftover of that name must go first, or it would pass the file test below as the result of
    // a run that wrote nothing.
    QFile::remove(output);
    // The program answers 0 also when it wrote nothing: only the file counts.
    if (!ToolRunUnit::runTool(m_program, arguments, timeLimitSeconds()) || !QFileInfo(output).isFile())
        return {};
    return output;
}

bool isWordAvailable()
{
    State& s = state();
    if (s.availability != waUnknown)
        return s.availability == waAvailable;
    std::unique_ptr<TOfficeApp> app = startApplication();
    const bool ok = app != nullptr;
    // With keep on, the application just made for the probe is stored for the first document
    // instead of being thrown away.
    release(app);
    return ok;
}

int availability()
{
    return state().availability;
}

void setKeepWordRunning(bool keep)
{
    State& s = state();
    if (!keep)
        s.kept.reset();
    s.keep = keep;
}

bool keepWordRunning()
{
    return state().keep;
}

bool hasKeptApplication()
{
    return state().kept != nullptr;
}

int timeLimitSeconds()
{
    // Read anew on each call, so a changed limit counts from the next run. Zero, negative and
    // non-numeric values give 120.
    const QString file = settingsFile();
    if (!QFileInfo(file).isFile())
        return DefaultTimeLimit;
    QSettings ini(file, QSettings::IniFormat);
    bool ok = false;
    const int limit = ini.value(QStringLiteral("soffice/TimeLimitSeconds")).toInt(&ok);
    return ok && limit > 0 ? limit : DefaultTimeLimit;
}

void installWordStarter()
{
    // Each call makes its own TWordOLE, and on success the automation owns it. Null tells the
    // print flow that no office program is available.
    DocumentSeams::setWordStarter([]() -> std::unique_ptr<TWordAutomation> {
        auto ole = std::make_unique<TWordOLE>();
        if (!ole->startWord())
            return nullptr;
        return std::make_unique<TOfficeAutomation>(std::move(ole));
    });
}

void resetForTests()
{
    State& s = state();
    s.kept.reset();
    s.keep = false;
    s.availability = waUnknown;
    s.program.clear();
}

} // namespace WordDocOLEUnit

using namespace WordDocOLEUnit;

TWordOLE::TWordOLE() = default;

TWordOLE::~TWordOLE()
{
    // The document and its work folder go first; then the application is either kept for the next
    // TWordOLE or destroyed.
    closeDocument();
    release(m_app);
}

void TWordOLE::closeDocument()
{
    // m_refusal is not touched, because openDocument sets it just before calling this and the
    // caller reads it afterwards.
    fileName.clear();
    m_selection.clear();
    m_doc.reset();
    removeFolder(m_workFolder);
    m_workFolder.clear();
}

bool TWordOLE::startWord()
{
    if (m_app)
        return true;
    State& s = state();
    if (s.kept) {
        // The move empties s.kept, so two TWordOLE objects can't share one application and its
        // profile.
        m_app = std::move(s.kept);
        return true;
    }
    m_app = startApplication();
    return m_app != nullptr;
}

bool TWordOLE::openDocument(const QString& name, bool readOnly)
{
    Q_UNUSED(readOnly); // the file is only read; every save goes to a new file
    m_refusal.clear();
    if (name.isEmpty())
        return false;
    // The file is checked before the office program is started, so a wrong path costs no probe.
    // With an application already held, a missing file still closes the previous document below.
    if (!m_app && (!QFileInfo(name).isFile() || !startWord()))
        return false;
    closeDocument();
    if (!QFileInfo(name).isFile())
        return false;
    QString docx = name;
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("doc") || suffix == QLatin1String("rtf")) {
        // Older formats are read as the office program converts them.
        m_workFolder = newPrivateFolder(QStringLiteral(".work"));
        // If the work folder could not be made, its path is '' and convert returns '', so one
        // check covers both failures.
        docx = m_app->convert(name, QStringLiteral("docx"), m_workFolder);
        if (docx.isEmpty()) {
            closeDocument();
            return false;
        }
    }
    auto document = std::make_unique<DocxUnit::TDocxDocument>();
    if (!document->load(docx)) {
        // Copied now, since the local document that holds the reason is destroyed on return.
        m_refusal = document->refusal();
        closeDocument();
        return false;
    }
    m_doc = std::move(document);
    fileName = name;
    return true;
}

bool TWordOLE::saveAs(const QString& target, uint8_t fileFormat)
{
    if (!m_doc || target.isEmpty() || !FileCtrl2::isValidFullFileName(target))
        return false;
    if (fileFormat != DocumentSeams::WordFormatDocx && fileFormat != DocumentSeams::WordFormatPdf)
        return false;
    const QFileInfo existing(target);
    // exists() follows links and is false for a dangling one, hence the second test. remove
    // deletes the link itself, not the file it points to. As this comes before the conversion, a
    // later failure leaves no older file that could pass for the new one.
    if (existing.exists() || existing.isSymLink()) {
        if (existing.isDir() || !QFile::remove(target))
            return false;
    }
    const QString job = newPrivateFolder(QStringLiteral(".job"));
    if (job.isEmpty())
        return false;
    // The document is written and converted in our private folder; only a finished file goes into place.
    const QString docx = QDir(job).filePath(QStringLiteral("document.docx"));
    QString staged;
    bool ok = m_doc->save(docx);
    if (ok && fileFormat == DocumentSeams::WordFormatPdf) {
        // Only PDF needs the office program; a DOCX is saved without it. The application may have
        // to be started here.
        ok = m_app || startWord();
        staged = ok ? m_app->convert(docx, QStringLiteral("pdf"), job) : QString();
        // An existing file is not enough: it must also have a PDF's header and end mark before it
        // may replace the target.
        ok = !staged.isEmpty() && ToolRunUnit::isCompletePdf(staged);
    } else {
        staged = docx;
    }
    // A folder that cannot be written is told to the user once by the print, in the user's language.
    ok = ok && !FileCtrl2::refuseForeignEntry(target, QStringLiteral("TWordOLE.saveAs()")) &&
         FileCtrl2::replaceWithFinishedFile(staged, target) == rOk;
    // Runs on success and failure alike, since no step after the folder was made returns early.
    removeFolder(job);
    return ok;
}

bool TWordOLE::findText(const QString& text)
{
    if (!m_app || !m_doc || text.isEmpty())
        return false;
    if (!m_doc->contains(text))
        return false;
    // The text itself is remembered, not a position. A search that fails leaves the previous
    // selection in place.
    m_selection = text;
    return true;
}

bool TWordOLE::replaceAll(const QString& find, const QString& replaceText)
{
    if (!m_app || !m_doc || find.isEmpty())
        return false;
    // The document is filled directly, without a word processor's limit on a replacement's length: a paper
    // record keeps its whole text (a door list of any length).
    return m_doc->replaceAll(find, replaceText) > 0;
}

bool TWordOLE::insertTable(const TTable* table)
{
    // No table counts as done, and the selection stays for a later call.
    if (!table)
        return true;
    if (!m_doc || m_selection.isEmpty())
        return false;
    const bool ok = m_doc->insertTable(m_selection, *table);
    // Cleared whether or not the insertion worked, so each further table needs its own findText.
    m_selection.clear();
    return ok;
}
