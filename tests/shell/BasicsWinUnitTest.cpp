#include "shell/BasicsWinUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/OpenDocumentUnit.h"
#include "platform/DesktopServices.h"
#include "platform/MessagePump.h"
#include "platform/desktop/QtDialogs.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WhenModalShows.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

using namespace BasicsWinUnit;

namespace {

// Real dialogs for one test; whatever modal window shows is handled by the timer the test sets.
class RealDialogs
{
public:
    RealDialogs() { platform::setDialogs(&m_dialogs); }
    ~RealDialogs() { platform::setDialogs(nullptr); }

private:
    platform::QtDialogs m_dialogs;
};

using morvek::test::whenModalShows;

QAbstractButton* buttonOfResult(QWidget* dialog, int result)
{
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->property("dialogResult").toInt() == result)
            return b;
    return nullptr;
}

} // namespace

// A kept window lives as long as the window it was made for: once that is freed, the next window gets one of its
// own instead of the freed one.
TEST(BasicsWinUnitTest, AKeptWindowEndsWithItsParentAndIsMadeAgainForTheNext)
{
    struct TKept : QWidget
    {
        using QWidget::QWidget;
    };
    auto first = std::make_unique<QWidget>();
    TKept* made = BasicsWinUnit::ensureKeptWindow<TKept>(first.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(BasicsWinUnit::ensureKeptWindow<TKept>(first.get()), made) << "made once";
    first.reset();
    EXPECT_TRUE(BasicsWinUnit::keptWindow<TKept>().isNull());
    QWidget second;
    TKept* again = BasicsWinUnit::ensureKeptWindow<TKept>(&second);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->parentWidget(), &second);
}

TEST(BasicsWinUnitTest, NestedGuardedCallsCountTheirDepth)
{
    int inner = -1;
    int afterInner = -1;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            inner = platform::processMessagesDepth();
            platform::processMessagesGuarded();
            afterInner = platform::processMessagesDepth();
        },
        Qt::QueuedConnection);
    platform::processMessagesGuarded();
    for (int i = 0; i < 20 && afterInner < 0; ++i)
        platform::processMessagesGuarded();
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(afterInner, 1);
    EXPECT_EQ(platform::processMessagesDepth(), 0);
}

TEST(BasicsWinUnitTest, SharedSaveDialogsKeepTheirNames)
{
    platform::FileDialogRequest& d = getExportSaveDialog(QStringLiteral("/tmp/first.xlsx"));
    EXPECT_EQ(d.fileName, QStringLiteral("first.xlsx"));
    EXPECT_EQ(d.defaultExt, QStringLiteral("xlsx"));
    EXPECT_TRUE(d.overwritePrompt);
    getExportSaveDialog(QStringLiteral("/data/Keys.xlsx"));
    EXPECT_EQ(d.fileName, QStringLiteral("Keys"));
    getExportSaveDialog(QStringLiteral("/data/Keys.txt"));
    EXPECT_EQ(d.fileName, QStringLiteral("Keys"));
    getExportSaveDialog(QStringLiteral("Table.CSV"));
    EXPECT_EQ(d.fileName, QStringLiteral("Table"));

    platform::FileDialogRequest& pdf = getPdfSaveDialog();
    EXPECT_EQ(pdf.fileName, QStringLiteral("Dokument"));
    EXPECT_EQ(pdf.title, QStringLiteral("PDF speichern"));
    getPdfSaveDialog(QStringLiteral("/x/Receipt.pdf"));
    EXPECT_EQ(pdf.fileName, QStringLiteral("Receipt"));
    getPdfSaveDialog(QStringLiteral("/x/Receipt.xlsx"));
    EXPECT_EQ(pdf.fileName, QStringLiteral("Receipt"));
}

TEST(BasicsWinUnitTest, ExecuteDialogTakesScriptedFilesAndCloseOpenDialogRejectsARealOne)
{
    {
        morvek::test::ScopedUi ui;
        platform::FileDialogRequest req;
        presetOpenDialog(&req, QStringLiteral("/data/in/Keys.xlsx"));
        EXPECT_EQ(req.initialDir, QStringLiteral("/data/in"));
        EXPECT_EQ(req.fileName, QStringLiteral("Keys.xlsx"));
        ui.dialogs.queueFileName(QStringLiteral("/data/in/Doors.xlsx"));
        EXPECT_TRUE(executeDialog(&req));
        EXPECT_EQ(req.fileName, QStringLiteral("/data/in/Doors.xlsx"));
        ui.dialogs.queueFileName(QString());
        EXPECT_FALSE(executeDialog(&req));
        EXPECT_FALSE(executeDialog(nullptr));
        EXPECT_EQ(openFileDialog(), nullptr);
    }
    RealDialogs real;
    platform::FileDialogRequest req;
    req.title = QStringLiteral("Pick");
    bool sawDialog = false;
    whenModalShows([&](QWidget* modal) {
        sawDialog = qobject_cast<QFileDialog*>(modal) != nullptr;
        EXPECT_EQ(openFileDialog(), &req);
        closeOpenDialog();
    });
    EXPECT_FALSE(executeDialog(&req));
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(openFileDialog(), nullptr);
}

