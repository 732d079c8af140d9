/*
 * Appends bytes to one buffer that is allocated ahead of need, with a separate count marking how
 * much of it is in use. Appends go through a free-room check that enlarges the buffer when needed,
 * and they report failure as false. The string variant first brings text to the buffer's code
 * page, then appends it as raw bytes.
 */
#include "foundation/CacheUnit.h"

#include <cstring>

TGrowingMem::TGrowingMem(qint64 growth) : m_growth(growth > 0 ? growth : 1000) {}

bool TGrowingMem::ensureFree(qint64 n, qint64 extra)
{
    if (n <= freeBytes())
        return true;
    try {
        // Growth adds to the allocated size, not the used size: an empty buffer with growth 1000
        // that takes 10 bytes becomes 1010 long, so the next 1000 bytes need no resize.
        m_buffer.resize(m_buffer.size() + n + extra);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool TGrowingMem::addBytes(const char* data, qint64 length)
{
    if (length == 0)
        return true;
    if (!data || length < 0 || !ensureFree(length, m_growth))
        return false;
    std::memcpy(m_buffer.data() + m_used, data, static_cast<size_t>(length));
    m_used += length;
    return true;
}

bool TGrowingMem::addByte(uint8_t value)
{
    if (!ensureFree(1, m_growth + 4))
        return false;
    m_buffer.data()[m_used++] = static_cast<char>(value);
    return true;
}

bool TGrowingMem::addTwo(const QByteArray& a, const QByteArray& b)
{
    // Room for both parts is made first, so a failed allocation appends neither.
    return ensureFree(a.size() + b.size(), m_growth) && addRaw(a) && addRaw(b);
}

bool TGrowingMem::addThree(const QByteArray& a, const QByteArray& b, const QByteArray& c)
{
    return ensureFree(a.size() + b.size() + c.size(), m_growth) && addRaw(a) && addRaw(b) && addRaw(c);
}

AnsiString TGrowingMem::getText()
{
    if (m_used == 0)
        return {QByteArray(), m_codePage};
    // This gives up the spare room, so the next non-empty append has to grow the buffer again.
    m_buffer.truncate(m_used);
    return {m_buffer, m_codePage};
}

void TGrowingMem::setText(const QByteArray& text)
{
    if (text.isEmpty()) {
        rewind();
        return;
    }
    if (m_buffer.size() < text.size()) {
        // Dropping the old array first keeps resize from copying bytes that are about to be
        // overwritten.
        m_buffer = QByteArray();
        m_buffer.resize(text.size() + m_growth);
    }
    std::memcpy(m_buffer.data(), text.constData(), static_cast<size_t>(text.size()));
    m_used = text.size();
}

void TGrowingMem::clear()
{
    m_buffer = QByteArray();
    m_used = 0;
}

bool TGrowingMem::reserve(qint64 size)
{
    if (m_buffer.size() < size)
        m_buffer.resize(size);
    return true;
}

const char* TGrowingMem::dataPointer() const
{
    static const char empty[1] = {0};
    return m_buffer.isEmpty() ? empty : m_buffer.constData();
}

const char* TGrowingMem::bytePointer(qint64 position) const
{
    if (position < 1 || position > m_buffer.size())
        return nullptr;
    return m_buffer.constData() + position - 1;
}

TGrowingString::TGrowingString(qint64 growth, int codePage) : TGrowingMem(growth)
{
    // Page 0 is resolved once here, so a later change of the system setting does not affect this
    // buffer.
    m_codePage = codePage == CP_ACP ? BasicsUnit::systemAnsiCodePage() : codePage;
}

bool TGrowingString::addText(const AnsiString& text)
{
    if (text.isEmpty())
        return true;
    if (m_codePage != CP_NONE) {
        const int textCp = BasicsUnit::effectiveCodePage(text.codePage);
        // Bytes go in unconverted when the pages match or either side is CP_NONE.
        if (textCp != m_codePage && textCp != CP_NONE)
            return addUnicode(BasicsUnit::toUnicode(text));
    }
    return addRaw(text.bytes);
}

bool TGrowingString::addSubText(const AnsiString& text, qsizetype index, qsizetype count)
{
    if (index < 1 || count <= 0)
        return true;
    // The 1-based index becomes 0-based, and mid stops at the end of the text: index 3, count 9 of
    // "abcd" gives "cd".
    return addText({text.bytes.mid(index - 1, count), text.codePage});
}

bool TGrowingString::addUnicode(const QString& text, bool* lossless)
{
    // A raw buffer has no page to encode to, so Unicode text enters it as UTF-8.
    const int cp = m_codePage == CP_NONE ? CP_UTF8 : m_codePage;
    return addRaw(BasicsUnit::encodeText(text, cp, lossless));
}
