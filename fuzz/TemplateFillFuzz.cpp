// The bytes before the first zero are a record value, those after it a template. Whatever the value holds, it
// must reach the filled text escaped: a template without "<b>" never gains one.
#include "fuzz/FuzzSupport.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    morvek::fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = morvek::fuzz::bytes(data, size);
    const qsizetype zero = input.indexOf('\0');
    const QString value = QStringLiteral("<b>") + QString::fromUtf8(zero < 0 ? QByteArray() : input.left(zero));
    QString templateText = QString::fromUtf8(zero < 0 ? input : input.mid(zero + 1));
    TValuesSampler sampler;
    sampler.sampleMode = true;
    sampler.doorsAsHtml = true;
    for (const char* name : {"person.name", "person.dept", "item.name", "handover.remark", "handover.documentnumber"})
        sampler.values.append(QString::fromLatin1(name) + QLatin1Char('=') + value);
    OutputQuittungUnit::convertOldPlaceholders(templateText);
    QString filled;
    int errorLine = 0;
    int placeholderLine = 0;
    QString badName;
    OutputQuittungUnit::fillTemplate(filled, templateText, &sampler, errorLine, placeholderLine, badName);
    if (!templateText.contains(QLatin1String("<b>"), Qt::CaseInsensitive) &&
        filled.contains(QLatin1String("<b>"), Qt::CaseInsensitive))
        std::abort();
    return 0;
}
