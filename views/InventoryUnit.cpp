/*
 * Writes a sheet for counting the keys, reads the filled-in sheet back and books the counts.
 * exportInventoryTemplate builds the table and saves it; importInventory reads the chosen file
 * into a TTable, has TInvLinesList::parse match its rows to keys, asks the user and passes the
 * list to bookInventory. Parsing books nothing, so a bad row stops the import before any count is
 * written. Booking runs under write access, a database lock and an update bracket, with its
 * history lines held back until the outcome of the save is known.
 */
#include "views/InventoryUnit.h"

#include "exchange/ExcelUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/OpenDocumentUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TableUnit.h"
#include "platform/DesktopServices.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QHash>
#include <QScopeGuard>

namespace InventoryTakingUnit {

namespace {

QString german(const char* text)
{
    return LngUnit::translateGerman(text);
}

// Everything below 1 becomes 0, the number for a key without a system: "7" gives 7, while "-3", an
// empty text and a text that is no number give 0.
int32_t systemOf(const TMiniDB& db, int64_t id)
{
    const int32_t ks = db.peekValue(id, QByteArrayLiteral("ks")).toInt();
    return ks < 1 ? 0 : ks;
}

QString rowError(int line, const QString& text)
{
    return LngUnit::lngTextByIdParam(256, QString::number(line)) + QStringLiteral(".\n") + text;
}

// A count as the template wants it: a whole number of 0 or more, written exactly in its decimal form.
bool parseCount(const QString& text, int32_t& value)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    // Writing the number back and comparing refuses forms that toInt accepts: "007" reads as 7 and
    // "+5" as 5, and neither equals its text. On failure value keeps what it had.
    if (!ok || number < 0 || QString::number(number) != text)
        return false;
    value = number;
    return true;
}

} // namespace

QString& lastTemplateFile()
{
    // The static is handed out by reference: the export assigns to it, the open dialog reads it,
    // and it lasts until the program ends.
    static QString file;
    return file;
}

bool TInvLine::apply()
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return true;
    const int32_t old = db->peekValue(keyId, QByteArrayLiteral("cnt")).toInt();
    // A key without a stored stock reads as 0, so a count of 0 leaves its field empty and writes
    // no history line.
    if (counted == old)
        return true;
    // The total moves by the same difference as the stock: with a stock of 5, a total of 8 and a
    // count of 3 it becomes 8 + 3 - 5 = 6. An empty total stays empty.
    const QByteArray totalText = db->peekValue(keyId, QByteArrayLiteral("total"));
    if (!totalText.isEmpty())
        db->setValue(keyId, "total", QByteArray::number(totalText.toInt() + counted - old));
    db->setValue(keyId, "cnt", QByteArray::number(counted));
    // Read after both writes, so the history line carries the new figures, "3 / 6" in the example
    // above.
    const QByteArray stock =
        db->peekValue(keyId, QByteArrayLiteral("cnt")) + " / " + db->peekValue(keyId, QByteArrayLiteral("total"));
    HistoryUnit::logInventory(RecordClass::Key, keyId, db->getCachedName(keyId), stock, QByteArray());
    return true;
}

