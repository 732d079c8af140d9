#pragma once

#include <QByteArray>

#include <cstdint>

// Base-32 numbers (digits "0"-"9" and "A"-"V", most significant first) in which stamps of tombstones, change
// tables and log items are written. Invalid texts read as 0, which callers treat as no value.
namespace MsgDlgUnit {

QByteArray intToBase32(int32_t value, bool isSigned);
int32_t base32ToInt(const QByteArray& text);
QByteArray int64ToBase32(int64_t value, bool isSigned);
int64_t base32ToInt64(const QByteArray& text);
// A date-time double kept exactly: its 64 bits as an unsigned number.
QByteArray floatToBase32(double value);
double base32ToFloat(const QByteArray& text);

} // namespace MsgDlgUnit
