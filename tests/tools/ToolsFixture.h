#pragma once

#include "foundation/LngUnit.h"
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

} // namespace morvek::test
