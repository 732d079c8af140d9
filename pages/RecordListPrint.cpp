#include "pages/RecordListPrint.h"

#include "foundation/ItemListUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TableUnit.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/PrintOrderUnit.h"
#include "shell/PrintServices.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

namespace RecordListPrint {

namespace {
constexpr int ShownChoice = 0;
constexpr int ListedChoice = 1;
constexpr int Done = 9;
constexpr int NotDone = 10;

bool output(const TRecordListPrint& spec, int64_t record, TPrintOrder& order, int64_t& lastTemplate)
{
    lastTemplate = order.templateSolution.ds.id;
    if (!spec.columns || spec.columns->visibleCount() == 0)
        return false;
    UnitMorvek100Win::showBusyMessage(order.exporting());
    TDsInfoList list;
    list.recordClass = static_cast<uint8_t>(spec.recordClass);
    QList<int64_t> ids;
    if (record != 0)
        ids.append(record);
    else if (spec.listed) {
        const std::unique_ptr<TItemList> listed = spec.listed(spec.page);
        for (int64_t id : listed->ids())
            ids.append(id);
    }
    list.addIds(ids);
    order.getSampler()->title = spec.samplerTitle;
    const bool done = MorvekDatasetInfoUnit::printRecords(&list, spec.columns, &order, true);
    UnitMorvek100Win::closeWaitMessage();
    if (!done)
        UnitMorvek100Win::showPrintErrorMessage();
    return done;
}
} // namespace

bool run(QWidget* parent, const TRecordListPrint& spec, bool asExport, std::shared_ptr<TPrintOrder>& order,
         int64_t& lastTemplate)
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanPrint))
        return false;
    if (!UnitMorvek100::mainDB()) {
        MsgDlgUnit::showError(UnitMorvek100::getText(152));
        return false;
    }
    order = std::make_shared<TPrintOrder>();
    TPrintOrder& o = *order;
    o.dsKind = static_cast<uint8_t>(spec.recordClass);
    o.transferMode = tmList;
    o.printRoutine = [spec, &lastTemplate](TPrintOrder& p) { gather(spec, p, lastTemplate); };
    std::unique_ptr<shell::PrintSelection> selection = shell::printServices().openPrintSelect(parent, o, false);
    if (!selection)
        return false;
    selection->clearChoices();
    selection->addChoice(spec.shownChoice, ShownChoice, spec.shownId != 0, true, false);
    selection->addChoice(spec.listedChoice, ListedChoice, true, true, true);
    if (spec.columns)
        selection->setFieldList(*spec.columns);
    if (asExport)
        selection->setSpreadsheetChecked(true);
    selection->fillTemplateCombo(lastTemplate);
    if (selection->showWindow() != 1)
        return false;
    if (gather(spec, o, lastTemplate) == Done)
        shell::printServices().showAfterOutput(o, parent);
    else
        UnitMorvek100Win::showErrorMessage(spec.errorText);
    return true;
}

int gather(const TRecordListPrint& spec, TPrintOrder& order, int64_t& lastTemplate)
{
    QString today;
    ParamsUnit::formatYmd(today, ParamsUnit::todayYmd());
    const QString suffix = QLatin1Char(' ') + today;
    if (order.choice == ShownChoice) {
        order.documentName = spec.singular + suffix;
        return output(spec, spec.shownId, order, lastTemplate) ? Done : NotDone;
    }
    if (order.choice == ListedChoice) {
        order.documentName = spec.plural + suffix;
        return output(spec, 0, order, lastTemplate) ? Done : NotDone;
    }
    return NotDone;
}

} // namespace RecordListPrint
