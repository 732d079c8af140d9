#pragma once

#include "foundation/LngUnit.h"
#include "foundation/PgmSetUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/RecordClasses.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/ScopedLanguage.h"

#include <initializer_list>
#include <optional>
#include <vector>

namespace morvek::test {

// The keys fixture with the shipped language file in German, as the tool windows show their texts.
class ToolsFixture : public KeysFixture
{
protected:
    void SetUp() override
    {
        KeysFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_language.emplace(langGerman, langEnglish);
        ASSERT_TRUE(m_language->loaded());
    }

    // Active persons of these names added after those the fixture has, and saved; earlier is how many there were.
    // A run over all persons reaches the new ones after the earlier ones.
    std::vector<int64_t> addSavedPersons(std::initializer_list<const char*> names, int& earlier)
    {
        TItemList before;
        db().getActiveIdsOfClass(RecordClass::Person, &before);
        earlier = before.count();
        std::vector<int64_t> persons;
        for (const char* name : names)
            persons.push_back(db().newNamedRecord(RecordClass::Person, name, {}));
        EXPECT_TRUE(db().flushCacheAndSaveDB());
        return persons;
    }

    std::optional<ScopedLanguage> m_language;
};

// The tools fixture reading the field dictionary of the source tree, as the list windows do; the
// dictionary is read afresh after each test, so no test sees another's fields.
class SourceTreeFixture : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_oldBase = PgmSet().baseFolder;
        PgmSet().baseFolder = QStringLiteral(MORVEK_SOURCE_DIR) + QLatin1Char('/');
        ListFieldsUnit::resetDictionary();
    }
    void TearDown() override
    {
        PgmSet().baseFolder = m_oldBase;
        ListFieldsUnit::resetDictionary();
        ToolsFixture::TearDown();
    }

private:
    QString m_oldBase;
};

} // namespace morvek::test
