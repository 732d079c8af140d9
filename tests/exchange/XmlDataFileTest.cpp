/*
 * Runs TVelmoXmlFile against real files in a temporary folder: records, settings, encodings,
 * failed saves and the list of open files. Most tests fill or parse a document, save or load it,
 * and compare what the program reads back; several also put the saved bytes before xmllint, so
 * that a writer and reader with the same mistake do not confirm each other. The save tests check
 * the folder as well as the return value, since the old file must survive a failure.
 */
#include "exchange/XmlDataFile.h"

#include "foundation/WideSLUnit.h"
#include "store/MiniDBUnit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTime.h"
#include "tests/support/WideXml.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using morvek::test::readFile;
using morvek::test::writeFile;

// xmllint's answer to an XPath expression on the file; "" with a failed run.
QString xpath(const QString& file, const QString& expression)
{
    // A failed run looks like an empty result, so the callers compare with texts that are not
    // empty, even "0" for a count. The wait is bounded, so a hanging xmllint fails the test
    // instead of stopping the run.
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file});
    if (!p.waitForFinished(morvek::test::HangMs) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool wellFormed(const QString& file)
{
    // QProcess::execute gives a negative number when the program can't be started or crashes, so a
    // machine without xmllint fails these checks rather than passing them.
    return QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}) == 0;
}

// Each test gets a fixture of its own and so an empty folder, which is removed with its files when
// the fixture goes. Fixed file names therefore don't clash between tests.
class XmlDataFileTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    QTemporaryDir dir;
};

TEST_F(XmlDataFileTest, DatasetsMakeTheTablesAndNumberTheirRecords)
{
    TVelmoXmlFile file;
    auto five = file.newDataset(5);
    five->setTableId(QStringLiteral("t1"));
    five->setValue("n", "Erster \"<&>\"");
    // Number 0 asks for the next free number, one above the highest in use: after ds5 this is ds6.
    // The number is taken although the record has no table yet.
    auto next = file.newDataset(0);
    next->setTableId(QStringLiteral("t1"));
    next->setValue("n", "Zweiter");
    next->setValue("r", "Rest");
    EXPECT_EQ(next->idText(), QStringLiteral("ds6"));
    EXPECT_TRUE(next->locate());
    QByteArray value;
    five->getValue(value, "n");
    EXPECT_EQ(value, QByteArray("Erster \"<&>\""));
    ASSERT_TRUE(file.saveToFile(path("db.xml")));
    // Only a successful save clears the mark; FailedSaveKeepsTheOldFile checks the opposite case.
    EXPECT_FALSE(file.modified);
    const QString saved = path("db.xml");
    ASSERT_TRUE(wellFormed(saved));
    EXPECT_EQ(xpath(saved, QStringLiteral("string(/DatabaseFile/TABLES/Table[@id='t1']/Ds[1]/@id)")),
              QStringLiteral("ds5"));
    EXPECT_EQ(xpath(saved, QStringLiteral("string(/DatabaseFile/TABLES/Table/Ds[@id='ds5']/@n)")),
              QStringLiteral("Erster \"<&>\""));
    EXPECT_EQ(xpath(saved, QStringLiteral("string(/DatabaseFile/TABLES/Table/Ds[2]/@r)")), QStringLiteral("Rest"));
    // The saved file starts with the UTF-8 mark, and the declaration ends in CR LF. The last hex
    // escape ends at "<", which is no hex digit.
    EXPECT_TRUE(readFile(saved).startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DatabaseFile>"));

    TVelmoXmlFile again;
    ASSERT_EQ(again.loadFromFile(saved), rOk);
    // The number of a record already in the file leads to that record: the value of ds6 is read
    // without naming its table, and the highest number stays 6.
    auto byNumber = again.newDataset(6);
    byNumber->getValue(value, "r");
    EXPECT_EQ(value, QByteArray("Rest"));
    EXPECT_EQ(again.getHighestNumber(), 6);
}

TEST_F(XmlDataFileTest, ListsRecordsNumberingThoseWithoutIds)
{
    TVelmoXmlFile file;
    // Four records cover the cases: f1 as attribute, a record with v="0", f1 as child element, and
    // no f1 at all. Only the second has an id, so numbering must start above 7.
    file.parseText(
        QStringLiteral("<DatabaseFile><TABLES><Table id=\"t\" name=\"Tab\">"
                       "<Ds f1=\"Anna\"/><Ds id=\"ds7\" v=\"0\" f1=\"Old\"/><Ds><f1>Bert</f1></Ds>"
                       "<Ds x=\"1\"/></Table><Table guid=\"g\"/><Table name=\"N\"/></TABLES></DatabaseFile>"));
    std::unique_ptr<TWStringList> list;
    uint8_t kind = 0;
    file.listRecords(QStringLiteral("t"), false, list, kind);
    EXPECT_EQ(kind, 2);
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->string(0), QStringLiteral("Anna"));
    EXPECT_EQ(list->string(2), QStringLiteral("Bert"));
    // Records without ids are numbered in document order after ds7: the first gets ds8, the third
    // ds9, the fourth ds10. The fourth has no f1, so its id stands in the list instead.
    EXPECT_EQ(list->string(3), QStringLiteral("ds10"));
    const auto* first = static_cast<TVelmoXmlNode*>(list->getObject(0));
    EXPECT_EQ(first->getAttribute(QStringLiteral("id")), QStringLiteral("ds8"));
    // Giving out ids while listing does not count as a change, so merely looking at a table
    // doesn't ask for a save.
    EXPECT_FALSE(file.modified);

    std::unique_ptr<TWStringList> active;
    // With the flag set, the record with v="0" is left out, which leaves three of the four.
    file.listRecords(QStringLiteral("t"), true, active, kind);
    EXPECT_EQ(active->count(), 3);
    EXPECT_EQ(active->indexOfString(QStringLiteral("Old")), -1);

    file.listTables();
    ASSERT_EQ(file.tables()->size(), 3u);
    // The three tables show where the id comes from: the first has one, the second is known by its
    // guid, and the third, with neither, gets a made one starting with "ta". Listing them leaves
    // the document unmodified too.
    EXPECT_EQ((*file.tables())[0]->name, QStringLiteral("Tab"));
    EXPECT_EQ((*file.tables())[1]->id, QStringLiteral("g"));
    EXPECT_TRUE((*file.tables())[2]->id.startsWith(QLatin1String("ta")));
    EXPECT_EQ(file.findTable(QStringLiteral("g")), (*file.tables())[1]->table);
    EXPECT_FALSE(file.modified);
}

