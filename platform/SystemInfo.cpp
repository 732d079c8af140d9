/*
 * Answers questions about the user, the machine and the language from the system, and turns stored
 * paths into ones with "/". The functions share no state and ask the system anew at each call.
 */
#include "platform/SystemInfo.h"

#include <QLocale>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

QString userName()
{
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it names no limit; 16384 bytes are used then.
    std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 16384);
    struct passwd pw
    {
    };
    struct passwd* result = nullptr;
    // An unknown user is no error to getpwuid_r: it returns 0 and leaves result null. The name
    // points into buf, so it is copied before returning.
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !result->pw_name)
        return {};
    return QString::fromLocal8Bit(result->pw_name);
}

QString computerName()
{
    char buf[256] = {};
    // One byte less than the buffer, so that the last zero stays even when a long name is cut.
    if (::gethostname(buf, sizeof(buf) - 1) != 0)
        return {};
    return QString::fromLocal8Bit(buf);
}

int userDefaultLangId()
{
    struct Entry
    {
        QLocale::Language language;
        int primary;
    };
    static constexpr Entry primaries[] = {
        {QLocale::Chinese, 4},    {QLocale::Czech, 5},
        {QLocale::Danish, 6},     {QLocale::German, 7},
        {QLocale::Greek, 8},      {QLocale::English, 9},
        {QLocale::Spanish, 10},   {QLocale::Finnish, 11},
        {QLocale::French, 12},    {QLocale::Hungarian, 14},
        {QLocale::Italian, 16},   {QLocale::Japanese, 17},
        {QLocale::Dutch, 19},     {QLocale::NorwegianBokmal, 20},
        {QLocale::Polish, 21},    {QLocale::Portuguese, 22},
        {QLocale::Russian, 25},   {QLocale::Albanian, 28},
        {QLocale::Swedish, 29},   {QLocale::Turkish, 31},
        {QLocale::Afrikaans, 54},
    };
    const QLocale locale = QLocale::system();
    int primary = 0;
    for (const Entry& e : primaries)
        if (e.language == locale.language())
            primary = e.primary;
    if (primary == 0)
        return 0;
    // Sub-language 1 stands unless the territory chooses another: German gives 7 + 1024 = 1031,
    // British English 9 + 2048 = 2057. Portuguese takes 1 only for Brazil (1046), else 2 (2070).
    int sub = 1;
    if (primary == 9) {
        switch (locale.territory()) {
        case QLocale::UnitedKingdom:
            sub = 2;
            break;
        case QLocale::Australia:
            sub = 3;
            break;
        case QLocale::Canada:
            sub = 4;
            break;
        default:
            sub = 1;
        }
    } else if (primary == 22) {
        sub = locale.territory() == QLocale::Brazil ? 1 : 2;
    }
    return primary | (sub << 10);
}

QString toNativePath(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

} // namespace platform
