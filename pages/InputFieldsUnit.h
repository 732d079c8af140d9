#pragma once

#include "foundation/OwnedObjectUnit.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

// The input fields of one record page: the record class and the editor panel they stand on. Every field list
// in existence is registered program-wide, so code that must reach all pages' fields can walk them. The pages
// of this program read and write their controls themselves, so the lists stay empty.
class TFieldList
{
public:
    TFieldList(uint8_t recordClass, QWidget* parentControl);
    ~TFieldList();
    TFieldList(const TFieldList&) = delete;
    TFieldList& operator=(const TFieldList&) = delete;

    // Takes ownership; items are freed in index order with the list.
    void add(std::unique_ptr<TObject> item) { m_items.push_back(std::move(item)); }
    int count() const { return static_cast<int>(m_items.size()); }
    uint8_t recordClass() const { return m_recordClass; }
    QWidget* parentControl() const { return m_parent.data(); }

private:
    std::vector<std::unique_ptr<TObject>> m_items;
    uint8_t m_recordClass;
    QPointer<QWidget> m_parent;
};

namespace InputFieldsUnit {
// Every field list that exists, in creation order.
const QList<TFieldList*>& allFieldLists();
} // namespace InputFieldsUnit
