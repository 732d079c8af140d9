/*
 * Turns a print order's template into a finished document, as a PDF from HTML or through a Word
 * program, and afterwards signs or opens it. resolveTemplate settles which template applies,
 * outputDocument picks the path by it, and both paths take their values from the order's
 * TValuesSampler. The HTML path rewrites old marks between # signs to tags and then fills the tags
 * in one pass; the Word path replaces the same marks in a temporary copy. One placeholder table
 * serves both. On the order, outputNotWritten marks a document that could not be written.
 */
#include "printing/OutputQuittungUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/OpenDocumentUnit.h"
#include "foundation/PgmSetUnit.h"
#include "foundation/TableUnit.h"
#include "foundation/WideSLUnit.h"
#include "foundation/XmlPrescan.h"
#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/Dialogs.h"
#include "platform/ExclusiveFile.h"
#include "printing/DocumentSeams.h"
#include "printing/PrintOrderUnit.h"
#include "printing/PrintSelectUnit.h"
#include "printing/renderer/RenderOrderUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <unistd.h>
#include <utility>

namespace {

constexpr int WordCannotStartText = 208;

// One placeholder: its one or two spellings between # signs, and the name the TValuesSampler is
// asked for. altAlias is null where there is a single spelling.
struct PlaceholderRow
{
    const char* altAlias;
    const char* alias;
    const char* name;
};

// The size has to follow the rows: more than 32 do not compile, while fewer would leave entries of
// null pointers. findAlias takes the first match, so a repeated alias would reach its first row
// alone.
constexpr std::array<PlaceholderRow, 32> PlaceholderRows = {{
    {"Anlage", "System", "item.keysystem"},
    {nullptr, "Area", "item.area"},
    {nullptr, "ActionVerb", "handover.actionverb"},
    {"Bemerkung1", "Notes1", "item.remark"},
    {"Bemerkung2", "Notes2", "handover.remark"},
    {nullptr, "Cabinet", "depot.name"},
    {nullptr, "Cylinder", "item.lock"},
    {"Datum", "Date", "handover.date"},
    {nullptr, "Today", "now.date"},
    {nullptr, "Deadline", "handover.returndeadline"},
    {nullptr, "Door", "item.door"},
    {nullptr, "Doors", "doors"},
    {"Subscriber", "general:Licensee", "doc.licensee"},
    {nullptr, "Hook", "handover.hook"},
    {nullptr, "Building", "item.house"},
    {"Label", "Identification", "item.copyid"},
    {"List", "KeyTable", "list"},
    {"Schluessel", "Key", "item.name"},
    {nullptr, "KeyCount", "handover.quantity"},
    {nullptr, "KeyType", "item.level"},
    {nullptr, "LockNumber", "item.lockid"},
    {"Person:Name", "Person", "person.name"},
    {"Person:Dept", "PersonDept", "person.dept"},
    {nullptr, "PersonNumber", "person.number"},
    {nullptr, "PersonAddress", "person.address"},
    {nullptr, "PersonPhone", "person.phone"},
    {nullptr, "PersonEmail", "person.email"},
    {nullptr, "PersonNotes", "person.remark"},
    {nullptr, "PersonBuilding", "person.house"},
    {nullptr, "PersonCompany", "person.company"},
    {nullptr, "SeqNumber", "doc.documentnumber"},
    {nullptr, "User", "handover.user"},
}};

// The built-in template's name for a transfer mode; '' for modes without one.
QString builtinTemplateName(int32_t mode)
{
    switch (mode) {
    case tmIssue:
        return QStringLiteral("IssueKey");
    case tmReturn:
        return QStringLiteral("ReturnKey");
    case tmDamaged:
    case tmLost:
        return QStringLiteral("Lost");
    case tmReturnOverview:
        return QStringLiteral("ReturnOverview");
    case tmIssueOverview:
        return QStringLiteral("HandoverOverview");
    case tmList:
        return QStringLiteral("List");
    default:
        return {};
    }
}

// For de, IssueKey and HTML this gives System/Languages/de/Templates/IssueKey.html behind the base
// folder, which has to end with a separator because none is added.
QString builtinTemplatePath(const QString& code, const QString& name, bool word)
{
    return PgmSet().baseFolder + QStringLiteral("System/Languages/") + code + QStringLiteral("/Templates/") + name +
           (word ? QStringLiteral(".docx") : QStringLiteral(".html"));
}

} // namespace