TEST(BasicsWinUnitTest, RealMessageBoxShowsPlainTextAndAnswersByButton)
{
    RealDialogs real;
    QString shownText;
    QString noCaption;
    whenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        QAbstractButton* no = buttonOfResult(box, platform::drNo);
        ASSERT_NE(no, nullptr);
        noCaption = no->text();
        no->click();
    });
    EXPECT_EQ(MsgDlgUnit::askYesNo(QStringLiteral("<b>Delete?</b>\rReally")), platform::drNo);
    EXPECT_EQ(shownText, QStringLiteral("<b>Delete?</b>\nReally"));
    EXPECT_EQ(noCaption, MsgDlgUnit::getText(6));

    // Nothing to show: no window, no wait.
    EXPECT_EQ(MsgDlgUnit::askCustomButtons(QStringLiteral("x"), {}, {}, {}, false), 0);

    // While the program ends nothing is shown (a window that did show would be refused and fail the test).
    bool shown = false;
    QTimer* watch = whenModalShows([&](QWidget* modal) {
        shown = true;
        buttonOfResult(modal, platform::drYes)->click();
    });
    platform::setTerminating(true);
    EXPECT_EQ(MsgDlgUnit::askYesNo(QStringLiteral("Still there?")), platform::drNone);
    platform::setTerminating(false);
    EXPECT_FALSE(shown);
    delete watch;
    whenModalShows([](QWidget* modal) { buttonOfResult(modal, platform::drYes)->click(); });
    EXPECT_EQ(MsgDlgUnit::askYesNo(QStringLiteral("Again?")), platform::drYes);
}

// A box belongs to the window that asks: the one whose button the user pressed, even while the window manager (or
// the program, as the basket does) keeps another window active. Boxes the same command asks next stay with it;
// a modal window standing before the asking one takes its boxes.
TEST(BasicsWinUnitTest, ABoxBelongsToTheWindowWhoseButtonAsks)
{
    RealDialogs real;
    QWidget main;
    main.setObjectName(QStringLiteral("Main"));
    // Within the offscreen screen (800 x 600), which a box is kept on.
    main.setGeometry(0, 0, 780, 560);
    QWidget asking(&main, BasicsWinUnit::ownedWindowFlags());
    asking.setObjectName(QStringLiteral("Asking"));
    asking.setGeometry(330, 170, 400, 300);
    auto* execute = new QPushButton(QStringLiteral("Execute"), &asking);
    QObject::connect(execute, &QPushButton::clicked, [] {
        MsgDlgUnit::showError(QStringLiteral("Please choose the new holder."));
        MsgDlgUnit::showError(QStringLiteral("Nothing was booked."));
    });
    main.show();
    asking.show();
    QApplication::setActiveWindow(&main);

    QList<QWidget*> owners;
    QList<QPoint> centres;
    const std::function<void(QWidget*)> answer = [&](QWidget* box) {
        owners << box->parentWidget();
        centres << box->geometry().center();
        if (owners.size() < 2)
            whenModalShows(answer);
        // The user answers the box with a click, as the next box's owner must survive it.
        QTest::mouseClick(buttonOfResult(box, platform::drOk), Qt::LeftButton);
    };
    whenModalShows(answer);
    QTest::mouseClick(execute, Qt::LeftButton);
    ASSERT_EQ(owners.size(), 2);
    EXPECT_EQ(owners.at(0), &asking);
    EXPECT_EQ(owners.at(1), &asking);
    for (const QPoint& centre : centres)
        EXPECT_LE((centre - asking.geometry().center()).manhattanLength(), 40) << centre.x() << "," << centre.y();

    // A modal window opened over the asking one takes the boxes asked meanwhile.
    QDialog modal(&main);
    modal.setObjectName(QStringLiteral("Modal"));
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    EXPECT_EQ(platform::dialogParent(nullptr), &modal);
    modal.hide();
    EXPECT_EQ(platform::dialogParent(nullptr), &asking);
}

