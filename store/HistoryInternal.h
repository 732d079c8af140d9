#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// What the history's writer and its queries share inside the unit.
namespace HistoryUnit {

struct THistoryState
{
    QString folder;
    QString prefix = QStringLiteral("Log");
    QByteArray userText;
    int startYear = 0;
    int earliestYear = 0;
    QByteArray yearsText;
};

THistoryState& state();
// The number in the first four characters; 0 when they are no number.
int yearOfText(const QByteArray& yearText);
// The value of "name=" among the items; empty when missing.
QByteArray itemValue(const QList<QByteArray>& items, const QByteArray& name);
QList<QByteArray> splitObjectText(const QByteArray& text);
// Test seam: called before each block a copy writes, with the target position; True fails the write.
void setCopyFaultForTest(std::function<bool(qint64)> fault);

} // namespace HistoryUnit
