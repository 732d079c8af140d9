/*
 * Proves that a field list enters itself in the program-wide register when it is built, leaves it
 * when it is destroyed, and frees the items added to it.
 */
#include "pages/InputFieldsUnit.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {
struct Counted : TObject
{
    explicit Counted(int& freed) : m_freed(freed) {}
    ~Counted() override { ++m_freed; }
    int& m_freed;
};
} // namespace

TEST(FieldList, RegistersWhileItLivesAndFreesItsItems)
{
    QWidget panel;
    // Sizes are compared with this starting count, so lists registered before the test do not
    // disturb it.
    const qsizetype before = InputFieldsUnit::allFieldLists().size();
    int freed = 0;
    auto a = std::make_unique<TFieldList>(2, &panel);
    {
        TFieldList b(5, &panel);
        b.add(std::make_unique<Counted>(freed));
        b.add(std::make_unique<Counted>(freed));
        EXPECT_EQ(InputFieldsUnit::allFieldLists().size(), before + 2);
    }
    EXPECT_EQ(freed, 2);
    ASSERT_EQ(InputFieldsUnit::allFieldLists().size(), before + 1);
    EXPECT_EQ(InputFieldsUnit::allFieldLists().last(), a.get());
    EXPECT_EQ(a->recordClass(), 2);
    EXPECT_EQ(a->parentControl(), &panel);
    a.reset();
    EXPECT_EQ(InputFieldsUnit::allFieldLists().size(), before);
}
