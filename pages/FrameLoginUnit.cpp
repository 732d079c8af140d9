/*
 * Runs the start page: a choice among several clients where there are any, then the login by name
 * and password, beside a logo, an information text and a backup hint. prepareLogin decides whether
 * the client grid comes first; startLoginBox then opens the store, fills the user list and starts
 * an automatic login if one was requested. LoginOkBtnClick checks password or token and calls
 * m_onLogin on success. The text panels are rebuilt when width or language changes, and a non-null
 * area pointer marks a panel as shown. A reason in m_unavailable blocks the login until a fresh
 * start clears it.
 */
#include "pages/FrameLoginUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "pages/PageTexts.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "shell/StringGrid.h"
#include "shell/WordWrapUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/PgmIniUnit.h"
#include "store/RecordClasses.h"
#include "store/RegistryUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/EventLogs.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Passwords.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace FrameLoginUnit {

namespace {
const TMLStringList* textTable()
{
    // Made on the first call and kept, so later calls hand out the same list. Entry 0 names the
    // section; the others carry the numbers getText is asked for.
    static const TMLStringList* list = PageTexts::newSectionTexts({
        {0, "FrameLogin"},
        {1, "Benutzername oder Passwort falsch."},
        {2, "Für diesen Benutzer ist kein Passwort gesetzt.#13#Ein Administrator muss zuerst "
            "ein Passwort vergeben."},
        {3, "Noch kein Benutzer hat ein Passwort. Neues Passwort für %1:"},
        {4, "Neues Passwort wiederholen:"},
        {5, "Die beiden Eingaben stimmen nicht überein."},
    });
    return list;
}
} // namespace

QString getText(int number)
{
    // A %1 stays in the text; setFirstPassword puts the user's name there.
    return LngUnit::withLineBreaks(LngUnit::mlStringById(textTable(), number).text, LngUnit::LineBreak::Cr);
}

} // namespace FrameLoginUnit

using FrameLoginUnit::getText;

namespace {

constexpr int Margin = 16;

QString argument(const char* name)
{
    return ParamsUnit::pgmParams().getParamValue(QString::fromLatin1(name));
}

bool hasArgument(const char* name)
{
    // Tells whether the argument was given, whatever its value, which suits switches such as
    // autoImport. argument() cannot tell a missing one from an empty one by itself.
    QString value;
    return ParamsUnit::pgmParams().findParam(QString::fromLatin1(name), value) != 0;
}

QString lngText(int id)
{
    return LngUnit::withLineBreaks(LngUnit::lngTextById(id), LngUnit::LineBreak::Lf);
}

void setBase(QWidget* w, const QColor& colour)
{
    // Base is the palette's background for input fields. The palette is changed as a copy and set
    // again, since the widget's own cannot be altered in place.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, colour);
    w->setPalette(p);
}

// A text area drawn on its own host widget, which takes the height the text needs.
std::unique_ptr<TTextArea> startArea(QWidget* host, int left, int top)
{
    auto area = std::make_unique<TTextArea>();
    // The host's present width counts, so callers resize the host first. A host 500 wide with left
    // 2 gives lines of 496; one narrower than 360 is taken as 360 and gives 356.
    const int width = std::max(host->width(), 360) - 2 * left;
    area->setup(host, host->font(), left, top, width);
    return area;
}

void finishArea(QWidget* host, const TTextArea& area)
{
    // The height is fixed from where the text ended plus one line, so all text must have been
    // added before this call.
    host->setFixedHeight(area.y() + area.lineHeight());
    host->setVisible(true);
}

} // namespace