TEST(BasicsWinUnitTest, RealDialogsLeaveRoomForTheirTitleAndColumns)
{
    RealDialogs real;
    int boxWidth = 0, titleWidth = 0;
    whenModalShows([&](QWidget* modal) {
        boxWidth = modal->width();
        titleWidth = modal->fontMetrics().horizontalAdvance(modal->windowTitle() + QStringLiteral(" \u2014 ") +
                                                            QGuiApplication::applicationDisplayName());
        buttonOfResult(modal, platform::drYes)->click();
    });
    EXPECT_EQ(MsgDlgUnit::askYesNo(QStringLiteral("Ok?")), platform::drYes);
    EXPECT_GT(titleWidth, 0);
    EXPECT_GE(boxWidth, titleWidth + 100) << "the title bar would cut the caption";

    platform::FileDialogRequest req;
    req.title = QStringLiteral("Pick");
    int nameWidth = 0, viewWidth = 0;
    bool columnsFit = true;
    whenModalShows([&](QWidget* modal) {
        if (auto* tree = modal->findChild<QTreeView*>(QStringLiteral("treeView"))) {
            QHeaderView* header = tree->header();
            nameWidth = header->sectionSize(0);
            viewWidth = tree->viewport()->width();
            for (int c = 1; c < header->count(); ++c)
                if (!header->isSectionHidden(c))
                    columnsFit = columnsFit && header->sectionSize(c) >= header->sectionSizeHint(c);
        }
        closeOpenDialog();
    });
    EXPECT_FALSE(executeDialog(&req));
    EXPECT_TRUE(columnsFit);
    EXPECT_GT(nameWidth, 0);
    EXPECT_LE(nameWidth, viewWidth);
}

// The windows that ask for a file name no folder (a plan picture, a link, a photo, a linked file): each opens where
// the user last chose a file or folder in this run, whichever dialog that was, and never in the working folder.
TEST(BasicsWinUnitTest, AFileDialogWithoutAFolderOfItsOwnOpensWhereTheUserLastChose)
{
    RealDialogs real;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pictures = dir.path() + QStringLiteral("/Pläne"), folders = dir.path() + QStringLiteral("/Ablage");
    ASSERT_TRUE(QDir().mkpath(pictures) && QDir().mkpath(folders));
    const QString picture = pictures + QStringLiteral("/EG.jpg");
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
    file.close();
    const auto openedIn = [](platform::FileDialogRequest& request, const QString& choose) {
        QString shown;
        whenModalShows([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            shown = dialog->directory().absolutePath();
            if (choose.isEmpty()) {
                dialog->reject();
                return;
            }
            // Typed as a user types it: selecting it in the list waits for the folder model, which fills from a
            // thread of its own, and a selection made too early leaves the dialog open for good.
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->setText(choose);
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        });
        const bool chosen = executeDialog(&request);
        EXPECT_EQ(chosen, !choose.isEmpty());
        return shown;
    };
    // A working folder of its own, so that it is never the home folder the fresh dialog may fall back to.
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/work")));
    ASSERT_TRUE(QDir::setCurrent(dir.path() + QStringLiteral("/work")));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(working); });
    platform::FileDialogRequest fresh;
    EXPECT_NE(openedIn(fresh, QString()), QDir::currentPath());
    platform::FileDialogRequest first;
    first.initialDir = dir.path();
    EXPECT_EQ(openedIn(first, picture), dir.path());
    EXPECT_EQ(first.fileName, picture);
    platform::FileDialogRequest next;
    EXPECT_EQ(openedIn(next, QString()), pictures);
    EXPECT_NE(openedIn(next, QString()), QDir::currentPath());
    // A folder chosen is the folder the next one opens in; a cancelled dialog changes nothing.
    platform::FileDialogRequest folder;
    folder.kind = platform::FileDialogKind::Folder;
    EXPECT_EQ(openedIn(folder, folders), pictures);
    platform::FileDialogRequest save;
    save.kind = platform::FileDialogKind::Save;
    EXPECT_EQ(openedIn(save, QString()), folders);
    platform::FileDialogRequest link;
    EXPECT_EQ(openedIn(link, QString()), folders);
}

TEST(BasicsWinUnitTest, ReadOnlyInputIsConfirmedButKeepsTheValue)
{
    RealDialogs real;
    bool readOnly = false;
    whenModalShows([&](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("InputEdit"));
        ASSERT_NE(edit, nullptr);
        readOnly = edit->isReadOnly();
        edit->setText(QStringLiteral("changed"));
        buttonOfResult(modal, platform::drOk)->click();
    });
    QString value = QStringLiteral("C:\\Data\\Morvek");
    EXPECT_TRUE(MsgDlgUnit::inputText(QStringLiteral("Folder"), value, false));
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(value, QStringLiteral("C:\\Data\\Morvek"));

    whenModalShows([&](QWidget* modal) {
        modal->findChild<QLineEdit*>(QStringLiteral("InputEdit"))->setText(QStringLiteral("new"));
        buttonOfResult(modal, platform::drOk)->click();
    });
    EXPECT_TRUE(MsgDlgUnit::inputText(QStringLiteral("Name"), value, true));
    EXPECT_EQ(value, QStringLiteral("new"));
}

