#include "shell/ContactUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/PgmSetUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFrameUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/ProgramInfo.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ContactUnit {

namespace {

const TMLStringList* textTable()
{
    static const TMLStringList* list = [] {
        TMLStringList* l = LngUnit::newMLStringList(langGerman);
        LngUnit::mlAddString(l, QStringLiteral("ContactUnit"), 0);
        LngUnit::mlAddString(l, QStringLiteral("Programm Stand"), 5);
        return l;
    }();
    return list;
}

// A label that reacts to a click like a link.
class TClickLabel : public QLabel
{
public:
    TClickLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
        setStyleSheet(QStringLiteral("color: #0645ad;"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && isEnabled() && m_onClick)
            m_onClick();
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

QString getText(int number)
{
    return LngUnit::mlStringById(textTable(), number).text;
}

QString makerAddress()
{
    return QStringLiteral("Velmo Schließtechnik GmbH\nAm Riegelberg 12\n12345 Musterstadt\nDeutschland");
}

void showContactWindow(QWidget* parent)
{
    TContactForm form(parent);
    form.fill();
    form.exec();
}

} // namespace ContactUnit

TContactForm::TContactForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ContactForm"));
    setWindowTitle(QStringLiteral(" Info und Kontakt"));
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    Label1 = named(new QLabel(QStringLiteral("Morvek"), this), "Label1");
    QFont titleFont = Label1->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2);
    titleFont.setBold(true);
    Label1->setFont(titleFont);
    VersionLabel = named(new QLabel(QStringLiteral("-"), this), "VersionLabel");
    const QString www = UnitMorvek100::getText(67);
    const QString mail = UnitMorvek100::getText(68);
    wwwLabel = named(new ContactUnit::TClickLabel(www, this, [this] { wwwLabelClick(); }), "wwwLabel");
    wwwLabel->setToolTip(QStringLiteral("Webseite"));
    MailLabel = named(new ContactUnit::TClickLabel(mail, this, [this] { MailLabelClick(); }), "MailLabel");
    MailLabel->setToolTip(QStringLiteral("E-Mail"));
    Label4 = named(new QLabel(QStringLiteral("Programmierung und Vertrieb"), this), "Label4");
    Memo = named(new QPlainTextEdit(ContactUnit::makerAddress(), this), "Memo");
    Memo->setReadOnly(true);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->document()->setDocumentMargin(0);
    const int addressLines = static_cast<int>(ContactUnit::makerAddress().count(QLatin1Char('\n'))) + 1;
    Memo->setFixedHeight(Memo->fontMetrics().lineSpacing() * addressLines + 6);
    Memo->viewport()->setAutoFillBackground(false);

    Label5 = named(new QLabel(QString::fromUtf8("Türen:"), this), "Label5");
    KeysLabel = named(new QLabel(QString::fromUtf8("Schlüssel:"), this), "KeysLabel");
    PersonsLabel = named(new QLabel(QStringLiteral("Besitzer:"), this), "PersonsLabel");
    DoorsCountLabel = named(new QLabel(QStringLiteral("-"), this), "DoorsCountLabel");
    KeysCountLabel = named(new QLabel(QStringLiteral("-"), this), "KeysCountLabel");
    PersonsCountLabel = named(new QLabel(QStringLiteral("-"), this), "PersonsCountLabel");
    for (QLabel* count : {DoorsCountLabel, KeysCountLabel, PersonsCountLabel})
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Label6 = named(new QLabel(QStringLiteral("Pfad zum Datenordner:"), this), "Label6");
    DataDirEd = named(new QLineEdit(this), "DataDirEd");
    DataDirEd->setReadOnly(true);
    OpenDataFolderBtn = named(new QToolButton(this), "OpenDataFolderBtn");
    OpenDataFolderBtn->setText(QStringLiteral("..."));
    OpenDataFolderBtn->setToolTip(QString::fromUtf8("Ordner öffnen"));
    Label7 = named(new QLabel(QStringLiteral("Pfad zum Programm:"), this), "Label7");
    PgmDirEd = named(new QLineEdit(this), "PgmDirEd");
    PgmDirEd->setReadOnly(true);
    OpenPgmFolderBtn = named(new QToolButton(this), "OpenPgmFolderBtn");
    OpenPgmFolderBtn->setText(QStringLiteral("..."));
    OpenPgmFolderBtn->setToolTip(QString::fromUtf8("Ordner öffnen"));
    Button1 = named(new QPushButton(QString::fromUtf8("Schließen"), this), "Button1");
    Button1->setDefault(true);

    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    QAction* copyMail1 = PopupMenu1->addAction(QStringLiteral("E-Mail kopieren"));
    copyMail1->setObjectName(QStringLiteral("copyMail1"));
    QAction* copyAddress = PopupMenu1->addAction(QStringLiteral("Anschrift kopieren"));
    copyAddress->setObjectName(QStringLiteral("copyAddress"));
    connect(copyMail1, &QAction::triggered, this, &TContactForm::copyMail1Click);
    connect(copyAddress, &QAction::triggered, this, &TContactForm::copyAddressClick);

