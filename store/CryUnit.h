#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>
#include <memory>

// Work table of the set-up: 256 rows of 256 cells; 1024 marks an empty cell.
class TTempArray
{
public:
    static constexpr uint16_t Empty = 1024;
    TTempArray() { m_cells.fill(Empty); }
    uint16_t& at(int row, int col) { return m_cells[static_cast<size_t>(row) * 256 + col]; }

private:
    std::array<uint16_t, 256 * 256> m_cells;
};

// A length-keeping byte substitution over a 256 x 256 table derived from a key, applied in a forward and a
// backward chaining pass so that every output byte depends on every input byte.
class TCrypt
{
public:
    // Keys shorter than this are refused.
    static constexpr int MinKeyLength = 16;

    TCrypt();
    virtual ~TCrypt() = default;
    TCrypt(const TCrypt&) = delete;
    TCrypt& operator=(const TCrypt&) = delete;

    // Builds the tables. False (and not prepared) for a key that is too short or whose tables cannot be built;
    // the build always ends, whatever the key.
    bool setKey(const QByteArray& key);
    bool prepared() const { return m_prepared; }
    uint8_t keySum() const { return m_keySum; }

    void encipherBytes(char* buffer, int length) const;
    void decipherBytes(char* buffer, int length) const;

    uint8_t encipherCell(int plain, int chain) const { return m_encipher[plain][chain]; }

private:
    bool buildColumnZero(TTempArray& work) const;
    bool buildRotatedColumns(TTempArray& work) const;

    QByteArray m_key;
    uint8_t m_keySum = 0;
    std::unique_ptr<TTempArray> m_work;
    std::array<std::array<uint8_t, 256>, 256> m_encipher{}; // [plain][chain]
    std::array<std::array<uint8_t, 256>, 256> m_decipher{}; // [cipher][chain]
    bool m_prepared = false;
};

// The cipher keyed from two 32-bit seeds.
class TCustomerCry : public TCrypt
{
public:
    // False when the key could not be built; the instance is then unusable until other seeds succeed.
    bool setSeeds(uint32_t firstSeed, uint32_t secondSeed);
    bool keyReady() const { return m_keyReady; }

    // False (text unchanged) while no key is ready.
    bool encipher(QByteArray& text) const;
    bool decipher(QByteArray& text) const;

    // The key the two seeds give (exposed so its shape can be checked).
    static QByteArray deriveKey(uint32_t firstSeed, uint32_t secondSeed);

private:
    bool m_keyReady = false;
    uint32_t m_firstSeed = 0;
    uint32_t m_secondSeed = 0;
};

namespace CryUnit {

struct TSeeds
{
    uint32_t first;
    uint32_t second;
};

// The seeds the log files are enciphered with. Log files written under other seeds cannot be read back, so
// the default only changes together with every existing log.
TSeeds logSeeds();
void setLogSeeds(TSeeds seeds);
TSeeds defaultLogSeeds();

} // namespace CryUnit
