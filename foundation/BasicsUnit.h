#pragma once

#include "foundation/ErrorUnit.h"
#include "foundation/ListUnit.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

// Code page numbers as the stored formats name them.
constexpr int CP_ACP = 0; // the system ANSI code page
constexpr int CP_UTF8 = 65001;
constexpr int CP_UTF16LE = 1200;
constexpr int CP_NONE = 0xFFFF; // raw bytes, never converted

// An 8-bit string that carries the code page its bytes are in. Most 8-bit routines work on plain
// QByteArray; this is kept where the tag decides what a routine does.
struct AnsiString
{
    QByteArray bytes;
    int codePage = CP_ACP;

    bool isEmpty() const { return bytes.isEmpty(); }
    bool operator==(const AnsiString&) const = default;
};

enum TCrLfType : int
{
    NotTested = 0,
    NoBreak = 1,
    CrLf = 2,
    CR = 3,
    LF = 4,
    Null = 5
};

// An append buffer for long UTF-16 texts.
class TLongUnicodeString
{
public:
    void add(const QString& text);
    // UTF-16 LE bytes; an odd count drops the last byte.
    void addUtf16Bytes(const char* data, qint64 byteCount);
    QString getText();
    void cutRight(int n);
    void clear();
    int used() const { return m_used; }
    int capacity() const { return static_cast<int>(m_buffer.size()); }

private:
    static constexpr int Growth = 30000;
    QString m_buffer;
    int m_used = 0;
};

class TStatusMsgList;

class TStatusEntry : public TObject
{
public:
    TStatusMsgList* list = nullptr;
    int32_t number = 0;
    QDateTime time;
    QString place;
    QString text;
    QByteArray detail; // UTF-8
    uint32_t level = 0;
    TStandardResult code = rNoErr;
};

// The in-memory status log: what file and store routines did and what failed, kept for the whole run.
class TStatusMsgList : public TObjectOwnerList
{
public:
    // A null log makes these do nothing.
    static void addEntry(TStatusMsgList* log, uint32_t level, TStandardResult code, const QString& place,
                         const QString& text, const QString& detail);
    static void addStatus(TStatusMsgList* log, uint32_t level, TStandardResult code, const QString& place)
    {
        addEntry(log, level, code, place, {}, {});
    }
    void addEntry(uint32_t level, TStandardResult code, const QString& place, const QString& text,
                  const QString& detail)
    {
        addEntry(this, level, code, place, text, detail);
    }
    void addStatus(uint32_t level, TStandardResult code, const QString& place) { addStatus(this, level, code, place); }

    // Appends one line per entry; objects (when given) receive the entries in the same order.
    static int toStrings(const TStatusMsgList* log, QStringList* target, QList<TStatusEntry*>* objects = nullptr);
    static QString lineOf(const TStatusEntry& e);

    TStatusEntry* entry(int index) const { return static_cast<TStatusEntry*>(get(index)); }
    // Of the whole run, also of entries no longer kept.
    uint32_t highestLevel() const { return m_highestLevel; }

    // The log keeps its most recent entries up to this bound (a store booking writes about ten), dropping the
    // oldest in batches; the highest level and the first failure stay known for the whole run.
    static constexpr int32_t DefaultMaxEntries = 10000;
    int32_t maxEntries() const { return m_maxEntries; }
    // At least 1.
    void setMaxEntries(int32_t n);
    // A copy of the first entry with a level above 0; nullptr while there was none.
    const TStatusEntry* firstFailure() const { return m_firstFailure.get(); }
    int64_t droppedCount() const { return m_dropped; }

private:
    void trim(int32_t slack);

    uint32_t m_highestLevel = 0;
    int32_t m_maxEntries = DefaultMaxEntries;
    int64_t m_dropped = 0;
    std::unique_ptr<TStatusEntry> m_firstFailure;
};

// The one status log of the program.
TStatusMsgList* StatusLog();

