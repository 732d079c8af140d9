/*
 * Reads page lists from CSV files in the source tree, thins them to a smaller sample and puts
 * their captions into German or English. campusList splits a file into captions (its first line)
 * and rows (the others); campusShare then works on the rows and campusCaptions on the captions.
 * Both return new values and leave their input alone, so either can be used without the other.
 */
#pragma once

#include "tests/printing/windows/CampusLists.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

namespace morvek::test {

// One of a campus's page lists (tests/data/printing/campus-lists): its captions, German, and its rows of cells.
struct CampusList
{
    QStringList captions;
    // Nothing here checks that a row has as many cells as there are captions.
    std::vector<QStringList> rows;
};

// The list of that name ("keys", "persons", "doors", "cylinders"). Empty when the file cannot be read.
inline CampusList campusList(const QString& name)
{
    const std::vector<QStringList> lines =
        readListFile(QStringLiteral(MORVEK_SOURCE_DIR "/tests/data/printing/campus-lists/%1.csv").arg(name));
    // front() and begin() + 1 below need at least one line. A file with captions alone passes and
    // gives a list without rows.
    if (lines.empty())
        return {};
    CampusList list;
    list.captions = lines.front();
    list.rows.assign(lines.begin() + 1, lines.end());
    return list;
}

// A share of about count rows in their order: every so many, and the tallest rows (the most lines, then the most
// characters) besides.
inline std::vector<QStringList> campusShare(const std::vector<QStringList>& rows, size_t count, size_t tallest)
{
    if (rows.size() <= count)
        return rows;
    // The pair compares lines before letters, so a row with one two-line cell outranks a one-line
    // row of any length.
    const auto size = [&](size_t r) {
        qsizetype lines = 0;
        qsizetype letters = 0;
        for (const QString& cell : rows[r]) {
            lines = std::max(lines, cell.count(u'\n') + 1);
            letters += cell.size();
        }
        return std::pair(lines, letters);
    };
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Descending, and stable so that rows of equal size keep their list order and the earlier one
    // is picked.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return size(a) > size(b); });
    // Marks rather than a list of picks: a row chosen both as tall and by the step appears once,
    // and the share keeps the input's order.
    std::vector<bool> taken(rows.size());
    for (size_t i = 0; i < tallest && i < order.size(); ++i)
        taken[order[i]] = true;
    // With 100 rows, count 10 and tallest 2 the step is 100 / 8 = 12, which marks rows 0, 12, ...
    // 96: nine rows, or up to eleven with the tallest. So count is a target, not a limit. If
    // tallest reaches count, the step is the full size and marks row 0 alone.
    const size_t step = rows.size() / (count > tallest ? count - tallest : 1);
    for (size_t r = 0; r < rows.size(); r += std::max<size_t>(step, 1))
        taken[r] = true;
    std::vector<QStringList> share;
    for (size_t r = 0; r < rows.size(); ++r)
        if (taken[r])
            share.push_back(rows[r]);
    return share;
}

// The captions in the list print's words of a language ("de", "en").
inline QStringList campusCaptions(const QStringList& captions, const QString& language)
{
    // Keyed by the caption exactly as the list spells it. Some keys are English, so "de" changes
    // captions too: "Cylinder" becomes "Zylinder".
    static const std::map<QString, std::pair<QString, QString>> words = {
        {QStringLiteral("Cylinder"), {QStringLiteral("Zylinder"), QStringLiteral("Cylinder")}},
        {QStringLiteral("Building"), {QString::fromUtf8("Gebäude"), QStringLiteral("Building")}},
        {QStringLiteral("Key"), {QString::fromUtf8("Schlüssel"), QStringLiteral("Key")}},
        {QStringLiteral("Keys"), {QString::fromUtf8("Schlüssel"), QStringLiteral("Keys")}},
        {QString::fromUtf8("Schließanlage"), {QString::fromUtf8("Schließanlage"), QStringLiteral("Locking system")}},
        {QString::fromUtf8("Schließung"), {QString::fromUtf8("Schließung"), QStringLiteral("Locking")}},
        {QStringLiteral("Zylinder-Typ"), {QStringLiteral("Zylinder-Typ"), QStringLiteral("Cylinder type")}},
        {QString::fromUtf8("Zyl.-Länge"), {QString::fromUtf8("Zyl.-Länge"), QStringLiteral("Cyl. length")}},
        {QStringLiteral("Bestand"), {QStringLiteral("Bestand"), QStringLiteral("Stock")}},
        {QStringLiteral("Bemerkung"), {QStringLiteral("Bemerkung"), QStringLiteral("Remark")}},
        {QString::fromUtf8("Tür"), {QString::fromUtf8("Tür"), QStringLiteral("Door")}},
        {QStringLiteral("Stockwerk"), {QStringLiteral("Stockwerk"), QStringLiteral("Floor")}},
        {QStringLiteral("Raum-Nr."), {QStringLiteral("Raum-Nr."), QStringLiteral("Room no.")}},
        {QStringLiteral("Raum"), {QStringLiteral("Raum"), QStringLiteral("Room")}},
        {QStringLiteral("Bereich"), {QStringLiteral("Bereich"), QStringLiteral("Area")}},
        {QString::fromUtf8("Schlüsseltyp"), {QString::fromUtf8("Schlüsseltyp"), QStringLiteral("Key type")}},
        {QStringLiteral("Gesamtanzahl"), {QStringLiteral("Gesamtanzahl"), QStringLiteral("Total quantity")}},
        {QStringLiteral("Abteilung"), {QStringLiteral("Abteilung"), QStringLiteral("Department")}},
        {QStringLiteral("Nr."), {QStringLiteral("Nr."), QStringLiteral("No.")}},
        {QStringLiteral("Anschrift"), {QStringLiteral("Anschrift"), QStringLiteral("Address")}},
        {QStringLiteral("Telefon"), {QStringLiteral("Telefon"), QStringLiteral("Phone")}},
        {QStringLiteral("E-Mail"), {QStringLiteral("E-Mail"), QStringLiteral("E-mail")}},
        {QStringLiteral("Externe ID"), {QStringLiteral("Externe ID"), QStringLiteral("External ID")}},
    };
    QStringList translated;
    for (const QString& caption : captions) {
        const auto it = words.find(caption);
        // A caption without an entry passes through unchanged; a language other than "de" gets the
        // English word.
        translated << (it == words.end()                 ? caption
                       : language == QLatin1String("de") ? it->second.first
                                                         : it->second.second);
    }
    return translated;
}

} // namespace morvek::test
