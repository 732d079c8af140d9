/*
 * Reads and writes print templates as records of the main database and resolves one of them for a
 * print. Templates are listed by filtering the active records by class and transfer type; loading
 * by id fills a record, from which the fields a print uses are then derived. Margins are handled
 * as texts and become numbers only to be checked and limited, and empty ones get a default on
 * loading. Saving needs write access first and then the record's lock.
 */
#include "printing/PrintTemplatesUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/ItemListUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/PgmSetUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QRegularExpression>
#include <array>

namespace PrintTemplatesUnit {

namespace {

constexpr int NoTemplatesText = 214;

// The margin fields in the order of TPrintMargins.
const std::array<QByteArray, 4> MarginKeys = {QByteArrayLiteral("MarginLeft"), QByteArrayLiteral("MarginRight"),
                                              QByteArrayLiteral("MarginTop"), QByteArrayLiteral("MarginBottom")};

// The order must match MarginKeys and the defaults in setDefaultMargins, because the loops pair
// them by index. The pointers lead into m, so writing through them changes it.
std::array<QString*, 4> marginTexts(TPrintMargins& m)
{
    return {&m.left, &m.right, &m.top, &m.bottom};
}

// A margin text as a number; -1 when it is not one.
int32_t marginNumber(const QString& text)
{
    bool ok = false;
    const int32_t n = text.trimmed().toInt(&ok);
    return ok ? n : -1;
}

// The record's number field; 0 when it holds no number.
int32_t numberField(TMiniDB& db, int64_t id, const QByteArray& key)
{
    return BasicsUnit::parseIntW(db.getValueW(id, key).trimmed());
}

// Stored as the comma text of its lines, so that the data file keeps one record per line.
QString encodeHtml(const QString& html)
{
    // CR LF has to stand first in the pattern: tried after the single characters, it would make
    // three lines of "a\r\nb" instead of two.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return BasicsUnit::toCommaText(html.split(lineEnd));
}

} // namespace

// Only empty texts are filled, so a chosen "0" stays.
void setDefaultMargins(TPrintMargins& margins)
{
    const std::array<const char*, 4> defaults = {"22", "15", "16", "16"};
    const auto texts = marginTexts(margins);
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i]->isEmpty())
            *texts[i] = QString::fromLatin1(defaults[i]);
}

QString marginToText(int32_t millimetres)
{
    if (millimetres < 0)
        return {};
    return millimetres >= 100 ? QStringLiteral("100") : QString::number(millimetres);
}

// The arguments run clockwise from the top, unlike the fields of the struct. A negative one
// becomes empty and then the default: top -1 ends as "16", while 250 ends as "100".
void setMargins(TPrintMargins& margins, int32_t top, int32_t right, int32_t bottom, int32_t left)
{
    margins.top = marginToText(top);
    margins.right = marginToText(right);
    margins.bottom = marginToText(bottom);
    margins.left = marginToText(left);
    setDefaultMargins(margins);
}

// Compared as texts, so an empty margin differs from its default written out.
bool sameMargins(const TPrintMargins& a, const TPrintMargins& b)
{
    return a == b;
}

bool sameTemplate(const TTemplateDsRec& a, const TTemplateDsRec& b)
{
    return sameMargins(a.margins, b.margins) && a.id == b.id && a.name == b.name && a.useWordText == b.useWordText &&
           a.wordFileName == b.wordFileName && a.changeStamp == b.changeStamp;
}

void filterTemplates(uint8_t dsKind, int32_t transType, QList<int64_t>& ids)
{
    ids.clear();
    TMiniDB* db = UnitMorvek100::openMainDB();
    TItemList all;
    if (!db || !db->getActiveIdsOfClass(TemplateRecordClass, &all))
        return;
    for (int64_t id : all.ids()) {
        // Both sides are compared as single bytes, so a transfer type of -1 matches a stored 255
        // too. A record without these fields counts as 0 in both.
        const auto kind = static_cast<uint8_t>(numberField(*db, id, QByteArrayLiteral("dskind")));
        const auto type = static_cast<uint8_t>(numberField(*db, id, QByteArrayLiteral("transtype")));
        if (kind == dsKind && type == static_cast<uint8_t>(transType))
            ids.append(id);
    }
}

void fillTemplateList(uint8_t dsKind, int32_t transType, QStringList& names, QList<int64_t>& ids)
{
    names.clear();
    filterTemplates(dsKind, transType, ids);
    if (ids.isEmpty()) {
        names.append(LngUnit::lngTextById(NoTemplatesText));
        ids.append(0);
        return;
    }
    TMiniDB* db = UnitMorvek100::openMainDB();
    for (int64_t id : ids)
        names.append(db ? db->getValueW(id, QByteArrayLiteral("n")) : QString());
}

