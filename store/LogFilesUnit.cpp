#include "store/LogFilesUnit.h"

#include "foundation/CacheUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/StringCodecUnit.h"
#include "foundation/WideSLUnit.h"
#include "foundation/WorkerPool.h"
#include "platform/Clock.h"
#include "platform/Descriptor.h"
#include "platform/ExclusiveFile.h"
#include "platform/PinnedFolder.h"
#include "platform/SystemInfo.h"
#include "store/AccessProtectUnit.h"
#include "store/CryUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr qint64 PendingGrowth = 100000;
constexpr qint64 PendingLimit = 80000;
const QByteArray NewFileMark("\x01\r\n", 3);

} // namespace

// ---------------------------------------------------------------- TLogFile

TLogFile::TLogFile(TLogFilesList* owner, const QString& fileName, const QByteArray& key, bool readOnly)
    : m_fileName(fileName), m_key(key), m_owner(owner), m_readOnly(readOnly)
{
}

TLogFile::~TLogFile()
{
    flush(true);
    closeReserved();
}

void TLogFile::closeReserved()
{
    if (m_reservedFd >= 0)
        ::close(m_reservedFd);
    m_reservedFd = -1;
}

qint64 TLogFile::pendingBytes() const
{
    return m_pending ? m_pending->used() : 0;
}

namespace {
// What a file that cannot be read means for the lines meant for it, unless the caller says what it refuses.
QString unreadableConsequence()
{
    return LngUnit::translateGerman("Bis sie wieder gelesen werden kann, wird nichts hineingeschrieben; das Programm "
                                    "versucht es bei jeder Änderung wieder.");
}
} // namespace

void TLogFile::showLoadError(const QString& more) const
{
    QString text = LngUnit::lngTextById(221);
    if (text.isEmpty())
        text = QStringLiteral("Die Protokolldatei kann nicht gelesen werden.");
    MsgDlgUnit::showError(text + (more.isEmpty() ? QString() : QLatin1Char(' ') + more) + QLatin1Char('\r') +
                          m_fileName);
}

bool TLogFile::refusedPlace(const QString& place) const
{
    return m_owner ? m_owner->refusesPlaceOf(m_fileName, place) : FileCtrl2::refuseLink(m_fileName, place);
}

bool TLogFile::isUpToDate() const
{
    if (m_fileName.isEmpty())
        return true;
    if (!m_lines)
        return false;
    FileCtrl2::TFileStamp current;
    return FileCtrl2::checkFileStamp(m_fileName, m_stamp, current) == rFileTimeUnchanged;
}

TLogFile::LoadFault TLogFile::tryLoad()
{
    if (current())
        return LoadFault::None;
    TAccessTicket lock(m_owner ? m_owner->protection() : AccessProtectUnit::defaultProtection());
    if (!lock.granted())
        return LoadFault::Locked;
    // A link planted where the log belongs is neither read into the history nor converted or written. Nothing is
    // written to the file until a later load finds its place sound again.
    if (refusedPlace(QStringLiteral("TLogFile.load()"))) {
        m_loadFailed = true;
        return LoadFault::Refused;
    }
    // A file that had to be converted but was not must never get lines of the new format appended.
    const bool converted = LogFilesUnit::convertOldLogFile(m_fileName);
    // The loader tags the list with the file's code page; decoding turns it into UTF-8.
    m_lines = std::make_unique<TQStringList>(CP_ACP);
    m_decoded = false;
    m_appendedBeforeDecoding.clear();
    m_references.reset();
    m_attachment.reset();
    const TStandardResult r = SLUnit::loadFileToStringlist(m_fileName, m_lines.get(), true, true, CP_ACP);
    if (r == rFileNotFound) {
        m_stamp = FileCtrl2::TFileStamp();
    } else if (r == rOk && converted) {
        FileCtrl2::getFileStamp(m_fileName, m_stamp);
    } else {
        m_loadFailed = true;
        // A link put in the place while the file was read is the place's fault, told as such, not the file's.
        if (refusedPlace(QStringLiteral("TLogFile.load()")))
            return LoadFault::Refused;
        return LoadFault::Unreadable;
    }
    m_loadFailed = false;
    // The lines just read lack those still waiting to be written: read again once they are.
    if (pendingBytes() > 0)
        m_stamp = FileCtrl2::TFileStamp();
    if (m_owner)
        m_owner->toldFaults().sound();
    return LoadFault::None;
}

bool TLogFile::load()
{
    if (m_fileName.isEmpty())
        return false;
    const LoadFault fault = tryLoad();
    if (fault == LoadFault::Unreadable &&
        (!m_owner || m_owner->toldFaults().firstTime(FileCtrl2::TToldFaults::Unreadable)))
        showLoadError(unreadableConsequence());
    return fault == LoadFault::None;
}

void TLogFile::decode()
{
    if (m_decoded || !m_lines)
        return;
    LogFilesUnit::decodeLines(*m_lines);
    for (const QByteArray& line : std::as_const(m_appendedBeforeDecoding))
        m_lines->add(line);
    m_appendedBeforeDecoding.clear();
    m_references.reset();
    m_decoded = true;
}

bool TLogFile::refresh()
{
    if (m_fileName.isEmpty()) {
        if (!m_lines)
            m_lines = std::make_unique<TQStringList>(CP_UTF8);
        return true;
    }
    if (!current()) {
        flush(false);
        load();
    }
    return m_lines != nullptr;
}

TQStringList* TLogFile::getLines()
{
    refresh();
    decode();
    return m_lines.get();
}

QByteArray TLogFile::lineAt(int index)
{
    if (!refresh() || index < 0)
        return {};
    if (m_decoded)
        return index < m_lines->count() ? m_lines->at(index) : QByteArray();
    if (index < m_lines->count())
        return LogFilesUnit::readStoredLine(m_lines->at(index), m_lines->codePage());
    return m_appendedBeforeDecoding.value(index - m_lines->count());
}

