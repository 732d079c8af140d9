#include "store/CryUnit.h"

#include <numeric>
#include <vector>

namespace {

constexpr uint32_t DefaultFirstSeed = 0x6D3A91C5u;
constexpr uint32_t DefaultSecondSeed = 0x2F08B47Eu;
// Stands in for a first seed of 0.
constexpr uint32_t ZeroFirstSeed = 0x51C7E2A9u;

CryUnit::TSeeds g_logSeeds{DefaultFirstSeed, DefaultSecondSeed};

uint32_t mix32(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

uint8_t byteOf(uint32_t v, int i)
{
    return static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

TCrypt::TCrypt() = default;

bool TCrypt::setKey(const QByteArray& key)
{
    m_prepared = false;
    m_key = key;
    if (key.size() < MinKeyLength)
        return false;
    int sum = 0;
    for (char b : key)
        sum += static_cast<uint8_t>(b);
    m_keySum = static_cast<uint8_t>(sum);

    m_work = std::make_unique<TTempArray>();
    const bool built = buildColumnZero(*m_work) && buildRotatedColumns(*m_work);
    if (built) {
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) {
                const uint8_t e = static_cast<uint8_t>(m_work->at(r, c));
                m_encipher[r][c] = e;
                m_decipher[e][c] = static_cast<uint8_t>(r);
            }
    }
    m_work.reset();
    m_prepared = built;
    return built;
}

// Column 0 is a permutation found by a walk: each attempt adds (n - pos) * d plus the key bytes from pos to the
// end, then moves pos on; a value already placed makes d grow by one and the walk go on.
//
// Why the search for one row is bounded: within a row the placed values do not change, and an attempt maps the
// state (x, d, pos) to (x + step(d, pos), d + 1, pos + 1), all modulo 256, 256 and n. That map is a bijection
// on a finite set of 256 * 256 * n states, so the states it passes through form a pure cycle no longer than
// that set. When that many attempts in a row have all hit placed values, the walk is back at a state it has
// been in and will repeat the same failures forever; the key cannot build its table.
bool TCrypt::buildColumnZero(TTempArray& work) const
{
    const int n = static_cast<int>(m_key.size());
    std::vector<int> tailSum(n + 1, 0); // tailSum[p] = key[p] + ... + key[n - 1]
    for (int j = n - 1; j >= 0; --j)
        tailSum[j] = tailSum[j + 1] + static_cast<uint8_t>(m_key[j]);
    const qint64 attemptsPerRowBound = qint64(256) * 256 * n;

    std::array<bool, 256> placed{};
    int x = 0;
    int d = 11;
    int pos = 0;
    for (int r = 0; r < 256; ++r) {
        qint64 attempts = 0;
        for (;;) {
            x = (x + (n - pos) * d + tailSum[pos]) & 0xFF;
            pos = (pos + 1) % n;
            if (!placed[x])
                break;
            d = (d + 1) & 0xFF;
            if (++attempts >= attemptsPerRowBound)
                return false;
        }
        placed[x] = true;
        work.at(r, 0) = static_cast<uint16_t>(x);
    }
    return true;
}

// Each step hands one of the rotations 1 to 255 of column 0 to a still empty column chosen through the key.
//
// Why the choice for one step is bounded: within a step the candidate column depends only on cnt through
// key[(i + 37 + cnt) mod n] + cnt taken modulo 255, which repeats with a period of lcm(n, 255). When that many
// consecutive candidates were all taken, every later candidate repeats one of them; the key cannot build.
bool TCrypt::buildRotatedColumns(TTempArray& work) const
{
    const int n = static_cast<int>(m_key.size());
    const qint64 candidatesPerStepBound = std::lcm(qint64(n), qint64(255));
    qint64 cnt = 0;
    for (int i = 1; i <= 255; ++i) {
        int col = 0;
        qint64 candidates = 0;
        do {
            if (candidates++ >= candidatesPerStepBound)
                return false;
            ++cnt;
            col = static_cast<int>((static_cast<uint8_t>(m_key[(i + 37 + cnt) % n]) + cnt + m_keySum) % 255) + 1;
        } while (work.at(0, col) != TTempArray::Empty);
        for (int r = 0; r < 256; ++r)
            work.at(r, col) = work.at((r + i) & 0xFF, 0);
    }
    return true;
}

void TCrypt::encipherBytes(char* buffer, int length) const
{
    if (!buffer || length < 1)
        return;
    auto* b = reinterpret_cast<uint8_t*>(buffer);
    b[0] = m_encipher[b[0]][m_keySum];
    if (length == 1)
        return;
    for (int i = 1; i < length; ++i)
        b[i] = m_encipher[b[i]][b[i - 1]];
    b[length - 1] = m_encipher[b[length - 1]][m_keySum ^ 0x55];
    for (int i = length - 2; i >= 0; --i)
        b[i] = m_encipher[b[i]][b[i + 1]];
}

void TCrypt::decipherBytes(char* buffer, int length) const
{
    if (!buffer || length < 1)
        return;
    auto* b = reinterpret_cast<uint8_t*>(buffer);
    if (length == 1) {
        b[0] = m_decipher[b[0]][m_keySum];
        return;
    }
    for (int i = 0; i <= length - 2; ++i)
        b[i] = m_decipher[b[i]][b[i + 1]];
    b[length - 1] = m_decipher[b[length - 1]][m_keySum ^ 0x55];
    for (int i = length - 1; i >= 1; --i)
        b[i] = m_decipher[b[i]][b[i - 1]];
    b[0] = m_decipher[b[0]][m_keySum];
}

QByteArray TCustomerCry::deriveKey(uint32_t firstSeed, uint32_t secondSeed)
{
    if (firstSeed == 0)
        firstSeed = ZeroFirstSeed;
    if (secondSeed == 0 || secondSeed == firstSeed) {
        secondSeed = mix32(firstSeed ^ 0xA5A5A5A5u);
        if (secondSeed == 0 || secondSeed == firstSeed)
            secondSeed = firstSeed ^ 0x00FF00FFu;
    }
    const int length = 89 + (byteOf(firstSeed, 1) + byteOf(secondSeed, 2)) % 511;
    QByteArray key(length, '\0');
    for (int j = 0; j < length; ++j) {
        const uint32_t v = mix32(firstSeed + static_cast<uint32_t>(j) * 0x9E3779B9u) ^
                           mix32(secondSeed ^ (static_cast<uint32_t>(j) << 8 | byteOf(firstSeed, j % 4)));
        key[j] = static_cast<char>(byteOf(v, j % 4) ^ byteOf(secondSeed, (j / 4) % 4));
    }
    return key;
}

bool TCustomerCry::setSeeds(uint32_t firstSeed, uint32_t secondSeed)
{
    if (m_keyReady && firstSeed == m_firstSeed && secondSeed == m_secondSeed)
        return true;
    m_firstSeed = firstSeed;
    m_secondSeed = secondSeed;
    m_keyReady = setKey(deriveKey(firstSeed, secondSeed));
    return m_keyReady;
}

bool TCustomerCry::encipher(QByteArray& text) const
{
    if (!m_keyReady)
        return false;
    encipherBytes(text.data(), static_cast<int>(text.size()));
    return true;
}

bool TCustomerCry::decipher(QByteArray& text) const
{
    if (!m_keyReady)
        return false;
    decipherBytes(text.data(), static_cast<int>(text.size()));
    return true;
}

namespace CryUnit {

TSeeds logSeeds()
{
    return g_logSeeds;
}
void setLogSeeds(TSeeds seeds)
{
    g_logSeeds = seeds;
}
TSeeds defaultLogSeeds()
{
    return {DefaultFirstSeed, DefaultSecondSeed};
}

} // namespace CryUnit
