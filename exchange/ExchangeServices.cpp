#include "exchange/ExchangeServices.h"

#include "exchange/ExcelUnit.h"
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
    bool exportGridToFile(const QAbstractItemModel& grid, int firstCol, int firstRow, const QString& fileName,
                          int format) override
    {
        return ExcelUnit::saveGridToSpreadsheet(grid, firstCol, firstRow, fileName, format);
    }
};

} // namespace

void installImportServices()
{
    static TExchangeServices services;
    shell::setImportServices(&services);
}

} // namespace ExchangeServices
