#include "shell/MorvekForm.h"

#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/Dialogs.h"
#include "platform/PowerEvents.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFrameUnit.h"
#include "shell/InstallServices.h"
#include "shell/MouseOverUnit.h"
#include "shell/PageServices.h"
#include "shell/StringGrid.h"
#include "shell/TabRows.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WindowFrameUnit.h"
#include "shell/WordWrapUnit.h"
#include "shell/wmCopyDataUnit.h"
#include "store/MandantUnit.h"
#include "store/PgmIniUnit.h"
#include "store/RecordClasses.h"
#include "store/RegistryUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/ProgramInfo.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <algorithm>

using shell::RecordPage;

namespace {

QPointer<TMorvekForm> g_form;

const int MaxStateLength = 31;
const QString WindowStateName = QStringLiteral("WindowState");

struct TSheet
{
    const char* name;
    const char* caption;
};
// Tab captions are the design texts; the language change puts the record-class words of the language in place.
const TSheet Sheets[shell::PageCount] = {
    {"LoginSheet", "Anmeldung"},  {"BuildingsSheet", "Gebäude"},   {"DoorsSheet", "Türen"},
    {"CylsSheet", "Zylinder"},    {"GroupsSheet", "Gruppen"},      {"KeysSheet", "Schlüssel"},
    {"CabinetSheet", "Schränke"}, {"PersonsSheet", "Mitarbeiter"}, {"TransferSheet", "Übergabe"},
    {"LimitsSheet", "Fristen"},   {"HistorySheet", "Protokoll"},   {"UsersSheet", "Benutzer"},
    {"HelpSheet", "Hilfe"}};

int toNumber(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

bool windowSwitchPresent(QString& value)
{
    return ParamsUnit::pgmParams().findParam(QStringLiteral("window"), value) > 0;
}

// Clears a page's grid the shell empties after making the page.
void emptyGrid(QWidget* grid)
{
    if (auto* g = qobject_cast<TStringGrid*>(grid))
        WordWrapUnit::clearGrid(g);
}

// The page tabs. Ctrl+Tab and Ctrl+Shift+Tab step only through the tabs on show: the tab widget of this Qt steps
// onto hidden ones too, which would bring up the login page after a login or a page the user's rights withhold.
class TPageTabs : public QTabWidget
{
public:
    using QTabWidget::QTabWidget;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool stepKey = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
        if (!stepKey || !(event->modifiers() & Qt::ControlModifier) || count() < 2) {
            QTabWidget::keyPressEvent(event);
            return;
        }
        event->accept();
        const int step = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) ? -1 : 1;
        for (int page = currentIndex(), n = 1; n < count(); ++n) {
            page = (page + step + count()) % count();
            if (isTabVisible(page) && isTabEnabled(page)) {
                setCurrentIndex(page);
                return;
            }
        }
    }
};

} // namespace

namespace MorvekFormLayout {

TWindowPlacement placementOfState(const QString& state, const QRect& workArea)
{
    TWindowPlacement p;
    if (state.isEmpty() || state == QStringLiteral("1")) {
        // Maximised; un-maximised it keeps a margin of 100 to the work area's edges.
        p.maximise = true;
        p.bounds = BasicsWinUnit::frameFitting(
            QRect(workArea.topLeft() + QPoint(100, 100),
                  workArea.size().shrunkBy(QMargins(100, 100, 100, 100)).expandedTo(QSize(MinWidth, MinHeight))),
            workArea);
        return p;
    }
    const QStringList items = state.split(QLatin1Char(';'));
    if (items.size() < 4) {
        p.centre = true;
        return p;
    }
    // The whole window, title bar included, stands on the work area, however it was stored.
    const QRect stored(toNumber(items.value(0)), toNumber(items.value(1)), std::max(MinWidth, toNumber(items.value(2))),
                       std::max(MinHeight, toNumber(items.value(3))));
    p.bounds = BasicsWinUnit::frameFitting(stored, workArea);
    return p;
}

TPageArea pageAreaOf(int width, int height)
{
    // The pages take the whole window below the tabs, however large it is; in a window smaller than the pages' least
    // size they take what there is, as an area beyond the window's edge cut the pages' lowest rows off.
    const int w = std::min(std::max(width - 20, MinWidth), std::max(width, 0));
    const int h = std::min(std::max(height - 30, MinHeight), std::max(height, 0));
    const int x = std::max(0, (width - w) / 2);
    const int y = std::max(0, (height - h) / 2);
    TPageArea a;
    a.pageControl = QRect(x, y, w, 42);
    a.frames = QRect(x + 1, y + 42, w - 2, h - 43);
    a.bevel = QRect(x, y + 40, w, h - 40);
    a.colourImage = QRect(0, y + 48, width, h - 48);
    a.bottomPanelHeight = height - y - h;
    return a;
}

} // namespace MorvekFormLayout

