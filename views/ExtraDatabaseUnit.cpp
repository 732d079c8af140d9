/*
 * Links a record to a further data file or folder and starts a second instance of the program on
 * it. The path is kept in the record's "otherDB" field. showExtraDbLink fills the kept window
 * through prepare, runs it, and stores the path only after the dialog was accepted. The OK button
 * first turns the path into start arguments, with a login token for the current user, and launches
 * the program. Removing the link stores an empty path and closes the dialog as rejected.
 */
#include "views/ExtraDatabaseUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/StringCodecUnit.h"
#include "platform/HandoverToken.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/TimeBackUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ExtraDbLinkUnit {

namespace {

// Created on first use and empty by default; while it is empty, OkBtnClick falls back to
// PgmSetUnit::restartProgram.
TProgramStarter& starter()
{
    static TProgramStarter s;
    return s;
}

// An empty function means that showExtraDbLink runs the form with exec.
std::function<int(TExtraDbLinkForm*)>& dialogRunner()
{
    static std::function<int(TExtraDbLinkForm*)> r;
    return r;
}

} // namespace

void setProgramStarter(TProgramStarter s)
{
    starter() = std::move(s);
}

void setDialogRunner(std::function<int(TExtraDbLinkForm*)> runner)
{
    dialogRunner() = std::move(runner);
}

QString getOtherDb(int64_t recordId)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    return db && recordId > 0 ? db->getValueW(recordId, "otherDB") : QString();
}

// Unchanged paths return early, before the right to change is checked, so a user who may only jump
// passes without any write. An empty path deletes the field instead of storing an empty value.
bool setOtherDb(int64_t recordId, const QString& path)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    // Record 0 has nothing to store and counts as success; for another record a missing database
    // is a failure.
    if (!db || recordId == 0)
        return recordId == 0;
    if (getOtherDb(recordId) == path)
        return true;
    // The path is a field of the record: stored under the right to change it, never in a past state.
    if (UserAuthUnit::CurrentUserAuth().isDeniedToChange(recordId, false))
        return false;
    TWriteAccess access(*db, UserAuthUnit::editRightOfClass(db->getClass(recordId)));
    if (!access.granted()) {
        UnitMorvek100Win::showFileBlockedMessage();
        return false;
    }
    // The record lock takes the ticket of the write access, so the access has to be granted first.
    // If the lock fails, the access is forgotten and nothing is written.
    if (!db->lockRecord(recordId, true, access.ticket(), false)) {
        access.forget();
        return false;
    }
    // The reload comes between the lock and the write, so the field is set on the freshly read
    // data.
    db->reloadDB();
    if (path.isEmpty())
        db->deleteValue(recordId, "otherDB");
    else
        db->setValueW(recordId, "otherDB", path);
    db->unlockRecord(recordId);
    return !db->savingFailed();
}

// The payload is the user id, two semicolons and, when the user's record line can be read, that
// line in encoded form. For user 17 without a record line it is just "17;;".
QString makeLoginToken(int64_t userId)
{
    QByteArray payload = QByteArray::number(userId) + ";;";
    TMiniDB* db = UnitMorvek100::openMainDB();
    QByteArray line;
    if (db && userId > 0 && db->getRecordLine(userId, line)) {
        // The record travels without its password fields, and only through the private handover file.
        TimeBackUnit::blankPasswordFields(line);
        payload += StringCodecUnit::encodeProtectedField(static_cast<uint32_t>(userId), line, true);
    }
    return platform::HandoverToken::write(payload);
}

// An existing file gives "datafile=", an existing folder "datapath=". Anything else, including an
// empty path, sets the error text and returns an empty list, which is how the caller recognises
// failure.
QStringList extraDbArguments(const QString& path, int64_t userId, QString& error)
{
    error.clear();
    const QString trimmed = path.trimmed();
    const QFileInfo info(trimmed);
    QString sw;
    if (!trimmed.isEmpty() && info.isFile())
        sw = QStringLiteral("datafile=") + trimmed;
    else if (!trimmed.isEmpty() && info.isDir())
        sw = QStringLiteral("datapath=") + trimmed;
    else {
        error = LngUnit::lngTextById(7);
        return {};
    }
    QStringList args{QStringLiteral("window=small"), sw};
    // Without a token the argument is left out and the list is still valid.
    const QString token = makeLoginToken(userId);
    if (!token.isEmpty())
        args << QStringLiteral("autoLogin=") + token;
    return args;
}

bool offersExtraDbLink(int64_t recordId)
{
    return recordId > 0 &&
           (!getOtherDb(recordId).isEmpty() || UserAuthUnit::CurrentUserAuth().offersToChange(recordId));
}

