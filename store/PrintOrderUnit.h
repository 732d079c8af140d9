#pragma once

#include "foundation/OwnedObjectUnit.h"
#include "foundation/TypesUnit.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstdint>
#include <memory>

// The values a print template may ask for, as "name=value" lines, and the print's running form number.
class TValuesSampler : public TObject
{
public:
    QString value(const QString& name) const;
    void setValue(const QString& name, const QString& value);

    // The document number of a print: the running form number with at least four digits when above 0, else
    // the value "handover.documentnumber"; empty without a sampler.
    static void getDocumentNumber(const TValuesSampler* sampler, QString& text);

    int64_t formSeqNo = 0;
    QStringList values;
};

// One print or export job as the transfer model hands it over and reads it back.
class TPrintOrder : public TObject
{
public:
    TPrintOrder() : sampler(std::make_unique<TValuesSampler>()) {}

    // The document number of the print (TValuesSampler::getDocumentNumber of its sampler).
    QString documentNumber() const;

    TransferModeType transferMode = tmNone;
    bool exporting = false;
    // When the print was made; its date is what a PDF link records.
    QDateTime printDateTime;
    std::unique_ptr<TValuesSampler> sampler;
    // The PDF the order produced; null when none was made.
    QUuid pdfGuid;
};
