#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace SheetUnit {

// Where the scanner takes its bytes from: up to max bytes into to; 0 at the end, -1 when reading failed.
class TXmlSource
{
public:
    virtual ~TXmlSource() = default;
    virtual int64_t read(char* to, int64_t max) = 0;
};

// A pull scanner for the XML parts of spreadsheet files, read as they stream out of the zip. It knows what
// those parts use: elements with attributes, text, the five predefined entities and character references,
// CDATA sections; comments and processing instructions are passed over, document type declarations refused
// (their entities could blow a text up). Names are compared without their namespace prefix and no namespace is
// resolved. What it passes it checks for well-formedness (tags in pairs, one root, quoted attributes, known
// references, valid UTF-8 of allowed characters), so a damaged part ends in an error, never in cells made up.
// A part in another encoding (UTF-16, or a declared 8-bit one) is converted to UTF-8 piece by piece as it streams
// in, so it is held no more than a UTF-8 part is; positions in errors are the part's own bytes. UTF-32, which
// neither format uses, is refused.
class TTranscoder;

class TSheetXml
{
public:
    // A tag, a processing instruction or an end tag names and numbers a cell or a part; one longer than this is
    // refused rather than held. Texts, CDATA sections and comments come or pass in pieces, whatever their length.
    static constexpr size_t MaxTagBytes = size_t(16) * 1024 * 1024;

    enum class Token
    {
        StartElement,
        EndElement,
        Text,
        End,
        Error
    };

    explicit TSheetXml(TXmlSource& source);
    explicit TSheetXml(const QByteArray& bytes);
    ~TSheetXml();
    TSheetXml(const TSheetXml&) = delete;
    TSheetXml& operator=(const TSheetXml&) = delete;

    Token next();
    Token token() const { return m_token; }
    bool hasError() const { return m_token == Token::Error; }
    const QString& errorString() const { return m_error; }

    // The element's name without its prefix, for start and end elements. A self-closing element comes as a
    // start and an end.
    std::string_view name() const { return m_local; }
    bool isStart(std::string_view localName) const { return m_token == Token::StartElement && m_local == localName; }
    bool isEnd(std::string_view localName) const { return m_token == Token::EndElement && m_local == localName; }
    // An attribute of the start element by its name as written, in UTF-8 with references resolved and blanks
    // normalized as XML asks; empty when missing. Valid until the next call of next().
    std::string_view attribute(std::string_view name) const;
    // The same by the name without its prefix, whatever prefix the file gives the namespace.
    std::string_view attributeAnyPrefix(std::string_view localName) const;
    // A text token appended: references resolved, line ends made "\n".
    void appendText(QString& out) const;

    // From a start element to its end; false on an error.
    bool skipElement();
    // The text inside the current start element up to its end; an element inside is an error.
    bool readElementText(QString& out);

private:
    struct Attribute
    {
        std::string_view qualified;
        std::string_view local;
        std::string_view raw;
        bool plain = true;   // neither a reference nor a blank to normalize
        std::string decoded; // the value when it is not plain
    };

    // Grown by realloc, which moves a large block by remapping its pages: a long token is never held twice while
    // the buffer grows, and the new room is not written before data is read into it.
    class TBuffer
    {
    public:
        TBuffer() = default;
        ~TBuffer() { std::free(m_data); }
        TBuffer(const TBuffer&) = delete;
        TBuffer& operator=(const TBuffer&) = delete;
        char* data() { return m_data; }
        const char* data() const { return m_data; }
        size_t size() const { return m_size; }
        char operator[](size_t i) const { return m_data[i]; }
        void resize(size_t size)
        {
            char* grown = static_cast<char*>(std::realloc(m_data, size));
            if (!grown)
                throw std::bad_alloc();
            m_data = grown;
            m_size = size;
        }

    private:
        char* m_data = nullptr;
        size_t m_size = 0;
    };

    void begin();
    bool fill();
    bool validate(size_t from, size_t to);
    bool refuse(size_t at, const QString& why);
    // Where the byte at of the buffer stands in the part as stored (before any conversion).
    int64_t partOffset(size_t at) const;
    void readFailed();
    Token fail(const QString& why);
    Token atEndOfData();
    Token scanText();
    Token scanStartTag();
    Token scanEndTag();
    size_t textPieceEnd(size_t available) const;
    bool hasRepeatedAttribute() const;
    size_t find(std::string_view terminator, size_t from, size_t limit = SIZE_MAX);
    bool passComment();
    Token scanCdata();
    static QString tooLongTag();
    QString endError(const QString& otherwise) const { return m_readError.isEmpty() ? otherwise : m_readError; }

    TXmlSource* m_source = nullptr;
    std::unique_ptr<TXmlSource> m_ownSource;
    // Between the part and the scanner when the part is not UTF-8.
    std::unique_ptr<TTranscoder> m_transcoder;
    int64_t m_droppedSource = 0; // the part's bytes of the dropped ones
    TBuffer m_buf;
    size_t m_pos = 0;
    size_t m_end = 0;
    int64_t m_dropped = 0;     // bytes of the part before the buffer's start, for the error's position
    int64_t m_startOffset = 0; // where the document begins, after a byte-order mark
    bool m_eof = false;
    bool m_begun = false;
    // UTF-8 check across reads: continuation bytes still expected and the range of the next one.
    int m_utfNeed = 0;
    uint8_t m_utfLow = 0x80;
    uint8_t m_utfHigh = 0xBF;
    QString m_readError;
    int64_t m_readErrorAt = -1; // in the part, when the reason has a place of its own

    Token m_token = Token::Text;
    QString m_error;
    std::string_view m_local;
    std::string_view m_text;
    bool m_textDecoded = false;
    bool m_pendingEnd = false;
    bool m_inCdata = false;
    bool m_rootDone = false;
    std::vector<Attribute> m_attributes;
    std::string m_decodedText;
    // The open elements' qualified names, one after the other, and where each begins.
    std::string m_openNames;
    std::vector<size_t> m_openStarts;
    std::string m_endName;
};

} // namespace SheetUnit
