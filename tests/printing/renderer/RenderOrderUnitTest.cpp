#include "printing/renderer/RenderOrderUnit.h"

#include "printing/renderer/HtmlRenderingUnit.h"
#include "printing/renderer/OutputAdapterForPdfUnit.h"
#include "tests/printing/renderer/PdfTools.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using morvek::test::runTool;

class RenderOrderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"pdfinfo", "pdftotext", "pdfimages", "qpdf"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        order.marginTop = order.marginRight = order.marginBottom = order.marginLeft = 20;
    }

    // Renders, saves and checks the file with qpdf; answers the file name.
    QString renderToFile(const QByteArray& html)
    {
        order.html = html;
        const TResultRec result = order.execute();
        EXPECT_LE(result.code, rOk) << order.errorText.toStdString();
        const QString name = dir.filePath(QStringLiteral("out.pdf"));
        EXPECT_TRUE(order.saveToFile(name));
        int code = -1;
        const QString check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), name}, &code);
        EXPECT_EQ(code, 0) << check.toStdString();
        EXPECT_FALSE(check.contains(QStringLiteral("WARNING"))) << check.toStdString();
        return name;
    }

    int pages(const QString& name)
    {
        const QString info = runTool(QStringLiteral("pdfinfo"), {name});
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    QString text(const QString& name)
    {
        return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), name, QStringLiteral("-")});
    }

    morvek::test::ScopedUi ui;
    QTemporaryDir dir;
    TRenderOrder order;
};

TEST_F(RenderOrderTest, ReceiptWithLogoPrintsItsValuesAndPicture)
{
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    QImage picture(120, 40, QImage::Format_RGB32);
    picture.fill(QColor(0, 90, 160));
    ASSERT_TRUE(picture.save(logo));
    const QString css = dir.filePath(QStringLiteral("receipt.css"));
    morvek::test::writeFile(css, "td { border: 1px solid gray; padding: 2px } .value { font-weight: bold }");
    const QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\"" +
                            css.toUtf8() +
                            "\"></head><body style=\"font-family: Arial; font-size: 10pt\">"
                            "<img src=\"" +
                            logo.toUtf8() +
                            "\" width=\"120\"><h1>Schl&uuml;sselquittung</h1>"
                            "<table><tr><th>Schl&uuml;ssel</th><th>Empf&auml;nger</th></tr>"
                            "<tr><td class=\"value\">K-4711</td><td>M&uuml;ller, Anna</td></tr></table>"
                            "<p>Ausgegeben am 2024-03-05</p></body></html>";
    const QString name = renderToFile(html);
    EXPECT_EQ(pages(name), 1);
    const QString words = text(name);
    for (const char* value : {"K-4711", "Müller, Anna", "Schlüsselquittung", "Ausgegeben am 2024-03-05"})
        EXPECT_TRUE(words.contains(QString::fromUtf8(value))) << value << "\n" << words.toStdString();
    const QString images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), name});
    EXPECT_TRUE(images.contains(QRegularExpression(QStringLiteral("\\n\\s+1\\s+0\\s+image\\s+120\\s+40\\s"))))
        << images.toStdString();
    EXPECT_TRUE(order.errorText.isEmpty()) << order.errorText.toStdString();

    QFile::remove(name);
    EXPECT_FALSE(order.saveToFile(dir.filePath(QStringLiteral("missing/out.pdf"))));
    EXPECT_FALSE(order.saveToFile(QString()));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST_F(RenderOrderTest, LongDocumentsRunOverPagesAndLandscapeIsWider)
{
    QByteArray body;
    // 48 points a block, 728 printable points a page: a block belongs to the page its top edge is on, so 16
    // fit the first page and 40 need three.
    for (int i = 1; i <= 40; ++i)
        body += "<div style=\"height:48px\">Absatz " + QByteArray::number(i) + "</div>";
    const QString name = renderToFile("<html><body>" + body + "</body></html>");
    EXPECT_EQ(pages(name), 3);
    const QStringList perPage = text(name).split(QChar(12));
    ASSERT_GE(perPage.size(), 3);
    EXPECT_TRUE(perPage[0].contains(QStringLiteral("Absatz 16\n")));
    EXPECT_FALSE(perPage[0].contains(QStringLiteral("Absatz 17\n")));
    EXPECT_TRUE(perPage[1].contains(QStringLiteral("Absatz 17\n")));
    EXPECT_TRUE(perPage[2].contains(QStringLiteral("Absatz 40")));

    order.landscape = true;
    const QString wide = renderToFile("<html><body>" + body + "</body></html>");
    EXPECT_EQ(pages(wide), 4);
    EXPECT_TRUE(runTool(QStringLiteral("pdfinfo"), {wide}).contains(QStringLiteral("842 x 595")));
}

