/*
 * Lets the user pick a destination folder and options, installs in this process and reports how it
 * ended. The free functions hold the path rules and the install steps, and the form's button
 * handlers call them. The constructor fills the path field and the dialog folder from
 * presetFolder(), so that has to be set before the form is built. prepare then hands over the
 * options, without which OK does nothing. A click on OK takes the path text through
 * checkDestination into m_order, passes the order to runInstall and its result to finishInstall,
 * and closes the window only when the latter returns true.
 */
#include "shell/InstallFormUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnitForms.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFrameUnit.h"
#include "shell/WaitPanelUnit.h"
#include "shell/WordWrapUnit.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace InstallFormUnit {

namespace {

// The folder level between a base folder and the product's own; initialFolders looks for the same
// level that productFolderBelow puts into the path.
const char Publisher[] = "Velmo";

QString de(const char* utf8)
{
    return LngUnit::translateGerman(utf8);
}

} // namespace

// Returns a reference to one static string, so callers assign through it. The value stays until it
// is overwritten, and a form built later reads it again.
QString& presetFolder()
{
    static QString folder;
    return folder;
}

// Only forms the path from the home folder; whether the folder exists is not tested, and it is not
// created here.
QString programFilesFolder()
{
    return FileCtrl2::withTrailingDelimiter(QDir::homePath()) + QStringLiteral(".local/opt");
}

QString userProfileFolder()
{
    return QDir::homePath();
}

// With base "/home/u/.local/opt" and keyBase "Morvek" the result is
// "/home/u/.local/opt/Velmo/Morvek/". An empty base gives an empty string, which the button
// handlers take as "leave the path field alone".
QString productFolderBelow(const QString& base, const QString& keyBase)
{
    if (base.isEmpty())
        return {};
    return FileCtrl2::withTrailingDelimiter(FileCtrl2::withTrailingDelimiter(base) + QLatin1String(Publisher) +
                                            QLatin1Char('/') + keyBase);
}

// A usable preset decides both fields and ends the search. The shared drive is recognized by the
// first seven characters, the length of "S:\APPS", with case ignored: "s:\apps\tools" is passed
// over and treated like an empty preset. Without a preset pathText stays empty, which makes
// prepare fill in the default path later.
TInitialFolders initialFolders(const QString& preset)
{
    TInitialFolders out;
    // A program folder on the shared application drive belongs to everybody: it is never proposed.
    if (!preset.isEmpty() && !preset.left(7).toUpper().startsWith(QLatin1String("S:\\APPS"))) {
        out.pathText = FileCtrl2::withTrailingDelimiter(preset);
        out.dialogFolder = preset;
        return out;
    }
    const QString base = programFilesFolder();
    if (base.isEmpty())
        return out;
    const QString publisher = FileCtrl2::withTrailingDelimiter(base) + QLatin1String(Publisher);
    // Only folders that exist are offered to the dialog. The deeper one is tested second and
    // overwrites the first, so the most specific folder wins; when neither exists, dialogFolder
    // stays empty.
    if (QFileInfo(publisher).isDir())
        out.dialogFolder = publisher;
    if (QFileInfo(publisher + QStringLiteral("/Morvek")).isDir())
        out.dialogFolder = publisher + QStringLiteral("/Morvek");
    return out;
}

// Choosing "/home/u/Tools" gives "/home/u/Tools/Morvek/", while "/home/u/Morvek" only gains its
// delimiter. The product name is searched in the whole path and with its case, not just in the
// last level.
QString chosenFolderPath(const QString& folder, const QString& keyBase)
{
    QString path = FileCtrl2::withTrailingDelimiter(folder);
    if (!path.contains(keyBase))
        path = FileCtrl2::withTrailingDelimiter(path + keyBase);
    return path;
}

