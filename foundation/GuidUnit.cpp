/*
 * Makes GUIDs and converts them to and from text, with the null GUID written as an empty text and
 * any malformed text read as the null GUID.
 */
#include "foundation/GuidUnit.h"

namespace GuidUnit {

void newGuid(QUuid& guid)
{
    guid = QUuid::createUuid();
}

void guidToText(QString& text, const QUuid& guid)
{
    text = guid.isNull() ? QString() : guid.toString(QUuid::WithBraces).toUpper();
}

QString guidToText(const QUuid& guid)
{
    QString text;
    guidToText(text, guid);
    return text;
}

void textToGuid(QUuid& guid, const QString& text)
{
    // Set first, so that each early return leaves the null GUID.
    guid = QUuid();
    // QUuid itself also accepts texts without braces; stored GUIDs always have them.
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}')
        return;
    for (qsizetype i = 1; i < 37; ++i) {
        const QChar c = text.at(i);
        // Counting the brace as 0, the groups of 8, 4, 4 and 4 digits end before these positions.
        const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphen ? c != u'-' : !hex)
            return;
    }
    guid = QUuid::fromString(text);
}

QUuid textToGuid(const QString& text)
{
    QUuid guid;
    textToGuid(guid, text);
    return guid;
}

} // namespace GuidUnit