// The dots of a capital on a box's first line rise above the font's ascent; cut at the label's top edge,
// "Übergabeprotokoll" reads "Ubergabeprotokoll". Nothing of the text touches the label's top row.
TEST(BasicsWinUnitTest, BoxTextsKeepTheDotsOfTheirCapitals)
{
    RealDialogs real;
    // Long enough to be wrapped: a box lays a wrapped text out otherwise than a short one.
    const QString text = QString::fromUtf8("Übergabeprotokoll für Åberg erstellen? ").repeated(8).trimmed();
    const auto topRowIsBlank = [](QLabel* label) {
        EXPECT_NE(label, nullptr);
        if (!label)
            return false;
        const QImage image = label->grab().toImage();
        for (int x = 1; x < image.width(); ++x)
            if (image.pixel(x, 0) != image.pixel(0, 0))
                return false;
        return true;
    };
    bool messageBlank = false;
    whenModalShows([&](QWidget* modal) {
        messageBlank = topRowIsBlank(modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
        buttonOfResult(modal, platform::drNo)->click();
    });
    EXPECT_EQ(MsgDlgUnit::askYesNo(text), platform::drNo);
    EXPECT_TRUE(messageBlank);

    bool promptBlank = false;
    whenModalShows([&](QWidget* modal) {
        QLabel* prompt = nullptr;
        for (QLabel* label : modal->findChildren<QLabel*>())
            if (label->text() == text)
                prompt = label;
        promptBlank = topRowIsBlank(prompt);
        buttonOfResult(modal, platform::drOk)->click();
    });
    QString value = QStringLiteral("x");
    EXPECT_TRUE(MsgDlgUnit::inputText(text, value, true));
    EXPECT_TRUE(promptBlank);
}

TEST(BasicsWinUnitTest, LongButtonCaptionsWidenTwentyPixelsPerByteOverEight)
{
    const struct
    {
        const char* caption;
        int extra;
    } cases[] = {{"Abbrechen", 20}, {"Abbrechen!!!", 80}, {"Zurück", 0}, {"Übernehmen", 60}};
    for (const auto& c : cases) {
        QPushButton button(QStringLiteral("OK"));
        const int before = button.sizeHint().width();
        platform::QtDialogs::setButtonCaption(&button, QString::fromUtf8(c.caption));
        EXPECT_EQ(button.text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(button.minimumWidth(), c.extra ? before + c.extra : 0) << c.caption;
    }
    EXPECT_EQ(platform::QtDialogs::nameFilters(QStringLiteral("Excel (*.xlsx)|*.xlsx|Text/CSV (*.csv)|*.csv;*.txt")),
              (QStringList{QStringLiteral("Excel (*.xlsx)"), QStringLiteral("Text/CSV (*.csv *.txt)")}));
}

TEST(BasicsWinUnitTest, FormPlacementOnTheWorkArea)
{
    EXPECT_EQ(centeredBounds(QRect(0, 0, 1280, 984), 1350, 1130, 0), QRect(0, 0, 1280, 984));
    EXPECT_EQ(centeredBounds(QRect(0, 0, 1920, 1080), 1350, 1130, 0), QRect(285, 10, 1350, 1060));
    EXPECT_EQ(centeredBounds(QRect(0, 0, 1920, 1080), 800, 600, 400), QRect(360, 240, 800, 600));
    EXPECT_EQ(centeredBounds(QRect(100, 50, 1000, 700), 900, 500, 400), QRect(100, 150, 900, 500));

    QWidget form;
    placeFormCentered(&form, 1350, 1130, 0);
    const QRect work = form.screen()->availableGeometry();
    EXPECT_EQ(form.geometry(), centeredBounds(work, 1350, 1130, 0));

    // A frame goes whole onto the work area: moved in, and no larger than the area.
    const QRect area(0, 30, 1280, 770);
    const struct
    {
        QRect frame;
        QRect fit;
    } frames[] = {
        {{-1, -20, 802, 525}, {0, 30, 802, 525}},
        {{900, 600, 802, 525}, {478, 275, 802, 525}},
        {{-1, -20, 1282, 825}, {0, 30, 1280, 770}},
        {{10, 40, 800, 500}, {10, 40, 800, 500}},
    };
    for (const auto& f : frames)
        EXPECT_EQ(frameFitting(f.frame, area), f.fit);
}

TEST(BasicsWinUnitTest, CombosAndListsSelectByRecordId)
{
    QComboBox combo;
    const TIdItems items{{"none", 0}, {"Main", 12}, {"Side", 15}};
    setComboItems(&combo, &items, 15);
    EXPECT_EQ(getComboSelectedId(&combo, -1), 15);
    int refills = 0;
    QObject::connect(combo.model(), &QAbstractItemModel::rowsInserted, [&] { ++refills; });
    setComboItems(&combo, &items, KeepSelectionId);
    EXPECT_EQ(refills, 0);
    EXPECT_EQ(getComboSelectedId(&combo, -1), 15);
    const TIdItems more{{"none", 0}, {"Main", 12}, {"Side", 15}, {"New", 20}};
    setComboItems(&combo, &more, KeepSelectionId);
    EXPECT_EQ(combo.count(), 4);
    EXPECT_EQ(getComboSelectedId(&combo, -1), 15);
    selectComboById(&combo, 99, 1);
    EXPECT_EQ(getComboSelectedId(&combo, -1), 12);
    EXPECT_FALSE(selectComboByIdFitted(&combo, 99, false));
    EXPECT_TRUE(selectComboByIdFitted(&combo, 20, false));
    EXPECT_TRUE(sameStrings(&items, &items));
    EXPECT_FALSE(sameStrings(&items, nullptr));

    QListWidget list;
    for (int id : {3, 4, 5}) {
        auto* item = new QListWidgetItem(QStringLiteral("r%1").arg(id), &list);
        item->setData(Qt::UserRole, id);
    }
    EXPECT_TRUE(selectListBoxById(&list, 4));
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_FALSE(selectListBoxById(&list, 0)); // no match for 0: selection stays
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_FALSE(selectListBoxById(&list, 9));
    EXPECT_TRUE(list.selectedItems().isEmpty());
}

TEST(BasicsWinUnitTest, FieldStatesAndDesktopRequests)
{
    QLineEdit edit;
    setEditable(&edit, true);
    EXPECT_FALSE(edit.isReadOnly());
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor::fromRgb(EditableColor));
    setEditableGreyed(&edit, false);
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor::fromRgb(LockedGreyColor));
    QComboBox combo;
    setLocked(&combo, true);
    EXPECT_FALSE(combo.isEnabled());
    EXPECT_EQ(combo.palette().color(QPalette::Base), QColor::fromRgb(LockedWhiteColor));

    morvek::test::ScopedUi ui;
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    QPushButton button;
    openUrlFromControl(&button, QStringLiteral("https://example.org/"));
    openUrlFromControl(nullptr, QString());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(ui.clock.sleptMs(), 400);
    openFolderInExplorer(QStringLiteral("/no/such/folder"));
    showFileInExplorer(QStringLiteral(MORVEK_SOURCE_DIR "/README.md"));
    platform::setDesktopServices(nullptr);
    EXPECT_EQ(desktop.requests(), (QStringList{QStringLiteral("url:https://example.org/"),
                                               QStringLiteral("show:" MORVEK_SOURCE_DIR "/README.md")}));
}

