#pragma once

#include "foundation/OwnedObjectUnit.h"
#include "foundation/TypesUnit.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

// What the transfer model reads of a finished print to link its document to the transfers it documents.
// The print order (printing/PrintOrderUnit.h) is the one implementation; the store cannot see it.
class TPrintedDocument : public TOwnerObject
{
public:
    // The document number printed on the document; '' when none.
    virtual QString printedDocumentNumber() const = 0;
    // When the document was made; null when not yet.
    virtual QDateTime printedTime() const = 0;
    // Null when no document file was named.
    virtual QUuid printedGuid() const = 0;
    virtual TransferModeType printedKind() const = 0;
};