// destination is written whatever the outcome, so a caller must look at the result before using
// it. The trailing delimiter added here lets file names be appended directly, as the data file
// test below does.
TPathCheck checkDestination(const QString& text, QString& destination)
{
    destination = FileCtrl2::withTrailingDelimiter(WordWrapUnit::trimControls(text));
    if (!destination.startsWith(QLatin1Char('/')))
        return TPathCheck::Invalid;
    if (QFileInfo::exists(destination + QStringLiteral("Data.vdb")))
        return TPathCheck::HoldsData;
    return TPathCheck::Ok;
}

// Ok has no message and gives an empty string; the other texts are German originals that are
// translated on the way out.
QString pathCheckMessage(TPathCheck check)
{
    switch (check) {
    case TPathCheck::Invalid:
        return de("Der Pfad ist ungültig");
    case TPathCheck::HoldsData:
        return de("Der Ordner enthält bereits Dateien, die keine Programmdateien sind.");
    case TPathCheck::Ok:
        break;
    }
    return {};
}

// Tests the order again although the window has checked its path, because it takes any order a
// caller passes. The order's own path keeps its trailing delimiter; only the local copy is
// shortened for the name check.
TStandardResult runInstall(TInstallOptions* options, TInstallOrderRec* order)
{
    if (!options || !order)
        return rParametersErr;
    // The destination ends with its delimiter; the name checked is the folder's own.
    QString dest = QString::fromUtf8(order->DestPath8);
    // "/home/u/Velmo/Morvek/" becomes "/home/u/Velmo/Morvek". The size test stops at one
    // character, so a lone "/" is not cut down to nothing.
    while (dest.size() > 1 && dest.endsWith(QLatin1Char('/')))
        dest.chop(1);
    if (!FileCtrl2::isValidFullFileName(dest) || !dest.startsWith(QLatin1Char('/')))
        return rInvalidFilename;
    TInstall install(*options, *order);
    // execute runs only after prepare returned rOk; any other result goes back to the caller
    // unchanged.
    const TStandardResult prepared = install.prepare(true);
    if (prepared != rOk)
        return prepared;
    return install.execute(true);
}

// A successful install, or an elevated copy that started, returns true and lets the window close.
// Everything else ends in the error message and false. The message is the same for each failure:
// the result code decides the branch but is not shown.
bool finishInstall(TStandardResult result, bool retryElevated, TInstallOptions& options, TInstallOrderRec& order)
{
    if (result == rOk) {
        // A started program tells of the install itself; one that did not start cannot.
        if (!order.StartProgram || !options.Started)
            MsgDlgUnit::showInfo(InstallUnit::installedMessage(false));
        return true;
    }
    if (retryElevated) {
        platform::processMessagesGuarded();
        // Only an elevated copy that really started carries the install on; otherwise the user is still here.
        if (InstallUnit::runInstallOrderElevated(order))
            return true;
    }
    MsgDlgUnit::showError(LngUnit::lngRecById(75).text + QLatin1Char('\r') + LngUnit::lngRecById(76).text);
    return false;
}

bool showInstallWindow(TInstallOptions& options, QWidget* parent)
{
    TInstallForm form(parent);
    const bool installed = form.execute(options) == QDialog::Accepted;
    // The form is taken off the language registry while it still exists. The destructor does the
    // same for forms that are created without this function.
    LngUnit::unregisterForm(*LngEnv(), &form);
    return installed;
}

} // namespace InstallFormUnit

// ---------------------------------------------------------------- TInstallForm