// The messages shown while act ran in that language beside a desktop that answers so; asked takes the desktop's
// requests.
QStringList toldWhile(morvek::test::ScopedUi& ui, uint8_t language, bool desktopAnswers,
                      const std::function<void()>& act, QStringList* asked = nullptr)
{
    morvek::test::ScopedLanguage scoped(language, langEnglish);
    platform::RecordingDesktopServices desktop(desktopAnswers);
    platform::setDesktopServices(&desktop);
    ui.dialogs.clear();
    act();
    platform::setDesktopServices(nullptr);
    if (asked)
        *asked = desktop.requests();
    QStringList told;
    for (const platform::MessageRequest& r : ui.dialogs.shown())
        told << r.text;
    return told;
}

// A folder asked to be shown that cannot be is told once, in the user's language, naming it: gone, or no program on
// this computer shows folders; shown, nothing is said. German and English both.
TEST(BasicsWinUnitTest, AFolderThatCannotBeShownIsToldOnce)
{
    morvek::test::ScopedUi ui;
    QTemporaryDir dir;
    const QString folder = QDir::toNativeSeparators(dir.path());
    const struct
    {
        uint8_t language;
        QString folder;
        bool desktopAnswers;
        QString told;
    } cases[] = {
        {langEnglish, folder, true, {}},
        {langEnglish, folder, false, QStringLiteral("No program on this computer shows folders.\n") + folder},
        {langGerman, folder, false, QStringLiteral("Auf diesem Rechner zeigt kein Programm Ordner an.\n") + folder},
        {langEnglish, QStringLiteral("/no/such/folder"), true, QStringLiteral("Folder not found\n/no/such/folder")},
        {langGerman, QStringLiteral("/no/such/folder"), true, QStringLiteral("Ordner nicht gefunden\n/no/such/folder")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told.toStdString());
        EXPECT_EQ(toldWhile(ui, c.language, c.desktopAnswers, [&] { openFolderInExplorer(c.folder); }),
                  c.told.isEmpty() ? QStringList() : QStringList{c.told});
    }
}