// Builds the widgets of both steps at once. The client panel starts hidden, and prepareLogin and
// startLoginBox later switch between it and the two boxes.
TFrameLogin::TFrameLogin(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameLogin"));
    LngUnit::markAsFrame(this);
    // Asks the event loop to end with exit code 1; used when an automatic login for an unattended
    // import fails.
    m_terminate = [] { QCoreApplication::exit(1); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Margin, Margin, Margin, Margin);
    outer->setSpacing(15);

    MandantPanel = new QGroupBox(QStringLiteral(" Mandanten-Auswahl "), this);
    MandantPanel->setObjectName(QStringLiteral("MandantPanel"));
    auto* mp = new QHBoxLayout(MandantPanel);
    MandantGrid = new TStringGrid(MandantPanel);
    MandantGrid->setObjectName(QStringLiteral("MandantGrid"));
    MandantGrid->setToolTip(QStringLiteral("Doppelklick zum Auswählen"));
    MandantGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The filter lets Return and Enter choose a client as a double click does.
    MandantGrid->installEventFilter(this);
    MandantSelectBtn = new QPushButton(QStringLiteral("Auswählen"), MandantPanel);
    MandantSelectBtn->setObjectName(QStringLiteral("MandantSelectBtn"));
    mp->addWidget(MandantGrid, 1);
    mp->addWidget(MandantSelectBtn, 0, Qt::AlignTop);
    connect(MandantGrid, &QAbstractItemView::doubleClicked, this, [this] { MandantGridDblClick(); });
    connect(MandantSelectBtn, &QPushButton::clicked, this, [this] { MandantGridDblClick(); });
    MandantPanel->setVisible(false);
    outer->addWidget(MandantPanel, 1);

    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(Margin);
    LoginGroupBox = new QGroupBox(QStringLiteral(" Benutzer-Anmeldung "), this);
    LoginGroupBox->setObjectName(QStringLiteral("LoginGroupBox"));
    auto* lv = new QVBoxLayout(LoginGroupBox);
    m_noticeHost = new QWidget(LoginGroupBox);
    m_noticeHost->setObjectName(QStringLiteral("NoticePanel"));
    m_noticeHost->setVisible(false);
    lv->addWidget(m_noticeHost);
    auto* form = new QGridLayout;
    form->setColumnStretch(1, 1);
    UsernameLabel = new QLabel(QStringLiteral("Benutzer:"), LoginGroupBox);
    UsernameLabel->setObjectName(QStringLiteral("UsernameLabel"));
    PwLabel = new QLabel(QStringLiteral("Passwort:"), LoginGroupBox);
    PwLabel->setObjectName(QStringLiteral("PwLabel"));
    LoginNameCombo = new QComboBox(LoginGroupBox);
    LoginNameCombo->setObjectName(QStringLiteral("LoginNameCombo"));
    LoginNameCombo->setMinimumWidth(220);
    LoginNameCombo->installEventFilter(this);
    // Built now, so that the frame hears when the list opens.
    m_namesList = LoginNameCombo->view()->window();
    m_namesList->installEventFilter(this);
    LoginPWEd = new QLineEdit(LoginGroupBox);
    LoginPWEd->setObjectName(QStringLiteral("LoginPWEd"));
    LoginPWEd->setEchoMode(QLineEdit::Password);
    LoginPWEd->setMaxLength(127);
    LoginPWEd->installEventFilter(this);
    UsernameLabel->setBuddy(LoginNameCombo);
    PwLabel->setBuddy(LoginPWEd);
    LoginOkBtn = new QPushButton(QStringLiteral("OK"), LoginGroupBox);
    LoginOkBtn->setObjectName(QStringLiteral("LoginOkBtn"));
    LoginOkBtn->setToolTip(QStringLiteral("Login"));
    LoginOkBtn->setMinimumWidth(80);
    form->addWidget(UsernameLabel, 0, 0);
    form->addWidget(LoginNameCombo, 0, 1);
    form->addWidget(PwLabel, 1, 0);
    form->addWidget(LoginPWEd, 1, 1);
    form->addWidget(LoginOkBtn, 1, 2);
    lv->addLayout(form);
    lv->addStretch(1);
    connect(LoginOkBtn, &QPushButton::clicked, this, [this] { LoginOkBtnClick(); });
    connect(LoginNameCombo, &QComboBox::activated, this, [this] { LoginNameComboSelect(); });
    // Return stands for a click on OK and obeys the same lock: the button is off while a delay
    // runs and after a successful login.
    connect(LoginPWEd, &QLineEdit::returnPressed, this, [this] {
        if (LoginOkBtn->isEnabled())
            LoginOkBtnClick();
    });
    boxes->addWidget(LoginGroupBox, 1);

    FillGroupBox = new QGroupBox(QStringLiteral(" "), this);
    FillGroupBox->setObjectName(QStringLiteral("FillGroupBox"));
    auto* fv = new QVBoxLayout(FillGroupBox);
    m_backupHost = new QWidget(FillGroupBox);
    m_backupHost->setObjectName(QStringLiteral("BackupHint"));
    m_backupHost->setVisible(false);
    fv->addWidget(m_backupHost);
    fv->addStretch(1);
    boxes->addWidget(FillGroupBox, 1);
    outer->addLayout(boxes);

    LogoScrollBox = new QScrollArea(this);
    LogoScrollBox->setObjectName(QStringLiteral("LogoScrollBox"));
    LogoScrollBox->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The panel keeps its own size inside the scroll area, so showLogoArea must call adjustSize
    // after changing its content.
    LogoScrollBox->setWidgetResizable(false);
    QPalette white = LogoScrollBox->palette();
    white.setColor(QPalette::Window, Qt::white);
    LogoScrollBox->setPalette(white);
    LogoScrollBox->viewport()->setPalette(white);
    LogoScrollBox->viewport()->setAutoFillBackground(true);
    // Made without a parent because setWidget hands it to the scroll area, which then owns it.
    LogoPanel = new QWidget;
    LogoPanel->setObjectName(QStringLiteral("LogoPanel"));
    LogoPanel->setPalette(white);
    LogoPanel->setAutoFillBackground(true);
    auto* logoLayout = new QVBoxLayout(LogoPanel);
    logoLayout->setContentsMargins(4, 30, 4, 4);
    ProductLabel =
        new QLabel(PgmSet().productName.isEmpty() ? QStringLiteral("Morvek") : PgmSet().productName, LogoPanel);
    ProductLabel->setObjectName(QStringLiteral("ProductLabel"));
    QFont big = ProductLabel->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    ProductLabel->setFont(big);
    ProductLabel->setAlignment(Qt::AlignHCenter);
    m_logoPicture = new QLabel(LogoPanel);
    m_logoPicture->setObjectName(QStringLiteral("DealerLogo"));
    m_logoPicture->setAlignment(Qt::AlignHCenter);
    m_logoPicture->setVisible(false);
    m_infoHost = new QWidget(LogoPanel);
    m_infoHost->setObjectName(QStringLiteral("InfoText"));
    m_infoHost->setVisible(false);
    m_infoHost->setMinimumWidth(560);
    logoLayout->addWidget(ProductLabel);
    logoLayout->addWidget(m_logoPicture);
    logoLayout->addWidget(m_infoHost);
    logoLayout->addStretch(1);
    LogoScrollBox->setWidget(LogoPanel);
    outer->addWidget(LogoScrollBox, 2);

    if (TLngEnvironment* env = LngEnv())
        LngUnit::registerForm(*env, this, langGerman);
}