// Takes the text with or without a # at either end, so "#Key#" and "Key" both lead to the tag of
// item.name. The comparison is case exact.
bool TPlaceholderList::findAlias(const QString& text, QString& tag) const
{
    if (text.size() < 3 || text.size() > 30)
        return false;
    QString core = text;
    if (core.startsWith(QLatin1Char('#')))
        core.remove(0, 1);
    if (core.endsWith(QLatin1Char('#')))
        core.chop(1);
    // Checked again once the signs are off: "#Ke#" has four characters but leaves two. With at
    // least three left, an empty altAlias cannot match either.
    if (core.size() < 3)
        return false;
    for (int32_t i = 0; i < count(); ++i) {
        const TPlaceholder* p = at(i);
        if (p && (p->altAlias == core || p->alias == core)) {
            tag = QStringLiteral("<!") + p->name + QStringLiteral("/>");
            return true;
        }
    }
    return false;
}

namespace OutputQuittungUnit {

// Built on the first call and kept until the program ends, so the reference stays valid for its
// callers.
const TPlaceholderList& getPlaceholderList()
{
    static const TPlaceholderList* list = [] {
        auto* l = new TPlaceholderList;
        for (const PlaceholderRow& row : PlaceholderRows) {
            auto* p = new TPlaceholder;
            p->altAlias = row.altAlias ? QString::fromLatin1(row.altAlias) : QString();
            p->alias = QString::fromLatin1(row.alias);
            p->name = QString::fromLatin1(row.name);
            l->add(p);
        }
        return l;
    }();
    return *list;
}

// Rewrites the text in place and looks for # outside tags alone, so one in an attribute, such as a
// colour or a link target, is left as it is. collected holds the text since the last #. Tags
// inside an alias are not collected: "#Key#" with its y in bold is still found, and the
// replacement swallows the tags between the signs.
bool convertOldPlaceholders(QString& text)
{
    const TPlaceholderList& list = getPlaceholderList();
    bool replaced = false;
    bool inTag = false;
    bool inQuotes = false;
    qsizetype opening = -1;
    QString collected;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r'))
            continue;
        if (c == QLatin1Char('"')) {
            if (inTag)
                inQuotes = !inQuotes;
            continue;
        }
        if (c == QLatin1Char('<') && !inTag) {
            inTag = true;
            continue;
        }
        if (c == QLatin1Char('>') && inTag && !inQuotes) {
            inTag = false;
            continue;
        }
        if (inTag)
            continue;
        if (c == QLatin1Char('#')) {
            QString tag;
            if (opening >= 0 && list.findAlias(collected, tag)) {
                // i must land on the end of the inserted tag, or the scan would go on in the
                // middle of it. With the opening at 5, "#Key#" ends at 9; the tag of item.name has
                // 13 characters, so i becomes 17 and the loop continues at 18.
                text.replace(opening, i - opening + 1, tag);
                i = opening + tag.size() - 1;
                opening = -1;
                replaced = true;
            } else {
                // A sign that closes nothing may open the next alias: in "#1 #Key#" the second one
                // fails with "1 " and starts anew, and the third then finds Key.
                opening = i;
            }
            collected.clear();
            continue;
        }
        collected += c;
    }
    return replaced;
}

QString templateLanguageCode()
{
    const uint8_t lang = LngUnit::getCurrentLangId();
    if (lang == langGerman)
        return QStringLiteral("de");
    if (lang == langEnglish || lang == 161)
        return QStringLiteral("en");
    // The desktop's language decides for languages without templates of their own.
    return LngUnit::userLanguage().primary == langGerman ? QStringLiteral("de") : QStringLiteral("en");
}

// With mustExist, a template missing in the user's language is sought in English, and an empty
// path means there is none. Without it the path is returned unchecked, as resolveTemplate wants it
// for Word files.
void getTemplateFileName(QString& path, uint8_t /*dsKind*/, int32_t mode, bool word, bool mustExist)
{
    path.clear();
    const QString name = builtinTemplateName(mode);
    if (name.isEmpty())
        return;
    path = builtinTemplatePath(templateLanguageCode(), name, word);
    if (!mustExist || QFileInfo(path).isFile())
        return;
    path = builtinTemplatePath(QStringLiteral("en"), name, word);
    if (!QFileInfo(path).isFile())
        path.clear();
}

bool isBuiltinTemplateFile(const QString& path)
{
    // Canonical paths resolve links and dots, so different spellings of one file compare equal; a
    // file that does not exist gives an empty path and so false.
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString folder = QDir(PgmSet().baseFolder + QStringLiteral("System/Languages")).canonicalPath();
    // The slash behind the folder keeps a neighbour such as LanguagesOld from matching by its
    // beginning.
    return !file.isEmpty() && !folder.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
}

