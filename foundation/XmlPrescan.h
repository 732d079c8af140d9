#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <string_view>

// The one gate every XML reader of the program passes before its parser sees a byte: a text is read in the
// encoding it declares (byte-order mark, else the zero bytes around its first '<', else its declaration), and in
// that encoding a document type declaration is refused wherever it stands outside comments and CDATA sections,
// unless the reader is the tolerant document model, which passes over declarations and expands no entity.
// A scan for the bytes "<!" alone misses a declaration written in UTF-16 or UTF-32, and the parsers would read
// all of it (attribute lists of many thousands of entries take them seconds to minutes) before turning it away.
// The readers parse the text this gate decoded, never the raw bytes again, so no reader can take the bytes in
// another encoding than the one judged; only the spreadsheet scanner streams a part, judged by its first
// kilobyte, converting what is not UTF-8 as it arrives and checking each byte of it as UTF-8 itself.
namespace XmlPrescan {

struct TRules
{
    // Files of other programs read by the tolerant document model: UTF-32 is read, text that declares nothing
    // and is not UTF-8 is taken in code page 1252 (as is one whose declared encoding nobody knows), and bytes
    // that are not in their encoding are read as far as they go. Otherwise (the parts of Word and spreadsheet
    // packages) UTF-32, which those formats never use, is refused, as are text that is not UTF-8, an unknown
    // encoding and bytes that are not in their encoding. The tolerant model passes over markup declarations (a
    // document type with its internal subset too) as it parses, so they are skipped here as well; every other
    // reader refuses them.
    bool tolerant = false;
    // At most this many attributes on one start tag (a parser checks them for repeats pair by pair); 0 no limit.
    int maxAttributes = 0;
};

// Why a text was refused.
enum class TRefusal
{
    None,
    DocumentType,
    Utf32,
    UnknownEncoding,
    NotInEncoding,
    ManyAttributes
};

enum class TEncoding
{
    Utf8,
    Utf16LE,
    Utf16BE,
    Utf32LE,
    Utf32BE,
    // A declared 8-bit encoding (name), or code page 1252 for tolerant text that is not UTF-8.
    EightBit
};

struct THead
{
    bool ok = false;
    QString why;
    TRefusal refusal = TRefusal::None;
    TEncoding encoding = TEncoding::Utf8;
    QByteArray name;
    int markLength = 0;
    // Neither marked nor declared: UTF-8 unless a tolerant reader finds it is not.
    bool undeclared = false;
};

// The encoding the start of a text declares; the first kilobyte is enough.
THead judgeHead(std::string_view head, const TRules& rules);

struct TVerdict
{
    bool ok = false;
    // In English, for logs; reasonText says it to the user.
    QString why;
    TRefusal refusal = TRefusal::None;
    // The text decoded, without its byte-order mark; what the reader parses.
    QString text;
    // Start tags, comments and CDATA sections: each is at least one node of a tree built from the text.
    qint64 startTags = 0;
};

// A decoder of the encoding a head was judged to be in (a 8-bit one by its name).
QStringDecoder decoderOf(const THead& head, QStringConverter::Flags flags = QStringConverter::Flag::Default);

// The whole text judged: its encoding as judgeHead finds it, then its markup in that encoding.
TVerdict judge(const QByteArray& bytes, const TRules& rules);

// Where the markup declaration (a text's "<!" that opens neither a comment nor a CDATA section) beginning at at
// ends: after its '>', which quoted text and a bracketed internal subset do not end; in the subset comments and
// processing instructions are passed over whole, and quotes delimit only inside its declarations. The text's size
// when it never ends.
qsizetype declarationEnd(QStringView text, qsizetype at);

// The reason of a refusal in the user's language, to stand after "Reason:" ("it declares a document type").
QString reasonText(TRefusal refusal);
// "Reason: ..." in the user's language, one line of a box that says a file was not read.
QString reasonLine(const QString& reason);

} // namespace XmlPrescan
