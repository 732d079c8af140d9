#include "exchange/ExchangeServices.h"
#include "exchange/SheetUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/DesktopServices.h"
#include "shell/ImportServices.h"
#include "shell/StringGrid.h"
#include "store/HolderUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/TimeBackUnit.h"
#include "store/TransferUnit.h"
#include "store/UniquePiecesUnit.h"
#include "store/UserAuthUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/support/DeskUser.h"
#include "tests/support/GridMouse.h"
#include "tests/support/IssuePiece.h"
#include "tests/support/KeptVocabulary.h"
#include "tests/support/PaintedTexts.h"
#include "tests/support/WhenModalShows.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/ClientData.h"
#include "views/ChangeLogUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace morvek::test {
namespace {

using namespace ChangeLogUnit;

constexpr int DoorClass = 3;

// Every kind of record the store keeps, as its change log names it in both languages: in the type column of the
// record's own change, and after "Link" where another record's link list names it.
struct NamedClass
{
    int recordClass;
    const char* german;
    const char* english;
};

const NamedClass Classes[] = {
    {RecordClass::User, "Benutzer", "User"},
    {RecordClass::Building, "Gebäude", "Building"},
    {RecordClass::Door, "Tür", "Door"},
    {RecordClass::Person, "Mitarbeiter", "Person"},
    {RecordClass::Cylinder, "Zylinder", "Cylinder"},
    {RecordClass::Group, "Gruppe", "Group"},
    {RecordClass::Cabinet, "Schrank", "Cabinet"},
    {RecordClass::LockingSystem, "Schließanlage", "Locking system"},
    {RecordClass::Bunch, "Schlüsselbund", "Key bunch"},
    {RecordClass::Category, "Kategorie", "Category"},
    {RecordClass::Floor, "Stockwerk", "Floor"},
    {RecordClass::AttachmentDateGroup, "Datum verknüpfter Dateien", "Date of linked files"},
    {RecordClass::AttachmentEntry, "Eintrag verknüpfter Dateien", "Entry of linked files"},
    {RecordClass::AttachmentFolder, "Ordner verknüpfter Dateien", "Folder of linked files"},
    {RecordClass::AttachmentFile, "Verknüpfte Datei", "Linked file"},
    {RecordClass::Attachment, "Dateiverknüpfung", "File link"},
    {RecordClass::FloorPlan, "Grundriss", "Floor plan"},
    {RecordClass::DoorSymbol, "Komponente", "Component"},
    {RecordClass::KeyPiece, "Gekennzeichnetes Exemplar", "Marked copy"},
    {RecordClass::KeyPair, "Doppelverschluss", "Double lock"},
    {RecordClass::PrintTemplate, "Druckvorlage", "Print template"},
};

// The store keeps a change table from the fixture's start on; each change below is saved on its own.
class ChangeLogTest : public SourceTreeFixture
{
protected:
    void SetUp() override
    {
        SourceTreeFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_ui->clock.setNow(QDateTime(QDate(2024, 1, 10), QTime(9, 0), Qt::UTC));
        ASSERT_TRUE(TimeBackUnit::attachChangeLog(db(), folder() + QStringLiteral("/TimeTravel")));
    }
    void TearDown() override
    {
        destroyChangeLogForm();
        shell::setImportServices(nullptr);
        SourceTreeFixture::TearDown();
    }
    void change(const std::function<void()>& what)
    {
        TUpdateBracket bracket(db());
        what();
        ASSERT_TRUE(bracket.close());
    }
    double now() const { return ParamsUnit::utcToDateTimeDouble(m_ui->clock.now()); }
    // The shown texts of every row from the type column on, joined by "|".
    static QStringList texts(const TListing& listing)
    {
        QStringList rows;
        for (const TChangeRow& row : listing.rows)
            rows << row.cells.mid(3).join(QLatin1Char('|'));
        return rows;
    }
    // The texts the window's grid shows for each record's changes, each row's cells from the type column on.
    QMap<int64_t, QStringList> shownByRecord(TChangeLogForm& form)
    {
        QMap<int64_t, QStringList> shown;
        const auto& rows = form.listing().rows;
        EXPECT_EQ(static_cast<size_t>(form.Grid->rowCount()), rows.size() + 1);
        for (size_t i = 0; i < rows.size() && static_cast<int>(i) + 1 < form.Grid->rowCount(); ++i) {
            QStringList cells;
            for (int col = 2; col < form.Grid->colCount(); ++col)
                cells << form.Grid->cell(col, static_cast<int>(i) + 1);
            shown[rows[i].recordId] << cells.join(QLatin1Char('|'));
        }
        return shown;
    }
    KeptVocabulary m_vocabulary;
};

TEST_F(ChangeLogTest, FieldsOfEachChange)
{
    int64_t door = 0;
    change([&] {
        door = db().newNamedRecord(DoorClass, "Kellertür", {});
        db().setValue(door, "romn", "R1");
    });
    change([&] { db().setValue(user, "pw", "geheim-hash"); });
    change([&] { db().setValue(user, "ini", "PlanView=AB"); });
    change([&] { db().deleteValue(door, "romn"); });
    change([&] { db().deactivateRecord(door); });
    prepareChangeLog();

    TQStringList lines;
    ASSERT_TRUE(loadMonth(now(), lines));
    const QString room = QLatin1Char(' ') + UnitMorvek100::getText(121);
    // Only "pw" or "ini" changed: no row. Cleared: "(leer)", two-line with the previous value under "bisher".
    const TListing one = listEntries(lines, 0, door, false);
    const QStringList shown = texts(one);
    ASSERT_EQ(shown.size(), 3) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral(" Kellertür|"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(room + QStringLiteral("| R1"))) << shown[0].toStdString();
    // The fields every new record carries are named in words, the user by name, never by key and number.
    EXPECT_TRUE(shown[0].contains(QStringLiteral("| angelegt von| ") + QString::fromUtf8(db().getCachedName(user))))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("| angelegt am| "))) << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains(QStringLiteral(" cd|")) || shown[0].contains(QStringLiteral(" cu|")));
    EXPECT_EQ(shown[1], QStringLiteral(" Kellertür|") + room + QStringLiteral("| (leer)"));
    EXPECT_TRUE(shown[2].endsWith(QStringLiteral("| Datensatz gelöscht|"))) << shown[2].toStdString();
    EXPECT_TRUE(one.rows[0].shaded != one.rows[1].shaded);
    for (const TChangeRow& row : listEntries(lines, 0, 0, false).rows)
        EXPECT_NE(row.recordId, user) << "the password and ini changes show nothing";
    EXPECT_TRUE(listEntries(lines, user + 1000, 0, false).rows.empty());

    const TListing two = listEntries(lines, 0, door, true);
    const QStringList twoShown = texts(two);
    const int cleared = twoShown.indexOf(QStringLiteral(" Kellertür|") + room + QStringLiteral("| (leer)"));
    ASSERT_GE(cleared, 0) << twoShown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(twoShown[cleared + 1], QStringLiteral("| bisher| R1"));
    EXPECT_EQ(two.rows[static_cast<size_t>(cleared) + 1].recordId, door);
    MiniDBUnit::freeListObjects(lines);
}

