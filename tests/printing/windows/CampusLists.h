#pragma once

// A campus's own page lists (tests/data/printing/campus-lists), as a table the list print prints, and the
// figures the list checker reads back from a printed list. Shared by the tests and the printing benchmark.

#include "foundation/BasicsUnit.h"
#include "foundation/TableUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace morvek::test {

// The rows a test prints of each list; the benchmark prints them all.
inline constexpr int RowsInTest = 160;

struct TCampusList
{
    const char* name;
    // The share of value words (in per cent) at least found whole at 12 points in portrait, on each engine, on
    // the rows a test prints (which hold every column's longest words, so fewer than the whole list keeps).
    double converterWords;
    double ownEngineWords;
    // The rows printed: those holding each column's longest words and an even spread of the others; 0 for all.
    int rows;
};

inline std::vector<TCampusList> campusLists(int rows)
{
    return {{"keys", 100, 95, rows}, {"persons", 93, 66, rows}, {"doors", 98, 70, rows}, {"cylinders", 100, 99, rows}};
}

struct TListPrint
{
    QString language;
    int points;
    bool landscape;
    bool ownEngine;
    std::string describe() const
    {
        return QStringLiteral("%1 %2 pt %3 %4")
            .arg(language)
            .arg(points)
            .arg(landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"),
                 ownEngine ? QStringLiteral("own engine") : QStringLiteral("converter"))
            .toStdString();
    }
};

// The cells of a list file: ';' between cells, '"' round them ('""' inside), line breaks inside a cell kept.
inline std::vector<QStringList> readListFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"')
                cell += text.at(++i);
            else if (c == u'"')
                quoted = false;
            else
                cell += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u';') {
            row << cell;
            cell.clear();
        } else if (c == u'\n') {
            row << cell;
            cell.clear();
            rows.push_back(row);
            row.clear();
        } else if (c != u'\r') {
            cell += c;
        }
    }
    if (!cell.isEmpty() || !row.isEmpty())
        rows.push_back(row << cell);
    return rows;
}

// The rows a test prints: for each column the rows holding its three longest words, and rows spread evenly over
// the list up to the count, in the list's order.
inline std::vector<QStringList> pickedRows(const std::vector<QStringList>& rows, int count)
{
    if (count <= 0 || static_cast<size_t>(count) + 1 >= rows.size())
        return rows;
    std::set<size_t> picked;
    static const QRegularExpression blank(QStringLiteral("\\s+"));
    const qsizetype columns = rows.front().size();
    for (qsizetype c = 0; c < columns; ++c) {
        std::vector<std::pair<qsizetype, size_t>> longest;
        for (size_t r = 1; r < rows.size(); ++r) {
            qsizetype word = 0;
            for (const QString& w : rows[r].value(c).split(blank, Qt::SkipEmptyParts))
                word = std::max(word, w.size());
            longest.emplace_back(word, r);
        }
        std::stable_sort(longest.begin(), longest.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t k = 0; k < longest.size() && k < 3; ++k)
            if (longest[k].first > 0)
                picked.insert(longest[k].second);
    }
    const size_t step = std::max<size_t>(1, (rows.size() - 1) / static_cast<size_t>(count));
    for (size_t r = 1; r < rows.size() && picked.size() < static_cast<size_t>(count); r += step)
        picked.insert(r);
    std::vector<QStringList> out{rows.front()};
    for (const size_t r : picked)
        out.push_back(rows[r]);
    return out;
}

// The English headings of the lists' German captions, as the program's English captions read.
inline QString englishCaption(const QString& german)
{
    static const QHash<QString, QString> english{{QStringLiteral("Schließanlage"), QStringLiteral("Locking system")},
                                                 {QStringLiteral("Schließung"), QStringLiteral("Locking number")},
                                                 {QStringLiteral("Zylinder-Typ"), QStringLiteral("Cylinder type")},
                                                 {QStringLiteral("Zyl.-Länge"), QStringLiteral("Cyl. length")},
                                                 {QStringLiteral("Bestand"), QStringLiteral("Stock")},
                                                 {QStringLiteral("Bemerkung"), QStringLiteral("Remark")},
                                                 {QStringLiteral("Tür"), QStringLiteral("Door")},
                                                 {QStringLiteral("Stockwerk"), QStringLiteral("Floor")},
                                                 {QStringLiteral("Raum-Nr."), QStringLiteral("Room no.")},
                                                 {QStringLiteral("Raum"), QStringLiteral("Room")},
                                                 {QStringLiteral("Bereich"), QStringLiteral("Area")},
                                                 {QStringLiteral("Schlüsseltyp"), QStringLiteral("Key type")},
                                                 {QStringLiteral("Gesamtanzahl"), QStringLiteral("Total")},
                                                 {QStringLiteral("Abteilung"), QStringLiteral("Department")},
                                                 {QStringLiteral("Nr."), QStringLiteral("No.")},
                                                 {QStringLiteral("Anschrift"), QStringLiteral("Address")},
                                                 {QStringLiteral("Telefon"), QStringLiteral("Phone")},
                                                 {QStringLiteral("E-Mail"), QStringLiteral("E-mail")},
                                                 {QStringLiteral("Externe ID"), QStringLiteral("External ID")},
                                                 {QStringLiteral("Schlüssel"), QStringLiteral("Key")},
                                                 {QStringLiteral("Anzahl"), QStringLiteral("Quantity")},
                                                 {QStringLiteral("Besitzer"), QStringLiteral("Holder")},
                                                 {QStringLiteral("Ausgabe"), QStringLiteral("Issued on")},
                                                 {QStringLiteral("Frist"), QStringLiteral("Deadline")}};
    return english.value(german, german);
}

