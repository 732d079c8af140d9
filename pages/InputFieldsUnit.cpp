/*
 * A list enters the function-local static registry when constructed and leaves it when destroyed;
 * its items are reset one by one because clear() promises no order.
 */
#include "pages/InputFieldsUnit.h"

namespace {
QList<TFieldList*>& registry()
{
    static QList<TFieldList*> lists;
    return lists;
}
} // namespace

TFieldList::TFieldList(uint8_t recordClass, QWidget* parentControl)
    : m_recordClass(recordClass), m_parent(parentControl)
{
    registry().append(this);
}

TFieldList::~TFieldList()
{
    registry().removeOne(this);
    for (auto& item : m_items)
        item.reset();
    m_items.clear();
}

namespace InputFieldsUnit {
const QList<TFieldList*>& allFieldLists()
{
    return registry();
}
} // namespace InputFieldsUnit