// Fields the user never enters are left out or named in words: a page's stored view and the marks the program sets
// when a record is made are left out; a user's enciphered rights are named with what they grant, never by their
// stored text.
TEST_F(ChangeLogTest, FieldsWithoutACaptionAreNamedInWordsOrLeftOut)
{
    change([&] { db().setValue(user, "rg", "Zx81Qw"); });
    change([&] { db().setValue(user, "KeyName", "3,1"); });
    // Set when a door symbol or a linked file's entry is made, never entered.
    change([&] {
        db().setValue(db().newNamedRecord(RecordClass::DoorSymbol, "Component", {}), "typ", "3");
        db().setValue(db().newNamedRecord(RecordClass::AttachmentEntry, "", {}), "holg", "Tag-77");
    });
    prepareChangeLog();
    TQStringList lines;
    ASSERT_TRUE(loadMonth(now(), lines));
    const TListing listing = listEntries(lines, 0, 0, true);
    const QString all = texts(listing).join(QLatin1Char('\n'));
    // A text that is not this user's grants nothing, and reads so.
    EXPECT_TRUE(texts(listEntries(lines, 0, user, false))
                    .join(QLatin1Char('\n'))
                    .contains(QLatin1Char(' ') + QString::fromUtf8(db().getCachedName(user)) +
                              QStringLiteral("| Rechte| Personen: (leer); ")))
        << all.toStdString();
    for (const char* internal : {"| rg", "Zx81Qw", "| KeyName", "| 3,1", "| typ", "| holg", "Tag-77"})
        EXPECT_FALSE(all.contains(QLatin1String(internal))) << internal << " in\n" << all.toStdString();
    MiniDBUnit::freeListObjects(lines);
}

// The next running number, which the user types in the client details and finds on every form, is listed as he typed
// it with the one before; a change of a user's rights lists each right that changed, as the rights dialog names it,
// with its value before. In German and in English.
TEST_F(ChangeLogTest, TheRunningNumberAndAUsersRightsAreListedWithWhatTheyWere)
{
    MandantInfoUnit::TClientData client;
    ASSERT_TRUE(MandantInfoUnit::loadClientData(client));
    for (const char* next : {"41", "57"}) {
        client.nextNumber = QString::fromLatin1(next);
        ASSERT_EQ(MandantInfoUnit::saveClientData(client), MandantInfoUnit::csSaved);
    }
    const int64_t settings = db().getSettingsRecordId(false);
    ASSERT_NE(settings, 0);
    TUserAuthArray rights;
    rights.fill(UaNo);
    rights[UserCanKeyIssue] = UaYesAll;
    change([&] { ASSERT_TRUE(UserAuthUnit::storeUserAuths(db(), user, rights)); });
    rights[UserCanKeyIssue] = UaAssignedCabinet;
    rights[UserCanPrint] = UaYesAll;
    change([&] { ASSERT_TRUE(UserAuthUnit::storeUserAuths(db(), user, rights)); });
    change([&] { db().setValue(user, "saco", "y"); });
    prepareChangeLog();

    const struct
    {
        uint8_t language;
        const char* number;
        const char* rights;
        const char* rightsNow;
        const char* rightsBefore;
        const char* onlyOwn;
        const char* yes;
        const char* no;
    } languages[] = {{langGerman, "Nächste Lauf-Nr.", "Rechte",
                      "Schlüssel ausgeben: nur zugewiesene Schränke; Listen drucken/exportieren: Ja",
                      "Schlüssel ausgeben: für alle Schlüsselschränke; Listen drucken/exportieren: Nein",
                      "Dem Benutzer nur Schlüssel aus zugewiesenen Schränken anzeigen", "Ja", "Nein"},
                     {langEnglish, "Next running no.", "Rights",
                      "Issue keys: assigned cabinets only; Print/export lists: Yes",
                      "Issue keys: for all key cabinets; Print/export lists: No",
                      "Show the user only keys of assigned cabinets", "Yes", "No"}};
    TQStringList lines;
    ASSERT_TRUE(loadMonth(now(), lines));
    for (const auto& l : languages) {
        SCOPED_TRACE(l.number);
        LngEnv()->setLanguage(l.language, l.language == langGerman ? langEnglish : langGerman);
        UnitMorvek100::refreshVocabulary();
        const QString before = QStringLiteral("| ") + getText(20) + QStringLiteral("| ");
        const QStringList numbers = texts(listEntries(lines, 0, settings, true));
        const QString number = QStringLiteral("| ") + QString::fromUtf8(l.number) + QStringLiteral("| ");
        ASSERT_EQ(numbers.filter(number).size(), 2) << numbers.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(numbers.filter(number).last().contains(number + QStringLiteral("0057")))
            << numbers.join(QLatin1Char('\n')).toStdString();
        const int last = numbers.indexOf(numbers.filter(number).last());
        ASSERT_LT(last + 1, numbers.size());
        EXPECT_TRUE(numbers.at(last + 1).contains(before + QStringLiteral("0041")))
            << numbers.join(QLatin1Char('\n')).toStdString();

        const QStringList users = texts(listEntries(lines, 0, user, true));
        const QString rightsRow = QStringLiteral("| ") + QString::fromUtf8(l.rights) + QStringLiteral("| ") +
                                  QString::fromUtf8(l.rightsNow);
        const auto rowEndingIn = [&users](const QString& end) {
            for (int i = 0; i < users.size(); ++i)
                if (users.at(i).endsWith(end))
                    return i;
            return -1;
        };
        const int changed = rowEndingIn(rightsRow);
        ASSERT_GE(changed, 0) << users.join(QLatin1Char('\n')).toStdString();
        ASSERT_LT(changed + 1, users.size());
        EXPECT_EQ(users.at(changed + 1), before + QString::fromUtf8(l.rightsBefore));
        const QString onlyOwn = QStringLiteral("| ") + QString::fromUtf8(l.onlyOwn) + QStringLiteral("| ");
        const int own = rowEndingIn(onlyOwn + QString::fromUtf8(l.yes));
        ASSERT_GE(own, 0) << users.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(users.at(own + 1), before + QString::fromUtf8(l.no));
        if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty()) {
            TChangeLogForm* form = changeLogForm(true);
            form->setMonthEnd(now());
            form->TwoLinesCheck->setChecked(true);
            form->show();
            QTest::mouseClick(form->SeekBtn, Qt::LeftButton);
            for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
                form->resize(screen);
                QApplication::processEvents();
                form->grab().save(shots + QStringLiteral("/ChangeLogRights-%1-%2.png").arg(l.language).arg(screen.width()));
            }
            form->hide();
        }
    }
    MiniDBUnit::freeListObjects(lines);
}

