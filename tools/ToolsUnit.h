#pragma once

#include "shell/ToolServices.h"

// The key-stock, basket and possession tools as the shell reaches them.
namespace ToolsUnit {

class TToolServices : public shell::ToolServices
{
public:
    void showKeyStock() override;
    void showKeyStockFor(int64_t lockingSystem, const QString& searchText) override;
    void presetStockView(int kind, int64_t lockingSystem, int64_t group, const QString& caption1,
                         const QString& caption2) override;
    bool editPossession(const TOwnerInfo& possession) override;
    int showMarkedCopies(int64_t keyId, std::unique_ptr<TUniquePieces_LineInfo>& line,
                         const TCopyActionRefusal& refused) override;
    bool showStocktaking(QWidget* parent, int64_t keyId) override;

    void showBasket() override;
    void hideBasket() override;
    void clearBasket() override;
    void toggleBasket() override;
    bool basketShown() const override;
    void translateBasket() override;
    bool rememberRecord(int64_t id, bool show) override;
    bool rememberPossession(const TOwnerInfo& possession, bool show) override;
    void addReturnsToBasket(const TDoneTransfersList& transfers, bool show) override;
    bool offersBasketReturn(const std::vector<int64_t>& items) override;

    // Settings, client data and names, pinning and retiring, key dialogs, generator and tour.
    void showSettings(QWidget* parent, int page) override;
    bool chooseDataFolder() override;
    void editKeySystemNames() override;
    bool offersKeySystemNames() override;
    void showPinning(QWidget* panel, int64_t cylinderId, const QString& pinning) override;
    QString editPinning(int64_t cylinderId, const QString& pinning) override;
    bool retireCylinder(int64_t cylinderId) override;
    int64_t showBarcodeWindow(int64_t recordId) override;
    void showDoubleLock(int64_t keyId) override;
    bool editTerms(QWidget* form, int recordClass) override;
    void showDemoDataDialog() override;
    bool startDemoTour() override;
    void stopDemoTour() override;
    void placeDemoTourPanel() override;
    void translateDemoTour() override;

    // Special functions, database export, mass rename and link repairs.
    void showSpecialFunctions() override;
    bool offersSpecialFunctions() override;
    void showDBExport() override;
    bool showMassRename() override;
    bool offersMassRename() override;
    bool showDatabaseAdmin() override;
    int removeLinksToInactiveBuildings(int recordClass, bool quiet) override;
};

// Installs the tools into the shell for the rest of the run.
void installToolServices();

} // namespace ToolsUnit
