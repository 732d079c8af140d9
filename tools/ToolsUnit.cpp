/*
 * Passes the shell's requests on to the tool units, so that the shell can open tools through the
 * shell::ToolServices interface alone. Most methods make one call and return its result, some
 * after turning an argument or result into the form the other side expects. TToolServices declares
 * no fields, so what lasts between calls is kept by the units and widgets behind it. More happens
 * in showKeyStockFor, which sets the view before opening it, and in showPinning, which builds its
 * frame on first use. installToolServices gives the shell the single instance.
 */
#include "tools/ToolsUnit.h"

#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/HolderUnit.h"
#include "store/TransferUnit.h"
#include "tools/Barcode.h"
#include "tools/BasketWinUnit.h"
#include "tools/DatabaseAdmin.h"
#include "tools/DatabaseExportForm.h"
#include "tools/DemoTour.h"
#include "tools/DoubleLock.h"
#include "tools/FristEdUnit.h"
#include "tools/IventurFormUnit.h"
#include "tools/KeyBoxUnit.h"
#include "tools/MassRename.h"
#include "tools/Pinning.h"
#include "tools/PinningRetire.h"
#include "tools/RecordGenerator.h"
#include "tools/SettingsPage.h"
#include "tools/SpecialDeleteUnit.h"
#include "tools/SpecialFunctions.h"
#include "tools/StampedKeysFrameUnit.h"
#include "tools/SystemNames.h"

#include <QVBoxLayout>

