#pragma once

#include <QString>

// Folders where the program puts what only the user's own processes may reach (sockets, one-time secrets):
// a real folder, not a link, owned by this user, that nobody else may enter. Another local user who made
// such a folder first, or made it open to others, must never receive what is meant for this user.
namespace platform {

bool isPrivateFolder(const QString& path);
// Makes the folder with mode 0700 when missing; true when it is then private.
bool makePrivateFolder(const QString& path);
// The user's runtime folder when it is private ("XDG_RUNTIME_DIR"), else a private folder of this user in
// the temporary folder, made when missing; '' when neither is private. Without a trailing "/".
QString privateRuntimeFolder();

} // namespace platform