QString MorvekFormRules::helpPageOf(int page)
{
    static const char* const names[shell::PageCount] = {"index.html", "building.html",  "door.html",    "cylinder.html",
                                                        "group.html", "key.html",       "cabinet.html", "person.html",
                                                        "",           "deadlines.html", "logfile.html", "user.html",
                                                        "index.html"};
    return page >= 0 && page < shell::PageCount ? QString::fromLatin1(names[page]) : QString();
}

TMorvekForm* MorvekForm()
{
    return g_form.data();
}

TMorvekForm::TMorvekForm(QWidget* parent) : TContentForm(parent), m_switcher(this)
{
    setObjectName(QStringLiteral("MorvekForm"));
    setWindowTitle(QStringLiteral("Morvek"));
    setFont(QFont(QStringLiteral("Verdana"), 10));
    resize(801, 506);

    LeftColorImage = new QLabel(this);
    LeftColorImage->setObjectName(QStringLiteral("LeftColorImage"));
    LeftColorImage->setScaledContents(true);
    BottomColorPanel = new QWidget(this);
    BottomColorPanel->setObjectName(QStringLiteral("BottomColorPanel"));
    BottomColorPanel->setAutoFillBackground(true);
    BottomColorPanel->setPalette(QPalette(ContentFrameUnit::toQColor(0xD8E9EC)));
    BottomColorPanel->hide();

    PageControl = new TPageTabs(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    for (const TSheet& sheet : Sheets) {
        auto* tab = new QWidget(PageControl);
        tab->setObjectName(QString::fromLatin1(sheet.name));
        PageControl->addTab(tab, QString::fromUtf8(sheet.caption));
    }
    // Only the tabs show: the pages lie below them in the frame switcher, so the empty pane stays unpainted.
    PageControl->setStyleSheet(QStringLiteral("QTabWidget::pane { border: none; background: transparent; }"));
    // Thirteen captions in German outgrow the least window's width: their margins narrow before the row scrolls.
    TabRows::keepCaptionsWhole(PageControl);
    PageControl->setVisible(false);
    PageControl->setEnabled(false);
    connect(PageControl, &QTabWidget::currentChanged, this, &TMorvekForm::PageControlChange);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Bevel1->hide();

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->hide();
    MainMenu1->installEventFilter(this);
    buildMainMenu();

    TabPopup = new QMenu(this);
    TabPopup->setObjectName(QStringLiteral("TabPopup"));
    RenameTabMenu = TabPopup->addAction(QString::fromUtf8("Reiter umbenennen ..."));
    RenameTabMenu->setObjectName(QStringLiteral("RenameTabMenu"));
    connect(RenameTabMenu, &QAction::triggered, this, &TMorvekForm::RenameTabMenuClick);
    PageControl->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PageControl, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        TabPopupPopup();
        TabPopup->popup(PageControl->mapToGlobal(pos));
    });
    setAcceptDrops(true);

    m_loaderEndTimer = new QTimer(this);
    m_loaderEndTimer->setObjectName(QStringLiteral("LoaderEndTimer"));
    m_loaderEndTimer->setSingleShot(true);
    m_loaderEndTimer->setInterval(100);
    connect(m_loaderEndTimer, &QTimer::timeout, this, &TMorvekForm::loaderEndTimerTimer);

    g_form = this;
}