namespace BasicsUnit {

inline constexpr const char* XmlEntities[8] = {"&apos;", "&gt;", "&lt;", "&amp;", "&quot;", "&#0;", "&#10;", "&#13;"};
extern const char* const CrLfTypeNames[6];

// --- code pages: the one place where 8-bit text meets Unicode ---
// The system ANSI code page is a setting (default 1252), not the machine's locale.
int systemAnsiCodePage();
void setSystemAnsiCodePage(int codePage);
// 0 stands for the system ANSI code page.
int effectiveCodePage(int codePage);
QString decodeBytes(const QByteArray& bytes, int codePage);
// ok (when given) turns false when a character has no form in the code page; such characters are written
// as the code page's substitute.
QByteArray encodeText(const QString& text, int codePage, bool* ok = nullptr);
inline QString toUnicode(const AnsiString& s)
{
    return decodeBytes(s.bytes, s.codePage);
}

// --- numbers ---
int64_t parseInt64(const QByteArray& text);
int parseByte(const QByteArray& text);
int32_t parseIntW(const QString& text);
int64_t parseInt64Buffer(const char* buffer, qint64 length, bool& error);
bool parseNumberRange(const QByteArray& text, int32_t& first, int32_t& last, int32_t& firstLength);
int32_t hexToIntN(const char* chars, int count);
int hexByte(const char* chars);

// --- parts of strings (positions 1-based) ---
QByteArray leftStr(const QByteArray& text, qsizetype n);
QByteArray leftStr4(const QByteArray& text);
QString leftStrW(const QString& text, qsizetype n);
QByteArray strFrom(const QByteArray& text, qsizetype pos);
QByteArray cutLeft(const QByteArray& text, qsizetype n);
QString cutLeftW(const QString& text, qsizetype n);
void cutLeftInPlace(QByteArray& text, qsizetype n);
// Emptied for a new text, or set to bytes; an array of its own keeps its room, so that a pass writing text
// after text into one buffer does not allocate for each.
void restartBytes(QByteArray& text);
void assignBytes(QByteArray& text, QByteArrayView bytes);
QByteArray cutFirstChar(const QByteArray& text);
QString cutFirstCharW(const QString& text);

// --- case (ASCII letters unless stated) ---
AnsiString upperCaseFast(const AnsiString& text);
AnsiString lowerCaseFast(const AnsiString& text);
QByteArray upperCaseFast(const QByteArray& text);
QByteArray lowerCaseFast(const QByteArray& text);
void upperCaseAsciiInPlace(QByteArray& text);
void lowerCaseAsciiInPlace(QByteArray& text);

// --- blanks: any character below 33 ---
QByteArray trimBlanks(const QByteArray& text);
QString trimBlanks(const QString& text);
void trimInPlace(QByteArray& text);
QString trimRightW(const QString& text);
bool isNotBlank(const QByteArray& text);
bool isNotBlank(const QString& text);
QString withLeadingBlank(const QString& text);
QString withBlanksAround(const QString& text);

// --- searching ---
bool startsWith(const QByteArray& prefix, const QByteArray& text);
qsizetype lastCharPos(char c, const QByteArray& text, qsizetype maxPos);
qsizetype lastCharPosW(QChar c, const QString& text, qsizetype maxPos);
qsizetype lastPos(const QByteArray& sub, const QByteArray& text, qsizetype maxPos);

// --- lengths ---
bool trySetLength(QByteArray& text, qsizetype length);
inline bool trySetStrLength(QByteArray& text, qsizetype length)
{
    return trySetLength(text, length);
}
bool trySetLengthUtf8(QByteArray& text, qsizetype length);

// --- encodings ---
bool isAscii(const QByteArray& text);
bool isValidUtf8(const char* bytes, qint64 length);
inline bool isValidUtf8(const QByteArray& b)
{
    return isValidUtf8(b.constData(), b.size());
}
QString bytesToWide(const QByteArray& text);
QByteArray wideToAscii(const QString& text);
bool bytesAsUtf16(const QByteArray& bytes, QString& out);
bool utf16BytesToUtf8(QByteArray& text);
AnsiString ensureUtf8(const AnsiString& text);
QString encodeXmlEntities(const QString& text);

// --- lists ---
void setNameValue(QStringList& list, const QString& name, const QString& value);
QString toCommaTextItem(const QString& text);
QString commaTextToBlankList(const QString& text);
QString fromCommaTextItem(const QString& text);
// The class library's comma text, both ways: items separated by "," (or blanks), quoted with '"' where
// they hold a blank, comma or quote.
QString toCommaText(const QStringList& items);
QStringList parseCommaText(const QString& text);
QByteArray toCommaTextBytes(const QList<QByteArray>& items);
QList<QByteArray> parseCommaTextBytes(const QByteArray& text);
// The same items one by one without a list or a copy each (a view into the text unless quote pairs were undone);
// for the long histories read item by item.
void forEachCommaItem(QByteArrayView text, const std::function<void(QByteArrayView)>& visit);

// --- sorting ---
void padNumbersForSort(QString& target, const QString& source);
QString padNumbersForSort(const QString& source);

} // namespace BasicsUnit
