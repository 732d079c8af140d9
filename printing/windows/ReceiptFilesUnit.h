#pragma once

#include "printing/ItemTableOfAPersonUnit.h"
#include "shell/PersonServices.h"

#include <cstdint>
#include <memory>

// The receipt PDFs of a person's possessions, which go when the person is deleted.
namespace ReceiptFilesUnit {

// One row per possession with a receipt PDF, its one cell the PDF's path; null when there is none.
std::unique_ptr<TItemTableOfAPerson> makeReceiptFilesTable(int64_t personId);
void deleteReceiptFiles(int64_t personId);

// The persons page's services with receipt deletion; everything else goes to the services installed before.
class TReceiptPersonServices : public shell::PersonServices
{
public:
    explicit TReceiptPersonServices(shell::PersonServices* previous) : m_previous(previous) {}
    bool removePhoto(int64_t personId) override;
    void deleteReceiptFiles(int64_t personId) override;
    void clearHistoryList() override;

private:
    shell::PersonServices* m_previous;
};

} // namespace ReceiptFilesUnit
