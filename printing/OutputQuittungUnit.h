#pragma once

#include "foundation/ListUnit.h"
#include "printing/PrintTemplatesUnit.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TPrintOrder;
class TValuesSampler;
class TWordDocument;

// One placeholder known by alias (older templates and Word documents) and by tag name.
class TPlaceholder : public TObject
{
public:
    QString altAlias;
    QString alias;
    QString name;
};

class TPlaceholderList : public TTypedList<TPlaceholder>
{
public:
    // text of 3 to 30 characters, one "#" stripped at each end, equal to an alias: tag "<!" name "/>".
    bool findAlias(const QString& text, QString& tag) const;
};

namespace OutputQuittungUnit {

// Template solution statuses.
enum : int32_t
{
    tsRecordHtml = 1,
    tsHtmlFallback = 2,
    tsBuiltinHtml = 3,
    tsRecordWord = 4,
    tsBuiltinWord = 5,
    tsFormTemplate = 6,
    tsWordMissing = 7,
    tsNoTemplate = 8,
    tsWordNotAllowed = 9,
};

const TPlaceholderList& getPlaceholderList();
// Aliases outside tags and quotes become tags; True when one was replaced.
bool convertOldPlaceholders(QString& text);
// "de" or "en": the templates' language for the current program language.
QString templateLanguageCode();
// System/Languages/<code>/Templates/<name>.html (or .docx) below the base folder; '' for a mode without one.
// With mustExist a missing file is looked for once more in "en", else ''.
void getTemplateFileName(QString& path, uint8_t dsKind, int32_t mode, bool word, bool mustExist);
// True for a template the program ships in its own folder: it is read there, never moved or changed.
bool isBuiltinTemplateFile(const QString& path);
void loadTemplateText(QString& text, uint8_t dsKind, int32_t mode);
void makeDefaultListTemplate(QString& text);
// The name="value" pairs after start; nullopt when there are none.
std::optional<QStringList> parseTagAttributes(const QString& tagText, qsizetype start);
// 0 for a doctype tag, else TValuesSampler::getValue's code.
int evaluatePlaceholder(const QString& tagText, TValuesSampler* sampler, QString& value);
// Empty text on failure: errorLine for a misplaced "<" or ">", placeholderLine and badName for a placeholder
// that could not be served.
void fillTemplate(QString& text, const QString& templateText, TValuesSampler* sampler, int& errorLine,
                  int& placeholderLine, QString& badName);
void resolveTemplate(TTemplateSolutionRec& solution, bool allowWord, bool checkFile, bool keepMissing, bool fallBack);
// True when a document of neededBytes (0: of a usual size) cannot be written into the folder: it cannot be made there,
// or the disk has not enough space free. The user was then told in one box which folder, why, and what to do.
bool refuseUnwritableFolder(const QString& folder, qint64 neededBytes = 0);
// After a write into the folder failed: the box of refuseUnwritableFolder, with the cause the folder shows, else that
// it could not be written there.
void tellNotWritten(const QString& folder, qint64 neededBytes);
// The space free on the disk of a folder; a test may answer in its place (an empty function gives the answer back).
void setFreeSpaceForTest(std::function<qint64(const QString& folder)> answer);
bool outputDocument(TPrintOrder* order);
bool outputHtml(TPrintOrder* order);
bool outputWord(TPrintOrder* order);
void openOrSign(TPrintOrder* order);
// The order's after-output state when no program here opens its file: nothing was shown to the user.
inline constexpr int32_t NotOpened = 5;
// Opens the order's file with the program the desktop associates with it, noting in the order whether it did.
void openForViewing(TPrintOrder& order);
void makeDocumentName(QString& name, const TPrintOrder* order);
// Both return the text they filled in, values and table cells alike.
QString fillWordDocument(const TPlaceholderList& placeholders, TWordDocument& document, TValuesSampler& sampler);
QString replaceWordPlaceholder(const QString& token, const QString& name, TWordDocument& document,
                               TValuesSampler& sampler);
// What the document was made without (the order's output notes), said once per order in a box of its own.
void tellOutputNotes(TPrintOrder& order);
// The message shown for an empty template, in the current language.
QString templateNotFoundText();

} // namespace OutputQuittungUnit