    auto* contact = named(new QWidget(this), "ContactPanel");
    auto* contactBox = new QVBoxLayout(contact);
    contactBox->setContentsMargins(0, 0, 0, 0);
    contactBox->addWidget(Label1);
    contactBox->addWidget(VersionLabel);
    contactBox->addSpacing(8);
    contactBox->addWidget(wwwLabel);
    contactBox->addWidget(MailLabel);
    contactBox->addSpacing(8);
    contactBox->addWidget(Label4);
    contactBox->addWidget(Memo);

    auto* counts = new QGridLayout;
    counts->addWidget(Label5, 0, 0);
    counts->addWidget(DoorsCountLabel, 0, 1);
    counts->addWidget(KeysLabel, 1, 0);
    counts->addWidget(KeysCountLabel, 1, 1);
    counts->addWidget(PersonsLabel, 2, 0);
    counts->addWidget(PersonsCountLabel, 2, 1);
    counts->setColumnStretch(2, 1);

    auto* paths = named(new QWidget(this), "PathsPanel");
    auto* pathBox = new QGridLayout(paths);
    pathBox->setContentsMargins(0, 0, 0, 0);
    pathBox->addWidget(Label6, 0, 0, 1, 2);
    pathBox->addWidget(DataDirEd, 1, 0);
    pathBox->addWidget(OpenDataFolderBtn, 1, 1);
    pathBox->addWidget(Label7, 2, 0, 1, 2);
    pathBox->addWidget(PgmDirEd, 3, 0);
    pathBox->addWidget(OpenPgmFolderBtn, 3, 1);
    for (QWidget* panel : {contact, paths}) {
        panel->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(panel, &QWidget::customContextMenuRequested, this,
                [this, panel](const QPoint& at) { PopupMenu1->popup(panel->mapToGlobal(at)); });
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(contact);
    layout->addSpacing(10);
    layout->addLayout(counts);
    layout->addSpacing(10);
    layout->addWidget(paths);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    connect(OpenDataFolderBtn, &QToolButton::clicked, this, &TContactForm::OpenDataFolderBtnClick);
    connect(OpenPgmFolderBtn, &QToolButton::clicked, this, &TContactForm::OpenPgmFolderBtnClick);
    connect(Button1, &QPushButton::clicked, this, [this] { done(1); });
    LngUnit::registerForm(*LngEnv(), this, langGerman);
}

TContactForm::~TContactForm()
{
    LngUnit::unregisterForm(*LngEnv(), this);
}

void TContactForm::fill()
{
    ContentFrameUnit::addGradientImage(this, StandardGradientHeight, GradientTopColour, GradientBottomColour);
    // Built here from translated parts: a later language change must leave them as they are.
    LngUnit::setCaption(LngEnv(), VersionLabel,
                        ContactUnit::getText(5) + QStringLiteral(": ") + UnitMorvek100::ProgramVersion, langFinal);
    LngUnit::setCaption(LngEnv(), KeysLabel, UnitMorvek100::getKeysCaption().text + QLatin1Char(':'), langFinal);
    LngUnit::setCaption(LngEnv(), PersonsLabel, UnitMorvek100::getHoldersCaption().text + QLatin1Char(':'), langFinal);
    const TMiniDB* db = UnitMorvek100::mainDB();
    const auto count = [db](int recordClass) { return QString::number(db ? db->countOfClass(recordClass) : 0); };
    LngUnit::setCaption(LngEnv(), DoorsCountLabel, count(3), langFinal);
    LngUnit::setCaption(LngEnv(), KeysCountLabel, count(4), langFinal);
    LngUnit::setCaption(LngEnv(), PersonsCountLabel, count(5), langFinal);
    DataDirEd->setText(PgmSet().dataFolder);
    PgmDirEd->setText(QCoreApplication::applicationFilePath());
}

void TContactForm::OpenDataFolderBtnClick()
{
    BasicsWinUnit::openFolderInExplorer(BasicsUnit::trimBlanks(DataDirEd->text()));
}

void TContactForm::OpenPgmFolderBtnClick()
{
    BasicsWinUnit::showFileInExplorer(BasicsUnit::trimBlanks(PgmDirEd->text()));
}

void TContactForm::wwwLabelClick()
{
    BasicsWinUnit::openUrlFromControl(wwwLabel, UnitMorvek100::getText(67));
}

void TContactForm::MailLabelClick()
{
    BasicsWinUnit::openUrlFromControl(MailLabel, QStringLiteral("mailto:") + UnitMorvek100::getText(68));
}

void TContactForm::copyMail1Click()
{
    QGuiApplication::clipboard()->setText(UnitMorvek100::getText(68));
}

void TContactForm::copyAddressClick()
{
    QGuiApplication::clipboard()->setText(Memo->toPlainText());
}