TEST_F(RenderOrderTest, FailuresGiveCodesAboveNineAndNoPdf)
{
    const std::vector<std::tuple<QByteArray, int, int, TStandardResult, const char*>> cases = {
        {"<html><body><table><tr><td>x</tr></table></body></html>", 20, 20, rStructureErr, "Error parseHtml()"},
        {"<body>x</body>", 20, 20, rHtmlTagMissing, "Error transferHtmlToDOM()"},
        {"<html><body>x</body><body>y</body></html>", 20, 20, rForbiddenTag, "Error transferHtmlToDOM()"},
        {"<html><head><title>t</title></head></html>", 20, 20, rBodyTagMissing, "Error calcLayout()"},
        {"<html><body>x</body></html>", 150, 20, rParametersErr, "margins"},
        {"<html><body>x</body></html>", 20, 110, rParametersErr, "margins"},
    };
    for (const auto& [html, topBottom, leftRight, code, text] : cases) {
        TRenderOrder failing;
        failing.html = html;
        failing.marginTop = failing.marginBottom = topBottom;
        failing.marginLeft = failing.marginRight = leftRight;
        const TResultRec result = failing.execute();
        EXPECT_EQ(result.code, code) << html.constData();
        EXPECT_TRUE(failing.errorText.contains(QLatin1String(text))) << failing.errorText.toStdString();
        EXPECT_TRUE(failing.pdfStream.isEmpty()) << html.constData();
        EXPECT_FALSE(failing.saveToFile(dir.filePath(QStringLiteral("never.pdf"))));
    }
    // 110 mm left and right fit a landscape page but not a portrait one.
    TRenderOrder wide;
    wide.html = "<html><body>x</body></html>";
    wide.marginLeft = wide.marginRight = 110;
    wide.landscape = true;
    EXPECT_EQ(wide.execute().code, rOk) << wide.errorText.toStdString();
}

TEST(PaginationTest, ABoxStaysWholeOnThePageItStartsOn)
{
    auto* document = new THtml;
    ASSERT_TRUE(document->parseHtml("<html><body><div style=\"height:800px\">a</div><div style=\"height:100px\">b "
                                    "<p>c</p></div><div>d</div></body></html>"));
    document->loadStyleSheets();
    TPdfDocument pdf;
    auto* adapter = new TPdfAdapter;
    adapter->setPdfDocument(&pdf);
    adapter->addPage();
    adapter->selectPage(0, true);
    adapter->setMarginsMm(0, 0, 0, 0);
    THtmlRenderer renderer;
    renderer.setOutputAdapter(adapter, true);
    renderer.setHtml(document, true);
    ASSERT_EQ(renderer.transferHtmlToDOM(), rOk);
    ASSERT_TRUE(renderer.calcLayout());
    renderer.placeElements();
    renderer.paginate();
    EXPECT_EQ(adapter->pageCount, 2);
    const auto pageOf = [&](const char* tag, int n) {
        TXmlList* list = document->elementList();
        for (int32_t i = 0; i < list->count(); ++i)
            if (list->at(i)->lowerName == tag && list->at(i)->kind == tStartTag && n-- == 0)
                return list->at(i)->box->page;
        return -1;
    };
    EXPECT_EQ(pageOf("div", 0), 1);
    EXPECT_EQ(pageOf("div", 1), 1) << "starts at 800 of 842 and reaches beyond";
    EXPECT_EQ(pageOf("p", 0), 1);
    EXPECT_EQ(pageOf("div", 2), 2);
    renderer.paintPages();
    EXPECT_EQ(pdf.pageCount(), 2);
}

TEST(PaginationTest, LinesOfATallParagraphMoveOnWhileTheParagraphStays)
{
    QByteArray lines;
    for (int i = 0; i < 100; ++i)
        lines += "line<br>";
    TRenderOrder order;
    order.html = "<html><body><p>" + lines + "</p></body></html>";
    ASSERT_EQ(order.execute().code, rOk) << order.errorText.toStdString();
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("tall.pdf"));
    ASSERT_TRUE(order.saveToFile(name));
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "pdfinfo is not installed";
    const QString info = runTool(QStringLiteral("pdfinfo"), {name});
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(pages.hasMatch());
    EXPECT_GE(pages.captured(1).toInt(), 2);
}

TEST(PaginationTest, MarginsWithoutRoomEndAtOnce)
{
    auto* document = new THtml;
    ASSERT_TRUE(document->parseHtml("<html><body><div>a</div><div>b</div></body></html>"));
    TPdfDocument pdf;
    auto* adapter = new TPdfAdapter;
    adapter->setPdfDocument(&pdf);
    adapter->addPage();
    adapter->selectPage(0, true);
    adapter->setMarginsMm(150, 20, 150, 20);
    THtmlRenderer renderer;
    renderer.setOutputAdapter(adapter, true);
    renderer.setHtml(document, true);
    ASSERT_EQ(renderer.transferHtmlToDOM(), rOk);
    ASSERT_TRUE(renderer.calcLayout());
    renderer.placeElements();
    renderer.paginate();
    EXPECT_EQ(adapter->pageCount, 1);
    EXPECT_EQ(renderer.bodyBox()->page, 0) << "a band of no height takes no box";
}

TEST(PaginationTest, SpanEndInALaterBlockKeepsTheFont)
{
    TRenderOrder order;
    order.html = "<html><body><div><b>a</div>b</b> c</body></html>";
    EXPECT_EQ(order.execute().code, rOk) << order.errorText.toStdString();
    EXPECT_FALSE(order.pdfStream.isEmpty());
}

} // namespace
