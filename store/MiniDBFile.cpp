// Opening, loading, saving and reloading the data file.

#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/StringCodecUnit.h"
#include "platform/PinnedFolder.h"
#include "platform/SystemInfo.h"
#include "store/AccessProtectUnit.h"
#include "store/AccessRefusal.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBInternal.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/TimeBackUnit.h"
#include "store/UserCommandUnit.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

using namespace MiniDBInternal;

namespace {
// Header lines of the data file: readers that know nothing of them keep them as they keep any header line.
const QByteArray OwedLinePrefix = QByteArrayLiteral("OwedLog=");

// The places are literals made into texts at compile time: bulk work flushes thousands of records in a row and
// logs each flush.
void status(uint32_t level, TStandardResult code, const QString& place, const QString& text, const QString& detail)
{
    TStatusMsgList::addEntry(StatusLog(), level, code, place, text, detail);
}

// The era of a write lock this process holds now; 0 when it holds none.
uint64_t heldEra(const TAccessProtection* protection)
{
    return protection && protection->isOpen() ? protection->era() : 0;
}
} // namespace

bool TMiniDB::placeRefused() const
{
    return m_placeRefused || (m_accessProtection && m_accessProtection->placeRefused());
}

void TMiniDB::showSaveFailed(bool lockRefused) const
{
    // A refused place was told once, by whichever of the data file's family met it first: a save it keeps from
    // the file is no failure to tell besides.
    if (placeRefused())
        return;
    // Only a lock another workstation holds is waited for; a folder that cannot take the file says why and what to
    // press once it can.
    QString what;
    if (lockRefused && !AccessProtectUnit::refusedForFolder())
        what = MiniDBUnit::getStoreText(4) + QLatin1Char(' ') + MiniDBUnit::getStoreText(6);
    else
        what = (lockRefused ? QString() : MiniDBUnit::getStoreText(10) + QLatin1Char(' ')) +
               AccessProtectUnit::folderFaultText(QString(), AccessProtectUnit::folderIsFull(m_folder)) +
               QStringLiteral("\r\r") + UserCommandUnit::pressAgainForFolder();
    const QString refused = UserCommandUnit::running() ? UserCommandUnit::notDoneText() + QLatin1Char('\r') : QString();
    MiniDBUnit::showStoreError(refused + MiniDBUnit::getStoreText(1) + QLatin1Char('\r') + m_path +
                               QStringLiteral("\r\r") + what);
}

// ---------------------------------------------------------------- open and close

bool TMiniDB::open(const QString& folder, const QString& name, const QString& applicationName)
{
    close();
    if (folder.isEmpty() || name.isEmpty())
        return false;
    // A relative folder would name whatever the working folder is at each access.
    if (!FileCtrl2::isFullPath(folder)) {
        status(4, rInvalidFilename, QStringLiteral("DB.open()"), {}, folder);
        return false;
    }
    m_applicationName = applicationName;
    m_name = name;
    m_folder = platform::toNativePath(folder);
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
    m_path = m_folder + m_name + m_extension;
    // Judged as the file is reached later: beneath a kept folder, through no link.
    if (FileCtrl2::getFileSize(m_path) < 0 && FileCtrl2::getFileSize(m_path + QLatin1Char('X')) >= 0) {
        m_extension += QLatin1Char('X');
        m_path += QLatin1Char('X');
    }
    // Others may write a shared data folder: a link there could lead to any file the user may read and write.
    if (FileCtrl2::refuseLink(m_path, QStringLiteral("DB.open()"))) {
        m_openRefusal = FileCtrl2::placeRefusalText(m_path, false);
        m_path.clear();
        return false;
    }
    m_placeRefused = false;
    AccessProtectUnit::acquire(m_folder + m_name + QStringLiteral(".wpf"), m_accessProtection);
    // The data file, its lock files and its record locks belong to the folder as it stands now.
    m_accessProtection->rememberFolder();
    m_itemLocks = std::make_unique<TItemsLock>(m_folder + m_name + QStringLiteral(".wpi"), m_accessProtection);
    if (!m_changeLogFolder.isEmpty())
        m_changeLog = TimeBackUnit::makeChangeLog(std::exchange(m_changeLogFolder, QString()), m_accessProtection);
    m_fileStamp = FileCtrl2::TFileStamp();
    m_stampEra = 0;
    m_fileSeen = false;
    m_open = true;
    const bool ok = reloadDB() < 3;
    m_open = ok;
    if (ok)
        m_itemLocks->releaseAll();
    return ok;
}

bool TMiniDB::refusedPlace()
{
    if (m_placeRefused)
        return true;
    // The folder is remembered, and a swap told, once for the data file and its lock files together.
    m_placeRefused = (m_accessProtection && m_accessProtection->refusesPlace()) ||
                     FileCtrl2::refuseLink(m_path, QStringLiteral("DB.reloadDB()"));
    return m_placeRefused;
}