// A file that cannot be read ends like a missing one, in an empty text. The list alone has a
// template made in code; for other modes the text stays empty, which resolveTemplate reports as
// tsNoTemplate.
void loadTemplateText(QString& text, uint8_t dsKind, int32_t mode)
{
    text.clear();
    QString path;
    getTemplateFileName(path, dsKind, mode, false, true);
    QByteArray bytes;
    if (!path.isEmpty() && FileCtrl2::readFileBytes(path, bytes) == rOk)
        WideSLUnit::decodeTextAuto(text, bytes);
    if (text.isEmpty() && mode == tmList)
        makeDefaultListTemplate(text);
}

// The placeholders are written in tag form already, so fillTemplate can fill this page like one
// from a file.
void makeDefaultListTemplate(QString& text)
{
    const QString crlf = QStringLiteral("\r\n");
    text = QStringLiteral("<!DOCTYPE html>") + crlf + QStringLiteral("<html>") + crlf + QStringLiteral("<head>") +
           crlf + QStringLiteral("<meta charset=\"utf-8\" />") + crlf +
           QStringLiteral("<title><!doc.title /></title>") + crlf + QStringLiteral("<style type=\"text/css\">") + crlf +
           PrintOrderUnit::defaultStyleSheet() + QStringLiteral("</style>") + crlf + QStringLiteral("</head>") + crlf +
           QStringLiteral("<body>") + crlf + QStringLiteral("<!list class=\"ListStyle\" />") + crlf +
           QStringLiteral("</body>") + crlf + QStringLiteral("</html>") + crlf;
}

// Collects pairs as name=value: class="ListStyle" gives class=ListStyle. Names are put in lower
// case, values stay as written, and pairs with an empty value are dropped. Each value needs its
// double quotes, since the next quoted text is taken as the value of the pending name.
std::optional<QStringList> parseTagAttributes(const QString& tagText, qsizetype start)
{
    QStringList attributes;
    QString pending;
    bool namePending = false;
    QString word;
    for (qsizetype i = std::max<qsizetype>(start, 0); i < tagText.size(); ++i) {
        const QChar c = tagText.at(i);
        if (c == QLatin1Char('"')) {
            const qsizetype end = tagText.indexOf(QLatin1Char('"'), i + 1);
            // Without a closing quote the value runs to the end of the tag, and the loop stops
            // there.
            const QString value = tagText.mid(i + 1, end < 0 ? -1 : end - i - 1);
            if (namePending && !pending.isEmpty() && !value.isEmpty())
                attributes.append(pending + QLatin1Char('=') + value);
            namePending = false;
            word.clear();
            if (end < 0)
                break;
            i = end;
        } else if (c == QLatin1Char('=')) {
            if (!namePending) {
                const QString trimmed = BasicsUnit::trimBlanks(word);
                // The last word before the equals sign is the name, so a lone word in front of it
                // is ignored.
                pending = trimmed.mid(trimmed.lastIndexOf(QLatin1Char(' ')) + 1).toLower();
                namePending = true;
            }
            word.clear();
        } else {
            word += c;
        }
    }
    if (attributes.isEmpty())
        return std::nullopt;
    return attributes;
}

// An answer of 0 tells fillTemplate to leave the tag in the text, as for the document type; rOk
// means that value counts, and other codes are errors. The name ends at the first blank and is put
// in lower case; what follows is parsed as attributes.
int evaluatePlaceholder(const QString& tagText, TValuesSampler* sampler, QString& value)
{
    value.clear();
    const qsizetype blank = tagText.indexOf(QLatin1Char(' '));
    const QString name = (blank < 0 ? tagText : tagText.left(blank)).toLower();
    if (name == QLatin1String("doctype"))
        return 0;
    if (!sampler)
        return rObjectNIL;
    const std::optional<QStringList> attributes = blank < 0 ? std::nullopt : parseTagAttributes(tagText, blank + 1);
    return sampler->getValue(name, attributes ? &*attributes : nullptr, value);
}