TInstallForm::TInstallForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InstallForm"));
    setWindowTitle(QStringLiteral("Installation"));
    // Sets the object name and hands back the same pointer with its own type, so each widget can
    // be created, named and assigned in one expression.
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    TextPanel = named(new QWidget(this), "TextPanel");
    FolderPanel = named(new QWidget(this), "FolderPanel");
    ChooseFolderBtn = named(new QPushButton(QStringLiteral("Ordner auswählen ..."), FolderPanel), "ChooseFolderBtn");
    ProgramFilesBtn =
        named(new QPushButton(QStringLiteral("in den Programmordner (~/.local/opt)"), FolderPanel), "ProgramFilesBtn");
    UserProfileBtn = named(new QPushButton(QStringLiteral("ins Benutzerprofil"), FolderPanel), "UserProfileBtn");
    PathEd = named(new QLineEdit(FolderPanel), "PathEd");
    auto* folderBox = new QGridLayout(FolderPanel);
    folderBox->setContentsMargins(20, 0, 20, 0);
    folderBox->addWidget(ChooseFolderBtn, 0, 0);
    folderBox->addWidget(ProgramFilesBtn, 0, 1);
    folderBox->addWidget(UserProfileBtn, 0, 2);
    folderBox->addWidget(PathEd, 1, 0, 1, 3);

    OptionsPanel = named(new QWidget(this), "OptionsPanel");
    AdminCheck = named(new QCheckBox(QStringLiteral("Admin-Rechte bei Bedarf anfordern"), OptionsPanel), "AdminCheck");
    IconCheck = named(new QCheckBox(QStringLiteral("Desktop-Icon erstellen"), OptionsPanel), "IconCheck");
    StartmenuCheck =
        named(new QCheckBox(QStringLiteral("Startmenü-Eintrag erstellen"), OptionsPanel), "StartmenuCheck");
    UninstallEntryCheck =
        named(new QCheckBox(QStringLiteral("Deinstallations-Eintrag"), OptionsPanel), "UninstallEntryCheck");
    ThisUserRadio = named(new QRadioButton(QStringLiteral("Icon für diesen Benutzer"), OptionsPanel), "ThisUserRadio");
    AllUsersRadio = named(new QRadioButton(QStringLiteral("Icon für alle Benutzer"), OptionsPanel), "AllUsersRadio");
    StartPgmCheck = named(new QCheckBox(QStringLiteral("Programm starten"), OptionsPanel), "StartPgmCheck");
    // These defaults go into the order as they stand unless the user clears a box, because
    // OkBtnClick reads the boxes only at that moment.
    for (QCheckBox* check : {IconCheck, StartmenuCheck, UninstallEntryCheck, StartPgmCheck})
        check->setChecked(true);
    // The program never asks for administrator rights, so it installs for the user who runs it: into a folder of
    // theirs, with icons where their own desktop and menu read them.
    AdminReasonLabel =
        named(new QLabel(QStringLiteral("Nicht möglich: Das Programm wird ohne Admin-Rechte nur für "
                                        "Sie installiert, in einen Ordner, in den Sie schreiben dürfen."),
                         OptionsPanel),
              "AdminReasonLabel");
    AdminReasonLabel->setWordWrap(true);
    // The indent is the width of a check box's indicator plus its gap, so the reason lines up with
    // the text of the box above it and not with the box itself.
    AdminReasonLabel->setIndent(style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                                style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing));
    AdminReasonLabel->setForegroundRole(QPalette::PlaceholderText);
    // Cleared as well as disabled: OkBtnClick passes this box on as retryElevated, so a disabled
    // box that was still checked would start the elevated retry.
    AdminCheck->setChecked(false);
    AdminCheck->setEnabled(false);
    // OkBtnClick takes AllUsers from the other radio button. With this one checked and that one
    // disabled, the order is for the current user.
    ThisUserRadio->setChecked(true);
    AllUsersRadio->setEnabled(false);
    auto* optionsBox = new QVBoxLayout(OptionsPanel);
    optionsBox->setContentsMargins(20, 0, 0, 0);
    optionsBox->setSpacing(4);
    for (QWidget* option :
         std::initializer_list<QWidget*>{AdminCheck, AdminReasonLabel, IconCheck, StartmenuCheck, UninstallEntryCheck,
                                         ThisUserRadio, AllUsersRadio, StartPgmCheck})
        optionsBox->addWidget(option);

    OkBtn = named(new QPushButton(QStringLiteral("OK"), this), "OkBtn");
    OkBtn->setDefault(true);
    CancelBtn = named(new QPushButton(QStringLiteral("Abbrechen"), this), "CancelBtn");
    connect(ChooseFolderBtn, &QPushButton::clicked, this, &TInstallForm::ChooseFolderBtnClick);
    connect(ProgramFilesBtn, &QPushButton::clicked, this, &TInstallForm::ProgramFilesBtnClick);
    connect(UserProfileBtn, &QPushButton::clicked, this, &TInstallForm::UserProfileBtnClick);
    connect(OkBtn, &QPushButton::clicked, this, &TInstallForm::OkBtnClick);
    // Cancel bypasses the handlers: reject ends exec with a result other than Accepted, and
    // showInstallWindow returns false.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // The buttons stand beside the options, level with their last line.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* lower = new QHBoxLayout;
    lower->setContentsMargins(0, 0, 20, 0);
    lower->addWidget(OptionsPanel);
    lower->addStretch(1);
    lower->addLayout(buttons);
    lower->setAlignment(buttons, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 20);
    layout->setSpacing(20);
    layout->addWidget(TextPanel);
    layout->addWidget(FolderPanel);
    layout->addLayout(lower);
    // The window follows its layout's size hint and cannot be resized by hand. The fixed width and
    // height that buildTextPanel sets later therefore change the window as well.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Registered only now that all widgets exist and carry their texts; langGerman names the
    // language those texts are written in.
    LngUnit::registerForm(*LngEnv(), this, langGerman);
    // The preset is read once, here. Changing presetFolder() afterwards has no effect on this
    // form.
    const InstallFormUnit::TInitialFolders initial = InstallFormUnit::initialFolders(InstallFormUnit::presetFolder());
    PathEd->setText(initial.pathText);
    m_dialogFolder = initial.dialogFolder;
}