TFrameLogin::~TFrameLogin()
{
    if (TLngEnvironment* env = LngEnv())
        LngUnit::unregisterForm(*env, this);
}

QWidget* TFrameLogin::passwordEdit()
{
    return LoginPWEd;
}

bool TFrameLogin::clientChoiceShown() const
{
    // isHidden asks for the panel's own flag, so the answer also holds before the page is on
    // screen.
    return !MandantPanel->isHidden();
}

// Watches the client grid, the name combo, the window of its opened list and the password field.
// Return and Enter in the grid are used up here; the other events are at most noted and then
// passed on.
bool TFrameLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == MandantGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            MandantGridDblClick();
            return true;
        }
    }
    // A user chosen from the opened list goes on to the password; one chosen by keys or the wheel on the closed
    // combo keeps the focus there, so that Tab leads to the password.
    if (watched == m_namesList && event->type() == QEvent::Show)
        m_chosenFromList = true;
    if (watched == LoginNameCombo && (event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel))
        m_chosenFromList = false;
    // The field is tinted pale yellow while it has the focus and a user name stands in the combo;
    // losing the focus turns it white again.
    if (watched == LoginPWEd && event->type() == QEvent::FocusIn &&
        BasicsUnit::isNotBlank(LoginNameCombo->currentText()))
        setBase(LoginPWEd, QColor(0xFF, 0xFF, 0xD0));
    if (watched == LoginPWEd && event->type() == QEvent::FocusOut)
        setBase(LoginPWEd, Qt::white);
    return QFrame::eventFilter(watched, event);
}

void TFrameLogin::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The notice and the hint are wrapped to the login box's width: a window made narrower or wider wraps them
    // anew, where they kept their lines and were cut off at the box's edge.
    if (LoginGroupBox->width() == m_wrappedWidth)
        return;
    // Noted before the panels are rebuilt. Rebuilding changes their heights and can cause another
    // resize, which ends above because the width is the same.
    m_wrappedWidth = LoginGroupBox->width();
    if (m_notice)
        showNoticePanel(true);
    if (m_backup)
        showBackupHint(true);
}

void TFrameLogin::arrangeControls()
{
    // Pending layout work is done first, so that the panels are wrapped to their final widths.
    // Rebuilding also fetches their texts again, which is how a change of language reaches them; a
    // panel that is not shown stays away.
    platform::processMessagesGuarded();
    if (m_notice)
        showNoticePanel(true);
    if (m_backup)
        showBackupHint(true);
    if (m_info)
        showLogoArea(!m_logo.isNull(), true);
}

// ---------------------------------------------------------------- clients

int TFrameLogin::prepareLogin()
{
    // Takes back an earlier login and picks the first step. It returns 20 when there is no client
    // to choose from, 9 when the client grid is shown, and 14 when an automatic import would need
    // a choice that nobody is there to make.
    TRunState& run = RunStateUnit::runState();
    run.LoggedIn = false;
    run.LoggedUserId = 0;
    m_unavailable.clear();
    const bool autoLogin = hasArgument("autoLogin");
    // An automatic login shows the product name alone, without logo or information text.
    if (autoLogin)
        showLogoArea(false, false);
    else
        showLogoArea(true, true);
    // A reference to the shared register: loading fills the very array that is tested for being
    // empty below.
    TMandantInfosArray& clients = MandantUnit::clientsRegister();
    if (MandantUnit::clientsChosenAtLogin())
        MandantUnit::loadClientsRegister();
    else
        clients.clear();
    if (clients.empty())
        return 20;
    if (autoLogin && hasArgument("autoImport")) {
        UnitMorvek100Win::showErrorMessage(QStringLiteral("Login incomplete: database selection required"));
        return 14;
    }
    fillClientGrid();
    LoginGroupBox->setVisible(false);
    FillGroupBox->setVisible(false);
    MandantPanel->setVisible(true);
    return 9;
}