// The text is handed over once the whole template went through; on an error it stays empty. Then
// errorLine, counted from 1, tells where the markup is broken, or placeholderLine and badName tell
// which value failed. Both stay 0 when the template is empty, the sampler is missing or the fields
// cannot be loaded.
void fillTemplate(QString& text, const QString& templateText, TValuesSampler* sampler, int& errorLine,
                  int& placeholderLine, QString& badName)
{
    text.clear();
    errorLine = 0;
    placeholderLine = 0;
    badName.clear();
    if (templateText.isEmpty() || !sampler || !LoadFieldsCsv(Fields(), true))
        return;
    sampler->doorsAsHtml = true;
    QString out;
    out.reserve(std::max<qsizetype>(10000, templateText.size()));
    int line = 1;
    bool inTag = false;
    bool inQuotes = false;
    qsizetype tagStart = -1;
    // Everything before this position has been dealt with. Plain text and ordinary tags are not
    // copied one by one, but as a stretch when the next value goes in or at the end.
    qsizetype copied = 0;
    for (qsizetype i = 0; i < templateText.size(); ++i) {
        const QChar c = templateText.at(i);
        // Counts each line end once: a CR counts, and an LF counts unless it follows a CR.
        if (c == QLatin1Char('\r') || (c == QLatin1Char('\n') && (i == 0 || templateText.at(i - 1) != '\r'))) {
            ++line;
        } else if (c == QLatin1Char('"')) {
            if (inTag)
                inQuotes = !inQuotes;
        } else if (c == QLatin1Char('<')) {
            // Stricter than convertOldPlaceholders: an opening bracket inside a tag is refused
            // even between quotes, and so is a closing one between quotes or outside a tag. A
            // template has to write these characters as entities.
            if (inTag) {
                errorLine = line;
                return;
            }
            inTag = true;
            tagStart = i;
        } else if (c == QLatin1Char('>')) {
            if (!inTag || inQuotes) {
                errorLine = line;
                return;
            }
            inTag = false;
            if (templateText.mid(tagStart, 2) != QLatin1String("<!"))
                continue;
            // Takes off the brackets, the exclamation mark and a closing slash of either kind, so
            // that the bare name and its attributes are left.
            QString tagText = BasicsUnit::trimBlanks(templateText.mid(tagStart + 2, i - tagStart - 2));
            if (tagText.endsWith(QLatin1Char('/')) || tagText.endsWith(QLatin1Char('\\')))
                tagText = BasicsUnit::trimBlanks(tagText.chopped(1));
            QString value;
            const int result = evaluatePlaceholder(tagText, sampler, value);
            // copied does not move, so the tag goes out unchanged with the next stretch.
            if (result == 0)
                continue;
            if (result != rOk) {
                placeholderLine = line;
                badName = tagText;
                return;
            }
            // If item.name stands right behind a b tag, its own tag runs from 3 to 15: the three
            // characters before it go out, then the value, and copied becomes 16. The value is not
            // scanned itself, so marks within it are not evaluated.
            if (tagStart > copied)
                out += QStringView(templateText).mid(copied, tagStart - copied);
            out += value;
            copied = i + 1;
        }
    }
    if (copied < templateText.size())
        out += QStringView(templateText).mid(copied);
    text = out;
}

// Chooses between a Word file and HTML text and leaves the outcome in useWord, wordFile, html and
// status. A wanted Word file comes from the solution itself, then from the form template, then
// from the built-in ones. If Word is not allowed or its file is missing, fallBack decides whether
// HTML steps in or the call ends with a status saying why.
void resolveTemplate(TTemplateSolutionRec& solution, bool allowWord, bool checkFile, bool keepMissing, bool fallBack)
{
    const uint8_t dsKind = solution.ds.dsKind;
    const int32_t mode = solution.ds.transType;
    bool html = !solution.useWord;
    // A form template takes the place of the built-in HTML only while ds.id is 0 and the solution
    // brings no HTML of its own.
    if (!solution.useWord && allowWord && solution.ds.id == 0 && solution.html.isEmpty()) {
        const QString form = UnitMorvek100::getFormTemplateFile(dsKind, mode);
        if (!form.isEmpty()) {
            solution.useWord = true;
            solution.wordFile = form;
            solution.status = tsFormTemplate;
            return;
        }
    } else if (solution.useWord && !allowWord) {
        solution.useWord = false;
        if (!fallBack) {
            solution.status = tsWordNotAllowed;
            return;
        }
        solution.status = tsHtmlFallback;
        html = true;
    } else if (solution.useWord) {
        solution.status = tsRecordWord;
        if (solution.wordFile.isEmpty()) {
            const QString form = UnitMorvek100::getFormTemplateFile(dsKind, mode);
            if (!form.isEmpty()) {
                solution.wordFile = form;
                solution.status = tsFormTemplate;
                return;
            }
            getTemplateFileName(solution.wordFile, dsKind, mode, true, false);
            solution.status = tsBuiltinWord;
        }
        if (checkFile && !solution.wordFile.isEmpty() && !QFileInfo(solution.wordFile).isFile()) {
            // keepMissing leaves the name in the solution, so the caller can still tell which file
            // is missing; otherwise it is cleared and HTML may step in.
            if (keepMissing) {
                solution.status = tsWordMissing;
                return;
            }
            solution.wordFile.clear();
        }
        if (!solution.wordFile.isEmpty())
            return;
        solution.useWord = false;
        if (!fallBack) {
            solution.status = tsWordMissing;
            return;
        }
        solution.status = tsHtmlFallback;
        html = true;
    }
    if (!html && solution.useWord)
        return;
    solution.useWord = false;
    // HTML the solution already has is kept. Loading the built-in text replaces the status set
    // above, so tsHtmlFallback remains where the solution had its own HTML.
    if (solution.html.isEmpty()) {
        loadTemplateText(solution.html, dsKind, mode);
        solution.status = solution.html.isEmpty() ? tsNoTemplate : tsBuiltinHtml;
    }
}

