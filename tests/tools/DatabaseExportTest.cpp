#include "tools/DatabaseExport.h"

#include "foundation/LngUnit.h"
#include "platform/WaitPanel.h"
#include "store/MarkedBuildingsUnit.h"
#include "tests/support/CancelAtPanel.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/DatabaseExportForm.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace morvek::test {
namespace {

using namespace DBExportUnit;

constexpr int BuildingClass = 2, DoorClass = 3, KeyClass = 4, PersonClass = 5, UserClass = 1;

class DatabaseExportTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        if (HasFatalFailure())
            return;
        MarkedBuildingsUnit::clearMarkedForExport();
        inside = db().newNamedRecord(BuildingClass, "Innen", {});
        outside = db().newNamedRecord(BuildingClass, "Außen", {});
        doorIn = db().newNamedRecord(DoorClass, "Tür innen", {});
        db().link(doorIn, inside, DoorClass, BuildingClass);
        doorOut = db().newNamedRecord(DoorClass, "Tür außen", {});
        db().link(doorOut, outside, DoorClass, BuildingClass);
        keyIn = db().newNamedRecord(KeyClass, "Schlüssel innen", {});
        db().link(keyIn, doorIn, KeyClass, DoorClass);
        keyOut = db().newNamedRecord(KeyClass, "Schlüssel außen", {});
        db().link(keyOut, doorOut, KeyClass, DoorClass);
        personIn = db().newNamedRecord(PersonClass, "Ina Innen", {});
        db().setValue(personIn, "Abt", "Labor");
        db().setValue(personIn, "Nr", "17");
        db().link(personIn, keyIn, PersonClass, KeyClass);
        personOut = db().newNamedRecord(PersonClass, "Otto Außen", {});
        db().setValue(personOut, "Abt", "Lager");
        db().setValue(personOut, "r", "geheim");
        db().flushCacheAndSaveDB();
        target = folder() + QStringLiteral("/out/Kopie");
        QDir().mkpath(folder() + QStringLiteral("/out"));
    }
    void TearDown() override
    {
        MarkedBuildingsUnit::clearMarkedForExport();
        ToolsFixture::TearDown();
    }
    QList<QByteArray> lineOf(const QString& path, int64_t id)
    {
        QList<QByteArray> found;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("i=" + QByteArray::number(id) + ','))
                found.append(line.trimmed());
        return found;
    }
    QByteArray line(const QString& path, int64_t id)
    {
        const QList<QByteArray> l = lineOf(path, id);
        return l.isEmpty() ? QByteArray() : l.first();
    }
    QStringList filesOfOut() { return QDir(folder() + QStringLiteral("/out")).entryList(QDir::Files); }

    int64_t inside = 0, outside = 0, doorIn = 0, doorOut = 0, keyIn = 0, keyOut = 0, personIn = 0, personOut = 0;
    QString target;
};

TEST_F(DatabaseExportTest, TheChoicesGiveTheOptionsAndTheExtension)
{
    TExportChoices presets;
    EXPECT_EQ(exportOptions(presets), 31);
    EXPECT_TRUE(targetFileName(target + QStringLiteral(".vdb"), 31).endsWith(QStringLiteral("Kopie.vdbX")));
    TExportChoices plain;
    plain.persons = TExportChoices::AllPersons;
    plain.anonymise = false;
    EXPECT_EQ(exportOptions(plain), 0);
    EXPECT_TRUE(targetFileName(target + QStringLiteral(".vdbX"), 0).endsWith(QStringLiteral("Kopie.vdb")));
    TExportChoices nothingToHide = plain;
    nothingToHide.anonymise = true;
    nothingToHide.names = nothingToHide.department = nothingToHide.number = nothingToHide.remark = false;
    EXPECT_EQ(exportOptions(nothingToHide), -1);
    TExportChoices house = plain;
    house.persons = TExportChoices::HousePersons;
    house.onlyMarkedBuildings = house.removeUsers = house.addUser = true;
    EXPECT_EQ(exportOptions(house), 128 + 256 + 32 + 64);
}