void TFrameLogin::translateTexts()
{
    arrangeControls();
    // The client list names the main client and its headings in the language: read anew, on the same row.
    if (!clientChoiceShown())
        return;
    // The row is put back after the refill, because fillClientGrid may select the client used last
    // instead. The register may have become shorter meanwhile, hence the check of the range; row 0
    // holds the headings.
    const int row = MandantGrid->row();
    if (MandantUnit::clientsChosenAtLogin())
        MandantUnit::loadClientsRegister();
    fillClientGrid();
    if (row > 0 && row < MandantGrid->rowCount())
        MandantGrid->setRow(row);
}

void TFrameLogin::fillClientGrid()
{
    // The first element of the register holds the column headings, so client n stands in grid row
    // n. A field whose heading is empty gets no column; filled counts the columns written, and the
    // grid is cut to that number at the end.
    TMandantInfosArray& clients = MandantUnit::clientsRegister();
    MandantGrid->beginUpdate();
    MandantGrid->setColCount(5);
    MandantGrid->setFixedCols(0);
    // The fixed heading row needs a row beneath it, so a register with headings alone still gets
    // two rows. The spare row keeps 0 in m_rowElements, which MandantGridDblClick refuses.
    MandantGrid->setRowCount(std::max<int>(2, static_cast<int>(clients.size())));
    MandantGrid->setFixedRows(1);
    m_rowElements.assign(static_cast<size_t>(MandantGrid->rowCount()), 0);
    // Cells that the new fill does not reach would otherwise keep the text of an earlier one.
    for (int r = 0; r < MandantGrid->rowCount(); ++r)
        for (int c = 0; c < 5; ++c)
            MandantGrid->setCell(c, r, {});
    if (clients.empty()) {
        MandantGrid->endUpdate();
        return;
    }
    QString last;
    RegistryUnit::readRegString(last, false, QStringLiteral("LastSubscriber"));
    int filled = 0;
    // One pass is enough when at least two fields have headings. Otherwise the register's own
    // heading element is given "ID" and "Title", and the second pass writes the grid again from
    // column 0. With a heading for the path alone, the first pass fills one column and the second
    // fills three.
    for (int pass = 0; pass < 2; ++pass) {
        const TMandantInfoRec& title = clients.front();
        const QString* titles[] = {&title.name, &title.title, &title.text2, &title.text3, &title.path};
        filled = 0;
        for (int f = 0; f < 5; ++f) {
            if (titles[f]->isEmpty())
                continue;
            for (int r = 0; r < static_cast<int>(clients.size()) && r < MandantGrid->rowCount(); ++r) {
                const TMandantInfoRec& e = clients[static_cast<size_t>(r)];
                const QString* fields[] = {&e.name, &e.title, &e.text2, &e.text3, &e.path};
                // The headings the program writes ("ID", "Title") are English in the register.
                const QString text = r == 0 ? LngEnv()->translateText(*fields[f], langEnglish).text : *fields[f];
                MandantGrid->setCell(filled, r, BasicsUnit::withLeadingBlank(text));
            }
            ++filled;
        }
        if (filled > 1)
            break;
        clients.front().name = QStringLiteral("ID");
        clients.front().title = QStringLiteral("Title");
    }
    // The client used last is found by its key and selected. Row 0 is left out of the comparison,
    // as it is no client.
    for (int r = 0; r < static_cast<int>(clients.size()) && r < MandantGrid->rowCount(); ++r) {
        m_rowElements[static_cast<size_t>(r)] = r;
        QString key;
        MandantUnit::clientKey(key, &clients[static_cast<size_t>(r)]);
        if (r > 0 && !last.isEmpty() && key == last)
            MandantGrid->setRow(r);
    }
    MandantGrid->setColCount(std::max(filled, 1));
    MandantGrid->endUpdate();
    WordWrapUnit::autoSizeGridColumns(MandantGrid, true, 300);
}

void TFrameLogin::MandantGridDblClick()
{
    const TMandantInfosArray& clients = MandantUnit::clientsRegister();
    const int r = MandantGrid->row();
    if (r <= 0 || r >= static_cast<int>(m_rowElements.size()))
        return;
    // The grid row is turned into an index of the register and checked against both sizes. 0
    // stands for the headings or an empty row, so neither can be chosen.
    const int b = m_rowElements[static_cast<size_t>(r)];
    if (b <= 0 || b >= static_cast<int>(clients.size()))
        return;
    // The client must be set before the callback runs, since the callback gets no argument and can
    // learn of the choice only from shared state.
    MandantUnit::currentClient() = clients[static_cast<size_t>(b)];
    if (m_onClientChosen)
        m_onClientChosen();
}

// ---------------------------------------------------------------- the login box

