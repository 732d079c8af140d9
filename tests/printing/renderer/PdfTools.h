#pragma once

#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cmath>
#include <vector>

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

// Words printed a letter a line, each pair as its two letters: a one-letter word with another straight below it on
// the next line. Words as pdftotext -bbox gives them (xMin, yMin, text).
template <typename Word> QStringList lettersStacked(const std::vector<Word>& words, double lineHeight)
{
    QStringList stacked;
    const auto letter = [](const Word& w) { return w.text.size() == 1 && w.text.at(0).isLetter(); };
    for (const Word& a : words)
        for (const Word& b : words)
            if (letter(a) && letter(b) && std::abs(a.xMin - b.xMin) < 1 && b.yMin > a.yMin &&
                b.yMin - a.yMin < lineHeight * 1.6)
                stacked << a.text + b.text;
    return stacked;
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
