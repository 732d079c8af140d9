/*
 * Lets a test run the shell against pages and services that it controls. A test sets the answer
 * fields of a FakePageServices, puts it in place with a ScopedService alias, and the shell then
 * gets its pages from createPage. Afterwards the test reads the pages' logs through page,
 * loginPage, helpPage and deadlinesPage. The print, tool, view, import and install services are
 * gmock classes, so a test states the expected calls before the shell acts. Each guard must end
 * before the service it refers to.
 */
#pragma once

#include "shell/ImportServices.h"
#include "shell/InstallServices.h"
#include "shell/PageServices.h"
#include "shell/PrintServices.h"
#include "shell/ToolServices.h"
#include "shell/ViewServices.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <gmock/gmock.h>

// Stand-ins for the subsystems above the shell: a page that records what the shell asked of it, and mocks
// of the other services for expectations.
namespace morvek::test {

// A browsing page with a settable record and edit state; every call is logged as "name" or "name:arg".
class FakePage : public QWidget, public shell::RecordPage
{
public:
    FakePage(int index, QWidget* parent);
    QWidget* widget() override { return this; }
    // Plain reads like this one leave no entry in calls, so a test that compares the whole list
    // need not know how often the shell looks at the page's state.
    int64_t currentId() const override { return m_current; }
    int editState() const override { return m_editState; }
    void initPage() override { log("initPage"); }
    void initLayout() override { log("initLayout"); }
    void translateTexts() override { log("translateTexts"); }
    void showRecord(int64_t id) override;
    bool trySelectRecord(int64_t id) override;
    void refreshPage() override { log("refreshPage"); }
    void clearRecord() override;
    void setBrowseState(int kind) override;
    bool printList(bool exportFirst) override;
    bool runCommand(char letter) override;
    // Offers what it would run.
    bool offersCommand(char letter) override
    {
        // One flag answers for every letter, and the question is not logged: a test can refuse all
        // commands but not a single one, and cannot see from calls that the shell asked.
        Q_UNUSED(letter);
        return commandAnswer;
    }
    void cancelEdit() override;
    bool newRecord(int recordClass) override;
    void releaseOnLogout() override { log("releaseOnLogout"); }
    bool paintListToBitmap(QWidget* form, QImage& bitmap) override
    {
        Q_UNUSED(form);
        // The bitmap is not painted on. The log only tells whether the caller came with an
        // allocated image: "paintListToBitmap:1" for one that has pixels, "paintListToBitmap:0"
        // for a null QImage.
        log(QStringLiteral("paintListToBitmap:%1").arg(bitmap.isNull() ? 0 : 1));
        return true;
    }
    void updatePersonsTerm() override { log("updatePersonsTerm"); }
    QComboBox* keySystemCombo() override { return m_keySystemCombo; }
    QComboBox* systemFilterCombo() override { return m_systemFilterCombo; }
    QComboBox* buildingFilterCombo() override { return m_buildingFilterCombo; }
    bool pickMode() const override { return m_pickMode; }
    void setPickMode(bool on) override
    {
        // Logged even if the mode does not change, so switching it on twice gives "setPickMode:1"
        // twice and a test can notice the needless call.
        log(QStringLiteral("setPickMode:%1").arg(on ? 1 : 0));
        m_pickMode = on;
    }

