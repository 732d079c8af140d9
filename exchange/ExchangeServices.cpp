/*
 * Connects the shell to the import and export code: one object behind the shell's ImportServices
 * interface forwards each request to the unit that carries it out and passes back its result where
 * there is one. The object keeps no state of its own.
 */
#include "exchange/ExchangeServices.h"

#include "exchange/BookingUnit.h"
#include "exchange/ExcelUnit.h"
#include "exchange/ImportForm.h"
#include "exchange/ImportKwd2015Unit.h"
#include "exchange/ImportPlanForm.h"
#include "exchange/ImportXmlUnit.h"
#include "shell/ImportServices.h"

namespace ExchangeServices {

namespace {

class TExchangeServices : public shell::ImportServices
{
public:
    bool readSpreadsheetLines(const QString& fileName, QStringList& lines) override
    {
        return ExcelUnit::readSpreadsheetLines(fileName, lines);
    }
    bool exportGridToFile(const TGridRowSource& grid, int firstCol, int firstRow, const QString& fileName,
                          int format) override
    {
        return ExcelUnit::saveGridToSpreadsheet(grid, firstCol, firstRow, fileName, format);
    }
    bool runImport(int kind) override { return ImportUnit::runImport(kind); }
    void runAutoImport(const QString& profileName, bool flag) override { ImportUnit::autoImport(profileName, flag); }

    // The bookings window and the locking-plan import.
    void showBookings() override { BookingUnit::showJournalFile({}); }
    void showPlanImport() override { ImportPlanUnit::runLockingPlanImport(); }

    // The vendor XML and KWD imports.
    bool showXmlImport() override { return ImportXmlUnit::runXmlImport(); }
    bool showKwdImport() override { return ImportKwd2015Unit::runKwdImport(); }
};

} // namespace

void installImportServices()
{
    // The shell is given a bare pointer, so the object is static: it outlives this call, and a
    // second call installs the same object again.
    static TExchangeServices services;
    shell::setImportServices(&services);
}

} // namespace ExchangeServices