void TFrameLogin::setLoginControlsEnabled(bool enabled, const QColor& passwordColour)
{
    LoginNameCombo->setEnabled(enabled);
    LoginPWEd->setEnabled(enabled);
    // The password is wiped whenever the controls are switched, on or off, so it does not stay in
    // the field after a login.
    LoginPWEd->clear();
    setBase(LoginPWEd, passwordColour);
}

void TFrameLogin::startLoginBox()
{
    // OK stays off until the store is open and the users are listed, because messages are handled
    // in between and a click could otherwise come too early.
    MandantPanel->setVisible(false);
    LoginGroupBox->setVisible(true);
    FillGroupBox->setVisible(true);
    LoginOkBtn->setEnabled(false);
    setLoginControlsEnabled(true, Qt::white);
    platform::processMessagesGuarded();
    // A reason left by an earlier failed opening is dropped before the store is opened again. The
    // information text depends on it and is written anew.
    if (!m_unavailable.isEmpty()) {
        m_unavailable.clear();
        if (m_info)
            showLogoArea(!m_logo.isNull(), true);
    }

    // The token is first read from the start argument and then has to be accepted for this store.
    // If that fails, valid is cleared but given is left as it was, so the failure can be handled
    // further down once the page is filled.
    m_auto = {};
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (hasArgument("autoLogin")) {
        m_auto = LoginLogic::readAutoLogin(argument("autoLogin"));
        if (m_auto.valid && db && !LoginLogic::applyAutoLogin(*db, m_auto))
            m_auto.valid = false;
    }

    LoginNameCombo->clear();
    bool rightsInUse = false;
    if (db) {
        QList<LoginLogic::TUserEntry> users = LoginLogic::listUsers(*db, rightsInUse);
        // Sorted without regard to upper and lower case; names that compare equal keep the order
        // in which listUsers gave them.
        std::stable_sort(users.begin(), users.end(),
                         [](const auto& a, const auto& b) { return a.text.compare(b.text, Qt::CaseInsensitive) < 0; });
        // The id is stored as qlonglong and looked up below as the same type, so findData compares
        // like with like.
        for (const LoginLogic::TUserEntry& u : users)
            LoginNameCombo->addItem(u.text, QVariant::fromValue<qlonglong>(u.id));
    }
    RunStateUnit::runState().RightsInUse = rightsInUse;
    // The automatic login's user comes first, then the user who logged in last by his exact text,
    // then the first entry. With an empty list the index stays -1.
    int index = -1;
    if (m_auto.valid) {
        index = LoginNameCombo->findData(QVariant::fromValue<qlonglong>(m_auto.userId));
    } else {
        QString last;
        RegistryUnit::readRegString(last, false, QStringLiteral("LastUser"));
        index = LoginNameCombo->findText(last, Qt::MatchExactly);
    }
    if (index < 0 && LoginNameCombo->count() > 0)
        index = 0;
    LoginNameCombo->setCurrentIndex(index);

    // The notice appears when there is no user to choose.
    showNoticePanel(LoginNameCombo->count() == 0);
    showBackupHint(m_backupWanted);
    // The information text was written before the data file was open: whether a click on OK suffices is known now.
    if (m_info)
        showLogoArea(!m_logo.isNull(), true);
    LoginOkBtn->setEnabled(true);
    LoginOkBtn->setDefault(true);
    PgmSetUnit::setNormalPriority();

    // For a valid token OK is pressed by the program itself; the password field is still empty
    // then, which tells LoginOkBtnClick to go by the token. With an unusable token the login stays
    // open for entry by hand, unless the program is ending.
    if (m_auto.given) {
        if (m_auto.valid) {
            platform::processMessagesGuarded();
            // The click runs from the event loop, as a posted click would.
            QTimer::singleShot(0, this, [this] {
                if (LoginOkBtn->isEnabled())
                    LoginOkBtnClick();
            });
        } else {
            // An unusable token fails the automatic login before anyone is asked.
            if (automaticLoginFailed())
                return;
            loginFailed();
        }
    }

    // Comes last because the message box waits for the user, and the page behind it is complete by
    // now.
    if (hasArgument("ShowMsg") && LoginLogic::showMessageDue(argument("ShowMsg"))) {
        const QString text = LoginLogic::decodeShowMessage(argument("ShowMsg"));
        if (!text.isEmpty())
            MsgDlgUnit::showInfo(text);
    }
}

void TFrameLogin::showDataUnavailable(const QString& reason)
{
    // Set before the panels are built, since the notice shows this reason in place of its usual
    // text and the information text leaves out a sentence because of it.
    m_unavailable = reason;
    // A client whose data cannot be opened leaves the choice of another one.
    if (!MandantPanel->isVisible()) {
        LoginGroupBox->setVisible(true);
        FillGroupBox->setVisible(true);
        LoginNameCombo->clear();
        setLoginControlsEnabled(false, Qt::white);
        showNoticePanel(true);
        // OK stays usable although the fields are off: a click then shows the reason as an error
        // message.
        LoginOkBtn->setEnabled(true);
    }
    if (m_info)
        showLogoArea(!m_logo.isNull(), true);
}

