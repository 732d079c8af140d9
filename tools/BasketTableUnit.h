#pragma once

#include "foundation/ParamsUnit.h"
#include "foundation/TableUnit.h"
#include "foundation/TypesUnit.h"
#include "store/HolderUnit.h"

#include <QString>
#include <cstdint>
#include <memory>

class TIntegerList;
class TOwnerInfo;
class TTransferOrder;
class TTransferOrderList;

// One remembered record or possession in the basket.
class TBasketRow : public TTableRow
{
public:
    explicit TBasketRow(TTable* table) : TTableRow(table) {}
    ~TBasketRow() override;

    uint8_t kind = 0;
    int64_t itemId = 0;
    int64_t cabinetId = 0;
    // The row's own copy of a remembered possession.
    std::unique_ptr<TOwnerInfo> possession;
};

struct TBasketStatisticsRec
{
    int32_t rows = 0;
    int32_t keys = 0;
    int32_t bunches = 0;
    int32_t others = 0;
    int32_t issued = 0;
    int32_t notIssued = 0;
    int32_t noStock = 0;
};

// The remembered records of the running program: row 0 the header, then one row per record or possession.
// A basket that holds only an empty data row (the blank row) shows one empty line and counts as empty.
class TBasketTable : public TTable
{
public:
    enum Column
    {
        colType,
        colEntry,
        colCopyId,
        colCount,
        colIssued,
        colDeadline,
        colCabinet,
        colRemark,
        ColumnCount
    };

    TBasketTable();

    bool buildHeader();
    TBasketRow* addRecord(int64_t itemId, const QString& copyIdText, int64_t cabinetId, bool hasCount, int32_t count);
    TBasketRow* addPossession(const TOwnerInfo* possession);
    TBasketRow* findPossessionRow(const TOwnerInfo& possession) const;
    TBasketRow* blankRow() const;
    TBasketRow* basketRow(int index) const;
    void setRowCabinet(TBasketRow* row, int64_t cabinetId);
    void makeStatistics(const TIntegerList* markedRows, TBasketStatisticsRec& marked,
                        TBasketStatisticsRec& unmarked) const;
    TBasketRow* getRowTexts(int index, QString& copyId, QString& count, QString& deadline, QString& remark) const;
    // The data rows that are not the blank row.
    bool hasAnyItems() const;
    // Rows of a possession that no longer stands with its holder (taken back or booked otherwise at another
    // workstation) go: they could only be refused again. Answers how many went.
    int dropGonePossessions();

    static YmdDate parseDeadline(const QString& text);

private:
    TBasketRow* newDataRow();
    void fillRecordCells(TBasketRow* row);
};

namespace BasketTableUnit {

// The one basket of the program, made on first use.
TBasketTable* BasketTable();

// A status of the result codes (9 converted).
int BasketRowToTransferOrder(const TBasketTable* table, int row, std::unique_ptr<TTransferOrder>& order);
int fillTransferOrders(const TBasketTable* table, TTransferOrderList* list, const TIntegerList* markedRows,
                       int& failedRow);

} // namespace BasketTableUnit