TEST_F(DatabaseExportTest, APlainCopyIsTheDataFileAsSaved)
{
    const QString path = target + QStringLiteral(".vdb");
    ASSERT_EQ(exportDatabase(path, 0, {}, {}), TExportResult::Written);
    EXPECT_EQ(line(path, personIn), line(folder() + QStringLiteral("/Data.vdb"), personIn));
    EXPECT_EQ(exportDatabase(path, 0, {}, {}), TExportResult::TargetExists);
}

TEST_F(DatabaseExportTest, WithoutPersonsTheyKeepOnlyTheirRunningNameAndNoUserKeepsAPassword)
{
    const QString path = target + QStringLiteral(".vdbX");
    ASSERT_EQ(exportDatabase(path, eoWithoutPersons | eoAnonymousUsers, {}, {}), TExportResult::Written);
    for (int64_t p : {personIn, personOut}) {
        const QByteArray l = line(path, p);
        EXPECT_FALSE(l.contains("Abt=")) << l.toStdString();
        EXPECT_FALSE(l.contains("Nr=")) << l.toStdString();
        EXPECT_FALSE(l.contains(",r=")) << l.toStdString();
        EXPECT_FALSE(l.contains("cd=")) << l.toStdString();
        EXPECT_TRUE(l.contains("v=0")) << l.toStdString();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    EXPECT_FALSE(all.contains("pw2="));
    EXPECT_FALSE(all.contains(",pw="));
    EXPECT_EQ(filesOfOut(), QStringList{QStringLiteral("Kopie.vdbX")});

    TMiniDB copy;
    ASSERT_TRUE(copy.openPath(path, QStringLiteral("Morvek")));
    EXPECT_FALSE(copy.isActive(personIn));
    EXPECT_EQ(copy.getName(personOut).left(6), "Person");
    EXPECT_TRUE(copy.isActive(keyIn));
}

TEST_F(DatabaseExportTest, OnlyTheMarkedBuildingKeepsItsRecordsAndItsPersons)
{
    MarkedBuildingsUnit::toggleMarkedForExport(inside);
    const QString path = target + QStringLiteral(".vdbX");
    const int options = eoReplaceNames | eoOnlyHousePersons | eoOnlyMarkedBuildings;
    ASSERT_EQ(exportDatabase(path, options, {}, {}), TExportResult::Written);
    for (int64_t gone : {outside, doorOut, keyOut})
        EXPECT_TRUE(line(path, gone).contains("c=99")) << gone;
    for (int64_t kept : {inside, doorIn, keyIn})
        EXPECT_FALSE(line(path, kept).contains("c=99")) << kept;
    EXPECT_TRUE(line(path, personIn).contains("Abt=")); // of the marked building: only named anew
    EXPECT_FALSE(line(path, personIn).contains("v=0"));
    EXPECT_FALSE(line(path, personOut).contains("Abt="));
    EXPECT_TRUE(line(path, personOut).contains("v=0"));
    TMiniDB copy;
    ASSERT_TRUE(copy.openPath(path, QStringLiteral("Morvek")));
    // One running number for both: the marked building's person and the other one.
    const int first = copy.getName(personIn).mid(6).toInt();
    EXPECT_GT(first, 0);
    EXPECT_EQ(copy.getName(personOut), "Person" + QByteArray::number(first + 1));
}

TEST_F(DatabaseExportTest, ANewUserNeedsAPassword)
{
    const QString path = target + QStringLiteral(".vdbX");
    EXPECT_EQ(exportDatabase(path, eoAddUser, QStringLiteral("Prüfer"), QStringLiteral("  ")),
              TExportResult::PasswordMissing);
    EXPECT_TRUE(filesOfOut().isEmpty());
    ASSERT_EQ(exportDatabase(path, eoAddUser, QStringLiteral("Prüfer"), QStringLiteral("geheim1")),
              TExportResult::Written);
    TMiniDB copy;
    ASSERT_TRUE(copy.openPath(path, QStringLiteral("Morvek")));
    const int64_t user = copy.lastId();
    EXPECT_EQ(copy.classOfId(user), UserClass);
    EXPECT_FALSE(copy.peekValue(user, "pw2").isEmpty());
}

TEST_F(DatabaseExportTest, TheWindowRefusesAnExistingTargetAndAnonymisingWithoutDetails)
{
    TDBExportForm* form = dbExportForm();
    form->prepare();
    EXPECT_TRUE(form->AllHousesRadio->isChecked());
    EXPECT_FALSE(form->OnlyMarkedHousesRadio->isEnabled());
    for (QCheckBox* detail : {form->AnoNamesCheck, form->AnoDeptCheck, form->AnoNrCheck, form->AnoRemCheck})
        detail->setChecked(false);
    form->SaveBtnClick();
    EXPECT_TRUE(form->WithPersonsRadio->isChecked());
    EXPECT_TRUE(m_ui->dialogs.fileDialogs().isEmpty());

    QFile existing(target + QStringLiteral(".vdbX"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    form->WOPersonsRadio->setChecked(true);
    form->SaveBtnClick(); // still nothing to anonymise
    EXPECT_TRUE(form->WithPersonsRadio->isChecked());
    form->AnoNamesCheck->setChecked(true);
    form->WOPersonsRadio->setChecked(true);
    m_ui->dialogs.queueFileName(target + QStringLiteral(".vdb"));
    form->SaveBtnClick();
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(DBExportUnit::getText(2)))
        << m_ui->dialogs.lastText().toStdString() << m_ui->dialogs.fileDialogs().size();
    EXPECT_TRUE(form->SaveBtn->isEnabled());
    EXPECT_EQ(existing.size(), 0);
}

// Every field the persons page, the barcode window and the imports write, with a value that names the person.
const QList<std::pair<QByteArray, QByteArray>> personalFields = {
    {"Firm", "Scholz Haustechnik"}, {"Room", "Raum 3.14"},      {"Adr", "Hauptstr. 5, Trier"},
    {"Tel", "+49 651 123456"},      {"eMail", "dimitri.scholz@example.org"}, {"Out", "2027-03-31"},
    {"Insp", "2026-11-02"},         {"extID", "HR-4711"},       {"bc", "P4711"}};

TEST_F(DatabaseExportTest, AnonymisedPersonsKeepNoFieldThatNamesOrReachesThem)
{
    for (int64_t p : {personIn, personOut}) {
        for (const auto& [key, value] : personalFields)
            db().setValue(p, key, value);
        db().setValue(p, "ext", "1");
    }
    db().link(personIn, inside, PersonClass, BuildingClass);
    db().link(personOut, outside, PersonClass, BuildingClass);
    db().flushCacheAndSaveDB();

    struct Case {
        bool names, department, number, remark;
        TExportChoices::Persons persons;
    };
    // Names replaced: the person keeps only what the user chose to keep. Names kept: it stays who it was, and
    // only the chosen details go.
    const Case cases[] = {{true, true, true, true, TExportChoices::AllPersons},
                          {true, false, false, false, TExportChoices::AllPersons},
                          {true, true, true, true, TExportChoices::NoPersons},
                          {false, true, false, false, TExportChoices::AllPersons}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(run);
        TDBExportForm* form = dbExportForm();
        form->prepare();
        (c.persons == TExportChoices::NoPersons ? form->WOPersonsRadio : form->WithPersonsRadio)->setChecked(true);
        form->AnoPersonsRadio->setChecked(true);
        form->AnoNamesCheck->setChecked(c.names);
        form->AnoDeptCheck->setChecked(c.department);
        form->AnoNrCheck->setChecked(c.number);
        form->AnoRemCheck->setChecked(c.remark);
        const QString path = target + QString::number(++run) + QStringLiteral(".vdbX");
        m_ui->dialogs.queueFileName(path);
        form->SaveBtnClick();
        ASSERT_TRUE(QFile::exists(path)) << m_ui->dialogs.lastText().toStdString();

        TMiniDB copy;
        ASSERT_TRUE(copy.openPath(path, QStringLiteral("Morvek")));
        TItemList persons;
        copy.getIdsOfClass(PersonClass, &persons);
        const bool anonymous = c.names || c.persons == TExportChoices::NoPersons;
        for (int64_t p : persons.ids()) {
            TQStringList fields;
            ASSERT_TRUE(copy.copyRecordInto(p, fields));
            QStringList keys;
            for (const QByteArray& f : fields.lines())
                keys << QString::fromUtf8(f.left(f.indexOf('=')));
            SCOPED_TRACE(keys.join(QLatin1Char(',')).toStdString());
            const bool ours = p == personIn || p == personOut;
            for (const auto& [key, value] : personalFields)
                if (anonymous || ours)
                    EXPECT_EQ(copy.getValue(p, key).isEmpty(), anonymous) << key.constData();
            EXPECT_EQ(copy.getName(p).startsWith("Person"), anonymous);
            if (!ours && !anonymous)
                continue;
            if (ours) {
                EXPECT_EQ(copy.getValue(p, "ext"), "1");
                EXPECT_EQ(copy.hasLinks(p, BuildingClass), !anonymous);
                const bool deptKept = !c.department && c.persons != TExportChoices::NoPersons;
                EXPECT_EQ(copy.getValue(p, "Abt").isEmpty(), !deptKept);
            }
            if (anonymous) {
                EXPECT_FALSE(copy.hasLinks(p, BuildingClass));
                for (const QString& key : keys)
                    EXPECT_TRUE(QStringList({"i", "c", "v", "n", "ext", "Abt", "Nr", "r", "l4"}).contains(key))
                        << key.toStdString();
            }
        }
        // A person left out is deactivated, which lets its keys go; an anonymised one keeps them.
        EXPECT_EQ(copy.isLinkedTo(personIn, KeyClass, keyIn), c.persons != TExportChoices::NoPersons);
        for (int64_t b : {inside, outside}) {
            TItemList linked;
            copy.getLinks(b, PersonClass, linked);
            EXPECT_EQ(linked.count(), anonymous ? 0 : 1) << b;
        }
    }
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(DatabaseExportTest, ACancelledExportLeavesNoCopyAndTheDataFileAsItWas)
{
    const QString data = folder() + QStringLiteral("/Data.vdb");
    const QByteArray before = fileBytes(data);
    ASSERT_FALSE(before.isEmpty());
    MarkedBuildingsUnit::toggleMarkedForExport(inside);
    for (int asks : {1, 4}) {
        CancelAtPanel panel(asks);
        platform::setWaitPanel(&panel);
        const TExportResult result =
            exportDatabase(target + QStringLiteral(".vdbX"), eoWithoutPersons | eoOnlyMarkedBuildings, {}, {});
        platform::setWaitPanel(nullptr);
        EXPECT_EQ(result, TExportResult::Cancelled) << asks;
        EXPECT_EQ(panel.asked, asks);
        EXPECT_TRUE(filesOfOut().isEmpty()) << filesOfOut().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(fileBytes(data), before) << asks;
    }

    // The window offers Cancel on its wait panel and stays open after it, ready for another try.
    TDBExportForm* form = dbExportForm();
    form->prepare();
    CancelAtPanel panel(2);
    platform::setWaitPanel(&panel);
    m_ui->dialogs.queueFileName(target + QStringLiteral(".vdb"));
    form->SaveBtnClick();
    platform::setWaitPanel(nullptr);
    EXPECT_TRUE(panel.offeredCancel);
    EXPECT_GE(panel.hidden, 1);
    EXPECT_TRUE(form->SaveBtn->isEnabled());
    EXPECT_TRUE(m_ui->dialogs.lastText().isEmpty()) << m_ui->dialogs.lastText().toStdString();
    EXPECT_TRUE(filesOfOut().isEmpty());
    EXPECT_EQ(fileBytes(data), before);
}

} // namespace
} // namespace morvek::test
