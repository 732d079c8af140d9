#pragma once

#include "foundation/GridRowSource.h"

#include <QString>
#include <QStringList>

// What the shell needs of import and data exchange.
namespace shell {

class ImportServices
{
public:
    virtual ~ImportServices() = default;

    // Appends one line per row of the workbook's first sheet, its cells joined by tabs; false (lines
    // unchanged) when the name is empty or the file missing or unreadable.
    virtual bool readSpreadsheetLines(const QString& fileName, QStringList& lines);
    // Writes the non-empty cells from that column and row on into the sheet "Table1" of a new workbook;
    // format 10 chooses by the file's extension. True when every cell was written and the file saved; the user
    // may cancel on the wait panel, and nothing is left of the file then.
    virtual bool exportGridToFile(const TGridRowSource& grid, int firstCol, int firstRow, const QString& fileName,
                                  int format);
    // The table import for a record class (3 doors, 4 keys, 5 persons, 15 transfers, 0 new); true on OK.
    virtual bool runImport(int kind);
    // Unattended import with a saved profile; its messages go to the logs.
    virtual void runAutoImport(const QString& profileName, bool flag);
    virtual void showPlanImport() {}
    virtual bool showKwdImport() { return false; }
    virtual bool showXmlImport() { return false; }
    virtual void showBookings() {}
};

ImportServices& importServices();
// Installs import (not owned); nullptr restores the placeholder.
void setImportServices(ImportServices* services);

} // namespace shell
