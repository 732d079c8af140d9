#include "printing/wkHtmlToXDynamic.h"

#include "foundation/BasicsUnit.h"
#include "foundation/HashUnit.h"
#include "foundation/LngUnit.h"
#include "tests/printing/PrintingFixture.h"

#include <QDir>
#include <QFile>

namespace morvek::test {
namespace {

class WkHtmlToXTest : public PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        wkHtmlToXDynamic::resetForTests();
        wkHtmlToXDynamic::setMachineSettingsFile(folder() + QStringLiteral("/PdfConverter.ini"));
        QDir().mkpath(folder() + QStringLiteral("/lib"));
    }
    void TearDown() override
    {
        qunsetenv("MORVEK_FAKE_WKHTMLTOX_INIT");
        wkHtmlToXDynamic::setMachineSettingsFile({});
        wkHtmlToXDynamic::resetForTests();
        PrintingFixture::TearDown();
    }
    // Copies a stand-in library and names it, its size and digest in the machine settings.
    QString configure(const char* source, const QString& name)
    {
        const QString lib = folder() + QStringLiteral("/lib/") + name;
        EXPECT_TRUE(QFile::copy(QString::fromUtf8(source), lib));
        const QByteArray bytes = readFile(lib);
        writeFile(folder() + QStringLiteral("/PdfConverter.ini"),
                  "[wkhtmltox]\nLibraryPath=" + QFile::encodeName(lib) +
                      "\nLibrarySize=" + QByteArray::number(bytes.size()) +
                      "\nLibrarySha1=" + HashUnit::sha1ToHex(HashUnit::sha1OfString(bytes)) + "\n");
        return lib;
    }
    // Takes the log's count from before the call under test, so that older entries stay out;
    // entries logged from other places are skipped.
    QList<std::pair<TStandardResult, QString>> newStatus(int from) const
    {
        QList<std::pair<TStandardResult, QString>> out;
        for (int i = from; i < StatusLog()->count(); ++i)
            if (StatusLog()->entry(i)->place == QLatin1String("wkHtmlToXDynamic.initDLL()"))
                out.append({StatusLog()->entry(i)->code, StatusLog()->entry(i)->text});
        return out;
    }
};

TEST_F(WkHtmlToXTest, OneChangedByteIsRejectedEveryTime)
{
    const QString lib = configure(MORVEK_FAKE_WKHTMLTOX, QStringLiteral("changed.so"));
    QByteArray bytes = readFile(lib);
    // Flipping the lowest bit keeps the size the same, so only the digest can give the change
    // away.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    writeFile(lib, bytes);
    const int from = StatusLog()->count();
    EXPECT_FALSE(wkHtmlToXDynamic::initDLL());
    EXPECT_FALSE(wkHtmlToXDynamic::isDllLoaded());
    // A refusal is not remembered: the second call checks again, which gives the second dialog and
    // log entry.
    EXPECT_FALSE(wkHtmlToXDynamic::initDLL());
    ASSERT_EQ(m_ui->dialogs.shown().size(), 2);
    for (const auto& shown : m_ui->dialogs.shown())
        EXPECT_EQ(shown.text, LngUnit::lngTextById(67) + u'\r' + lib);
    EXPECT_EQ(newStatus(from), (QList<std::pair<TStandardResult, QString>>{{rDLLNotFound, {}}, {rDLLNotFound, {}}}));
}

TEST_F(WkHtmlToXTest, MissingEntryPointAndFailedInitLeaveItUnloaded)
{
    configure(MORVEK_FAKE_WKHTMLTOX_INCOMPLETE, QStringLiteral("incomplete.so"));
    int from = StatusLog()->count();
    EXPECT_FALSE(wkHtmlToXDynamic::initDLL());
    EXPECT_FALSE(wkHtmlToXDynamic::isDllLoaded());
    EXPECT_EQ(newStatus(from), (QList<std::pair<TStandardResult, QString>>{{rDLLFunctionNotFound, {}}}));
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());

    // A new name is needed because QFile::copy does not overwrite an existing file.
    configure(MORVEK_FAKE_WKHTMLTOX, QStringLiteral("refusing.so"));
    qputenv("MORVEK_FAKE_WKHTMLTOX_INIT", "0");
    from = StatusLog()->count();
    EXPECT_FALSE(wkHtmlToXDynamic::initDLL());
    EXPECT_FALSE(wkHtmlToXDynamic::isDllLoaded());
    EXPECT_EQ(newStatus(from), (QList<std::pair<TStandardResult, QString>>{{rDLLError, QStringLiteral("init()==false")},
                                                                           {rDLLFunctionNotFound, {}}}));

    // Same file and settings, no reset between: a failed init must not block a later attempt.
    qputenv("MORVEK_FAKE_WKHTMLTOX_INIT", "1");
    EXPECT_TRUE(wkHtmlToXDynamic::initDLL());
    EXPECT_TRUE(wkHtmlToXDynamic::usesLibrary());
    // Once bound, the file is not read again.
    QFile::remove(folder() + QStringLiteral("/lib/refusing.so"));
    EXPECT_TRUE(wkHtmlToXDynamic::initDLL());
}

TEST_F(WkHtmlToXTest, TheProgramIsFoundFromSettingsOrNotAtAll)
{
    // A configured program that does not exist fails even where one is installed in /usr/bin, and
    // without a dialog, unlike a changed library.
    writeFile(folder() + QStringLiteral("/PdfConverter.ini"),
              "[wkhtmltopdf]\nProgramPath=" + QFile::encodeName(folder()) + "/none/wkhtmltopdf\n");
    const int from = StatusLog()->count();
    EXPECT_FALSE(wkHtmlToXDynamic::initDLL());
    EXPECT_EQ(newStatus(from), (QList<std::pair<TStandardResult, QString>>{{rDLLNotFound, {}}}));
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());

    writeFile(folder() + QStringLiteral("/PdfConverter.ini"), "[wkhtmltox]\nLibraryPath=lib/libwkhtmltox.so\n");
    EXPECT_FALSE(wkHtmlToXDynamic::initDLL());
    // Still counted from the first call: one entry from each of the two failures.
    EXPECT_EQ(newStatus(from).size(), 2);
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());

    writeFile(folder() + QStringLiteral("/PdfConverter.ini"), "[wkhtmltopdf]\nTimeLimitSeconds=7\n");
    EXPECT_EQ(wkHtmlToXDynamic::converterSettings().timeLimitSeconds, 7);
    // With no LibrarySize in the settings, the built-in size applies.
    EXPECT_EQ(wkHtmlToXDynamic::converterSettings().librarySize, wkHtmlToXDynamic::ExpectedLibrarySize);
    // Depends on the machine, so it is checked only where the program is installed.
    if (QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf"))) {
        EXPECT_TRUE(wkHtmlToXDynamic::initDLL());
        EXPECT_FALSE(wkHtmlToXDynamic::usesLibrary());
        EXPECT_FALSE(wkHtmlToXDynamic::programPath().isEmpty());
    }
}

} // namespace
} // namespace morvek::test