// A user's rights changed few or all at once give values longer than a column's 300 pixels (the last column takes the
// rest of the window): each is read whole in the hint of the cell that is cut, which shows where it is cut by an
// ellipsis at its end (a value ending in "(empty)" too), at either screen size; a shorter text stands whole.
TEST_F(ChangeLogTest, ALongValueIsReadWholeInItsColumnOrItsHint)
{
    TUserAuthArray rights;
    rights.fill(UaNo);
    change([&] { ASSERT_TRUE(UserAuthUnit::storeUserAuths(db(), user, rights)); });
    rights[UserCanKeyIssue] = UaAssignedCabinet;
    rights[UserCanPrint] = UaYesAll;
    change([&] { ASSERT_TRUE(UserAuthUnit::storeUserAuths(db(), user, rights)); });
    // A new user's first rights: every right is listed, each with "(empty)" before.
    int64_t newcomer = 0;
    change([&] { newcomer = db().newNamedRecord(RecordClass::User, "Bert", {}); });
    rights.fill(UaYesAll);
    change([&] { ASSERT_TRUE(UserAuthUnit::storeUserAuths(db(), newcomer, rights)); });
    prepareChangeLog();
    TChangeLogForm* form = changeLogForm(true);
    form->setMonthEnd(now());
    form->TwoLinesCheck->setChecked(true);
    form->SeekBtnClick();
    TStringGrid* grid = form->Grid;
    const QFontMetricsF metrics(grid->font());
    for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(screen.width());
        form->resize(screen);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        TextRecorder painted(grid->viewport()->size());
        recordPainting(grid->viewport(), painted);
        int cut = 0;
        for (int r = 1; r < grid->rowCount(); ++r)
            for (int c = 0; c < grid->colCount(); ++c) {
                const QString text = grid->cell(c, r);
                const bool whole = grid->horizontalHeader()->sectionSize(c) >= metrics.horizontalAdvance(text) + 8;
                const QVariant hint = grid->model()->index(r - 1, c).data(Qt::ToolTipRole);
                cut += whole ? 0 : 1;
                if (whole) {
                    EXPECT_FALSE(hint.isValid()) << text.toStdString();
                    continue;
                }
                EXPECT_EQ(hint.toString(), text.trimmed());
                const QRect shown = grid->visualRect(grid->model()->index(r - 1, c)) & grid->viewport()->rect();
                if (shown.width() > 20) {
                    EXPECT_TRUE(painted.textIn(shown).endsWith(QChar(0x2026))) << painted.textIn(shown).toStdString();
                }
            }
        // The last column takes what the window leaves.
        for (int c = 0; c + 1 < grid->colCount(); ++c)
            EXPECT_LE(grid->horizontalHeader()->sectionSize(c), 300 + 8) << c;
        EXPECT_GE(cut, 1) << "the rights are longer than a column";
        form->hide();
    }
}

// A holder list whose entries are given their GUIDs (as before a receipt is printed) is no handover: the key lists
// one "Issue/return" row for each booking, no empty one beside it.
TEST_F(ChangeLogTest, OnlyABookingIsListedAsAHandover)
{
    const int64_t person = db().firstOfClass(RecordClass::Person);
    ASSERT_NE(person, 0);
    change([&] { db().setValue(key, "cnt", "4"); });
    change([&] { db().setValueW(key, "own", QStringLiteral("E%1=1|2024-01-02").arg(person)); });
    QString guid;
    ASSERT_TRUE(HolderUnit::getEntryGuid(key, {}, guid));
    ASSERT_TRUE(db().getValueW(key, "own").contains(QLatin1Char('{')));
    ASSERT_TRUE(issueOnePiece(key, person));
    prepareChangeLog();
    TQStringList lines;
    ASSERT_TRUE(loadMonth(now(), lines));
    const QStringList rows = texts(listEntries(lines, 0, key, false));
    EXPECT_EQ(rows.filter(QStringLiteral("| ") + getText(17) + QLatin1Char('|')).size(), 2)
        << rows.join(QLatin1Char('\n')).toStdString();
    MiniDBUnit::freeListObjects(lines);
}

// A record made while nobody was logged in (no user exists yet) names no maker: its creation shows when, and no
// user number in place of a name.
TEST_F(ChangeLogTest, ARecordMadeWithNobodyLoggedInNamesNoMaker)
{
    int64_t door = 0;
    RunStateUnit::runState().LoggedUserId = 0;
    change([&] { door = db().newNamedRecord(DoorClass, "Kellertür", {}); });
    RunStateUnit::runState().LoggedUserId = user;
    prepareChangeLog();
    TQStringList lines;
    ASSERT_TRUE(loadMonth(now(), lines));
    const TListing listing = listEntries(lines, 0, door, false);
    ASSERT_EQ(listing.rows.size(), 1u);
    const QStringList& cells = listing.rows[0].cells;
    EXPECT_TRUE(cells.contains(QStringLiteral(" angelegt am"))) << cells.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(cells.contains(QStringLiteral(" angelegt von"))) << cells.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(cells.contains(QStringLiteral(" 0"))) << cells.join(QLatin1Char('|')).toStdString();
    MiniDBUnit::freeListObjects(lines);
}

