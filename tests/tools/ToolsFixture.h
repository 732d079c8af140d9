#pragma once

#include "foundation/LngUnit.h"
#include "foundation/PgmSetUnit.h"
#include "store/ListFieldsUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/ScopedLanguage.h"

#include <optional>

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