TEST_F(XmlDataFileTest, FieldNamesAreSampledThenScannedWhole)
{
    TVelmoXmlFile file;
    QString text = QStringLiteral("<DatabaseFile><TABLES><Table id=\"t\">");
    // Each record has a field name of its own, so the names returned tell exactly which records
    // were looked at.
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral("<Ds f%1=\"1\"/>").arg(i);
    text += QStringLiteral("</Table></TABLES></DatabaseFile>");
    file.parseText(text);
    std::unique_ptr<TWStringList> names;
    file.listFieldNames(QStringLiteral("t"), QString(), true, names);
    QStringList expected;
    // The sample takes each tenth record, 0 to 990, and the last one as well: 100 names and f999,
    // in document order.
    for (int i = 0; i < 1000; i += 10)
        expected << QStringLiteral("f%1").arg(i);
    expected << QStringLiteral("f999");
    QStringList got;
    for (int i = 0; i < names->count(); ++i)
        got << names->string(i);
    EXPECT_EQ(got, expected);
    file.listFieldNames(QStringLiteral("t"), QString(), false, names);
    EXPECT_EQ(names->count(), 1000);
    // Once the table has been scanned whole, a sampled request no longer falls back to 101 names.
    file.listFieldNames(QStringLiteral("t"), QString(), true, names);
    EXPECT_EQ(names->count(), 1000);
}