TMorvekForm::~TMorvekForm()
{
    LngUnit::unregisterForm(*LngEnv(), this);
    if (UnitMorvek100Win::mainForm() == this) {
        UnitMorvek100Win::setMainForm(nullptr);
        UnitMorvek100Win::OnEnsurePage = nullptr;
        UnitMorvek100Win::OnSwitchToPage = nullptr;
        UnitMorvek100Win::OnSetPagesVisible = nullptr;
        UnitMorvek100Win::clearPageFrames();
        platform::setPowerEventHandler(nullptr);
    }
}

void TMorvekForm::afterFormCreate1()
{
    BasicsWinUnit::setTextMetrics(font());
    MainMenu1->hide();
    if (m_storedWindowState.isEmpty()) {
        RegistryUnit::readRegString(m_storedWindowState, false, WindowStateName);
        m_storedWindowState.truncate(MaxStateLength);
    }
    QString window;
    windowSwitchPresent(window);
    if (window == QStringLiteral("small"))
        BasicsWinUnit::placeFormCentered(this, 1350, 1130, 0);
    else
        applyWindowState(m_storedWindowState);
    setVisible(true);
}

void TMorvekForm::applyWindowState(const QString& state)
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const MorvekFormLayout::TWindowPlacement p = MorvekFormLayout::placementOfState(state, screen->availableGeometry());
    if (p.centre) {
        // Centred at the size the window has, but never smaller than its pages need.
        const QSize inside = size().expandedTo(QSize(MorvekFormLayout::MinWidth, MorvekFormLayout::MinHeight));
        QRect r(frameGeometry().topLeft(), inside + (frameGeometry().size() - size()));
        r.moveCenter(screen->geometry().center());
        BasicsWinUnit::setFrameBounds(
            this, BasicsWinUnit::frameFitting(QRect(r.topLeft(), inside), screen->availableGeometry()));
        return;
    }
    BasicsWinUnit::setFrameBounds(this, p.bounds);
    if (p.maximise)
        setWindowState(windowState() | Qt::WindowMaximized);
}

QString TMorvekForm::getWindowStateText() const
{
    if (isMaximized())
        return QStringLiteral("1");
    // The frame's place, as it is restored; a frame partly off the screen is stored as it will be shown.
    QRect r(pos(), size());
    if (const QScreen* s = screen())
        r = BasicsWinUnit::frameFitting(r, s->availableGeometry());
    return QStringLiteral("%1;%2;%3;%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

bool TMorvekForm::afterFormCreate2(TReceiveForm* receiver)
{
    LngUnit::registerForm(*LngEnv(), this, langGerman);
    UnitMorvek100Win::setMainForm(this);
    UnitMorvek100Win::setPageControl(PageControl);
    UnitMorvek100Win::OnEnsurePage = [this](int page) { pageChanged(page); };
    UnitMorvek100Win::OnSwitchToPage = [this](int page, bool force) { switchToPage(page, force); };
    UnitMorvek100Win::OnSetPagesVisible = [this](bool visible) { setPagesVisible(visible); };
    BottomColorPanel->show();
    applyModeColours();
    platform::setPowerEventHandler([](int kind) {
        if (TMorvekForm* form = MorvekForm())
            form->powerEvent(kind);
    });
    pageChanged(shell::pgLogin);
    if (auto* login = dynamic_cast<shell::LoginPage*>(loginPage()))
        login->setOnLogin([this] { afterLogin(); });
    if (auto* languages = findChild<QMenu*>(QStringLiteral("Language1")))
        LngUnit::buildLanguageMenu(*LngEnv(), languages, false,
                                   [this](const TRootLanguage& language) { languageMenuClick(language); });
    setPagesVisible(true);
    layoutPages();
    if (QScreen* screen = this->screen(); screen && screen->geometry().width() < 800)
        MsgDlgUnit::showError(Unit1::getText(3));
    MouseEvents().addControlTree(this);
    if (!unpackCarriedProgramFiles())
        return false;
    prepareLogin(true);
    // Ended before the event loop runs (an automatic login that cannot go on, data that cannot be opened).
    if (platform::terminating())
        return false;
    m_receiver = receiver;
    m_loaderEndTimer->start();
    return true;
}

bool TMorvekForm::unpackCarriedProgramFiles()
{
    shell::InstallServices& install = shell::installServices();
    if (!install.carriesProgramFiles())
        return true;
    const auto fail = [this](const char* german) {
        MsgDlgUnit::showError(LngEnv()->translateText(QString::fromUtf8(german), langGerman).text);
        terminate();
        return false;
    };
    if (MandantUnit::dataRoot().isEmpty() && !MandantUnit::findDataRoot(true, true))
        return fail("Der Datenordner konnte nicht angelegt werden.");
    if (!install.unpackProgramFiles())
        return fail("Fehler beim Extrahieren von Dateien");
    if (PgmSet().dataFolder.isEmpty())
        PgmSet().dataFolder = MandantUnit::dataRoot();
    if (!UnitMorvek100::ensureDatabaseOpen()) {
        UnitMorvek100Win::showCannotOpenDatabaseMessage();
        terminate();
        return false;
    }
    show();
    return true;
}

void TMorvekForm::loaderEndTimerTimer()
{
    m_loaderEndTimer->stop();
    UnitMorvek100Win::closeLoaderWindow();
    // The channel listens since the start; only the answer to another start is attached here.
    if (m_receiver)
        m_receiver->setCallback([this](TReceiveForm& r) { onCommReceived(r); });
}

void TMorvekForm::showHelpPage(const QString& name)
{
    const QString path = UnitMorvek100Win::getHelpFilePath(name, true);
    if (path.isEmpty())
        return;
    pageChanged(shell::pgHelp);
    auto* help = dynamic_cast<shell::HelpPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgHelp));
    if (help && help->loadHelpFile(path)) {
        m_helpName = name;
        m_helpPath = path;
    }
}