void showExtraDbLink(int64_t recordId)
{
    if (!offersExtraDbLink(recordId))
        return;
    TExtraDbLinkForm* form = BasicsWinUnit::ensureKeptWindow<TExtraDbLinkForm>(UnitMorvek100Win::mainForm());
    form->prepare(recordId);
    const int result = dialogRunner() ? dialogRunner()(form) : form->exec();
    // For a user without the right to change, the field is read-only, so the stored path comes
    // back and setOtherDb has nothing to write.
    if (result == QDialog::Accepted)
        setOtherDb(recordId, form->PathEd->text().trimmed());
}

} // namespace ExtraDbLinkUnit

TExtraDbLinkForm::TExtraDbLinkForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ExtraDbLinkForm"));
    setWindowTitle(LngUnit::translateGerman("Zu einer weiteren Datenbank springen"));
    auto* grid = new QGridLayout(this);
    DSLabel = new QLabel(this);
    DSLabel->setObjectName(QStringLiteral("DSLabel"));
    grid->addWidget(DSLabel, 0, 0, 1, 3);
    auto* label2 = new QLabel(LngUnit::translateGerman("Datenverzeichnis:"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    grid->addWidget(label2, 1, 0);
    PathEd = new QLineEdit(this);
    PathEd->setObjectName(QStringLiteral("PathEd"));
    PathEd->setMinimumWidth(420);
    label2->setBuddy(PathEd);
    grid->addWidget(PathEd, 1, 1);
    ChooseBtn = new QPushButton(LngUnit::translateGerman("durchsuchen"), this);
    ChooseBtn->setObjectName(QStringLiteral("ChooseBtn"));
    ChooseBtn->setToolTip(ChooseBtn->text());
    grid->addWidget(ChooseBtn, 1, 2);
    auto* buttons = new QHBoxLayout;
    RemoveBtn = new QPushButton(LngUnit::translateGerman("Verknüpfung entfernen"), this);
    RemoveBtn->setObjectName(QStringLiteral("RemoveBtn"));
    OkBtn = new QPushButton(LngUnit::translateGerman("Datenbank aufrufen"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    EscBtn = new QPushButton(LngUnit::translateGerman("Abbrechen"), this);
    EscBtn->setObjectName(QStringLiteral("EscBtn"));
    EscBtn->setToolTip(LngUnit::translateGerman("Fenster schließen"));
    buttons->addWidget(RemoveBtn);
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(EscBtn);
    grid->addLayout(buttons, 2, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    // The trimmed path needs at least three characters: "C:" leaves the button disabled, "C:\"
    // enables it.
    connect(PathEd, &QLineEdit::textEdited, this,
            [this](const QString& text) { OkBtn->setEnabled(text.trimmed().size() > 2); });
    connect(ChooseBtn, &QPushButton::clicked, this, [this] { ChooseBtnClick(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveBtnClick(); });
    connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Must run before each showing, because the window is kept and would otherwise still hold the
// previous record's id, path and button states.
void TExtraDbLinkForm::prepare(int64_t recordId)
{
    m_recordId = recordId;
    TMiniDB* db = UnitMorvek100::openMainDB();
    DSLabel->setText(LngUnit::lngTextById(8) + QStringLiteral(": ") +
                     (db ? QString::fromUtf8(db->getCachedName(recordId)) : QString()));
    const QString path = ExtraDbLinkUnit::getOtherDb(recordId);
    PathEd->setText(path);
    // Who may not change the record still jumps to the database it names, but neither sets nor removes it.
    const bool changes = UserAuthUnit::CurrentUserAuth().offersToChange(recordId);
    PathEd->setReadOnly(!changes);
    ChooseBtn->setEnabled(changes);
    OkBtn->setEnabled(!path.isEmpty());
    RemoveBtn->setEnabled(changes && !path.isEmpty());
    if (!path.isEmpty())
        OkBtn->setFocus();
    else
        PathEd->setFocus();
}

void TExtraDbLinkForm::ChooseBtnClick()
{
    QString path = PathEd->text().trimmed();
    if (UnitMorvek100Win::chooseDataFile(path, false))
        PathEd->setText(path);
    // Setting the text from code does not emit textEdited, so the button state has to be worked
    // out here again.
    OkBtn->setEnabled(PathEd->text().trimmed().size() > 2);
}

// On a bad path the error is shown and the dialog stays open for correction. The path itself is
// stored later, by showExtraDbLink, once accept has ended the modal run.
void TExtraDbLinkForm::OkBtnClick()
{
    QString error;
    const QStringList args =
        ExtraDbLinkUnit::extraDbArguments(PathEd->text(), RunStateUnit::runState().LoggedUserId, error);
    if (args.isEmpty()) {
        MsgDlgUnit::showError(error);
        return;
    }
    const bool started =
        ExtraDbLinkUnit::starter() ? ExtraDbLinkUnit::starter()(args) : PgmSetUnit::restartProgram(args, true);
    Q_UNUSED(started);
    accept();
}

// Stores the empty path itself, then rejects, so showExtraDbLink skips its own store step.
void TExtraDbLinkForm::RemoveBtnClick()
{
    PathEd->clear();
    ExtraDbLinkUnit::setOtherDb(m_recordId, QString());
    reject();
}
