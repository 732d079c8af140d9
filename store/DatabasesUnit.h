#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TAccessProtection;
class TItemsLock;
class TVelmoDatabaseBasis;
class TQStringList;
class TWStringList;

// One table of a database, as the data-access interface lists it.
class TEnumDB
{
public:
    QString name;
    QString id;
    QString guid;
    void* table = nullptr; // the implementation's own table object, not owned
};

// One record of a database addressed through the data-access interface.
class TDatasetBasis
{
public:
    TDatasetBasis(TVelmoDatabaseBasis* database, int64_t number) : m_database(database), m_number(number) {}
    virtual ~TDatasetBasis() = default;
    virtual void getValue(QByteArray& value, const QByteArray& field);
    virtual void setValue(const QByteArray& field, const QByteArray& value);
    virtual bool locate();

    TVelmoDatabaseBasis* database() const { return m_database; }
    const QString& idText() const { return m_idText; }
    void setIdText(const QString& id) { m_idText = id; }
    const QString& tableId() const { return m_tableId; }
    void setTableId(const QString& id) { m_tableId = id; }
    int64_t number() const { return m_number; }

protected:
    TVelmoDatabaseBasis* m_database;
    QString m_tableId;
    QString m_idText;
    int64_t m_number;
};

// A database of tables of records with settings. The record store descends from it without using it; the
// XML data file of the exchange subsystem implements it.
class TVelmoDatabaseBasis
{
public:
    TVelmoDatabaseBasis();
    virtual ~TVelmoDatabaseBasis();
    TVelmoDatabaseBasis(const TVelmoDatabaseBasis&) = delete;
    TVelmoDatabaseBasis& operator=(const TVelmoDatabaseBasis&) = delete;

    virtual void getDatabaseId(QString& id);
    virtual bool isDatabase(const QString& id);
    virtual void getTitle(QString& title);
    virtual std::unique_ptr<TDatasetBasis> newDataset(int64_t number);
    virtual void listTables();
    // The list is made when missing and appended to, one line per record with the implementation's own record
    // object; kind tells the implementation's entry kind (0 here). Record ids are texts ("ds12").
    virtual void listRecords(const QString& tableId, bool filtered, std::unique_ptr<TWStringList>& list, uint8_t& kind);
    virtual void listFieldNames(const QString& tableId, const QString& recordId, bool sampled,
                                std::unique_ptr<TWStringList>& list);
    virtual void readSetting(QByteArray& value, const QByteArray& name);
    virtual void writeSetting(const QByteArray& name, const QByteArray& value);
    virtual int64_t getHighestNumber();
    virtual bool save();

    const std::vector<std::unique_ptr<TEnumDB>>* tables() const { return m_tables.get(); }

protected:
    TAccessProtection* m_accessProtection = nullptr;
    QString m_path;
    std::unique_ptr<TItemsLock> m_itemLocks;
    std::unique_ptr<std::vector<std::unique_ptr<TEnumDB>>> m_tables;
};