    int index() const { return m_index; }
    // The setters for tests change the state without logging, so preparing a page adds nothing to
    // what the shell is then checked for.
    void setEditState(int state) { m_editState = state; }
    void setCurrentId(int64_t id) { m_current = id; }
    // What runCommand answers.
    bool commandAnswer = true;
    // Public and writable, so a test can clear it between two steps and compare only the calls of
    // the second.
    QStringList calls;

private:
    void log(const QString& call) { calls << call; }
    // Has no default here, unlike the state fields below, so every constructor must set it; the
    // same holds for the three combo pointers, which would otherwise be handed to the shell
    // uninitialised.
    int m_index;
    int64_t m_current = 0;
    int m_editState = 0;
    bool m_pickMode = false;
    QComboBox* m_keySystemCombo;
    QComboBox* m_systemFilterCombo;
    QComboBox* m_buildingFilterCombo;
};

// The login page: answers prepareLogin as told and keeps the callbacks the window gives it.
class FakeLoginPage : public QWidget, public shell::LoginPage
{
public:
    explicit FakeLoginPage(QWidget* parent);
    QWidget* widget() override { return this; }
    void initLayout() override { calls << QStringLiteral("initLayout"); }
    void setOnLogin(std::function<void()> callback) override { onLogin = std::move(callback); }
    void setOnClientChosen(std::function<void()> callback) override { onClientChosen = std::move(callback); }
    QComboBox* loginNameCombo() override { return m_names; }
    QWidget* passwordEdit() override { return m_password; }
    // The choice of a client is reported as hidden whatever the window does; a test can still run
    // the callback kept in onClientChosen directly.
    bool clientChoiceShown() const override { return false; }
    int prepareLogin() override
    {
        calls << QStringLiteral("prepareLogin");
        return prepareAnswer;
    }
    void startLoginBox() override { calls << QStringLiteral("startLoginBox"); }
    void freeNoticePanels() override { calls << QStringLiteral("freeNoticePanels"); }
    void showDataUnavailable(const QString& reason) override
    {
        calls << QStringLiteral("showDataUnavailable");
        // The log gets only the call's name, so the text is kept here; a second call overwrites
        // the first reason.
        unavailableReason = reason;
    }

    // Handed back unchanged by prepareLogin, so a test has to set it before the window asks for
    // the login to be prepared.
    int prepareAnswer = 20;
    QString unavailableReason;
    // Nothing in this class runs the callbacks. A test plays the user by calling them, but only
    // after the window has set them, because calling an empty std::function throws
    // std::bad_function_call.
    std::function<void()> onLogin;
    std::function<void()> onClientChosen;
    QStringList calls;

private:
    QComboBox* m_names;
    QWidget* m_password;
};

// The help tab: remembers the files it was given.
class FakeHelpPage : public QWidget, public shell::HelpPage
{
public:
    explicit FakeHelpPage(QWidget* parent) : QWidget(parent) {}
    QWidget* widget() override { return this; }
    bool loadHelpFile(const QString& path) override
    {
        // The path is neither opened nor checked, so a missing file also counts as loaded; what
        // matters to a test is which paths arrive and in what order.
        loaded << path;
        return true;
    }
    QStringList loaded;
};

// The deadlines tab: finds as many due possessions as told.
class FakeDeadlinesPage : public QWidget, public shell::DeadlinesPage
{
public:
    // The panel is a child of the page, so Qt deletes it together with the page and no destructor
    // is needed.
    explicit FakeDeadlinesPage(QWidget* parent) : QWidget(parent), m_info(new QWidget(this)) {}
    QWidget* widget() override { return this; }
    // Nothing is searched: the field is read at each call, so a test can change the result between
    // two searches.
    int searchDeadlines() override { return due; }
    QWidget* infoPanel() override { return m_info; }
    int due = 0;

private:
    QWidget* m_info;
};

// Makes FakePages, keeps them by tab position, and counts due holdings as told.
class FakePageServices : public shell::PageServices
{
public:
    shell::RecordPage* createPage(int index, QWidget* parent) override;
    void showInfoWindow(QWidget* form, const QString& text) override;
    int countDueHoldings() override;

