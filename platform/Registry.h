#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QSettings;

namespace platform {

// The registry of the original platform, kept as ini files: the user's root in
// <config>/Morvek/Registry.ini, the machine's root in Registry.ini of a common folder that the program sets
// once it knows it. Key paths keep their registry spelling ("\Software\Velmo\Morvek").
enum class RegistryRoot
{
    CurrentUser,
    LocalMachine
};

// Value kinds keep the registry's numbers; only strings and binary values can be written here.
enum RegistryValueKind : int
{
    rvkNone = 0,
    rvkString = 1,
    rvkExpandString = 2,
    rvkBinary = 3,
    rvkMultiString = 7, // what a hand-edited comma list reads as
    rvkOther = 255,     // anything else a hand-edited file may hold
};

// Where the machine's root lives; empty (the start) leaves that root unavailable.
void setCommonRegistryFolder(const QString& folder);
QString registryFile(RegistryRoot root);

class Registry
{
public:
    explicit Registry(RegistryRoot root);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Opening for writing creates the key when canCreate; read-only opens fail for a key holding nothing.
    bool openKey(const QString& keyPath, bool canCreate);
    bool openKeyReadOnly(const QString& keyPath);
    void closeKey();
    bool isOpen() const { return m_settings != nullptr; }

    // rvkNone when the key is not open or the value is missing.
    RegistryValueKind valueKind(const QString& name) const;
    QString readString(const QString& name) const;
    QByteArray readBinaryData(const QString& name) const;
    // False when the key is not open for writing or the store could not be written.
    bool writeString(const QString& name, const QString& value);
    bool writeBinaryData(const QString& name, const QByteArray& value);
    // Removes a value; true when it is gone (also when it was never there), false when the key is not open for
    // writing or the store could not be written.
    bool deleteValue(const QString& name);

private:
    bool open(const QString& keyPath, bool forWriting, bool canCreate);
    bool write(const QString& name, const QVariant& value);

    RegistryRoot m_root;
    std::unique_ptr<QSettings> m_settings;
    bool m_writable = false;
};

} // namespace platform
