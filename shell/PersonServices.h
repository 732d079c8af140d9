#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// What the persons page needs of the photo store, linked files and the receipt files, which live in other parts
// of the program; they install their implementations, and until then nothing happens. The steps that reach the
// history and transfer pages are done here, through the pages' own interfaces; installed services pass them on.
namespace shell {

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
    virtual void clearHistoryList();
    // The transfer page takes the person over as the holder it asked for.
    virtual void takeOverPickedHolder(int64_t personId) { (void)personId; }
    // The transfer page's choice of holders takes in a new person.
    virtual void refreshHolderChoice();

    // Opens the photo store "Persons.bdb" of the client's "Images" folder (with create made when missing): 1
    // open, 0 no file (and none made), -1 the file could not be opened or made.
    virtual int openPhotoStore(bool create)
    {
        (void)create;
        return 0;
    }
    virtual void closePhotoStore() {}
    // The stored bytes of the person's photo, as stored (scrambled or plain JPEG); empty when there is none.
    virtual QByteArray readPhotoEntry(int64_t personId)
    {
        (void)personId;
        return {};
    }
    // Writes the (already scrambled) bytes as the person's photo and flushes the store; false when not written.
    virtual bool writePhotoEntry(int64_t personId, const QByteArray& bytes)
    {
        (void)personId;
        (void)bytes;
        return false;
    }
    virtual bool deletePhotoEntry(int64_t personId)
    {
        (void)personId;
        return false;
    }
    // The photo store's scrambling at that position; applied twice it gives the bytes back.
    virtual void scrambleBytes(QByteArray& bytes, int64_t position)
    {
        (void)bytes;
        (void)position;
    }
    // The file linked directly to the record; empty when there is none.
    virtual QString directFilePath(int64_t recordId)
    {
        (void)recordId;
        return {};
    }
    // Lets the user choose a file and registers it for the person with the possession's date, GUID (its tag)
    // and caption (its remark); false when nothing was linked.
    virtual bool linkFileToPossession(int64_t personId, const QString& date, const QString& guid,
                                      const QString& caption)
    {
        (void)personId;
        (void)date;
        (void)guid;
        (void)caption;
        return false;
    }
    // The linked-files window of the person, filtered to one possession's GUID (empty: all).
    virtual void showLinkedFiles(int64_t personId, const QString& guidFilter)
    {
        (void)personId;
        (void)guidFilter;
    }
};

PersonServices& personServices();
// Installs the services (not owned); nullptr restores the defaults.
void setPersonServices(PersonServices* services);

} // namespace shell