void TMiniDB::removeLeftoverTempFiles()
{
    QStringList folders{m_folder};
    const QString fileFolder = QFileInfo(m_path).path() + QLatin1Char('/');
    if (fileFolder != m_folder)
        folders.append(fileFolder);
    // The program's own folders in it (the change tables with their years, the pictures) are written through the
    // same safe saves, and a save killed there leaves its temporary file as well: two levels down, reached beneath
    // the kept folder and through no link.
    for (const QString& sub : FileCtrl2::listEntries(m_folder, FileCtrl2::TEntryKind::folders)) {
        const QString level = m_folder + sub + QLatin1Char('/');
        folders.append(level);
        for (const QString& below : FileCtrl2::listEntries(level, FileCtrl2::TEntryKind::folders))
            folders.append(level + below + QLatin1Char('/'));
    }
    for (const QString& f : folders)
        if (const int n = FileCtrl2::removeLeftoverTempFiles(f, LeftoverTempAgeSeconds))
            status(2, rOk, QStringLiteral("DB.open()"), QStringLiteral("(%1 leftover temporary files removed)").arg(n),
                   f);
}

bool TMiniDB::openPath(const QString& fullPath, const QString& applicationName)
{
    const QFileInfo info(platform::toNativePath(fullPath));
    const QString file = info.fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    m_extension = dot > 0 ? file.mid(dot) : QString();
    return open(info.path(), dot > 0 ? file.left(dot) : file, applicationName);
}

void TMiniDB::close()
{
    m_autosave = true;
    clearCache();
    saveDB();
    m_changeLog.reset();
    m_open = false;
    m_newFile = false;
    m_reloadCounter = 0;
    m_changeCounter = 0;
    noteEdit();
    m_settingsId = 0;
    m_lastId = 0;
    m_itemLocks.reset();
    AccessProtectUnit::release(m_accessProtection);
    m_lines.clear();
    m_idToLine.clear();
    m_idToClass.clear();
    m_idToActive.clear();
    m_names.clear();
    m_displayTexts.clear();
    m_pendingTexts.clear();
    m_guidIndex.clear();
    m_guidIndexBuilt = false;
    m_path.clear();
    m_modified = false;
    m_fileSeen = false;
    m_saveFailed = false;
    m_placeRefused = false;
    m_openRefusal.clear();
    m_owedLines.clear();
    m_fileCarriesOwed = false;
}

// ---------------------------------------------------------------- loading

TStandardResult TMiniDB::loadFromVDB()
{
    m_writeJudgement->settle();
    const QString Place = QStringLiteral("DB.loadFromVDB()");
    if (m_path.isEmpty()) {
        status(4, rParametersErr, Place, {}, {});
        return rParametersErr;
    }
    m_lines.clear();
    m_loadedFacts.clear();
    m_loadedLineFeed = false;
    m_loadedEmptyLine = false;
    m_loadedOwed = false;
    std::atomic<bool> lineFeed = false;
    std::atomic<bool> emptyLine = false;
    std::atomic<bool> owed = false;
    SLUnit::LineVisitor takeFacts;
    takeFacts.onCount = [this](int lines) { m_loadedFacts.resize(static_cast<size_t>(lines)); };
    takeFacts.onLine = [this, &lineFeed, &emptyLine, &owed](int index, const QByteArray& line) {
        if (line.isEmpty())
            emptyLine.store(true, std::memory_order_relaxed);
        else if (line.startsWith(OwedLinePrefix))
            owed.store(true, std::memory_order_relaxed);
        LineFacts f;
        bool holdsLineFeed = false;
        scanLineFacts(line, f, false, &holdsLineFeed);
        m_loadedFacts[static_cast<size_t>(index)] = {
            static_cast<int32_t>(std::clamp<int64_t>(f.id, 0, MaxRecordId + 1)), static_cast<uint8_t>(f.recordClass),
            f.active};
        if (holdsLineFeed)
            lineFeed.store(true, std::memory_order_relaxed);
    };
    const TStandardResult r = SLUnit::loadFileToStringlist(m_path, &m_lines, false, false, CP_ACP, takeFacts);
    m_loadedLineFeed = lineFeed.load();
    m_loadedEmptyLine = emptyLine.load();
    m_loadedOwed = owed.load();
    if (r == rOk || r == rParametersErr || r == rFileNotFound)
        return r;
    m_state = StateReadError;
    if (r == rDataContainsZeros) {
        m_state = StateWrongFormat;
        QString text;
        getAccessStateText(text);
        MiniDBUnit::showStoreError(text);
    }
    status(4, rFileReadErr, Place, QStringLiteral("SaveDisabled=TRUE"), m_path);
    return r;
}

int TMiniDB::reloadDB()
{
    return reloadInternal(false);
}