QList<std::pair<int, QByteArray>> TLogFile::findLines(QByteArrayView text)
{
    QList<std::pair<int, QByteArray>> found;
    if (!refresh())
        return found;
    if (m_decoded) {
        for (int i = 0; i < m_lines->count(); ++i)
            if (m_lines->at(i).contains(text))
                found.append({i, m_lines->at(i)});
        return found;
    }
    // A search needs only the lines that hold the text: deciphering every line and keeping it took most of
    // a first search's time and memory.
    if (m_references && TLineReferences::isReference(text)) {
        for (const int i : m_references->linesNaming(text)) {
            QByteArray line = LogFilesUnit::readStoredLine(m_lines->at(i), m_lines->codePage());
            if (line.contains(text))
                found.append({i, std::move(line)});
        }
    } else {
        auto references = m_references ? nullptr : std::make_unique<TLineReferences>();
        found = LogFilesUnit::findStoredLines(*m_lines, text, references.get());
        if (references)
            m_references = std::move(references);
    }
    for (qsizetype i = 0; i < m_appendedBeforeDecoding.size(); ++i)
        if (m_appendedBeforeDecoding.at(i).contains(text))
            found.append({m_lines->count() + static_cast<int>(i), m_appendedBeforeDecoding.at(i)});
    return found;
}

bool TLogFile::appendLine(const AnsiString& line, bool encipher)
{
    if (line.isEmpty())
        return true;
    // A held line belongs to a change whose close tells what keeps its file from taking it.
    const bool held = m_owner && m_owner->holdCount() > 0;
    const bool wasQuiet = held && m_owner->toldFaults().quiet();
    if (held)
        m_owner->toldFaults().setQuiet(true);
    load();
    if (held)
        m_owner->toldFaults().setQuiet(wasQuiet);
    if (!m_lines) {
        m_lines = std::make_unique<TQStringList>(CP_UTF8);
        m_decoded = true;
    }
    // Held as the file will read back: every character, whichever code page the caller's text is in.
    QByteArray plain = BasicsUnit::toUnicode(line).toUtf8();
    if (m_decoded)
        m_lines->add(std::move(plain));
    else
        m_appendedBeforeDecoding.append(std::move(plain));
    QByteArray encoded;
    if (!LogFilesUnit::encodeLine(encoded, line, encipher))
        return false;
    if (!m_pending)
        m_pending = std::make_unique<TGrowingString>(PendingGrowth, CP_NONE);
    m_pending->addTwo(encoded, QByteArrayLiteral("\r\n"));
    // Told by the load, once; the line waits behind the ones before it, and the next flush tries the file again.
    if (m_loadFailed)
        return false;
    // Held lines wait for the change they belong to: written early, they could not be taken back.
    if (m_pending->used() > PendingLimit && !(m_owner && m_owner->holdCount() > 0))
        flush(false);
    return true;
}

void TLogFile::dropHeld()
{
    closeReserved();
    if (pendingBytes() <= m_heldMark)
        return;
    m_pending->setText(m_pending->bytes().left(m_heldMark));
    if (m_heldMark == 0)
        m_owedFrom = -1;
    if (!m_fileName.isEmpty()) {
        m_lines.reset();
        m_decoded = true;
        m_appendedBeforeDecoding.clear();
        m_references.reset();
        m_attachment.reset();
    }
}

void TLogFile::written(bool upToDate)
{
    if (m_owedFrom >= 0)
        LogFilesUnit::passSavePoint("after-append");
    m_pending.reset();
    m_heldMark = 0;
    m_owedFrom = -1;
    // An own write must not count as a change; after another workstation's write the old stamp stays, so
    // the next access reads its lines too.
    if (upToDate)
        FileCtrl2::getFileStamp(m_fileName, m_stamp);
    if (m_owner)
        m_owner->toldFaults().sound();
}

bool TLogFile::flush(bool quiet)
{
    if (!m_pending || m_pending->used() == 0) {
        closeReserved();
        return true;
    }
    if (m_readOnly || m_fileName.isEmpty())
        return false;
    if (m_reservedFd >= 0) {
        TAccessTicket lock(m_owner ? m_owner->protection() : AccessProtectUnit::defaultProtection());
        const bool upToDate = isUpToDate();
        const bool ok = LogFilesUnit::appendMissingToFd(m_reservedFd, m_owedFrom, m_pending->bytes(),
                                                        rewrittenSinceOwed(m_reservedFd));
        closeReserved();
        if (ok)
            written(upToDate);
        return ok;
    }
    // A file that could not be loaded is tried again: once it loads, the lines waiting for it are written.
    const bool retried = m_loadFailed;
    if (retried && (quiet ? tryLoad() != LoadFault::None : !load()))
        return false;
    TAccessTicket lock(m_owner ? m_owner->protection() : AccessProtectUnit::defaultProtection());
    if (!lock.granted())
        return false;
    // Lines loaded by the retry lack the ones waiting here: the next access reads the file again.
    const bool upToDate = !retried && isUpToDate();
    const int fd = openJudged(QStringLiteral("TLogFile.flush()"));
    if (fd < 0)
        return false;
    const bool ok = LogFilesUnit::appendMissingToFd(fd, m_owedFrom, m_pending->bytes(), rewrittenSinceOwed(fd));
    ::close(fd);
    if (ok)
        written(upToDate);
    return ok;
}

int TLogFile::openJudged(const QString& place)
{
    if (refusedPlace(place)) {
        m_loadFailed = true;
        return -1;
    }
    int error = 0;
    const int fd = LogFilesUnit::openForAppend(m_fileName, error, true);
    // A link put there after the place was judged: refused as the place is, and tried again later.
    if (fd < 0 && error == ELOOP && refusedPlace(place))
        m_loadFailed = true;
    return fd;
}