TEST_F(ChangeLogTest, ALinksAttributesAreNamedByTheLinkedRecordAndTheirCaptions)
{
    change([&] {
        db().link(key, cabA, 4, 8);
        db().setLinkAttribute(key, cabA, "po", "3");
        db().setLinkAttribute(key, cabA, "ct", "2");
    });
    prepareChangeLog();
    TQStringList lines;
    ASSERT_TRUE(loadMonth(now(), lines));
    const QStringList shown = texts(listEntries(lines, 0, key, false));
    const QString cabinet = QString::fromUtf8(db().getCachedName(cabA));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(
        shown.join(QLatin1Char('\n')).contains(QStringLiteral("| Verknüpfung ") + cabinet + QStringLiteral("| ")))
        << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown.join(QLatin1Char('\n')).contains(QStringLiteral("Haken: 3")));
    EXPECT_TRUE(shown.join(QLatin1Char('\n')).contains(QStringLiteral("Anzahl im Schrank: 2")));
    EXPECT_FALSE(shown.join(QLatin1Char('\n')).contains(QStringLiteral("| o") + QString::number(cabA)));
    MiniDBUnit::freeListObjects(lines);
}

TEST_F(ChangeLogTest, TheNoticeSpansTheGridWhenTheWindowFirstShows)
{
    prepareChangeLog();
    TChangeLogForm* form = changeLogForm(true);
    form->setMonthEnd(stepMonth(now(), -1));
    form->SeekBtnClick(); // before the window is shown, as on its first opening
    ASSERT_FALSE(form->NoResultsPanel->isHidden());
    form->resize(1280, 800);
    form->show();
    QApplication::processEvents();
    EXPECT_GE(form->NoResultsPanel->width(), form->NoResultsPanel->sizeHint().width());
    EXPECT_GE(form->NoResultsPanel->width(), form->Grid->viewport()->width() - 4);
    form->hide();
}

// The month is stepped with the up-down's arrows only: its field holds no number the user reads and shows nothing,
// not the marked text nor the cursor that the keyboard focus gives it (a blue block beside "Month 12/2026").
TEST_F(ChangeLogTest, TheMonthUpDownShowsNoMarkedText)
{
    prepareChangeLog();
    TChangeLogForm* form = changeLogForm(true);
    form->show();
    QApplication::setActiveWindow(form);
    form->MonthUpDown->setFocus();
    form->MonthUpDown->selectAll();
    QApplication::processEvents();
    const QImage shown = form->MonthUpDown->grab().toImage();
    // Its field is blank: all of it in the field's background colour, no marked text and no cursor.
    const QRect field = form->MonthUpDown->findChild<QLineEdit*>()->geometry().adjusted(1, 1, -1, -1);
    const QRgb blank = shown.pixel(field.topLeft()) & 0xFFFFFF;
    int drawn = 0;
    for (int y = field.top(); y <= field.bottom(); ++y)
        for (int x = field.left(); x <= field.right(); ++x)
            drawn += (shown.pixel(x, y) & 0xFFFFFF) != blank ? 1 : 0;
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(QColor(blank), form->MonthUpDown->findChild<QLineEdit*>()->palette().color(QPalette::Base));
    form->hide();
}

TEST_F(ChangeLogTest, MonthsFiltersAndExport)
{
    const double january = stepMonth(now(), 0);
    EXPECT_EQ(ParamsUnit::dateTimeDoubleToUtc(january), QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59, 999), Qt::UTC));
    EXPECT_EQ(ParamsUnit::dateTimeDoubleToUtc(stepMonth(january, -1)).date(), QDate(2023, 12, 31));
    EXPECT_EQ(ParamsUnit::dateTimeDoubleToUtc(stepMonth(january, 1)).date(), QDate(2024, 2, 29));
    EXPECT_EQ(monthLabel(stepMonth(january, -1)), QStringLiteral("Monat 12/2023"));

    int64_t a = 0, b = 0;
    change([&] { a = db().newNamedRecord(DoorClass, "Tür A", {}); });
    change([&] { b = db().newNamedRecord(DoorClass, "Tür B", {}); });
    prepareChangeLog();
    TChangeLogForm* form = changeLogForm(true);
    form->setMonthEnd(now());
    form->SeekBtnClick();
    ASSERT_GE(form->listing().rows.size(), 2u);
    form->setRecordFilter(b);
    ASSERT_EQ(form->listing().rows.size(), 1u);
    EXPECT_EQ(form->currentRecord(), b) << "a single row is selected";
    EXPECT_TRUE(form->GotoBtn->isEnabled());

    // The filter survives stepping to a month without changes and back.
    form->MonthUpDown->stepDown();
    EXPECT_EQ(form->MonthLabel->text(), QStringLiteral("Monat 12/2023"));
    form->SeekBtnClick();
    EXPECT_TRUE(form->listing().rows.empty());
    EXPECT_FALSE(form->NoResultsPanel->isHidden());
    EXPECT_EQ(form->NoResultsPanel->text(), getText(3));
    form->MonthUpDown->stepUp();
    form->SeekBtnClick();
    ASSERT_EQ(form->listing().rows.size(), 1u);
    EXPECT_EQ(form->listing().rows[0].recordId, b);
    Q_UNUSED(a);

    // The exported file starts with the user column of the first row: no date, no title row.
    ExchangeServices::installImportServices();
    const QString file = folder() + QStringLiteral("/Protokoll.csv");
    m_ui->dialogs.queueFileName(file);
    form->exportLog();
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(content.startsWith(QString::fromUtf8(db().getName(user)))) << content.toStdString();
    EXPECT_FALSE(content.contains(QStringLiteral("2024-01-10  10:00"))) << content.toStdString();
    EXPECT_TRUE(content.contains(QStringLiteral("Tür B")));
}

