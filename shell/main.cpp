#include "exchange/ExcelUnit.h"
#include "exchange/ExchangeServices.h"
#include "foundation/BasicsUnit.h"
#include "pages/FrameMotherUnit.h"
#include "pages/PagesUnit.h"
#include "platform/Dialogs.h"
#include "platform/desktop/DesktopSession.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/windows/PrintWindowsUnit.h"
#include "shell/InstallSetUnit.h"
#include "shell/MorvekMain.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WaitPanelUnit.h"
#include "store/MandantUnit.h"
#include "tools/ToolsUnit.h"
#include "views/ViewsUnit.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "Morvek needs a desktop session; without one run it as: xvfb-run -a %s\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    platform::DesktopSession session;
    // Still asked (the answer is the user's), but every other workstation waits meanwhile: written down so that the
    // caller is found and asks before it takes the write access.
    platform::setWaitUnderLockHandler([](const QString& what) {
        TStatusMsgList::addEntry(StatusLog(), 3, rErr, QStringLiteral("Dialogs"),
                                 QStringLiteral("(asked while holding the write access)"), what);
    });
    pages::installPageServices();
    // The pages ask the main window's gates, so a page command is refused exactly when a menu command is.
    FrameMotherUnit::setShellHooks({&UnitMorvek100Win::canRunMenuCommand, &UnitMorvek100Win::checkOpenEdits,
                                    &UnitMorvek100Win::reloadDBIfChanged,
                                    [](shell::RecordPage*) { UnitMorvek100Win::refreshAllPages(false); }});
    PrintWindowsUnit::installPrintServices();
    ToolsUnit::installToolServices();
    // Before the clients register is first read, windowless runs included: a register may be a spreadsheet.
    MandantUnit::setSpreadsheetReader(&ExcelUnit::readSpreadsheetLines);
    // Record lists exported from the print window: the format follows the file's extension.
    MorvekDatasetInfoUnit::setSpreadsheetExport([](const TTable& table, const QString& fileName) {
        return ExcelUnit::saveTableToSpreadsheet(&table, 0, 0, fileName, ExcelUnit::FormatByName);
    });
    ExchangeServices::installImportServices();
    ViewsUnit::installViewServices();
    InstallSetUnit::installInstallServices();
    // Long actions of the lower layers show their progress and Cancel over the active window.
    TWaitPanelPresenter waitPanel;
    platform::setWaitPanel(&waitPanel);
    MorvekMain::TStartServices services;
    const int exitCode = MorvekMain::runMain(QApplication::arguments().mid(1), services);
    platform::setWaitPanel(nullptr);
    return exitCode;
}