bool TLogFile::takeOwed(QList<QByteArray>& lines, qint64& from)
{
    lines.clear();
    if (pendingBytes() == 0 || m_readOnly || m_fileName.isEmpty())
        return false;
    if (m_owedFrom < 0) {
        struct stat st
        {
        };
        int fd = m_reservedFd;
        int error = 0;
        if (fd < 0)
            fd = LogFilesUnit::openForAppend(m_fileName, error, false);
        const bool known = fd >= 0 && ::fstat(fd, &st) == 0;
        if (fd >= 0 && fd != m_reservedFd)
            ::close(fd);
        m_owedFrom = known ? st.st_size : 0;
        m_owedDevice = known ? st.st_dev : 0;
        m_owedInode = known ? st.st_ino : 0;
    }
    from = m_owedFrom;
    for (QByteArray line : m_pending->bytes().split('\n')) {
        line.chop(line.endsWith('\r') ? 1 : 0);
        if (!line.isEmpty())
            lines.append(std::move(line));
    }
    return !lines.isEmpty();
}

bool TLogFile::rewrittenSinceOwed(int fd) const
{
    struct stat st
    {
    };
    return m_owedFrom >= 0 && (::fstat(fd, &st) != 0 || st.st_dev != m_owedDevice || st.st_ino != m_owedInode);
}

bool TLogFile::settleOwed(qint64 from, const QList<QByteArray>& lines)
{
    if (m_readOnly || m_fileName.isEmpty())
        return false;
    TAccessTicket lock(m_owner ? m_owner->protection() : AccessProtectUnit::defaultProtection());
    if (!lock.granted())
        return false;
    const int fd = openJudged(QStringLiteral("TLogFile.settleOwed()"));
    if (fd < 0)
        return false;
    QByteArray block;
    for (const QByteArray& line : lines)
        block += line + "\r\n";
    const bool ok = LogFilesUnit::appendMissingToFd(fd, std::max<qint64>(0, from), block, true);
    ::close(fd);
    return ok;
}

namespace {
// While it lives, a refusal of the family's place is told with what the caller refuses; after, with what it was
// told with before (an outer refusal stays).
class TRefusing
{
public:
    TRefusing(FileCtrl2::TToldFaults* told, const QString& refusal) : m_told(told)
    {
        if (m_told) {
            m_before = m_told->refusing();
            m_told->setRefusing(refusal);
        }
    }
    ~TRefusing()
    {
        if (m_told)
            m_told->setRefusing(m_before);
    }
    TRefusing(const TRefusing&) = delete;
    TRefusing& operator=(const TRefusing&) = delete;

private:
    FileCtrl2::TToldFaults* m_told;
    QString m_before;
};
} // namespace

bool TLogFile::reserve(const QString& refusal)
{
    // Lines that waited before the hold are no part of the change: they keep waiting for their file.
    if (m_reservedFd >= 0 || pendingBytes() <= m_heldMark)
        return true;
    if (m_readOnly || m_fileName.isEmpty())
        return false;
    FileCtrl2::TToldFaults* told = m_owner ? &m_owner->toldFaults() : nullptr;
    const TRefusing refusing(told, refusal);
    TAccessTicket lock(m_owner ? m_owner->protection() : AccessProtectUnit::defaultProtection());
    if (!lock.granted())
        return false;
    if (m_loadFailed) {
        const LoadFault fault = tryLoad();
        if (fault == LoadFault::Unreadable && (!told || told->firstTime(FileCtrl2::TToldFaults::Unreadable)))
            showLoadError(refusal.isEmpty() ? unreadableConsequence() : refusal);
        if (fault != LoadFault::None)
            return false;
    }
    static const QString Place = QStringLiteral("TLogFile.reserve()");
    if (refusedPlace(Place)) {
        m_loadFailed = true;
        return false;
    }
    int error = 0;
    m_reservedFd = LogFilesUnit::openForAppend(m_fileName, error, true);
    if (m_reservedFd >= 0)
        return true;
    tellWriteRefused(Place, error, refusal);
    return false;
}

void TLogFile::tellWriteRefused(const QString& place, int error, const QString& refusal)
{
    TStatusMsgList::addEntry(StatusLog(), 4, rFileWriteErr, place, QString::number(error), m_fileName);
    const bool link = error == ELOOP || error == EEXIST;
    if (link)
        m_loadFailed = true;
    if (m_owner && !m_owner->toldFaults().firstTime(link ? FileCtrl2::TToldFaults::Link
                                                         : FileCtrl2::TToldFaults::Unwritable))
        return;
    MsgDlgUnit::showError(LogFilesUnit::writeRefusalText(error) +
                          (refusal.isEmpty() ? QString() : QLatin1Char(' ') + refusal) + QLatin1Char('\r') +
                          m_fileName);
}

bool TLogFile::checkWritable(const QString& refusal)
{
    if (m_fileName.isEmpty())
        return false;
    FileCtrl2::TToldFaults* told = m_owner ? &m_owner->toldFaults() : nullptr;
    const TRefusing refusing(told, refusal);
    const LoadFault fault = tryLoad();
    if (fault == LoadFault::Unreadable && (!told || told->firstTime(FileCtrl2::TToldFaults::Unreadable)))
        showLoadError(refusal.isEmpty() ? unreadableConsequence() : refusal);
    if (fault != LoadFault::None)
        return false;
    int error = 0;
    const int fd = LogFilesUnit::openForAppend(m_fileName, error, false);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (error == ENOENT)
        return true;
    tellWriteRefused(QStringLiteral("TLogFile.checkWritable()"), error, refusal);
    return false;
}

bool TLogFile::writeOwedFirst()
{
    return !m_owner || !m_owner->owedWriter() || m_owner->owedWriter()(*this);
}

TQStringList* TLogFile::linesForRewrite()
{
    if (m_readOnly || !writeOwedFirst())
        return nullptr;
    TQStringList* lines = getLines();
    return lines && !m_loadFailed ? lines : nullptr;
}