int TMiniDB::leaveDemoState()
{
    if (m_state != StateDemo)
        return 0;
    m_state = StateNormal;
    m_autosave = true;
    m_logExemption = 0;
    // Nothing of the demonstration is saved: the image is read again whatever the file's stamp says.
    m_modified = false;
    m_fileStamp = FileCtrl2::TFileStamp();
    m_stampEra = 0;
    m_newFile = false;
    return reloadInternal(false);
}

int TMiniDB::reloadInternal(bool keepCache)
{
    const QString Place = QStringLiteral("DB.reloadDB()");
    if (!m_open) {
        status(4, rParametersErr, Place, {}, m_path);
        return 5;
    }
    if (refusedPlace())
        return 3;
    FileCtrl2::TFileStamp current;
    const TStandardResult check = FileCtrl2::checkFileStamp(m_path, m_fileStamp, current);
    const bool unchanged = check == rFileTimeUnchanged && !m_saveFailed;
    m_stampEra = unchanged ? heldEra(m_accessProtection) : 0;
    if (unchanged)
        return 0;
    if (check == rFileNotFound) {
        if (m_newFile && !m_saveFailed)
            return 0;
        if (m_fileSeen) {
            // The file this store was read from is gone: setting up an empty store here would let the next
            // save replace every record with nothing.
            status(4, rFileNotFound, Place, QStringLiteral("(Data file vanished)"), m_path);
            MiniDBUnit::showStoreError(ErrorUnit::getResultTextDetail(rFileNotFound, m_path));
            return 3;
        }
        if (!platform::makeFolders(m_folder)) {
            status(4, rCannotCreateFolder, Place, {}, m_folder);
            return 3;
        }
    }
    TWriteAccess access(*this, ProgramOwnWrite);
    if (!access.granted())
        return 3;
    // The first load after open holds the write lock anyway: no save of this file is under way.
    if (m_reloadCounter == 0)
        removeLeftoverTempFiles();
    // A change is done only once it is saved: what could not be saved gives way to the file's state, since
    // saving it later would write this image over other workstations' changes.
    const bool dropping = m_modified && m_state == StateNormal && (m_fileSeen || m_saveFailed);
    if (dropping) {
        status(4, rFileTimeChanged, Place, QStringLiteral("(Unsaved changes dropped)"), m_path);
        // A change whose save failed was told when it failed; one that no save was tried for is told now.
        if (!m_saveFailed)
            showSaveFailed();
    }
    // Inside a bracket the dropped part of its change is gone, so the rest must not be saved either.
    m_saveFailed = dropping && m_updateDepth > 0;
    int result = 1;
    m_modified = false;
    m_settingsId = 0;
    QList<QByteArray> linesOfIndex = m_lines.lines();
    m_linesOfIndex = &linesOfIndex;
    const TStandardResult load = loadFromVDB();
    m_owedLines.clear();
    if (load == rOk) {
        FileCtrl2::getFileStamp(m_path, m_fileStamp);
        m_stampEra = heldEra(m_accessProtection);
        m_fileSeen = true;
        takeOwedLines();
        m_fileCarriesOwed = !m_owedLines.isEmpty();
        // Still under the lock the file was read under: no other run writes these lines meanwhile.
        settleOwedLines();
    }
    access.release();
    tellRefusedOwed();
    if (load == rFileNotFound) {
        result = 2;
    } else if (load != rOk) {
        // A file read only in part must never pass for a loaded one: saving it would cut the rest.
        m_loadError = true;
        result = 4;
        if (load != rDataContainsZeros) {
            m_state = StateReadError;
            QString text;
            getAccessStateText(text);
            MiniDBUnit::showStoreError(text);
        }
    }
    ++m_reloadCounter;
    ++m_changeCounter;
    noteEdit();
    int64_t hiddenId = 0;
    QString problem = result == 1 ? formatProblem(hiddenId) : QString();
    // Every line seen as it was loaded, none of them empty: there is nothing to look for.
    const bool noEmptyLine = m_loadedFacts.size() == static_cast<size_t>(m_lines.count()) && !m_loadedEmptyLine;
    if (!noEmptyLine && m_lines.removeEmptyLines() > 0)
        m_loadedFacts.clear();
    if (m_lines.isEmpty()) {
        resetNewFileLines();
        m_newFile = result == 2;
    } else {
        m_newFile = false;
        m_lastId = 0;
        for (const QByteArray& line : m_lines.lines())
            if (line.startsWith("LastID=")) {
                const int64_t v = toNumber(QByteArrayView(line).sliced(7));
                m_lastId = v > 0 && v <= MaxRecordId ? static_cast<int32_t>(v) : 0;
                break;
            }
        // Records the index cannot see still own their ids: none may be handed out again.
        m_lastId = static_cast<int32_t>(std::max<int64_t>(m_lastId, hiddenId));
    }
    if (!keepCache && (!m_cacheChanged || dropping)) {
        // The unpacked record may be older than the line just read.
        m_cache.clear();
        m_cachedId = 0;
        m_cacheChanged = false;
    }
    const int beyond = rebuildIndex();
    if (problem.isEmpty() && beyond >= 0)
        problem =
            QStringLiteral("Record id beyond %1: ").arg(MaxRecordId) + QString::fromLatin1(m_lines.at(beyond).left(60));
    if (!problem.isEmpty()) {
        // Read only: saving what the index saw would damage the records it could not see.
        m_loadError = true;
        m_state = StateWrongFormat;
        result = 4;
        status(4, rDataError, Place, problem, m_path);
        QString text;
        getAccessStateText(text);
        MiniDBUnit::showStoreError(text + QLatin1Char('\r') + problem + QLatin1Char('\r') + m_path);
    }
    m_linesOfIndex = nullptr;
    SLUnit::releaseInBackground(std::move(linesOfIndex));
    refreshAllCachedTexts();
    return result;
}

