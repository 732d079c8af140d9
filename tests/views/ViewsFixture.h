#pragma once

#include "foundation/LngUnit.h"
#include "store/MandantUnit.h"
#include "store/UserAuthUnit.h"
#include "tests/store/StoreTestSupport.h"

#include <QProcess>
#include <QStandardPaths>

namespace morvek::test {

// The main store in a temporary data root, so the client's "Images" folder lies inside the test's folder.
class ViewsFixture : public MainStoreFixture
{
protected:
    void SetUp() override
    {
        MainStoreFixture::SetUp();
        m_oldRoot = MandantUnit::dataRoot();
        MandantUnit::dataRoot() = folder() + QLatin1Char('/');
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
        // The shipped language file, so texts by number are there; German as the windows' design language.
        ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")), nullptr);
        LngEnv()->setLanguage(langGerman, langEnglish);
    }
    void TearDown() override
    {
        MandantUnit::dataRoot() = m_oldRoot;
        UserAuthUnit::CurrentUserAuth().setAll(UaNo);
        MainStoreFixture::TearDown();
    }
    QString m_oldRoot;
};

// ImageMagick's convert, for making picture files of other types; empty when it is not installed.
inline QString magick()
{
    return QStandardPaths::findExecutable(QStringLiteral("convert"));
}

inline bool runMagick(const QStringList& args)
{
    return QProcess::execute(magick(), args) == 0;
}

} // namespace morvek::test

#include <ostream>
// Readable paths in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