bool TLogFile::rewrite(bool encipher)
{
    // Lines of a load that failed are not the file's: written back, they would replace it.
    if (!m_lines || m_fileName.isEmpty() || m_loadFailed)
        return false;
    decode();
    m_pending.reset();
    TGrowingString contents(1000000, CP_NONE);
    for (const QByteArray& line : m_lines->lines()) {
        QByteArray encoded;
        if (!LogFilesUnit::encodeLine(encoded, AnsiString{line, CP_UTF8}, encipher))
            return false;
        contents.addTwo(encoded, QByteArrayLiteral("\r\n"));
    }
    TAccessTicket lock(m_owner ? m_owner->protection() : AccessProtectUnit::defaultProtection());
    if (!lock.granted())
        return false;
    // Lines another workstation appended since the load would be lost by writing the loaded ones back.
    FileCtrl2::TFileStamp current;
    const TStandardResult check = FileCtrl2::checkFileStamp(m_fileName, m_stamp, current);
    if (check != rFileTimeUnchanged && !(check == rFileNotFound && m_stamp.size < 0))
        return false;
    if (refusedPlace(QStringLiteral("TLogFile.rewrite()")))
        return false;
    // Lines written for a data file now are lines the loaded ones lack: the stamp no longer matches then.
    if (!writeOwedFirst() || FileCtrl2::checkFileStamp(m_fileName, m_stamp, current) != check)
        return false;
    if (FileCtrl2::writeFileAtomic(m_fileName, contents.bytes()) != rOk)
        return false;
    FileCtrl2::getFileStamp(m_fileName, m_stamp);
    return true;
}

// ---------------------------------------------------------------- TLogFilesList

TLogFilesList::~TLogFilesList()
{
    clear();
}

TAccessProtection* TLogFilesList::protection() const
{
    if (m_protection)
        return m_protection;
    if (TAccessProtection* current = m_protectionSource ? m_protectionSource() : nullptr)
        return current;
    return AccessProtectUnit::defaultProtection();
}

void TLogFilesList::configure(const QString& folder, const QString& prefix, const QString& extension,
                              bool perYearFolders)
{
    QString f = platform::toNativePath(folder);
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    if (f == m_folder && prefix == m_prefix && extension == m_extension && perYearFolders == m_perYearFolders)
        return;
    clear();
    // Another place: what was told of the one before says nothing of it.
    m_told.forget();
    m_folder = f;
    m_prefix = prefix;
    m_extension = extension;
    m_perYearFolders = perYearFolders;
    m_chosenMark = f.isEmpty() ? FileCtrl2::TFolderMark() : FileCtrl2::markFolder(chosenFolder());
    m_pin = m_ownFolder && !f.isEmpty() ? platform::PinnedFolder::pin(f, platform::PinnedFolder::Place::Own) : nullptr;
}

QString TLogFilesList::chosenFolder() const
{
    if (!m_ownFolder)
        return m_folder;
    QString f = m_folder;
    f.chop(1);
    return f.left(f.lastIndexOf(QLatin1Char('/')) + 1);
}

bool TLogFilesList::refusesPlaceOf(const QString& fileName, const QString& place) const
{
    const QString chosen = chosenFolder();
    if (chosen.isEmpty())
        return false;
    if (!m_chosenMark.isSet())
        m_chosenMark = FileCtrl2::markFolder(chosen);
    if (m_ownFolder && !m_pin)
        m_pin = platform::PinnedFolder::pin(m_folder, platform::PinnedFolder::Place::Own);
    // A file reached beneath a kept folder (the data folder, or the family's own) goes where the data file goes,
    // however the folder's name is swapped meanwhile: judging that name again would only refuse a line whose
    // booking was already saved through the kept folder. The levels below are judged beneath it, as they are used.
    if (!platform::atName(fileName).pinned() && FileCtrl2::refuseSwappedFolder(chosen, m_chosenMark, place, &m_told))
        return true;
    return FileCtrl2::refuseLinkBelow(chosen, platform::toNativePath(fileName), place, &m_told);
}

QString TLogFilesList::getFileName(const QByteArray& key) const
{
    if (m_folder.isEmpty() || key.isEmpty() || m_extension.isEmpty())
        return {};
    const QString k = QString::fromLatin1(key);
    // A key may come from a file others write: it names a file of the folder, never a way out of it.
    if (!FileCtrl2::isPlainName(k) || (m_perYearFolders && !FileCtrl2::isPlainName(k.left(4))))
        return {};
    QString name = m_folder;
    if (m_perYearFolders)
        name += k.left(4) + QLatin1Char('/');
    return name + m_prefix + k + m_extension;
}

TLogFile* TLogFilesList::findFile(const QByteArray& key, bool create)
{
    for (int32_t i = 0; i < count(); ++i)
        if (at(i)->key() == key)
            return at(i);
    if (!create)
        return nullptr;
    const QString name = getFileName(key);
    if (name.isEmpty())
        return nullptr;
    auto* file = new TLogFile(this, name, key, m_readOnly);
    add(file);
    return file;
}

bool TLogFilesList::appendLine(const QByteArray& key, const AnsiString& line, bool encipher)
{
    TLogFile* file = findFile(key, true);
    if (!file || !file->appendLine(line, encipher))
        return false;
    return m_holdCount < 1 ? file->flush(false) : true;
}

TQStringList* TLogFilesList::getLines(const QByteArray& key)
{
    TLogFile* file = findFile(key, true);
    return file ? file->getLines() : nullptr;
}

void TLogFilesList::flushAll(bool force, bool resetHold)
{
    if (m_readOnly)
        return;
    if (resetHold)
        m_holdCount = 0;
    if (m_holdCount < 1 || force)
        for (int32_t i = 0; i < count(); ++i)
            at(i)->flush(false);
}

void TLogFilesList::setWritable(bool writable)
{
    m_readOnly = !writable;
    for (int32_t i = 0; i < count(); ++i)
        at(i)->setReadOnly(m_readOnly);
}