TEST_F(XmlDataFileTest, SettingsRoundTripAndNamesStayOutOfTags)
{
    TVelmoXmlFile file;
    // The quote in this name would end the n attribute and start a second one if it were written
    // unescaped.
    const QByteArray hostile = "a\" evil=\"1";
    file.writeSetting(hostile, "<x/>");
    file.writeSetting("FileSettings", "<Db id=\"dbId\" guid=\"{G}\" title=\"Schlüssel\"/>");
    // A setting without a name is dropped, which is why the saved file is expected to hold two
    // records, not three.
    file.writeSetting("", "ignored");
    QByteArray value;
    file.readSetting(value, hostile);
    EXPECT_EQ(value, QByteArray("<x/>"));
    // The database answers to its id and to its guid alike; getDatabaseId gives the guid when both
    // are there.
    EXPECT_TRUE(file.isDatabase(QStringLiteral("dbId")));
    EXPECT_TRUE(file.isDatabase(QStringLiteral("{G}")));
    EXPECT_FALSE(file.isDatabase(QStringLiteral("other")));
    QString text;
    file.getDatabaseId(text);
    EXPECT_EQ(text, QStringLiteral("{G}"));
    file.getTitle(text);
    EXPECT_EQ(text, QStringLiteral("Schlüssel"));
    ASSERT_TRUE(file.saveToFile(path("s.xml")));
    ASSERT_TRUE(wellFormed(path("s.xml")));
    EXPECT_EQ(xpath(path("s.xml"), QStringLiteral("count(//Ds)")), QStringLiteral("2"));
    // Asked of an outside parser, because the program's own reader could undo a wrong escape and
    // hide it.
    EXPECT_EQ(xpath(path("s.xml"), QStringLiteral("count(//@evil)")), QStringLiteral("0"));
    EXPECT_TRUE(QString::fromUtf8(readFile(path("s.xml")))
                    .contains(QStringLiteral("<Ds id=\"ds0\" n=\"a&quot; evil=&quot;1\" xml=\"&lt;x/&gt;\"></Ds>")));

    // A value kept as a child element is read and written there.
    TVelmoXmlFile child;
    child.parseText(QStringLiteral("<DatabaseFile><TABLES><Table id=\"taSettings\"><Ds id=\"ds1\" n=\"k\">"
                                   "<xml><![CDATA[<a b=\"1\"/>]]></xml></Ds></Table></TABLES></DatabaseFile>"));
    child.readSetting(value, "k");
    EXPECT_EQ(value, QByteArray("<a b=\"1\"/>"));
    // The new value must replace the child's text. If it went into an attribute instead, the
    // record would hold two values for one setting, and the check on getChildText would still see
    // the old one.
    child.writeSetting("k", "neu");
    child.readSetting(value, "k");
    EXPECT_EQ(value, QByteArray("neu"));
    EXPECT_EQ(child.findTable(QStringLiteral("taSettings"))->child(0)->getChildText(QStringLiteral("xml")),
              QStringLiteral("neu"));
}