// The log exported through its button is shown where it was written; where no program shows folders the user is
// told so once, naming the folder.
TEST_F(ChangeLogTest, AnExportThatCannotBeShownIsToldOnce)
{
    change([&] { db().newNamedRecord(DoorClass, "Tür A", {}); });
    prepareChangeLog();
    TChangeLogForm* form = changeLogForm(true);
    form->setMonthEnd(now());
    form->SeekBtnClick();
    ExchangeServices::installImportServices();
    const QString file = folder() + QStringLiteral("/Protokoll.csv");
    platform::RecordingDesktopServices desktop(false);
    platform::setDesktopServices(&desktop);
    m_ui->dialogs.clear();
    m_ui->dialogs.queueFileName(file);
    QTest::mouseClick(form->ExportBtn, Qt::LeftButton);
    platform::setDesktopServices(nullptr);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(desktop.requests(), QStringList{QStringLiteral("show:") + file});
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_EQ(m_ui->dialogs.lastText(), QStringLiteral("Auf diesem Rechner zeigt kein Programm Ordner an.\n") +
                                            QDir::toNativeSeparators(folder()));
}

// A right click on a change makes it the row the menu's "only this record" takes, not the one above it.
TEST_F(ChangeLogTest, ARightClickedChangeIsTheOneItsMenuActsOn)
{
    for (const char* name : {"Tür A", "Tür B", "Tür C"})
        change([&] { db().newNamedRecord(DoorClass, name, {}); });
    prepareChangeLog();
    TChangeLogForm* form = changeLogForm(true);
    form->resize(1000, 600);
    form->setMonthEnd(now());
    form->SeekBtnClick();
    ASSERT_GE(form->Grid->rowCount(), 4);
    for (int row : {3, 2}) {
        ASSERT_TRUE(rightClickGridRow(form->Grid, row));
        EXPECT_EQ(form->Grid->row(), row);
        const int64_t record = form->currentRecord();
        form->OnlyRecordItem->trigger();
        ASSERT_FALSE(form->listing().rows.empty());
        EXPECT_EQ(form->listing().rows[0].recordId, record);
        form->AllRecordsItem->trigger();
    }
}

// Nothing prints the change log: with rows listed it still offers no Print button that would do nothing.
TEST_F(ChangeLogTest, NoPrintButtonThatWouldDoNothing)
{
    change([&] { db().newNamedRecord(DoorClass, "Tür A", {}); });
    prepareChangeLog();
    TChangeLogForm* form = changeLogForm(true);
    form->setMonthEnd(now());
    form->SeekBtnClick();
    ASSERT_FALSE(form->listing().rows.empty());
    EXPECT_FALSE(form->PrintBtn->isVisibleTo(form));
    EXPECT_FALSE(form->PrintBtn->isEnabled());
}

// A double lock and each further kind of record, and the links to them, read in the user's words in German and in
// English: never as "Class67" or "Link Class16". The pair's own list of its two keys names keys, and a copy and the
// record it was made from name each other by that relation.
TEST_F(ChangeLogTest, EveryKindOfRecordAndLinkIsNamedInTheUsersWords)
{
    std::vector<std::pair<const NamedClass*, int64_t>> made;
    int64_t pair = 0, copy = 0;
    change([&] {
        for (const NamedClass& c : Classes) {
            const int64_t id = c.recordClass == RecordClass::User ? user : db().newRecord(c.recordClass);
            made.emplace_back(&c, id);
            db().addLinkOneWay(key, id, c.recordClass);
        }
    });
    change([&] {
        for (const auto& [c, id] : made)
            if (c->recordClass == RecordClass::KeyPair)
                pair = id;
        db().addLinkOneWay(pair, key, RecordClass::Catalogue);
        copy = db().newNamedRecord(RecordClass::Key, "Kopie", {});
        db().addMotherLink(key, copy);
    });
    prepareChangeLog();

    const struct
    {
        uint8_t language;
        const char* link;
        const char* keys;
        const char* parent;
        const char* copy;
    } languages[] = {{langGerman, "Verknüpfung", "Schlüssel", "übergeordneter Datensatz", "Datensatzkopie"},
                     {langEnglish, "Link", "Key", "Parent record", "Record copy"}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.link);
        LngEnv()->setLanguage(l.language, l.language == langGerman ? langEnglish : langGerman);
        UnitMorvek100::refreshVocabulary();
        TChangeLogForm* form = changeLogForm(true);
        form->setMonthEnd(ParamsUnit::utcToDateTimeDouble(m_ui->clock.now()));
        form->resize(1280, 800);
        form->show();
        QTest::mouseClick(form->SeekBtn, Qt::LeftButton);
        const QMap<int64_t, QStringList> shown = shownByRecord(*form);
        const QString link = QLatin1Char(' ') + QString::fromUtf8(l.link) + QLatin1Char(' ');
        const QString keyRows = shown.value(key).join(QLatin1Char('\n'));
        for (const auto& [c, id] : made) {
            const QString name = QString::fromUtf8(l.language == langGerman ? c->german : c->english);
            SCOPED_TRACE(name.toStdString());
            // The fixture's user was made before the change table was kept.
            if (c->recordClass != RecordClass::User) {
                ASSERT_FALSE(shown.value(id).isEmpty());
                EXPECT_TRUE(shown.value(id).first().startsWith(QLatin1Char(' ') + name + QLatin1Char('|')))
                    << shown.value(id).first().toStdString();
            }
            EXPECT_TRUE(keyRows.contains(QLatin1Char('|') + link + name + QLatin1Char('|'))) << keyRows.toStdString();
        }
        const QString pairRows = shown.value(pair).join(QLatin1Char('\n'));
        EXPECT_TRUE(pairRows.contains(link + QString::fromUtf8(l.keys) + QLatin1Char('|'))) << pairRows.toStdString();
        EXPECT_TRUE(shown.value(copy).join(QLatin1Char('\n')).contains(link + QString::fromUtf8(l.parent)))
            << shown.value(copy).join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(keyRows.contains(link + QString::fromUtf8(l.copy))) << keyRows.toStdString();
        for (int row = 0; row < form->Grid->rowCount(); ++row)
            for (int col = 0; col < form->Grid->colCount(); ++col)
                EXPECT_FALSE(form->Grid->cell(col, row).contains(QStringLiteral("Class")))
                    << form->Grid->cell(col, row).toStdString();
        if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
            form->grab().save(shots + QStringLiteral("/ChangeLogNames-") + QString::fromUtf8(l.link) +
                              QStringLiteral(".png"));
        form->hide();
    }
}