QString TMiniDB::formatProblem(int64_t& hiddenId) const
{
    hiddenId = 0;
    QString problem;
    const auto note = [&](const QString& text) {
        if (problem.isEmpty())
            problem = text;
    };
    const auto hide = [&](const QByteArray& segment) {
        LineFacts f;
        scanLineFacts(segment, f, false);
        if (f.id > 0)
            hiddenId = std::max(hiddenId, std::min<int64_t>(f.id, MaxRecordId));
    };
    const int n = m_lines.count();
    // Only CR ends a line: the records behind a lone LF would be hidden inside the line before it.
    const bool seenWhole = m_loadedFacts.size() == static_cast<size_t>(n);
    for (int i = 0; i < n && (!seenWhole || m_loadedLineFeed); ++i) {
        const QByteArray& line = m_lines.at(i);
        if (!std::memchr(line.constData(), '\n', static_cast<size_t>(line.size())))
            continue;
        note(QStringLiteral("Line %1: line end without CR").arg(i + 1));
        for (const QByteArray& segment : line.split('\n'))
            hide(segment);
    }
    int first = 0;
    while (first < n && m_lines.at(first).isEmpty())
        ++first;
    int second = first + 1;
    while (second < n && m_lines.at(second).isEmpty())
        ++second;
    if (first < n) {
        if (m_lines.at(first) != "\x01" || second >= n || !m_lines.at(second).startsWith("LastID=")) {
            note(QStringLiteral("Header lines missing"));
            hide(m_lines.at(first));
            if (second < n)
                hide(m_lines.at(second));
        } else if (toNumber(QByteArrayView(m_lines.at(second)).sliced(7)) > MaxRecordId) {
            note(QStringLiteral("Line %1: LastID beyond %2").arg(second + 1).arg(MaxRecordId));
        }
    }
    return problem;
}

void TMiniDB::resetNewFileLines()
{
    m_lines.clear();
    m_lines.add(QByteArray(1, '\x01'));
    m_lines.add(QByteArrayLiteral("LastID=0"));
    m_lines.add(QByteArrayLiteral("FileTitle="));
    m_lines.add("AppName=" + BasicsUnit::encodeText(m_applicationName, CP_ACP));
    m_lines.add(QByteArrayLiteral("AppOptions="));
    m_lastId = 0;
}

int TMiniDB::rebuildIndex()
{
    // One pass over the lines. A record beyond "LastID=" grows the arrays to it (vectors grow geometrically,
    // so a file whose header lags behind costs no more than any other). Names are left pending: most are
    // never asked for before the next reload.
    const int n = m_lines.count();
    m_idToLine.assign(static_cast<size_t>(m_lastId) + 1, -1);
    m_idToClass.assign(m_idToLine.size(), 0);
    m_idToActive.assign(m_idToLine.size(), 0);
    int64_t highest = m_lastId;
    int beyond = -1;
    LineFacts f;
    const bool loaded = m_loadedFacts.size() == static_cast<size_t>(n);
    for (int i = 2; i < n; ++i) {
        if (loaded) {
            const LoadedLineFacts& l = m_loadedFacts[static_cast<size_t>(i)];
            f.id = l.id;
            f.recordClass = l.recordClass;
            f.active = l.active;
        } else {
            scanLineFacts(m_lines.at(i), f, false);
        }
        if (f.id < 1)
            continue;
        if (f.id > MaxRecordId) {
            if (beyond < 0)
                beyond = i;
            continue;
        }
        const auto id = static_cast<size_t>(f.id);
        if (f.id > highest) {
            highest = f.id;
            m_idToLine.resize(id + 1, -1);
            m_idToClass.resize(id + 1, 0);
            m_idToActive.resize(id + 1, 0);
        }
        m_idToLine[id] = i;
        m_idToClass[id] = static_cast<uint8_t>(f.recordClass);
        m_idToActive[id] = f.active ? 1 : 0;
    }
    m_loadedFacts.clear();
    if (highest > m_lastId) {
        m_lastId = static_cast<int32_t>(highest);
        setLastIdLine();
    }
    m_guidIndex.clear();
    m_guidIndexBuilt = false;
    const size_t length = m_idToLine.size();
    m_names.clear();
    m_names.reserve(length + 100);
    m_names.resize(length);
    m_pendingTexts.assign(length, 0);
    for (size_t id = 1; id < length; ++id)
        if (m_idToLine[id] >= 0)
            m_pendingTexts[id] = NamePending;
    return beyond;
}