QString templateNotFoundText()
{
    return LngEnv()->translateText(QStringLiteral("Druckvorlage nicht gefunden"), langGerman).text;
}

namespace {

// Space a document of unknown size needs at least: a receipt with a logo takes some hundred kilobytes.
constexpr qint64 UsualDocumentBytes = 512 * 1024;

std::function<qint64(const QString&)>& freeSpaceAnswer()
{
    static std::function<qint64(const QString&)> answer;
    return answer;
}

qint64 freeSpace(const QString& folder)
{
    if (freeSpaceAnswer())
        return freeSpaceAnswer()(folder);
    const QStorageInfo storage(folder);
    // An unknown amount is -1, which folderFault does not take for a full disk.
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

// The values index the texts in tellFolderFault, so a new one needs its text at the same position;
// a value past the end of that table throws.
enum class TFolderFault
{
    None,
    Missing,
    NoRight,
    ReadOnly,
    Full,
    Other
};

// Why nothing can be written into the folder, as far as the folder shows it: a file of the program's own is made
// there and removed again, and the disk asked for its free space.
TFolderFault folderFault(const QString& folder, qint64 neededBytes)
{
    if (!QFileInfo(folder).isDir())
        return TFolderFault::Missing;
    const QString probe = FileCtrl2::makeTempFileName(folder, QStringLiteral("Probe"), QStringLiteral(".tmp"));
    if (probe.isEmpty())
        return TFolderFault::Other;
    const int fd = platform::createNewFileFd(probe, 0600);
    if (fd < 0) {
        // errno has to be read straight after the failed call, before another one can change it. A
        // used-up quota (EDQUOT) counts as a full disk.
        switch (errno) {
        case EACCES:
        case EPERM:
            return TFolderFault::NoRight;
        case EROFS:
            return TFolderFault::ReadOnly;
        case ENOSPC:
        case EDQUOT:
            return TFolderFault::Full;
        default:
            return TFolderFault::Other;
        }
    }
    // Making an empty file can succeed where no data fits any more, so a few bytes are written
    // too. The file is closed and removed before the result is judged, so that neither outcome
    // leaves it behind.
    const bool written = ::write(fd, "    ", 4) == 4;
    ::close(fd);
    QFile::remove(probe);
    if (!written)
        return TFolderFault::Full;
    const qint64 free = freeSpace(folder);
    // At least 512 KB must be free, however small the need: with 100000 bytes needed and 400000
    // free the folder counts as full, because the limit is 524288.
    return free >= 0 && free < std::max(neededBytes, UsualDocumentBytes) ? TFolderFault::Full : TFolderFault::None;
}

void tellFolderFault(const QString& folder, TFolderFault fault)
{
    // Why, and what to do then, by fault (in the order of TFolderFault).
    static const std::array<std::pair<const char*, const char*>, 6> Texts = {{
        {"Der Ordner nimmt die Datei nicht an.",
         "Prüfen Sie, ob Sie in diesem Ordner schreiben dürfen und genug Platz frei ist, oder wählen Sie einen anderen "
         "Ordner."},
        {"Den Ordner gibt es nicht mehr.", "Wählen Sie einen anderen Ordner."},
        {"Sie dürfen in diesem Ordner keine Dateien anlegen.",
         "Wählen Sie einen Ordner, in dem Sie schreiben dürfen, oder lassen Sie sich dieses Recht geben."},
        {"Der Ordner liegt auf einem schreibgeschützten Datenträger.",
         "Wählen Sie einen Ordner auf einem beschreibbaren Datenträger."},
        {"Auf dem Datenträger des Ordners ist nicht genug Platz frei.",
         "Schaffen Sie dort Platz, oder wählen Sie einen Ordner auf einem anderen Datenträger."},
        {"Der Ordner nimmt die Datei nicht an.",
         "Prüfen Sie, ob Sie in diesem Ordner schreiben dürfen und genug Platz frei ist, oder wählen Sie einen anderen "
         "Ordner."},
    }};
    // None has a text as well, since tellNotWritten may find nothing wrong with the folder after a
    // failed write and still has to say something. The texts are translated when shown, not when
    // the table is made, so a change of language takes effect.
    const auto& [cause, remedy] = Texts.at(static_cast<std::size_t>(fault));
    MsgDlgUnit::showError(LngUnit::translateGerman("Das Dokument kann nicht in den Ordner %1 geschrieben werden.")
                              .replace(QStringLiteral("%1"), QDir::toNativeSeparators(folder)) +
                          QLatin1Char('\n') + LngUnit::translateGerman(cause) + QLatin1Char('\n') +
                          LngUnit::translateGerman(remedy));
}

} // namespace

void setFreeSpaceForTest(std::function<qint64(const QString& folder)> answer)
{
    freeSpaceAnswer() = std::move(answer);
}

// True means the user has been told, so the caller can stop without a message of its own. An empty
// folder name is not tested.
bool refuseUnwritableFolder(const QString& folder, qint64 neededBytes)
{
    if (folder.isEmpty())
        return false;
    const TFolderFault fault = folderFault(folder, neededBytes);
    if (fault == TFolderFault::None)
        return false;
    tellFolderFault(folder, fault);
    return true;
}

// Meant for a write that has already failed: a message appears in any case, with the general text
// when the folder shows no fault.
void tellNotWritten(const QString& folder, qint64 neededBytes)
{
    tellFolderFault(folder, folderFault(folder, neededBytes));
}

// The document itself was made: what it lacks is told beside it, not as a failure.
void tellOutputNotes(TPrintOrder& order)
{
    // Notes this order has told before are left out, so repeated outputs do not repeat them.
    QStringList fresh;
    for (const QString& note : order.outputNotes)
        if (!order.notesTold.contains(note))
            fresh.append(note);
    if (fresh.isEmpty())
        return;
    order.notesTold += fresh;
    MsgDlgUnit::showWarning(fresh.join(QLatin1Char('\n')));
}

namespace {

// After a failed output: a folder that cannot be written is told once, in the user's language, in place of
// what the writer knows (an internal place name, an error number); the order then stops a run of outputs.
bool toldUnwritableFolder(TPrintOrder& order)
{
    // Without a file name there is no folder to test; the answer is then false, and the caller
    // shows its own message.
    if (order.pdfFileName.isEmpty() || !refuseUnwritableFolder(QFileInfo(order.pdfFileName).absolutePath()))
        return false;
    order.outputNotWritten = true;
    return true;
}
} // namespace

bool outputDocument(TPrintOrder* order)
{
    // Reset so that the flag speaks of this output alone. A missing order goes on to outputHtml,
    // which reports it.
    if (order)
        order->outputNotWritten = false;
    if (order && order->templateSolution.useWord)
        return outputWord(order);
    return outputHtml(order);
}

bool outputHtml(TPrintOrder* order)
{
    TValuesSampler* sampler = order ? order->sampler() : nullptr;
    if (!sampler) {
        platform::plainMessage(QStringLiteral("Err #36"));
        return false;
    }
    if (order->purpose == PrintOrderUnit::SamplePurpose)
        sampler->sampleMode = true;
    // A copy, so the order keeps its template with the old marks. They have to be converted before
    // fillTemplate, which knows tags but not # marks.
    QString templateText = order->templateSolution.html;
    if (templateText.isEmpty()) {
        MsgDlgUnit::showError(templateNotFoundText());
        return false;
    }
    convertOldPlaceholders(templateText);
    QString filled;
    int errorLine = 0;
    int placeholderLine = 0;
    QString badName;
    fillTemplate(filled, templateText, sampler, errorLine, placeholderLine, badName);
    if (UnitMorvek100Win::terminating())
        return false;
    // An empty text is how fillTemplate reports a failure; the two line numbers and the name go
    // into the message.
    if (filled.isEmpty()) {
        const QChar cr = QLatin1Char('\r');
        platform::plainMessage(QStringLiteral("Err #37") + cr + QStringLiteral("XmlErrInLine = ") +
                               QString::number(errorLine) + cr + QStringLiteral("VarErrInLine = ") +
                               QString::number(placeholderLine) + cr + QStringLiteral("unknownVar = ") + badName + cr +
                               cr + order->templateSolution.html);
        return false;
    }
    if (filled.contains(QLatin1String("<img src=\"")))
        order->hasImages = true;
    const TResultRec result = PrintSelectUnit::renderHtmlToPdf(filled, order);
    // A print the user stopped is told as such by whoever showed its progress, not as a failure.
    if (result.code > rOk && order->cancelled)
        return false;
    if (result.code > rOk) {
        if (toldUnwritableFolder(*order))
            return false;
        platform::plainMessage(QStringLiteral("Err #38a\r") +
                               (result.text.isEmpty() ? ErrorUnit::getResultText(result.code) : result.text));
        order->outputNotWritten = true;
        return false;
    }
    // Success from the renderer is not enough: the PDF has to stand under the order's file name.
    if (order->pdfFileName.isEmpty() || !QFileInfo(order->pdfFileName).isFile()) {
        platform::plainMessage(QStringLiteral("Err #38b"));
        return false;
    }
    tellOutputNotes(*order);
    if (order->outputTime.isNull())
        order->outputTime = platform::now().toLocalTime();
    return true;
}

// Fills a temporary copy, so the template file stays as it is. The flags record how far the work
// came and choose the message: without opened the template is named as unreadable, saving without
// ok means that the document could not be saved, and a program that is ending or a missing output
// name gets no message here.
bool outputWord(TPrintOrder* order)
{
    TValuesSampler* sampler = order ? order->sampler() : nullptr;
    if (!sampler) {
        platform::plainMessage(QStringLiteral("Err #36w"));
        return false;
    }
    sampler->sampleMode = order->purpose == PrintOrderUnit::SamplePurpose;
    const QString templateFile = order->templateSolution.wordFile;
    if (templateFile.isEmpty()) {
        MsgDlgUnit::showError(templateNotFoundText());
        return false;
    }
    std::unique_ptr<TWordAutomation> word = DocumentSeams::startWord();
    if (!word) {
        MsgDlgUnit::showError(LngUnit::lngTextById(WordCannotStartText));
        return false;
    }
    QString copy;
    WideSLUnit::newTempFileName(copy, QLatin1Char('.') + QFileInfo(templateFile).suffix());
    bool ok = false;
    bool opened = false;
    bool saving = false;
    QString filled;
    order->outputNotes.clear();
    const bool docx = order->fileKind == PrintOrderUnit::fkWord;
    if (!copy.isEmpty() && FileCtrl2::copyFileChecked(templateFile, copy, false, true, false)) {
        if (std::unique_ptr<TWordDocument> document = word->open(copy)) {
            opened = true;
            filled = fillWordDocument(getPlaceholderList(), *document, *sampler);
            if (!UnitMorvek100Win::terminating() &&
                order->prepareOutputFileName(docx ? QStringLiteral(".docx") : QStringLiteral(".pdf"))) {
                saving = true;
                ok = document->saveAs(order->pdfFileName,
                                      docx ? DocumentSeams::WordFormatDocx : DocumentSeams::WordFormatPdf) &&
                     QFileInfo(order->pdfFileName).isFile();
            }
        }
    }
    // A template the reader refuses (damaged, or built to break the filling) or a document that could not be
    // written would otherwise end the print without a word.
    if (!opened) {
        // Read while word still exists, as it is released further down. The general reason also
        // serves when the copy could not be made and nothing was refused.
        const QString reason = word->refusal();
        MsgDlgUnit::showError(
            LngEnv()->translateText(QStringLiteral("Die Word-Vorlage kann nicht gelesen werden:"), langGerman).text +
            QLatin1Char('\r') + QDir::toNativeSeparators(templateFile) + QLatin1Char('\r') +
            XmlPrescan::reasonLine(reason.isEmpty() ? XmlPrescan::reasonText(XmlPrescan::TRefusal::None) : reason));
    } else if (saving && !ok && !toldUnwritableFolder(*order)) {
        // The document made is named as what the user asked for: a PDF through a Word template is a PDF.
        MsgDlgUnit::showError(order->fileKind == PrintOrderUnit::fkWord
                                  ? LngUnit::translateGerman("Das Word-Dokument konnte nicht gespeichert werden.")
                                  : LngUnit::translateGerman("Das PDF konnte nicht gespeichert werden."));
        order->outputNotWritten = true;
    }
    // The office program leaves out of a PDF the letters no installed face has without a word; the user is told
    // as the own engine tells him. A Word document keeps them for whoever opens it.
    if (ok && !docx)
        if (const QString note = RenderOrderUnit::lettersLeftOutNote(filled); !note.isEmpty())
            order->outputNotes.append(note);
    if (ok && order->outputTime.isNull())
        order->outputTime = platform::now().toLocalTime();
    // The program is let go first, so that it no longer holds the copy when that is deleted.
    word.reset();
    if (!copy.isEmpty())
        FileCtrl2::deleteOrDefer(copy);
    if (ok)
        tellOutputNotes(*order);
    return ok;
}

// Replaces both spellings of each placeholder and returns the inserted texts joined in table
// order, not in document order; outputWord searches them for letters no installed face has. If the
// fields cannot be loaded, nothing is replaced.
QString fillWordDocument(const TPlaceholderList& placeholders, TWordDocument& document, TValuesSampler& sampler)
{
    QString filled;
    if (!LoadFieldsCsv(Fields(), true))
        return filled;
    sampler.doorsAsHtml = false;
    for (int32_t i = 0; i < placeholders.count(); ++i) {
        const TPlaceholder* p = placeholders.at(i);
        if (!p || p->name.isEmpty())
            continue;
        for (const QString& alias : {p->altAlias, p->alias})
            if (!alias.isEmpty())
                filled +=
                    replaceWordPlaceholder(QLatin1Char('#') + alias + QLatin1Char('#'), p->name, document, sampler);
    }
    return filled;
}

QString replaceWordPlaceholder(const QString& token, const QString& name, TWordDocument& document,
                               TValuesSampler& sampler)
{
    QString filled;
    // These two tokens become a real table instead of a text. Without a table in the sampler the
    // token stays in the document. The cell texts are collected with a blank after each, which
    // keeps neighbours apart.
    if (token == QLatin1String("#List#") || token == QLatin1String("#KeyTable#")) {
        const TTable* table = sampler.listTable();
        if (table && document.contains(token) && document.insertTable(token, *table))
            for (int32_t r = 0; r < table->count(); ++r)
                if (const TTableRow* row = table->at(r))
                    for (int32_t c = 0; c < row->count(); ++c)
                        filled += row->getCellText(c) + u' ';
        return filled;
    }
    QString value;
    // A value that cannot be had leaves its token standing and raises no error, unlike the HTML
    // path, where one such placeholder stops the output.
    if (sampler.getValue(name, nullptr, value) == rOk && document.contains(token)) {
        document.replaceAll(token, value);
        filled = value;
    }
    return filled;
}

// Tries the signature pad first and opens the document when signing is not wanted, not possible or
// fails. Signing needs an order that asks for it, a PDF that is not a sample, and an available
// pad.
void openOrSign(TPrintOrder* order)
{
    if (!order || order->pdfFileName.isEmpty())
        return;
    DocumentSeams::SignaturePad* pad = DocumentSeams::signaturePad();
    if (order->signWithPad && order->purpose != PrintOrderUnit::SamplePurpose &&
        order->fileKind == PrintOrderUnit::fkPdf && pad && pad->isAvailable()) {
        // The cast turns a negative mode into a huge number, so the one comparison catches both
        // ends; a mode outside the table signs with an empty set name.
        const size_t mode = static_cast<size_t>(order->transferMode);
        const QString set = mode < TransferModeNames.size() ? QString::fromLatin1(TransferModeNames[mode]) : QString();
        if (pad->sign(order->pdfFileName, set, order->signAtOnce)) {
            order->afterOutput = 4;
            return;
        }
        // The receipt is still wanted: it is shown unsigned, and the user learns why before it opens.
        MsgDlgUnit::showWarning(LngUnit::translateGerman(
            "Das Programm des Signatur-Pads konnte nicht gestartet werden. Das PDF wurde nicht unterschrieben."));
    }
    openForViewing(*order);
}

void openForViewing(TPrintOrder& order)
{
    // The after-output window says it when nothing opens the document.
    bool nothingOpensIt = false;
    if (OpenDocumentUnit::openDocument(order.pdfFileName, platform::TDocumentOrigin::Made, &nothingOpensIt))
        order.afterOutput = order.fileKind == PrintOrderUnit::fkWord ? 2 : 3;
    else
        order.afterOutput = NotOpened;
}

// Collects the words in the order person, locking system, key, copy id and kind of transfer.
// Without a sampler or a database the kind alone can remain.
void makeDocumentName(QString& name, const TPrintOrder* order)
{
    // In the one form of every offered name: the person's name is written as it is, as the key's.
    QStringList words;
    const TValuesSampler* sampler = order ? order->sampler() : nullptr;
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (sampler && db) {
        words << db->getValueW(sampler->ids[RecordClass::Person], QByteArrayLiteral("n"));
        if (sampler->mainId > 0)
            words << UnitMorvek100::getRecordLockingSystemName(sampler->mainId)
                  << db->getValueW(sampler->mainId, QByteArrayLiteral("n"));
        const QString prefix = QStringLiteral("item.copyid=");
        // From "item.copyid=12" the part "12" is taken; each such line adds a word.
        for (const QString& line : sampler->values)
            if (line.startsWith(prefix))
                words << line.mid(prefix.size());
    }
    if (order) {
        const auto mode = static_cast<size_t>(order->transferMode);
        const QString kind =
            mode < UnitMorvek100::TransferKindNames.size() ? UnitMorvek100::TransferKindNames[mode] : QString();
        // A dash in the table means that the mode adds no word to the name.
        if (kind != QLatin1String("-"))
            words << kind;
    }
    name = FileCtrl2::proposedOutputName(words);
}

} // namespace OutputQuittungUnit