// A cabinet and a key changed in turn, and a marked copy of the key: searched with and without previous values, the
// grid lists exactly the rows the search found, each cell its own (none left over from the search before), every
// row names its record as it is now, a marked copy by its key and marking, and the export writes what is listed.
TEST_F(ChangeLogTest, EveryListedAndExportedCellIsWhatTheSearchFound)
{
    int64_t cabinet = 0, keyId = 0;
    change([&] {
        cabinet = db().newNamedRecord(RecordClass::Cabinet, "Schrank Nord", {});
        db().setValue(cabinet, "r", "Schrank-Bemerkung");
    });
    change([&] {
        keyId = db().newNamedRecord(RecordClass::Key, "K 100", {});
        db().setValue(keyId, "r", "K100-Bemerkung");
        db().setValue(keyId, "k603", "K100-4711");
    });
    change([&] { db().setValue(cabinet, "n", "Schrank Süd"); });
    change([&] { db().setValue(keyId, "r", "K100-Bemerkung neu"); });
    const int64_t piece = UniquePiecesUnit::findOrCreatePiece(keyId, QStringLiteral("K100-07"), ProgramOwnWrite);
    ASSERT_NE(piece, 0);
    prepareChangeLog();
    const QMap<int64_t, QString> designations{{cabinet, QStringLiteral(" Schrank Süd")},
                                              {keyId, QStringLiteral(" K 100")},
                                              {piece, QStringLiteral(" K 100 (K100-07)")}};

    ExchangeServices::installImportServices();
    platform::RecordingDesktopServices desktop(true);
    platform::setDesktopServices(&desktop);
    TChangeLogForm* form = changeLogForm(true);
    form->setMonthEnd(now());
    form->resize(1280, 800);
    form->show();
    int search = 0;
    for (const bool twoLines : {false, true, false, true}) {
        SCOPED_TRACE(twoLines ? "with previous values" : "without previous values");
        if (form->TwoLinesCheck->isChecked() != twoLines)
            QTest::mouseClick(form->TwoLinesCheck, Qt::LeftButton, {}, QPoint(8, form->TwoLinesCheck->height() / 2));
        ASSERT_EQ(form->TwoLinesCheck->isChecked(), twoLines);
        QTest::mouseClick(form->SeekBtn, Qt::LeftButton);
        const auto& rows = form->listing().rows;
        ASSERT_EQ(form->Grid->rowCount(), static_cast<int>(rows.size()) + 1);
        QSet<int64_t> listed;
        for (size_t i = 0; i < rows.size(); ++i) {
            const TChangeRow& row = rows[i];
            const int gridRow = static_cast<int>(i) + 1;
            listed.insert(row.recordId);
            QStringList cells;
            for (int col = 0; col < form->Grid->colCount(); ++col) {
                cells << form->Grid->cell(col, gridRow);
                EXPECT_EQ(cells.last(), row.cells.value(col)) << "row " << gridRow << " column " << col;
            }
            const QString shown = cells.join(QLatin1Char('|'));
            // A second row of an entry names nothing of its own: only the previous values under "bisher".
            if (!cells.at(2).isEmpty() && designations.contains(row.recordId)) {
                EXPECT_EQ(cells.at(3), designations.value(row.recordId)) << shown.toStdString();
            }
            if (row.recordId == cabinet) {
                EXPECT_FALSE(shown.contains(QStringLiteral("K100"))) << shown.toStdString();
            } else {
                EXPECT_FALSE(shown.contains(QStringLiteral("Schrank-"))) << shown.toStdString();
            }
        }
        EXPECT_TRUE(listed.contains(QSet<int64_t>{cabinet, keyId, piece}));
        // The cabinet's first name stands under "bisher" below its new one exactly where previous values are asked.
        QStringList flat;
        for (int r = 1; r < form->Grid->rowCount(); ++r)
            flat << form->Grid->rowCells(r).join(QLatin1Char('|'));
        const QString previous = QLatin1Char(' ') + getText(20) + QStringLiteral("| Schrank Nord");
        EXPECT_EQ(flat.join(QLatin1Char('\n')).contains(previous), twoLines)
            << flat.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(flat.join(QLatin1Char('\n')).contains(QLatin1Char(' ') + getText(20)), twoLines);

        const QString file = folder() + QStringLiteral("/Protokoll%1.csv").arg(++search);
        m_ui->dialogs.queueFileName(file);
        QTest::mouseClick(form->ExportBtn, Qt::LeftButton);
        SheetUnit::TSheet sheet;
        QString error;
        ASSERT_TRUE(SheetUnit::readSheetFile(file, sheet, error)) << error.toStdString();
        ASSERT_EQ(sheet.rowCount(), form->Grid->rowCount() - 1);
        for (int r = 1; r < form->Grid->rowCount(); ++r)
            for (int col = 1; col < form->Grid->colCount() + 2; ++col)
                EXPECT_EQ(sheet.text(col - 1, r - 1).trimmed(), form->Grid->cell(col, r).trimmed())
                    << "exported row " << r << " column " << col;
    }
    if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
        form->grab().save(shots + QStringLiteral("/ChangeLogTwoLines.png"));
    form->hide();
    platform::setDesktopServices(nullptr);
}