void TFrameLogin::LoginNameComboSelect()
{
    // Read and reset in one step, so that one opening of the list moves the focus for one choice.
    const bool fromList = std::exchange(m_chosenFromList, false);
    if (fromList && LoginPWEd->isEnabled() && LoginPWEd->isVisible())
        LoginPWEd->setFocus();
}

void TFrameLogin::LoginOkBtnClick()
{
    // The stages build on one another: data at hand, store up to date, user found, password or
    // token checked, outcome recorded. m_onLogin is reached only after all of them, and the early
    // returns leave the login undone.
    if (!m_unavailable.isEmpty()) {
        MsgDlgUnit::showError(m_unavailable);
        return;
    }
    TMiniDB* db = UnitMorvek100::openMainDB();
    // The page may have waited here while another workstation changed a password or rights.
    if (db && !LoginLogic::readSavedChanges(*db)) {
        if (hasArgument("autoLogin") && automaticLoginFailed())
            return;
        if (LoginPWEd->isEnabled() && LoginPWEd->isVisible())
            LoginPWEd->setFocus();
        return;
    }
    // Cleared first, so that a failed attempt does not leave the id of an earlier login behind.
    RunStateUnit::runState().LoggedUserId = 0;
    int named = 0;
    QString storedName;
    const QString entered = BasicsUnit::trimBlanks(LoginNameCombo->currentText());
    const int64_t candidate = db ? LoginLogic::findCandidate(*db, entered, named, storedName) : 0;
    // The automatic login is good for one click.
    const LoginLogic::TAutoLogin autoLogin = m_auto;
    m_auto.valid = false;

    bool accepted = false;
    bool passwordChecked = false;
    if (candidate != 0) {
        const QString pw = BasicsUnit::trimBlanks(LoginPWEd->text());
        // A typed password goes before the token. The token counts only with an empty field, and
        // then only for its own user: if another name was chosen in the combo, the candidate
        // differs from it and is refused.
        const bool byToken = autoLogin.valid && pw.isEmpty();
        passwordChecked = !byToken;
        // The delay comes before the check, so a right password has to wait as long as a wrong
        // one.
        if (passwordChecked)
            waitBeforeCheck(candidate);
        if (byToken)
            accepted = candidate == autoLogin.userId;
        else if (UnitMorvek100::checkUserPassword(candidate, pw))
            accepted = true;
        else if (db && !LoginLogic::userHasPassword(*db, candidate)) {
            // A user without a password may set one here only while no user at all has one and
            // maySetFirstPassword agrees. Otherwise he is told that an administrator must assign
            // it. This way out comes before the recording below and does not count as a failure.
            if (LoginLogic::anyUserHasPassword(*db) || !LoginLogic::maySetFirstPassword(candidate)) {
                MsgDlgUnit::showError(getText(2));
                LoginPWEd->setFocus();
                return;
            }
            // A first password that was saved counts as an accepted login. A cancelled or refused
            // one ends the click without a failure being recorded.
            accepted = setFirstPassword(candidate);
            if (!accepted)
                return;
        }
    }
    // Failures are tied to a user and a password. A token login neither adds nor clears any, and
    // neither does a name that led to no candidate.
    if (passwordChecked) {
        if (accepted)
            LoginLogic::forgetLoginFailures(candidate);
        else
            LoginLogic::recordLoginFailure(candidate);
    }
    // The login goes on in two cases: the candidate was accepted, or the store is open and
    // findCandidate gave neither a candidate nor a value in named. In the second case it is
    // recorded with the id 0 and an empty stored name.
    if (!accepted && !(candidate == 0 && named == 0 && db)) {
        if (hasArgument("autoLogin") && automaticLoginFailed())
            return;
        loginFailed();
        return;
    }
    LoginLogic::recordLogin(candidate, candidate != 0 ? storedName : QString(), entered);
    // Button and fields are switched off before messages are handled, so that a second click
    // waiting in the queue cannot start another login ahead of m_onLogin.
    LoginOkBtn->setDefault(false);
    LoginOkBtn->setEnabled(false);
    setLoginControlsEnabled(false, QColor(0xC0, 0xC0, 0xC0));
    platform::processMessagesGuarded();
    if (m_onLogin)
        m_onLogin();
}

void TFrameLogin::waitBeforeCheck(int64_t userId)
{
    // A result of zero or less means that the check may follow at once.
    const int delay = LoginLogic::loginDelayMs(userId);
    if (delay <= 0)
        return;
    // The window stays alive meanwhile; the button stays off so that no second check is queued.
    const bool enabled = LoginOkBtn->isEnabled();
    LoginOkBtn->setEnabled(false);
    const QDateTime until = platform::now().addMSecs(delay);
    // Waited in steps of at most 50 ms, with messages handled before each: a delay of 120 ms takes
    // about 50, 50 and 20.
    while (platform::now() < until) {
        platform::processMessagesGuarded();
        platform::sleepMs(static_cast<int>(std::min<qint64>(50, platform::now().msecsTo(until))));
    }
    // Set back to what it was rather than simply on, so the wait does not enable a button that was
    // off before.
    LoginOkBtn->setEnabled(enabled);
}

