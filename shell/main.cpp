#include "pages/PagesUnit.h"
#include "platform/desktop/DesktopSession.h"
#include "printing/windows/PrintWindowsUnit.h"
#include "shell/MorvekMain.h"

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
    pages::installPageServices();
    PrintWindowsUnit::installPrintServices();
    MorvekMain::TStartServices services;
    return MorvekMain::runMain(QApplication::arguments().mid(1), services);
}