// A double lock of two keys of a building the user's restrictions hide is left out of the change log, as the keys
// and a marked copy of one of them are; a pair with a key he sees is listed, and the administrator sees every one.
TEST_F(ChangeLogTest, ADoubleLockOfHiddenKeysIsLeftOut)
{
    struct House
    {
        int64_t house = 0, keyA = 0, keyB = 0;
    };
    const auto house = [&](const char* name) {
        House h;
        h.house = db().newNamedRecord(RecordClass::Building, name, {});
        const int64_t door = db().newNamedRecord(DoorClass, QByteArray(name) + " Eingang", {});
        db().link(door, h.house, DoorClass, RecordClass::Building);
        const int64_t cylinder = db().newNamedRecord(RecordClass::Cylinder, QByteArray(name) + " Zylinder", {});
        db().link(door, cylinder, DoorClass, RecordClass::Cylinder);
        h.keyA = db().newNamedRecord(RecordClass::Key, QByteArray(name) + " Schlüssel 1", {});
        h.keyB = db().newNamedRecord(RecordClass::Key, QByteArray(name) + " Schlüssel 2", {});
        for (int64_t k : {h.keyA, h.keyB})
            db().link(k, cylinder, RecordClass::Key, RecordClass::Cylinder);
        return h;
    };
    const auto pair = [&](const char* name, int64_t a, int64_t b) {
        const int64_t p = db().newNamedRecord(RecordClass::KeyPair, name, {});
        for (int64_t k : {a, b}) {
            db().addLinkOneWay(p, k, RecordClass::Catalogue);
            db().addLinkOneWay(k, p, RecordClass::KeyPair);
        }
        return p;
    };
    House mensa, library;
    int64_t hiddenPair = 0, libraryPair = 0, mixedPair = 0;
    change([&] {
        mensa = house("Mensa");
        library = house("Bibliothek");
    });
    change([&] { hiddenPair = pair("Mensa Doppelverschluss", mensa.keyA, mensa.keyB); });
    change([&] { libraryPair = pair("Bibliothek Doppelverschluss", library.keyA, library.keyB); });
    change([&] { mixedPair = pair("Quer Doppelverschluss", mensa.keyA, library.keyA); });
    const int64_t piece = UniquePiecesUnit::findOrCreatePiece(mensa.keyA, QStringLiteral("M-7"), ProgramOwnWrite);
    ASSERT_NE(piece, 0);
    prepareChangeLog();

    for (const bool desk : {false, true}) {
        SCOPED_TRACE(desk ? "desk user with the Mensa hidden" : "administrator");
        if (desk)
            becomeDeskUserWithBuildingHidden(mensa.house);
        TChangeLogForm* form = changeLogForm(true);
        form->setMonthEnd(now());
        QTest::mouseClick(form->SeekBtn, Qt::LeftButton);
        const QMap<int64_t, QStringList> shown = shownByRecord(*form);
        for (int64_t visible : {library.keyA, library.keyB, libraryPair, mixedPair})
            EXPECT_TRUE(shown.contains(visible)) << visible;
        for (int64_t hidden : {hiddenPair, mensa.keyA, mensa.keyB, piece})
            EXPECT_EQ(shown.contains(hidden), !desk) << hidden;
        QStringList rows;
        for (const QStringList& r : shown)
            rows << r;
        const QString all = rows.join(QLatin1Char('\n'));
        EXPECT_EQ(all.contains(QStringLiteral("Mensa")), !desk) << all.toStdString();
    }
    UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
}

// Every field the user changes is listed under its caption, in German and in English: a person's leaving and check
// dates, a key's barcode and a marked copy's hook were left out as if they were the program's own bookkeeping.
TEST_F(ChangeLogTest, EveryFieldTheUserChangesIsListedUnderItsCaption)
{
    const int64_t person = db().firstOfClass(RecordClass::Person);
    ASSERT_NE(person, 0);
    const int64_t piece = UniquePiecesUnit::findOrCreatePiece(key, QStringLiteral("K17-3"), ProgramOwnWrite);
    ASSERT_NE(piece, 0);
    change([&] {
        db().setValue(person, "Out", "2024-06-30");
        db().setValue(person, "Insp", "2024-01-09");
    });
    change([&] { db().setValue(key, "bc", "4006381333931"); });
    change([&] { db().setValue(piece, "po", "12"); });
    // A cylinder closed to keys, a floor's linked file and two settings of the data file.
    int64_t cylinder = 0, building = 0, settings = 0;
    change([&] {
        cylinder = db().newNamedRecord(RecordClass::Cylinder, "Z 9", {});
        building = db().newNamedRecord(RecordClass::Building, "Haus 9", {});
        settings = db().getSettingsRecordId(true);
    });
    change([&] {
        db().setValue(cylinder, "dnl", "4");
        db().setValue(building, "FpLnk4547", "/srv/plaene/eg.pdf");
        db().setValue(settings, "SaveMethod", "1");
        db().setValue(settings, "PrtFieldsLendCtrl", "1000001");
    });
    prepareChangeLog();

    const struct
    {
        uint8_t language;
        const char* leaving;
        const char* check;
        const char* barcode;
        const char* hook;
        const char* noKeys;
        const char* floorFile;
        const char* saveMethod;
        const char* loanFields;
    } languages[] = {{langGerman, "Austritt", "Kontrolle", "Barcode", "Haken",
                      "diesem Zylinder keine Schlüssel zuweisen", "Grundriss dieses Stockwerks",
                      "Speicherung ohne .bak-Datei", "Ausleihübersicht"},
                     {langEnglish, "Leaving date", "Check", "Barcode", "Hook", "Assign no keys to this cylinder",
                      "Floor plan of this floor", "Save without .bak file", "Loan overview"}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.leaving);
        LngEnv()->setLanguage(l.language, l.language == langGerman ? langEnglish : langGerman);
        UnitMorvek100::refreshVocabulary();
        TChangeLogForm* form = changeLogForm(true);
        form->setMonthEnd(now());
        form->resize(1280, 800);
        form->show();
        QTest::mouseClick(form->SeekBtn, Qt::LeftButton);
        const QMap<int64_t, QStringList> shown = shownByRecord(*form);
        const struct
        {
            int64_t record;
            const char* caption;
            const char* value;
        } fields[] = {{person, l.leaving, "2024-06-30"}, {person, l.check, "2024-01-09"},
                      {key, l.barcode, "4006381333931"}, {piece, l.hook, "12"},
                      {cylinder, l.noKeys, "4"},         {building, l.floorFile, "/srv/plaene/eg.pdf"},
                      {settings, l.saveMethod, "1"},     {settings, l.loanFields, "1000001"}};
        for (const auto& f : fields) {
            const QString rows = shown.value(f.record).join(QLatin1Char('\n'));
            EXPECT_TRUE(rows.contains(QStringLiteral("| ") + QString::fromUtf8(f.caption) + QStringLiteral("| ") +
                                      QString::fromUtf8(f.value)))
                << f.caption << " in\n"
                << rows.toStdString();
        }
        if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
            for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
                form->resize(screen);
                QApplication::processEvents();
                form->grab().save(shots + QStringLiteral("/ChangeLogCaptions-%1-%2.png")
                                              .arg(QString::fromUtf8(l.leaving))
                                              .arg(screen.width()));
            }
        form->hide();
    }
}

