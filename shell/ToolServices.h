#pragma once

#include <QtGlobal>
#include <cstdint>

class QWidget;
class TOwnerInfo;

// What the shell needs of the key-stock, basket and maintenance tools. Every operation answers as if the
// tool did nothing until the tools are installed.
namespace shell {

class ToolServices
{
public:
    virtual ~ToolServices() = default;

    // The singular and plural words of a record class; true when they changed.
    virtual bool editTerms(QWidget* form, int recordClass);
    virtual void showDemoDataDialog() {}
    // False when the tour's texts cannot be loaded.
    virtual bool startDemoTour() { return false; }
    virtual void stopDemoTour() {}
    virtual void placeDemoTourPanel() {}
    virtual void translateDemoTour() {}

    virtual void showKeyStock() {}
    // With a record id assigns a barcode to it; with 0 looks one up. The record found on OK, else 0.
    virtual int64_t showBarcodeWindow(int64_t recordId);

    virtual void showBasket() {}
    virtual void hideBasket() {}
    virtual void toggleBasket() {}
    virtual bool basketShown() const { return false; }
    virtual void translateBasket() {}
    // True when the basket took the record or possession.
    virtual bool rememberRecord(int64_t id, bool show);
    virtual bool rememberPossession(const TOwnerInfo& possession, bool show);

    // page 0 settings, 1 print templates.
    virtual void showSettings(QWidget* parent, int page);
    // Lets the user pick another data file and restarts with its folder; false when nothing changed.
    virtual bool chooseDataFolder() { return false; }
    virtual void editKeySystemNames() {}
    virtual void showDBExport() {}
    // True when names were changed.
    virtual bool showMassRename() { return false; }
    virtual void showSpecialFunctions() {}
    // The program's info and contact window over the form.
    virtual void showContactWindow(QWidget* form) { Q_UNUSED(form); }
};

ToolServices& toolServices();
// Installs the tools (not owned); nullptr restores the placeholder.
void setToolServices(ToolServices* services);

} // namespace shell
