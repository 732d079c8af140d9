// Texts of the main window's pages shown whole at the sizes of small and middle screens, in either language: after a
// handover was booked and after the language was switched while the pages stood made.

#include "foundation/LngUnit.h"
#include "foundation/PgmSetUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameTransferUnit.h"
#include "pages/PagesUnit.h"
#include "platform/Dialogs.h"
#include "shell/MorvekForm.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/ListFieldsUnit.h"
#include "store/MandantUnit.h"
#include "store/RecordClasses.h"
#include "tests/mainroad/MainWindowSession.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/ScopedLanguage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <optional>

using morvek::test::MainWindowFixture;

namespace {

class TextsFitTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(morvek::test::installProgramServicesInGerman(m_language, m_ui->dialogs));
        person = db().newNamedRecord(RecordClass::Person, "Paula Prell", {});
        db().setValue(key, "cnt", "30");
        db().setValue(key, "total", "30");
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        morvek::test::showMainWindow(form, user);
        if (HasFatalFailure())
            return;
        for (int page : {shell::pgPersons, shell::pgTransfer, shell::pgKeys})
            form.switchToPage(page, true);
        keys = dynamic_cast<TFrameKeys*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys));
        transfer = dynamic_cast<TFrameTransfer*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer));
        ASSERT_TRUE(keys && transfer);
    }
    void TearDown() override
    {
        Unit1::applyLanguage(langGerman);
        form.hide();
        morvek::test::removeProgramServices();
        Unit1::loadQtTranslations(QString());
        ListFieldsUnit::resetDictionary();
        MainWindowFixture::TearDown();
    }

    // The main window as the user sees it, saved when a folder for pictures is named.
    void picture(const QString& name)
    {
        const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            form.grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // The button's text within the room its frame leaves.
    static bool fits(const QPushButton* button)
    {
        return button->width() >= button->sizeHint().width();
    }

    std::optional<morvek::test::ScopedLanguage> m_language;
    TMorvekForm form;
    TFrameKeys* keys = nullptr;
    TFrameTransfer* transfer = nullptr;
    int64_t person = 0;
};

// The transfer page is shown while a handover is pending, its mode buttons hidden behind the mode's caption; once
// the handover is booked they come back, each with its whole text.
TEST_F(TextsFitTest, TheTransferPagesModeButtonsShowWholeAfterABooking)
{
    for (const uint8_t language : {langGerman, langEnglish})
        for (const QSize size : {QSize(1280, 800), QSize(1600, 1000), QSize(1920, 1080)}) {
            SCOPED_TRACE(std::to_string(language) + " " + std::to_string(size.width()));
            Unit1::applyLanguage(language);
            form.resize(size);
            form.switchToPage(shell::pgPersons, true);
            UnitMorvek100Win::getFrameOfPage(shell::pgPersons)->showRecord(person);
            form.switchToPage(shell::pgKeys, true);
            keys->showRecord(key);
            QApplication::processEvents();
            QTest::mouseClick(keys->KeyTransferBtn, Qt::LeftButton);
            ASSERT_EQ(form.PageControl->currentIndex(), shell::pgTransfer);
            ASSERT_TRUE(transfer->logic().pending());
            QApplication::processEvents();
            QTest::mouseClick(transfer->TransferApplyBtn, Qt::LeftButton);
            ASSERT_FALSE(transfer->logic().pending()) << "booked";
            form.switchToPage(shell::pgTransfer, true);
            QApplication::processEvents();
            for (QPushButton* b : {transfer->OrderBtn, transfer->IssueBtn, transfer->ReturnBtn, transfer->DamagedBtn,
                                   transfer->LostBtn, transfer->FoundBtn}) {
                ASSERT_TRUE(b->isVisible()) << b->objectName().toStdString();
                EXPECT_TRUE(fits(b)) << b->text().toStdString() << ": " << b->width() << " of "
                                     << b->sizeHint().width();
            }
            picture(QStringLiteral("Transfer-%1-%2").arg(language).arg(size.width()));
        }
}

