#pragma once

#include "foundation/BasicsUnit.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <functional>

class TObject;
class TQStringList;

// A list of UTF-16 lines, each with an object (never owned), for texts that must not lose characters to a code
// page. It keeps insertion order; there is no sorted mode. Indices outside the list are ignored.
class TWStringList
{
public:
    using TNotifyEvent = std::function<void(TWStringList&)>;

    // Called before and after every change, except inside beginUpdate/endUpdate, which report the whole
    // block as one change.
    TNotifyEvent OnChanging;
    TNotifyEvent OnChange;

    int count() const { return static_cast<int>(m_items.size()); }
    int capacity() const { return m_capacity; }
    // Never below count.
    void setCapacity(int capacity);
    bool caseSensitive() const { return m_caseSensitive; }
    void setCaseSensitive(bool flag) { m_caseSensitive = flag; }

    int addString(const QString& text) { return addStringObject(text, nullptr); }
    int addStringObject(const QString& text, TObject* object);
    // '' outside the list.
    void getString(QString& text, int index) const;
    QString string(int index) const;
    // At 0..count.
    void insertString(int index, const QString& text, TObject* object);
    // Letter case ignored unless the list is case-sensitive; -1 when absent.
    int indexOfString(const QString& text) const;

    // The 8-bit face of the list: lines come out as UTF-8 and go in converted from their code page.
    QByteArray get(int index) const;
    void insert(int index, const AnsiString& text, TObject* object = nullptr);
    int add(const AnsiString& text, TObject* object = nullptr);
    void put(int index, const AnsiString& text);

    TObject* getObject(int index) const;
    void putObject(int index, TObject* object);
    void deleteAt(int index);
    void exchange(int index1, int index2);
    void move(int curIndex, int newIndex);
    void clear();
    void beginUpdate();
    void endUpdate();

    void addStrings(const TWStringList& other);
    // Lines converted from the other list's code page.
    void addStrings(const TQStringList& other);

    // Replaces the lines by those of a text. A text with a UTF-8 or UTF-16LE byte-order mark is decoded
    // and split at CR, LF, CR LF and LF CR; one without a mark is taken in its code page and split at CR, LF
    // and CR LF. False, with the list left empty, for a UTF-16 big-endian or UTF-32 mark or undecodable
    // UTF-8.
    bool setTextStr(const AnsiString& text);
    // setTextStr of the whole content, bytes without a mark taken in codePage; false also when the file or
    // device cannot be read.
    bool loadFromFile(const QString& name, int codePage = CP_ACP);
    bool loadFromStream(QIODevice& stream, int codePage = CP_ACP);

private:
    struct Item
    {
        QString text;
        TObject* object = nullptr;
    };
    void changing();
    void changed();
    void grow();
    void splitLines(const QString& text, bool joinLfCr);

    QList<Item> m_items;
    int m_capacity = 0;
    int m_updateCount = 0;
    bool m_caseSensitive = false;
};

namespace WideSLUnit {

// The record separator that marks a text as holding character references.
constexpr char RsMark = 30;

// --- character references: "&#" + decimal UTF-16 code unit + ";" ---
// A unit is written as a reference when it is below 32, 128 or above, or listed in extraChars, unless it is
// listed in keepChars (only units below 256 can be kept). True when at least one reference was written; only
// then, and when markWithRs is set, does the result begin with the byte 30.
bool encodeCharRefs(const QString& text, const QByteArray& extraChars, const QByteArray& keepChars, QByteArray& encoded,
                    bool markWithRs);
// encodeCharRefs with "&" written as a reference, nothing kept and no mark.
void encodeAmpRefs(QByteArray& encoded, const QString& text);

// Decimal or "x"-hexadecimal references up to 65535 become their code unit; anything else stays as it is.
// True when the text began with the byte 30 or at least one reference was decoded. A text that neither has
// the mark nor holds "&" gives '' and False. 8-bit characters are widened through the system ANSI code page.
bool decodeCharRefs(const QByteArray& encoded, QString& text);
// decodeCharRefs straight to UTF-8 for the common stored text whose literal characters are all ASCII, without
// a wide string: 1 when decodeCharRefs would answer True (out receives its text as UTF-8, never longer than
// the input, so out may be encoded itself), 0 when it would answer False (out then holds the text as it came), -1 when
// the text needs decodeCharRefs itself (a literal byte beyond ASCII, or a reference to half of a surrogate pair; out
// may then hold part of a decoding).
int decodeCharRefsToUtf8(const char* encoded, qsizetype length, char* out, qsizetype& outLength);
bool decodeCharRefsW(const QString& encoded, QString& text);
// decodeCharRefs, else the bytes converted from their code page.
void decodeCharRefsOrConvert(const AnsiString& encoded, QString& text);

// --- encodings ---

// Windows code page of an encoding name ("ISO-8859-n", "UTF-7", "UTF-8", "UTF-16", "WINDOWS-n"); 0 unknown.
int codePageFromName(const QByteArray& name);
// The upper-cased name after "charset=" or "encoding=" in the first 4,000 bytes (blanks ignored); '' when
// none names an ISO, Windows or UTF encoding.
void findDeclaredCharset(QByteArray& name, const QByteArray& bytes);
bool looksLikeUtf8(const QByteArray& bytes);
// The code page of a byte-order mark, else of a declared encoding, else 65001 when the bytes look like UTF-8,
// else 0 (the system ANSI code page). Besides 1200 and 65001, marks of UTF-16BE (1201) and UTF-32 (12000,
// 12001) are told apart, so that no such text passes for ANSI.
int detectCodePage(const QByteArray& bytes);
// 0 is the system ANSI code page.
void decodeCodePage(QString& text, const QByteArray& bytes, int codePage);
// Decodes by byte-order mark (the mark dropped), else by declared encoding, else as UTF-8 when it looks like
// it, else from the system ANSI code page.
void decodeTextAuto(QString& text, const QByteArray& bytes);
// A UTF-8 or UTF-16LE text after its mark, or UTF-16LE bytes without a mark. False and '' for a UTF-16BE or
// UTF-32 mark.
bool bytesToUnicode(QString& text, const QByteArray& bytes);

// --- the instance's temporary folder ---
// One private folder per running instance below a per-user folder that only its owner can enter. A folder
// counts as in use while its "FolderId.ini" is locked; folders whose instance has ended are removed when the
// next instance makes its own.

// With trailing "/"; '' when there is none (and, with create, none could be made).
void getInstanceTempFolder(QString& folder, bool create);
// A name in the instance folder that no file has yet; ext is used when it begins with ".", else ".tmp".
// '' when there is no folder or no free name.
void newTempFileName(QString& name, const QString& ext);
// Program end: removes the folder, or marks it for removal by the next start.
void closeInstanceTempFolder();

} // namespace WideSLUnit
