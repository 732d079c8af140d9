#pragma once

#include "foundation/LngUnit.h"
#include "store/MandantUnit.h"
#include "store/UserAuthUnit.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ScopedLanguage.h"
#include "views/PictureHelpersUnit.h"

#include <QProcess>
#include <QStandardPaths>
#include <optional>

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
        m_language.emplace(langGerman, langEnglish);
        ASSERT_TRUE(m_language->loaded());
    }
    void TearDown() override
    {
        MandantUnit::dataRoot() = m_oldRoot;
        UserAuthUnit::CurrentUserAuth().setAll(UaNo);
        MainStoreFixture::TearDown();
    }
    QString m_oldRoot;
    std::optional<ScopedLanguage> m_language;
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

// What converting a picture to the plan's JPEG wrote while it went in one go: the picture on white, then the
// JPEG of quality 95.
inline QByteArray jpegAsConvertedInOneGo(const QString& file)
{
    QImage plain;
    if (!PictureHelpersUnit::bgraToBitmap(PictureHelpersUnit::loadBGRABitmap(file), plain))
        return {};
    return ContentFrameUnit::bitmapToJpegStream(plain, 0);
}

} // namespace morvek::test

#include <ostream>
// Readable paths in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