TEST_F(XmlDataFileTest, KeepsTheEncodingAskedFor)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><DatabaseFile><a>Größe €</a>"
                                  "</DatabaseFile>");
    // The length is given because the mark is bytes, not text. The units that follow are copied in
    // the machine's own order, so the input agrees with its FF FE mark on a little-endian machine
    // only.
    QByteArray utf16("\xFF\xFE", 2);
    utf16 += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    writeFile(path("in.xml"), utf16);
    TVelmoXmlFile file;
    ASSERT_EQ(file.loadFromFile(path("in.xml")), rOk);
    EXPECT_EQ(file.getSection(QStringLiteral("a"))->text(), QStringLiteral("Größe €"));
    // The flag decides the form of the next save, whatever the file was loaded as. Mark,
    // declaration and bytes must change together, or a reader would decode the file by the wrong
    // one.
    file.utf16Output = true;
    ASSERT_TRUE(file.saveToFile(path("out16.xml")));
    const QByteArray out16 = readFile(path("out16.xml"));
    EXPECT_TRUE(out16.startsWith("\xFF\xFE"));
    QString back;
    WideSLUnit::decodeTextAuto(back, out16);
    EXPECT_TRUE(back.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>")));
    EXPECT_TRUE(back.contains(QStringLiteral("<a>Größe €</a>")));
    EXPECT_TRUE(wellFormed(path("out16.xml")));
    file.utf16Output = false;
    ASSERT_TRUE(file.saveToFile(path("out8.xml")));
    const QByteArray out8 = readFile(path("out8.xml"));
    EXPECT_TRUE(out8.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(out8.contains(QString(QStringLiteral("Größe €")).toUtf8()));

    // 8-bit text in its declared code page.
    writeFile(path("ansi.xml"), "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\xE4\">\xDF\x80</r>");
    ASSERT_EQ(file.loadFromFile(path("ansi.xml")), rOk);
    EXPECT_EQ(file.getTopElement()->text(), QStringLiteral("ß€"));
    EXPECT_EQ(file.getTopElement()->getAttribute(QStringLiteral("a")), QStringLiteral("ä"));

    // Nested beyond what the model follows: refused, not loaded as an empty file that a save would write back.
    EXPECT_EQ(file.loadFromFile(QStringLiteral(MORVEK_TEST_DATA "/exchange/hostile-deep.xml")), rDataError);
    EXPECT_TRUE(file.tooDeep);
    // The same object held the windows-1252 document until now. After the refusal neither its tree
    // nor its file name is left, so a later save has no old name to go to.
    EXPECT_EQ(file.getTopElement(), nullptr);
    EXPECT_TRUE(file.fileName().isEmpty());

    EXPECT_EQ(file.loadFromFile(QString()), rNoFilename);
    EXPECT_EQ(file.loadFromFile(path("missing.xml")), rCannotOpenFile);
    // A failed load leaves no stamp of an earlier file behind: the size is -1, which no real file
    // has.
    EXPECT_EQ(file.fileStamp().size, -1);
}

// A file in UTF-16 or UTF-32 is read in the encoding its mark or its zero bytes tell, not taken for 8-bit text
// or for UTF-16 of the other byte order. A document type declaration is passed over, in any encoding: an external
// one, and one whose internal subset lists tens of thousands of attributes or entities that would expand to
// gigabytes, each read in well under a second with the entity references left as written.
TEST_F(XmlDataFileTest, AFileIsJudgedInItsEncodingAndADocumentTypeIsPassedOver)
{
    // The reference stands in an attribute and in an element text, as the two are decoded
    // separately in the document. In the text it is mixed with &amp; and &#66;, which must still
    // be decoded.
    const QString root =
        QStringLiteral("<DatabaseFile><TABLES><Table id=\"ta1\"><Ds id=\"ds1\" n=\"Laborhaus Süd\" "
                       "f=\"&lol9;\"><m>&lol9;&amp;&trap;&#66;</m></Ds></Table></TABLES></DatabaseFile>");
    // The empty string is the plain case to compare with. The quoted 'a>b.dtd' has a ">" inside,
    // so a skip that stopped at the first one would leave b.dtd'> behind as content.
    const QString declarations[] = {
        QString(),
        QStringLiteral("<!DOCTYPE DatabaseFile SYSTEM \"export.dtd\">\r\n"),
        QStringLiteral("<!DOCTYPE DatabaseFile PUBLIC \"-//x//y\" 'a>b.dtd'>"),
        morvek::test::attributeListDeclaration(QStringLiteral("DatabaseFile"), QStringLiteral("Ds"), 40000),
        morvek::test::entityBombDeclaration(QStringLiteral("DatabaseFile")),
        morvek::test::instructionsInSubsetDeclaration(QStringLiteral("DatabaseFile")),
    };
    for (const auto& encoding : morvek::test::everyXmlEncoding()) {
        SCOPED_TRACE(encoding.name);
        const QString prolog =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\r\n").arg(QLatin1String(encoding.declared));
        for (const QString& declaration : declarations) {
            // The name in a failure message is cut to 40 characters, since a declaration here can
            // run to tens of thousands of attributes.
            SCOPED_TRACE(declaration.left(40).toStdString());
            writeFile(path("wide.xml"), morvek::test::encodedXml(prolog + declaration + root, encoding));
            TVelmoXmlFile file;
            // The clock starts after the text has been built, encoded and written, so the limit of
            // one second applies to loading alone.
            const qint64 start = morvek::test::threadCpuMs();
            ASSERT_EQ(file.loadFromFile(path("wide.xml")), rOk);
            EXPECT_LT(morvek::test::threadCpuMs() - start, 1000);
            EXPECT_FALSE(file.error);
            const TVelmoXmlNode* record = file.findById(QStringLiteral("ds1"));
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->getAttribute(QStringLiteral("n")), QStringLiteral("Laborhaus Süd"));
            EXPECT_EQ(record->getAttribute(QStringLiteral("f")), QStringLiteral("&lol9;"));
            // Each reference is decoded once or left alone: &lol9; stays, &amp; becomes "&",
            // &trap; stays and &#66; becomes "B". The "&" so made must not be joined with what
            // follows and read again.
            EXPECT_EQ(record->getChildText(QStringLiteral("m")), QStringLiteral("&lol9;&&trap;B"));
            // Nothing of the declaration became content: the database element is the first and only one.
            ASSERT_EQ(file.root()->childCount(), 1);
            EXPECT_EQ(file.getTopElement()->getName(), QStringLiteral("DatabaseFile"));
            EXPECT_TRUE(file.root()->text().trimmed().isEmpty()) << file.root()->text().toStdString();
        }
    }
}