void TMorvekForm::reloadHelpPage()
{
    if (m_helpName.isEmpty())
        return;
    const QString path = UnitMorvek100Win::getHelpFilePath(m_helpName, true);
    if (!path.isEmpty() && path != m_helpPath)
        showHelpPage(m_helpName);
}

void TMorvekForm::HelpF1Click()
{
    const int page = PageControl->currentIndex();
    if (page == shell::pgTransfer) {
        // Offered as the menu offers it now, whatever changed since the menu was last opened.
        offerLoginCommands();
        runAction(QStringLiteral("TransferHelp1"));
        return;
    }
    showHelpPage(MorvekFormRules::helpPageOf(page));
    switchToPage(shell::pgHelp, true);
}

void TMorvekForm::applyModeColours()
{
    const TRunState& run = RunStateUnit::runState();
    const TColorValue colour = run.TimeTravelMode ? 0x12CFDE : run.SandboxMode ? 0x0000FF : 0xC0C0B8;
    m_modeColour = colour;
    update();
    // The gradient is painted again only when the colour changed.
    if (m_gradientColour == colour && !m_gradient.isNull())
        return;
    m_gradientColour = colour;
    if (m_gradient.height() != 256)
        m_gradient = QImage(32, 256, QImage::Format_BGR888);
    ContentFrameUnit::fillGradient(m_gradient, colour, 0xD8E9EC);
    LeftColorImage->setPixmap(QPixmap::fromImage(m_gradient));
}

uint32_t TMorvekForm::modeColour() const
{
    return m_modeColour;
}

void TMorvekForm::paintEvent(QPaintEvent* event)
{
    // Only the form itself takes the mode colour; its pages keep their own background.
    QPainter painter(this);
    painter.fillRect(rect(), ContentFrameUnit::toQColor(m_modeColour));
    TContentForm::paintEvent(event);
}

