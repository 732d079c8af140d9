/*
 * Finds the receipt PDFs of a person's possessions and deletes them when the person is deleted.
 * makeReceiptFilesTable loads the possessions and keeps the rows with a PDF, deleteReceiptFiles
 * walks their paths, and the service class offers this to the persons page while passing the other
 * calls to the services before it.
 */
#include "printing/windows/ReceiptFilesUnit.h"

#include "foundation/FileCtrl2.h"
#include "printing/ItemTableOfAPersonUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/HolderUnit.h"

#include <QFileInfo>

namespace ReceiptFilesUnit {

std::unique_ptr<TItemTableOfAPerson> makeReceiptFilesTable(int64_t personId)
{
    auto table = std::make_unique<TItemTableOfAPerson>();
    table->loadPossessions(personId);
    // Backwards, because deleting a row moves the later ones up; a forward loop would skip the row
    // after it.
    for (int32_t i = table->count() - 1; i >= 0; --i) {
        TTableRow* row = table->at(i);
        const auto* possession = dynamic_cast<const TOwnerInfo*>(row->linkedObject());
        const QString pdf =
            possession ? UnitMorvek100Win::findReceiptPdfOfHolding(*possession, false, false) : QString();
        if (pdf.isEmpty())
            table->deleteAt(i);
        else
            row->setCellText(0, pdf);
    }
    if (table->count() == 0)
        return nullptr;
    return table;
}

void deleteReceiptFiles(int64_t personId)
{
    const std::unique_ptr<TItemTableOfAPerson> table = makeReceiptFilesTable(personId);
    for (int32_t i = 0; table && i < table->count(); ++i) {
        const QString path = table->at(i)->getCellText(0);
        if (FileCtrl2::fileExists(path))
            FileCtrl2::deleteOrDefer(path);
    }
}

bool TReceiptPersonServices::removePhoto(int64_t personId)
{
    // Without earlier services the removal counts as done.
    return m_previous ? m_previous->removePhoto(personId) : true;
}

void TReceiptPersonServices::deleteReceiptFiles(int64_t personId)
{
    ReceiptFilesUnit::deleteReceiptFiles(personId);
}

void TReceiptPersonServices::clearHistoryList()
{
    if (m_previous)
        m_previous->clearHistoryList();
}

} // namespace ReceiptFilesUnit
