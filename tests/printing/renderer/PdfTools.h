#pragma once

#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace morvek::test {

// Runs one of poppler's or qpdf's tools; answers what it printed on both channels.
inline QString runTool(const QString& tool, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(tool, arguments);
    process.waitForFinished(morvek::test::HangMs);
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// Saves the rendered document and checks it with qpdf; answers whether both went well.
template <typename Order> bool saveChecked(const Order& order, const QString& name)
{
    if (!order.saveToFile(name))
        return false;
    int code = -1;
    const QString check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), name}, &code);
    return code == 0 && !check.contains(QStringLiteral("WARNING"));
}

} // namespace morvek::test
