// The persons page: the passport photo, the file linked to the person, the link to a further database, the raw
// record and the printed or exported person list.
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/OpenDocumentUnit.h"
#include "foundation/TableUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PageWidgets.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/PrintSelectUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFrameUnit.h"
#include "shell/PersonServices.h"
#include "shell/PrintServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/ViewServices.h"
#include "store/ListFieldsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using FramePersons2Unit::getText;

namespace {
// These numbers tie the print window to the print routine: printPersons offers them as choices,
// and the routine reads them back from the order.
constexpr int ShownPersonChoice = 0, ListedPersonsChoice = 1;

// What the person list is called for a choice of its print window.
QString personsTitle(int choice)
{
    return UnitMorvek100::getClassCaption(UnitMorvek100::mainDB(), RecordClass::Person, choice == ListedPersonsChoice)
        .text;
}
// Results of the print routine. Done also covers a cancelled or failed print, which has been dealt
// with by then; NotDone means that no database was open or the choice was unknown.
constexpr int Done = 9, NotDone = 10;

// The photo store's state for this login: 0 not asked, 1 open, -1 an open failed (not tried again).
int g_photoStore = 0;

// A label that reports its clicks.
class TClickLabel : public QLabel
{
public:
    TClickLabel(QWidget* parent, std::function<void()> onClick) : QLabel(parent), m_onClick(std::move(onClick)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // An empty std::function would throw when called, so it is tested along with the button.
        // The right button is left to the context menu.
        if (event->button() == Qt::LeftButton && m_onClick)
            m_onClick();
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

// The grey square has the thumbnail's fixed size, so the name row looks the same with and without
// a photo.
QPixmap emptyThumb()
{
    QPixmap p(32, 32);
    p.fill(QColor(0xE0, 0xE0, 0xE0));
    return p;
}

} // namespace

namespace FramePersons2Unit {

// Asks the service only while the state is 0. A missing file leaves it at 0, so a later call with
// create set can still make the file; after a failure even such a call returns false until
// closePhotoStore resets the state.
bool openPhotoStore(bool create)
{
    if (g_photoStore != 0)
        return g_photoStore > 0;
    const int opened = shell::personServices().openPhotoStore(create);
    // A missing file is no failure: it may be made when a photo is added.
    if (opened != 0)
        g_photoStore = opened > 0 ? 1 : -1;
    return opened > 0;
}

QImage loadPhoto(int64_t personId)
{
    if (personId < 1 || !openPhotoStore(false))
        return {};
    QByteArray bytes = shell::personServices().readPhotoEntry(personId);
    if (bytes.isEmpty())
        return {};
    // Plain JPEG entries are taken as they are. Others go through the same call, with the same
    // person id, that AddPhoto1Click applies before writing; the test is then repeated to see
    // whether a picture came out.
    if (!PersonsLogic::isPlainJfif(bytes))
        shell::personServices().scrambleBytes(bytes, personId);
    QImage image;
    if (!PersonsLogic::isPlainJfif(bytes) || !ContentFrameUnit::loadJpegFromBytes(bytes, image))
        return {};
    return image;
}

} // namespace FramePersons2Unit

// Builds the photo and linked file controls into the finished page. MaNameEd, ListingFrame and the
// splitter named PageSplitter must exist by now, as they are moved or looked up here. FileEd and
// FileBtn are made only when EdContent has a form layout, which is why their users test them
// first.
void TFramePersons::setupPhoto()
{
    auto* form = qobject_cast<QFormLayout*>(EdContent->layout());
    PhotoThumb = new TClickLabel(EdContent, [this] { PhotoThumbClick(); });
    PhotoThumb->setObjectName(QStringLiteral("PhotoThumb"));
    PhotoThumb->setFixedSize(32, 32);
    PhotoThumb->setFrameShape(QFrame::Box);
    PhotoThumb->setAlignment(Qt::AlignCenter);
    PhotoThumb->setPixmap(emptyThumb());
    PhotoThumb->setContextMenuPolicy(Qt::CustomContextMenu);
    PhotoThumb->setCursor(Qt::PointingHandCursor);
    // The thumbnail stands beside the name.
    if (form) {
        int row = -1;
        QFormLayout::ItemRole role;
        form->getWidgetPosition(MaNameEd, &row, &role);
        QWidget* label = form->labelForField(MaNameEd);
        // The field and its label are taken out before removeRow, because that call deletes the
        // widgets still in the row. Both then go back in at the same row, the field sharing a box
        // with the thumbnail.
        form->removeWidget(MaNameEd);
        if (label)
            form->removeWidget(label);
        form->removeRow(row);
        auto* box = new QWidget(EdContent);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(MaNameEd, 1);
        h->addWidget(PhotoThumb);
        form->insertRow(row, label, box);

        FileEd = new QLineEdit(EdContent);
        FileEd->setObjectName(QStringLiteral("FileEd"));
        FileEd->setReadOnly(true);
        addShownOnlyFields({FileEd});
        FileBtn = new QToolButton(EdContent);
        FileBtn->setObjectName(QStringLiteral("FileBtn"));
        FileBtn->setText(QStringLiteral("..."));
        auto* fileBox = new QWidget(EdContent);
        auto* fh = new QHBoxLayout(fileBox);
        fh->setContentsMargins(0, 0, 0, 0);
        fh->addWidget(FileEd, 1);
        fh->addWidget(FileBtn);
        // Inserting at rowCount() - 1 puts the file row ahead of the form's last row, which stays
        // at the bottom.
        form->insertRow(form->rowCount() - 1, QStringLiteral("Datei:"), fileBox);
        // insertRow made this label from the text, so it has to be looked up to get its object
        // name.
        if (QWidget* fileLabel = form->labelForField(fileBox))
            fileLabel->setObjectName(QStringLiteral("FileLabel"));
    }

    PhotoPopup = new QMenu(this);
    PhotoPopup->setObjectName(QStringLiteral("PhotoPopup"));
    AddPhoto1 = PageWidgets::makeMenuItem(PhotoPopup, "AddPhoto1", QString::fromUtf8("Foto hinzufügen/ändern ..."));
    CopyPhoto1 = PageWidgets::makeMenuItem(PhotoPopup, "CopyPhoto1", QStringLiteral("Foto kopieren (Zwischenablage)"));
    DelPhoto1 = PageWidgets::makeMenuItem(PhotoPopup, "DelPhoto1", QStringLiteral("Foto entfernen"));
    // The items are enabled anew on each opening, so this holds for a right click as well as for
    // the menu that PhotoThumbClick opens.
    connect(PhotoPopup, &QMenu::aboutToShow, this, [this] { PhotoPopupPopup(); });
    connect(AddPhoto1, &QAction::triggered, this, [this] { AddPhoto1Click(); });
    connect(CopyPhoto1, &QAction::triggered, this, [this] { CopyPhoto1Click(); });
    connect(DelPhoto1, &QAction::triggered, this, [this] { DelPhoto1Click(); });
    connect(PhotoThumb, &QWidget::customContextMenuRequested, this, [this] { PhotoPopup->popup(QCursor::pos()); });

    // The large photo takes the record list's place.
    auto* pageSplitter = findChild<QSplitter*>(QStringLiteral("PageSplitter"));
    auto* stack = new QStackedWidget(this);
    stack->setObjectName(QStringLiteral("ListStack"));
    // The index is read while the list still sits in the splitter. The stack then takes over that
    // slot, and the list becomes one of its two pages.
    const int at = pageSplitter->indexOf(ListingFrame);
    pageSplitter->replaceWidget(at, stack);
    stack->addWidget(ListingFrame);
    PhotoPanel = new QWidget(stack);
    PhotoPanel->setObjectName(QStringLiteral("PhotoPanel"));
    auto* photoLayout = new QVBoxLayout(PhotoPanel);
    Photo = new TClickLabel(PhotoPanel, [this] { PhotoClick(); });
    Photo->setObjectName(QStringLiteral("Photo"));
    Photo->setAlignment(Qt::AlignCenter);
    Photo->setMinimumSize(40, 40);
    // The label must not ask for room according to its pixmap: centerPhoto sizes the pixmap from
    // the panel, and a panel that grew with its picture could not shrink again.
    Photo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    photoLayout->addWidget(Photo);
    stack->addWidget(PhotoPanel);
    stack->setCurrentWidget(ListingFrame);

    FilePopup = new QMenu(this);
    FilePopup->setObjectName(QStringLiteral("FilePopup"));
    CallLinkedFile1 = PageWidgets::makeMenuItem(FilePopup, "CallLinkedFile1", QStringLiteral("Datei aufrufen"));
    ShowLinkedFileFolder1 =
        PageWidgets::makeMenuItem(FilePopup, "ShowLinkedFileFolder1", QStringLiteral("Datei im Ordner anzeigen"));
    ShowLinkedFiles2 =
        PageWidgets::makeMenuItem(FilePopup, "ShowLinkedFiles2", QString::fromUtf8("Verknüpfte Dateien anzeigen ..."));
    LinkFileToPerson1 =
        PageWidgets::makeMenuItem(FilePopup, "LinkFileToPerson1", QString::fromUtf8("Mit Datei verknüpfen ..."));
    connect(FilePopup, &QMenu::aboutToShow, this, [this] { FilePopupPopup(); });
    if (FileBtn)
        connect(FileBtn, &QToolButton::clicked, this, [this] { FilePopup->popup(QCursor::pos()); });
    connect(CallLinkedFile1, &QAction::triggered, this, [this] { CallLinkedFile1Click(); });
    connect(ShowLinkedFileFolder1, &QAction::triggered, this, [this] { ShowLinkedFileFolder1Click(); });
    connect(ShowLinkedFiles2, &QAction::triggered, this, [this] { ShowLinkedFiles2Click(); });
    connect(LinkFileToPerson1, &QAction::triggered, this, [this] { LinkFileToPerson1Click(); });
}

// ---------------------------------------------------------------- photo

bool TFramePersons::showPhoto(bool large)
{
    // Reads the current person's photo from the store each time and keeps it in m_photo for
    // centerPhoto. Without a photo, the thumbnail turns grey and the list comes back, even if the
    // large view was open for the person before.
    m_photo = FramePersons2Unit::loadPhoto(currentId());
    if (m_photo.isNull()) {
        hidePhoto(true);
        return false;
    }
    // A passport photo is taller than wide: it keeps its proportions in the square box, centred.
    PhotoThumb->setPixmap(QPixmap::fromImage(
        m_photo.scaled(PhotoThumb->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    if (large) {
        // The stack is reached as the panel's parent, since adding a page to a stack makes the
        // stack its parent. The panel becomes the current page before centerPhoto measures it.
        if (auto* stack = qobject_cast<QStackedWidget*>(PhotoPanel->parentWidget()))
            stack->setCurrentWidget(PhotoPanel);
        centerPhoto();
    }
    return true;
}

void TFramePersons::hidePhoto(bool resetThumbnail)
{
    // Closing just the large view keeps the thumbnail; it is reset when the photo is missing or
    // about to be deleted.
    if (resetThumbnail)
        PhotoThumb->setPixmap(emptyThumb());
    if (auto* stack = qobject_cast<QStackedWidget*>(PhotoPanel->parentWidget()))
        stack->setCurrentWidget(ListingFrame);
}

void TFramePersons::centerPhoto()
{
    if (m_photo.isNull())
        return;
    // Leaves 20 pixels free in each direction. In a panel of 320 x 420 the area is 300 x 400, so a
    // 600 x 500 photo gets min(1.0, 0.5, 0.8) and is shown at 300 x 250.
    const QSize area = PhotoPanel->size() - QSize(20, 20);
    const double scale =
        std::min({1.0, double(area.width()) / m_photo.width(), double(area.height()) / m_photo.height()});
    // A panel smaller than the margin gives a negative scale; the lower bound of 1 still yields a
    // valid size.
    const QSize shown(std::max(1, int(m_photo.width() * scale)), std::max(1, int(m_photo.height() * scale)));
    // The size already carries the proportions, so the ratio can be ignored. Scaling starts from
    // m_photo and not from the label's pixmap, so repeated calls lose no sharpness.
    Photo->setPixmap(QPixmap::fromImage(m_photo.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void TFramePersons::closePhotoStore()
{
    shell::personServices().closePhotoStore();
    // Back to "not asked": the next use opens the store again, also after an earlier failure.
    g_photoStore = 0;
}

void TFramePersons::PhotoThumbClick()
{
    // A hidden list means the large photo has its place, so a click on the thumbnail toggles
    // between the two. When there is no photo to show, the click opens the menu instead, where one
    // can be added.
    if (!ListingFrame->isVisible()) {
        hidePhoto(false);
        return;
    }
    if (!showPhoto(true))
        PhotoPopup->popup(QCursor::pos());
}

void TFramePersons::PhotoClick()
{
    hidePhoto(false);
}

void TFramePersons::PhotoPopupPopup()
{
    const bool person = currentId() != 0;
    // A photo is set or removed under the right to edit persons; copying it asks nothing.
    const bool edits = FrameMotherUnit::offersRight(UserCanEditPersons, 0);
    AddPhoto1->setEnabled(person && edits);
    // Opened without create, so looking at the menu does not make a photo file. Any entry with
    // bytes counts as stored here; whether it can be decoded shows when it is loaded.
    const bool stored = person && FramePersons2Unit::openPhotoStore(false) &&
                        !shell::personServices().readPhotoEntry(currentId()).isEmpty();
    CopyPhoto1->setEnabled(stored);
    DelPhoto1->setEnabled(stored && edits);
}

void TFramePersons::AddPhoto1Click()
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditPersons))
        return;
    // The id is kept from here on. The file dialog and the message pumping below let other events
    // run, and the photo has to be scrambled and written under one and the same id.
    const int64_t person = currentId();
    if (person == 0) {
        // Without a record the click is silent while browsing; in the other edit states a message
        // tells why nothing happens.
        if (editState() != TFrameMotherState::Browse)
            MsgDlgUnit::showInfo(getText(20));
        return;
    }
    if (!FramePersons2Unit::openPhotoStore(true)) {
        MsgDlgUnit::showError(getText(21));
        return;
    }
    // Shows the present photo beside the file dialog. It stays in view when the dialog is
    // cancelled.
    showPhoto(true);
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Open;
    request.title = getText(14);
    request.filter = UnitMorvek100Win::makeImageFileFilter(QString(), QString());
    if (!platform::dialogs().runFileDialog(request))
        return;
    platform::processMessagesGuarded();
    const QImage picture(request.fileName);
    if (picture.isNull()) {
        MsgDlgUnit::showError(UnitMorvek100::getText(104));
        return;
    }
    const QImage stored = PersonsLogic::photoForStore(picture);
    platform::processMessagesGuarded();
    QByteArray jpeg = PersonsLogic::photoJpeg(stored);
    if (jpeg.isEmpty())
        return;
    // Scrambling changes the bytes in place, so it comes last before writing, after the picture
    // has been shrunk and encoded. An empty encoding ends above, and the old entry stays.
    shell::personServices().scrambleBytes(jpeg, person);
    if (!shell::personServices().writePhotoEntry(person, jpeg)) {
        MsgDlgUnit::showError(getText(21));
        return;
    }
    // Reads the entry back from the store, so what appears is the photo as it was saved, not the
    // file that was picked.
    showPhoto(true);
}

void TFramePersons::CopyPhoto1Click()
{
    // Loaded from the store and not taken from m_photo or the thumbnail, so the clipboard gets the
    // current person's photo in its stored size.
    const QImage photo = FramePersons2Unit::loadPhoto(currentId());
    if (!photo.isNull())
        QGuiApplication::clipboard()->setImage(photo.convertToFormat(QImage::Format_RGB888));
}

void TFramePersons::DelPhoto1Click()
{
    // The store is opened without create: where no file exists there is nothing to delete, and the
    // question is not asked.
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditPersons) || currentId() == 0 ||
        !FramePersons2Unit::openPhotoStore(false))
        return;
    if (MsgDlgUnit::askYesCancel(getText(23)) != platform::drYes)
        return;
    hidePhoto(true);
    shell::personServices().deletePhotoEntry(currentId());
}

// ---------------------------------------------------------------- linked file

void TFramePersons::showLinkedFilesInfo()
{
    if (!FileEd)
        return;
    const QString path = currentId() != 0 ? shell::personServices().directFilePath(currentId()) : QString();
    // The tooltip holds the full path and doubles as the state that FilePopupPopup and
    // openLinkedFile read; the field itself shows the file name alone. This has to run after a
    // change of person, or the menu would still act on the previous person's file. Without a
    // person both are cleared.
    FileEd->setToolTip(path);
    FileEd->setText(path.isEmpty() ? QString() : QFileInfo(path).fileName());
}

void TFramePersons::FilePopupPopup()
{
    const bool path = FileEd && !FileEd->toolTip().isEmpty();
    CallLinkedFile1->setEnabled(path);
    ShowLinkedFileFolder1->setEnabled(path);
    ShowLinkedFiles2->setEnabled(currentId() != 0);
    // A file joins the person only for who may change him: the link asks that right.
    LinkFileToPerson1->setEnabled(currentId() != 0 && UserAuthUnit::CurrentUserAuth().offersToChange(currentId()));
}

void TFramePersons::openLinkedFile(bool inFolder)
{
    const QString path = FileEd ? FileEd->toolTip() : QString();
    if (path.isEmpty())
        return;
    // Both menu commands share this path. If the file is gone, either one reports it and then
    // opens the folder that held it, provided that folder still exists.
    if (FileCtrl2::fileExists(path, true)) {
        if (inFolder)
            BasicsWinUnit::showFileInExplorer(path);
        else
            OpenDocumentUnit::openDocument(path, platform::TDocumentOrigin::Linked);
        return;
    }
    MsgDlgUnit::showFileNotFound(path);
    // The file's absence is told; a folder gone with it is not told a second time.
    if (const QString folder = QFileInfo(path).absolutePath(); QFileInfo(folder).isDir())
        BasicsWinUnit::openFolderInExplorer(folder);
}

void TFramePersons::CallLinkedFile1Click()
{
    openLinkedFile(false);
}

void TFramePersons::ShowLinkedFileFolder1Click()
{
    openLinkedFile(true);
}

void TFramePersons::LinkFileToPerson1Click()
{
    if (currentId() == 0) {
        MsgDlgUnit::showInfo(LngUnit::lngTextById(187));
        return;
    }
    if (!FrameMotherUnit::canRunMenuCommand())
        return;
    shell::viewServices().linkFileToRecord(currentId(), QString(), QString(), true);
    // Linking may have changed the person's direct file, so the field and the path in its tooltip
    // are read again.
    showLinkedFilesInfo();
}

void TFramePersons::ShowLinkedFiles2Click()
{
    if (currentId() == 0) {
        MsgDlgUnit::showInfo(LngUnit::lngTextById(187));
        return;
    }
    if (!FrameMotherUnit::canRunMenuCommand())
        return;
    shell::personServices().showLinkedFiles(currentId(), QString());
    // Links may change while the linked files are shown, so the path is refreshed here too.
    showLinkedFilesInfo();
}

void TFramePersons::linkToExtraDatabase()
{
    if (currentId() != 0)
        shell::viewServices().linkToExtraDatabase(currentId());
}

void TFramePersons::copyRawRecord()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    QByteArray text;
    // The clipboard is overwritten only once the record text has been read; otherwise its content
    // stays.
    if (db && currentId() != 0 && db->getRecordText(currentId(), true, text))
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
}

// ---------------------------------------------------------------- person list

bool TFramePersons::printPersons(bool asExport)
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanPrint))
        return false;
    if (!UnitMorvek100::mainDB()) {
        MsgDlgUnit::showError(UnitMorvek100::getText(152));
        return false;
    }
    auto order = std::make_shared<TPrintOrder>();
    order->dsKind = RecordClass::Person;
    order->transferMode = tmList;
    // Serves twice: printPersons calls it after the window closes, and the order carries it as its
    // print routine. It captures the page, which must therefore outlive the order, and it fetches
    // the database afresh instead of relying on the check above.
    const auto run = [this](TPrintOrder& o) {
        TMiniDB* db = UnitMorvek100::mainDB();
        if (!db || (o.choice != ShownPersonChoice && o.choice != ListedPersonsChoice))
            return NotDone;
        o.documentName = FileCtrl2::proposedOutputName({personsTitle(o.choice)});
        // Remembered so that the next print window opens with this template selected.
        lastPersonsTemplate = o.templateSolution.ds.id;
        TTableCols* columns = ListFieldsUnit::personListColumns();
        // With no visible column there is nothing to print. This ends quietly and still counts as
        // Done.
        if (!columns || columns->visibleCount() < 1)
            return Done;
        TDsInfoList list;
        list.recordClass = RecordClass::Person;
        if (o.choice == ShownPersonChoice) {
            list.addIds({currentId()});
        } else {
            const std::unique_ptr<TItemList> listed = getListedIds();
            list.addIds(QList<int64_t>(listed->ids().begin(), listed->ids().end()));
        }
        o.getSampler()->title = UnitMorvek100::HolderTerm.text;
        bool cancelled = false;
        const bool printed = PrintSelectUnit::runWithProgress(
            o, [&] { return MorvekDatasetInfoUnit::printRecords(&list, columns, &o, true); }, &cancelled);
        // A cancelled print also comes back as not printed, so the flag is needed to keep the
        // error message away from users who stopped it themselves.
        if (!printed && !cancelled)
            UnitMorvek100Win::showPrintErrorMessage();
        return Done;
    };
    // The routine receives the order as an argument. Capturing the shared pointer instead would
    // make the order hold itself and never be freed.
    order->printRoutine = [run](TPrintOrder& o) { run(o); };
    order->documentTitle = personsTitle;
    std::unique_ptr<shell::PrintSelection> selection = shell::printServices().openPrintSelect(window(), *order, false);
    if (!selection)
        return false;
    selection->clearChoices();
    // Offered only while a person is shown, because this choice prints the current id, which would
    // otherwise be 0.
    selection->addChoice(getText(7), ShownPersonChoice, currentId() != 0, true, false);
    selection->addChoice(getText(8), ListedPersonsChoice, true, true, true);
    if (TTableCols* columns = ListFieldsUnit::personListColumns())
        selection->setFieldList(*columns);
    // An export runs through the same window and routine as a print; it differs just in having the
    // spreadsheet option ticked beforehand.
    if (asExport)
        selection->setSpreadsheetChecked(true);
    selection->fillTemplateCombo(lastPersonsTemplate);
    // Any result but 1 ends here, before the routine is run and before the output is offered.
    if (selection->showWindow() != 1)
        return false;
    if (run(*order) != Done) {
        MsgDlgUnit::showError(QStringLiteral("Err #58b"));
        return false;
    }
    shell::printServices().showAfterOutput(*order, window());
    return true;
}
