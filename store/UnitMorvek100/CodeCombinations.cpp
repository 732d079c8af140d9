/*
 * Turns stacked digit layers into codes by recursion. expandCodeCombinations cuts the text into
 * layers and fills an Expander, whose expand settles one position per call and adds the code to
 * the caller's list once the last position is set. "12;34" gives the choices 1, 4 and then 2, 6,
 * hence the codes 12, 16, 42, 46.
 */
#include "store/UnitMorvek100/CodeCombinations.h"

#include <vector>

namespace UnitMorvek100 {

namespace {
struct Expander
{
    std::vector<QString> layers;
    qsizetype length = 0;
    QStringList* list = nullptr;
    int limit = 0;
    QString code;

    // Choices at position p (0-based): the last digit of the running sum over the layers, until a layer has
    // no digit there.
    QString choicesAt(qsizetype p) const
    {
        QString choices;
        int sum = 0;
        for (const QString& layer : layers) {
            if (layer.size() <= p)
                break;
            const QChar c = layer.at(p);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                break;
            sum += c.unicode() - '0';
            choices += QChar(u'0' + sum % 10);
        }
        // Empty when the first layer has no digit at p; expand then completes no code at all and
        // still returns true.
        return choices;
    }

    // False once the limit is reached.
    bool expand(qsizetype p)
    {
        if (p == length) {
            // Tested before the append, so exactly limit codes with none left over still end in
            // true.
            if (list->size() >= limit)
                return false;
            list->append(code);
            return true;
        }
        for (const QChar c : choicesAt(p)) {
            code[p] = c;
            if (!expand(p + 1))
                return false;
        }
        return true;
    }
};
} // namespace

bool expandCodeCombinations(const QString& text, bool skipTwoFields, QStringList& list, int limit)
{
    list.clear();
    QString rest = text;
    if (skipTwoFields) {
        const qsizetype first = rest.indexOf(QLatin1Char('\t'));
        const qsizetype second = first < 0 ? -1 : rest.indexOf(QLatin1Char('\t'), first + 1);
        if (second < 0)
            return true;
        rest = rest.mid(second + 1);
    }
    Expander e;
    for (const QString& layer : rest.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        e.layers.push_back(layer);
        e.length = std::max(e.length, layer.size());
    }
    if (e.layers.empty())
        return true;
    e.list = &list;
    e.limit = std::max(0, limit);
    e.code = QString(e.length, QLatin1Char('0'));
    return e.expand(0);
}

} // namespace UnitMorvek100