// The keys page's link tabs are made in German; switched to English, each tab holds its whole caption.
TEST_F(TextsFitTest, TheKeysPagesLinkTabsHoldTheirCaptionsAfterALanguageSwitch)
{
    for (const QSize size : {QSize(1280, 800), QSize(1600, 1000), QSize(1920, 1080)})
        for (const uint8_t language : {langEnglish, langGerman, langEnglish}) {
            SCOPED_TRACE(std::to_string(language) + " " + std::to_string(size.width()));
            form.resize(size);
            // Switched where the user switches it, on another page: the keys page is laid out when shown again.
            form.switchToPage(shell::pgTransfer, true);
            Unit1::applyLanguage(language);
            form.switchToPage(shell::pgKeys, true);
            keys->showRecord(key);
            QApplication::processEvents();
            QTabBar* tabs = keys->LinkPageControl->tabBar();
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i))
                    continue;
                const QString caption = tabs->tabText(i);
                EXPECT_GE(tabs->tabRect(i).width(), tabs->fontMetrics().horizontalAdvance(caption))
                    << caption.toStdString();
                EXPECT_LE(tabs->tabRect(i).right(), tabs->width()) << caption.toStdString();
            }
            EXPECT_LE(tabs->width(), keys->LinkPageControl->width());
            picture(QStringLiteral("Keys-%1-%2").arg(language).arg(size.width()));
        }
}

// A link tab's mark says that the key shown has links of its kind. The language switch captions the tabs anew; the
// marks stay where they were, in either direction, and go with the next key shown.
TEST_F(TextsFitTest, TheKeysPagesLinkTabsKeepTheirMarksThroughALanguageSwitch)
{
    const int64_t door = db().newNamedRecord(RecordClass::Door, "Tür 7", {});
    const int64_t cylinder = db().newNamedRecord(RecordClass::Cylinder, "Zyl 7", {});
    db().link(key, door, RecordClass::Key, RecordClass::Door);
    db().link(key, cylinder, RecordClass::Key, RecordClass::Cylinder);
    const int64_t plain = db().newNamedRecord(RecordClass::Key, "Ohne 1", {});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QString mark = QString::fromUtf8(" \u2022");
    QTabWidget* tabs = keys->LinkPageControl;
    const auto marked = [&] {
        QList<int> on;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i).endsWith(mark))
                on << i;
        return on;
    };
    const QList<int> linked{tabs->indexOf(keys->LinkDoorsSheet), tabs->indexOf(keys->LinkCylsSheet)};
    Unit1::applyLanguage(langGerman);
    for (const uint8_t to : {langEnglish, langGerman, langEnglish}) {
        SCOPED_TRACE(std::to_string(to));
        form.switchToPage(shell::pgKeys, true);
        keys->showRecord(key);
        for (int i : linked)
            ASSERT_TRUE(marked().contains(i)) << tabs->tabText(i).toStdString();
        const QList<int> before = marked();
        const QString doorsBefore = tabs->tabText(linked.at(0));
        Unit1::applyLanguage(to);
        QApplication::processEvents();
        EXPECT_NE(tabs->tabText(linked.at(0)), doorsBefore) << "captioned in the other language";
        EXPECT_EQ(marked(), before) << tabs->tabText(linked.at(0)).toStdString();
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_FALSE(tabs->tabText(i).endsWith(mark + mark)) << tabs->tabText(i).toStdString();
    }
    keys->showRecord(plain);
    EXPECT_TRUE(marked().isEmpty());
}

