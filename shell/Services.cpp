/*
 * Supplies the default behaviour of the shell's services and the accessors through which callers
 * reach them. Each accessor asks the slot of its interface, which hands out the installed
 * implementation or, with none installed, a plain object of the interface class itself. An
 * implementation derives from that same class, so whatever it does not override still behaves as
 * written here. Most defaults ignore their arguments and answer with false, 0 or null; a few show
 * a message, search text or reach a page of the main window. The slots are shared by the whole
 * program and switched without a lock.
 */
#include "foundation/ErrorUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/ImportServices.h"
#include "shell/InstallServices.h"
#include "shell/PageServices.h"
#include "shell/PersonServices.h"
#include "shell/PrintServices.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/ViewServices.h"
#include "store/HolderUnit.h"
#include "store/TransferUnit.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace shell {

namespace {

// An empty page standing in for a record page that is not built into the program.
class PlaceholderPage : public QWidget, public RecordPage
{
public:
    // The parent given to QWidget owns the page, so deleting the parent deletes it too.
    PlaceholderPage(int index, QWidget* parent) : QWidget(parent)
    {
        // The order must follow PageIndex, since the tab position is the subscript: pgKeys = 5
        // picks "Schlüssel". A new page needs its caption at the same position.
        static const char* const captions[PageCount] = {"Anmeldung", "Gebäude",  "Türen",       "Zylinder", "Gruppen",
                                                        "Schlüssel", "Schränke", "Mitarbeiter", "Übergabe", "Fristen",
                                                        "Protokoll", "Benutzer", "Hilfe"};
        setObjectName(QStringLiteral("PlaceholderPage%1").arg(index));
        auto* layout = new QVBoxLayout(this);
        // An index outside 0 to PageCount - 1 gets an empty label instead of a read past the
        // array. The captions hold umlauts, hence fromUtf8.
        auto* label = new QLabel(index >= 0 && index < PageCount ? QString::fromUtf8(captions[index]) : QString());
        label->setObjectName(QStringLiteral("PageCaptionLabel"));
        label->setAlignment(Qt::AlignCenter);
        QFont font = label->font();
        font.setPointSize(font.pointSize() * 2);
        label->setFont(font);
        // The label was made without a parent; adding it to the page's layout makes it a child,
        // freed with the page.
        layout->addWidget(label);
    }
    QWidget* widget() override { return this; }
};

// The messages of the installation defaults are written in English in the code and pass through
// here before display.
QString fromEnglish(const QString& text)
{
    return LngEnv()->translateText(text, langEnglish).text;
}

// One installed implementation of an interface, else its placeholder.
template <typename T> struct Slot
{
    // Held by value, so T must be default-constructible and may have no pure virtual method. It
    // exists even while an implementation is installed.
    T placeholder;
    // Not owned: whoever installs an object must keep it alive until another one or nullptr is
    // set.
    T* installed = nullptr;
    // Decided anew on each call, so a reference kept from before a set() still points to the
    // earlier object.
    T& get() { return installed ? *installed : placeholder; }
    void set(T* services) { installed = services; }
};

// The one slot of each kind of services.
template <typename T> Slot<T>& slotOf()
{
    // Each T gets its own static, built on the first call. That lets a setter run before any
    // getter, whatever the start-up order of other source files.
    static Slot<T> slot;
    return slot;
}

} // namespace

// ---------------------------------------------------------------- pages