    // The page last made for a tab position, none before.
    FakePage* page(int index) const { return m_pages.value(index).data(); }
    // Every tab position a page was made for, in order.
    QList<int> made;
    // With it, page 0 is a FakeLoginPage.
    bool withLoginPage = false;
    // Null before a login page is made and again once its widget is destroyed, so check it before
    // use.
    FakeLoginPage* loginPage() const { return m_login.data(); }
    // With it, page 12 is a FakeHelpPage.
    bool withHelpPage = false;
    FakeHelpPage* helpPage() const { return m_help.data(); }
    // With it, page 9 is a FakeDeadlinesPage finding that many due possessions.
    int deadlinesDue = -1;
    FakeDeadlinesPage* deadlinesPage() const { return m_deadlines.data(); }
    // Due holdings by store opening: the n-th countDueHoldings call answers dueCounts[n] (0 past the end).
    QList<int> dueCounts;
    int countCalls = 0;
    QStringList infoTexts;

private:
    // QPointer does not own the widget; it turns null when the widget is deleted. Looking up a
    // position that has no entry gives a null QPointer too and adds nothing to the map, so page()
    // answers null in both cases and never dangles.
    QMap<int, QPointer<FakePage>> m_pages;
    QPointer<FakeLoginPage> m_login;
    QPointer<FakeHelpPage> m_help;
    QPointer<FakeDeadlinesPage> m_deadlines;
};

// The override in each MOCK_METHOD makes the build fail when a signature no longer matches the
// interface, rather than leaving a mock that is never called.
class MockPrintServices : public shell::PrintServices
{
public:
    // A unique_ptr can only be moved. Without an action gmock returns an empty one;
    // Return(ByMove(...)) supplies a selection for a single call, so an expectation that is met
    // repeatedly needs a lambda that makes a new one each time.
    MOCK_METHOD(std::unique_ptr<shell::PrintSelection>, openPrintSelect, (QWidget*, TPrintOrder&, bool), (override));
    MOCK_METHOD(int, runHtmlOrder, (const QString&, TPrintOrder&), (override));
    MOCK_METHOD(void, signOrOpenOutput, (TPrintOrder&), (override));
    MOCK_METHOD(void, showAfterOutput, (TPrintOrder&, QWidget*), (override));
    MOCK_METHOD(QList<shell::PrintTemplateEntry>, listPrintTemplates, (int, int), (override));
};

// A call without an expectation or action returns the default of its type, here false or 0, and
// gmock prints a warning for it. Wrap the mock in NiceMock to silence that, or in StrictMock to
// turn it into a failure.
class MockToolServices : public shell::ToolServices
{
public:
    MOCK_METHOD(bool, editTerms, (QWidget*, int), (override));
    MOCK_METHOD(void, showDemoDataDialog, (), (override));
    MOCK_METHOD(bool, startDemoTour, (), (override));
    MOCK_METHOD(void, stopDemoTour, (), (override));
    MOCK_METHOD(void, placeDemoTourPanel, (), (override));
    MOCK_METHOD(void, translateDemoTour, (), (override));
    MOCK_METHOD(void, showKeyStock, (), (override));
    MOCK_METHOD(int64_t, showBarcodeWindow, (int64_t), (override));
    MOCK_METHOD(void, showBasket, (), (override));
    MOCK_METHOD(void, hideBasket, (), (override));
    MOCK_METHOD(void, toggleBasket, (), (override));
    MOCK_METHOD(void, translateBasket, (), (override));
    MOCK_METHOD(bool, rememberRecord, (int64_t, bool), (override));
    MOCK_METHOD(bool, rememberPossession, (const TOwnerInfo&, bool), (override));
    MOCK_METHOD(void, showSettings, (QWidget*, int), (override));
    MOCK_METHOD(bool, chooseDataFolder, (), (override));
    MOCK_METHOD(void, editKeySystemNames, (), (override));
    MOCK_METHOD(void, showDBExport, (), (override));
    MOCK_METHOD(bool, showMassRename, (), (override));
    MOCK_METHOD(void, showSpecialFunctions, (), (override));
    // The const has to be listed with override, since without it the signature would not match the
    // const function of the interface.
    MOCK_METHOD(bool, basketShown, (), (const, override));
};

class MockViewServices : public shell::ViewServices
{
public:
    MOCK_METHOD(void, prepareChangeLog, (), (override));
    MOCK_METHOD(void, showChangeLog, (), (override));
    // The mock leaves the SearchHit as the caller passed it. A test that wants a hit found needs
    // an action that fills the reference as well as one that gives the return value.
    MOCK_METHOD(int, showFindWindow, (shell::SearchHit&), (override));
    MOCK_METHOD(int64_t, showPlan, (), (override));
    MOCK_METHOD(void, showRelations, (), (override));
    MOCK_METHOD(bool, showKeysAndHolders, (QWidget*, shell::KeyHolderChoice&), (override));
    MOCK_METHOD(void, showFloorplan, (QWidget*), (override));
    MOCK_METHOD(void, showLinkedFiles, (QWidget*, int64_t, const QString&), (override));
    MOCK_METHOD(int64_t, linkFileToRecord, (int64_t, const QString&, const QString&, bool), (override));
    MOCK_METHOD(bool, exportInventoryTemplate, (), (override));
    MOCK_METHOD(void, importInventoryCounts, (), (override));
    MOCK_METHOD(void, linkToExtraDatabase, (int64_t), (override));
};

class MockImportServices : public shell::ImportServices
{
public:
    // Feeding lines to the shell takes both parts of the answer, for instance
    // DoAll(SetArgReferee<1>(lines), Return(true)); with Return(true) alone the list stays as it
    // was passed in.
    MOCK_METHOD(bool, readSpreadsheetLines, (const QString&, QStringList&), (override));
    MOCK_METHOD(bool, exportGridToFile, (const TGridRowSource&, int, int, const QString&, int), (override));
    MOCK_METHOD(bool, runImport, (int), (override));
    MOCK_METHOD(void, runAutoImport, (const QString&, bool), (override));
    MOCK_METHOD(void, showPlanImport, (), (override));
    MOCK_METHOD(bool, showKwdImport, (), (override));
    MOCK_METHOD(bool, showXmlImport, (), (override));
    MOCK_METHOD(void, showBookings, (), (override));
};

class MockInstallServices : public shell::InstallServices
{
public:
    MOCK_METHOD(bool, makeSetup, (), (override));
    MOCK_METHOD(void, uninstall, (), (override));
    MOCK_METHOD(bool, installFromOrder, (const QString&, QString&, bool&), (override));
    // Gives an empty QByteArray unless an action is set, so a test that depends on the content
    // must provide it.
    MOCK_METHOD(QByteArray, readEmbeddedFile, (const QString&), (override));
    MOCK_METHOD(bool, runInstallWindow, (const QString&), (override));
    MOCK_METHOD(bool, carriesProgramFiles, (), (override));
    MOCK_METHOD(bool, unpackProgramFiles, (), (override));
};

// Installs a set of services for a test's lifetime and restores the placeholders afterwards.
template <typename Services, void (*Set)(Services*)> class ScopedService
{
public:
    // Only the address is passed on, so declare the service before its guard: locals are destroyed
    // in reverse order, and the guard then takes the pointer away while the service still exists.
    explicit ScopedService(Services& s) { Set(&s); }
    // Sets null rather than what was installed before. Two guards of the same kind must therefore
    // not overlap, or the end of the inner one also removes the outer one's service.
    ~ScopedService() { Set(nullptr); }
    // A copy would uninstall the service in its own destructor while the first guard is still
    // meant to hold it.
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;
};
using ScopedPageServices = ScopedService<shell::PageServices, shell::setPageServices>;
using ScopedPrintServices = ScopedService<shell::PrintServices, shell::setPrintServices>;
using ScopedToolServices = ScopedService<shell::ToolServices, shell::setToolServices>;
using ScopedViewServices = ScopedService<shell::ViewServices, shell::setViewServices>;
using ScopedImportServices = ScopedService<shell::ImportServices, shell::setImportServices>;
using ScopedInstallServices = ScopedService<shell::InstallServices, shell::setInstallServices>;

} // namespace morvek::test
