/*
 * Gives the base classes of the data-access interface their neutral behaviour: reads come back
 * empty, writes are dropped, and locate, isDatabase and save answer false, so a descendant
 * overrides only what it supports. The listing methods create a missing container and add nothing
 * to it. A dataset from newDataset keeps a plain pointer to its database and must not use it once
 * the database is gone.
 */
#include "store/DatabasesUnit.h"

#include "foundation/WideSLUnit.h"
#include "store/ItemLockUnit.h"

void TDatasetBasis::getValue(QByteArray& value, const QByteArray& field)
{
    Q_UNUSED(field);
    value.clear();
}

void TDatasetBasis::setValue(const QByteArray& field, const QByteArray& value)
{
    Q_UNUSED(field);
    Q_UNUSED(value);
}

bool TDatasetBasis::locate()
{
    return false;
}

// Both are defined here because the header only forward-declares TItemsLock, and destroying the
// unique_ptr member needs the complete type.
TVelmoDatabaseBasis::TVelmoDatabaseBasis() = default;
TVelmoDatabaseBasis::~TVelmoDatabaseBasis() = default;

void TVelmoDatabaseBasis::getDatabaseId(QString& id)
{
    id.clear();
}
bool TVelmoDatabaseBasis::isDatabase(const QString& id)
{
    Q_UNUSED(id);
    return false;
}
void TVelmoDatabaseBasis::getTitle(QString& title)
{
    title.clear();
}

std::unique_ptr<TDatasetBasis> TVelmoDatabaseBasis::newDataset(int64_t number)
{
    return std::make_unique<TDatasetBasis>(this, number);
}

void TVelmoDatabaseBasis::listTables()
{
    // Until the first call tables() answers null; a repeated call keeps the existing container and
    // its entries.
    if (!m_tables)
        m_tables = std::make_unique<std::vector<std::unique_ptr<TEnumDB>>>();
}

void TVelmoDatabaseBasis::listRecords(const QString& tableId, bool filtered, std::unique_ptr<TWStringList>& list,
                                      uint8_t& kind)
{
    Q_UNUSED(tableId);
    Q_UNUSED(filtered);
    if (!list)
        list = std::make_unique<TWStringList>();
    kind = 0;
}

void TVelmoDatabaseBasis::listFieldNames(const QString& tableId, const QString& recordId, bool sampled,
                                         std::unique_ptr<TWStringList>& list)
{
    Q_UNUSED(tableId);
    Q_UNUSED(recordId);
    Q_UNUSED(sampled);
    if (!list)
        list = std::make_unique<TWStringList>();
}

void TVelmoDatabaseBasis::readSetting(QByteArray& value, const QByteArray& name)
{
    Q_UNUSED(name);
    value.clear();
}

void TVelmoDatabaseBasis::writeSetting(const QByteArray& name, const QByteArray& value)
{
    Q_UNUSED(name);
    Q_UNUSED(value);
}

int64_t TVelmoDatabaseBasis::getHighestNumber()
{
    return 0;
}
bool TVelmoDatabaseBasis::save()
{
    return false;
}