// A web or mail address that nothing on this computer opens is told once, in the user's language, naming it, from a
// link's control as without one; taken, nothing is said.
TEST(BasicsWinUnitTest, AnAddressNothingOpensIsToldOnce)
{
    morvek::test::ScopedUi ui;
    const QString web = QStringLiteral("https://example.org/update.html");
    const QString mail = QStringLiteral("mailto:desk@example.org");
    QPushButton link;
    const struct
    {
        uint8_t language;
        QWidget* control;
        QString url;
        bool desktopAnswers;
        QString told;
    } cases[] = {
        {langEnglish, &link, web, true, {}},
        {langEnglish, &link, web, false, QStringLiteral("No program on this computer opens this address.\n") + web},
        {langGerman, nullptr, mail, false,
         QStringLiteral("Auf diesem Rechner öffnet kein Programm diese Adresse.\n") + mail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told.toStdString());
        QStringList asked;
        EXPECT_EQ(toldWhile(ui, c.language, c.desktopAnswers, [&] { openUrlFromControl(c.control, c.url); }, &asked),
                  c.told.isEmpty() ? QStringList() : QStringList{c.told});
        EXPECT_EQ(asked, QStringList{QStringLiteral("url:") + c.url});
        EXPECT_TRUE(link.isEnabled());
    }
}

// Whatever a linked file is called, the opener gets it only as what its content is. Disk images under a document's
// name (a CD image in raw 2352-byte sectors as a ".bin" holds it, a Nero image, an encrypted volume's header, ISO 9660,
// UDF, a fixed virtual disk) are refused as disk images the desktop would mount, a program as a program, each saying
// so in the user's language; a real PDF and office documents are handed over.
TEST(BasicsWinUnitTest, DisguisedFilesAreRefusedAsWhatTheyAre)
{
    const auto at = [](QByteArray bytes, qsizetype offset, const QByteArray& what, qsizetype size = 64 * 1024) {
        bytes.resize(std::max(bytes.size(), size), '\0');
        bytes.replace(offset, what.size(), what);
        return bytes;
    };
    const QString data = QStringLiteral(MORVEK_TEST_DATA "/platform/");
    const struct
    {
        const char* what;
        QByteArray content;
        const char* reason; // after the name, in English and German; none for a disk image
        const char* grund;
    } disguised[] = {
        {"raw-sector CD image", at({}, 16 * 2352 + 1, "CD001\x01"), nullptr, nullptr},
        {"Nero image", at({}, 4096 - 12, QByteArray("NER5\0\0\0\0\0\0\x08\0", 12), 4096), nullptr, nullptr},
        {"LUKS header", at({}, 0, QByteArray("LUKS\xBA\xBE\0\x02", 8), 16384), nullptr, nullptr},
        {"ISO 9660", at({}, 32769, "CD001\x01"), nullptr, nullptr},
        {"UDF", at(at({}, 32769, "BEA01"), 34817, "NSR02"), nullptr, nullptr},
        {"VHD", at({}, 8192 - 512, "conectix", 8192), nullptr, nullptr},
        {"program", morvek::test::readFile(data + QStringLiteral("elf.pdf")),
         "It is an executable program. (application/x-executable)",
         "Sie ist ein ausführbares Programm. (application/x-executable)"},
    };
    const char* documents[][2] = {
        {"Vertrag.pdf", "document.pdf"}, {"Brief.odt", "letter.odt"}, {"Antrag.docx", "letter.docx"}};
    morvek::test::ScopedUi ui;
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath() + QLatin1Char('/');
    for (const uint8_t language : {langEnglish, langGerman}) {
        const bool english = language == langEnglish;
        for (const auto& c : disguised) {
            for (const auto& document : documents) {
                const QString path = folder + QLatin1String(document[0]);
                SCOPED_TRACE(std::string(c.what) + " as " + document[0] + (english ? " EN" : " DE"));
                QFile::remove(path);
                morvek::test::writeFile(path, c.content);
                QString told = english ? QStringLiteral("The file is a program, a script or a launcher and is not "
                                                        "opened:\n")
                                       : QStringLiteral("Die Datei ist ein Programm, ein Skript oder ein Starter und "
                                                        "wird nicht geöffnet:\n");
                if (!c.reason)
                    told = english ? QStringLiteral("The file is a disk image, which the desktop would mount, and is "
                                                    "not opened:\n")
                                   : QStringLiteral("Die Datei ist das Abbild eines Datenträgers, den der Desktop "
                                                    "einbinden würde, und wird nicht geöffnet:\n");
                told += path;
                if (c.reason)
                    told += QLatin1Char('\n') + QString::fromUtf8(english ? c.reason : c.grund);
                QStringList asked;
                EXPECT_EQ(toldWhile(
                              ui, language, true,
                              [&] { OpenDocumentUnit::openDocument(path, platform::TDocumentOrigin::Linked); }, &asked),
                          QStringList{told});
                EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char(' ')).toStdString();
            }
        }
        for (const auto& document : documents) {
            SCOPED_TRACE(document[0]);
            const QString path = folder + QLatin1String(document[0]);
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(data + QLatin1String(document[1]), path));
            QStringList asked;
            EXPECT_EQ(toldWhile(
                          ui, language, true,
                          [&] { EXPECT_TRUE(OpenDocumentUnit::openDocument(path, platform::TDocumentOrigin::Linked)); },
                          &asked),
                      QStringList());
            EXPECT_EQ(asked, QStringList{QStringLiteral("document:") + path});
        }
    }
}

