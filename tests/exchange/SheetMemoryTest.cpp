// Small crafted files that a reader would blow up to gigabytes or minutes: each is read in a child process of
// its own, whose peak memory and time are measured, under an address-space limit that keeps a fault from
// filling the machine.
#include "exchange/SheetUnit.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

namespace {

// A part of a zip made as it is compressed: a head, one unit many times, a tail. Nothing of its inflated size
// is ever held, so a quarter of a gigabyte costs the test no memory.
struct TRepeatedPart
{
    QByteArray head;
    QByteArray unit;
    int64_t count = 0;
    QByteArray tail;
};

class TRepeatedSource
{
public:
    explicit TRepeatedSource(TRepeatedPart part) : m_part(std::move(part))
    {
        // A block of whole units, so a read copies long runs.
        while (m_block.size() < 65536 && m_part.unit.size() > 0)
            m_block += m_part.unit;
    }
    int64_t size() const { return m_part.head.size() + m_part.unit.size() * m_part.count + m_part.tail.size(); }
    void rewind() { m_at = 0; }
    int64_t read(char* to, int64_t max)
    {
        int64_t done = 0;
        const int64_t bodyEnd = m_part.head.size() + m_part.unit.size() * m_part.count;
        while (done < max && m_at < size()) {
            int64_t n = 0;
            if (m_at < m_part.head.size()) {
                n = std::min<int64_t>(max - done, m_part.head.size() - m_at);
                std::memcpy(to + done, m_part.head.constData() + m_at, size_t(n));
            } else if (m_at < bodyEnd) {
                const int64_t inBody = m_at - m_part.head.size();
                const int64_t offset = inBody % m_block.size();
                n = std::min<int64_t>({max - done, bodyEnd - m_at, m_block.size() - offset});
                std::memcpy(to + done, m_block.constData() + offset, size_t(n));
            } else {
                n = std::min<int64_t>(max - done, size() - m_at);
                std::memcpy(to + done, m_part.tail.constData() + (m_at - bodyEnd), size_t(n));
            }
            done += n;
            m_at += n;
        }
        return done;
    }

private:
    TRepeatedPart m_part;
    QByteArray m_block;
    int64_t m_at = 0;
};

zip_int64_t repeatedSourceCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* source = static_cast<TRepeatedSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->rewind();
        return 0;
    case ZIP_SOURCE_READ:
        return source->read(static_cast<char*>(data), int64_t(length));
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(source->size());
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_FREE:
        delete source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
        return -1;
    }
}

void writeRepeatedZip(const QString& path, const QList<std::pair<QByteArray, TRepeatedPart>>& parts)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, part] : parts) {
        zip_source_t* s = zip_source_function(z, repeatedSourceCallback, new TRepeatedSource(part));
        ASSERT_NE(s, nullptr);
        const zip_int64_t index = zip_file_add(z, name.constData(), s, 0);
        ASSERT_GE(index, 0);
        zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    ASSERT_EQ(zip_close(z), 0);
}

