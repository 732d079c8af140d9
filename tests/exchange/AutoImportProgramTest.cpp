/*
 * Runs the built program as a child process against a small database in a temporary folder and
 * judges it by what it leaves behind. SetUp creates the records and closes the database,
 * runProgram logs in with a token for the created user and waits for the end, and the test then
 * reads the log files and reopens the database. Both imports of the test work on the same data,
 * one after the other.
 */
#include "platform/HandoverToken.h"
#include "store/MiniDBUnit.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace morvek::test;

namespace {

// The program started as a scheduled job would start it: a one-time login token and a profile by its bare
// name, found through "ImportPath".
class AutoImportProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        data = m_dir.path() + QStringLiteral("/data");
        imports = m_dir.path() + QStringLiteral("/imports");
        QDir().mkpath(data);
        QDir().mkpath(imports);
        TMiniDB db;
        ASSERT_TRUE(db.open(data, QStringLiteral("Data"), QStringLiteral("Morvek")));
        int32_t ticket = 0;
        ASSERT_TRUE(db.beginWriteAccess(ProgramOwnWrite, false, ticket));
        db.beginUpdate();
        // The id of this record goes into the login token that runProgram writes.
        user = db.newNamedRecord(1, "Chef", {});
        db.newNamedRecord(4, "K1", {});
        db.newNamedRecord(5, "Anna", {});
        ASSERT_TRUE(db.endUpdate());
        db.endWriteAccess(ticket);
        // Closed here because the child process opens the same data folder itself.
        db.close();
    }
    // Runs the program; false when it did not end by itself.
    bool runProgram(const QString& profile, int& exitCode)
    {
        // Written anew for each run, since a token is good for one login only.
        const QString token = platform::HandoverToken::write(QByteArray::number(user) + ";;");
        EXPECT_FALSE(token.isEmpty());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        // Lets Qt start without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MORVEK_PROGRAM),
                {QStringLiteral("multistart"), QStringLiteral("datapath=") + data, QStringLiteral("autoLogin=") + token,
                 QStringLiteral("autoImport=") + profile, QStringLiteral("ImportPath=") + imports,
                 QStringLiteral("ErrorLogFile=") + errorLog(), QStringLiteral("SuccessLogFile=") + successLog()});
        // Also false when the program could not be started; exitCode then keeps the caller's
        // value. The second wait after kill() reaps the process before p is destroyed.
        if (!p.waitForFinished(morvek::test::HangMs)) {
            p.kill();
            p.waitForFinished();
            return false;
        }
        exitCode = p.exitCode();
        return p.exitStatus() == QProcess::NormalExit;
    }
    // SetUp makes no logs folder, so the checks on the logs also need the program to create it.
    QString errorLog() const { return m_dir.path() + QStringLiteral("/logs/errors.log"); }
    QString successLog() const { return m_dir.path() + QStringLiteral("/logs/success.log"); }

    QTemporaryDir m_dir;
    QString data;
    QString imports;
    int64_t user = 0;
};

} // namespace

TEST_F(AutoImportProgramTest, ImportsLogsAndEndsAndARowErrorIsLoggedWithoutWaiting)
{
    // Berta is new and Anna exists from SetUp, so one row has to add a record and the other has to
    // change one.
    writeFile(imports + QStringLiteral("/persons.csv"), "Name;Abteilung\r\nBerta;IT\r\nAnna;HR\r\n");
    writeFile(imports + QStringLiteral("/persons.ipo"),
              "DataFileName=persons.csv\r\nContainsColumnHeader=1\r\nPrimaryContentClass=5\r\nKeySystemID=0\r\n"
              "BuildingID=0\r\nFields=166;169;\r\n");
    int code = -1;
    ASSERT_TRUE(runProgram(QStringLiteral("persons.ipo"), code));
    EXPECT_TRUE(readFile(successLog()).contains("\tOK\tImport successful\t")) << readFile(errorLog()).constData();
    {
        TMiniDB db;
        ASSERT_TRUE(db.open(data, QStringLiteral("Data"), QStringLiteral("Morvek")));
        const int64_t berta = db.findByName("Berta", 5, 0);
        // findByName gives 0 for a name it does not find.
        ASSERT_NE(berta, 0);
        EXPECT_EQ(db.getValueW(berta, "Abt"), QStringLiteral("IT"));
        EXPECT_EQ(db.getValueW(db.findByName("Anna", 5, 0), "Abt"), QStringLiteral("HR"));
    }

    // A handover row with a date that is none: the question goes to the error log, the import stops and the
    // program still ends.
    writeFile(imports + QStringLiteral("/handover.csv"), "Schlüssel;Person;Datum\r\nK1;Anna;99.99.2021\r\n");
    // 99.99.2021 fits the pattern DD.MM.YYYY but has no such day or month, while K1 and Anna both
    // exist, so the date is the fault in the row.
    writeFile(imports + QStringLiteral("/handover.ipo"),
              "DataFileName=handover.csv\r\nContainsColumnHeader=1\r\nDateFormat=DD.MM.YYYY\r\n"
              "PrimaryContentClass=15\r\nFields=191;195;181;\r\n");
    // A program left waiting for an answer would run into the time limit and fail here.
    ASSERT_TRUE(runProgram(QStringLiteral("handover.ipo"), code));
    const QString errors = QString::fromUtf8(readFile(errorLog()));
    EXPECT_TRUE(errors.contains(QStringLiteral("99.99.2021"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("\tError\tImport failed\t")));
}
