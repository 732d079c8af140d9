/*
 * Checks the texts that a print order's sampler puts in for placeholder names, and the margins and
 * output file name that the order itself answers. Most tests fill the store with records, then ask
 * either the sampler of a receipt order or a bare sampler in which only the needed fields are set.
 * The text comes from the record in mainId, from the sampler's own list of name=value lines or
 * from the store's settings. The doorsAsHtml switch decides whether record texts come back escaped
 * and isolated or as typed. Drawing a document number writes to the store, so the order of calls
 * matters in that test.
 */
#include "printing/PrintOrderUnit.h"

#include "foundation/TableUnit.h"
#include "printing/PrintTemplatesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UserAuthUnit.h"
#include "tests/printing/PrintingFixture.h"

#include <QFile>

namespace morvek::test {
namespace {

class PrintOrderTest : public PrintingFixture
{
protected:
    // Asks the sampler for one placeholder. The result code is handed out only when a test passes
    // a pointer for it; the other tests look at the text alone.
    QString value(TValuesSampler& sampler, const QString& name, const QStringList& attributes = {},
                  TStandardResult* result = nullptr)
    {
        // The marker makes an empty result meaningful: if getValue returned without writing to its
        // output, the test would see this text and not an empty one.
        QString v = QStringLiteral("stale");
        // An empty list is passed as nullptr, so the calls without attributes also cover getValue
        // without a list.
        const TStandardResult r = sampler.getValue(name, attributes.isEmpty() ? nullptr : &attributes, v);
        if (result)
            *result = r;
        return v;
    }
    // Reads the counter from the settings record itself, so a test sees what a draw has stored and
    // not what the sampler remembers.
    QByteArray formSeqNo() { return db().getValue(db().getSettingsRecordId(false), "FormSeqNo"); }
};

TEST_F(PrintOrderTest, UnknownTailsOfTheThreeFamiliesAreRefusedOtherNamesServed)
{
    // The possession has no remark, which the framed query for handover.remark below relies on.
    addPossession(QStringLiteral("Erika Muster"), {});
    auto order = receiptOrder(tmIssue);
    TValuesSampler& sampler = *order->getSampler();
    // With a frame asked for, an empty value must still come back as an empty string, not as "[]";
    // a value with text must carry both brackets.
    const QStringList framed{QStringLiteral("prefix=["), QStringLiteral("suffix=]")};
    struct Case
    {
        const char* name;
        TStandardResult result;
        bool empty;
    };
    // An unknown tail after now., list. or doc. gives rUnknownName. An unknown name elsewhere,
    // such as handover.missing or nosuchname, is served as an empty text with rOk, so a caller
    // can't tell it from a known name without a value.
    const Case cases[] = {
        {"now.time", rUnknownName, true}, {"list.rows", rUnknownName, true}, {"doc.author", rUnknownName, true},
        {"handover.missing", rOk, true},  {"nosuchname", rOk, true},         {"now.date", rOk, false},
        {"person.name", rOk, false},      {"handover.date", rOk, false},     {"image.file", rOk, true}};
    for (const Case& c : cases) {
        TStandardResult result = rNoErr;
        const QString v = value(sampler, QString::fromLatin1(c.name), framed, &result);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(v.isEmpty(), c.empty) << c.name << " " << v.toStdString();
        if (!c.empty) {
            EXPECT_TRUE(v.startsWith(u'[') && v.endsWith(u']')) << c.name;
        }
    }
    EXPECT_EQ(value(sampler, QStringLiteral("person.name")), QStringLiteral("Erika Muster"));
    EXPECT_EQ(value(sampler, QStringLiteral("handover.remark"), framed), QString());
    // The list is read at the time of the call, so a line appended after the order was built
    // counts from the next query on.
    sampler.values.append(QStringLiteral("handover.remark=Tresor"));
    EXPECT_EQ(value(sampler, QStringLiteral("handover.remark"), framed), QStringLiteral("[Tresor]"));
    EXPECT_EQ(value(sampler, QStringLiteral("doors")), QString::fromUtf8("Tür Büro 1.07"));
}

TEST_F(PrintOrderTest, DocumentNumberIsDrawnOncePerSamplerAndCommitted)
{
    // The counter holds the last number drawn, not the next one: 41 leads to 42, which is printed
    // with four digits as 0042.
    ASSERT_TRUE(db().setSetting("FormSeqNo", "41", ProgramOwnWrite));
    TValuesSampler sampler;
    EXPECT_EQ(value(sampler, QStringLiteral("doc.documentnumber")), QStringLiteral("0042"));
    // The second query must not draw again. The sampler keeps 42 in documentNumber, so a document
    // that shows its number twice shows the same one.
    EXPECT_EQ(value(sampler, QStringLiteral("doc.documentnumber")), QStringLiteral("0042"));
    EXPECT_EQ(sampler.documentNumber, 42);
    EXPECT_EQ(formSeqNo(), "42");
    // A second store object reads the saved data, so it finds 42 only if the draw was written out
    // and not just changed in the first store's memory.
    TMiniDB other;
    ASSERT_TRUE(other.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_EQ(other.getValue(other.getSettingsRecordId(false), "FormSeqNo"), "42");
    other.close();

    // A new sampler has no number yet and draws the next one, 43.
    TValuesSampler next;
    EXPECT_EQ(value(next, QStringLiteral("doc.documentnumber")), QStringLiteral("0043"));

    // Sample mode prints 0000 and leaves the counter at 43, so looking at a sample uses up no
    // number.
    TValuesSampler sample;
    sample.sampleMode = true;
    EXPECT_EQ(value(sample, QStringLiteral("doc.documentnumber")), QStringLiteral("0000"));
    EXPECT_EQ(formSeqNo(), "43");

    // A number that came with the holding goes before the counter. It is printed as it stands,
    // without padding, and nothing is drawn.
    TValuesSampler fromHolding;
    fromHolding.values.append(QStringLiteral("handover.documentnumber=D-9"));
    EXPECT_EQ(value(fromHolding, QStringLiteral("doc.documentnumber")), QStringLiteral("D-9"));
    EXPECT_EQ(formSeqNo(), "43");

    // The order answers an empty text until its sampler has a number; then 7 is printed in the
    // same four digits as in the document.
    TPrintOrder order;
    EXPECT_EQ(order.printedDocumentNumber(), QString());
    order.getSampler()->documentNumber = 7;
    EXPECT_EQ(order.printedDocumentNumber(), QStringLiteral("0007"));
}

TEST_F(PrintOrderTest, RecordTextsAreEscapedForHtmlButMarkupValuesAreNot)
{
    addPossession(QStringLiteral("Meier <Jr> & \"Co\""), QStringLiteral("<img src='x'>"));
    const int64_t second = add(3, QByteArrayLiteral("Lager <2>"));
    // This door is linked after the fixture's own one but is expected before it in the list, so
    // the order of linking doesn't decide the order of the doors.
    link(key, second);
    auto order = receiptOrder(tmIssue);
    TValuesSampler& sampler = *order->getSampler();
    // Despite its name the switch covers more than the doors: person.name, the remark and the
    // licensee change with it too.
    sampler.doorsAsHtml = true;
    EXPECT_EQ(value(sampler, QStringLiteral("person.name")), QStringLiteral("Meier &lt;Jr&gt; &amp; &quot;Co&quot;"));
    // Only the absence of the opening bracket is checked, which leaves open how the apostrophes
    // are written.
    EXPECT_FALSE(value(sampler, QStringLiteral("handover.remark")).contains(u'<'));
    // The names are escaped one by one and joined afterwards. Escaping the joined text would turn
    // the break between the doors into visible characters.
    EXPECT_EQ(value(sampler, QStringLiteral("doors")), QString::fromUtf8("Lager &lt;2&gt;<br>Tür Büro 1.07"));
    // The style sheet is markup, not record text, and must arrive unchanged even while escaping is
    // on.
    EXPECT_EQ(value(sampler, QStringLiteral("doc.css")), PrintOrderUnit::defaultStyleSheet());
    ASSERT_TRUE(db().setSetting("MandantName", "A & B", ProgramOwnWrite));
    EXPECT_EQ(value(sampler, QStringLiteral("doc.licensee")), QStringLiteral("A &amp; B"));

    // The same sampler now gives the texts as typed, and the doors are parted by a line end
    // instead of a break tag.
    sampler.doorsAsHtml = false;
    EXPECT_EQ(value(sampler, QStringLiteral("person.name")), QStringLiteral("Meier <Jr> & \"Co\""));
    EXPECT_EQ(value(sampler, QStringLiteral("doors")), QString::fromUtf8("Lager <2>\r\nTür Büro 1.07"));
}

// A value that runs right to left or sets a direction stands in a left-to-right isolate of its own: what it opens
// ends inside it, and an end mark that would end what it did not open (the isolate around it) is left out.
TEST(IsolatedValueTest, WhatAValueOpensEndsInsideItsOwnIsolate)
{
    // L: left-to-right isolate, R: right-to-left isolate, P: end of isolate, E: right-to-left embedding,
    // O: right-to-left override, F: end of embedding or override.
    const auto marked = [](const char* text) {
        QString out = QString::fromUtf8(text);
        const std::pair<char16_t, char16_t> marks[] = {{u'L', 0x2066}, {u'R', 0x2067}, {u'P', 0x2069},
                                                       {u'E', 0x202B}, {u'O', 0x202E}, {u'F', 0x202C}};
        // Each of the six capitals turns into a mark wherever it stands, so the texts of the table
        // must not use these letters as plain text.
        for (const auto& [letter, mark] : marks)
            out.replace(QChar(letter), QChar(mark));
        return out;
    };
    // In "aRbOcPdF" the P ends the isolate opened by R and with it the override O inside. The F
    // then has nothing left to end and is dropped, and one P is added for the outer isolate. In
    // "aPbFc" both marks are dropped, yet the text still gets its isolate. Plain left-to-right
    // text and the empty text get no marks.
    const struct
    {
        const char* typed;
        const char* isolated;
    } cases[] = {
        {"", ""},
        {"mueller-luedenscheid 12, (b) 3.5%!", "mueller-luedenscheid 12, (b) 3.5%!"},
        {"שלום", "Lשלום"
                 "P"},
        {"٤٧١١", "L٤٧١١P"},
        {"meyerO", "LmeyerOFP"},
        {"aEbOc", "LaEbOcFFP"},
        {"aRbOc", "LaRbOcFPP"},
        {"aObFc", "LaObFcP"},
        {"aPbFc", "LabcP"},
        {"aRbOcPdF", "LaRbOcPdP"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintOrderUnit::isolatedValue(marked(c.typed)).toStdU32String(), marked(c.isolated).toStdU32String())
            << c.typed;
}

// Every record text of a document stands so, each door of the list of doors apart; a Word document gets the text as
// typed.
TEST_F(PrintOrderTest, ARecordTextThatSetsADirectionIsIsolatedInADocument)
{
    const QString override(QChar(0x202E));
    addPossession(QStringLiteral("Meyer") + override, {});
    const QString store = QStringLiteral("Lager ") + override + QStringLiteral("2");
    link(key, add(3, store.toUtf8()));
    ASSERT_TRUE(db().setSetting("MandantName", (QStringLiteral("Acme") + override).toUtf8(), ProgramOwnWrite));
    auto order = receiptOrder(tmIssue);
    TValuesSampler& sampler = *order->getSampler();
    sampler.doorsAsHtml = true;
    const QString isolate(QChar(0x2066));
    // The override is still open where each of these texts ends, so it has to be closed before the
    // isolate around it is.
    const QString end = QString(QChar(0x202C)) + QChar(0x2069);
    EXPECT_EQ(value(sampler, QStringLiteral("person.name")), isolate + QStringLiteral("Meyer") + override + end);
    EXPECT_EQ(value(sampler, QStringLiteral("doc.licensee")), isolate + QStringLiteral("Acme") + override + end);
    // The break stands outside the isolate, and the second door, which sets no direction, gets
    // none.
    EXPECT_EQ(value(sampler, QStringLiteral("doors")), isolate + store + end + QString::fromUtf8("<br>Tür Büro 1.07"));

    sampler.doorsAsHtml = false;
    EXPECT_EQ(value(sampler, QStringLiteral("person.name")), QStringLiteral("Meyer") + override);
}

// A receipt is a document: printed by a user who has a building hidden, it lists every door the key opens, that
// building's too.
TEST_F(PrintOrderTest, AReceiptListsEveryDoorAlsoOfABuildingHiddenFromTheUser)
{
    addPossession(QStringLiteral("Erika Muster"), {});
    const int64_t hidden = add(2, QByteArrayLiteral("Haus Verborgen"));
    const int64_t store = add(3, QByteArrayLiteral("Lager 2"));
    link(store, hidden);
    link(key, store);
    UserAuthUnit::CurrentUserAuth().hiddenBuildings.add(hidden);
    auto order = receiptOrder(tmIssue);
    const QString doors = value(*order->getSampler(), QStringLiteral("doors"));
    // Emptied as soon as the text is read, so the hidden building doesn't stay with the current
    // user.
    UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
    // A door linked to a building is followed by two blanks and the building's name in brackets; a
    // door without one is listed by its name alone.
    EXPECT_EQ(doors, QString::fromUtf8("Lager 2  (Haus Verborgen)\r\nTür Büro 1.07"));
}

// A cylinder's papers list the doors it sits in, not the doors the other cylinders of its locking groups reach as
// a key's would, and name it by the word for its class.
TEST_F(PrintOrderTest, ACylinderStandsForTheDoorsItSitsInAndIsNamedACylinder)
{
    addPossession(QStringLiteral("Meier"), {});
    const int64_t cylinder = add(6, QByteArrayLiteral("Z K01 0.01"));
    link(cylinder, add(3, QByteArrayLiteral("Tür 0.01")));
    const int64_t group = add(7, QByteArrayLiteral("Flur K01"));
    const int64_t neighbour = add(6, QByteArrayLiteral("Z K01 0.02"));
    link(neighbour, add(3, QByteArrayLiteral("Tür 0.02")));
    // The group holds both cylinders, and the key is linked to the group as well. So the key
    // reaches both their doors in addition to the one the fixture linked to it directly.
    for (int64_t c : {cylinder, neighbour})
        link(c, group);
    link(key, group);
    // The cylinder lists one door though its group leads to the neighbour's; the key lists all
    // three. Without a record the doors come out as "-", but the word for the class stays empty.
    const struct
    {
        const char* what;
        int64_t item;
        const char* doors;
        const char* word;
    } cases[] = {
        {"cylinder", cylinder, "Tür 0.01", "Zylinder"},
        {"key", key, "Tür 0.01\r\nTür 0.02\r\nTür Büro 1.07", "Schlüssel"},
        {"no record", 0, "-", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TValuesSampler sampler;
        sampler.mainId = c.item;
        EXPECT_EQ(value(sampler, QStringLiteral("doors")), QString::fromUtf8(c.doors));
        EXPECT_EQ(value(sampler, QStringLiteral("item.class")), QString::fromUtf8(c.word));
    }
}

TEST_F(PrintOrderTest, ImageTagNamesAnExistingFileOnly)
{
    writeFile(dataFolder() + QStringLiteral("Images/logo \"a\".png"), "png");
    TValuesSampler sampler;
    // The file name contains quotes, which would end the src attribute early if they were not
    // encoded.
    const QString expectedSrc = BasicsUnit::encodeXmlEntities(dataFolder() + QStringLiteral("Images/logo \"a\".png"));
    // The folder placeholder is found in either case, and backslashes become slashes. A bare 40 is
    // taken as pixels.
    EXPECT_EQ(value(sampler, QStringLiteral("image"),
                    {QStringLiteral("file=%DATAPATH%\\Images\\logo \"a\".png"), QStringLiteral("width=40")}),
              QStringLiteral("<img src=\"") + expectedSrc + QStringLiteral("\" style=\"width:40px\" />"));
    // The data folder already ends in a slash, so the one after the placeholder must not lead to a
    // double slash. A width with a unit is kept as given.
    EXPECT_EQ(value(sampler, QStringLiteral("image"),
                    {QStringLiteral("file=%datapath%/Images/logo \"a\".png"), QStringLiteral("width=3cm")}),
              QStringLiteral("<img src=\"") + expectedSrc + QStringLiteral("\" style=\"width:3cm\" />"));
    // A missing file gives no tag at all, not a tag that points nowhere.
    EXPECT_EQ(value(sampler, QStringLiteral("image"), {QStringLiteral("file=%datapath%Images/none.png")}), QString());
}

TEST_F(PrintOrderTest, ListTableCarriesFormEncodedAttributesAndEscapedCells)
{
    TPrintOrder order;
    // Setting no table on a new order creates no sampler. Reading through sampler() doesn't create
    // one either, unlike getSampler().
    order.setListTable(nullptr, false);
    EXPECT_EQ(order.sampler(), nullptr);
    auto* table = new TTable;
    table->tableText = QStringLiteral("Keys & more");
    table->setCellText(0, 0, QStringLiteral("<b>"));
    // With true the order takes over the table and frees it, so the test must not delete it.
    order.setListTable(table, true);
    TValuesSampler& sampler = *order.getSampler();
    // The class is form encoded: the blank becomes "+" and the slash "%2F". Cell texts are escaped
    // as HTML instead, here even without doorsAsHtml being set.
    const QString list = value(sampler, QStringLiteral("list"), {QStringLiteral("class=List Style/1")});
    EXPECT_TRUE(list.startsWith(QStringLiteral("<table class=\"List+Style%2F1\">"))) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("&lt;b&gt;")));
    EXPECT_EQ(value(sampler, QStringLiteral("doc.title")), QStringLiteral("Keys & more"));
    // Referencing another table frees the adopted one; referencing the same one again changes nothing.
    TTable other;
    order.setListTable(&other, false);
    order.setListTable(&other, false);
    EXPECT_EQ(sampler.listTable(), &other);
    // The order is declared before this table and so is destroyed after it; it has to let go of
    // the table first.
    order.setListTable(nullptr, false);
}

TEST_F(PrintOrderTest, MarginsAndOutputFileName)
{
    TPrintOrder order;
    TPrintMargins margins;
    // Without a template record the defaults apply: left 22, right 15, top and bottom 16.
    order.getMargins(margins);
    EXPECT_EQ(margins,
              (TPrintMargins{QStringLiteral("22"), QStringLiteral("15"), QStringLiteral("16"), QStringLiteral("16")}));
    const int64_t record = add(69, QByteArrayLiteral("Quittung"));
    setField(record, "MarginLeft", QStringLiteral("30"));
    // The record's number is enough for getMargins to read its fields. Only the left margin is
    // stored, so the others stay at their defaults.
    order.templateSolution.ds.id = record;
    order.getMargins(margins);
    EXPECT_EQ(margins.left, QStringLiteral("30"));
    EXPECT_EQ(margins.top, QStringLiteral("16"));
    // Margins set on the order go before those of the record and are handed out unchanged, even
    // empty ones or the "x" that is no number.
    order.marginsSet = true;
    order.templateSolution.ds.margins = {QStringLiteral("1"), {}, QStringLiteral("x"), {}};
    order.getMargins(margins);
    EXPECT_EQ(margins, order.templateSolution.ds.margins);

    QString name = QStringLiteral("x");
    order.getOutputFileName(name);
    EXPECT_EQ(name, QString());
    order.pdfFileName = dataFolder() + QStringLiteral("r.pdf");
    order.getOutputFileName(name);
    EXPECT_EQ(name, order.pdfFileName);
    // As soon as a file with this ending lies beside the PDF, the order names that one as its
    // output.
    writeFile(order.pdfFileName + QStringLiteral(".out.pdf"), "%PDF-");
    order.getOutputFileName(name);
    EXPECT_EQ(name, order.pdfFileName + QStringLiteral(".out.pdf"));
}

} // namespace
} // namespace morvek::test