// After a false return the list can still hold the rows accepted before the bad one, so it may be
// booked only after true.
bool TInvLinesList::parse(const TTable& table, QString& error)
{
    clear();
    emptyRows = uncountedRows = acceptedRows = 0;
    error.clear();
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return false;
    // (name of the locking system in upper case, normalised list name) -> the first active key in id order. The
    // template names a key's system by its name, so a key of a system without name is found under an empty one.
    QHash<QPair<QString, QString>, int64_t> keys;
    TItemList ids;
    db->getActiveIdsOfClass(RecordClass::Key, &ids);
    keys.reserve(ids.count());
    // Each system's name is looked up and put in upper case once, then reused for its other keys.
    QHash<int32_t, QString> systemNames;
    for (int64_t id : ids.ids()) {
        const int32_t ks = systemOf(*db, id);
        auto name = systemNames.find(ks);
        if (name == systemNames.end())
            name = systemNames.insert(ks, UnitMorvek100::getLockingSystemName(ks).trimmed().toUpper());
        const QPair<QString, QString> k{*name, UnitMorvek100::normalizeName(QString::fromUtf8(db->getCachedName(id)))};
        // Without this test a later key of the same system and name would replace the first one.
        if (!keys.contains(k))
            keys.insert(k, id);
    }
    // A cell that does not exist reads as empty, so a short row is handled like one with blank
    // cells.
    const auto cellText = [&](int col, int row) {
        const TTableCell* cell = table.getCell(col, row);
        return cell ? cell->getText().trimmed() : QString();
    };
    for (int row = 1; row < table.count(); ++row) {
        const int line = row + 1;
        const QString name = cellText(1, row);
        const QString countText = cellText(3, row);
        // Only the name and the count decide here; a row with nothing but a system or a printed
        // stock passes as empty. A name without a count is merely skipped, but a count without a
        // name is an error, since it belongs to no key.
        if (name.isEmpty() && countText.isEmpty()) {
            ++emptyRows;
            continue;
        }
        if (countText.isEmpty()) {
            ++uncountedRows;
            continue;
        }
        if (name.isEmpty()) {
            error = rowError(line, german("Zu dieser Anzahl fehlt der Schlüssel."));
            return false;
        }
        int32_t counted = 0;
        if (!parseCount(countText, counted)) {
            error = rowError(line, LngUnit::lngTextByIdParam(257, countText));
            return false;
        }
        const QString systemText = cellText(0, row);
        // The system is checked by itself first, so a misspelt system gets its own message instead
        // of being reported as an unknown key.
        int64_t system = 0;
        if (!systemText.isEmpty()) {
            system = UnitMorvek100Win::findKeySystemByName(systemText);
            if (system == 0) {
                error = rowError(line, LngUnit::lngTextByIdParam(258, systemText));
                return false;
            }
        }
        // The pair has to be formed as in the index above, upper case for the system and
        // normalizeName for the key, or nothing would match.
        const int64_t key = keys.value({systemText.toUpper(), UnitMorvek100::normalizeName(name)}, 0);
        if (key == 0) {
            error = rowError(line, LngUnit::lngTextByIdParam(263, name));
            return false;
        }
        auto* entry = new TInvLine;
        entry->keyId = key;
        entry->systemId = system;
        entry->counted = counted;
        entry->lineNo = line;
        add(entry);
        ++acceptedRows;
    }
    if (acceptedRows == 0) {
        error = LngUnit::lngTextById(264);
        return false;
    }
    return true;
}

bool TInvLinesList::apply()
{
    // TInvLine::apply answers true in every case, so its result is not gathered; bookInventory
    // learns at the closing of its bracket whether the counts were kept.
    for (int32_t i = 0; i < count(); ++i)
        at(i)->apply();
    return true;
}

QString proposedFileName()
{
    return FileCtrl2::proposedOutputName({german("Schlüssel-Inventur")}, QStringLiteral(".xlsx"));
}

std::unique_ptr<TTable> buildInventoryTable()
{
    auto table = std::make_unique<TTable>();
    TMiniDB* db = UnitMorvek100::openMainDB();
    QString today;
    ParamsUnit::formatYmd(today, ParamsUnit::todayYmd());
    TTableRow* header = table->getRow(0);
    header->kind = rkHeader;
    // parse depends on this layout: system in column 0, key in 1, count in 3. Column 2 shows the
    // present stock and is not read back; the rows below leave column 3 unfilled for the count.
    header->setCellText(0, UnitMorvek100::getText(1));
    header->setCellText(1, UnitMorvek100::getKeyCaption().text);
    header->setCellText(2, LngUnit::lngTextByIdParam(259, today));
    header->setCellText(3, LngUnit::lngTextById(260));
    // The header is in place by now, so without an open store the result is a table of one row.
    if (!db)
        return table;
    TItemList ids;
    UnitMorvek100Win::getListedIdsOfClass(*db, RecordClass::Key, ids);
    for (int64_t id : ids.ids()) {
        TTableRow* row = table->getRow(table->count());
        row->setCellText(0, UnitMorvek100::getLockingSystemName(systemOf(*db, id)));
        row->setCellText(1, QString::fromUtf8(db->getCachedName(id)));
        row->setCellText(2, QString::fromUtf8(db->peekValue(id, QByteArrayLiteral("cnt"))));
    }
    return table;
}