TInstallForm::~TInstallForm()
{
    LngUnit::unregisterForm(*LngEnv(), this);
}

// Falls back to the product name while prepare has not run or the options leave KeyBase empty, so
// the paths built from it do not lose their last level.
QString TInstallForm::keyBase() const
{
    return m_options && !m_options->KeyBase.isEmpty() ? m_options->KeyBase : QStringLiteral("Morvek");
}

void TInstallForm::buildTextPanel()
{
    // Kept in a member because the area is needed beyond this call; a second prepare replaces it
    // with a new one.
    m_textArea = std::make_unique<TTextArea>();
    // Wide enough for the folder buttons in a row, and for a readable line of text.
    const int width = std::max(fontMetrics().averageCharWidth() * 78, FolderPanel->sizeHint().width());
    TextPanel->setFixedWidth(width);
    TTextArea& area = *m_textArea;
    // The text is 40 narrower than the panel, 20 for each side; a panel of 600 leaves lines of
    // 560.
    area.setup(TextPanel, font(), 20, 16, width - 40);
    area.addLabel(LngUnit::lngTextById(70) + QStringLiteral("      "), true);
    // The link stays one label, so all of its text is clicked, on the next line when it does not fit.
    area.addLabel(LngUnit::lngTextById(77), true);
    // lastLabel() means the label added just above, so this has to stay before the next text is
    // added.
    BasicsWinUnit::makeLinkLabel(area.lastLabel(), LngUnit::lngTextById(78));
    area.newHalfLine();
    area.addTextOnNewLine(LngUnit::lngTextById(71) + QLatin1Char(' ') + LngUnit::lngTextById(72));
    area.newHalfLine();
    area.addTextOnNewLine(LngUnit::lngTextById(73));
    area.newLine();
    // The height is known only after all texts are laid out at the given width, so it is set last.
    TextPanel->setFixedHeight(area.y() + 16);
}

