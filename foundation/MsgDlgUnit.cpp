#include "foundation/MsgDlgUnit.h"

#include <bit>
#include <limits>

namespace MsgDlgUnit {

namespace {
constexpr char Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

template <typename Signed, int MaxDigits> QByteArray toBase32(Signed value, bool isSigned)
{
    using Unsigned = std::make_unsigned_t<Signed>;
    const bool negative = isSigned && value < 0 && value != std::numeric_limits<Signed>::min();
    Unsigned u = negative ? static_cast<Unsigned>(-value) : static_cast<Unsigned>(value);
    char buffer[MaxDigits];
    int pos = MaxDigits;
    do {
        buffer[--pos] = Digits[u & 31u];
        u >>= 5;
    } while (u != 0);
    QByteArray out;
    if (negative)
        out += '-';
    out.append(buffer + pos, MaxDigits - pos);
    return out;
}

template <typename Signed, int MaxDigits> Signed fromBase32(const QByteArray& text)
{
    using Unsigned = std::make_unsigned_t<Signed>;
    qsizetype start = 0;
    const bool negative = !text.isEmpty() && text.at(0) == '-';
    if (negative)
        start = 1;
    if (text.size() - start > MaxDigits)
        return 0;
    Unsigned u = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const char c = text.at(i);
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'V')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return 0;
        u = static_cast<Unsigned>((u << 5) | digit);
    }
    // Negation in unsigned arithmetic wraps like the fixed-width original.
    return static_cast<Signed>(negative ? static_cast<Unsigned>(0u - u) : u);
}
} // namespace

QByteArray intToBase32(int32_t value, bool isSigned) { return toBase32<int32_t, 7>(value, isSigned); }
int32_t base32ToInt(const QByteArray& text) { return fromBase32<int32_t, 7>(text); }
QByteArray int64ToBase32(int64_t value, bool isSigned) { return toBase32<int64_t, 13>(value, isSigned); }
int64_t base32ToInt64(const QByteArray& text) { return fromBase32<int64_t, 13>(text); }

QByteArray floatToBase32(double value) { return int64ToBase32(std::bit_cast<int64_t>(value), false); }

double base32ToFloat(const QByteArray& text) { return std::bit_cast<double>(base32ToInt64(text)); }

} // namespace MsgDlgUnit
