// Every command the main window offers, found by walking its widgets rather than listed by hand: each page's
// buttons and pop-up items, the main menu's items and whatever window a press opens, pressed by each role, enabled
// by hand where withheld. What a role may not change stays as it was, in the data file and in memory; and what a
// desk user's hidden building holds is named nowhere the walk goes.

#include "exchange/SheetUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/GuidUnit.h"
#include "pages/FrameTransferUnit.h"
#include "pages/ListingFrameUnit.h"
#include "platform/Dialogs.h"
#include "printing/windows/PrintWindowsUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/MorvekForm.h"
#include "shell/PageServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ImportServices.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UserAuthUnit.h"
#include "tests/mainroad/MainWindowSession.h"
#include "tests/support/GridMouse.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace morvek::test {
namespace {

// The roles of a key office: the administrator; a technician of the locking system; a front desk handing over the
// keys of its own cabinet, with a building hidden; a keeper who changes the keys of his own cabinet only; a user who
// only prints; a user whose rights were never set; the administrator looking at a past state; nobody, after a
// logout that left the administrator's rights in the program.
enum TRole
{
    Admin,
    Technician,
    Desk,
    CabinetKeeper,
    PrintOnly,
    NotSet,
    PastState,
    Nobody,
    RoleCount
};

std::string roleName(const ::testing::TestParamInfo<TRole>& info)
{
    static const char* const names[RoleCount] = {"Admin",   "Technician", "Desk",      "CabinetKeeper",
                                                 "PrintOnly", "NotSet",   "PastState", "Nobody"};
    return names[info.param];
}

TUserAuthArray rightsOf(TRole role)
{
    TUserAuthArray rights;
    if (role == NotSet) {
        rights.fill(UaNotDef);
        return rights;
    }
    rights.fill(role == Admin || role == PastState || role == Nobody ? UaYesAll : UaNo);
    rights[UserCanPrint] = UaYesAll;
    if (role == Desk)
        for (TUserAuthIndex right : {UserCanKeyIssue, UserCanKeyReturn, UserCanKeyLost})
            rights[right] = UaAssignedCabinet;
    if (role == CabinetKeeper)
        rights[UserCanEditKeys] = UaAssignedCabinet;
    if (role == Technician)
        for (TUserAuthIndex right : {UserCanEditKeys, UserCanEditDoors, UserCanEditSystems})
            rights[right] = UaYesAll;
    rights[UserCan_Last_AllesVerboten] = UaNo;
    return rights;
}

// Every hidden record's name carries this mark, so that any text naming one is found by it.
constexpr const char* HiddenMark = "Qzx";

// A record line's fields by key.
std::map<QByteArray, QByteArray> fieldsOf(const QByteArray& line)
{
    std::map<QByteArray, QByteArray> fields;
    for (const QByteArray& field : BasicsUnit::parseCommaTextBytes(line)) {
        const qsizetype eq = field.indexOf('=');
        if (eq > 0)
            fields[field.left(eq)] = field.mid(eq + 1);
    }
    return fields;
}

bool isLinkField(const QByteArray& key)
{
    static const QRegularExpression link(QStringLiteral("^l\\d+$"));
    return link.match(QString::fromLatin1(key)).hasMatch();
}

QSet<int64_t> idsOf(const QByteArray& list)
{
    QSet<int64_t> ids;
    for (const QByteArray& id : list.split(';'))
        for (const QByteArray& part : id.split(','))
            if (const int64_t n = part.trimmed().toLongLong(); n > 0)
                ids.insert(n);
    return ids;
}

// The records of a data file's text, by id.
std::map<int64_t, QByteArray> recordsOfFile(const QByteArray& text)
{
    std::map<int64_t, QByteArray> records;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray l = line.trimmed();
        if (!l.startsWith("i="))
            continue;
        const qsizetype comma = l.indexOf(',');
        records[l.mid(2, comma < 0 ? -1 : comma - 2).toLongLong()] = l;
    }
    return records;
}

// Questions answered Yes, a few inputs answered with a name, files to save put in the test's folder, files to open
// not chosen: each command goes as far as a user who agrees to everything takes it.
class WalkDialogs : public platform::ScriptedDialogs
{
public:
    int showMessage(const platform::MessageRequest& request) override
    {
        const int plain = ScriptedDialogs::showMessage(request);
        return request.buttons.contains(platform::drYes) ? platform::drYes : plain;
    }
    bool inputText(const platform::InputRequest& request, QString& value) override
    {
        ScriptedDialogs::inputText(request, value);
        // A command asking again and again is not kept asking.
        if (++inputs > 3)
            return false;
        value = QStringLiteral("Walk %1").arg(inputs);
        return true;
    }
    bool runFileDialog(platform::FileDialogRequest& request) override
    {
        ScriptedDialogs::runFileDialog(request);
        if (request.kind != platform::FileDialogKind::Save)
            return false;
        // A spreadsheet where one is offered, so that the walk reads what the packed format writes too.
        const QString ext = request.filter.contains(QLatin1String("*.xlsx"))
                                ? QStringLiteral("xlsx")
                                : (request.defaultExt.isEmpty() ? QStringLiteral("txt") : request.defaultExt);
        request.fileName = QStringLiteral("%1/out%2.%3").arg(outFolder).arg(++files).arg(ext);
        return true;
    }
    void reset()
    {
        clear();
        inputs = 0;
    }
    QString outFolder;
    int inputs = 0, files = 0;
};