// ---------------------------------------------------------------- saving

bool TMiniDB::saveToVDB(const QString& path, FileCtrl2::TFileStamp* stamp)
{
    const QString target = path.isEmpty() ? m_path : path;
    status(0, rFctCall, QStringLiteral("DB.saveToVDB()"), {}, target);
    if (target == m_path && refusedPlace())
        return false;
    if (target == m_path && m_accessProtection)
        m_accessProtection->noteFileWritten();
    const bool inPlace = usesAltSaveMethod();
    // Carried at the end, after the records, as header lines are; the lines in memory stay without them.
    const int lineCount = m_lines.count();
    if (target == m_path)
        for (const QByteArray& line : owedLinesToCarry())
            m_lines.add(line);
    const bool carries = m_lines.count() > lineCount;
    const auto save = [&] {
        if (inPlace) {
            if (!SLUnit::saveToFile_asAnsi(&m_lines, target))
                return false;
            if (stamp)
                FileCtrl2::getFileStamp(target, *stamp);
            return true;
        }
        // The data file's own save is told by the store, once; a copy elsewhere tells its own failure.
        return SLUnit::saveToFile_asAnsi_detourTMP(&m_lines, target, true, stamp, nullptr, target != m_path);
    };
    const bool saved = save();
    while (m_lines.count() > lineCount)
        m_lines.deleteAt(m_lines.count() - 1);
    if (saved && target == m_path)
        m_fileCarriesOwed = carries;
    return saved;
}

QList<QByteArray> TMiniDB::owedLinesToCarry()
{
    QList<QByteArray> carried = m_owedLines;
    // A line of this run that the file owes already (its write failed after an earlier save) is carried once.
    QHash<QByteArray, int> known;
    for (const QByteArray& line : m_owedLines)
        ++known[line];
    for (const char family : {'t', 'h'}) {
        TLogFilesList* logs = owedFamily(family);
        if (!logs || logs->readOnly())
            continue;
        logs->takeOwed([&](const TLogFile& file, const QList<QByteArray>& lines, qint64 from) {
            const QByteArray head = OwedLinePrefix + family + ';' + file.key() + ';' + QByteArray::number(from) + ';' +
                                    logs->nameInFolder(file).toUtf8().toBase64() + ';';
            for (const QByteArray& line : lines) {
                QByteArray owed = head + line.toBase64();
                if (int& seen = known[owed]; seen > 0)
                    --seen;
                else
                    carried.append(std::move(owed));
            }
        });
    }
    return carried;
}

void TMiniDB::takeOwedLines()
{
    if (!m_loadedOwed)
        return;
    m_loadedOwed = false;
    const bool facts = m_loadedFacts.size() == static_cast<size_t>(m_lines.count());
    // Saved at the end; a program that keeps header lines where they stand may have put records after them.
    for (int i = m_lines.count() - 1; i >= 2; --i) {
        if (!m_lines.at(i).startsWith(OwedLinePrefix))
            continue;
        m_owedLines.prepend(m_lines.at(i));
        m_lines.deleteAt(i);
        if (facts)
            m_loadedFacts.erase(m_loadedFacts.begin() + i);
    }
}

TLogFilesList* TMiniDB::owedFamily(char family) const
{
    return family == 'h' ? m_historyLogs : family == 't' ? m_changeLog.get() : nullptr;
}