void TFrameLogin::loginFailed()
{
    // The message adds the users who hold the right to edit users, so that the person knows whom
    // to ask; with none found that part is left out. Text 1 does not say whether the name or the
    // password was wrong.
    QByteArray admins;
    UserAuthUnit::usersWithRight(admins, UserCanEditUsers);
    QString text = getText(1);
    if (!admins.trimmed().isEmpty())
        text += QStringLiteral("\n\n") + lngText(29) + QStringLiteral(":\n") + QString::fromUtf8(admins);
    MsgDlgUnit::showError(text);
    if (LoginPWEd->isEnabled() && LoginPWEd->isVisible())
        LoginPWEd->setFocus();
}

// True means that the program is ending and the caller must stop at once. False means that
// somebody has seen the message and the login by hand can go on.
bool TFrameLogin::automaticLoginFailed()
{
    // An unattended import has nobody to close a box: the failure goes to the error log and the program ends.
    if (hasArgument("autoImport")) {
        UnitMorvek100::appendErrorLogLine(QStringLiteral("Login failed"), {});
        endProgram();
        return true;
    }
    UnitMorvek100Win::showErrorMessage(QStringLiteral("Login failed"));
    return false;
}

void TFrameLogin::endProgram()
{
    // The default handler only asks the event loop to end and returns, so the callers still have
    // to leave their functions themselves.
    if (m_terminate)
        m_terminate();
}

bool TFrameLogin::setFirstPassword(int64_t userId)
{
    // Asks for the password twice, measures it against the policy and then writes it. The
    // questions come before write access is taken, so none is held while a box waits for an
    // answer. False tells the caller that no login may follow.
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return false;
    int len = 0, low = 0, cap = 0, dig = 0, oth = 0;
    UnitMorvek100::loadPasswordPolicy(len, low, cap, dig, oth);
    // Used for both questions: the input is masked, the value starts empty, and a false answer
    // ends the whole attempt without a password.
    const auto ask = [](const QString& prompt, QString& value) {
        platform::InputRequest r;
        r.kind = platform::MessageKind::Information;
        r.prompt = prompt;
        r.password = true;
        r.buttons = {platform::drOk, platform::drCancel};
        value.clear();
        return platform::dialogs().inputText(r, value);
    };
    QString first;
    QString second;
    if (!ask(getText(3).replace(QStringLiteral("%1"), QString::fromUtf8(db->getName(userId))), first))
        return false;
    // Judged as it is stored and as the login will check it.
    first = BasicsUnit::trimBlanks(first);
    const UnitMorvek100::TPasswordShortfall shortfall =
        UnitMorvek100::passwordShortfall(first, len, low, cap, dig, oth);
    // An empty password is refused even where the policy demands nothing. The policy then reports
    // no shortfall, so one is made up to give the message its text.
    if (first.isEmpty() || shortfall.any()) {
        MsgDlgUnit::showError(
            UnitMorvek100::passwordShortfallText(shortfall.any() ? shortfall : UnitMorvek100::TPasswordShortfall{1}));
        return false;
    }
    if (!ask(getText(4), second))
        return false;
    // The repeat is trimmed like the first entry, so blanks at the ends make no difference.
    if (first != BasicsUnit::trimBlanks(second)) {
        MsgDlgUnit::showError(getText(5));
        return false;
    }
    // A user setting his own first password at his login: no right is asked of that.
    TWriteAccess access(*db, ProgramOwnWrite);
    // The store is read again under write access, so the check that follows sees what others have
    // saved. Checked before that, another workstation could still write in between.
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return false;
    // Another workstation may have set a password meanwhile; then this one must not be set.
    if (LoginLogic::anyUserHasPassword(*db))
        return false;
    TUpdateBracket bracket(*db);
    if (!UnitMorvek100::setUserPassword(*db, userId, first))
        return false;
    // Closed before modified() is asked, so that the answer covers the finished update. A store
    // that still holds unsaved changes counts as a failure and the login does not go on.
    bracket.close();
    return !db->modified();
}

// ---------------------------------------------------------------- text panels and logo

void TFrameLogin::showNoticePanel(bool show)
{
    // The old area goes in any case: a call with false takes the notice away, one with true builds
    // it afresh. A reason for missing data takes the place of the usual text.
    m_notice.reset();
    m_noticeHost->setVisible(false);
    const QString text = m_unavailable.isEmpty() ? lngText(66) : m_unavailable;
    if (!show || text.isEmpty())
        return;
    m_noticeHost->setMinimumWidth(360);
    // The notice wraps within the login box's own width where it is laid out already, not at its minimum.
    m_noticeHost->resize(std::max(LoginGroupBox->width() - 36, 360), m_noticeHost->height());
    m_notice = startArea(m_noticeHost, 2, 0);
    m_notice->addMultiLineText(text);
    m_notice->newLine();
    finishArea(m_noticeHost, *m_notice);
}

