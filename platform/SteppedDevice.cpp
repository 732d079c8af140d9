/*
 * Passes reads, writes and seeks on to another device and counts the bytes, turning each full
 * piece into a step. A refused step sets the cancelled state, which nothing here resets, not even
 * closing and opening again.
 */
#include "platform/SteppedDevice.h"

namespace platform {

SteppedDevice::SteppedDevice(QIODevice& inner, ProgressSteps& steps, qint64 piece)
    : m_inner(inner), m_steps(steps), m_piece(qMax<qint64>(piece, 1))
{
}

bool SteppedDevice::open(OpenMode mode)
{
    if (!m_inner.isOpen()) {
        if (!m_inner.open(mode))
            return false;
        m_openedInner = true;
    }
    // Unbuffered, so that QIODevice reads nothing ahead and the bytes counted are those the caller
    // asked for.
    return QIODevice::open(mode | QIODevice::Unbuffered);
}

void SteppedDevice::close()
{
    if (m_openedInner)
        m_inner.close();
    m_openedInner = false;
    QIODevice::close();
}

bool SteppedDevice::seek(qint64 pos)
{
    return QIODevice::seek(pos) && m_inner.seek(pos);
}

bool SteppedDevice::passed(qint64 bytes)
{
    // With a piece of 100, a transfer of 250 bytes makes two steps and carries 50 over. Bytes
    // moved before startSteps stay in the sum and become steps at the first transfer after it.
    m_sinceStep += bytes;
    while (m_stepping && !m_cancelled && m_sinceStep >= m_piece) {
        m_sinceStep -= m_piece;
        m_cancelled = !m_steps.step();
    }
    return !m_cancelled;
}

qint64 SteppedDevice::readData(char* data, qint64 maxSize)
{
    if (m_cancelled)
        return -1;
    // As much as asked for: readers take a short read for the end of their data.
    const qint64 read = m_inner.read(data, maxSize);
    if (read > 0 && !passed(read))
        return -1;
    return read;
}

qint64 SteppedDevice::writeData(const char* data, qint64 size)
{
    if (m_cancelled || m_inner.write(data, size) != size)
        return -1;
    return passed(size) ? size : -1;
}

} // namespace platform
