/*
 * Sets up the surroundings of the printing tests and builds the records and the order they start
 * from. SetUp points the program's folders, temporary files and language at known places, and
 * TearDown puts the folders back. A test calls addPossession first and receiptOrder after it,
 * because the order is built from the key stored by the former. Two helpers run outside programs
 * and read the text of a PDF.
 */
#include "tests/printing/PrintingFixture.h"

#include "foundation/LngUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/WideSLUnit.h"
#include "foundation/WideSLUnitInternal.h"
#include "store/HolderUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/MiniDBUnit.h"

#include <QProcess>

namespace morvek::test {

void PrintingFixture::SetUp()
{
    // Comes first because the folders set below lie in the test folder of the base fixture.
    MainStoreFixture::SetUp();
    m_oldBase = PgmSet().baseFolder;
    m_oldData = PgmSet().dataFolder;
    PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR "/");
    PgmSet().dataFolder = dataFolder();
    WideSLUnit::internal::setTempParent(folder());
    m_language.emplace(langGerman, langEnglish);
    ASSERT_TRUE(m_language->loaded());
    ListFieldsUnit::resetDictionary();
}

void PrintingFixture::TearDown()
{
    // The temporary folder is closed while its parent is still set and before the base fixture is
    // taken down.
    WideSLUnit::closeInstanceTempFolder();
    WideSLUnit::internal::setTempParent({});
    PgmSet().baseFolder = m_oldBase;
    PgmSet().dataFolder = m_oldData;
    MainStoreFixture::TearDown();
}

void PrintingFixture::setField(int64_t id, const QByteArray& key, const QString& value)
{
    TWriteAccess access(db(), ProgramOwnWrite);
    // Declared after the write access, so the bracket ends before the access does.
    TUpdateBracket bracket(db());
    db().setValueW(id, key, value);
}

void PrintingFixture::addPossession(const QString& holderName, const QString& remark)
{
    person = add(5, holderName.toUtf8());
    setField(person, "Abt", QStringLiteral("Einkauf"));
    key = add(4, QByteArrayLiteral("Schlüssel Süd 12"));
    door = add(3, QByteArrayLiteral("Tür Büro 1.07"));
    link(key, door);
    // The holder's entry names the person by "E" and the record number. Its parts are divided by
    // "|", so a remark must not contain that character.
    setField(key, "own", QStringLiteral("E%1=1|2024-03-05|2025-03-06|%2|D-1|A-7").arg(person).arg(remark));
}

std::unique_ptr<TPrintOrder> PrintingFixture::receiptOrder(TransferModeType mode)
{
    auto order = std::make_unique<TPrintOrder>();
    order->dsKind = 4;
    order->transferMode = mode;
    order->fileKind = PrintOrderUnit::fkPdf;
    order->templateSolution.ds.transType = mode;
    order->templateSolution.ds.dsKind = 4;
    TValuesSampler* sampler = order->getSampler();
    sampler->mainId = key;
    auto owners = HolderUnit::loadOwnerList(key, 0, true);
    // A check that ends the test can't be used in a function that returns a value, so the
    // condition below guards the access to the first owner.
    EXPECT_TRUE(owners && owners->count() == 1);
    if (owners && owners->count() > 0)
        TOwnerInfo::fillPlaceholders(*owners->at(0), false, sampler->values, sampler->ids);
    return order;
}

QString pdfText(const QString& pdf)
{
    QByteArray out;
    if (runProgram(QStringLiteral("pdftotext"),
                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")}, &out) != 0)
        return {};
    return QString::fromUtf8(out);
}

int runProgram(const QString& program, const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.start(program, arguments);
    // A program that is missing or runs too long gives -1, and the output is then left untouched.
    if (!process.waitForStarted(morvek::test::HangMs) || !process.waitForFinished(morvek::test::HangMs))
        return -1;
    if (output)
        *output = process.readAllStandardOutput();
    // A crash also counts as -1, so an exit code of 0 or more means that the program ended by
    // itself.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace morvek::test