void SimpleTextMatcher::setSearchText(const QString& text, bool flag)
{
    Q_UNUSED(flag);
    // Replaces the earlier terms. Runs of blanks give no empty terms: "  anna   12 " becomes
    // "anna" and "12", and a blank text leaves no terms at all. Quotes and "^" stay ordinary
    // characters here.
    m_terms = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool SimpleTextMatcher::isMatch(const QString& text) const
{
    // Terms match anywhere and in any order: "tür 12" finds "12 Haupttür", but not "Haupttür 3",
    // where "12" is absent. Without terms the loop is skipped and every text matches.
    for (const QString& term : m_terms)
        if (!text.contains(term, Qt::CaseInsensitive))
            return false;
    return true;
}

RecordPage* PageServices::createPage(int index, QWidget* parent)
{
    return new PlaceholderPage(index, parent);
}

std::unique_ptr<TextMatcher> PageServices::newTextMatcher()
{
    // A fresh matcher has no terms and accepts every text until setSearchText is called.
    return std::make_unique<SimpleTextMatcher>();
}

void PageServices::showInfoWindow(QWidget* form, const QString& text)
{
    Q_UNUSED(form);
    MsgDlgUnit::showInfo(text);
}

PageServices& pageServices()
{
    return slotOf<PageServices>().get();
}
void setPageServices(PageServices* services)
{
    slotOf<PageServices>().set(services);
}

void PersonServices::clearHistoryList()
{
    // The cast gives null when the page there is a placeholder, which is a RecordPage but no
    // HistoryPage; the call then does nothing.
    if (auto* history = dynamic_cast<HistoryPage*>(UnitMorvek100Win::getFrameOfPage(pgHistory)))
        history->clearGrid();
}

void PersonServices::refreshHolderChoice()
{
    // As with the history list, a placeholder on the transfer tab fails the cast and is passed
    // over.
    if (auto* transfer = dynamic_cast<TransferPage*>(UnitMorvek100Win::getFrameOfPage(pgTransfer)))
        transfer->refreshPersonsCombo();
}

PersonServices& personServices()
{
    return slotOf<PersonServices>().get();
}
void setPersonServices(PersonServices* services)
{
    slotOf<PersonServices>().set(services);
}

// ---------------------------------------------------------------- printing

std::unique_ptr<PrintSelection> PrintServices::openPrintSelect(QWidget* parent, TPrintOrder& order, bool allowSignature)
{
    Q_UNUSED(parent);
    Q_UNUSED(order);
    Q_UNUSED(allowSignature);
    // Null tells the caller that there is no window, so the result must be tested before use.
    return nullptr;
}

int PrintServices::runHtmlOrder(const QString& html, TPrintOrder& order)
{
    Q_UNUSED(html);
    Q_UNUSED(order);
    return rNotStarted;
}

void PrintServices::signOrOpenOutput(TPrintOrder& order)
{
    Q_UNUSED(order);
}

void PrintServices::showAfterOutput(TPrintOrder& order, QWidget* parent)
{
    Q_UNUSED(order);
    Q_UNUSED(parent);
}

QList<PrintTemplateEntry> PrintServices::listPrintTemplates(int dataSetKind, int transferType)
{
    Q_UNUSED(dataSetKind);
    Q_UNUSED(transferType);
    // The list is not left empty: its one entry carries id 0, which stands for no template. The
    // text is looked up on each call.
    return {{LngUnit::lngTextById(214), 0}};
}

void PrintServices::printSingleReceipt(std::unique_ptr<TOwnerInfo> possession,
                                       std::unique_ptr<TDoneTransfersList> transfers)
{
    // Both objects were handed over by value, so they are freed although nothing is printed; the
    // caller no longer has them.
    Q_UNUSED(possession);
    Q_UNUSED(transfers);
}

void PrintServices::printHandoverProtocol(int64_t personId, std::unique_ptr<TDoneTransfersList> transfers,
                                          bool holdingsOverview)
{
    Q_UNUSED(personId);
    Q_UNUSED(transfers);
    Q_UNUSED(holdingsOverview);
}

void PrintServices::showLendPrintFields(QWidget* parent)
{
    Q_UNUSED(parent);
}

PrintServices& printServices()
{
    return slotOf<PrintServices>().get();
}
void setPrintServices(PrintServices* services)
{
    slotOf<PrintServices>().set(services);
}

// ---------------------------------------------------------------- tools

bool ToolServices::editTerms(QWidget* form, int recordClass)
{
    Q_UNUSED(form);
    Q_UNUSED(recordClass);
    return false;
}

int64_t ToolServices::showBarcodeWindow(int64_t recordId)
{
    Q_UNUSED(recordId);
    return 0;
}

bool ToolServices::rememberRecord(int64_t id, bool show)
{
    Q_UNUSED(id);
    Q_UNUSED(show);
    return false;
}

bool ToolServices::rememberPossession(const TOwnerInfo& possession, bool show)
{
    Q_UNUSED(possession);
    Q_UNUSED(show);
    return false;
}

void ToolServices::showSettings(QWidget* parent, int page)
{
    Q_UNUSED(parent);
    Q_UNUSED(page);
}

ToolServices& toolServices()
{
    return slotOf<ToolServices>().get();
}
void setToolServices(ToolServices* services)
{
    slotOf<ToolServices>().set(services);
}

// ---------------------------------------------------------------- views

int ViewServices::showFindWindow(SearchHit& hit)
{
    // Clears what an earlier search may have left in the caller's variable, so no old hit can be
    // taken for a new one.
    hit = SearchHit();
    return 0;
}

bool ViewServices::showKeysAndHolders(QWidget* form, KeyHolderChoice& choice)
{
    Q_UNUSED(form);
    // Reset for the same reason as the hit of showFindWindow.
    choice = KeyHolderChoice();
    return false;
}

void ViewServices::showFloorplan(QWidget* floorPlanFrame)
{
    Q_UNUSED(floorPlanFrame);
}

QWidget* ViewServices::newFloorPlanFrame(QWidget* parent, std::function<void()> onClose,
                                         std::function<void()> onFullScreen)
{
    Q_UNUSED(parent);
    Q_UNUSED(onClose);
    Q_UNUSED(onFullScreen);
    // The callbacks are dropped here, so neither of them will run, and the caller has to cope
    // without a frame.
    return nullptr;
}

void ViewServices::openFloorPlan(QWidget* floorPlanFrame, int64_t building, const QString& floor, int64_t doorId)
{
    Q_UNUSED(floorPlanFrame);
    Q_UNUSED(building);
    Q_UNUSED(floor);
    Q_UNUSED(doorId);
}

void ViewServices::resetFloorPlan(QWidget* floorPlanFrame)
{
    Q_UNUSED(floorPlanFrame);
}

void ViewServices::showLinkedFiles(QWidget* parent, int64_t recordId, const QString& caption)
{
    Q_UNUSED(parent);
    Q_UNUSED(recordId);
    Q_UNUSED(caption);
}

int64_t ViewServices::linkFileToRecord(int64_t recordId, const QString& dateText, const QString& remark,
                                       bool linkDirect)
{
    Q_UNUSED(recordId);
    Q_UNUSED(dateText);
    Q_UNUSED(remark);
    Q_UNUSED(linkDirect);
    return 0;
}

void ViewServices::linkToExtraDatabase(int64_t recordId)
{
    Q_UNUSED(recordId);
}

ViewServices& viewServices()
{
    return slotOf<ViewServices>().get();
}
void setViewServices(ViewServices* services)
{
    slotOf<ViewServices>().set(services);
}

// ---------------------------------------------------------------- import

bool ImportServices::readSpreadsheetLines(const QString& fileName, QStringList& lines)
{
    Q_UNUSED(fileName);
    Q_UNUSED(lines);
    // The list is left as it came in, so only the result tells that nothing was read.
    return false;
}

bool ImportServices::exportGridToFile(const TGridRowSource& grid, int firstCol, int firstRow, const QString& fileName,
                                      int format)
{
    Q_UNUSED(grid);
    Q_UNUSED(firstCol);
    Q_UNUSED(firstRow);
    Q_UNUSED(fileName);
    Q_UNUSED(format);
    return false;
}

bool ImportServices::runImport(int kind)
{
    Q_UNUSED(kind);
    return false;
}

void ImportServices::runAutoImport(const QString& profileName, bool flag)
{
    Q_UNUSED(profileName);
    Q_UNUSED(flag);
}

ImportServices& importServices()
{
    return slotOf<ImportServices>().get();
}
void setImportServices(ImportServices* services)
{
    slotOf<ImportServices>().set(services);
}

// ---------------------------------------------------------------- installation

bool InstallServices::makeSetup()
{
    // The user is told here, before false goes back to the caller.
    MsgDlgUnit::showError(fromEnglish(QStringLiteral("Building a setup file is not available in this program.")));
    return false;
}

void InstallServices::uninstall()
{
    MsgDlgUnit::showError(fromEnglish(QStringLiteral("Uninstalling is not available in this program.")));
}

bool InstallServices::installFromOrder(const QString& order, QString& errorText, bool& startedProgram)
{
    Q_UNUSED(order);
    // Both output values are set even on failure, so the caller can read them. Unlike makeSetup
    // and uninstall, this opens no window and leaves showing the text to the caller.
    startedProgram = false;
    errorText = fromEnglish(QStringLiteral("Installing is not available in this program."));
    return false;
}

InstallServices& installServices()
{
    return slotOf<InstallServices>().get();
}
void setInstallServices(InstallServices* services)
{
    slotOf<InstallServices>().set(services);
}

} // namespace shell
