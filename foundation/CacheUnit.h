#pragma once

#include "foundation/BasicsUnit.h"

#include <QByteArray>

// An append buffer of bytes that grows in steps, for building large files and texts.
class TGrowingMem
{
public:
    explicit TGrowingMem(qint64 growth = 1000);
    virtual ~TGrowingMem() = default;

    bool addBytes(const char* data, qint64 length);
    bool addRaw(const QByteArray& text) { return addBytes(text.constData(), text.size()); }
    bool addByte(uint8_t value);
    bool addTwo(const QByteArray& a, const QByteArray& b);
    bool addThree(const QByteArray& a, const QByteArray& b, const QByteArray& c);

    // The used bytes tagged with the buffer's code page; the buffer is cut to them.
    AnsiString getText();
    QByteArray bytes() const { return m_buffer.left(m_used); }
    void setText(const QByteArray& text);
    void rewind() { m_used = 0; }
    void clear();
    bool reserve(qint64 size);

    const char* dataPointer() const;
    // 1-based position inside the allocated buffer; nullptr outside.
    const char* bytePointer(qint64 position) const;

    qint64 used() const { return m_used; }
    qint64 freeBytes() const { return m_buffer.size() - m_used; }
    qint64 allocated() const { return m_buffer.size(); }
    qint64 growth() const { return m_growth; }
    int codePage() const { return m_codePage; }

protected:
    bool ensureFree(qint64 n, qint64 extra);

    QByteArray m_buffer; // its size is the allocated size
    qint64 m_used = 0;
    qint64 m_growth;
    int m_codePage = CP_NONE;
};

class TGrowingString : public TGrowingMem
{
public:
    // Code page 0 stands for the system ANSI code page.
    explicit TGrowingString(qint64 growth = 1000, int codePage = CP_ACP);

    // Converts when the text's code page differs from the buffer's.
    bool addText(const AnsiString& text);
    bool addSubText(const AnsiString& text, qsizetype index, qsizetype count);
    // lossless (when given) turns false when a character has no form in the buffer's code page.
    bool addUnicode(const QString& text, bool* lossless = nullptr);
};
