#pragma once

#include "tests/printing/renderer/PdfTools.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <map>
#include <vector>

namespace morvek::test {

// A long list as a key office prints it: each row opens with its entry ("E001"), then a holder (some named right
// to left, with brackets, digits and marks), a key, and last a note of one line, or of six lines every seventh row
// ("N1x007" to "N6x007"); what lies between stays empty.
inline QStringList longListRow(int row, int columns)
{
    static const QStringList names = {
        QStringLiteral("Erika Muster"),
        QString::fromUtf8("Ahmad (مدير) سعيد بن (RTL-03)"),
        QString::fromUtf8("علي 3.5%! שלום"),
        QString::fromUtf8("דוד כהן-לוי, 3"),
        QString::fromUtf8("Müller-Lüdenscheidt, Hans-Joachim"),
    };
    const QString number = QStringLiteral("%1").arg(row, 3, 10, QLatin1Char('0'));
    QStringList cells(columns);
    cells[0] = QStringLiteral("E") + number;
    cells[1] = names.at(row % names.size());
    cells[2] = QStringLiteral("K-%1 (RTL-03)").arg(row);
    QStringList note;
    for (int line = 1; line <= (row % 7 == 0 ? 6 : 1); ++line)
        note << QStringLiteral("N%1x%2").arg(line).arg(number);
    cells[columns - 1] = note.join(QStringLiteral("\r\n"));
    return cells;
}

// What a printed long list (longListRow) does wrong, read back page by page with pdftotext: a page whose headings
// do not all stand above its first row, a row cut over two pages, a word drawn over another (on the same line).
inline QStringList longListFaults(const QString& pdf, const QStringList& headings, int rows)
{
    struct Word
    {
        double xMin, yMin, xMax, yMax;
        QString text;
    };
    QStringList faults;
    int pages = 0;
    const QRegularExpression count(QStringLiteral("Pages:\\s+(\\d+)"));
    if (const QRegularExpressionMatch m = count.match(runTool(QStringLiteral("pdfinfo"), {pdf})); m.hasMatch())
        pages = m.captured(1).toInt();
    if (pages < 2)
        return {QStringLiteral("%1 pages").arg(pages)};
    std::map<QString, int> pageOf;
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (int page = 1; page <= pages; ++page) {
        const QString at = QStringLiteral("page %1: ").arg(page);
        std::vector<Word> words;
        const QString html = runTool(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                      QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                             m.captured(4).toDouble(), m.captured(5)});
        }
        static const QRegularExpression entry(QStringLiteral("^E\\d{3}$"));
        static const QRegularExpression note(QStringLiteral("^N\\dx\\d{3}$"));
        double firstRow = 1e9;
        for (const Word& w : words)
            if (entry.match(w.text).hasMatch())
                firstRow = std::min(firstRow, w.yMin);
        if (firstRow == 1e9)
            faults << at + QStringLiteral("no row");
        for (const QString& heading : headings) {
            const auto found =
                std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == heading; });
            if (found == words.end())
                faults << at + heading + QStringLiteral(" missing");
            else if (found->yMin >= firstRow)
                faults << at + heading + QStringLiteral(" below the first row");
        }
        for (const Word& w : words) {
            if (entry.match(w.text).hasMatch() || note.match(w.text).hasMatch())
                pageOf[w.text] = page;
            for (const Word& o : words)
                if (&o < &w && std::min(w.xMax, o.xMax) - std::max(w.xMin, o.xMin) > 1 &&
                    std::min(w.yMax, o.yMax) - std::max(w.yMin, o.yMin) >
                        std::min(w.yMax - w.yMin, o.yMax - o.yMin) / 2)
                    faults << at + w.text + QStringLiteral(" drawn over ") + o.text;
        }
    }
    for (int row = 1; row <= rows; ++row) {
        const QString number = QStringLiteral("%1").arg(row, 3, 10, QLatin1Char('0'));
        const auto first = pageOf.find(QStringLiteral("E") + number);
        if (first == pageOf.end()) {
            faults << QStringLiteral("E") + number + QStringLiteral(" missing");
            continue;
        }
        for (int line = 1; line <= (row % 7 == 0 ? 6 : 1); ++line)
            if (pageOf[QStringLiteral("N%1x%2").arg(line).arg(number)] != first->second)
                faults << QStringLiteral("row %1 cut apart at line %2").arg(row).arg(line);
    }
    return faults;
}