// The least window a stored state leaves (801 x 533, and its least width 789): every page, with a record shown where
// it has records, in either language, keeps each of its controls at least at its least size: no button is squeezed
// under its neighbour or cut to part of its caption. Where a page needs more room than the window has, it scrolls;
// every button can be brought into view whole, inside the window. With room enough nothing scrolls.
TEST_F(TextsFitTest, EveryPageIsWholeAndWithinReachAtTheLeastWindowSize)
{
    const int64_t cylinder = db().newNamedRecord(RecordClass::Cylinder, "Zyl 7", {});
    const int64_t group = db().newNamedRecord(RecordClass::Group, "Gruppe 7", {});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QMap<int, int64_t> records{{shell::pgBuildings, db().firstOfClass(RecordClass::Building)},
                                     {shell::pgDoors, db().firstOfClass(RecordClass::Door)},
                                     {shell::pgCyls, cylinder},
                                     {shell::pgGroups, group},
                                     {shell::pgKeys, key},
                                     {shell::pgCabinet, cabA},
                                     {shell::pgPersons, person},
                                     {shell::pgUsers, user}};
    const auto scrollAreaOf = [this](QWidget* page) -> QScrollArea* {
        for (QWidget* w = page->parentWidget(); w && w != &form; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w))
                return area;
        return nullptr;
    };
    const auto within = [this](QWidget* w, const QWidget* outer) {
        const QRect r(w->mapTo(&form, QPoint(0, 0)), w->size());
        return QRect(outer->mapTo(&form, QPoint(0, 0)), outer->size()).contains(r) && form.rect().contains(r);
    };
    const auto check = [&](int page, const QSize& size) {
        form.switchToPage(page, true);
        shell::RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page);
        if (records.contains(page))
            frame->showRecord(records.value(page));
        QWidget* shown = frame->widget();
        // Buttons shown with the record take their widths, and the page follows its least size as the layout
        // requests travel up, a level per round of events; the splitters inside share out the page's width only
        // after it has it. Counted in rounds rather than waited for by the clock: a loaded machine gives fewer.
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        SCOPED_TRACE(shown->objectName().toStdString());
        EXPECT_GE(shown->width(), shown->minimumSizeHint().width());
        EXPECT_GE(shown->height(), shown->minimumSizeHint().height());
        QScrollArea* area = scrollAreaOf(shown);
        if (size.width() >= 1280) {
            ASSERT_NE(area, nullptr);
            EXPECT_EQ(shown->size(), area->viewport()->size()) << "no scrolling with room enough";
            return;
        }
        QList<QAbstractButton*> buttons;
        for (QAbstractButton* b : shown->findChildren<QAbstractButton*>())
            if (b->isVisible() && !b->text().isEmpty() && !qobject_cast<QTabBar*>(b->parentWidget()))
                buttons << b;
        for (QAbstractButton* b : buttons) {
            SCOPED_TRACE(b->objectName().toStdString() + " " + b->text().toStdString());
            EXPECT_GE(b->width(), b->sizeHint().width()) << "caption cut";
            for (QAbstractButton* other : buttons)
                if (other != b && other->parentWidget() == b->parentWidget()) {
                    EXPECT_FALSE(other->geometry().intersects(b->geometry())) << other->objectName().toStdString();
                }
            // Scrolled into view by every scrolling area it stands in, the innermost first (the editor's own).
            for (QWidget* w = b->parentWidget(); w && w != &form; w = w->parentWidget())
                if (auto* scrolling = qobject_cast<QScrollArea*>(w))
                    scrolling->ensureWidgetVisible(b, 0, 0);
            // Inside every panel it stands on, up to the window, where the user can reach it.
            for (QWidget* outer = b->parentWidget(); outer && outer != &form; outer = outer->parentWidget())
                EXPECT_TRUE(within(b, outer)) << "outside " << outer->objectName().toStdString();
        }
        picture(QStringLiteral("Least-%1-%2-%3").arg(LngEnv()->requestedLanguage()).arg(form.width()).arg(page));
    };
    for (const uint8_t language : {langGerman, langEnglish})
        for (const QSize size : {QSize(801, 533), QSize(789, 533), QSize(1280, 800)}) {
            SCOPED_TRACE(std::to_string(language) + " " + std::to_string(size.width()));
            Unit1::applyLanguage(language);
            form.showNormal();
            form.resize(size);
            QApplication::processEvents();
            for (int page = shell::pgBuildings; page < shell::PageCount; ++page)
                check(page, size);
        }
}

} // namespace