TLogFilesList* TLogFilesList::hold()
{
    if (m_holdCount == 0)
        for (int32_t i = 0; i < count(); ++i)
            at(i)->markHeld();
    ++m_holdCount;
    return this;
}

void TLogFilesList::dropHeld()
{
    for (int32_t i = 0; i < count(); ++i)
        at(i)->dropHeld();
}

bool TLogFilesList::reserveHeld(const QString& refusal)
{
    for (int32_t i = 0; i < count(); ++i)
        if (!at(i)->reserve(refusal))
            return false;
    return true;
}

bool TLogFilesList::hasPending() const
{
    for (int32_t i = 0; i < count(); ++i)
        if (at(i)->pendingBytes() > 0)
            return true;
    return false;
}

void TLogFilesList::takeOwed(
    const std::function<void(const TLogFile& file, const QList<QByteArray>& lines, qint64 from)>& take)
{
    QList<QByteArray> lines;
    qint64 from = 0;
    for (int32_t i = 0; i < count(); ++i)
        if (at(i)->takeOwed(lines, from))
            take(*at(i), lines, from);
}

bool TLogFilesList::isPeriodKey(QByteArrayView key) const
{
    const auto digits = [&](qsizetype from, qsizetype n) {
        return std::all_of(key.begin() + from, key.begin() + from + n, [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!m_perYearFolders)
        return key.size() == 4 && digits(0, 4);
    if (key.size() != 7 || !digits(0, 4) || key[4] != '-' || !digits(5, 2))
        return false;
    const int month = (key[5] - '0') * 10 + (key[6] - '0');
    return month >= 1 && month <= 12;
}

TLogFilesList::TSettled TLogFilesList::settleOwed(const QByteArray& key, const QString& name, qint64 from,
                                                  const QList<QByteArray>& lines)
{
    // Only into the very file the lines were meant for: another client's history has a file of its own.
    const QString fileName = isPeriodKey(key) ? getFileName(key) : QString();
    if (fileName.isEmpty() || fileName.mid(m_folder.size()) != name ||
        !std::all_of(lines.cbegin(), lines.cend(), [](const QByteArray& l) { return LogFilesUnit::isStoredLine(l); }))
        return TSettled::Refused;
    if (m_readOnly)
        return TSettled::Waiting;
    TLogFile* file = findFile(key, true);
    return file && file->settleOwed(from, lines) ? TSettled::Written : TSettled::Waiting;
}

void TLogFilesList::release()
{
    m_holdCount = std::max(0, m_holdCount - 1);
    flushAll(false, false);
}

// ---------------------------------------------------------------- LogFilesUnit

namespace LogFilesUnit {

TCustomerCry& logCipher()
{
    static TCustomerCry cipher;
    const CryUnit::TSeeds seeds = CryUnit::logSeeds();
    cipher.setSeeds(seeds.first, seeds.second);
    return cipher;
}

bool encodeLine(QByteArray& out, const AnsiString& line, bool encipher)
{
    out.clear();
    QByteArray payload;
    WideSLUnit::encodeCharRefs(BasicsUnit::toUnicode(line), QByteArrayLiteral("&"), QByteArrayLiteral("\t\r\n\x1e"),
                               payload, false);
    if (!encipher) {
        out = payload;
        return true;
    }
    if (payload.isEmpty()) {
        out = QByteArrayLiteral("z=");
        return true;
    }
    QByteArray bytes = StringCodecUnit::appendChecksum(payload);
    if (!logCipher().encipher(bytes))
        return false;
    out = "z=" + StringCodecUnit::textToHex(bytes);
    return true;
}

namespace {
// Reading step 1 on a stored line: false when it is not enciphered; otherwise plain holds its deciphered bytes,
// empty when they are damaged.
bool decipherLine(QByteArrayView text, const TCustomerCry& cipher, QByteArray& plain)
{
    if (text.size() < 2 || !text.startsWith("z="))
        return false;
    plain.clear();
    qsizetype end = text.indexOf(',', 2);
    if (end < 0)
        end = text.size();
    if (end <= 2)
        return true;
    QByteArray bytes = StringCodecUnit::hexToText(QByteArray::fromRawData(text.data() + 2, end - 2), end - 2);
    if (bytes.isEmpty() || !cipher.decipher(bytes) || !StringCodecUnit::checkAndStripChecksum(bytes))
        return true;
    plain = std::move(bytes);
    return true;
}
} // namespace

void decodeLine(QByteArray& text)
{
    QByteArray plain;
    if (decipherLine(text, logCipher(), plain))
        text = std::move(plain);
}

namespace {
// Reading steps 2 and 3 on a deciphered line; literal bytes outside references are read in the given code page.
QString convertDeciphered(QByteArray bytes, int codePage)
{
    // The dates' no-break space; a UTF-8 text decodes the reference itself.
    if (codePage != CP_UTF8)
        bytes.replace("&#160;", "\xA0");
    QString text;
    WideSLUnit::decodeCharRefsOrConvert(AnsiString{bytes, codePage}, text);
    return text;
}

// Reading steps 1 to 3.
QString decodeStored(QByteArray bytes, int codePage)
{
    decodeLine(bytes);
    return convertDeciphered(std::move(bytes), codePage);
}
} // namespace

QString decodeLineText(const QByteArray& stored)
{
    return decodeStored(stored, CP_ACP);
}

namespace {
// Plain ASCII without a character reference reads the same in every code page a log file is tagged with, and
// its UTF-8 form is itself: most lines need no conversion at all.
bool isPlainAscii(const QByteArray& bytes)
{
    unsigned char any = 0;
    for (const char c : bytes)
        any |= static_cast<unsigned char>(c);
    return (any & 0x80) == 0 && !bytes.contains('&');
}

// Reading steps 2 and 3 after step 1 (plain: the deciphered bytes when the line was enciphered): true with the
// line's UTF-8 text in plain, false when the line reads as it is stored.
bool finishLine(const QByteArray& stored, bool enciphered, QByteArray& plain, int codePage)
{
    const QByteArray& bytes = enciphered ? plain : stored;
    if (!isPlainAscii(bytes))
        plain = convertDeciphered(enciphered ? std::move(plain) : QByteArray(bytes.constData(), bytes.size()), codePage)
                    .toUtf8();
    else if (!enciphered)
        return false;
    return true;
}

// Where the text stands in the bytes from a place on, -1 when nowhere. A search runs it several times on each
// line of three years, where the system's memmem takes a fraction of the time QByteArray::indexOf takes.
qsizetype find(const QByteArray& bytes, QByteArrayView text, qsizetype from = 0)
{
    if (from < 0 || from >= bytes.size())
        return -1;
    const void* at = ::memmem(bytes.constData() + from, static_cast<size_t>(bytes.size() - from), text.data(),
                              static_cast<size_t>(text.size()));
    return at ? static_cast<const char*>(at) - bytes.constData() : -1;
}

// Whether a character reference in the bytes may stand for a character of the ASCII text. A line holds
// references to characters beyond ASCII (and to "&"); any other kind is taken as one that may.
bool refersToAnyOf(const QByteArray& bytes, QByteArrayView text)
{
    const qsizetype n = bytes.size();
    const char* p = bytes.constData();
    for (const char* amp = static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(n))); amp;
         amp = static_cast<const char*>(std::memchr(amp + 1, '&', static_cast<size_t>(p + n - amp - 1)))) {
        const qsizetype at = amp - p;
        if (at + 1 >= n || p[at + 1] != '#')
            continue;
        qsizetype i = at + 2;
        if (i < n && (bytes[i] == 'x' || bytes[i] == 'X'))
            return true;
        unsigned value = 0;
        bool digits = false;
        for (; i < n && bytes[i] >= '0' && bytes[i] <= '9' && value < 0x80; ++i, digits = true)
            value = value * 10 + static_cast<unsigned>(bytes[i] - '0');
        if (digits && value < 0x80 && text.contains(static_cast<char>(value)))
            return true;
    }
    return false;
}

// Whether steps 2 and 3 can make a text holding the ASCII text out of these bytes. They keep every ASCII byte
// as it is and in its place, and turn a character reference into one character: unless a reference stands
// for a character of the text, every match lies in the bytes already.
bool mayHold(const QByteArray& bytes, QByteArrayView text)
{
    return find(bytes, text) >= 0 || refersToAnyOf(bytes, text);
}

// Notes the record references of a line's bytes (after step 1) with the line: every "=c=" up to the second ";"
// after it. Steps 2 and 3 keep them as they are (see mayHold), and make no other unless a reference to an ASCII
// character stands in the bytes: such a line is read whole for every search.
void noteReferences(const QByteArray& bytes, int line, std::vector<uint64_t>& noted, std::vector<int>& readWhole)
{
    if (refersToAnyOf(bytes, TLineReferences::Characters)) {
        readWhole.push_back(line);
        return;
    }
    for (qsizetype at = find(bytes, "=c="); at >= 0; at = find(bytes, "=c=", at + 1)) {
        const qsizetype first = bytes.indexOf(';', at + 3);
        const qsizetype second = first < 0 ? -1 : bytes.indexOf(';', first + 1);
        if (second < 0 || second + 1 - at > TLineReferences::MaxLength) {
            if (second < 0)
                break;
            continue;
        }
        const QByteArrayView reference(bytes.constData() + at, second + 1 - at);
        noted.push_back(uint64_t{TLineReferences::hashOf(reference)} << 32 | static_cast<uint32_t>(line));
    }
}

// The lines are read in pieces on the worker threads, all with the cipher as it stands now.
constexpr int PieceLines = 2048;
} // namespace

void decodeLines(TQStringList& lines)
{
    const int codePage = lines.codePage();
    const int n = lines.count();
    lines.beginUpdate();
    if (n > 0) {
        const TCustomerCry& cipher = logCipher();
        QByteArray* line = &lines[0];
        const int pieces = (n + PieceLines - 1) / PieceLines;
        // The lines replaced, let go of here afterwards: a file's lines share one block, whose count of
        // references the threads would otherwise pass between them at every line.
        std::vector<std::vector<QByteArray>> replaced(static_cast<size_t>(pieces));
        WorkerPool::runPieces(pieces, [&](int k) {
            std::vector<QByteArray> old;
            old.reserve(PieceLines);
            QByteArray plain;
            for (int i = k * PieceLines, last = std::min(n, i + PieceLines); i < last; ++i) {
                if (finishLine(line[i], decipherLine(line[i], cipher, plain), plain, codePage))
                    old.push_back(std::exchange(line[i], std::move(plain)));
                plain = QByteArray();
            }
            replaced[static_cast<size_t>(k)] = std::move(old);
        });
    }
    lines.setCodePage(CP_UTF8);
    lines.endUpdate();
}

QByteArray readStoredLine(const QByteArray& stored, int codePage)
{
    QByteArray plain;
    if (finishLine(stored, decipherLine(stored, logCipher(), plain), plain, codePage))
        return plain;
    // A copy: the stored line is a slice of its whole file.
    return QByteArray(stored.constData(), stored.size());
}

QList<std::pair<int, QByteArray>> findStoredLines(const TQStringList& lines, QByteArrayView text,
                                                  TLineReferences* references)
{
    const int n = lines.count();
    const int codePage = lines.codePage();
    const TCustomerCry& cipher = logCipher();
    const QByteArray* line = n > 0 ? &lines.at(0) : nullptr;
    const int pieces = (n + PieceLines - 1) / PieceLines;
    struct TPiece
    {
        QList<std::pair<int, QByteArray>> found;
        std::vector<uint64_t> noted;
        std::vector<int> readWhole;
    };
    std::vector<TPiece> done(static_cast<size_t>(pieces));
    WorkerPool::runPieces(pieces, [&](int k) {
        TPiece& mine = done[static_cast<size_t>(k)];
        QByteArray plain;
        for (int i = k * PieceLines, last = std::min(n, i + PieceLines); i < last; ++i) {
            const bool enciphered = decipherLine(line[i], cipher, plain);
            const QByteArray& bytes = enciphered ? plain : line[i];
            if (references)
                noteReferences(bytes, i, mine.noted, mine.readWhole);
            // A line that cannot hold the text is not read further: its text is never made.
            if (!mayHold(bytes, text))
                continue;
            QByteArray read = finishLine(line[i], enciphered, plain, codePage)
                                  ? std::move(plain)
                                  : QByteArray(line[i].constData(), line[i].size());
            if (read.contains(text))
                mine.found.append({i, std::move(read)});
            plain = QByteArray();
        }
    });
    QList<std::pair<int, QByteArray>> all;
    for (TPiece& piece : done) {
        all.append(std::move(piece.found));
        if (references) {
            references->noted.insert(references->noted.end(), piece.noted.begin(), piece.noted.end());
            references->readWhole.insert(references->readWhole.end(), piece.readWhole.begin(), piece.readWhole.end());
        }
    }
    return all;
}

} // namespace LogFilesUnit

