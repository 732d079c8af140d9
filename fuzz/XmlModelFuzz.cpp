// Any bytes as an XML data file: parsed into the tree of tables and records, listed and written back as text.
#include "exchange/XmlDataFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TVelmoXmlFile file;
    file.parseBytes(morvek::fuzz::bytes(data, size), 0);
    file.listTables();
    file.getHighestNumber();
    file.toText();
    return 0;
}
