#pragma once

#include <QString>
#include <QUuid>

// GUID texts are 38 characters: "{" + 8-4-4-4-12 hexadecimal digits + "}".
namespace GuidUnit {

// The null GUID when the platform cannot make one.
void newGuid(QUuid& guid);
// Empty for the null GUID; else the braced form in upper-case hexadecimal.
void guidToText(QString& text, const QUuid& guid);
QString guidToText(const QUuid& guid);
// The null GUID unless the text is exactly the braced 38-character form (either case of hex digits).
void textToGuid(QUuid& guid, const QString& text);
QUuid textToGuid(const QString& text);

} // namespace GuidUnit
