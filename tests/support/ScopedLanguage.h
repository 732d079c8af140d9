#pragma once

#include "foundation/LngUnit.h"

#include <QString>

namespace morvek::test {

// The program's shipped language file loaded in the given languages for the object's lifetime; afterwards the
// language environment is as it was found, so a later test still sees the design texts when no file was loaded.
class ScopedLanguage
{
public:
    ScopedLanguage(uint8_t langId, uint8_t secondLangId)
        : m_hadFiles(LngEnv()->fileCount() > 0), m_requested(LngEnv()->requestedLanguage()),
          m_second(LngEnv()->secondLanguage())
    {
        m_loaded = LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")) != nullptr;
        LngEnv()->setLanguage(langId, secondLangId);
    }
    ~ScopedLanguage()
    {
        if (m_hadFiles)
            LngEnv()->setLanguage(m_requested, m_second);
        else
            LngEnv()->unloadFiles();
    }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

    bool loaded() const { return m_loaded; }

private:
    bool m_hadFiles;
    uint8_t m_requested;
    uint8_t m_second;
    bool m_loaded = false;
};

} // namespace morvek::test