void TMiniDB::settleOwedLines()
{
    // A past state or demonstration data writes no log; a file read only in part is not trusted.
    if (m_owedLines.isEmpty() || m_state != StateNormal || m_loadError)
        return;
    struct TOwed
    {
        QByteArray head; // family, key, offset and file name
        QList<QByteArray> lines;
        QList<QByteArray> stored;
    };
    std::vector<TOwed> owed;
    QSet<QByteArray> seen;
    QList<QByteArray> refused;
    for (const QByteArray& stored : std::as_const(m_owedLines)) {
        // A line carries its own stamp: the same line carried twice is one line, written once.
        if (seen.contains(stored))
            continue;
        seen.insert(stored);
        const qsizetype cut = stored.lastIndexOf(';');
        if (cut < 0) {
            refused.append(stored);
            continue;
        }
        const QByteArray head = stored.left(cut);
        auto it = std::find_if(owed.begin(), owed.end(), [&](const TOwed& o) { return o.head == head; });
        if (it == owed.end())
            it = owed.insert(owed.end(), TOwed{head, {}, {}});
        it->lines.append(QByteArray::fromBase64(stored.mid(cut + 1), QByteArray::AbortOnBase64DecodingErrors));
        it->stored.append(stored);
    }
    QList<QByteArray> left;
    for (const TOwed& o : owed) {
        const QList<QByteArray> parts = o.head.mid(OwedLinePrefix.size()).split(';');
        TLogFilesList* logs = parts.size() == 4 && parts[0].size() == 1 ? owedFamily(parts[0][0]) : nullptr;
        bool numeric = false;
        const qint64 from = parts.size() == 4 ? parts[2].toLongLong(&numeric) : 0;
        const auto name = QByteArray::fromBase64Encoding(parts.value(3), QByteArray::AbortOnBase64DecodingErrors);
        using TSettled = TLogFilesList::TSettled;
        // A family this run keeps no file of (none attached, or its folder not known yet) leaves the lines to a
        // run that does.
        const TSettled settled = parts.size() != 4 || !numeric || !name ? TSettled::Refused
                                 : !logs || logs->folder().isEmpty()
                                     ? (parts[0] == "h" || parts[0] == "t" ? TSettled::Waiting : TSettled::Refused)
                                     : logs->settleOwed(parts[1], QString::fromUtf8(*name), from, o.lines);
        if (settled == TSettled::Waiting)
            left.append(o.stored);
        else if (settled == TSettled::Refused)
            refused.append(o.stored);
    }
    m_owedLines = std::move(left);
    for (const QByteArray& line : std::as_const(refused)) {
        status(4, rInvalidPath, QStringLiteral("DB.settleOwedLines()"), QStringLiteral("(owed line refused)"), m_path);
        if (!m_refusedOwedTold.contains(line))
            m_refusedOwedToTell.append(line);
    }
}

void TMiniDB::tellRefusedOwed()
{
    if (m_refusedOwedToTell.isEmpty())
        return;
    for (const QByteArray& line : std::as_const(m_refusedOwedToTell))
        m_refusedOwedTold.insert(line);
    m_refusedOwedToTell.clear();
    MiniDBUnit::showStoreError(
        LngUnit::translateGerman(
            "Die Datendatei trägt Zeilen für den Verlauf oder die Änderungstabelle, die nicht vom "
            "Programm stammen: Sie nennen keine Datei dieses Datenordners oder sind keine Zeile in "
            "seiner Form. Sie werden nicht geschrieben und beim nächsten Speichern aus der "
            "Datendatei entfernt.") +
        QLatin1Char('\r') + m_path);
}

void TMiniDB::setHistoryLogs(TLogFilesList* logs)
{
    if (m_historyLogs && m_historyLogs != logs)
        m_historyLogs->setOwedWriter(this, nullptr);
    m_historyLogs = logs;
    if (logs)
        logs->setOwedWriter(this, [this](TLogFile& file) { return writeOwedLinesOf(file); });
}

bool TMiniDB::writeOwedLinesOf(TLogFile& file)
{
    // A store that is not open carries nothing; one that writes no log (a past state, demonstration data) leaves
    // the file to a run that does.
    if (!m_open)
        return true;
    if (m_state != StateNormal || m_loadError || m_updateDepth > 0)
        return false;
    TWriteAccess access(*this, ProgramOwnWrite, false, true);
    if (!access.granted())
        return false;
    // The file as it stands now: read again when another workstation saved it since (the read writes what it
    // owes); otherwise what it carried at the last read is written now.
    const int reloaded = reloadInternal(false);
    if (reloaded > 2)
        return false;
    if (reloaded == 0)
        settleOwedLines();
    file.flush(false);
    if (file.pendingBytes() > 0)
        return false;
    TLogFilesList* logs = file.owner();
    const char family = logs == m_historyLogs ? 'h' : logs == m_changeLog.get() ? 't' : 0;
    const QByteArray head = OwedLinePrefix + family + ';' + file.key() + ';';
    if (std::any_of(m_owedLines.cbegin(), m_owedLines.cend(), [&](const QByteArray& l) { return l.startsWith(head); }))
        return false;
    bool ok = true;
    if (m_fileCarriesOwed) {
        // Saved so that it carries only what other files are still owed.
        m_modified = true;
        ok = saveDB();
    }
    access.release();
    tellRefusedOwed();
    return ok;
}

