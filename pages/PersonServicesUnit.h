#pragma once

#include <cstdint>

// What the persons page needs of the photo store, the receipt files and the history page, which live in other
// parts of the program; they install their implementations, and until then nothing happens.
namespace pages {

class PersonServices
{
public:
    virtual ~PersonServices() = default;
    // Removes the person's photo; false when the photo store exists but the photo could not be removed. A
    // missing photo store is not created and counts as done.
    virtual bool removePhoto(int64_t personId)
    {
        (void)personId;
        return true;
    }
    // Deletes the receipt files of all the person's possessions.
    virtual void deleteReceiptFiles(int64_t personId) { (void)personId; }
    // Empties the history page's list, which may show the person's name.
    virtual void clearHistoryList() {}
    // The transfer page takes the person over as the holder it asked for.
    virtual void takeOverPickedHolder(int64_t personId) { (void)personId; }
    // The transfer page's choice of holders takes in a new person.
    virtual void refreshHolderChoice() {}
};

PersonServices& personServices();
// Installs the services (not owned); nullptr restores the defaults.
void setPersonServices(PersonServices* services);

} // namespace pages