namespace ToolsUnit {

void TToolServices::showKeyStock()
{
    KeyBoxUnit::showKeyStock();
}

void TToolServices::showKeyStockFor(int64_t lockingSystem, const QString& searchText)
{
    // A lockingSystem of 0 is replaced by KeyBoxUnit::AllSystems, while 12 stays 12. The last
    // caption is a text of two quote characters, not an empty one. The preset comes before
    // showKeyStock, which takes no arguments and so cannot be told the choice itself.
    KeyBoxUnit::presetStockView(4, lockingSystem == 0 ? KeyBoxUnit::AllSystems : lockingSystem, 0, searchText,
                                QStringLiteral("\"\""));
    KeyBoxUnit::showKeyStock();
}

void TToolServices::presetStockView(int kind, int64_t lockingSystem, int64_t group, const QString& caption1,
                                    const QString& caption2)
{
    // The locking system goes through unchanged: a 0 is not turned into AllSystems as in
    // showKeyStockFor. This method does not call showKeyStock either; a caller who wants the
    // window does so afterwards.
    KeyBoxUnit::presetStockView(kind, lockingSystem, group, caption1, caption2);
}

bool TToolServices::editPossession(const TOwnerInfo& possession)
{
    return FristEdUnit::editPossession(possession);
}

int TToolServices::showMarkedCopies(int64_t keyId, std::unique_ptr<TUniquePieces_LineInfo>& line,
                                    const TCopyActionRefusal& refused)
{
    // The line is passed on by reference to its unique_ptr, so the callee can replace or empty it.
    // Callers should look at the pointer again after the call.
    return TStampedKeysFrame::showStampedKeys(UnitMorvek100Win::mainForm(), keyId, line, refused);
}

bool TToolServices::showStocktaking(QWidget* parent, int64_t keyId)
{
    return IventurFormUnit::runStocktaking(keyId, parent);
}

void TToolServices::showBasket()
{
    BasketWinUnit::showBasket();
}

void TToolServices::hideBasket()
{
    BasketWinUnit::hideBasket();
}

void TToolServices::clearBasket()
{
    BasketWinUnit::clearBasket();
}

void TToolServices::toggleBasket()
{
    BasketWinUnit::toggleBasket();
}

bool TToolServices::basketShown() const
{
    return BasketWinUnit::basketShown();
}

void TToolServices::translateBasket()
{
    BasketWinUnit::refreshBasketHeader();
}

bool TToolServices::rememberRecord(int64_t id, bool show)
{
    // The returned pointer is only tested: null becomes false, and the entry itself is not handed
    // to the shell.
    return BasketWinUnit::addRecordToBasket(id, QString(), 0, show) != nullptr;
}

bool TToolServices::rememberPossession(const TOwnerInfo& possession, bool show)
{
    return BasketWinUnit::addPossessionToBasket(possession, show) != nullptr;
}

void TToolServices::addReturnsToBasket(const TDoneTransfersList& transfers, bool show)
{
    BasketWinUnit::addDoneTransfersToBasket(transfers, show);
}

bool TToolServices::offersBasketReturn(const std::vector<int64_t>& items)
{
    return BasketWinUnit::TBasketHandover::offersReturnOf(items);
}

void TToolServices::showSettings(QWidget* parent, int page)
{
    // Only page 1 gives true; 0, 2 or another number gives false.
    SettingsUnit::showSettingsPage(parent, page == 1);
}

bool TToolServices::chooseDataFolder()
{
    return SettingsUnit::chooseDataFolder();
}

void TToolServices::editKeySystemNames()
{
    KeySystemsFormUnit::showKeySystemsWindow();
}

bool TToolServices::offersKeySystemNames()
{
    return KeySystemsFormUnit::offersKeySystemsWindow();
}

void TToolServices::showPinning(QWidget* panel, int64_t cylinderId, const QString& pinning)
{
    if (!panel)
        return;
    // Only direct children are searched, so a frame nested deeper in the panel is not reused.
    auto* frame = panel->findChild<TPinningFrame*>(QString(), Qt::FindDirectChildrenOnly);
    if (!frame) {
        // The panel owns the frame as its parent and deletes it with itself, so no pointer is kept
        // here; the next call finds the frame again.
        frame = new TPinningFrame(panel);
        // A widget can have only one layout, so an existing one is kept and just loses its
        // margins.
        auto* layout = panel->layout() ? panel->layout() : new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
    }
    // Runs for a new frame and a found one alike, so a repeated call changes the content without
    // adding a second frame.
    frame->showPinning(cylinderId, pinning);
}

QString TToolServices::editPinning(int64_t cylinderId, const QString& pinning)
{
    return PinningFormUnit::editPinning(cylinderId, pinning);
}

bool TToolServices::retireCylinder(int64_t cylinderId)
{
    return DefectCylUnit::retireCylinder(cylinderId);
}

int64_t TToolServices::showBarcodeWindow(int64_t recordId)
{
    return BarcodeFormUnit::showBarcodeWindow(recordId);
}

void TToolServices::showDoubleLock(int64_t keyId)
{
    DoubleLockFormUnit::showDoubleLocks(keyId);
}

bool TToolServices::editTerms(QWidget* form, int recordClass)
{
    return DemoDataGeneratorUnit::editClassWording(form, recordClass);
}

void TToolServices::showDemoDataDialog()
{
    DemoDataFormUnit::showRecordGenerator();
}

bool TToolServices::startDemoTour()
{
    return DemoTourUnit::startDemoTour();
}

void TToolServices::stopDemoTour()
{
    DemoTourUnit::endDemoTour();
}

void TToolServices::placeDemoTourPanel()
{
    DemoTourUnit::repositionTour();
}

void TToolServices::translateDemoTour()
{
    DemoTourUnit::languageChanged();
}

void TToolServices::showSpecialFunctions()
{
    SpecialDeleteUnit::showSpecialFunctions(false);
}

bool TToolServices::offersSpecialFunctions()
{
    return SpecialDeleteUnit::offersSpecialFunctions();
}

void TToolServices::showDBExport()
{
    DBExportUnit::showDatabaseExport();
}

bool TToolServices::showMassRename()
{
    return RenameFormUnit::showMassRename();
}

bool TToolServices::offersMassRename()
{
    return RenameFormUnit::offersMassRename();
}

bool TToolServices::showDatabaseAdmin()
{
    // A dialog result other than Accepted, such as a cancel, is reported as false.
    return DBAdminUnit::showDBAdmin() == QDialog::Accepted;
}

int TToolServices::removeLinksToInactiveBuildings(int recordClass, bool quiet)
{
    return SpecialDeleteUnit::removeLinksToInactiveBuildings(recordClass, quiet);
}

void installToolServices()
{
    // The shell gets a bare pointer, so the object must outlive this function. Being static, it is
    // made on the first call, and a repeated call installs the same one.
    static TToolServices services;
    shell::setToolServices(&services);
}

} // namespace ToolsUnit
