#pragma once

#include <QByteArray>
#include <QString>

// Hands a secret to another process of the same user without putting it on a command line, where every
// user of the machine can read it: the payload goes into a private file (0600, in a 0700 folder of the
// per-user runtime folder) named by a random one-time token, and only the token travels.
namespace platform::HandoverToken {

constexpr int DefaultLifetimeMs = 120000;

// The token ('' when no private file could be made). Expired files of earlier handovers are removed.
QString write(const QByteArray& payload, int lifetimeMs = DefaultLifetimeMs);
// The payload of a token, once: the file is removed whether or not it is still valid. False for a malformed
// or unknown token, a file that is not private to this user, or an expired one.
bool take(const QString& token, QByteArray& payload);
// The private folder with a trailing "/"; '' when there is none.
QString folder();

} // namespace platform::HandoverToken