// A failed save leaves the file that was there, whatever step failed.
TEST_F(XmlDataFileTest, FailedSaveKeepsTheOldFile)
{
    TVelmoXmlFile file;
    file.writeSetting("k", "old");
    ASSERT_TRUE(file.saveToFile(path("keep.xml")));
    const QByteArray before = readFile(path("keep.xml"));
    TVelmoXmlNode* tables = file.ensureTopElement(QStringLiteral("DatabaseFile"), QStringLiteral("TABLES"));
    // Each record takes at least 12 bytes, so the document is over 240000 bytes and surely runs
    // into the limit of 100000 set below.
    for (int i = 0; i < 20000; ++i)
        tables->addNamedChild(QStringLiteral("Ds"))->setAttribute(QStringLiteral("id"), QStringLiteral("ds%1").arg(i));

    // Two failures at the start come first: a folder that doesn't exist, and a target that is
    // itself a folder.
    EXPECT_FALSE(file.saveToFile(path("no/such/folder/x.xml")));
    EXPECT_FALSE(file.saveToFile(dir.path()));

    // The file-size limit makes a block write fail part way.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so an ordinary user may raise the soft
    // one again.
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = file.saveToFile(path("keep.xml"));
    // The limit holds for the whole process, so it is lifted before the checks, whose messages may
    // go to a log file that is already larger.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    // The changes are still unsaved, so the mark must stay set; otherwise the program could close
    // without asking and lose them.
    EXPECT_TRUE(file.modified);
    EXPECT_EQ(readFile(path("keep.xml")), before);
    // The half-written temporary file must be gone as well, not just the old file kept.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.xml")});
}

// A link planted under the file's name in a shared folder is refused, never written through: the file it
// points at is neither made nor changed.
TEST_F(XmlDataFileTest, ALinkUnderTheNameIsNotWrittenThrough)
{
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("theirs.xml"));
    // The link dangles at first, so a check that only asks whether the target exists would miss
    // it. The second save meets the same link with a real file behind it.
    ASSERT_TRUE(QFile::link(target, path("data.xml")));
    TVelmoXmlFile file;
    file.writeSetting("k", "v");
    EXPECT_FALSE(file.saveToFile(path("data.xml")));
    EXPECT_FALSE(QFileInfo::exists(target));
    writeFile(target, "mine");
    EXPECT_FALSE(file.saveToFile(path("data.xml")));
    EXPECT_EQ(readFile(target), "mine");
    // The link itself is left in place too: refusing means neither following nor replacing it.
    EXPECT_TRUE(QFileInfo(path("data.xml")).isSymLink());
}

// What killed saves left beside the data file goes when it is next loaded; a temporary file just made (a save
// under way) stays, and so does anything beside a foreign export.
TEST_F(XmlDataFileTest, LoadingRemovesWhatKilledSavesLeft)
{
    TVelmoXmlFile file;
    file.writeSetting("k", "v");
    ASSERT_TRUE(file.saveToFile(path("data.xml")));
    QTemporaryDir foreign;
    // The root element is not DatabaseFile, which is what makes this an export of some other
    // program.
    writeFile(foreign.filePath(QStringLiteral("export.xml")), "<Portier><Key/></Portier>");
    // One minute beyond the age limit, so a slow run or a coarse file clock can't bring the file
    // back under it.
    const time_t old = ::time(nullptr) - TMiniDB::LeftoverTempAgeSeconds - 60;
    const struct timespec times[2] = {{old, 0}, {old, 0}};
    for (const QString& folder : {dir.path(), foreign.path()}) {
        writeFile(folder + QStringLiteral("/Tmp4711.tmp"), "<DatabaseFile");
        writeFile(folder + QStringLiteral("/Tmp4712.tmp"), "<DatabaseFile");
        // Only Tmp4711.tmp is aged, in both folders; Tmp4712.tmp keeps the time of its making. Age
        // and kind of data file are thus tested apart.
        ASSERT_EQ(
            ::utimensat(AT_FDCWD, QFile::encodeName(folder + QStringLiteral("/Tmp4711.tmp")).constData(), times, 0), 0);
    }
    TVelmoXmlFile data;
    ASSERT_EQ(data.loadFromFile(path("data.xml")), rOk);
    EXPECT_FALSE(QFileInfo::exists(path("Tmp4711.tmp")));
    EXPECT_TRUE(QFileInfo::exists(path("Tmp4712.tmp"))) << "too young: may still be written";
    TVelmoXmlFile vendor;
    ASSERT_EQ(vendor.loadFromFile(foreign.filePath(QStringLiteral("export.xml"))), rOk);
    EXPECT_TRUE(QFileInfo::exists(foreign.filePath(QStringLiteral("Tmp4711.tmp"))));
}

