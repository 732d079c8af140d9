#pragma once

#include "foundation/BasicsUnit.h"
#include "foundation/ErrorUnit.h"
#include "foundation/OwnedObjectUnit.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace FileCtrl2 {
struct TFileStamp;
}

// A list of 8-bit lines, all in one code page, each with an optional object (never owned), with fast
// name=value lookups: every record of the data file is handled as one of these.
class TQStringList
{
public:
    explicit TQStringList(int codePage = CP_ACP) : m_codePage(codePage) {}

    // The code page the lines' bytes are in; 0 is the system ANSI code page.
    int codePage() const { return m_codePage; }
    void setCodePage(int codePage) { m_codePage = codePage; }

    // --- the plain list ---
    int count() const { return static_cast<int>(m_lines.size()); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    const QByteArray& at(int index) const { return m_lines.at(index); }
    QByteArray& operator[](int index) { return m_lines[index]; }
    const QList<QByteArray>& lines() const { return m_lines; }
    // The line decoded from the list's code page.
    QString text(int index) const { return BasicsUnit::decodeBytes(m_lines.at(index), m_codePage); }

    int add(const QByteArray& line, TObject* object = nullptr);
    int add(QByteArray&& line);
    void insert(int index, const QByteArray& line, TObject* object = nullptr);
    void deleteAt(int index);
    // Removes every empty line in one pass; answers how many went.
    int removeEmptyLines();
    void clear();
    void reserve(int capacity) { m_lines.reserve(capacity); }
    // Makes an empty list without objects n empty lines long and answers its first line: the caller assigns
    // each line in place (several threads may share the work). Loaders of large files fill the list this way
    // instead of line by line.
    QByteArray* prepareFill(int n);
    int capacity() const { return static_cast<int>(m_lines.capacity()); }
    TObject* object(int index) const;
    void setObject(int index, TObject* object);
    void beginUpdate() { ++m_updateDepth; }
    void endUpdate() { m_updateDepth = std::max(0, m_updateDepth - 1); }
    bool caseSensitive() const { return m_caseSensitive; }
    void setCaseSensitive(bool on) { m_caseSensitive = on; }

    // The base list's name search: the part before the first "=" equals name (letter case ignored unless
    // the list is case-sensitive); -1 when absent.
    int indexOfName(const QByteArray& name) const;

    // The lines as comma text (one line per item) and back.
    QByteArray commaText() const { return BasicsUnit::toCommaTextBytes(m_lines); }
    void setCommaText(const QByteArray& text);

    // --- name=value access ---
    static int getCount_safe(const TQStringList* list) { return list ? list->count() : 0; }
    // Keys compare with a to z case-folded; a name of 31 characters or more is refused with a debug box.
    QByteArray getValue(const QByteArray& name) const;
    QByteArray getValue(char key) const;
    // True when the list changed; an empty value keeps an existing line as "name=".
    bool setValueX(const QByteArray& name, const QByteArray& value);
    bool deleteValue(const QByteArray& name);
    void addStrings(const TQStringList* other);

private:
    QList<QByteArray> m_lines;
    std::unique_ptr<QList<TObject*>> m_objects; // made when the first object is set
    int m_codePage;
    int m_updateDepth = 0;
    bool m_caseSensitive = false;
};

namespace SLUnit {

// Loads a line file: 9, 12, 22 (a byte 0 was met; the lines are all there), 37, 38 (another process holds
// the file), 43. Only CR ends a line; an LF right after a CR belongs to the line end. Lines of the file go in
// front of the lines the list already held when clearFirst is off.
// onLine, when given, sees each line of an 8-bit file as it is added (an UTF-16 file's lines go unseen), with
// its index among the file's lines, while its bytes are still in the processor's cache: a reader that looks at
// every line saves a pass over the file. A large file is read and split by several threads at once; the visitor
// is then called from them concurrently, each line once, after onCount was told how many lines there are.
struct LineVisitor
{
    std::function<void(int lines)> onCount;
    std::function<void(int index, const QByteArray& line)> onLine;
    explicit operator bool() const { return static_cast<bool>(onLine); }
};
TStandardResult loadFileToStringlist(const QString& name, TQStringList* list, bool clearFirst, bool detectBom,
                                     int codePage, const LineVisitor& onLine = {});
// The splitters over an open device positioned at the first byte to read; size counts the bytes to read.
TStandardResult loadAnsiFileToStringlist(QIODevice& file, qint64 size, TQStringList* list, int codePage,
                                         const LineVisitor& onLine = {});
TStandardResult loadUtf16FileToStringlist(QIODevice& file, qint64 size, TQStringList* list);
// Files of at least twice pieceBytes are read and split in pieces of at least that size, at most maxPieces of
// them (0: eight for each thread the processor runs at once), by several threads. Tests use small values to split
// small files in many places; (0, 0) sets the usual ones.
void setParallelLoad(qint64 pieceBytes, int maxPieces);
// Lets go of the lines on a helper thread: a million of them take milliseconds to free, which a reload need not
// wait for.
void releaseInBackground(QList<QByteArray>&& lines);

// Writes every line in the system ANSI code page followed by CR LF, flushed to disk. A line holding a
// character the code page cannot represent makes the save fail (26) rather than lose it.
bool saveToFile_asAnsi(const TQStringList* list, const QString& name, TStandardResult* result = nullptr);
// Bytes written, or -1. A file's bytes are sent on to the disk while it is written (only a hint): the flush that
// follows has less to wait for.
qint64 writeLinesToHandle(QIODevice& file, const TQStringList* list, TStandardResult* result = nullptr);
// The safe save: the list goes to a new temporary file in the target's folder, which then replaces the
// target in one rename (the old file kept as ".bak" when asked). stamp receives the new file's stamp. Without
// messages a failure is only logged and answered in result, for a caller that tells it in its own words.
bool saveToFile_asAnsi_detourTMP(const TQStringList* list, const QString& name, bool keepBackup,
                                 FileCtrl2::TFileStamp* stamp = nullptr, TStandardResult* result = nullptr,
                                 bool messages = true);

} // namespace SLUnit