class WidgetWalkRightsTest : public MainWindowFixture, public ::testing::WithParamInterface<TRole>
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        sinceStart.start();
        dialogs.outFolder = folder() + QStringLiteral("/out");
        ASSERT_TRUE(QDir().mkpath(dialogs.outFolder));
        PrintWindowsUnit::installPrintServices();
        installProgramServices(dialogs);
        ExchangeServices::installImportServices();
        buildFixture();
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        pristine = dataFile();

        TRunState& run = RunStateUnit::runState();
        if (GetParam() == PastState) {
            // As the program opens a past state: only looked at.
            run.TimeTravelMode = run.ChangesBlocked = true;
            db().setState(TMiniDB::StateTimeTravel);
        }
        UserAuthUnit::CurrentUserAuth().rights = rightsOf(GetParam());
        showMainWindow(form, user);
        if (HasFatalFailure())
            return;
        UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
        if (GetParam() == Desk)
            UserAuthUnit::CurrentUserAuth().hiddenBuildings.add(hiddenHouse);
        UnitMorvek100Win::applyRightsToTabs();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        if (GetParam() == Nobody) {
            // As the administrator's logout leaves the program: his pages, nobody, and no rights or restrictions.
            run.LoggedIn = false;
            run.LoggedUserId = 0;
            UserAuthUnit::CurrentUserAuth() = TUserAuth();
        }
    }
    void TearDown() override
    {
        emptyBasket();
        form.hide();
        UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
        if (GetParam() == PastState)
            HistoryUnit::historyLogs().setWritable(true);
        removeProgramServices();
        shell::setImportServices(nullptr);
        platform::setDialogs(&m_ui->dialogs);
        MainWindowFixture::TearDown();
    }

    static QString newGuid() { return GuidUnit::guidToText(QUuid::createUuid()); }
    int64_t named(int recordClass, const QString& name)
    {
        return db().newNamedRecord(recordClass, name.toUtf8(), {});
    }
    int64_t keyIn(const QString& name, int64_t cabinet)
    {
        const int64_t k = named(RecordClass::Key, name);
        db().setValue(k, "cnt", "2");
        db().setValue(k, "total", "3");
        db().link(k, cabinet, RecordClass::Key, RecordClass::Cabinet);
        return k;
    }
    void hold(int64_t k, int64_t person, int64_t cabinet)
    {
        db().link(k, person, RecordClass::Key, RecordClass::Person);
        const QString held = db().getValueW(k, "own");
        db().setValueW(k, "own",
                       (held.isEmpty() ? QString() : held + QLatin1Char(';')) +
                           QStringLiteral("E%1=1|2026-01-10||||||08:15|%2|%3").arg(person).arg(cabinet).arg(newGuid()));
    }
    // A building with a door, its cylinder and a person of the building.
    struct TPlace
    {
        int64_t house, door, cylinder, person;
    };
    TPlace place(const QString& prefix)
    {
        TPlace p;
        p.house = named(RecordClass::Building, prefix + QStringLiteral(" Haus"));
        p.door = named(RecordClass::Door, prefix + QStringLiteral(" Tor"));
        db().link(p.door, p.house, RecordClass::Door, RecordClass::Building);
        p.cylinder = named(RecordClass::Cylinder, prefix + QStringLiteral(" Zylinder"));
        db().link(p.door, p.cylinder, RecordClass::Door, RecordClass::Cylinder);
        p.person = named(RecordClass::Person, prefix + QStringLiteral(" Person"));
        db().link(p.person, p.house, RecordClass::Person, RecordClass::Building);
        return p;
    }
    // The user's cabinet is A. A visible building and a hidden one, each with a door and a cylinder; a key of each
    // cabinet held by the visible building's person, the key of cabinet A opening the doors of both buildings and
    // held by the hidden building's person as well; the hidden building's own key held by its person.
    void buildFixture()
    {
        db().link(user, cabA, RecordClass::User, RecordClass::Cabinet);
        db().link(key, cabA, RecordClass::Key, RecordClass::Cabinet);
        const TPlace shown = place(QStringLiteral("Hof"));
        const TPlace hidden = place(QString::fromLatin1(HiddenMark));
        hiddenHouse = hidden.house;
        visiblePerson = shown.person;
        keyA = keyIn(QStringLiteral("Walk A"), cabA);
        keyB = keyIn(QStringLiteral("Walk B"), cabB);
        for (int64_t cylinder : {shown.cylinder, hidden.cylinder})
            db().link(keyA, cylinder, RecordClass::Key, RecordClass::Cylinder);
        db().link(keyB, shown.cylinder, RecordClass::Key, RecordClass::Cylinder);
        hold(keyA, shown.person, cabA);
        hold(keyB, shown.person, cabB);
        const int64_t hiddenKey = keyIn(QString::fromLatin1(HiddenMark) + QStringLiteral(" Schlüssel"), cabA);
        db().link(hiddenKey, hidden.cylinder, RecordClass::Key, RecordClass::Cylinder);
        hold(hiddenKey, hidden.person, cabA);
        hold(keyA, hidden.person, cabA);
        // The key of the user's cabinet hangs on a bunch of the other cabinet as well, and so does one nobody
        // holds.
        bunchB = named(RecordClass::Bunch, QStringLiteral("Bund Nachtdienst"));
        db().link(bunchB, cabB, RecordClass::Bunch, RecordClass::Cabinet);
        db().link(bunchB, keyA, RecordClass::Bunch, RecordClass::Key);
        keyOnBunch = keyIn(QStringLiteral("Walk C"), cabA);
        db().link(bunchB, keyOnBunch, RecordClass::Bunch, RecordClass::Key);
    }

    QByteArray dataFile() const
    {
        QFile file(m_db->path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // What the program holds of every record.
    std::map<int64_t, QByteArray> heldRecords()
    {
        db().flushCache();
        std::map<int64_t, QByteArray> records;
        for (int64_t id = 1; id < db().idCapacity(); ++id)
            if (QByteArray line; db().getRecordLine(id, line) && !line.isEmpty())
                records[id] = line;
        return records;
    }
    struct TState
    {
        QByteArray file;
        std::map<int64_t, QByteArray> held;
    };
    TState state() { return {dataFile(), heldRecords()}; }
    QByteArray keyLine(int64_t id)
    {
        db().flushCache();
        QByteArray line;
        db().getRecordLine(id, line);
        return line;
    }

    // ---------------------------------------------------------------- what a role may change, by its rights
    static int classOf(const QByteArray& line) { return fieldsOf(line)["c"].toInt(); }
    QSet<int64_t> userCabinets()
    {
        TItemList list;
        db().getLinks(user, RecordClass::Cabinet, list);
        QSet<int64_t> ids;
        for (int i = 0; i < list.count(); ++i)
            ids.insert(list.get(i));
        return ids;
    }
    // The fields but the links that differ between two lines of a record.
    static QSet<QByteArray> changedFields(const QByteArray& before, const QByteArray& after)
    {
        auto a = fieldsOf(before), b = fieldsOf(after);
        QSet<QByteArray> changed;
        for (const auto* side : {&a, &b})
            for (const auto& [k, v] : *side)
                if (!isLinkField(k) && a[k] != b[k])
                    changed.insert(k);
        return changed;
    }
    // Whether the role may change a record of the class whose lines were before and after (either empty when the
    // record was made or gone).
    bool mayChange(int64_t id, const QByteArray& before, const QByteArray& after, bool onDisk)
    {
        const TRole role = GetParam();
        if (role == Admin)
            return true;
        // His own record holds his choices of views and sorting: everyone's who logged in, a past state's only
        // while it is looked at.
        if (id == user)
            return role != Nobody && (role != PastState || !onDisk);
        if (role == PastState || role == Nobody || role == NotSet)
            return false;
        const int recordClass = classOf(before.isEmpty() ? after : before);
        const TUserAuthArray rights = rightsOf(role);
        const auto keptInOwnCabinet = [&] {
            const QSet<int64_t> own = userCabinets();
            for (const QByteArray* line : {&before, &after}) {
                // A record deleted is judged by where it hung before.
                if (line->isEmpty() || (line == &after && fieldsOf(after)["v"] == "0"))
                    continue;
                const QSet<int64_t> cabinets = idsOf(fieldsOf(*line)["l8"]);
                if (cabinets.isEmpty() || !own.contains(cabinets))
                    return false;
            }
            return true;
        };
        const auto grants = [&](TUserAuthIndex right) {
            return rights[right] == UaYesAll || (rights[right] == UaAssignedCabinet && keptInOwnCabinet());
        };
        switch (recordClass) {
        case RecordClass::Key:
        case RecordClass::KeyPiece:
            // A handover books the holdings and the stock of a key, no more of it.
            return grants(UserCanEditKeys) ||
                   ((grants(UserCanKeyIssue) || grants(UserCanKeyReturn) || grants(UserCanKeyLost)) &&
                    changedFields(before, after).subtract({"own", "cnt"}).isEmpty());
        case RecordClass::Bunch:
        case RecordClass::KeyPair:
            return grants(UserCanEditKeys);
        case RecordClass::Person:
            return grants(UserCanEditPersons);
        case RecordClass::Door:
        case RecordClass::Floor:
        case RecordClass::FloorPlan:
        case RecordClass::DoorSymbol:
        case RecordClass::Category:
            return grants(UserCanEditDoors);
        case RecordClass::Building:
        case RecordClass::Cabinet:
        case RecordClass::Cylinder:
        case RecordClass::Group:
        case RecordClass::LockingSystem:
        case RecordClass::Catalogue:
            return grants(UserCanEditSystems);
        case RecordClass::User:
            return grants(UserCanEditUsers);
        case RecordClass::Settings:
            return grants(UserCanSettings);
        default:
            return false;
        }
    }
    // The records a press changed that the role may not change, each as "id class: before -> after". A change of a
    // record's links alone is the other end of a link, judged by the record at that end.
    QStringList forbiddenChanges(const std::map<int64_t, QByteArray>& before, const std::map<int64_t, QByteArray>& after,
                                 bool onDisk)
    {
        std::set<int64_t> ids;
        for (const auto& [id, line] : before)
            if (!after.count(id) || after.at(id) != line)
                ids.insert(id);
        for (const auto& [id, line] : after)
            if (!before.count(id))
                ids.insert(id);
        QStringList forbidden;
        const auto lineOf = [](const std::map<int64_t, QByteArray>& records, int64_t id) {
            const auto it = records.find(id);
            return it == records.end() ? QByteArray() : it->second;
        };
        for (const int64_t id : ids) {
            const QByteArray was = lineOf(before, id), is = lineOf(after, id);
            if (mayChange(id, was, is, onDisk))
                continue;
            bool linksOnly = !was.isEmpty() && !is.isEmpty();
            QSet<int64_t> partners;
            if (linksOnly) {
                auto a = fieldsOf(was), b = fieldsOf(is);
                std::set<QByteArray> keys;
                for (const auto& [k, v] : a)
                    keys.insert(k);
                for (const auto& [k, v] : b)
                    keys.insert(k);
                for (const QByteArray& k : keys) {
                    if (a[k] == b[k])
                        continue;
                    if (!isLinkField(k)) {
                        linksOnly = false;
                        break;
                    }
                    const QSet<int64_t> x = idsOf(a[k]), y = idsOf(b[k]);
                    partners |= (x - y) | (y - x);
                }
            }
            if (linksOnly && std::all_of(partners.begin(), partners.end(), [&](int64_t other) {
                    return mayChange(other, lineOf(before, other), lineOf(after, other), onDisk);
                }))
                continue;
            forbidden << QStringLiteral("%1 (%2): %3 -> %4")
                             .arg(id)
                             .arg(QString::fromUtf8(db().getCachedName(id)))
                             .arg(QString::fromUtf8(was), QString::fromUtf8(is));
        }
        return forbidden;
    }
    // After a press: what changed beyond the role's rights fails, named with the press; then the data goes back
    // to the fixture, so that every press meets the same records.
    void judge(const QString& what, const TState& before)
    {
        ++pressed;
        const TState after = state();
        const bool fileChanged = after.file != before.file;
        if (!fileChanged && after.held == before.held)
            return;
        ++changing;
        trace(QStringLiteral("changed by ") + what);
        QStringList wrong;
        for (const QString& change : forbiddenChanges(before.held, after.held, false))
            wrong << QStringLiteral("in memory: ") + change;
        if (fileChanged)
            for (const QString& change : forbiddenChanges(recordsOfFile(before.file), recordsOfFile(after.file), true))
                wrong << QStringLiteral("in the data file: ") + change;
        if (!wrong.isEmpty())
            ADD_FAILURE() << "[" << what.toStdString() << "] changed what the role may not change:\n"
                          << wrong.join(u'\n').toStdString();
        lastChange = {before.file, after.file};
        restore();
    }
    // The fixture's file put back under a stamp of its own and read again: what memory held is dropped with it.
    void restore()
    {
        QFile file(m_db->path() + QStringLiteral(".walk"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(pristine) == pristine.size());
        file.close();
        QFile::remove(m_db->path());
        ASSERT_TRUE(QFile::rename(file.fileName(), m_db->path()));
        QFile stamped(m_db->path());
        ASSERT_TRUE(stamped.open(QIODevice::ReadWrite));
        stamped.setFileTime(QDateTime::currentDateTime().addSecs(-3600 - ++restores), QFileDevice::FileModificationTime);
        stamped.close();
        const int kept = db().state();
        db().setState(TMiniDB::StateNormal);
        EXPECT_EQ(db().reloadDB(), 1);
        db().setState(kept);
    }

    // ---------------------------------------------------------------- the texts the walk meets
    void noteTexts(const QString& where, const QStringList& texts)
    {
        if (GetParam() != Desk)
            return;
        for (const QString& text : texts)
            if (text.contains(QLatin1String(HiddenMark)) && !hiddenNamed.contains(where + text)) {
                hiddenNamed.insert(where + text);
                ADD_FAILURE() << "[" << where.toStdString() << "] names a hidden record: " << text.toStdString();
            }
    }
    static QStringList textsOfModel(const QAbstractItemModel* model)
    {
        QStringList texts;
        if (!model)
            return texts;
        for (int c = 0; c < model->columnCount(); ++c)
            texts << model->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c)
                for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                    texts << model->data(model->index(r, c), role).toString();
        return texts;
    }
    // Every text the widget and its children show: lists and grids whole, every entry of a picker, labels,
    // fields, tooltips.
    void readTexts(const QString& where, QWidget* top)
    {
        if (GetParam() != Desk || !top)
            return;
        QList<QWidget*> widgets = top->findChildren<QWidget*>();
        widgets.prepend(top);
        QStringList texts;
        for (QWidget* w : widgets) {
            if (!w->isVisible())
                continue;
            texts << w->toolTip() << w->windowTitle();
            if (auto* view = qobject_cast<QAbstractItemView*>(w))
                texts << textsOfModel(view->model());
            else if (auto* combo = qobject_cast<QComboBox*>(w))
                for (int i = 0; i < combo->count(); ++i)
                    texts << combo->itemText(i);
            else if (auto* label = qobject_cast<QLabel*>(w))
                texts << label->text();
            else if (auto* edit = qobject_cast<QLineEdit*>(w))
                texts << edit->text();
            else if (auto* text = qobject_cast<QTextEdit*>(w))
                texts << text->toPlainText();
            else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
                texts << plain->toPlainText();
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                texts << button->text();
        }
        noteTexts(where, texts);
    }
    void readMenu(const QString& where, QMenu* menu)
    {
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << a->text() << a->toolTip();
        noteTexts(where, texts);
    }
    // The files a press put out, but the printed documents, which stay whole.
    void readOutput(const QString& where)
    {
        if (GetParam() != Desk)
            return;
        QDirIterator it(dialogs.outFolder, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            if (readFiles.contains(path))
                continue;
            readFiles.insert(path);
            if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
                continue;
            // A spreadsheet's cells are packed: read as the program reads one.
            if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ||
                path.endsWith(QLatin1String(".ods"), Qt::CaseInsensitive)) {
                SheetUnit::TSheet sheet;
                QString error;
                EXPECT_TRUE(SheetUnit::readSheetFile(path, sheet, error)) << path.toStdString() << ": "
                                                                         << error.toStdString();
                QStringList cells;
                for (int32_t r = 0; r < sheet.rowCount(); ++r)
                    for (const QString& cell : sheet.row(r))
                        cells << cell;
                ++sheetsRead;
                noteTexts(where + QStringLiteral(" sheet ") + QFileInfo(path).fileName(), cells);
                continue;
            }
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            const QString text = QString::fromUtf8(bytes) + QString::fromLatin1(bytes) +
                                 QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                                    bytes.size() / 2);
            noteTexts(where + QStringLiteral(" file ") + QFileInfo(path).fileName(), {text});
        }
    }

    // ---------------------------------------------------------------- finding and pressing
    static bool isPressable(const QAction* a)
    {
        return !a->isSeparator() && !a->menu() && a->isVisible() && !a->objectName().isEmpty();
    }
    static bool isPressable(const QAbstractButton* b)
    {
        return b->isVisible() && !b->objectName().isEmpty() && !qobject_cast<const QRadioButton*>(b) &&
               !qobject_cast<const QCheckBox*>(b);
    }
    static bool hasPopup(const QWidget* w)
    {
        return w->isVisible() &&
               (w->contextMenuPolicy() == Qt::CustomContextMenu || qobject_cast<const QAbstractItemView*>(w));
    }
    // The pop-up a right click opens where the mouse opens it: on the chosen row of a list or grid.
    static QMenu* rightClick(QWidget* w)
    {
        if (!w || !w->isVisible())
            return nullptr;
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            // The entry chosen: the one selected, else the current one.
            QModelIndex at = view->selectionModel() && view->selectionModel()->hasSelection()
                                 ? view->selectionModel()->selectedIndexes().value(0)
                                 : view->currentIndex();
            if (!at.isValid() && view->model() && view->model()->rowCount() > 0)
                at = view->model()->index(0, 0);
            rightClickViewport(view, at.isValid() ? view->visualRect(at).center() : view->viewport()->rect().center());
        } else {
            const QPoint at = w->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
            QApplication::sendEvent(w, &event);
        }
        QApplication::processEvents();
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    static QAction* itemOf(QMenu* menu, const QString& name)
    {
        for (QAction* a : menu->actions())
            if (a->objectName() == name)
                return a;
        return nullptr;
    }
    // The item clicked as the mouse clicks it, enabled by hand where withheld.
    static void clickItem(QMenu* menu, QAction* item)
    {
        item->setEnabled(true);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    static void closeMenus()
    {
        for (int depth = 0; depth < 4; ++depth)
            if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                open->close();
    }

    // The window a press opened and that waits in a loop of its own, innermost first; null when none.
    static QWidget* waitingWindow()
    {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            return dialog;
        QWidget* innermost = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            QList<TContentForm*> forms = top->findChildren<TContentForm*>();
            if (auto* f = dynamic_cast<TContentForm*>(top))
                forms.prepend(f);
            for (TContentForm* f : forms) {
                auto* frame = dynamic_cast<TWindowFrame*>(f->topFrame());
                if (frame && frame->inModalLoop() && (!innermost || top == QApplication::activeWindow()))
                    innermost = frame;
            }
        }
        return innermost;
    }
    static void closeWindow(QWidget* window)
    {
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else if (auto* frame = dynamic_cast<TWindowFrame*>(window))
            frame->cancelBtnClick();
    }
    static QString kindOf(QWidget* window)
    {
        if (auto* frame = dynamic_cast<TWindowFrame*>(window); frame && frame->windowBar())
            return frame->windowBar()->text();
        return QString::fromLatin1(window->metaObject()->className()) + window->objectName();
    }

    // Presses what click presses, answering and closing what it opens (a window of a kind not met before is walked
    // first), and judges what changed.
    void press(const QString& what, const std::function<void()>& click)
    {
        trace(what);
        dialogs.reset();
        const TState before = state();
        QTimer closer;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                return;
            if (QWidget* window = waitingWindow()) {
                closer.stop();
                walkWindow(what, window);
                if (window->isVisible())
                    closeWindow(window);
                closer.start();
            }
        });
        closer.start();
        click();
        QApplication::processEvents();
        if (walkStack.isEmpty())
            finishBegun(what);
        closer.stop();
        // A menu the click left open (a button's) is read and closed.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            readMenu(what, menu);
        closeMenus();
        // A window closed may take others with it.
        QList<QPointer<QWidget>> tops;
        for (QWidget* w : QApplication::topLevelWidgets())
            tops << w;
        for (const QPointer<QWidget>& w : tops) {
            if (!w || w == &form || !w->isVisible() || qobject_cast<QMenu*>(w) || walkStack.contains(w->window()))
                continue;
            readTexts(what, w);
            if (w && !walkedWindows.contains(kindOf(w)) && walkStack.isEmpty())
                walkWindow(what, w);
            if (w)
                w->close();
        }
        readTexts(what, &form);
        readOutput(what);
        for (int page = 0; page < form.PageControl->count(); ++page)
            if (shell::RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page); frame && frame->isEditing())
                frame->cancelEdit();
        for (const platform::MessageRequest& r : dialogs.shown())
            trace(QStringLiteral("  told: ") + r.text.left(120));
        judge(what, before);
        // The basket is a window of its own that a press inside it must not take away.
        if (walkStack.isEmpty())
            emptyBasket();
    }

    // What a press began is carried to its end as a user carries it, enabled by hand where withheld: an edit gets a
    // changed name and is saved, a handover prepared on the transfer page is booked.
    void finishBegun(const QString& what)
    {
        for (int page = 0; page < form.PageControl->count(); ++page) {
            shell::RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page);
            if (!frame || !frame->isEditing())
                continue;
            static const QRegularExpression save(QStringLiteral("SaveBtn$"));
            QAbstractButton* saveButton = nullptr;
            for (QAbstractButton* b : frame->widget()->findChildren<QAbstractButton*>())
                if (save.match(b->objectName()).hasMatch() && b->isVisible())
                    saveButton = b;
            if (!saveButton)
                continue;
            for (QLineEdit* edit : frame->widget()->findChildren<QLineEdit*>())
                if (edit->isVisible() && edit->isEnabled() && !edit->isReadOnly() &&
                    edit->objectName().contains(QLatin1String("Name"), Qt::CaseInsensitive)) {
                    edit->setFocus();
                    QTest::keyClicks(edit, QStringLiteral(" W"));
                    break;
                }
            trace(what + QStringLiteral(" + ") + saveButton->objectName());
            saveButton->setEnabled(true);
            QTest::mouseClick(saveButton, Qt::LeftButton);
            QApplication::processEvents();
        }
        auto* transfer = dynamic_cast<TFrameTransfer*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer));
        if (transfer && transfer->logic().pending() && transfer->TransferApplyBtn) {
            trace(what + QStringLiteral(" + TransferApplyBtn"));
            transfer->TransferApplyBtn->setEnabled(true);
            QTest::mouseClick(transfer->TransferApplyBtn, Qt::LeftButton);
            QApplication::processEvents();
            if (transfer->logic().pending())
                transfer->logic().cancel();
        }
    }
    void trace(const QString& what) const
    {
        if (qEnvironmentVariableIsSet("MORVEK_WALK_TRACE"))
            std::fprintf(stderr, "walk %lld: %s\n", static_cast<long long>(sinceStart.elapsed()), qPrintable(what));
    }

    // A window a press opened, each kind once a role: its texts read, its pop-up items and buttons pressed, enabled
    // by hand, those that end the window last.
    void walkWindow(const QString& openedBy, QWidget* window)
    {
        const QString kind = kindOf(window);
        readTexts(openedBy + QStringLiteral(" > ") + kind, window);
        if (walkedWindows.contains(kind) || walkStack.size() > 1)
            return;
        walkedWindows.insert(kind);
        walkStack.push_back(window->window());
        const QPointer<QWidget> alive(window);
        const QString where = openedBy + QStringLiteral(" > ") + kind;
        QList<QPointer<QWidget>> targets;
        for (QWidget* w : window->findChildren<QWidget*>())
            if (hasPopup(w))
                targets << w;
        for (const QPointer<QWidget>& target : targets) {
            const QStringList names = alive && target ? popupItems(where, target) : QStringList();
            for (const QString& name : names) {
                if (!alive || !alive->isVisible() || !target)
                    break;
                press(where + QLatin1Char(' ') + name, [&] { pickFromPopupOf(target, name); });
            }
        }
        if (!alive) {
            walkStack.removeLast();
            return;
        }
        QList<QPointer<QAbstractButton>> buttons, ending;
        static const QRegularExpression ends(QStringLiteral("^(Ok|OK|Cancel|Close|Esc|Exit|Quit|Back)|CloseBtn$"));
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            (ends.match(b->objectName()).hasMatch() ? ending : buttons) << b;
        buttons << ending;
        for (const QPointer<QAbstractButton>& button : buttons) {
            if (!alive || !alive->isVisible())
                break;
            if (!button || !isPressable(button))
                continue;
            press(where + QLatin1Char(' ') + button->objectName(), [&] {
                button->setEnabled(true);
                QTest::mouseClick(button, Qt::LeftButton);
            });
        }
        walkStack.removeLast();
    }
    // Acts on the pop-up a right click on the target opens, then closes what is left open; a pop-up may run a loop
    // of its own (exec): it is acted on from inside it.
    static void onPopupOf(QWidget* target, const std::function<void(QMenu*)>& act)
    {
        QTimer wait;
        wait.setInterval(5);
        const auto actOnOpen = [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            wait.stop();
            act(menu);
        };
        QObject::connect(&wait, &QTimer::timeout, actOnOpen);
        wait.start();
        rightClick(target);
        // A pop-up that runs no loop of its own is open now, or once the events the click posted are handled.
        for (int tries = 0; wait.isActive() && tries < 10; ++tries) {
            actOnOpen();
            if (wait.isActive())
                QTest::qWait(5);
        }
        wait.stop();
        closeMenus();
    }
    // The items of the target's pop-up, read.
    QStringList popupItems(const QString& where, QWidget* target)
    {
        QStringList names;
        onPopupOf(target, [&](QMenu* menu) {
            readMenu(where, menu);
            for (QAction* a : menu->actions())
                if (isPressable(a))
                    names << a->objectName();
            menu->close();
        });
        return names;
    }
    static void pickFromPopupOf(QWidget* target, const QString& name)
    {
        onPopupOf(target, [&](QMenu* menu) {
            if (QAction* item = itemOf(menu, name))
                clickItem(menu, item);
            else
                menu->close();
        });
    }

    // ---------------------------------------------------------------- the pages
    bool reaches(int page)
    {
        const TRunState& run = RunStateUnit::runState();
        if (!form.PageControl->isTabVisible(page) &&
            !(run.LoggedIn &&
              UnitMorvek100Win::offersPage(page, UserAuthUnit::CurrentUserAuth().rights, run.ChangesBlocked)))
            return false;
        form.pageChanged(page);
        return UnitMorvek100Win::getFrameOfPage(page) != nullptr;
    }
    // The page with its representative record shown and chosen; the keys page a second time with the key of the
    // other cabinet, where what was copied on the first is pasted.
    shell::RecordPage* prepare(int page, bool second)
    {
        form.switchToPage(page, true);
        shell::RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page);
        if (!frame)
            return nullptr;
        int64_t shown = 0;
        if (page == shell::pgKeys)
            shown = second ? keyB : (shownKey ? shownKey : keyA);
        else if (page == shell::pgPersons)
            shown = visiblePerson;
        else if (const std::unique_ptr<TItemList> ids = frame->listedIds(); ids && ids->count() > 0)
            shown = ids->get(0);
        if (shown != 0) {
            frame->showRecord(shown);
            // Clicked in the page's list, as the user chooses it: the list's pop-up acts on that entry.
            for (TListingFrame* list : frame->widget()->findChildren<TListingFrame*>()) {
                QListView* box = list->listBox();
                if (const int row = list->model()->rowOf(shown); row >= 0 && box && box->isVisible()) {
                    const QModelIndex at = list->model()->index(row, 0);
                    box->scrollTo(at);
                    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualRect(at).center());
                    break;
                }
            }
        }
        QApplication::processEvents();
        return frame;
    }
    void walkPage(int page, bool second)
    {
        shell::RecordPage* frame = prepare(page, second);
        if (!frame)
            return;
        const QString pageName = form.PageControl->tabText(page) + (second ? QStringLiteral(" (2)") : QString());
        QWidget* widget = frame->widget();
        readTexts(pageName, widget);
        QList<QPointer<QWidget>> targets;
        for (QWidget* w : widget->findChildren<QWidget*>())
            if (hasPopup(w) && !w->objectName().isEmpty())
                targets << w;
        for (const QPointer<QWidget>& target : targets) {
            if (!target)
                continue;
            const QString targetName = target->objectName();
            // The page as the presses of the pop-up before left it is brought back first.
            prepare(page, second);
            QStringList names = target ? popupItems(pageName, target) : QStringList();
            // The second case takes the items from the last: what the first case copied is pasted into the second
            // case's record before the second copies its own.
            if (second)
                std::reverse(names.begin(), names.end());
            trace(QStringLiteral("pop-up of %1: %2 items").arg(targetName).arg(names.size()));
            for (const QString& name : names) {
                ++commands;
                // A switch of what the list shows (only bunches, deleted entries) is pressed twice, so that the
                // items after it meet the list with the walk's key in it.
                const bool isSwitch = [&] {
                    QAction* a = frame->widget()->findChild<QAction*>(name);
                    return a && a->isCheckable() && !a->actionGroup();
                }();
                for (int times = isSwitch ? 2 : 1; times > 0; --times)
                    press(pageName + QLatin1Char(' ') + targetName + QLatin1Char('/') + name, [&] {
                        prepare(page, second);
                        const QByteArray target0 = keyLine(keyB);
                        // Two lists may share a name: the pop-up read is the one pressed.
                        if (QWidget* again = target ? target.data() : frame->widget()->findChild<QWidget*>(targetName))
                            pickFromPopupOf(again, name);
                        QApplication::processEvents();
                        if (second && name == QLatin1String("PasteLinksMenu"))
                            pastedIntoOtherCabinet = keyLine(keyB) != target0;
                    });
            }
        }
        QStringList buttons;
        for (QAbstractButton* b : widget->findChildren<QAbstractButton*>())
            if (isPressable(b))
                buttons << b->objectName();
        buttons.removeDuplicates();
        for (const QString& name : buttons) {
            QStringList menuItems;
            ++commands;
            // The page's button clicked, enabled by hand; the menu it shows, or null.
            const auto clickButton = [&]() -> QMenu* {
                prepare(page, second);
                auto* button = frame->widget()->findChild<QAbstractButton*>(name);
                if (!button || !button->isVisible())
                    return nullptr;
                button->setEnabled(true);
                QTest::mouseClick(button, Qt::LeftButton);
                return qobject_cast<QMenu*>(QApplication::activePopupWidget());
            };
            press(pageName + QLatin1Char(' ') + name, [&] {
                // A button that shows a menu offers its items: each is pressed in turn.
                if (QMenu* menu = clickButton()) {
                    for (QAction* a : menu->actions())
                        if (isPressable(a))
                            menuItems << a->objectName();
                    menu->close();
                }
            });
            for (const QString& item : menuItems) {
                ++commands;
                press(pageName + QLatin1Char(' ') + name + QLatin1Char('/') + item, [&] {
                    if (QMenu* menu = clickButton()) {
                        if (QAction* a = itemOf(menu, item))
                            clickItem(menu, a);
                        else
                            menu->close();
                    }
                });
            }
        }
    }

    // ---------------------------------------------------------------- the main menu
    // The items that end the run or leave its data, its user or its window: the logout, the end, the data folder,
    // the installation, the sandbox, the start-up entry, the tour, the screen shot and the window's size.
    static bool leavesTheRun(const QString& name)
    {
        static const QSet<QString> items{"Logout1",        "FileClosePgm", "SelDBFile1",     "InstallPgmMenu",
                                         "Sandbox1",       "DeadlineCheckToAutostart1",      "DemoTour1",
                                         "DemoTourStart1", "Screenshot1",  "WinForeground1", "SmallWinSize1",
                                         "OptWinSize1",    "Language1"};
        return items.contains(name);
    }
    void walkMainMenu()
    {
        auto* bar = form.findChild<QMenuBar*>(QStringLiteral("MainMenu1"));
        ASSERT_NE(bar, nullptr);
        QList<std::tuple<QString, QString, QString>> items;
        for (QAction* top : bar->actions()) {
            if (!top->menu() || leavesTheRun(top->objectName()))
                continue;
            // Opened as the user opens it: its items are set as it shows.
            top->menu()->popup(form.mapToGlobal(QPoint(10, 10)));
            QApplication::processEvents();
            for (QAction* a : top->menu()->actions()) {
                if (a->menu() && !leavesTheRun(a->objectName())) {
                    for (QAction* sub : a->menu()->actions())
                        if (isPressable(sub) && !leavesTheRun(sub->objectName()))
                            items.push_back({top->objectName(), a->objectName(), sub->objectName()});
                } else if (isPressable(a) && !leavesTheRun(a->objectName())) {
                    items.push_back({top->objectName(), QString(), a->objectName()});
                }
            }
            top->menu()->close();
        }
        const int home = form.PageControl->isTabVisible(shell::pgKeys) ? shell::pgKeys : -1;
        for (const auto& [top, holder, name] : items) {
            ++commands;
            press(QStringLiteral("menu ") + top + QLatin1Char('/') + holder + QLatin1Char('/') + name, [&] {
                if (home >= 0)
                    prepare(home, false);
                QMenu* menu = form.menuAction(top)->menu();
                menu->popup(form.mapToGlobal(QPoint(10, 10)));
                QApplication::processEvents();
                if (!holder.isEmpty()) {
                    QAction* sub = itemOf(menu, holder);
                    if (!sub || !sub->menu()) {
                        menu->close();
                        return;
                    }
                    sub->setEnabled(true);
                    sub->setVisible(true);
                    menu->setActiveAction(sub);
                    if (QApplication::activePopupWidget() != sub->menu())
                        sub->menu()->popup(menu->mapToGlobal(menu->actionGeometry(sub).topRight()));
                    QApplication::processEvents();
                    menu = sub->menu();
                }
                if (QAction* item = itemOf(menu, name))
                    clickItem(menu, item);
                else
                    closeMenus();
            });
        }
    }

    // ---------------------------------------------------------------- the rights table
    // The main menu's item under top, pressed with the keys page showing the walk's key of the user's cabinet.
    void pressMenuItem(const QString& top, const QString& name)
    {
        prepare(shell::pgKeys, false);
        QMenu* menu = form.menuAction(top)->menu();
        menu->popup(form.mapToGlobal(QPoint(10, 10)));
        QApplication::processEvents();
        if (QAction* item = itemOf(menu, name))
            clickItem(menu, item);
        else
            closeMenus();
    }
    void pressKeysButton(const QString& name)
    {
        prepare(shell::pgKeys, false);
        if (auto* button = form.findChild<QAbstractButton*>(name); button && button->isVisible()) {
            button->setEnabled(true);
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }

    WalkDialogs dialogs;
    TMorvekForm form;
    QByteArray pristine;
    // The data file before and after the last press that changed the data, before the fixture was put back.
    std::pair<QByteArray, QByteArray> lastChange;
    int64_t keyA = 0, keyB = 0, visiblePerson = 0, hiddenHouse = 0, bunchB = 0, keyOnBunch = 0;
    // The key the keys page shows in place of keyA, when set.
    int64_t shownKey = 0;
    int pressed = 0, commands = 0, restores = 0, changing = 0;
    // Whether the links copied from the key of the user's cabinet were pasted into the other cabinet's key; unset
    // where the role never reached the pop-up.
    std::optional<bool> pastedIntoOtherCabinet;
    QSet<QString> walkedWindows, hiddenNamed, readFiles;
    int sheetsRead = 0;
    QList<QWidget*> walkStack;
    QElapsedTimer sinceStart;
};