TEST_F(XmlDataFileTest, FileListLoadsEachFileOnce)
{
    writeFile(path("a.xml"), "<DatabaseFile><TABLES/></DatabaseFile>");
    TXmlFilelist list;
    ASSERT_TRUE(list.addFile(dir.path() + QLatin1Char('/'), QStringLiteral("a.xml")));
    // Adding doesn't look at the disk: a missing file is accepted here and marked as not valid by
    // loadAll.
    ASSERT_TRUE(list.addFile(dir.path() + QLatin1Char('/'), QStringLiteral("gone.xml")));
    list.loadAll();
    ASSERT_TRUE(list.xmlItem(0)->file);
    EXPECT_TRUE(list.xmlItem(0)->file->ownedByFileList);
    EXPECT_EQ(list.findItemOfFile(list.xmlItem(0)->file), list.xmlItem(0));
    EXPECT_FALSE(list.xmlItem(1)->valid);
    EXPECT_EQ(list.xmlItem(1)->file, nullptr);

    // A file made on the list has an item of its own and leaves it when it goes.
    auto own = std::make_unique<TVelmoXmlFile>(&list);
    EXPECT_EQ(list.count(), 3);
    own->setFileName(path("own.xml"));
    TXmlFilelistItem* item = list.findItemOfFile(own.get());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->fileName, QStringLiteral("own.xml"));
    own.reset();
    // The item is read after its file is gone, so it must stay in the list with its pointer
    // cleared.
    EXPECT_EQ(item->file, nullptr);
}

} // namespace

// Control characters in a value: the file stays XML that any reader takes, and the program reads back the
// value it wrote, in attributes and in element texts, with markup beside them.
TEST_F(XmlDataFileTest, ControlCharactersAreWrittenAsXmlAllowsAndReadBack)
{
    // All 32 values from 0 to 31 are in, among them tab, line feed and carriage return, which XML
    // allows but parsers may normalise, and the null, which ends a C string.
    QString controls;
    for (char16_t c = 0; c < 32; ++c)
        controls += QChar(c);
    const QString value = QStringLiteral("a") + controls + QStringLiteral("<&> z\x01");
    TVelmoXmlFile file;
    // CDATA sections can't hold character references, so text with both markup and control
    // characters needs care when this is set.
    file.useCData = true;
    auto record = file.newDataset(1);
    record->setTableId(QStringLiteral("t1"));
    record->setValue("n", value.toUtf8());
    record->setValue("r", "\x01");
    file.getTopElement()->addChild(QStringLiteral("Note"))->setText(value);
    ASSERT_TRUE(file.saveToFile(path("db.xml")));
    const QString saved = path("db.xml");
    EXPECT_TRUE(wellFormed(saved));
    // XML 1.0 allows no null even as a reference, so it must be written in some other way and
    // still be read back.
    EXPECT_FALSE(readFile(saved).contains("&#0;"));

    TVelmoXmlFile again;
    ASSERT_EQ(again.loadFromFile(saved), rOk);
    auto back = again.newDataset(1);
    QByteArray read;
    back->getValue(read, "n");
    EXPECT_EQ(QString::fromUtf8(read), value);
    back->getValue(read, "r");
    EXPECT_EQ(read, QByteArray("\x01"));
    const TVelmoXmlNode* note = again.getTopElement()->findChild(QStringLiteral("Note"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), value);
}