// ---------------------------------------------------------------- TLineReferences

uint32_t TLineReferences::hashOf(QByteArrayView reference)
{
    uint32_t h = 2166136261u;
    for (const char c : reference)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

bool TLineReferences::isReference(QByteArrayView text)
{
    return text.size() <= MaxLength && text.startsWith("=c=") && text.endsWith(';') && text.count(';') == 2 &&
           std::all_of(text.begin(), text.end(), [](char c) { return QByteArrayView(Characters).contains(c); });
}

std::vector<int> TLineReferences::linesNaming(QByteArrayView reference) const
{
    const uint64_t hash = hashOf(reference);
    std::vector<int> lines;
    for (const uint64_t entry : noted)
        if (entry >> 32 == hash && (lines.empty() || lines.back() != static_cast<int>(entry & 0xFFFFFFFFu)))
            lines.push_back(static_cast<int>(entry & 0xFFFFFFFFu));
    if (!readWhole.empty()) {
        std::vector<int> merged;
        std::merge(lines.begin(), lines.end(), readWhole.begin(), readWhole.end(), std::back_inserter(merged));
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        lines = std::move(merged);
    }
    return lines;
}

namespace LogFilesUnit {

namespace {
std::function<int(const QString&)>& openFault()
{
    static std::function<int(const QString&)> fault;
    return fault;
}
} // namespace

void setOpenFaultForTest(std::function<int(const QString&)> fault)
{
    openFault() = std::move(fault);
}

int openForAppend(const QString& fileName, int& error, bool create)
{
    error = 0;
    if (fileName.isEmpty()) {
        error = ENOENT;
        return -1;
    }
    if (openFault())
        if (const int fault = openFault()(fileName)) {
            error = fault;
            return -1;
        }
    // Readable too: lines a data file still owes the log are looked for in it before they are written.
    int fd = platform::openAt(fileName, O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    error = fd < 0 ? errno : 0;
    if (error != ENOENT || !create)
        return fd;
    if (!platform::makeFolders(QFileInfo(platform::toNativePath(fileName)).path())) {
        error = errno != 0 ? errno : ENOENT;
        return -1;
    }
    fd = platform::openAt(fileName, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    error = fd < 0 ? errno : 0;
    // A new file starts with its mark, so that it reads as one of the current format whatever comes after.
    if (fd >= 0 && !appendToFd(fd, NewFileMark)) {
        error = errno != 0 ? errno : EIO;
        ::close(fd);
        return -1;
    }
    return fd;
}

bool appendToFd(int fd, const QByteArray& data)
{
    return platform::writeFully(fd, data.constData(), data.size());
}

namespace {
template <typename F> void forEachLine(const QByteArray& text, F&& onLine)
{
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArrayView line(text.constData() + start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            onLine(line);
        start = end + 1;
    }
}
} // namespace

bool appendMissingToFd(int fd, qint64 from, const QByteArray& lines, bool anywhere)
{
    if (from < 0)
        return appendToFd(fd, lines);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return false;
    const qint64 size = st.st_size;
    char last = '\n';
    if (size > 0 && !platform::readFullyAt(fd, &last, 1, size - 1))
        return false;
    // What is missing when the file is looked at from start on.
    const auto missingFrom = [&](qint64 start, QByteArray& missing, bool& lacking) {
        QByteArray standing(size - start, Qt::Uninitialized);
        if (!platform::readFullyAt(fd, standing.data(), standing.size(), start))
            return false;
        // A line cut short at the end (a write ended halfway) is no line yet: it is ended, and stands for the owed
        // line it already is whole.
        missing.clear();
        QByteArray cut;
        if (last != '\n') {
            missing = last == '\r' ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
            const qsizetype end = standing.lastIndexOf('\n') + 1;
            cut = standing.mid(end);
            cut.chop(cut.endsWith('\r') ? 1 : 0);
            standing.truncate(end);
        }
        QHash<QByteArray, int> count;
        forEachLine(standing, [&](QByteArrayView line) { ++count[line.toByteArray()]; });
        lacking = false;
        forEachLine(lines, [&](QByteArrayView line) {
            const auto it = count.find(line.toByteArray());
            if (it != count.end() && it.value() > 0) {
                --it.value();
            } else if (!cut.isEmpty() && line == cut) {
                cut.clear();
            } else {
                missing.append(line.data(), line.size()).append("\r\n");
                lacking = true;
            }
        });
        return true;
    };
    // A file written over since (lines blanked) no longer ends where it did: all of it is looked at then.
    const qint64 start = from <= size ? from : 0;
    QByteArray missing;
    bool lacking = false;
    if (!missingFrom(start, missing, lacking))
        return false;
    // Most lines stand where they were carried; only a line not found there makes the whole file read.
    if (anywhere && start > 0 && lacking && !missingFrom(0, missing, lacking))
        return false;
    return missing.isEmpty() || (appendToFd(fd, missing) && ::fsync(fd) == 0);
}

bool isStoredLine(QByteArrayView stored)
{
    // encodeLine writes every other character as a reference, and keeps tabs and record separators as they are.
    const auto printable = [](QByteArrayView bytes) {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return (u >= 0x20 && u <= 0x7f) || c == '\t' || c == '\x1e';
        });
    };
    if (stored.isEmpty() || !printable(stored))
        return false;
    if (!stored.startsWith("z="))
        return true;
    const QByteArrayView hex = stored.sliced(2);
    if (hex.isEmpty() || hex.size() % 2 != 0 || !std::all_of(hex.begin(), hex.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        }))
        return false;
    QByteArray plain;
    return decipherLine(stored, logCipher(), plain) && !plain.isEmpty() && printable(plain);
}

namespace {
std::function<void(const char*)>& savePointProbe()
{
    static std::function<void(const char*)> probe;
    return probe;
}
} // namespace

void setSavePointProbeForTest(std::function<void(const char* point)> probe)
{
    savePointProbe() = std::move(probe);
}

void passSavePoint(const char* point)
{
    if (savePointProbe())
        savePointProbe()(point);
}

bool appendToFile(const QString& fileName, const QByteArray& data)
{
    static const QString Place = QStringLiteral("LogFilesUnit.appendToFile()");
    if (fileName.isEmpty())
        return false;
    if (data.isEmpty())
        return true;
    int error = 0;
    const int fd = openForAppend(fileName, error, true);
    if (fd < 0) {
        // Log files live in the shared data folder: a link planted there is refused, never appended through. The
        // open meets it without following it; only then is the name looked at again, to report it.
        if (error == ELOOP && FileCtrl2::refuseLink(fileName, Place))
            return false;
        if (error == ELOOP || error == EEXIST)
            TStatusMsgList::addEntry(StatusLog(), 4, rInvalidPath, Place, QStringLiteral("(link refused)"), fileName);
        return false;
    }
    const bool ok = appendToFd(fd, data);
    return ::close(fd) == 0 && ok;
}

QString writeRefusalText(int error)
{
    switch (error) {
    case ELOOP:
    case EEXIST:
        return LngUnit::translateGerman("An der Stelle der Protokolldatei steht eine Verknüpfung oder etwas anderes, "
                                        "als das Programm dort ablegt. Sie wird weder gelesen noch beschrieben.");
    case EACCES:
    case EPERM:
        return LngUnit::translateGerman("In die Protokolldatei darf dieser Benutzer nicht schreiben.");
    case EROFS:
        return LngUnit::translateGerman("Die Protokolldatei liegt in einem schreibgeschützten Ordner.");
    case ENOSPC:
    case EDQUOT:
        return LngUnit::translateGerman("Auf dem Datenträger der Protokolldatei ist kein Platz mehr.");
    default:
        return LngUnit::translateGerman("Die Protokolldatei kann nicht beschrieben werden.");
    }
}

namespace {
// Splits the old format: UTF-16 lines, possibly with 8-bit lines that older versions appended.
QList<AnsiString> splitOldLines(const QByteArray& data)
{
    static const QByteArray WideEnd("\r\0\n\0", 4);
    QList<AnsiString> lines;
    qsizetype pos = 0;
    const qsizetype n = data.size();
    while (pos < n) {
        const qsizetype wide = data.indexOf(WideEnd, pos);
        const qsizetype narrow = data.indexOf("\r\n", pos);
        if (wide < 0 || (narrow >= 0 && narrow <= wide)) {
            const qsizetype end = narrow < 0 ? n : narrow;
            lines.append(AnsiString{data.mid(pos, end - pos), CP_ACP});
            pos = narrow < 0 ? n : narrow + 2;
        } else {
            const QByteArray raw = data.mid(pos, wide - pos);
            const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
            lines.append(AnsiString{text.toUtf8(), CP_UTF8});
            pos = wide + 4;
        }
    }
    return lines;
}
} // namespace

bool convertOldLogFile(const QString& fileName)
{
    QByteArray head;
    if (FileCtrl2::readFileBytes(fileName, head, 4) != rOk || head.size() < 2)
        return true;
    int markLength = 0;
    if (FileCtrl2::detectBom(head, false, markLength) != FileCtrl2::bomUTF16LE)
        return true;
    QByteArray data;
    if (FileCtrl2::readFileBytes(fileName, data) != rOk)
        return false;
    QByteArray contents;
    for (const AnsiString& line : splitOldLines(data.mid(2))) {
        QByteArray out = line.bytes;
        if (out.size() > 1 && !out.startsWith("z=") && !encodeLine(out, line, true))
            return false;
        contents += out + "\r\n";
    }
    // The original stays as it is unless it could be kept under ".bak": an existing ".bak" is never replaced.
    const QString backup = fileName + QStringLiteral(".bak");
    if (!FileCtrl2::moveFileRetry(fileName, backup))
        return false;
    if (FileCtrl2::writeFileAtomic(fileName, contents) != rOk) {
        FileCtrl2::moveFileRetry(backup, fileName);
        return false;
    }
    return true;
}

AnsiString nowText()
{
    QByteArray text = platform::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    text.replace(' ', '\xA0');
    return AnsiString{text, CP_ACP};
}

QString nowFileStamp()
{
    return platform::now().toString(QStringLiteral("yyyy-MM-dd_HH:mm:ss"));
}

QByteArray utcStamp()
{
    return MsgDlgUnit::floatToBase32(ParamsUnit::utcToDateTimeDouble(ParamsUnit::nowUtc()));
}

} // namespace LogFilesUnit
