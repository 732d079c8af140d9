// Linked files, further data folders and the person photo store as the shell and the persons page reach them.
#include "shell/PersonServices.h"
#include "views/ExtraDatabaseUnit.h"
#include "views/LinkedFilesFrameUnit.h"
#include "views/PhotoStoreUnit.h"
#include "views/ViewsUnit.h"

namespace ViewsUnit {

void TViewServices::showLinkedFiles(QWidget* parent, int64_t recordId, const QString& caption)
{
    Q_UNUSED(caption);
    // The caption is not used. The third argument is where TViewsPersonServices passes its
    // guidFilter; this way in has none to give.
    LinkedFilesFrameUnit::showLinkedFiles(parent, recordId, QString());
}

int64_t TViewServices::linkFileToRecord(int64_t recordId, const QString& dateText, const QString& remark,
                                        bool linkDirect)
{
    return LinkedFilesFrameUnit::linkFileToRecord(recordId, dateText, remark, linkDirect);
}

void TViewServices::linkToExtraDatabase(int64_t recordId)
{
    ExtraDbLinkUnit::showExtraDbLink(recordId);
}

bool TViewServices::offersExtraDatabase(int64_t recordId)
{
    return ExtraDbLinkUnit::offersExtraDbLink(recordId);
}

namespace {

// Answers the photo and linked-file calls from the view units and forwards the rest to the
// services installed before it, so both must exist side by side.
class TViewsPersonServices : public shell::PersonServices
{
public:
    explicit TViewsPersonServices(shell::PersonServices* previous) : m_previous(previous) {}

    bool removePhoto(int64_t personId) override
    {
        // The store is opened with create set to false. A result of 0 counts as success, with
        // nothing to delete; a negative one gives false without reaching deletePhoto; a positive
        // one leaves the answer to deletePhoto.
        const int opened = PhotoStoreUnit::openPhotoStore(false);
        if (opened == 0)
            return true;
        return opened > 0 && PhotoStoreUnit::deletePhoto(personId);
    }
    void deleteReceiptFiles(int64_t personId) override { m_previous->deleteReceiptFiles(personId); }
    void clearHistoryList() override { m_previous->clearHistoryList(); }
    void takeOverPickedHolder(int64_t personId) override { m_previous->takeOverPickedHolder(personId); }
    void refreshHolderChoice() override { m_previous->refreshHolderChoice(); }

    int openPhotoStore(bool create) override { return PhotoStoreUnit::openPhotoStore(create); }
    void closePhotoStore() override { PhotoStoreUnit::closePhotoStore(); }
    QByteArray readPhotoEntry(int64_t personId) override { return PhotoStoreUnit::readPhoto(personId); }
    bool writePhotoEntry(int64_t personId, const QByteArray& bytes) override
    {
        return PhotoStoreUnit::writePhoto(personId, bytes);
    }
    bool deletePhotoEntry(int64_t personId) override { return PhotoStoreUnit::deletePhoto(personId); }
    void scrambleBytes(QByteArray& bytes, int64_t position) override
    {
        // Works in place and keeps the length. The non-const data() first detaches a shared array,
        // so other copies of it keep their bytes.
        BinDatabaseUnit::scrambleBytes(bytes.data(), bytes.size(), position);
    }
    QString directFilePath(int64_t recordId) override { return LinkedFilesFrameUnit::directAttachmentPath(recordId); }
    bool linkFileToPossession(int64_t personId, const QString& date, const QString& guid,
                              const QString& caption) override
    {
        // Any result other than 0 counts as linked; the number itself is dropped.
        return LinkedFilesFrameUnit::linkFileToRecordOnce(personId, date, guid, caption) != 0;
    }
    void showLinkedFiles(int64_t personId, const QString& guidFilter) override
    {
        LinkedFilesFrameUnit::showLinkedFiles(nullptr, personId, guidFilter);
    }

private:
    // Not owned and not checked for null; it must stay valid as long as this object is in use.
    shell::PersonServices* m_previous;
};

} // namespace

void installPersonServices()
{
    // The earlier services are read while the static is built, before it is installed below. This
    // happens once, so a second call does not make the object its own predecessor, which would let
    // the forwarded calls recurse without end.
    static TViewsPersonServices services(&shell::personServices());
    shell::setPersonServices(&services);
}

} // namespace ViewsUnit
