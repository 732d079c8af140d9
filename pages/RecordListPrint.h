#pragma once

#include <QString>
#include <cstdint>
#include <memory>

class QWidget;
class TItemList;
class TPrintOrder;
class TTableCols;

// The list print of a record page: a print window with the two record choices (the shown record, the records
// listed), then one row per record with the visible columns of the class's field list.
struct TRecordListPrint
{
    int recordClass = 0;
    QString shownChoice;  // value 0, offered only with a shown record
    QString listedChoice; // value 1
    QString singular;     // the document's name for either choice, before today's date
    QString plural;
    QString samplerTitle;
    QString errorText; // shown when the confirmed window put nothing out
    TTableCols* columns = nullptr;
    int64_t shownId = 0;
    // The records listed, in list order.
    std::unique_ptr<TItemList> (*listed)(const void* page) = nullptr;
    const void* page = nullptr;
};

namespace RecordListPrint {

// The window for a new order (kept in order, the last template preselected and remembered); false without the
// print right, a store or a confirmed window.
bool run(QWidget* parent, const TRecordListPrint& listing, bool asExport, std::shared_ptr<TPrintOrder>& order,
         int64_t& lastTemplate);
// The order's chosen records put out: 9 done, 10 not.
int gather(const TRecordListPrint& listing, TPrintOrder& order, int64_t& lastTemplate);

} // namespace RecordListPrint
