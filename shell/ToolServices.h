#pragma once

#include "store/UniquePiecesUnit.h"

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TOwnerInfo;
class TDoneTransfersList;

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
    // The stock window for keys of that locking system (0 all) searching for the text.
    virtual void showKeyStockFor(int64_t lockingSystem, const QString& searchText)
    {
        (void)lockingSystem;
        (void)searchText;
    }
    // Presets the stock window before showKeyStockFor opens it: kind 6 the cylinder view, the system and group
    // filters, and two captions shown when not empty.
    virtual void presetStockView(int kind, int64_t lockingSystem, int64_t group, const QString& caption1,
                                 const QString& caption2)
    {
        (void)kind;
        (void)lockingSystem;
        (void)group;
        (void)caption1;
        (void)caption2;
    }
    // A cylinder's pinning: shown in the page's pinning panel (nothing until the tools draw it), edited in its
    // window (the new text, '' when cancelled or not available).
    virtual void showPinning(QWidget* panel, int64_t cylinderId, const QString& pinning)
    {
        (void)panel;
        (void)cylinderId;
        (void)pinning;
    }
    virtual QString editPinning(int64_t cylinderId, const QString& pinning)
    {
        (void)cylinderId;
        (void)pinning;
        return {};
    }
    // The retire-cylinder dialog; true when it booked the retirement.
    virtual bool retireCylinder(int64_t cylinderId)
    {
        (void)cylinderId;
        return false;
    }
    // The double-lock dialog of a key (keys used together).
    virtual void showDoubleLock(int64_t keyId) { (void)keyId; }
    // Edits a possession's deadline, reminder, remark and engraving id; true when it saved them.
    virtual bool editPossession(const TOwnerInfo& possession)
    {
        (void)possession;
        return false;
    }
    // Whether the user is refused an action on a marked copy (the refusal told the user why, unless quiet); the
    // window offers an action only where it is not.
    using TCopyActionRefusal = std::function<bool(int action, const TUniquePieces_LineInfo& line, bool quiet)>;
    // The marked copies of a key; the action chosen (2 issue, 3 return, 4 defect, 5 loss, 6 found again,
    // 7 defect revoked, 12 show holder, else nothing) with its line handed to the caller. An action refused
    // is refused in the window, which stays open.
    virtual int showMarkedCopies(int64_t keyId, std::unique_ptr<TUniquePieces_LineInfo>& line,
                                 const TCopyActionRefusal& refused)
    {
        (void)keyId;
        (void)refused;
        line.reset();
        return 0;
    }
    // Counts the available pieces of a key and stores the count itself; true when closed with OK.
    virtual bool showStocktaking(QWidget* parent, int64_t keyId)
    {
        Q_UNUSED(parent);
        Q_UNUSED(keyId);
        return false;
    }
    // With a record id assigns a barcode to it; with 0 looks one up. The record found on OK, else 0.
    virtual int64_t showBarcodeWindow(int64_t recordId);

    virtual void showBasket() {}
    virtual void hideBasket() {}
    virtual void clearBasket() {}
    virtual void toggleBasket() {}
    virtual bool basketShown() const { return false; }
    virtual void translateBasket() {}
    // True when the basket took the record or possession.
    virtual bool rememberRecord(int64_t id, bool show);
    virtual bool rememberPossession(const TOwnerInfo& possession, bool show);
    // Puts the possessions of booked handovers (taken fresh from each key's holder list) into the basket.
    virtual void addReturnsToBasket(const TDoneTransfersList& transfers, bool show)
    {
        Q_UNUSED(transfers);
        Q_UNUSED(show);
    }
    // Whether the logged-in user may hand back through the basket the possessions of the keys and bunches, put
    // there for it: the check addReturnsToBasket makes.
    virtual bool offersBasketReturn(const std::vector<int64_t>& items)
    {
        Q_UNUSED(items);
        return false;
    }

    // page 0 settings, 1 print templates.
    virtual void showSettings(QWidget* parent, int page);
    // Lets the user pick another data file and restarts with its folder; false when nothing changed.
    virtual bool chooseDataFolder() { return false; }
    virtual void editKeySystemNames() {}
    // Whether the logged-in user may edit the locking systems' names there.
    virtual bool offersKeySystemNames() { return false; }
    virtual void showDBExport() {}
    // True when names were changed.
    virtual bool showMassRename() { return false; }
    // Whether the logged-in user may start any rename of that window.
    virtual bool offersMassRename() { return false; }
    virtual void showSpecialFunctions() {}
    // Whether the logged-in user may start any run of that window.
    virtual bool offersSpecialFunctions() { return false; }
    // The field editor over all records of a class; true when it changed records.
    virtual bool showDatabaseAdmin() { return false; }
    // Removes, in a write access of its own, the links of the class's active records to buildings that are no
    // longer active; the number removed, -1 when it did not run.
    virtual int removeLinksToInactiveBuildings(int recordClass, bool quiet)
    {
        Q_UNUSED(recordClass);
        Q_UNUSED(quiet);
        return -1;
    }
};

ToolServices& toolServices();
// Installs the tools (not owned); nullptr restores the placeholder.
void setToolServices(ToolServices* services);

} // namespace shell