void TInstallForm::prepare(TInstallOptions& options)
{
    // Keeps a pointer, not a copy: the caller's options must live as long as the form can be
    // clicked, and finishInstall reads Started from this same object after the install.
    m_options = &options;
    // One gradient behind the whole window: the panels are laid out, not all of the window's width, and a
    // gradient of their own would show each as a box.
    ContentFrameUnit::addGradientImage(this, 100, 0xE8F9FC, 0xBADAE2);
    QString caption = LngUnit::translateGerman("Programm installieren");
    // With all parts present the caption reads "Programm installieren: Morvek (version)" in the
    // user's language. The version appears only together with a name.
    if (!options.DisplayName.isEmpty()) {
        caption += QStringLiteral(": ") + options.DisplayName;
        if (!options.DisplayVersion.isEmpty())
            caption += QStringLiteral(" (") + options.DisplayVersion + QLatin1Char(')');
    }
    setWindowTitle(BasicsUnit::withLeadingBlank(caption));
    buildTextPanel();
    // A path proposed by the constructor is kept; only an empty field gets the default, just as if
    // the button had been clicked.
    if (PathEd->text().isEmpty())
        ProgramFilesBtnClick();
    OkBtn->setEnabled(true);
    ChooseFolderBtn->setFocus();
}

int TInstallForm::execute(TInstallOptions& options)
{
    prepare(options);
    return exec();
}

void TInstallForm::ChooseFolderBtnClick()
{
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Folder;
    request.title = LngUnit::translateGerman("Ordner auswählen");
    request.initialDir = m_dialogFolder;
    // Cancelling the dialog or getting no name leaves the path field as it was. m_dialogFolder is
    // not changed by a choice, so the dialog is given the same starting folder next time.
    if (!platform::dialogs().runFileDialog(request) || request.fileName.isEmpty())
        return;
    PathEd->setText(InstallFormUnit::chosenFolderPath(request.fileName, keyBase()));
}

void TInstallForm::ProgramFilesBtnClick()
{
    const QString path = InstallFormUnit::productFolderBelow(InstallFormUnit::programFilesFolder(), keyBase());
    if (!path.isEmpty())
        PathEd->setText(path);
}

void TInstallForm::UserProfileBtnClick()
{
    const QString path = InstallFormUnit::productFolderBelow(InstallFormUnit::userProfileFolder(), keyBase());
    if (!path.isEmpty())
        PathEd->setText(path);
}

// Validates first and fills the order only from a valid path, so a rejected path leaves m_order
// and the window's controls untouched.
void TInstallForm::OkBtnClick()
{
    if (!m_options)
        return;
    QString path;
    const InstallFormUnit::TPathCheck check = InstallFormUnit::checkDestination(PathEd->text(), path);
    if (check != InstallFormUnit::TPathCheck::Ok) {
        MsgDlgUnit::showError(InstallFormUnit::pathCheckMessage(check));
        PathEd->setFocus();
        return;
    }
    m_order.DestPath8 = path.toUtf8();
    m_order.DesktopIcon = IconCheck->isChecked();
    m_order.StartMenu = StartmenuCheck->isChecked();
    m_order.AllUsers = AllUsersRadio->isChecked();
    m_order.UninstallEntry = UninstallEntryCheck->isChecked();
    m_order.StartProgram = StartPgmCheck->isChecked();

    // Holds the controls that were switched off until restoreControls gets them back; the install
    // and its closing message both run in between.
    std::unique_ptr<TControlList> disabled;
    WaitPanelUnit::disableControls(this, disabled);
    TStandardResult result = rErr;
    {
        std::unique_ptr<TWaitPanel> wait(
            WaitPanelUnit::showWaitPanel(this, LngUnit::translateGerman("Bitte warten"), {}));
        platform::processMessagesGuarded();
        result = InstallFormUnit::runInstall(m_options, &m_order);
    }
    const bool done = InstallFormUnit::finishInstall(result, AdminCheck->isChecked(), *m_options, m_order);
    // Needed on both outcomes: after a failure the window stays open, and the user must be able to
    // correct the path and try again.
    WaitPanelUnit::restoreControls(this, disabled, true);
    if (done)
        accept();
}
