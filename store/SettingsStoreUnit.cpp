/*
 * Keeps name=value settings as lines of encoded bytes and hands them out as text, encoding and
 * decoding with the list's code page at each access. A file store fills its lines from disk and
 * records in its state how the read went; setting a value changes memory alone. The four stores
 * live in one object, built on first use and replaceable as a whole.
 */
#include "store/SettingsStoreUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/ParamsUnit.h"

#include <QRegularExpression>

QString TSettingsStore::value(const QString& name) const
{
    if (name.isEmpty())
        return {};
    const int cp = values.codePage();
    return BasicsUnit::decodeBytes(values.getValue(BasicsUnit::encodeText(name, cp)), cp);
}

bool TSettingsStore::setValue(const QString& name, const QString& value)
{
    if (name.isEmpty())
        return false;
    bool nameOk = true;
    bool valueOk = true;
    BasicsUnit::encodeText(name, values.codePage(), &nameOk);
    BasicsUnit::encodeText(value, values.codePage(), &valueOk);
    // The two encodings above only test for loss. The lines are recoded while the old code page
    // still applies and the switch comes last; the other way round, old bytes would be read as
    // UTF-8.
    if ((!nameOk || !valueOk) && BasicsUnit::effectiveCodePage(values.codePage()) != CP_UTF8) {
        for (int i = 0; i < values.count(); ++i)
            values[i] = values.text(i).toUtf8();
        values.setCodePage(CP_UTF8);
    }
    const int cp = values.codePage();
    return values.setValueX(BasicsUnit::encodeText(name, cp), BasicsUnit::encodeText(value, cp));
}

void TSettingsStore::setText(const QString& text)
{
    values.clear();
    values.setCodePage(CP_UTF8);
    if (text.isEmpty())
        return;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // "a=1\r\nb=2\r\n" splits into three parts; the empty last one is dropped and two lines
    // remain, while an empty line in the middle is kept.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (i + 1 < lines.size() || !lines[i].isEmpty()) // a final line end starts no further line
            values.add(lines[i].toUtf8());
}

QString TSettingsStore::text() const
{
    QString out;
    for (int i = 0; i < values.count(); ++i)
        out += values.text(i) + QStringLiteral("\r\n");
    return out;
}

TStandardResult TIniFileStore::loadFromFile(const QString& name)
{
    if (!name.isEmpty())
        fileName = name;
    if (fileName.isEmpty())
        return rParametersErr;
    loadTime = ParamsUnit::secondsSinceMidnight();
    TQStringList lines;
    const TStandardResult result = SLUnit::loadFileToStringlist(fileName, &lines, true, true, CP_ACP);
    if (result == rOk) {
        state = Loaded;
        values = std::move(lines);
    } else {
        // After a failure other than a missing file the values read before stay, so state tells
        // whether they are fresh.
        state = result == rFileNotFound ? FileMissing : LoadFailed;
        // A file that is gone holds no settings; the values of the file read before must not stand for it.
        if (result == rFileNotFound)
            values = TQStringList();
    }
    return result;
}

namespace SettingsStoreUnit {

namespace {
struct Stores
{
    TIniFileStore data;
    TIniFileStore program;
    TRegistryIniStore machine;
    TRegistryIniStore user;
};

std::unique_ptr<Stores>& stores()
{
    static std::unique_ptr<Stores> s = std::make_unique<Stores>();
    return s;
}
} // namespace

TIniFileStore& dataIniStore()
{
    return stores()->data;
}
TIniFileStore& programIniStore()
{
    return stores()->program;
}
TRegistryIniStore& machineRegistryStore()
{
    return stores()->machine;
}
TRegistryIniStore& userRegistryStore()
{
    return stores()->user;
}

// References handed out earlier dangle after this call; callers must fetch the stores again.
void resetStores()
{
    stores() = std::make_unique<Stores>();
}

} // namespace SettingsStoreUnit
