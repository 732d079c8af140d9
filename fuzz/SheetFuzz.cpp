// Any bytes as a spreadsheet: read as xlsx, as ods and as text. The xls format is read in a process of its
// own and is not fuzzed here.
#include "exchange/SheetUnit.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = morvek::fuzz::bytes(data, size);
    SheetUnit::TSheet sheet;
    QString error;
    SheetUnit::readCsvBytes(input, sheet, error);
    const QString file = morvek::fuzz::inputFile(QStringLiteral("sheet"), input);
    if (file.isEmpty())
        return 0;
    sheet.clear();
    SheetUnit::readXlsxFile(file, sheet, error);
    sheet.clear();
    SheetUnit::readOdsFile(file, sheet, error);
    SheetUnit::fileKindOfContent(file);
    return 0;
}