bool exportInventoryTemplate()
{
    const QString file = UnitMorvek100Win::askExportFileName(proposedFileName());
    if (file.isEmpty())
        return false;
    platform::processMessagesGuarded();
    const std::unique_ptr<TTable> table = buildInventoryTable();
    if (!ExcelUnit::saveTableToSpreadsheet(table.get(), 0, 0, file, ExcelUnit::FormatByName)) {
        MsgDlgUnit::showError(UnitMorvek100::getText(74));
        return false;
    }
    lastTemplateFile() = file;
    // Saved where the user chose, to be filled in there: the user's own file now.
    OpenDocumentUnit::openDocument(file, platform::TDocumentOrigin::Linked);
    return true;
}

QString chooseInventoryFile()
{
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Open;
    request.title = UnitMorvek100::getText(110);
    request.filter = QStringLiteral("Excel (*.xlsx)|*.xls*|") + german("alle Dateien") + QStringLiteral("|*.*");
    request.fileName = lastTemplateFile();
    return platform::dialogs().runFileDialog(request) ? request.fileName : QString();
}

bool bookInventory(TInvLinesList& lines)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return false;
    // The locals end in reverse order: first the bracket, then the guard that unlocks the
    // database, and last the write access.
    TWriteAccess access(*db, UserCanEditSystems);
    if (!access.granted()) {
        UnitMorvek100Win::showFileBlockedMessage();
        return false;
    }
    TItemsLock* locks = db->itemLocks();
    if (locks) {
        QByteArray holder;
        // An empty holder means the lock was obtained; otherwise the text goes into the refusal
        // message. The guard below is made after this test, so a refused lock is not unlocked
        // here.
        locks->lockDatabase(holder);
        if (!holder.isEmpty()) {
            MiniDBUnit::showExclusiveAccessRefused(holder);
            return false;
        }
    }
    const auto releaseLock = qScopeGuard([&] {
        if (locks)
            locks->unlockDatabase();
    });
    // Reloading under the lock makes apply take its differences from the current stock, not from
    // what was loaded before the user answered the question.
    db->reloadDB();
    // Earlier history lines are flushed before hold(), so that dropHeld can discard the lines of
    // this booking alone.
    HistoryUnit::historyLogs().flushAll(true, false);
    TUpdateBracket bracket(*db);
    HistoryUnit::historyLogs().hold();
    lines.apply();
    // A count is booked only once it is saved: without the save its history lines go too.
    const bool saved = bracket.close();
    if (!saved)
        HistoryUnit::historyLogs().dropHeld();
    // Needed on both paths, because hold() stays in force until here whether or not the lines were
    // dropped.
    HistoryUnit::historyLogs().release();
    return saved;
}

QString bookingQuestion(const TInvLinesList& lines)
{
    // One count or row is told in the singular, which the numbered texts do not have.
    QString question = lines.acceptedRows == 1 ? german("1 Zählung wird als Bestand übernommen.")
                                               : LngUnit::lngTextByIdParam(261, QString::number(lines.acceptedRows));
    if (lines.uncountedRows == 1)
        question += QLatin1Char('\n') + german("1 Zeile ohne Anzahl wird übergangen.");
    else if (lines.uncountedRows > 1)
        question += QLatin1Char('\n') + LngUnit::lngTextByIdParam(262, QString::number(lines.uncountedRows));
    return question + QLatin1Char('\n') + german("Fortsetzen?");
}

bool importInventory()
{
    const QString file = chooseInventoryFile();
    if (file.isEmpty())
        return false;
    TTable table;
    {
        // The inner block ends the reader before the rows are matched and the question is shown.
        TReadExcel reader;
        if (!reader.open(file) || !reader.toTable(&table)) {
            const QString why = ExcelUnit::refusalText(reader.lastError());
            MsgDlgUnit::showError(LngUnit::lngTextById(113) + QLatin1Char('\n') + file +
                                  (why.isEmpty() ? QString() : QLatin1Char('\n') + why));
            return false;
        }
    }
    // The names and ids that parse matches the rows against come from the store, so it is brought
    // up to date first.
    UnitMorvek100Win::reloadDBIfChanged();
    TInvLinesList lines;
    QString error;
    if (!lines.parse(table, error)) {
        MsgDlgUnit::showError(error);
        return false;
    }
    if (MsgDlgUnit::askYesCancel(bookingQuestion(lines)) != 6)
        return false;
    return bookInventory(lines);
}

} // namespace InventoryTakingUnit