void TFrameLogin::showBackupHint(bool show)
{
    // Works as the notice does: the old area is dropped first and a new one is built only when the
    // hint is wanted, so repeated calls do not pile up text.
    m_backup.reset();
    m_backupHost->setVisible(false);
    if (!show)
        return;
    // The box's own width where it is laid out already; the hint wraps within it.
    m_backupHost->resize(std::max(FillGroupBox->width() - 36, 300), m_backupHost->height());
    m_backup = startArea(m_backupHost, 2, 0);
    m_backup->addWrappedText(lngText(81));
    m_backup->addTextOnNewLine(lngText(82));
    m_backup->addSpace();
    m_backup->addLabel(LngEnv() ? LngEnv()->translateText(QStringLiteral("Datensicherung"), langGerman).text
                                : QStringLiteral("Datensicherung"),
                       false);
    // The label just added is turned into a link. Its text and the address are escaped because
    // both become part of HTML. Both go into one arg() call, which fills the two places at once,
    // so a percent sign with a digit in the address is not taken for a placeholder. adjustSize
    // follows because the new content can need another size.
    if (QLabel* link = m_backup->lastLabel()) {
        const QString address = lngText(79);
        link->setText(
            QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), link->text().toHtmlEscaped()));
        link->setTextFormat(Qt::RichText);
        link->setOpenExternalLinks(true);
        link->setToolTip(address);
        link->adjustSize();
    }
    finishArea(m_backupHost, *m_backup);
}

bool TFrameLogin::loadDealerLogo()
{
    // A picture once read is kept in m_logo and not read again until freeNoticePanels drops it.
    if (!m_logo.isNull())
        return true;
    const QString name = QStringLiteral("TraderLogo.bmp");
    // The places are tried in this order and the first file that can be read and decoded wins. A
    // missing file or a damaged picture just leads on to the next place.
    QStringList candidates{PgmSet().programFolder + QStringLiteral("System/") + name,
                           PgmSet().dataFolder + QStringLiteral("System/") + name};
    QString ini;
    PgmIniUnit::iniFolder(ini);
    if (!ini.isEmpty())
        candidates << ini + name;
    for (const QString& path : candidates) {
        // Read as every file of the data folder is, beneath the kept folder; the picture is judged from the bytes.
        QByteArray bytes;
        if (FileCtrl2::readFileBytes(path, bytes) != rOk)
            continue;
        QImage image;
        if (image.loadFromData(bytes)) {
            m_logo = image;
            return true;
        }
    }
    return false;
}

void TFrameLogin::showLogoArea(bool logo, bool info)
{
    // The file is looked for only when a logo is asked for. The product name and the logo share
    // one place, so without a usable picture the name stays visible.
    const bool withLogo = logo && loadDealerLogo();
    ProductLabel->setVisible(!withLogo);
    m_logoPicture->setVisible(withLogo);
    if (withLogo)
        m_logoPicture->setPixmap(QPixmap::fromImage(m_logo));
    m_info.reset();
    m_infoHost->setVisible(false);
    if (info) {
        // The width is fixed before the text is laid out; with a left edge of 4 the lines are 560
        // - 8 = 552 wide.
        m_infoHost->setFixedWidth(560);
        m_info = startArea(m_infoHost, 4, 0);
        m_info->addWrappedText(lngText(120));
        TMiniDB* db = UnitMorvek100::openMainDB();
        // Without data there is nobody to log in, not even with a click on OK.
        const bool noUsers = m_unavailable.isEmpty() && (!db || db->countOfClass(RecordClass::User) == 0);
        m_info->newParagraph();
        m_info->addWrappedText(lngText(121) + QLatin1Char(' ') + (noUsers ? lngText(122) : QString()));
        m_info->newParagraph();
        m_info->addWrappedText(lngText(123));
        m_info->newParagraph();
        m_info->addWrappedText(lngText(124));
        m_info->newParagraph();
        m_info->addWrappedText(lngText(125) + QLatin1Char(' ') + lngText(126) + QLatin1Char(' ') + lngText(127));
        m_info->newParagraph();
        m_info->newParagraph();
        finishArea(m_infoHost, *m_info);
    }
    LogoPanel->adjustSize();
}

void TFrameLogin::freeNoticePanels()
{
    // Frees the picture and the information text; the notice and the backup hint stay. With m_info
    // empty, arrangeControls and the other callers that test it do not build the text again.
    m_logo = QImage();
    m_logoPicture->clear();
    m_logoPicture->setVisible(false);
    m_info.reset();
    m_infoHost->setVisible(false);
}
