// Any bytes as a Word template: loaded, searched, a token replaced and a table put in, and saved again.
#include "foundation/TableUnit.h"
#include "fuzz/FuzzSupport.h"
#include "printing/DocxUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = morvek::fuzz::inputFile(QStringLiteral("template.docx"), morvek::fuzz::bytes(data, size));
    if (file.isEmpty())
        return 0;
    DocxUnit::TDocxDocument doc;
    if (!doc.load(file))
        return 0;
    doc.contains(QStringLiteral("#NAME#"));
    doc.replaceAll(QStringLiteral("#NAME#"), QStringLiteral("Jane\r\nDoe\t<b>&"));
    TTable table;
    table.setCellText(0, 0, QStringLiteral("a"));
    table.setCellText(1, 1, QStringLiteral("b"));
    doc.insertTable(QStringLiteral("#TABLE#"), table);
    doc.partBytes(QStringLiteral("word/document.xml"));
    doc.save(file + QStringLiteral(".out.docx"));
    return 0;
}
