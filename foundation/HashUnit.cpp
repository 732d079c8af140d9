/*
 * Computes SHA-1 digests and makes random alphanumeric texts. The texts are built in layers:
 * randomBytes draws from the system source, alnumFromBytes turns bytes into characters, and
 * randomAlnum repeats both until the text is full. randomAlnumOfLength varies the length around a
 * nominal one, and randomAlnumFiltered draws whole texts until one contains no filtered word.
 */
#include "foundation/HashUnit.h"

#include "foundation/BasicsUnit.h"

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <cstring>
#include <vector>

namespace HashUnit {

namespace {

constexpr char Alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int AlphabetSize = sizeof(Alphabet) - 1;
static_assert(AlphabetSize == 62);
// The largest multiple of the alphabet size that a byte can reach; bytes from here on are drawn again.
constexpr int AcceptedBytes = 256 / AlphabetSize * AlphabetSize;

// Words with letters must be in lower case and free of 0 and 1, or they could not match the
// converted text; words of digits alone are sought in the original.
constexpr const char* FilteredWords[] = {
    "idiot", "puke",  "stupid", "fool",  "mad",   "ill",  "bad",    "mal",   "sex",   "porn",  "eroti", "dick",
    "peni",  "pene",  "fuck",   "suck",  "puss",  "gay",  "lesb",   "bitch", "whore", "hustl", "puta",  "pedo",
    "kid",   "child", "shit",   "ass",   "culo",  "bomb", "kill",   "shoot", "shot",  "die",   "tot",   "tod",
    "dead",  "death", "god",    "bibel", "bibl",  "jesu", "christ", "allah", "koran", "quran", "coran", "moham",
    "muham", "maho",  "islam",  "musli", "mosle", "13",   "666",    "evil"};
static_assert(std::size(FilteredWords) == 56);

bool isNumber(const char* word)
{
    for (; *word; ++word)
        if (*word < '0' || *word > '9')
            return false;
    return true;
}

} // namespace

TSha1Digest sha1(const void* buffer, qint64 length)
{
    const QByteArrayView input =
        buffer && length > 0 ? QByteArrayView(static_cast<const char*>(buffer), length) : QByteArrayView();
    const QByteArray hash = QCryptographicHash::hash(input, QCryptographicHash::Sha1);
    TSha1Digest digest{};
    std::memcpy(digest.data(), hash.constData(), digest.size());
    return digest;
}

TSha1Digest sha1OfString(const QByteArray& text)
{
    return sha1(text.constData(), text.size());
}

QByteArray sha1ToHex(const TSha1Digest& digest)
{
    // fromRawData only refers to the digest's bytes; toHex makes a text of its own, so the result
    // may outlive the digest.
    return QByteArray::fromRawData(reinterpret_cast<const char*>(digest.data()), digest.size()).toHex();
}

QByteArray randomBytes(qsizetype count)
{
    if (count <= 0)
        return {};
    // Rounded up to whole words: 5 bytes take 2 words, and the last 3 of their 8 bytes go unused.
    std::vector<quint32> words(static_cast<size_t>((count + 3) / 4));
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    QByteArray bytes(count, Qt::Uninitialized);
    std::memcpy(bytes.data(), words.data(), static_cast<size_t>(count));
    return bytes;
}

QByteArray detail::alnumFromBytes(const QByteArray& bytes, qsizetype count)
{
    QByteArray text;
    for (const char c : bytes) {
        if (text.size() >= count)
            break;
        // AcceptedBytes is 256 / 62 * 62 = 248, so each character stands for exactly four byte
        // values. Without the limit, 248 to 255 would give "0" to "7" a fifth.
        const uint8_t b = static_cast<uint8_t>(c);
        if (b < AcceptedBytes)
            text.append(Alphabet[b % AlphabetSize]);
    }
    return text;
}

QByteArray randomAlnum(qsizetype count)
{
    QByteArray text;
    while (text.size() < count) {
        // For 100 missing characters this draws 100 + 6 + 4 = 110 bytes; if too many are skipped,
        // the loop draws for the rest.
        const qsizetype missing = count - text.size();
        // A few bytes more than needed, so one draw nearly always suffices.
        text += detail::alnumFromBytes(randomBytes(missing + missing / 16 + 4), missing);
    }
    return text;
}

QByteArray randomAlnumOfLength(int nominal)
{
    if (nominal < 8)
        nominal = 8;
    const int q = nominal / 4;
    // bounded excludes its limit, hence the + 1: a nominal 10 has q = 2 and gives 8 + 0 to 4, so 8
    // to 12 characters.
    return randomAlnum(nominal - q + QRandomGenerator::global()->bounded(2 * q + 1));
}

bool containsFilteredWord(const QByteArray& text)
{
    // Digits that look like letters are read as such, so "B0mb" is caught as "bomb". Numbers need
    // the unchanged text, where "13" has not become "l3".
    QByteArray readable = BasicsUnit::lowerCaseFast(text);
    readable.replace('0', 'o');
    readable.replace('1', 'l');
    for (const char* word : FilteredWords) {
        if ((isNumber(word) ? text : readable).contains(word))
            return true;
    }
    return false;
}

QByteArray randomAlnumFiltered(int nominal)
{
    QByteArray text;
    do
        text = randomAlnumOfLength(nominal);
    while (containsFilteredWord(text));
    return text;
}

} // namespace HashUnit