// A document goes to the desktop as itself, through a link to it too; a file the desktop would run is refused, and
// the message says what it was taken for, in the user's language; so is a folder under the name.
TEST(BasicsWinUnitTest, OpenDocumentRefusesProgramsAndSaysWhy)
{
    morvek::test::ScopedUi ui;
    ASSERT_TRUE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")));
    LngEnv()->setLanguage(langEnglish, langEnglish);
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString letter = folder + QStringLiteral("/letter.txt");
    const QString script = folder + QStringLiteral("/setup.sh");
    morvek::test::writeFile(letter, "Dear all,\n");
    morvek::test::writeFile(script, "rm -rf ~/x\n");
    EXPECT_TRUE(OpenDocumentUnit::openDocument(letter, platform::TDocumentOrigin::Linked));
    const QString link = folder + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(letter, link));
    EXPECT_TRUE(OpenDocumentUnit::openDocument(link, platform::TDocumentOrigin::Linked));
    EXPECT_TRUE(ui.dialogs.shown().isEmpty()) << "a document opened as itself needs no word";
    const QString sub = folder + QStringLiteral("/sub.txt");
    ASSERT_TRUE(QDir().mkpath(sub));
    EXPECT_FALSE(OpenDocumentUnit::openDocument(sub, platform::TDocumentOrigin::Linked));
    EXPECT_EQ(ui.dialogs.lastText(),
              QStringLiteral("The file is a folder, a pipe or a device and is not opened:\n") + sub);
    EXPECT_FALSE(OpenDocumentUnit::openDocument(script, platform::TDocumentOrigin::Linked));
    EXPECT_EQ(ui.dialogs.lastText(),
              QStringLiteral("The file is a program, a script or a launcher and is not opened:\n") + script +
                  QStringLiteral("\nIt is a script. (application/x-shellscript)"));
    const QString image = folder + QStringLiteral("/Stick.iso");
    morvek::test::writeFile(image, QByteArray(4096, '\0'));
    EXPECT_FALSE(OpenDocumentUnit::openDocument(image, platform::TDocumentOrigin::Linked));
    EXPECT_EQ(ui.dialogs.lastText(),
              QStringLiteral("The file is a disk image, which the desktop would mount, and is not opened:\n") + image +
                  QStringLiteral("\n(application/x-cd-image)"));
    platform::setDesktopServices(nullptr);
    LngEnv()->setLanguage(langGerman, langEnglish);
    LngEnv()->unloadFiles();
    // The desktop gets the file itself, so what the user changes in it is kept.
    EXPECT_EQ(desktop.requests(), QStringList(2, QStringLiteral("document:") + letter));
}