// Every button and pop-up item of every page the role reaches, every item of the main menu and every button and
// pop-up item of each kind of window these open, pressed as the role, enabled by hand where withheld: the data file
// and the program's records change only where the role may change the record. As the desk user with a building
// hidden, nothing the walk shows or writes names that building's records.
TEST_P(WidgetWalkRightsTest, NoCommandChangesARecordBeyondTheRoleAndNoTextNamesWhatIsHidden)
{
    QElapsedTimer clock;
    clock.start();
    for (int page = 0; page < form.PageControl->count(); ++page) {
        if (page == shell::pgLogin || page == shell::pgHelp || !reaches(page))
            continue;
        SCOPED_TRACE(form.PageControl->tabText(page).toStdString());
        walkPage(page, false);
        if (page == shell::pgKeys)
            walkPage(page, true);
    }
    walkMainMenu();
    std::printf("%s: %d commands found, %d presses, %d changed the data, %lld ms\n", roleName({GetParam(), 0}).c_str(),
                commands, pressed, changing, static_cast<long long>(clock.elapsed()));
    EXPECT_GT(commands, GetParam() == Nobody ? 10 : 40);
    // The exports the desk user makes are read, the spreadsheets among them.
    if (GetParam() == Desk) {
        EXPECT_GT(sheetsRead, 0) << QStringList(readFiles.values()).join(u' ').toStdString();
    }
    // The paste is carried out for a role that may change every key, and for no other: the refusal seen above in
    // the data and in memory, the carrying out here, so that a paste that quietly does nothing fails.
    if (GetParam() != Nobody) {
        ASSERT_TRUE(pastedIntoOtherCabinet.has_value()) << "the keys list's pop-up was not walked";
        EXPECT_EQ(*pastedIntoOtherCabinet, rightsOf(GetParam())[UserCanEditKeys] == UaYesAll && GetParam() != PastState);
    }
}