void TMorvekForm::languageMenuClick(const TRootLanguage& language)
{
    if (!Unit1::applyLanguage(language.id))
        return;
    // On the login page the keyboard goes on where the user types next: the menu leaves no field with the focus. It
    // is given once the menu has closed, which hands the focus back only after this.
    if (!RunStateUnit::runState().LoggedIn)
        QTimer::singleShot(0, this, [this] {
            auto* login = dynamic_cast<shell::LoginPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgLogin));
            if (RunStateUnit::runState().LoggedIn || !login || PageControl->currentIndex() != shell::pgLogin)
                return;
            const auto usable = [](QWidget* w) { return w && w->isVisible() && w->isEnabled(); };
            QComboBox* name = login->loginNameCombo();
            QWidget* password = login->passwordEdit();
            // The user list while nobody is chosen in it, else the password.
            if (usable(name) && name->count() > 0 && name->currentText().isEmpty())
                name->setFocus();
            else if (usable(password))
                password->setFocus();
            else if (usable(name))
                name->setFocus();
        });
    // English as the user's country writes it is English still: all its texts are there.
    const uint8_t effective = LngEnv()->effectiveLanguage();
    if (effective != langGerman && effective != langEnglish && effective != langUsEnglish)
        MsgDlgUnit::showInfo(LngUnit::withLineBreaks(LngUnit::lngTextById(128), LngUnit::LineBreak::Cr));
    PgmIniUnit::writeIniValue(false, QStringLiteral("Lng"), language.code);
}

void TMorvekForm::powerEvent(int kind)
{
    const bool suspending = kind == 0 || kind == 1 || kind == platform::pwSuspend || kind == 5;
    if (suspending && !RunStateUnit::runState().ChangesBlocked)
        logout(true);
}

void TMorvekForm::onCommReceived(TReceiveForm& receiver)
{
    if (receiver.indexOfKind(wmCopyDataUnit::KindOtherInstance) < 0)
        return;
    receiver.clearReceived();
    // Back from the task bar as it was left there: a maximised window comes back maximised, not at its normal
    // bounds.
    show();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    BasicsWinUnit::fitFrameOnScreen(this);
    raise();
    activateWindow();
}

shell::RecordPage* TMorvekForm::loginPage() const
{
    return UnitMorvek100Win::getFrameOfPage(shell::pgLogin);
}

void TMorvekForm::pageChanged(int page)
{
    if (page < 0 || page >= shell::PageCount || UnitMorvek100Win::getFrameOfPage(page))
        return;
    RecordPage* frame = shell::pageServices().createPage(page, this);
    QWidget* widget = frame->widget();
    widget->setAutoFillBackground(true);
    widget->hide();
    widget->setParent(this);
    // Pages are made on first use, after the window was translated: each gets its own translator now, so it
    // shows the chosen language at once and before its set-up sets captions through it.
    LngUnit::markAsFrame(widget);
    LngUnit::registerForm(*LngEnv(), widget, langGerman);
    UnitMorvek100Win::registerPageFrame(page, frame);
    const auto lists = [] { UnitMorvek100Win::fillKeySystemLists(); };
    const auto combos = [] { UnitMorvek100Win::fillBuildingFilterCombos(); };
    switch (page) {
    case shell::pgLogin:
    case shell::pgLimits:
        frame->initLayout();
        break;
    case shell::pgBuildings:
    case shell::pgGroups:
        frame->initPage();
        lists();
        frame->refreshPage();
        break;
    case shell::pgDoors:
        frame->initPage();
        lists();
        combos();
        frame->refreshPage();
        if (auto* doors = dynamic_cast<shell::DoorsPage*>(frame))
            emptyGrid(doors->keysGrid());
        break;
    case shell::pgCyls:
        frame->initPage();
        lists();
        combos();
        frame->refreshPage();
        break;
    case shell::pgKeys: {
        auto* keys = dynamic_cast<shell::KeysPage*>(frame);
        frame->initPage();
        frame->setBrowseState(RecordClass::Key);
        if (keys)
            keys->setupHoldersGrid();
        lists();
        combos();
        if (keys)
            emptyGrid(keys->possessionGrid());
        frame->refreshPage();
        break;
    }
    case shell::pgCabinet:
        lists();
        frame->refreshPage();
        break;
    case shell::pgPersons:
        frame->initPage();
        combos();
        frame->refreshPage();
        break;
    case shell::pgTransfer:
        frame->initPage();
        if (auto* transfer = dynamic_cast<shell::TransferPage*>(frame))
            transfer->createHelpBrowser();
        break;
    case shell::pgHistory:
        if (auto* history = dynamic_cast<shell::HistoryPage*>(frame)) {
            history->setupGrid();
            history->clearGrid();
        }
        break;
    case shell::pgUsers:
        frame->setBrowseState();
        frame->initLayout();
        frame->refreshPage();
        break;
    case shell::pgHelp:
        frame->initPage();
        break;
    default:
        break;
    }
}