bool TMiniDB::saveDB()
{
    const QString Place = QStringLiteral("DB.saveDB()");
    if (m_updateDepth > 0)
        return true;
    if (m_state != StateNormal) {
        status(3, rErr, Place, QStringLiteral("(Saving is disabled)"), m_path);
        return true;
    }
    if (!m_modified) {
        status(0, rFctCall, Place, QStringLiteral("(DB not modified)"), m_path);
        return true;
    }
    ++m_changeCounter;
    if (!m_open || m_lines.isEmpty() || m_path.isEmpty()) {
        m_modified = false;
        status(4, rNoData, Place, {}, m_path);
        return true;
    }
    if (m_loadError) {
        status(4, rErr, Place, QStringLiteral("(DB Error)"), m_path);
        MiniDBUnit::showStoreError(MiniDBUnit::getStoreText(7) + QLatin1Char('\r') + m_path);
        return false;
    }
    if (m_saveFailed) {
        status(4, rErr, Place, QStringLiteral("(Unsaved change waits to be dropped by a reload)"), m_path);
        return false;
    }
    if (m_writeJudgement->judging() && !m_writeJudgement->changed.isEmpty() &&
        UserAuthUnit::refusesChanges(*this, m_writeJudgement->limited, m_writeJudgement->changed, linkSidesOnly())) {
        // Told, naming the record: the change goes, and the image is the file's again.
        status(3, rErr, Place, QStringLiteral("(Change beyond the user's cabinets not saved)"), m_path);
        m_saveFailed = true;
        m_saveLockRefused = false;
        m_cache.clear();
        m_cachedId = 0;
        m_cacheChanged = false;
        m_writeJudgement->settle();
        m_writeJudgement->refusedSave = true;
        dropFailedChange();
        return false;
    }
    status(0, rFctCall, Place, {}, m_path);
    setLastIdLine();
    // Told once, below, in the user's words.
    TWriteAccess access(*this, ProgramOwnWrite, false, true);
    bool ok = access.granted();
    if (ok) {
        // Another workstation's save since this store's last read would be lost under this image.
        FileCtrl2::TFileStamp current;
        const TStandardResult check = FileCtrl2::checkFileStamp(m_path, m_fileStamp, current);
        ok = check == rFileTimeUnchanged || (check == rFileNotFound && !m_fileSeen);
        if (!ok)
            status(4, rFileTimeChanged, Place, QStringLiteral("(File changed since it was read; not overwritten)"),
                   m_path);
    }
    if (ok)
        settleOwedLines();
    LogFilesUnit::passSavePoint("before-save");
    FileCtrl2::TFileStamp stamp;
    if (ok && saveToVDB(QString(), &stamp)) {
        LogFilesUnit::passSavePoint("after-rename");
        m_modified = false;
        m_fileStamp = stamp;
        m_stampEra = heldEra(m_accessProtection);
        m_fileSeen = true;
        m_newFile = false;
        m_writeJudgement->settle();
        access.release();
        tellRefusedOwed();
        return true;
    }
    const bool lockRefused = !access.granted();
    access.release();
    tellRefusedOwed();
    m_saveFailed = true;
    m_saveLockRefused = lockRefused;
    // The unpacked record may hold the change that was not saved; a later write-back must not revive it.
    if (!m_cacheChanged) {
        m_cache.clear();
        m_cachedId = 0;
    }
    showSaveFailed(lockRefused);
    return false;
}

QSet<int64_t> TMiniDB::linkSidesOnly() const
{
    const MiniDBInternal::WriteJudgement& judgement = *m_writeJudgement;
    const auto fieldsOf = [](const QByteArray& line) {
        TQStringList list;
        list.setCommaText(line);
        QHash<QByteArray, QByteArray> fields;
        for (const QByteArray& f : list.lines()) {
            const qsizetype eq = f.indexOf('=');
            if (eq > 0)
                fields.insert(f.left(eq), f.mid(eq + 1));
        }
        return fields;
    };
    const auto idsOf = [](const QByteArray& text) {
        QSet<int64_t> ids;
        for (const QByteArray& item : text.split(';'))
            if (const int64_t id = MiniDBInternal::toNumber(item); id > 0)
                ids.insert(id);
        return ids;
    };
    QSet<int64_t> candidates;
    for (auto it = judgement.sides.cbegin(); it != judgement.sides.cend(); ++it) {
        const int64_t id = it.key();
        const QSet<int64_t>& given = it.value();
        const auto before = judgement.changed.constFind(id);
        if (before == judgement.changed.cend() || !before->existed || before->line.isEmpty() || !hasLine(id))
            continue;
        const QHash<QByteArray, QByteArray> was = fieldsOf(before->line);
        const QHash<QByteArray, QByteArray> is = fieldsOf(m_lines.at(m_idToLine[static_cast<size_t>(id)]));
        // A record linked to one of its own class (a key to a key) is a partner the user changes himself.
        const int recordClass = before->recordClass;
        QSet<QByteArray> keys;
        for (auto f = was.cbegin(); f != was.cend(); ++f)
            keys.insert(f.key());
        for (auto f = is.cbegin(); f != is.cend(); ++f)
            keys.insert(f.key());
        bool linksOnly = true;
        for (const QByteArray& key : std::as_const(keys)) {
            if (was.value(key) == is.value(key))
                continue;
            const int linkClass = MiniDBInternal::linkClassOfKey(key);
            if (linkClass >= 0 && linkClass != RecordClass::Cabinet && linkClass != recordClass) {
                const QSet<int64_t> a = idsOf(was.value(key)), b = idsOf(is.value(key));
                if (((a - b) | (b - a)).subtract(given).isEmpty())
                    continue;
            } else if (key.size() > 1 && key.startsWith('o')) {
                bool ok = false;
                if (const int64_t other = key.mid(1).toLongLong(&ok); ok && given.contains(other))
                    continue;
            }
            linksOnly = false;
            break;
        }
        if (linksOnly)
            candidates.insert(id);
    }
    // A record follows only records judged themselves: where two ends were each reached as the other's end,
    // both are judged.
    QSet<int64_t> followers;
    for (const int64_t id : std::as_const(candidates)) {
        const QSet<int64_t>& given = judgement.sides[id];
        if (std::all_of(given.cbegin(), given.cend(), [&](int64_t other) {
                return judgement.changed.contains(other) && !candidates.contains(other);
            }))
            followers.insert(id);
    }
    return followers;
}