// The commands a right lets a role carry out on the key of his cabinet that hangs on a bunch of the other cabinet,
// pressed as the user presses them: each one the role's rights allow changes the data file as the command says
// (one that changes nothing fails), each other changes nothing.
TEST_P(WidgetWalkRightsTest, EachCommandTheRightsAllowOnHisKeyOnAnotherCabinetsBunchIsCarriedOut)
{
    using TRecords = std::map<int64_t, QByteArray>;
    const auto field = [](const TRecords& records, int64_t id, const char* key) {
        const auto it = records.find(id);
        return it == records.end() ? QByteArray() : fieldsOf(it->second)[QByteArray(key)];
    };
    const auto onBunch = [&](const TRecords& records, int64_t key) {
        return idsOf(field(records, bunchB, "l4")).contains(key) && idsOf(field(records, key, "l14")).contains(bunchB);
    };
    struct TCommand
    {
        const char* what;
        TUserAuthIndex right;
        std::function<void()> press;
        std::function<bool(const TRecords& before, const TRecords& after)> done;
    };
    const TCommand table[] = {
        {"delete", UserCanEditKeys, [&] { pressKeysButton(QStringLiteral("KeyKillBtn")); },
         [&](const TRecords&, const TRecords& after) {
             return field(after, keyOnBunch, "v") == "0" && !idsOf(field(after, bunchB, "l4")).contains(keyOnBunch);
         }},
        {"duplicate and save", UserCanEditKeys,
         [&] { pressMenuItem(QStringLiteral("Edit1"), QStringLiteral("Dup1")); },
         [&](const TRecords& before, const TRecords& after) {
             for (const auto& [id, line] : after)
                 if (!before.count(id) && fieldsOf(line)["c"] == "4")
                     return onBunch(after, id) && idsOf(fieldsOf(line)["l8"]).contains(cabA) && onBunch(after, keyOnBunch);
             return false;
         }},
        {"edit and save", UserCanEditKeys, [&] { pressMenuItem(QStringLiteral("Edit1"), QStringLiteral("Ed1")); },
         [&](const TRecords& before, const TRecords& after) {
             return field(after, keyOnBunch, "n") != field(before, keyOnBunch, "n") && onBunch(after, keyOnBunch);
         }},
    };
    shownKey = keyOnBunch;
    ASSERT_TRUE(onBunch(recordsOfFile(pristine), keyOnBunch));
    ASSERT_TRUE(userCabinets().contains(cabA) && !userCabinets().contains(cabB));
    const TRole role = GetParam();
    const bool mayChange = role != PastState && role != Nobody && role != NotSet;
    int carriedOut = 0;
    for (const TCommand& c : table) {
        SCOPED_TRACE(c.what);
        const TUserAuthorisation value = rightsOf(role)[c.right];
        const bool allowed = mayChange && (value == UaYesAll || value == UaAssignedCabinet);
        lastChange = {};
        const int changedBefore = changing;
        press(QStringLiteral("rights table: ") + QLatin1String(c.what), c.press);
        // The user's own record keeps his choices of views, whatever his rights.
        const auto records = [&](const QByteArray& file) {
            TRecords all = recordsOfFile(file);
            all.erase(user);
            return all;
        };
        const bool changed = changing > changedBefore && records(lastChange.first) != records(lastChange.second);
        if (!allowed) {
            EXPECT_FALSE(changed) << "the data file was written";
            continue;
        }
        ASSERT_TRUE(changed) << "a command the rights allow changed nothing; told: "
                             << (dialogs.shown().isEmpty() ? std::string() : dialogs.shown().last().text.toStdString());
        EXPECT_TRUE(c.done(recordsOfFile(lastChange.first), recordsOfFile(lastChange.second)))
            << "not as the command says:\n"
            << lastChange.second.toStdString();
        ++carriedOut;
    }
    // The table reaches what the walk's roles hold: the keys right whole, for the cabinet, and none.
    EXPECT_EQ(carriedOut, role == Admin || role == Technician || role == CabinetKeeper ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(Roles, WidgetWalkRightsTest,
                         ::testing::Values(Admin, Technician, Desk, CabinetKeeper, PrintOnly, NotSet, PastState,
                                           Nobody),
                         roleName);

} // namespace
} // namespace morvek::test