// Where the desktop has no program for a document, whoever asked to see it is told so, in the user's language, once;
// a caller that says it in its own window (the after-output window) is left to say it.
TEST(BasicsWinUnitTest, ADocumentNothingOpensIsToldOnce)
{
    QTemporaryDir dir;
    const struct
    {
        uint8_t language;
        const char* file;
        const char* said;
    } cases[] = {
        {langEnglish, "plan.odg", "No program on this computer opens files of this kind."},
        {langGerman, "plan.odg", "Auf diesem Rechner öffnet kein Programm Dateien dieser Art."},
        {langEnglish, "receipt.pdf", "No program on this computer opens PDF files."},
        {langGerman, "letter.docx", "Auf diesem Rechner öffnet kein Programm Word-Dokumente."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        morvek::test::ScopedUi ui;
        ASSERT_TRUE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")));
        LngEnv()->setLanguage(c.language, langEnglish);
        const QString path = QFileInfo(dir.path()).canonicalFilePath() + QLatin1Char('/') + QLatin1String(c.file);
        morvek::test::writeFile(path, "%PDF-1.4\n%%EOF\n");
        platform::RecordingDesktopServices nothing(false);
        platform::setDesktopServices(&nothing);
        for (const auto origin : {platform::TDocumentOrigin::Linked, platform::TDocumentOrigin::Made})
            EXPECT_FALSE(OpenDocumentUnit::openDocument(path, origin));
        bool nothingOpensIt = false;
        EXPECT_FALSE(OpenDocumentUnit::openDocument(path, platform::TDocumentOrigin::Made, &nothingOpensIt));
        platform::setDesktopServices(nullptr);
        EXPECT_TRUE(nothingOpensIt);
        ASSERT_EQ(ui.dialogs.shown().size(), 2);
        for (const auto& shown : ui.dialogs.shown())
            EXPECT_EQ(shown.text, QString::fromUtf8(c.said) + QLatin1Char('\n') + path);
        LngEnv()->setLanguage(langGerman, langEnglish);
        LngEnv()->unloadFiles();
    }
}

// The desktop's opener, another program: it reads what it is given at once.
class ReadingDesktop : public platform::DesktopServices
{
public:
    struct Handed
    {
        QString path;
        QByteArray start;
    };
    bool openDocument(const QString& path) override
    {
        QFile file(path);
        handed.append({path, file.open(QIODevice::ReadOnly) ? file.read(64) : QByteArray()});
        return true;
    }
    QList<Handed> handed;
};

// Another user flips a linked plan.pdf between a document and a Windows program, by name and in place, while it is
// opened again and again. The desktop is given no other name than the plan's own, which it picks a viewer by, or a
// private copy of what was checked, which never holds the program; a copy is said to be one, in the user's language.
TEST(BasicsWinUnitTest, AFileFlippedByAnotherUserIsHandedOverAsItWasChecked)
{
    for (const uint8_t language : {langEnglish, langGerman}) {
        morvek::test::ScopedUi ui;
        ASSERT_TRUE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng")));
        LngEnv()->setLanguage(language, langEnglish);
        QTemporaryDir dir;
        const QString folder = QFileInfo(dir.path()).canonicalFilePath();
        morvek::test::writeFile(folder + QStringLiteral("/document"), "%PDF-1.4\n1 0 obj <<>> endobj\n%%EOF\n");
        morvek::test::writeFile(folder + QStringLiteral("/program"), QByteArray("MZ\x90") + QByteArray(61, '\0'));
        QProcess flipper;
        flipper.start(QStringLiteral(MORVEK_FILE_FLIPPER), {folder});
        ASSERT_TRUE(flipper.waitForReadyRead(morvek::test::HangMs));
        ASSERT_EQ(flipper.readLine().trimmed(), "flipping");
        const QString plan = folder + QStringLiteral("/plan.pdf");
        ReadingDesktop desktop;
        platform::setDesktopServices(&desktop);
        // A few hundred openings, and on until a refusal and a copy were met however the processes are scheduled,
        // or it hung.
        int refused = 0;
        const auto copies = [&] {
            return std::count_if(desktop.handed.begin(), desktop.handed.end(),
                                 [&](const ReadingDesktop::Handed& h) { return h.path != plan; });
        };
        QElapsedTimer timer;
        timer.start();
        for (int opening = 0;
             opening < 400 || ((refused == 0 || copies() == 0) && timer.elapsed() < morvek::test::HangMs); ++opening)
            refused += OpenDocumentUnit::openDocument(plan, platform::TDocumentOrigin::Linked) ? 0 : 1;
        platform::setDesktopServices(nullptr);
        flipper.closeWriteChannel();
        ASSERT_TRUE(flipper.waitForFinished(morvek::test::HangMs));
        EXPECT_EQ(flipper.exitCode(), 0);
        EXPECT_GT(refused, 0);
        ASSERT_GT(copies(), 0);
        for (const ReadingDesktop::Handed& h : desktop.handed) {
            if (h.path == plan)
                continue;
            EXPECT_FALSE(h.start.startsWith("MZ")) << "a program was handed over: " << h.path.toStdString();
            EXPECT_TRUE(h.path.endsWith(QStringLiteral("/plan.pdf"))) << h.path.toStdString();
        }
        const QString said = language == langEnglish
                                 ? QStringLiteral("The file changed while it was being checked, so a read-only copy")
                                 : QStringLiteral("Die Datei wurde geändert, während sie geprüft wurde. Geöffnet ist");
        EXPECT_TRUE(std::any_of(ui.dialogs.shown().begin(), ui.dialogs.shown().end(),
                                [&](const platform::MessageRequest& m) { return m.text.startsWith(said); }));
        LngEnv()->setLanguage(langGerman, langEnglish);
        LngEnv()->unloadFiles();
    }
}

TEST(BasicsWinUnitTest, TabbedItemDrawsItsSecondColumnRightAligned)
{
    QListWidget list;
    list.addItem(QStringLiteral("Left\tRIGHT"));
    QImage image(300, 20, QImage::Format_RGB32);
    image.fill(Qt::black);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.font = list.font();
    option.fontMetrics = QFontMetrics(list.font());
    option.palette = list.palette();
    option.state = QStyle::State_Enabled;
    {
        QPainter painter(&image);
        drawTabbedListItem(&painter, option, list.model()->index(0, 0), false);
    }
    // Row 0 is white; text reaches close to both edges.
    const auto inkIn = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < 20; ++y)
                if (qGray(image.pixel(x, y)) < 250)
                    return true;
        return false;
    };
    EXPECT_EQ(image.pixel(150, 1), qRgb(255, 255, 255));
    EXPECT_TRUE(inkIn(2, 20));
    EXPECT_TRUE(inkIn(270, 298));
    EXPECT_FALSE(inkIn(120, 200));
}
