/*
 * Tests how the message frame lays out its lines, and the modal windows built around it. The
 * confirm and info calls block until their window closes, so a test queues its answer beforehand
 * with actOnWindow. A timer then fires inside the modal loop, stores what the window shows in the
 * fixture and presses a button. The checks after the call read these stored values, because the
 * window is gone by then.
 */
#include "pages/MsgDlgFrameUnit.h"

#include "pages/PagesUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/WordWrapUnit.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

class MsgDlgFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form = std::make_unique<TContentForm>();
        form->resize(1000, 700);
        form->show();
    }

    // Acts on the window the form shows next, from inside its modal loop; records what it saw.
    void actOnWindow(std::function<void(TWindowFrame*)> action)
    {
        // The form is the timer's context object, so a pending call is dropped if the form is
        // destroyed first. The lambda is mutable because a retry moves the action on into the next
        // timer.
        QTimer::singleShot(30, form.get(), [this, action = std::move(action)]() mutable {
            auto* window = qobject_cast<TWindowFrame*>(form->topFrame());
            if (!window || !window->inModalLoop()) // still being made
                return actOnWindow(std::move(action));
            seen = window;
            title = window->windowBar()->text().trimmed();
            // isVisibleTo tells whether the button itself was hidden within the window, whatever
            // the state of the form around it.
            okVisible = window->okButton()->isVisibleTo(window);
            cancelVisible = window->cancelButton()->isVisibleTo(window);
            content = qobject_cast<TMsgDlgFrame*>(window->contentFrame());
            if (content && content->textArea())
                lines = content->textArea()->labelCount();
            // A picture is saved when MORVEK_SHOTS names a folder. The file is named after the
            // title, so a later window with the same title replaces it.
            if (!qgetenv("MORVEK_SHOTS").isEmpty())
                form->grab().save(qEnvironmentVariable("MORVEK_SHOTS") + QStringLiteral("/MsgDlg-") + title +
                                  QStringLiteral(".png"));
            // This must come last: the action closes the window, and the values above are read
            // from its live widgets.
            action(window);
        });
    }

    std::unique_ptr<TContentForm> form;
    // A QPointer turns null when its object is deleted, which lets the tests check that the window
    // was freed.
    QPointer<TWindowFrame> seen;
    QString title;
    bool okVisible = false;
    bool cancelVisible = false;
    QPointer<TMsgDlgFrame> content;
    int lines = 0;
};

} // namespace

TEST(MsgDlgFrame, EachLineBreakStartsALineAndLongLinesWrapWithinTheWidth)
{
    QWidget parent;
    TMsgDlgFrame frame(&parent);
    const QString longLine = QStringLiteral("Schlüssel ").repeated(40).trimmed();
    // The two breaks differ on purpose: label 1 must read "Zweite" without a trailing carriage
    // return. The long line has 399 characters with blanks to break at.
    frame.setText(QStringLiteral("Erste Zeile\nZweite\r\n") + longLine);
    TTextArea* area = frame.textArea();
    ASSERT_NE(area, nullptr);
    EXPECT_GE(area->labelCount(), 4); // two short lines and the long one in at least two pieces
    int lastTop = -1;
    for (int i = 0; i < area->labelCount(); ++i) {
        const QLabel* label = area->label(i);
        EXPECT_GE(label->x(), 40);
        // Text starts at x 40 and may be 400 wide, so no label may reach beyond 440.
        EXPECT_LE(label->x() + label->width(), 40 + 400);
        EXPECT_GT(label->y(), lastTop); // one label per line: none of these shares a line
        lastTop = label->y();
    }
    EXPECT_EQ(area->label(0)->text(), QStringLiteral("Erste Zeile"));
    EXPECT_EQ(area->label(1)->text(), QStringLiteral("Zweite"));
    EXPECT_EQ(frame.width(), area->widestX() + 40);
    EXPECT_EQ(frame.height(), area->y() + 20);
    EXPECT_GT(frame.height(), 4 * area->textHeight());
}

TEST_F(MsgDlgFrameTest, ConfirmAnswersTheButtonPressed)
{
    const struct
    {
        const char* button;
        int result;
    } cases[] = {{"OkBtn", wrOk}, {"CancelBtn", wrCancel}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Queued before the blocking call. The reference to c stays valid because the action runs
        // while confirmWindow is still on the stack.
        actOnWindow([&](TWindowFrame* window) {
            QTest::mouseClick(window->findChild<QPushButton*>(QString::fromLatin1(c.button)), Qt::LeftButton);
        });
        EXPECT_EQ(MsgDlgFrameUnit::confirmWindow(form.get(), QStringLiteral("Person endgültig löschen?")), c.result);
        EXPECT_EQ(title, QString::fromUtf8("Bestätigung"));
        EXPECT_TRUE(okVisible);
        EXPECT_TRUE(cancelVisible);
        EXPECT_EQ(lines, 1);
        EXPECT_TRUE(seen.isNull()); // freed before the answer comes back
        EXPECT_EQ(form->windowFrameCount(), 0);
        EXPECT_EQ(form->backdrop(), nullptr);
    }
}

TEST_F(MsgDlgFrameTest, ConfirmWithoutAFormAnswersCloseAndShowsNothing)
{
    // A plain widget is no content form, and no action is queued here, so a call that did open a
    // modal window would never return.
    QWidget plain;
    EXPECT_EQ(MsgDlgFrameUnit::confirmWindow(&plain, QStringLiteral("x")), wrClose);
    EXPECT_EQ(MsgDlgFrameUnit::confirmWindow(nullptr, QStringLiteral("x")), wrClose);
    EXPECT_EQ(MsgDlgFrameUnit::createMessageWindow(&plain, QStringLiteral("x")), nullptr);
    MsgDlgFrameUnit::showInfoWindow(&plain, QStringLiteral("x")); // returns at once
}

TEST_F(MsgDlgFrameTest, InfoWindowHasOneOkThatEscapePressesToo)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        actOnWindow([&](TWindowFrame* window) {
            if (escape)
                QTest::keyClick(window->okButton(), Qt::Key_Escape);
            else
                QTest::mouseClick(window->okButton(), Qt::LeftButton);
        });
        pages::TPageServices services;
        services.showInfoWindow(form.get(), QStringLiteral("Die Person wurde gelöscht.\nDaten bereinigt."));
        EXPECT_EQ(title, QStringLiteral("Info"));
        EXPECT_TRUE(okVisible);
        EXPECT_FALSE(cancelVisible);
        EXPECT_EQ(lines, 2);
        EXPECT_TRUE(seen.isNull());
        EXPECT_EQ(form->windowFrameCount(), 0);
    }
}