void loadTemplateRec(TTemplateDsRec& rec)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || rec.id == 0)
        return;
    rec.name = db->getValueW(rec.id, QByteArrayLiteral("n"));
    // An absent field leaves the kind the caller has set, for instance through clearTemplate; read
    // as a number it would turn into 0. The transfer type below is treated alike.
    if (!db->getValueW(rec.id, QByteArrayLiteral("dskind")).isEmpty())
        rec.dsKind = static_cast<uint8_t>(numberField(*db, rec.id, QByteArrayLiteral("dskind")));
    if (!db->getValueW(rec.id, QByteArrayLiteral("transtype")).isEmpty())
        rec.transType = numberField(*db, rec.id, QByteArrayLiteral("transtype"));
    rec.useWordText = db->getValueW(rec.id, QByteArrayLiteral("useWord"));
    rec.wordFileName = db->getValueW(rec.id, QByteArrayLiteral("WordFN"));
    rec.html = BasicsUnit::fromCommaTextItem(db->getValueW(rec.id, QByteArrayLiteral("html")));
    loadMargins(rec.margins, rec.id);
}

void loadMargins(TPrintMargins& margins, int64_t id)
{
    // Emptied first, so that no margin of a template loaded before survives. What is still empty
    // at the end gets its default, also with id 0 or without a database.
    margins = {};
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (db && id != 0) {
        const auto texts = marginTexts(margins);
        for (size_t i = 0; i < texts.size(); ++i) {
            const QString stored = db->getValueW(id, MarginKeys[i]);
            // Read back exactly what saving accepts, so a hand-edited field cannot reach the converter.
            if (!stored.isEmpty())
                *texts[i] = marginToText(marginNumber(stored));
        }
    }
    setDefaultMargins(margins);
}

void saveMargins(const TPrintMargins& margins, int64_t id)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || id == 0)
        return;
    auto copy = margins;
    const auto texts = marginTexts(copy);
    for (size_t i = 0; i < texts.size(); ++i) {
        // The limit works only from above, so the -1 of an empty or unreadable text stays negative
        // and removes the field, and the next loading gives the default. "120" is stored as 100.
        const int32_t n = std::min(marginNumber(*texts[i]), 100);
        if (n < 0)
            db->deleteValue(id, MarginKeys[i]);
        else
            db->setIntValue(id, MarginKeys[i], n);
    }
}

bool saveTemplateRec(TTemplateDsRec& rec)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return false;
    TWriteAccess access(*db, UserCanTextSettings);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return false;
    // Class and transfer type are written only on creation, so changing them in rec does not move
    // an existing template. The new id stays in rec even when a later step fails, and a repeated
    // call then goes on with that record.
    if (rec.id == 0) {
        TUpdateBracket bracket(*db);
        rec.id = db->newRecord(TemplateRecordClass);
        if (rec.id == 0)
            return false;
        db->setIntValue(rec.id, QByteArrayLiteral("dskind"), rec.dsKind);
        db->setIntValue(rec.id, QByteArrayLiteral("transtype"), rec.transType);
    }
    if (!db->lockRecord(rec.id, true, access.ticket(), false))
        return false;
    bool saved = true;
    {
        TUpdateBracket bracket(*db);
        db->setValueW(rec.id, QByteArrayLiteral("n"), rec.name);
        saveMargins(rec.margins, rec.id);
        // Empty HTML leaves the stored text untouched, so a stored text cannot be emptied through
        // this function.
        if (!rec.html.isEmpty())
            db->setValueW(rec.id, QByteArrayLiteral("html"), encodeHtml(rec.html));
        // prepareSolution takes any text in this field as a yes, so a no is kept by removing the
        // field.
        if (rec.useWordText.isEmpty())
            db->deleteValue(rec.id, QByteArrayLiteral("useWord"));
        else
            db->setValueW(rec.id, QByteArrayLiteral("useWord"), rec.useWordText);
        db->setValueW(rec.id, QByteArrayLiteral("WordFN"), rec.wordFileName);
        // Closed explicitly because its result is what the function returns; the unlocking and
        // release below happen either way.
        saved = bracket.close();
    }
    db->unlockRecord(rec.id);
    access.release();
    db->refreshCachedText(rec.id);
    return saved;
}

// Class and type are set again after the reset, since loadTemplateRec keeps them where the record
// has no such fields. The status and the Word flag are left to prepareSolution.
void clearTemplate(TTemplateSolutionRec& solution, uint8_t dsKind, int32_t transType)
{
    solution.ds = {};
    solution.ds.dsKind = dsKind;
    solution.ds.transType = transType;
    solution.html.clear();
    solution.wordFile.clear();
}

// All of this is derived from ds, so it has to run again whenever ds changes.
void prepareSolution(TTemplateSolutionRec& solution)
{
    solution.status = 1;
    solution.useWord = !solution.ds.useWordText.isEmpty();
    solution.wordFile = PgmSetUnit::placeholderToDataPath(solution.ds.wordFileName);
    solution.html = solution.ds.html;
}

// With id 0 or without a database nothing is read, and the solution is built from what ds already
// holds.
void loadSolution(TTemplateSolutionRec& solution, int64_t id)
{
    solution.ds.id = id;
    loadTemplateRec(solution.ds);
    prepareSolution(solution);
}

} // namespace PrintTemplatesUnit
