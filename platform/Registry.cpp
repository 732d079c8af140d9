/*
 * Keeps registry keys as groups of an ini file, one file for each root. A key has to be opened
 * first: open turns the key path into a group, enters it and keeps the settings object, and reads
 * and writes then name values inside that group. Each write or removal is synced at once, so its
 * answer already covers the store. The folder of the machine's root is shared by all Registry
 * objects and is looked up at each open.
 */
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

namespace {
QString g_commonFolder;

// QSettings separates groups by "/", so "\Software\Velmo\Morvek" becomes "Software/Velmo/Morvek".
// A path of nothing but separators becomes empty, which open refuses.
QString groupOf(const QString& keyPath)
{
    QString g = keyPath;
    g.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (g.startsWith(QLatin1Char('/')))
        g.remove(0, 1);
    while (g.endsWith(QLatin1Char('/')))
        g.chop(1);
    return g;
}
} // namespace

void setCommonRegistryFolder(const QString& folder)
{
    g_commonFolder = folder;
}

QString registryFile(RegistryRoot root)
{
    QString folder;
    if (root == RegistryRoot::CurrentUser) {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (!config.isEmpty())
            folder = config + QStringLiteral("/Morvek");
    } else {
        folder = g_commonFolder;
    }
    // An empty name tells open that this root is unavailable.
    if (folder.isEmpty())
        return {};
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("Registry.ini");
}

Registry::Registry(RegistryRoot root) : m_root(root) {}

Registry::~Registry() = default;

bool Registry::open(const QString& keyPath, bool forWriting, bool canCreate)
{
    // Closed first, so that a failed open leaves no key open instead of the previous one.
    closeKey();
    const QString group = groupOf(keyPath);
    const QString file = registryFile(m_root);
    if (group.isEmpty() || file.isEmpty())
        return false;
    if (!forWriting && !QFileInfo::exists(file))
        return false;
    auto settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    if (settings->status() != QSettings::NoError)
        return false;
    settings->beginGroup(group);
    // A key exists only through what it holds, values or subkeys. One opened with canCreate and
    // never written to is therefore still missing at the next open.
    const bool exists = !settings->childKeys().isEmpty() || !settings->childGroups().isEmpty();
    if (!exists && !(forWriting && canCreate))
        return false;
    if (forWriting && !QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    // Kept only after every check has passed: a non-null m_settings means the group is entered.
    m_settings = std::move(settings);
    m_writable = forWriting;
    return true;
}

bool Registry::openKey(const QString& keyPath, bool canCreate)
{
    return open(keyPath, true, canCreate);
}

bool Registry::openKeyReadOnly(const QString& keyPath)
{
    return open(keyPath, false, false);
}

void Registry::closeKey()
{
    m_settings.reset();
    m_writable = false;
}

// Value names compare without regard to case, as in the registry.
static QString storedName(const QSettings& settings, const QString& name)
{
    // childKeys lists only the values directly in the open group, not those of its subkeys; an
    // empty answer means no match.
    const QStringList keys = settings.childKeys();
    for (const QString& k : keys)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return k;
    return {};
}

RegistryValueKind Registry::valueKind(const QString& name) const
{
    if (!m_settings || name.isEmpty())
        return rvkNone;
    const QString key = storedName(*m_settings, name);
    if (key.isEmpty())
        return rvkNone;
    const QVariant v = m_settings->value(key);
    switch (v.typeId()) {
    case QMetaType::QString:
        return rvkString;
    case QMetaType::QByteArray:
        return rvkBinary;
    case QMetaType::QStringList:
        return rvkMultiString;
    default:
        return rvkOther;
    }
}

QString Registry::readString(const QString& name) const
{
    // No conversion between kinds: a binary or list value reads as an empty string here, the same
    // answer as for a missing one. valueKind tells them apart.
    if (valueKind(name) != rvkString)
        return {};
    return m_settings->value(storedName(*m_settings, name)).toString();
}

QByteArray Registry::readBinaryData(const QString& name) const
{
    if (valueKind(name) != rvkBinary)
        return {};
    return m_settings->value(storedName(*m_settings, name)).toByteArray();
}

bool Registry::write(const QString& name, const QVariant& value)
{
    if (!m_settings || !m_writable || name.isEmpty())
        return false;
    // An existing value keeps its spelling: writing "path" where "Path" is stored changes that
    // entry and adds no second one differing only in case.
    const QString existing = storedName(*m_settings, name);
    m_settings->setValue(existing.isEmpty() ? name : existing, value);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool Registry::deleteValue(const QString& name)
{
    if (!m_settings || !m_writable || name.isEmpty())
        return false;
    const QString existing = storedName(*m_settings, name);
    // Already gone counts as done, and the store is not touched.
    if (existing.isEmpty())
        return true;
    m_settings->remove(existing);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool Registry::writeString(const QString& name, const QString& value)
{
    return write(name, value);
}

bool Registry::writeBinaryData(const QString& name, const QByteArray& value)
{
    return write(name, value);
}

} // namespace platform
