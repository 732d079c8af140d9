/*
 * Keeps named values as text lines and derives a print's document number from them or from the
 * form counter.
 */
#include "store/PrintOrderUnit.h"

namespace {
const QString DocumentNumberValue = QStringLiteral("handover.documentnumber");
}

QString TValuesSampler::value(const QString& name) const
{
    // The "=" is part of the prefix, so a search for "no" does not stop at "note=1".
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : values)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

void TValuesSampler::setValue(const QString& name, const QString& value)
{
    const QString prefix = name + QLatin1Char('=');
    for (QString& line : values) {
        if (line.startsWith(prefix)) {
            line = prefix + value;
            return;
        }
    }
    values.append(prefix + value);
}

void TValuesSampler::getDocumentNumber(const TValuesSampler* sampler, QString& text)
{
    text.clear();
    if (!sampler)
        return;
    // 42 gives "0042" and 12345 stays "12345"; 0 or below falls back to the named value.
    if (sampler->formSeqNo > 0)
        text = QStringLiteral("%1").arg(sampler->formSeqNo, 4, 10, QLatin1Char('0'));
    else
        text = sampler->value(DocumentNumberValue);
}

QString TPrintOrder::documentNumber() const
{
    QString text;
    TValuesSampler::getDocumentNumber(sampler.get(), text);
    return text;
}