void TMiniDB::dropFailedChange()
{
    // A lock held elsewhere is not waited for a second time: the next reload drops the change then.
    if (!m_saveFailed || (m_saveLockRefused && !hasWriteAccess()))
        return;
    TWriteAccess access(*this, ProgramOwnWrite, false, true);
    // Told by the save; the reload drops the image silently.
    if (access.granted())
        reloadInternal(false);
}

bool TMiniDB::saveCopyAs(const QString& path)
{
    if (m_lines.isEmpty() || path.isEmpty())
        return false;
    flushCache();
    // A copy is only made of a state that stands in the data file too.
    return saveDB() && saveToVDB(path);
}

// ---------------------------------------------------------------- writing back

void TMiniDB::flushCache()
{
    status(0, rFctCall, QStringLiteral("DB.flushCache()"), {}, {});
    if (!m_cacheChanged)
        return;
    m_cacheChanged = false;
    if (!m_open || m_cachedId == 0 || m_lines.isEmpty())
        return;
    writeCacheBack();
}

void TMiniDB::writeCacheBack()
{
    writeLineBack(m_cachedId, m_cache.commaText());
}

void TMiniDB::writeLineBack(int64_t id, const QByteArray& text)
{
    // The record's own text was taken above, so it goes back over whatever the reload brings in. In a bracket
    // under a write lock held since the file was last found unchanged, nobody can have written it: a run of
    // edits looks at the file once instead of once per line.
    const bool fileUnchanged = m_updateDepth > 0 && m_state == StateNormal && !m_saveFailed && m_stampEra != 0 &&
                               m_stampEra == heldEra(m_accessProtection);
    if (!fileUnchanged)
        reloadInternal(true);
    if (!hasLine(id))
        return;
    if (m_writeJudgement->judging()) {
        const QByteArray& before = m_lines.at(m_idToLine[static_cast<size_t>(id)]);
        m_writeJudgement->note(id, {true, lineValue(before, QByteArrayLiteral("c")).toInt(),
                                    lineValue(before, QByteArrayLiteral("l8")), getCachedName(id), before});
    }
    settleTexts(id);
    m_lines[m_idToLine[static_cast<size_t>(id)]] = text;
    if (m_guidIndexBuilt)
        indexGuidOfLine(id, text);
    noteEdit();
    // Outside a bracket the version waits for the save as well, which carries it: written before, it would stand
    // for a change a failed save or a kill never stored.
    TTimebackLog* heldLog = m_changeLog && m_updateDepth == 0 && m_autosave ? m_changeLog.get() : nullptr;
    if (heldLog)
        heldLog->hold();
    if (m_changeLog && id != m_logExemption && m_logExemption != NoLogging) {
        const QString snapshot = m_changeLog->logRecordVersion(id, text);
        // A path comes back only when no snapshot of the month stands there yet.
        if (!snapshot.isEmpty() && prepareSnapshotPlace(snapshot, true))
            writeSnapshot(snapshot);
    }
    m_modified = true;
    const bool saved = !m_autosave || saveDB();
    if (!heldLog)
        return;
    if (!saved)
        heldLog->dropHeld();
    heldLog->release();
}

bool TMiniDB::flushCacheAndSaveDB()
{
    status(0, rFctCall, QStringLiteral("DB.flushCacheAndSaveDB()"), {}, {});
    m_writeJudgement->refusedSave = false;
    if (m_cacheChanged)
        flushCache();
    // The flush's own save refused for the user's right left the image as the file holds it: nothing was saved.
    if (std::exchange(m_writeJudgement->refusedSave, false))
        return false;
    return !m_modified || saveDB();
}