// The pages of a printed long list (longListRow) that hold fewer rows than fit: below a page's last row more room
// is left than the next page's first row takes, beyond the twentieth of the page an estimate keeps in hand and a
// little more; on the first page, whose title and lines above the list are estimated roughly, beyond a tenth. The
// page ends bottom points above the paper's edge.
inline QStringList pagesNotFilled(const QString& pdf, double bottom)
{
    struct Page
    {
        double height = 0, top = 1e9, lowest = 0, firstRow = 0;
    };
    std::vector<Page> pages;
    static const QRegularExpression page(QStringLiteral("<page width=\"[\\d.]+\" height=\"([\\d.]+)\">"));
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    static const QRegularExpression entry(QStringLiteral("^E\\d{3}$"));
    std::vector<std::vector<double>> entries;
    const QString boxes = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    for (const QString& line : boxes.split(u'\n')) {
        if (const QRegularExpressionMatch m = page.match(line); m.hasMatch()) {
            pages.push_back({m.captured(1).toDouble()});
            entries.emplace_back();
        } else if (const QRegularExpressionMatch w = word.match(line); w.hasMatch() && !pages.empty()) {
            pages.back().top = std::min(pages.back().top, w.captured(1).toDouble());
            pages.back().lowest = std::max(pages.back().lowest, w.captured(2).toDouble());
            if (entry.match(w.captured(3)).hasMatch())
                entries.back().push_back(w.captured(1).toDouble());
        }
    }
    QStringList faults;
    for (size_t p = 0; p + 1 < pages.size(); ++p) {
        std::vector<double> next = entries[p + 1];
        std::sort(next.begin(), next.end());
        if (next.size() < 2)
            continue;
        const double end = pages[p].height - bottom;
        const double left = end - pages[p].lowest;
        if (left > next[1] - next[0] + (end - pages[p].top) / (p == 0 ? 10 : 15))
            faults << QStringLiteral("page %1: %2 points left below the last row, the next row takes %3")
                          .arg(p + 1)
                          .arg(left, 0, 'f', 0)
                          .arg(next[1] - next[0], 0, 'f', 0);
    }
    return faults;
}

// A list whose holder column holds a word of 90 wide letters and a name of 160 characters without a break: the
// cells of a row ("C2x005" for the third column of the fifth row), the long texts in the name column's third and
// seventh rows.
inline QStringList longWordRow(int row, int columns, int nameColumn)
{
    QStringList cells;
    for (int c = 0; c < columns; ++c)
        cells << QStringLiteral("C%1x%2").arg(c).arg(row, 3, 10, QLatin1Char('0'));
    if (row == 3)
        cells[nameColumn] = QString(90, u'W');
    if (row == 7) {
        QString name;
        for (int i = 0; i < 160; ++i)
            name += QChar(i % 3 == 2 ? u'0' + i % 10 : (i % 2 ? u'a' : u'A') + i % 26);
        cells[nameColumn] = name;
    }
    return cells;
}

// What of a printed list's texts the PDF lacks, and each word drawn past a page's edge (or, with a lower band, within
// that many points of the paper's lower edge): every text, its blanks taken out, must stand in the text the PDF
// draws, in its order (a word broken over lines is found as its pieces joined).
inline QStringList textsMissingOrPastTheEdge(const QString& pdf, const QStringList& texts, double lowerBand = 0)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString drawn = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")})
                              .remove(blanks);
    QStringList faults;
    if (drawn.isEmpty())
        return {QStringLiteral("no text")};
    for (const QString& text : texts)
        if (!drawn.contains(QString(text).remove(blanks)))
            faults << text + QStringLiteral(" missing");
    static const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"(-?[\\d.]+)\" yMin=\"(-?[\\d.]+)\" xMax=\"(-?[\\d.]+)\" yMax=\"(-?[\\d.]+)\">([^<]*)</word>"));
    const QString boxes = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    double width = 0;
    double height = 0;
    for (const QString& line : boxes.split(u'\n')) {
        if (const QRegularExpressionMatch m = page.match(line); m.hasMatch()) {
            width = m.captured(1).toDouble();
            height = m.captured(2).toDouble();
        } else if (const QRegularExpressionMatch w = word.match(line); w.hasMatch()) {
            if (w.captured(1).toDouble() < 0 || w.captured(2).toDouble() < 0 || w.captured(3).toDouble() > width + 0.5 ||
                w.captured(4).toDouble() > height + 0.5)
                faults << w.captured(5) + QStringLiteral(" past the page's edge");
            else if (lowerBand > 0 && w.captured(4).toDouble() > height - lowerBand)
                faults << w.captured(5) + QStringLiteral(" within %1 points of the lower edge").arg(lowerBand);
        }
    }
    return faults;
}

