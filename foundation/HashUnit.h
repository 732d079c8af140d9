#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>

using TSha1Digest = std::array<uint8_t, 20>;

// SHA-1 digests and random alphanumeric texts from the system's cryptographic random source.
namespace HashUnit {

// A null buffer or a length of 0 or less gives the digest of the empty message.
TSha1Digest sha1(const void* buffer, qint64 length);
TSha1Digest sha1OfString(const QByteArray& text);
// 40 lower-case hexadecimal digits.
QByteArray sha1ToHex(const TSha1Digest& digest);

// '' when count is 0 or less.
QByteArray randomBytes(qsizetype count);
// count characters of 0-9, A-Z, a-z, each equally likely.
QByteArray randomAlnum(qsizetype count);
// Between nominal - nominal/4 and nominal + nominal/4 characters; nominal is at least 8.
QByteArray randomAlnumOfLength(int nominal);
bool containsFilteredWord(const QByteArray& text);
QByteArray randomAlnumFiltered(int nominal);

namespace detail {
// Maps random bytes to alphabet characters, skipping the bytes that would favour the first characters;
// stops after count characters.
QByteArray alnumFromBytes(const QByteArray& bytes, qsizetype count);
} // namespace detail

} // namespace HashUnit