// The window is kept for the run: opened and closed, then a key returned and a person added, it lists both at its
// next opening, and what is saved while it stands at the next Search; the export writes what is listed each time.
TEST_F(ChangeLogTest, TheMonthUnderWayReachesToEachOpeningAndSearch)
{
    const int64_t person = db().firstOfClass(RecordClass::Person);
    ASSERT_NE(person, 0);
    change([&] { db().setValue(key, "cnt", "4"); });
    ASSERT_TRUE(issueOnePiece(key, person));
    ExchangeServices::installImportServices();
    platform::RecordingDesktopServices desktop(true);
    platform::setDesktopServices(&desktop);
    const QString handover = QLatin1Char(' ') + getText(17);
    int exports = 0;
    // What the window lists and exports: the key's handovers and the records of these names.
    struct Listed
    {
        int handovers = 0;
        QStringList names;
    };
    const auto read = [&](TChangeLogForm& form, const QStringList& names, Listed& onScreen, Listed& exported) {
        for (int r = 1; r < form.Grid->rowCount(); ++r) {
            const QStringList cells = form.Grid->rowCells(r);
            onScreen.handovers += cells.contains(handover) ? 1 : 0;
            for (const QString& name : names)
                if (cells.value(3).trimmed() == name)
                    onScreen.names << name;
        }
        const QString file = folder() + QStringLiteral("/Protokoll%1.csv").arg(++exports);
        m_ui->dialogs.queueFileName(file);
        QTest::mouseClick(form.ExportBtn, Qt::LeftButton);
        SheetUnit::TSheet sheet;
        QString error;
        ASSERT_TRUE(SheetUnit::readSheetFile(file, sheet, error)) << error.toStdString();
        for (int r = 0; r < sheet.rowCount(); ++r)
            for (int c = 0; c < form.Grid->colCount(); ++c) {
                exported.handovers += sheet.text(c, r).trimmed() == handover.trimmed() ? 1 : 0;
                if (c == 2 && names.contains(sheet.text(c, r).trimmed()))
                    exported.names << sheet.text(c, r).trimmed();
            }
    };
    const auto opened = [&](const std::function<void(TChangeLogForm&)>& inside) {
        bool shown = false;
        whenModalShows([&](QWidget* window) {
            shown = true;
            auto* form = qobject_cast<TChangeLogForm*>(window);
            if (form)
                inside(*form);
            QTest::mouseClick(form ? form->CloseBtn : nullptr, Qt::LeftButton);
        });
        prepareChangeLog();
        showChangeLog();
        EXPECT_TRUE(shown);
    };
    const QStringList names{QStringLiteral("Neumann, Nora"), QStringLiteral("Spät, Sven")};
    // Made at its first opening, as the menu makes it.
    changeLogForm(true)->setMonthEnd(now());
    opened([&](TChangeLogForm& form) {
        Listed onScreen, exported;
        read(form, names, onScreen, exported);
        EXPECT_EQ(onScreen.handovers, 1);
        EXPECT_EQ(exported.handovers, 1);
    });

    m_ui->clock.setNow(m_ui->clock.now().addSecs(600));
    const std::unique_ptr<TOwnersInfoList> held = HolderUnit::loadOwnerList(key, person, true);
    ASSERT_TRUE(held && held->count() == 1);
    ASSERT_TRUE(TransferUnit::returnEntry(*held->at(0), QString(), 0));
    change([&] { db().newNamedRecord(RecordClass::Person, "Neumann, Nora", {}); });
    opened([&](TChangeLogForm& form) {
        Listed onScreen, exported;
        read(form, names, onScreen, exported);
        EXPECT_EQ(onScreen.handovers, 2);
        EXPECT_EQ(exported.handovers, 2);
        EXPECT_EQ(onScreen.names, QStringList{names.first()});
        EXPECT_EQ(exported.names, QStringList{names.first()});

        // Saved while the window stands (by another workstation): listed at the next Search.
        m_ui->clock.setNow(m_ui->clock.now().addSecs(600));
        change([&] { db().newNamedRecord(RecordClass::Person, "Spät, Sven", {}); });
        QTest::mouseClick(form.SeekBtn, Qt::LeftButton);
        Listed searched, searchedExport;
        read(form, names, searched, searchedExport);
        EXPECT_EQ(searched.handovers, 2);
        EXPECT_EQ(searched.names, names);
        EXPECT_EQ(searchedExport.names, names);
    });
    platform::setDesktopServices(nullptr);
}

// A search that found nothing offers no export; pressed anyway (enabled by hand) it asks for no file and writes none,
// where it wrote a file holding only the separators of an empty row.
TEST_F(ChangeLogTest, AnEmptySearchOffersNoExport)
{
    change([&] { db().newNamedRecord(DoorClass, "Tür A", {}); });
    prepareChangeLog();
    ExchangeServices::installImportServices();
    TChangeLogForm* form = changeLogForm(true);
    form->setMonthEnd(stepMonth(now(), -1));
    form->show();
    QTest::mouseClick(form->SeekBtn, Qt::LeftButton);
    ASSERT_TRUE(form->listing().rows.empty());
    EXPECT_FALSE(form->ExportBtn->isEnabled());
    form->ExportBtn->setEnabled(true);
    const QString file = folder() + QStringLiteral("/Leer.csv");
    m_ui->dialogs.clear();
    m_ui->dialogs.queueFileName(file);
    QTest::mouseClick(form->ExportBtn, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << m_ui->dialogs.lastText().toStdString();
    m_ui->dialogs.clear();
    // The month with the change offers it again.
    form->MonthUpDown->stepUp();
    QTest::mouseClick(form->SeekBtn, Qt::LeftButton);
    EXPECT_FALSE(form->listing().rows.empty());
    EXPECT_TRUE(form->ExportBtn->isEnabled());
    form->hide();
}
} // namespace
} // namespace morvek::test
