#pragma once

#include "printing/PrintOrderUnit.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ScopedLanguage.h"

#include <QString>
#include <memory>
#include <optional>

namespace morvek::test {

// The main store in a temporary data folder with the shipped language file, field dictionary and templates;
// the instance's temporary files live below the test's folder too.
class PrintingFixture : public MainStoreFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    void setField(int64_t id, const QByteArray& key, const QString& value);
    // A person holding one piece of a key that opens one door, issued on 2024-03-05.
    void addPossession(const QString& holderName, const QString& remark);
    // An issue receipt order for the possession, its sampler filled from the holder entry.
    std::unique_ptr<TPrintOrder> receiptOrder(TransferModeType mode);
    QString dataFolder() const { return folder() + QStringLiteral("/"); }

    int64_t person = 0;
    int64_t key = 0;
    int64_t door = 0;

private:
    QString m_oldBase;
    QString m_oldData;
    std::optional<ScopedLanguage> m_language;
};

// The text of a PDF as pdftotext reads it; '' when it cannot.
QString pdfText(const QString& pdf);
// The exit code of a program run with arguments; -1 when it did not run.
int runProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);

} // namespace morvek::test
