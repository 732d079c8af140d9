#include "foundation/ParamsUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/StringGrid.h"
#include "shell/WindowFrameUnit.h"
#include "tests/printing/PrintingFixture.h"
#include "tools/StampedKeysFrameUnit.h"

#include <QApplication>
#include <QLabel>

namespace morvek::test {
namespace {

class StampedKeysTest : public PrintingFixture
{
};

TEST_F(StampedKeysTest, KeyWithoutCopiesShowsAnEmptyGridAndNone)
{
    const int64_t bare = add(4, QByteArrayLiteral("Schlüssel ohne Kennung"));
    TStampedKeysFrame frame;
    frame.loadKey(bare);
    auto* grid = frame.findChild<TStringGrid*>(QStringLiteral("Grid"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(frame.findChild<QLabel*>(QStringLiteral("SumLabel"))->text(), StampedKeysFrameUnit::sumText(0, bare));
    EXPECT_TRUE(frame.findChild<QLabel*>(QStringLiteral("SumLabel"))->text().startsWith(QStringLiteral("0 ")));
    EXPECT_TRUE(
        frame.findChild<QLabel*>(QStringLiteral("KeyNameLabel"))->text().startsWith(QString::fromUtf8("Schlüssel")));
}

TEST_F(StampedKeysTest, CopiesShowTheirHolderAndReloadAfterAChange)
{
    addPossession(QStringLiteral("Meier"), QString());
    const int64_t cabinet = add(8, QByteArrayLiteral("Schrank A"));
    TStampedKeysFrame frame;
    frame.loadKey(key);
    auto* grid = frame.findChild<TStringGrid*>(QStringLiteral("Grid"));
    ASSERT_EQ(grid->rowCount(), 2);
    QString date;
    ParamsUnit::isoToDisplayDate(date, QStringLiteral("2024-03-05"));
    EXPECT_EQ(grid->cell(0, 1), QStringLiteral(" A-7"));
    EXPECT_EQ(grid->cell(3, 1), QLatin1Char(' ') + date);
    EXPECT_EQ(grid->cell(4, 1), QStringLiteral(" D-1"));
    EXPECT_TRUE(grid->cell(5, 1).contains(QStringLiteral("Meier"))) << grid->cell(5, 1).toStdString();
    EXPECT_NE(grid->object(0, 1), nullptr);

    // A second copy kept in a cabinet; 0 reloads the key shown.
    setField(key, "own", db().getValueW(key, "own") + QStringLiteral(";C%1=1|2024-01-02||||A-8|||%1").arg(cabinet));
    frame.loadKey(0);
    EXPECT_EQ(frame.shownKey(), key);
    ASSERT_EQ(grid->rowCount(), 3);
    const int other = grid->cell(0, 1) == QStringLiteral(" A-8") ? 1 : 2;
    EXPECT_EQ(grid->cell(0, other), QStringLiteral(" A-8"));
    EXPECT_EQ(grid->cell(1, other), QStringLiteral(" Schrank A"));
    EXPECT_TRUE(frame.findChild<QLabel*>(QStringLiteral("SumLabel"))->text().startsWith(QStringLiteral("2 ")));
}

TEST_F(StampedKeysTest, WindowIsReadOnlyAndShowsTheKeysCopies)
{
    addPossession(QStringLiteral("Meier"), QString());
    TContentForm form;
    form.resize(1280, 800);
    std::unique_ptr<TWindowFrame> window(TStampedKeysFrame::openForKey(&form, key));
    ASSERT_NE(window, nullptr);
    auto* frame = window->findChild<TStampedKeysFrame*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(window->footPanel()->isVisibleTo(window.get()));
    EXPECT_FALSE(frame->EdPanel->isVisibleTo(frame));
    EXPECT_EQ(frame->KennungLabel->text(), StampedKeysFrameUnit::markingLabelText());
    EXPECT_EQ(frame->Grid->rowCount(), 2);
    EXPECT_EQ(TStampedKeysFrame::openForKey(nullptr, key), nullptr);

    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        return;
    window.reset();
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        form.resize(size);
        form.show();
        std::unique_ptr<TWindowFrame> shown(TStampedKeysFrame::openForKey(&form, key));
        shown->show();
        QApplication::processEvents();
        form.grab().save(shots + QStringLiteral("/StampedKeys-%1.png").arg(size.width()));
    }
}

} // namespace
} // namespace morvek::test
