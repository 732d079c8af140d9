#pragma once

#include "foundation/LngUnit.h"
#include "tests/pages/PagesTestSupport.h"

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
        ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")), nullptr);
        LngEnv()->setLanguage(langGerman, langEnglish);
    }
};

} // namespace morvek::test