// Rows as a list file the checker reads.
inline bool writeListFile(const std::vector<QStringList>& rows, const QString& path)
{
    QString out;
    for (const QStringList& row : rows) {
        QStringList cells;
        for (const QString& cell : row)
            cells << u'"' + QString(cell).replace(u'"', QLatin1String("\"\"")) + u'"';
        out += cells.join(u';') + QLatin1String("\r\n");
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out.toUtf8()) > 0;
}

// The list's rows (its captions in the language) written to csv for the checker and put into the table, the
// header row first.
inline bool writeCampusList(const TCampusList& list, const QString& language, const QString& csv, TTable* table)
{
    std::vector<QStringList> rows =
        pickedRows(readListFile(QStringLiteral(MORVEK_SOURCE_DIR "/tests/data/printing/campus-lists/%1.csv")
                                    .arg(QString::fromLatin1(list.name))),
                   list.rows);
    if (rows.size() < 2)
        return false;
    if (language == QLatin1String("en"))
        for (QString& caption : rows.front())
            caption = englishCaption(caption);
    for (size_t r = 0; r < rows.size(); ++r) {
        TTableRow* row = table->getRow(static_cast<int32_t>(r));
        row->kind = r == 0 ? rkHeader : rkData;
        for (qsizetype c = 0; c < rows[r].size(); ++c)
            row->setCellText(static_cast<int32_t>(c), rows[r].at(c));
    }
    return writeListFile(rows, csv);
}

// The list template of a language at a font size, as a user may have set it.
inline QString listTemplate(const QString& language, int points)
{
    QFile file(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/%1/Templates/List.html").arg(language));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll())
        .replace(QStringLiteral("font-size:11pt"), QStringLiteral("font-size:%1pt").arg(points));
}

// Only with MORVEK_SCREENSHOT_DIR set: a copy of the PDF there.
// The converter's runs from here on, as the status log counts them: a list whose pages the estimate cut too long
// is converted again.
class TConverterRuns
{
public:
    TConverterRuns()
    {
        const TStatusMsgList* log = StatusLog();
        m_before = log->count() > 0 ? log->entry(log->count() - 1)->number : -1;
    }

    int count() const
    {
        const TStatusMsgList* log = StatusLog();
        int runs = 0;
        for (int i = 0; i < log->count(); ++i)
            runs += log->entry(i)->number > m_before && log->entry(i)->place == u"convertHtmlFileToPdf()";
        return runs;
    }

private:
    int32_t m_before;
};

inline void keepForLooking(const QString& pdf)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        return;
    const QString copy = shots + QLatin1Char('/') + QFileInfo(pdf).fileName();
    QFile::remove(copy);
    QFile::copy(pdf, copy);
}

struct TListFigures
{
    double words = -1;
    int pages = -1, captionless = -1, pastEdge = -1, low = -1;
    double fill = -1;
    // Pages with text past the paper's right edge.
    int pastRight = -1;
};

// The checker's figures of a printed list against the cells in csv.
inline TListFigures checkList(const QString& csv, const QString& pdf)
{
    QProcess checker;
    checker.start(QStringLiteral("python3"),
                  {QStringLiteral(MORVEK_SOURCE_DIR "/tests/printing/list-print-check.py"), csv, pdf});
    checker.waitForFinished(300000);
    const QString out = QString::fromUtf8(checker.readAllStandardOutput());
    static const QRegularExpression figures(
        QStringLiteral("words ([\\d.]+)% pages (\\d+) captionless (\\d+) past-edge (\\d+) low (\\d+) fill (\\d+)"));
    TListFigures f;
    if (const QRegularExpressionMatch m = figures.match(out); m.hasMatch())
        f = {m.captured(1).toDouble(), m.captured(2).toInt(), m.captured(3).toInt(),
             m.captured(4).toInt(),    m.captured(5).toInt(), m.captured(6).toDouble()};
    QProcess boxes;
    boxes.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    boxes.waitForFinished(300000);
    const QString text = QString::fromUtf8(boxes.readAllStandardOutput());
    static const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\"[^>]*>(.*?)</page>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression right(QStringLiteral("xMax=\"([\\d.]+)\""));
    f.pastRight = 0;
    for (auto p = page.globalMatch(text); p.hasNext();) {
        const QRegularExpressionMatch m = p.next();
        const double width = m.captured(1).toDouble();
        bool past = false;
        for (auto b = right.globalMatch(m.capturedView(2)); b.hasNext() && !past;)
            past = b.next().captured(1).toDouble() > width + 0.5;
        f.pastRight += past ? 1 : 0;
    }
    return f;
}

} // namespace morvek::test