void TMorvekForm::renewRecordPages()
{
    // The login page is on show, and the help keeps nothing of a user.
    QList<int> made;
    for (int page = shell::pgLogin + 1; page < shell::pgHelp; ++page) {
        RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page);
        if (!frame)
            continue;
        made << page;
        QWidget* widget = frame->widget();
        UnitMorvek100Win::registerPageFrame(page, nullptr);
        LngUnit::unregisterForm(*LngEnv(), widget);
        widget->hide();
        // Out of the window at once, so that nothing finds it there; deleted once the event that asked is done.
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    // Made again at once: what the login does to the pages that exist (their settings, the deadlines' search) it
    // does to these.
    for (int page : made)
        pageChanged(page);
}

void TMorvekForm::switchToPage(int page, bool force)
{
    if (!UnitMorvek100Win::pageControl() || page < 0 || page >= shell::PageCount)
        return;
    // Every command that brings a page up passes here: a page the user is not offered is not shown, however asked.
    if (!UnitMorvek100Win::offersPage(page, UserAuthUnit::CurrentUserAuth().rights,
                                     RunStateUnit::runState().ChangesBlocked))
        return;
    pageChanged(page);
    if (!PageControl->isTabVisible(page)) {
        if (!force)
            return;
        PageControl->setTabVisible(page, true);
    }
    if (PageControl->currentIndex() != shell::pgHelp)
        UnitMorvek100Win::PreviousPage = PageControl->currentIndex();
    {
        // A page shown while another is being switched to leaves the outer switch marked as it found it.
        const QScopedValueRollback<bool> switching(m_switching, true);
        PageControl->setCurrentIndex(page);
    }
    m_shownPage = page;
    if (RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page))
        m_switcher.switchTo(frame->widget());
}

void TMorvekForm::PageControlChange(int index)
{
    // A tab the user clicked: the page left behind becomes the last page, unless it was the help.
    if (!m_switching) {
        if (m_shownPage != shell::pgHelp)
            UnitMorvek100Win::PreviousPage = m_shownPage;
        m_shownPage = index;
    }
    pageChanged(index);
    if (RecordPage* frame = UnitMorvek100Win::getFrameOfPage(index))
        m_switcher.switchTo(frame->widget());
    // The buildings page prints no list: Ctrl+P is off there rather than doing nothing.
    if (QAction* print = menuAction(QStringLiteral("Print1")))
        print->setEnabled(index != shell::pgBuildings);
}

void TMorvekForm::setPagesVisible(bool visible)
{
    PageControl->setVisible(visible);
    m_switcher.setVisible(visible);
    Bevel1->setVisible(visible);
}

void TMorvekForm::layoutPages()
{
    MainMenu1->setGeometry(0, 0, width(), MainMenu1->sizeHint().height());
    const QRect client = clientRect();
    const MorvekFormLayout::TPageArea a = MorvekFormLayout::pageAreaOf(client.width(), client.height());
    const int top = client.top();
    PageControl->setGeometry(a.pageControl.translated(0, top));
    const QRect frames = a.frames.translated(0, top);
    m_switcher.setBounds(frames.left(), frames.top(), frames.width(), frames.height());
    Bevel1->setGeometry(a.bevel.translated(0, top));
    BottomColorPanel->setGeometry(0, top + client.height() - a.bottomPanelHeight, client.width(), a.bottomPanelHeight);
    LeftColorImage->setGeometry(a.colourImage.translated(0, top));
    LeftColorImage->lower();
    if (QWidget* area = m_switcher.area())
        area->raise();
    Bevel1->raise();
}