// What a print of names mixing right-to-left words with marks and brackets ("علي 3.5%!", "Ahmad (مدير) سعيد بن")
// does wrong, read back with pdftotext -bbox: a mark's or letter's box over another on its line, a bracketed
// right-to-left word not enclosed by its brackets ("(" left of it, ")" right of it, nothing else between), and a
// letter drawn that the note after the print names as left out.
inline QStringList mixedNameFaults(const QString& pdf, const QString& bracketed, const QString& leftOut)
{
    struct Word
    {
        double xMin, yMin, xMax, yMax;
        QString text;
    };
    QStringList faults;
    std::vector<std::vector<Word>> pages;
    static const QRegularExpression page(QStringLiteral("<page width="));
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    const QString boxes = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    for (const QString& line : boxes.split(u'\n')) {
        if (page.match(line).hasMatch())
            pages.emplace_back();
        else if (const QRegularExpressionMatch m = word.match(line); m.hasMatch() && !pages.empty())
            pages.back().push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                                    m.captured(4).toDouble(), m.captured(5)});
    }
    if (pages.empty())
        return {QStringLiteral("no page")};
    const auto sameLine = [](const Word& a, const Word& b) {
        return std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin) > std::min(a.yMax - a.yMin, b.yMax - b.yMin) / 2;
    };
    // The letters of a word as typed, whatever joined form the PDF names them by.
    const auto letters = [](const QString& text) { return text.normalized(QString::NormalizationForm_KC); };
    const QString inside = letters(bracketed);
    int enclosed = 0;
    for (const std::vector<Word>& words : pages) {
        for (const Word& w : words)
            for (const Word& o : words)
                if (&o < &w && sameLine(w, o) && std::min(w.xMax, o.xMax) - std::max(w.xMin, o.xMin) > 1)
                    faults << w.text + QStringLiteral(" drawn over ") + o.text;
        for (const Word& open : words) {
            if (open.text != QLatin1String("("))
                continue;
            // The first closing bracket right of it on its line, and what stands between them.
            const Word* close = nullptr;
            for (const Word& w : words)
                if (w.text == QLatin1String(")") && sameLine(w, open) && w.xMin >= open.xMax - 1 &&
                    (!close || w.xMin < close->xMin))
                    close = &w;
            QString between;
            std::vector<const Word*> order;
            for (const Word& w : words)
                if (&w != &open && sameLine(w, open) && w.xMin >= open.xMax - 1 && (!close || w.xMax <= close->xMin + 1))
                    order.push_back(&w);
            std::sort(order.begin(), order.end(), [](const Word* a, const Word* b) { return a->xMin > b->xMin; });
            for (const Word* w : order)
                between += letters(w->text);
            if (close && between == inside)
                ++enclosed;
        }
    }
    if (!bracketed.isEmpty() && enclosed == 0)
        faults << bracketed + QStringLiteral(" is nowhere enclosed by its brackets");
    const QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    for (const char32_t c : leftOut.toUcs4())
        if (text.contains(QString::fromUcs4(&c, 1)))
            faults << QString::fromUcs4(&c, 1) + QStringLiteral(" drawn, which the note names as left out");
    if (text.contains(QChar(QChar::ReplacementCharacter)))
        faults << QStringLiteral("a replacement box drawn");
    return faults;
}

} // namespace morvek::test
