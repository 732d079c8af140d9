/*
 * Prepares program-wide state for import tests and offers short ways to build a table, run it and
 * look at the outcome. Base folder, history, rights and log paths are globals, so SetUp points
 * them at the test's store and folder and TearDown takes them back. A test usually builds rows and
 * an assignment, hands both to the import, then reads the store, the error log or the boxes shown.
 */
#pragma once

#include "exchange/ImportRules.h"
#include "foundation/PgmSetUnit.h"
#include "store/HistoryUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/LogFilesUnit.h"
#include "store/RunStateUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/EventLogs.h"
#include "store/UserAuthUnit.h"
#include "tests/store/StoreTestSupport.h"

#include <QStringList>
#include <functional>

namespace morvek::test {

// The main store with the shipped field dictionary, a logged-in user with every right and the history and
// error log in the test's folder.
class ImportFixture : public MainStoreFixture
{
protected:
    void SetUp() override
    {
        // Comes first because db(), folder() and add() below need the store.
        MainStoreFixture::SetUp();
        m_oldBase = PgmSet().baseFolder;
        PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR) + QLatin1Char('/');
        ListFieldsUnit::resetDictionary();
        // A failure leaves SetUp here, before the user exists; googletest then skips the test body
        // but still runs TearDown.
        ASSERT_TRUE(LoadFieldsCsv(Fields(), false));
        HistoryUnit::historyLogs().setProtection(db().accessProtection());
        HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
        HistoryUnit::setHistoryFolder(folder());
        user = add(1, "Chef");
        RunStateUnit::runState().LoggedIn = true;
        RunStateUnit::runState().LoggedUserId = user;
        HistoryUnit::setHistoryUserText(HistoryUnit::makeObjectText(1, user, "Chef").mid(4));
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
        UnitMorvek100::ErrorLogPath = folder() + QStringLiteral("/errors.log");
        UnitMorvek100::SuccessLogPath = folder() + QStringLiteral("/success.log");
    }
    void TearDown() override
    {
        UnitMorvek100::ErrorLogPath.clear();
        UnitMorvek100::SuccessLogPath.clear();
        UserAuthUnit::CurrentUserAuth().setAll(UaNo);
        HistoryUnit::setHistoryUserText({});
        HistoryUnit::setHistoryFolder({});
        // The protection belongs to the store, so the history lets go of it before the base
        // fixture takes the store down.
        HistoryUnit::historyLogs().setProtection(nullptr);
        PgmSet().baseFolder = m_oldBase;
        MainStoreFixture::TearDown();
    }

    // The assignment of dictionary IDs (2147483647 the repeat marker, 0 "(ignorieren)").
    static std::vector<ImportUnit::TAssignedColumn> assign(std::initializer_list<int> ids)
    {
        std::vector<ImportUnit::TAssignedColumn> out;
        for (int id : ids)
            out.push_back(ImportUnit::assignedColumnOfId(id));
        return out;
    }
    // Rows of the file, as the window shows them (each text after a blank), below the assignment row.
    static ImportUnit::TImportTable table(const QList<QStringList>& rows, int cols = 0)
    {
        // cols is a minimum that the widest row can raise: rows of 4 and 2 cells give 4 columns,
        // or 6 if cols is 6.
        ImportUnit::TImportTable t;
        for (const QStringList& r : rows)
            cols = std::max(cols, static_cast<int>(r.size()));
        t.resize(cols, static_cast<int>(rows.size()) + 1);
        // Row r of the list lands in table row r + 1, as row 0 is the assignment: "abc" at
        // rows[0][2] becomes " abc" in cell (2, 1). An empty text is skipped, so its cell does not
        // get the blank either.
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c].isEmpty())
                    t.setCell(c, r + 1, QLatin1Char(' ') + rows[r][c]);
        return t;
    }
    bool runImport(ImportUnit::TImportTable& t, const std::vector<ImportUnit::TAssignedColumn>& a,
                   ImportUnit::TImportOptions o, ImportUnit::TImportReport* report = nullptr)
    {
        // Table and run must get the same assignment, so it is set here from the list that
        // runTable receives.
        t.refreshAssignment(a);
        // Forces a real import whatever the caller chose; o is a copy, so the caller's options
        // stay as they were.
        o.checkOnly = false;
        return ImportUnit::runTable(t, a, o, report);
    }
    int64_t byName(int recordClass, const QString& name) { return db().findByName(name.toUtf8(), recordClass, 0); }
    int countActive(int recordClass)
    {
        TItemList ids;
        db().getActiveIdsOfClass(recordClass, &ids);
        return ids.count();
    }
    // Reads the file anew at each call, so a test that deletes it first sees just the later
    // entries.
    QString errorLog() const { return QString::fromUtf8(readFile(folder() + QStringLiteral("/errors.log"))); }
    // The texts of the boxes one press showed, in order.
    QStringList boxesOfAPress(const std::function<void()>& press)
    {
        // Drops boxes from earlier steps, so the list holds those of this press alone.
        m_ui->dialogs.clear();
        press();
        QStringList texts;
        for (const platform::MessageRequest& m : m_ui->dialogs.shown())
            texts << m.text;
        return texts;
    }

    // Record ID of "Chef", the logged-in user; 0 until SetUp has added it.
    int64_t user = 0;
    QString m_oldBase;
};

} // namespace morvek::test