bool TMorvekForm::eventFilter(QObject* watched, QEvent* event)
{
    // The menu bar is shown at the login and hidden before, with no resize of the window to follow.
    if (watched == MainMenu1 && PageControl &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        layoutPages();
    return TContentForm::eventFilter(watched, event);
}

void TMorvekForm::resizeEvent(QResizeEvent* event)
{
    if (PageControl && MainMenu1) {
        layoutPages();
        shell::toolServices().placeDemoTourPanel();
    }
    TContentForm::resizeEvent(event);
}

void TMorvekForm::closeEvent(QCloseEvent* event)
{
    const bool ending = platform::terminating();
    if (!ending) {
        // A window spread over the whole form is closed first, as its own close button would.
        auto* window = qobject_cast<TWindowFrame*>(topFrame());
        if (window && window->placementMode() == pmFill) {
            window->requestClose(wrClose);
            event->ignore();
            return;
        }
    }
    if (!closeAllWindowFrames()) {
        QApplication::beep();
        event->ignore();
        return;
    }
    if (!ending) {
        if (UnitMorvek100Win::checkEditPending()) {
            event->ignore();
            return;
        }
        UnitMorvek100Win::checkOpenEdits();
    }
    QString window;
    if (!windowSwitchPresent(window)) {
        const QString state = getWindowStateText();
        if (state != m_storedWindowState && RegistryUnit::writeRegString(false, WindowStateName, state))
            m_storedWindowState = state;
    }
    PageControl->setEnabled(false);
    event->accept();
}

void TMorvekForm::TabPopupPopup()
{
    const int recordClass = UnitMorvek100Win::getRecordClassOfPage(PageControl->currentIndex());
    const QString caption = LngEnv()->translateText(QString::fromUtf8("Reiter umbenennen ..."), langGerman).text;
    RenameTabMenu->setText(UnitMorvek100::getDefaultClassCaption(recordClass, true).text + QStringLiteral(": ") +
                           caption);
    // The words are no record of anybody's right: offered to every user where the data take a change.
    const TMiniDB* db = UnitMorvek100::mainDB();
    RenameTabMenu->setEnabled((recordClass == RecordClass::Building || recordClass == RecordClass::Door ||
                               recordClass == RecordClass::Person) &&
                              RunStateUnit::runState().LoggedIn && db &&
                              UnitMorvek100Win::takesUnrightedChange(*db, true));
}

void TMorvekForm::RenameTabMenuClick()
{
    if (!UnitMorvek100Win::canRunMenuCommand())
        return;
    const int recordClass = UnitMorvek100Win::getRecordClassOfPage(PageControl->currentIndex());
    if (recordClass != RecordClass::Building && recordClass != RecordClass::Door && recordClass != RecordClass::Person)
        return;
    // Refused before the names are typed, not after.
    if (!UnitMorvek100Win::takesUnrightedChange(*UnitMorvek100::mainDB(), false))
        return;
    if (shell::toolServices().editTerms(this, recordClass))
        Unit1::applyLanguage(LngEnv()->requestedLanguage());
}

void TMorvekForm::paintToBitmap(QImage& bitmap)
{
    // The colour band and the bottom panel are the window's backdrop, not part of what it shows.
    LeftColorImage->hide();
    BottomColorPanel->hide();
    TContentForm::paintToBitmap(bitmap);
    const int page = PageControl->currentIndex();
    if (!bitmap.isNull() && ((page >= shell::pgBuildings && page <= shell::pgPersons) || page == shell::pgUsers))
        if (RecordPage* frame = UnitMorvek100Win::getFrameOfPage(page))
            frame->paintListToBitmap(this, bitmap);
    LeftColorImage->show();
    BottomColorPanel->show();
}

void TMorvekForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMorvekForm::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    event->acceptProposedAction();
    MsgDlgUnit::showInfo(QString::number(urls.size()));
    MsgDlgUnit::showInfo(urls.first().toLocalFile());
}
