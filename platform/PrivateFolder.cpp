/*
 * Decides whether a folder belongs to this user alone, and finds or makes such a folder for the
 * run. Every path privateRuntimeFolder returns has passed the same check, whoever made the folder.
 */
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool isPrivateFolder(const QString& path)
{
    struct stat st
    {
    };
    // lstat looks at a link itself, so a link fails S_ISDIR; 077 covers all group and other bits,
    // so 0750 is refused.
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool makePrivateFolder(const QString& path)
{
    if (path.isEmpty() || (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST))
        return false;
    return isPrivateFolder(path);
}

QString privateRuntimeFolder()
{
    const QString runtime = QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && runtime != QLatin1String(".") && isPrivateFolder(runtime))
        return runtime;
    // Named by the user id, not the name: two accounts can never share it.
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("morvek-runtime-%1").arg(::getuid()));
    return makePrivateFolder(own) ? own : QString();
}

} // namespace platform