QByteArray utf16(const char* text)
{
    const QString s = QString::fromUtf8(text);
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

TRepeatedPart plain(const QByteArray& text)
{
    return {text, {}, 0, {}};
}

struct TChildRead
{
    bool ended = false; // within the time and the address space
    bool read = false;  // what the reader answered
    int64_t peakMb = 0; // how far the resident memory grew beyond what the child began with
    QString error;
    int64_t errorLength = 0;
    int64_t cpuMs = 0; // the child's processor time, which a busy machine does not stretch
};

int64_t statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The read in a forked child, ended after a minute and unable to map more than 1.5 GB beyond its start.
TChildRead readInChild(const std::function<bool(QString&)>& read, int seconds = 60)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const int64_t startKb = statusKb("VmRSS:");
        const rlim_t room = rlim_t(statusKb("VmSize:") + 1536 * 1024) * 1024;
        const rlimit limit{room, room};
        ::setrlimit(RLIMIT_AS, &limit);
        ::alarm(unsigned(seconds));
        QString error;
        bool ok = false;
        try {
            ok = read(error);
        } catch (...) {
            ::_exit(3);
        }
        const int64_t peakMb = (statusKb("VmHWM:") - startKb) / 1024;
        const QByteArray report = QByteArray::number(ok ? 1 : 0) + ' ' + QByteArray::number(peakMb) + ' ' +
                                  QByteArray::number(error.size()) + ' ' + error.left(300).toUtf8();
        [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], report.constData(), size_t(report.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray report;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(pipeFds[0]);
    TChildRead result;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const auto ms = [](const timeval& t) { return int64_t(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    result.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    result.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!result.ended) {
        result.error = WIFSIGNALED(status) ? QStringLiteral("ended by signal %1").arg(WTERMSIG(status))
                                           : QStringLiteral("ended with %1").arg(WEXITSTATUS(status));
        return result;
    }
    const QList<QByteArray> fields = report.split(' ');
    result.read = fields.value(0) == "1";
    result.peakMb = fields.value(1).toLongLong();
    result.errorLength = fields.value(2).toLongLong();
    result.error =
        QString::fromUtf8(report.mid(fields.value(0).size() + fields.value(1).size() + fields.value(2).size() + 3));
    return result;
}

const QByteArray Workbook = "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>";
const QByteArray SheetRelation = "<Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
const QByteArray SharedRelation = "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>";

QByteArray relations(const QByteArray& inside)
{
    return "<Relationships>" + inside + "</Relationships>";
}

} // namespace

// What stays well below the bound of the memory a program may take: a file within the sheet's bounds, or one
// refused by them, is read in less, however its few bytes multiply when inflated.
TEST(SheetMemory, SmallFilesThatInflateStayWithinTheMemoryTheSheetMayTake)
{
    QTemporaryDir dir;
    const auto xlsx = [&](const QString& name, const TRepeatedPart& rels, const TRepeatedPart& shared,
                          const TRepeatedPart& sheet) {
        const QString path = dir.filePath(name);
        writeRepeatedZip(path, {{"xl/workbook.xml", plain(Workbook)},
                                {"xl/_rels/workbook.xml.rels", rels},
                                {"xl/sharedStrings.xml", shared},
                                {"xl/worksheets/sheet1.xml", sheet}});
        return path;
    };
    const TRepeatedPart bothRelations = plain(relations(SheetRelation + SharedRelation));
    const TRepeatedPart oneCell = plain("<worksheet><sheetData><row><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                        "</sheetData></worksheet>");
    constexpr int64_t Mega = 1000 * 1000;
    const struct
    {
        const char* what;
        QString file;
        // UTF-16 packs to twice what the same text in ASCII does.
        int64_t fileBytes = 1000 * 1000;
        // Takes no more memory than the case before it, the same sheet in another encoding, give or take 32 MB.
        bool asThePrevious = false;
    } cases[] = {
        {"a relation naming a part of a quarter gigabyte",
         xlsx(QStringLiteral("target.xlsx"),
              {"<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"", "worksheets/", 22 * Mega,
               "sheet1.xml\"/></Relationships>"},
              plain("<sst/>"), oneCell)},
        {"one shared text of a quarter gigabyte in a CDATA section with CRs",
         xlsx(QStringLiteral("cdata.xlsx"), bothRelations,
              {"<sst><si><t><![CDATA[", "text\r\n", 42 * Mega, "]]></t></si></sst>"}, oneCell)},
        {"ten million shared texts of eight characters",
         xlsx(QStringLiteral("texts.xlsx"), bothRelations, {"<sst>", "<si><t>abcdefgh</t></si>", 10 * Mega, "</sst>"},
              oneCell)},
        {"ten million numbers", xlsx(QStringLiteral("numbers.xlsx"), plain(relations(SheetRelation)), plain("<sst/>"),
                                     {"<worksheet><sheetData>",
                                      "<row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c><c><v>4</v></c>"
                                      "<c><v>5</v></c><c><v>6</v></c><c><v>7</v></c><c><v>8</v></c>"
                                      "<c><v>9</v></c><c><v>10</v></c></row>",
                                      1000 * 1000, "</sheetData></worksheet>"})},
        // Eight million of them in UTF-16, a part just within the bound of a quarter gigabyte, converted as it
        // streams.
        {"eight million numbers in UTF-16",
         xlsx(QStringLiteral("numbers16.xlsx"), plain(relations(SheetRelation)), plain("<sst/>"),
              {utf16("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?><worksheet><sheetData>"),
               utf16("<row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c><c><v>4</v></c>"
                     "<c><v>5</v></c><c><v>6</v></c><c><v>7</v></c><c><v>8</v></c>"
                     "<c><v>9</v></c><c><v>10</v></c></row>"),
               800 * 1000, utf16("</sheetData></worksheet>")}),
         2 * 1000 * 1000, true},
    };
    int64_t previousPeakMb = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(QFileInfo(c.file).size(), c.fileBytes);
        const TChildRead r = readInChild([&](QString& error) {
            SheetUnit::TSheet sheet;
            return SheetUnit::readXlsxFile(c.file, sheet, error);
        });
        ASSERT_TRUE(r.ended) << r.error.toStdString();
        EXPECT_FALSE(r.read);
        EXPECT_LT(r.peakMb, 560) << r.error.toStdString();
        EXPECT_LT(r.cpuMs, 10000);
        EXPECT_LT(r.errorLength, 300) << r.error.toStdString();
        if (c.asThePrevious) {
            EXPECT_LT(r.peakMb, previousPeakMb + 32);
        }
        previousPeakMb = r.peakMb;
    }
}

// A text file one byte below the size a sheet within the bounds may take, in short cells that each cost a string,
// as UTF-8 read straight from its bytes and as 8-bit text that is decoded first.
TEST(SheetMemory, ATextFileAtItsBoundStaysWithinTheMemoryTheSheetMayTake)
{
    QTemporaryDir dir;
    const SheetUnit::TSheetBounds bounds;
    const int64_t size = bounds.maxTextBytes / 2 + 3 * bounds.maxCells - 1;
    const struct
    {
        const char* what;
        QByteArray cell;
    } cases[] = {
        {"UTF-8", "a,"},
        {"8-bit", "\xE9,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("t.csv"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QByteArray row = c.cell.repeated(1023);
            row.chop(1);
            row += '\n';
            QByteArray block;
            while (block.size() < (1 << 20))
                block += row;
            for (int64_t left = size; left > 0; left -= block.size())
                ASSERT_EQ(file.write(block.constData(), std::min<int64_t>(left, block.size())),
                          std::min<int64_t>(left, block.size()));
        }
        ASSERT_EQ(QFileInfo(path).size(), size);
        const TChildRead r = readInChild([&](QString& error) {
            SheetUnit::TSheet sheet;
            return SheetUnit::readSheetFile(path, sheet, error);
        });
        ASSERT_TRUE(r.ended) << r.error.toStdString();
        EXPECT_FALSE(r.read);
        EXPECT_LT(r.peakMb, 560) << r.error.toStdString();
        EXPECT_LT(r.cpuMs, 10000);
        QFile::remove(path);
    }
}
