/*
 * Translates the program's texts with language files made of groups, each group holding one text
 * in several languages. Loading cuts a file into groups and phrases; a lookup then finds a group
 * by a text in its source language or by number and picks the line in the wanted language. The
 * global environment holds the files, the form translators and the chosen language, which is
 * settled at the first lookup that needs it or by setLanguage. Results carry the language they are
 * in, and langFinal keeps texts with filled-in values or line breaks from being translated again.
 * Numbered default texts kept in code go through the same lookup.
 */
#include "foundation/LngUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngNumbers.h"
#include "platform/SystemInfo.h"

#include <QLocale>
#include <QObject>
#include <memory>

namespace {

// Blanks and control characters all lie below 33, so spaces, tabs and line breaks count as marks
// too.
bool isMark(QChar c)
{
    return c.unicode() < 33 || c == QLatin1Char('.') || c == QLatin1Char(':');
}

const QString CrMarker = QStringLiteral("#13#");

// Replaces every "#13#"; answers whether there was one.
bool replaceCrMarker(QString& text, const QString& lineEnd)
{
    if (!text.contains(CrMarker))
        return false;
    text.replace(CrMarker, lineEnd);
    return true;
}

// Both placeholders in one pass, so a value that itself holds "%2" stays as it is.
bool replaceParams(QString& text, const QString* param1, const QString* param2)
{
    // Inserted values go to out and are not scanned again: "%1 of %2" with the values "%2" and "5"
    // gives "%2 of 5".
    QString out;
    bool replaced = false;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size()) {
            const QChar d = text[i + 1];
            // A placeholder whose value is null stays in the text as it stands, as does a "%"
            // before any other character.
            const QString* value = d == QLatin1Char('1') ? param1 : d == QLatin1Char('2') ? param2 : nullptr;
            if (value) {
                out += *value;
                i += 2;
                replaced = true;
                continue;
            }
        }
        out += text[i];
        ++i;
    }
    if (replaced)
        text = out;
    return replaced;
}

TLngStrRec withParams(TLngStrRec rec, const QString* param1, const QString* param2)
{
    // A filled-in text no longer equals a line of the language file; langFinal makes
    // TranslateTextTo hand it back unchanged. Without a placeholder the language stays.
    if (replaceParams(rec.text, param1, param2))
        rec.langId = langFinal;
    return rec;
}

// The language tables are made once and never destroyed: an object left to the program's end (a store telling the
// changes it could not write) translates its last words after the other static objects' ends, in any order.
std::unique_ptr<TLngEnvironment>& globalEnv()
{
    // The holder lives to the end, but resetEnvironment replaces the environment inside it, so a
    // pointer got from LngEnv is good only until then.
    static auto* const env = new std::unique_ptr<TLngEnvironment>(std::make_unique<TLngEnvironment>());
    return *env;
}

// Owns the lists made by newMLStringList. They stay for the whole run, whatever happens to the
// environment.
TTypedList<TMLStringList>& mlLists()
{
    static auto* const lists = new TTypedList<TMLStringList>;
    return *lists;
}

LngUnit::UserLanguage& userLang()
{
    static LngUnit::UserLanguage lang = [] {
        const int id = platform::userDefaultLangId();
        // The low ten bits are the primary language, the bits above them the sub-language: 0x0407
        // gives primary 7 and sub 1. The system is asked once, at the first call.
        return LngUnit::UserLanguage{static_cast<uint8_t>(id & 0x3FF), static_cast<uint8_t>(id >> 10)};
    }();
    return lang;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Root languages

TRootLanguagesList::TRootLanguagesList()
{
    // An empty native name falls back to the English one.
    auto row = [this](const char* code, const QString& native, const char* english, uint8_t id, uint8_t variant) {
        const QString en = QString::fromLatin1(english);
        m_rows.push_back({QString::fromLatin1(code), native.isEmpty() ? en : native, en, id, variant});
    };
    // The order of rows counts, since both lookups take the first match: id 9 stands in two rows,
    // and codeByLangId(9) gives "US".
    row("//", {}, "Remark", 160, 0);
    row("US", {}, "US-English", 9, 161);
    row("BR", QStringLiteral("Português brasileiro"), "Portuguese", 162, 0);
    row("EO", {}, "Esperanto", 163, 0);
    row("E_", {}, "Developer English", 164, 0);
    row("DE", QStringLiteral("Deutsch"), "German", 7, 0);
    row("EN", {}, "English", 9, 0);
    row("ES", QStringLiteral("Español"), "Spanish", 10, 0);
    row("FR", QStringLiteral("Français"), "French", 12, 0);
    row("IT", QStringLiteral("Italiano"), "Italian", 16, 0);
    row("NL", QStringLiteral("Nederlands"), "Dutch", 19, 0);
    row("PT", QStringLiteral("Português"), "Portuguese", 22, 0);
    row("AF", {}, "Afrikaans", 54, 0);
    row("SV", QStringLiteral("Svenska"), "Swedish", 29, 0);
    row("CS", QStringLiteral("Český"), "Czech", 5, 0);
    row("TR", QStringLiteral("Türkçe"), "Turkish", 31, 0);
    row("EL", {}, "Greek", 8, 0);
    row("SQ", QStringLiteral("Shqip"), "Albanian", 28, 0);
    row("ZH", QStringLiteral("中文"), "Chinese", 4, 0);
}

uint8_t TRootLanguagesList::langIdByCode(const QString& code) const
{
    // Three characters are kept, one more than a code has, so that a longer word such as "DEU"
    // matches no row instead of passing for "DE". Unknown codes give 0.
    const QString c = BasicsUnit::trimBlanks(code).left(3).toUpper();
    for (const TRootLanguage& r : m_rows)
        if (r.code == c)
            return r.id;
    return 0;
}

QString TRootLanguagesList::codeByLangId(uint8_t id) const
{
    if (id == 0)
        return {};
    for (const TRootLanguage& r : m_rows)
        if (r.id == id)
            return r.code;
    return {};
}

const TRootLanguagesList& RootLanguages()
{
    // Never destroyed, as the language tables.
    static const auto* const list = new TRootLanguagesList;
    return *list;
}

// ---------------------------------------------------------------------------------------------------------
// Phrases, groups and files

TLngPhrase::TLngPhrase(const QString& text, uint8_t langId)
{
    m_rec.texts[TStrFixumRec::Text] = text;
    QString core = text;
    // The leading marks go first, so a text made of marks alone ends up wholly in leadingMarks
    // with an empty core. "  Name:" gives two blanks, "Name" and ":".
    m_rec.leadingMarks = LngUnit::splitLeadingMarks(core);
    m_rec.trailingMarks = LngUnit::splitTrailingMarks(core);
    m_rec.texts[TStrFixumRec::Core] = core;
    m_rec.langId = langId;
}

void TLngPhrase::makeUpper() const
{
    // A phrase's text is set only by the constructor, so upper-case forms once made stay right.
    // They wait until a search gets past the exact and core ways, which many lookups need not do.
    if (m_rec.upperDone)
        return;
    m_rec.texts[TStrFixumRec::Upper] = text().toUpper();
    m_rec.texts[TStrFixumRec::UpperCore] = core().toUpper();
    m_rec.upperDone = true;
}

const QString& TLngPhrase::upperText() const
{
    makeUpper();
    return m_rec.texts[TStrFixumRec::Upper];
}

const QString& TLngPhrase::upperCore() const
{
    makeUpper();
    return m_rec.texts[TStrFixumRec::UpperCore];
}

// setPhrase keeps at most one line for a language, so the first hit is the sole one.
TLngPhrase* TTranslationsGroup::phraseOf(uint8_t langId) const
{
    for (int i = 0; i < m_phrases.count(); ++i)
        if (m_phrases.at(i)->langId() == langId)
            return m_phrases.at(i);
    return nullptr;
}

void TTranslationsGroup::setPhrase(const QString& text, uint8_t langId)
{
    // The old phrase is freed here, so pointers to it end. The new one goes to the end of the
    // list, which can change what firstNonRemark answers.
    if (TLngPhrase* old = phraseOf(langId))
        m_phrases.deleteAt(m_phrases.indexOf(old));
    m_phrases.add(new TLngPhrase(text, langId));
}

// Gives the line to show when none of the preferred languages is in the group; nullptr if it holds
// remarks alone.
TLngPhrase* TTranslationsGroup::firstNonRemark() const
{
    for (int i = 0; i < m_phrases.count(); ++i)
        if (m_phrases.at(i)->langId() != langRemark)
            return m_phrases.at(i);
    return nullptr;
}

bool TLngFile::hasLanguage(uint8_t langId) const
{
    for (int i = 0; i < m_groups.count(); ++i)
        if (m_groups.at(i)->phraseOf(langId))
            return true;
    return false;
}

bool TLngFile::loadFromFile()
{
    QByteArray bytes;
    // A failed read leaves the file without groups; loadFile decides whether such a file is kept.
    if (FileCtrl2::readFileBytes(m_fileName, bytes) != rOk)
        return false;
    return loadFromBytes(bytes);
}

bool TLngFile::loadFromBytes(const QByteArray& bytes)
{
    // The bytes start out as system ANSI text; textToUtf8ByBom converts them in place, which is
    // why they are read as UTF-8 below.
    AnsiString text{bytes, CP_ACP};
    // A UTF-16 text cut in the middle of a character is no language file.
    if (FileCtrl2::textToUtf8ByBom(text) == FileCtrl2::bomFileErr)
        return false;
    loadFromText(QString::fromUtf8(text.bytes));
    return true;
}

void TLngFile::loadFromText(const QString& text)
{
    // An empty line ends a group. In "DE=Ja\r\nEN=Yes\r\n\r\nDE=Nein" the separator stands at 13,
    // so the first group is 0 to 13 and the next starts at 17. New groups join those already in
    // the file.
    static const QString separator = QStringLiteral("\r\n\r\n");
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(separator, start);
        const qsizetype groupEnd = end < 0 ? text.size() : end;
        parseGroup(text, start, groupEnd);
        if (end < 0)
            break;
        start = end + separator.size();
    }
}

void TLngFile::parseGroup(const QString& text, qsizetype from, qsizetype to)
{
    std::unique_ptr<TTranslationsGroup> group;
    qsizetype lineStart = from;
    while (lineStart < to) {
        qsizetype cr = text.indexOf(QLatin1Char('\r'), lineStart);
        // The search runs over the whole text, so a "\r" found beyond this group, or none at all,
        // means the line ends with the group.
        if (cr < 0 || cr > to)
            cr = to;
        const QString line = BasicsUnit::trimBlanks(text.mid(lineStart, cr - lineStart));
        // Only the "\r" is stepped over; the "\n" after it becomes the head of the next line and
        // is left to trimBlanks.
        lineStart = cr + 1;
        // Two characters of code, one separator and at least one of content: "DE=" alone gives no
        // phrase.
        if (line.size() < 4)
            continue;
        const uint8_t lang = RootLanguages().langIdByCode(line.left(2));
        if (lang == 0)
            continue;
        // A remark may have any third character, such as the blank in "// ID=12"; it is dropped
        // along with the code.
        if (lang != langRemark && line[2] != QLatin1Char('='))
            continue;
        const QString content = line.mid(3);
        // Made at the first usable line, so a block without one adds no group.
        if (!group)
            group = std::make_unique<TTranslationsGroup>(this);
        group->setPhrase(content, lang);
        if (lang != langRemark)
            continue;
        // A remark can give the group its number among items parted by ";": "// ID=12; menu" sets
        // 12. The first "ID=" item with something after it decides, and if its number is not
        // positive the id stays as it was.
        for (const QString& rawItem : content.split(QLatin1Char(';'))) {
            const QString item = BasicsUnit::trimBlanks(rawItem);
            if (item.size() > 3 && item.startsWith(QLatin1String("ID="), Qt::CaseInsensitive)) {
                const int32_t id = BasicsUnit::parseIntW(BasicsUnit::trimBlanks(item.mid(3)));
                if (id > 0)
                    group->setId(id);
                break;
            }
        }
    }
    if (group)
        m_groups.add(group.release());
}

// ---------------------------------------------------------------------------------------------------------
// Environment

TLngEnvironment::~TLngEnvironment()
{
    // Translators refer to the files; they go first.
    unloadFiles();
}

void TLngEnvironment::unloadFiles()
{
    // Translators go before the files they refer to. With the requested language back at 0, the
    // next lookup chooses again from the files loaded by then.
    m_translators.clear();
    m_files.clear();
    m_requested = langUnknown;
    m_effective = langUnknown;
}

TLngFile* TLngEnvironment::loadFile(const QString& fileName, bool keepWhenEmpty)
{
    if (TLngFile* known = findFile(fileName))
        return known;
    auto file = std::make_unique<TLngFile>(this, fileName);
    // With keepWhenEmpty an unreadable file stays listed without groups, and later calls for the
    // same name return that entry without reading again.
    if (!file->loadFromFile() && !keepWhenEmpty)
        return nullptr;
    // Added before the release, so the unique_ptr still frees the file if the list throws while
    // growing.
    m_files.add(file.get());
    return file.release();
}

TLngFile* TLngEnvironment::loadFromText(const QString& text)
{
    // The file has no name and is not looked up first, so each call adds another file, searched
    // after those already loaded.
    auto* file = new TLngFile(this, {});
    file->loadFromText(text);
    m_files.add(file);
    return file;
}

TLngFile* TLngEnvironment::loadFromBytes(const QByteArray& bytes)
{
    auto file = std::make_unique<TLngFile>(this, QString());
    // On a failed conversion nothing is added and the environment stays as it was.
    if (!file->loadFromBytes(bytes))
        return nullptr;
    m_files.add(file.get());
    return file.release();
}

TLngFile* TLngEnvironment::findFile(const QString& fileName) const
{
    for (int i = 0; i < m_files.count(); ++i)
        if (m_files.at(i)->fileName().compare(fileName, Qt::CaseInsensitive) == 0)
            return m_files.at(i);
    return nullptr;
}

bool TLngEnvironment::hasLanguage(uint8_t langId) const
{
    for (int i = 0; i < m_files.count(); ++i)
        if (m_files.at(i)->hasLanguage(langId))
            return true;
    return false;
}

// Takes the user's language if some file has it, else English if some file has that, else 0. With
// files in 7 and 9, a user with 12 gets 9; with 7 alone, 0. Nothing is stored here.
uint8_t TLngEnvironment::chooseStartLanguage() const
{
    if (m_files.count() == 0)
        return 0;
    const uint8_t windowsLang = LngUnit::userLanguage().primary;
    if (windowsLang != 0 && hasLanguage(windowsLang))
        return windowsLang;
    return hasLanguage(langEnglish) ? langEnglish : 0;
}

uint8_t TLngEnvironment::ensureRequestedLanguage()
{
    // A choice of 0 counts as still open, so a call before any file is loaded does not settle the
    // language; the next one tries again.
    if (m_requested == 0)
        m_requested = chooseStartLanguage();
    return m_requested;
}

void TLngEnvironment::setLanguage(uint8_t langId, uint8_t secondLangId)
{
    if (m_files.count() == 0)
        return;
    m_requested = langId;
    m_second = secondLangId;
    // All three are set before the forms are translated, so code that runs during a form's
    // translation already sees the new language.
    m_effective = langId;
    // Translating a form may register its frames, which appends translators.
    for (int i = 0; i < m_translators.count(); ++i) {
        TFormTranslatorBase* t = m_translators.at(i);
        if (t && t->form())
            t->translate(langId, secondLangId);
    }
}

TLngStrRec TLngEnvironment::translateText(const QString& text, uint8_t sourceLangId)
{
    // The first translation may choose and store the requested language. The second language steps
    // in where a group lacks the requested one.
    return LngUnit::TranslateTextTo(this, text, sourceLangId, ensureRequestedLanguage(), m_second);
}

TLngStrRec TLngEnvironment::getTextById(int32_t id)
{
    // Files are searched in load order and the first group with the number wins, so an earlier
    // file takes precedence. Without a hit the result is empty, with langUnknown.
    for (int f = 0; f < m_files.count(); ++f) {
        const TLngFile* file = m_files.at(f);
        for (int g = 0; g < file->groupCount(); ++g)
            if (file->group(g)->id() == id)
                return LngUnit::bestLineOfGroup(this, *file->group(g));
    }
    return {};
}

TLngStrRec TLngEnvironment::getTextByIdCr(int32_t id)
{
    TLngStrRec rec = getTextById(id);
    // With a break put in, the text differs from the file's line and is marked as final.
    if (replaceCrMarker(rec.text, QStringLiteral("\r")))
        rec.langId = langFinal;
    return rec;
}

TLngStrRec TLngEnvironment::getTextByIdCrLf(int32_t id)
{
    TLngStrRec rec = getTextById(id);
    if (replaceCrMarker(rec.text, QStringLiteral("\r\n")))
        rec.langId = langFinal;
    return rec;
}

bool TLngEnvironment::removeTranslator(const QObject* form)
{
    TFormTranslatorBase* t = findFormTranslator(form);
    if (!t)
        return false;
    // The list owns its translators, so this frees t.
    m_translators.deleteAt(m_translators.indexOf(t));
    return true;
}

TFormTranslatorBase* TLngEnvironment::findFormTranslator(const QObject* form) const
{
    // Refused early, so that a translator whose form() is null is not taken for a match.
    if (!form)
        return nullptr;
    for (int i = 0; i < m_translators.count(); ++i)
        if (m_translators.at(i) && m_translators.at(i)->form() == form)
            return m_translators.at(i);
    return nullptr;
}

TLngEnvironment* LngEnv()
{
    return globalEnv().get();
}

QString LngUnit::translateGerman(const char* utf8)
{
    // The German wording is itself the search key: if it changes in the code but not in the
    // language file, the text comes back in German.
    const QString text = QString::fromUtf8(utf8);
    TLngEnvironment* env = LngEnv();
    return env ? env->translateText(text, langGerman).text : text;
}

// ---------------------------------------------------------------------------------------------------------
// Routines

namespace LngUnit {

// Cuts the marks off the text and returns them, so that marks + text gives the original again.
QString splitLeadingMarks(QString& text)
{
    qsizetype n = 0;
    while (n < text.size() && isMark(text[n]))
        ++n;
    const QString marks = text.left(n);
    text.remove(0, n);
    return marks;
}

// "Name: " is cut to "Name" and ": " is returned. A text of marks alone is left empty.
QString splitTrailingMarks(QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && isMark(text[n - 1]))
        --n;
    const QString marks = text.mid(n);
    text.truncate(n);
    return marks;
}

UserLanguage userLanguage()
{
    return userLang();
}

void setUserLanguage(uint8_t primary, uint8_t sub)
{
    userLang() = {primary, sub};
}

uint8_t getCurrentLangId()
{
    TLngEnvironment* env = LngEnv();
    // A language set by setLanguage comes first, then the one settled by a lookup. Failing both,
    // the start language is worked out but not stored, unlike in ensureRequestedLanguage.
    if (env->effectiveLanguage() != 0)
        return env->effectiveLanguage();
    if (env->requestedLanguage() != 0)
        return env->requestedLanguage();
    return env->chooseStartLanguage();
}

QString getCurrentLangCode()
{
    return RootLanguages().codeByLangId(getCurrentLangId());
}

// English becomes 161 for a user with primary 9 and sub 1 or 4 and stays 9 for others; other ids
// pass through.
uint8_t refineEnglishLangId(uint8_t id)
{
    if (id != langEnglish)
        return id;
    const UserLanguage u = userLanguage();
    return u.primary == langEnglish && (u.sub == 1 || u.sub == 4) ? langUsEnglish : langEnglish;
}

TTranslationsGroup* findGroupOfText(const TLngEnvironment* env, const TLngFile* onlyFile, const QString& text,
                                    uint8_t sourceLangId, bool withUpperCores, MatchWay* way)
{
    if (way)
        *way = MatchWay::None;
    // env may be null as long as a single file is given.
    if (text.isEmpty() || (!env && !onlyFile))
        return nullptr;
    QString core = text;
    const QString leading = splitLeadingMarks(core);
    const QString trailing = splitTrailingMarks(core);
    const bool hasMarks = !leading.isEmpty() || !trailing.isEmpty();
    QString upper;
    QString upperCore;

    // One pass over the files for one way of matching; the upper-case forms of the text are made
    // when their way comes up.
    auto search = [&](MatchWay w) -> TTranslationsGroup* {
        if (w == MatchWay::Upper && upper.isEmpty())
            upper = text.toUpper();
        if (w == MatchWay::UpperCore && upperCore.isEmpty())
            upperCore = core.toUpper();
        auto searchFile = [&](const TLngFile* file) -> TTranslationsGroup* {
            for (int g = 0; g < file->groupCount(); ++g) {
                const TLngPhrase* p = file->group(g)->phraseOf(sourceLangId);
                if (!p)
                    continue;
                const bool hit = w == MatchWay::Exact   ? p->text() == text
                                 : w == MatchWay::Core  ? p->core() == core
                                 : w == MatchWay::Upper ? p->upperText() == upper
                                                        : p->upperCore() == upperCore;
                if (hit)
                    return file->group(g);
            }
            return nullptr;
        };
        if (onlyFile)
            return searchFile(onlyFile);
        for (int f = 0; f < env->fileCount(); ++f)
            if (TTranslationsGroup* g = searchFile(env->file(f)))
                return g;
        return nullptr;
    };

    // The way is the outer loop, so an exact match in the last file beats an upper-case match in
    // the first.
    for (MatchWay w : {MatchWay::Exact, MatchWay::Core, MatchWay::Upper, MatchWay::UpperCore}) {
        // Only a text with marks of its own is tried by its core: "Name:" finds a line "Name", but
        // "Name" does not find a line "Name:" in this way.
        if (w == MatchWay::Core && !hasMarks)
            continue;
        if (w == MatchWay::UpperCore && !withUpperCores)
            continue;
        if (TTranslationsGroup* g = search(w)) {
            if (way)
                *way = w;
            return g;
        }
    }
    return nullptr;
}

TLngStrRec TranslateTextTo(const TLngEnvironment* env, const QString& text, uint8_t sourceLangId, uint8_t targetLangId,
                           uint8_t secondLangId)
{
    // Returned with its source language whenever no translation is found, so the caller can tell
    // from langId which language it got.
    const TLngStrRec unchanged{text, sourceLangId};
    if (text.isEmpty() || sourceLangId == 0 || sourceLangId == langFinal || targetLangId == 0 ||
        targetLangId == langFinal)
        return unchanged;
    MatchWay way = MatchWay::None;
    const TTranslationsGroup* group = findGroupOfText(env, nullptr, text, sourceLangId, false, &way);
    if (!group)
        return unchanged;
    const TLngPhrase* line = group->phraseOf(targetLangId);
    if (!line && secondLangId != 0)
        line = group->phraseOf(secondLangId);
    if (!line)
        return unchanged;
    // An exact or upper-case match gives the line as the file has it: "DATEI" matching "Datei"
    // yields "File", not "FILE".
    if (way != MatchWay::Core)
        return {line->text(), line->langId()};
    QString core = text;
    const QString leading = splitLeadingMarks(core);
    const QString trailing = splitTrailingMarks(core);
    // The marks come from the given text, not from the line: with "DE=Datei" and "EN=File", "
    // Datei:" becomes "  File:".
    return {leading + line->core() + trailing, line->langId()};
}

TLngStrRec pickGermanOrEnglish(const QString& german, const QString& english)
{
    TLngEnvironment* env = LngEnv();
    const uint8_t lang = env->ensureRequestedLanguage();
    if (lang == langGerman)
        return {german, langGerman};
    if (lang == langEnglish)
        return {english, langEnglish};
    // For other languages the English text is the key. Where no line matches, or no language is
    // chosen yet, it comes back in English.
    return env->translateText(english, langEnglish);
}

TLngStrRec bestLineOfGroup(TLngEnvironment* env, const TTranslationsGroup& group)
{
    std::vector<uint8_t> order;
    if (env) {
        const uint8_t requested = env->ensureRequestedLanguage();
        // Requested language 12 with second 7 gives the order 12, 7, 9; English is added only if
        // it is not there yet. Unset languages (0) are skipped below.
        order = {requested, env->secondLanguage()};
        if (requested != langEnglish && env->secondLanguage() != langEnglish)
            order.push_back(langEnglish);
    } else {
        order = {langEnglish, langGerman};
    }
    for (uint8_t lang : order)
        if (lang != 0)
            if (const TLngPhrase* p = group.phraseOf(lang))
                return {p->text(), p->langId()};
    if (const TLngPhrase* p = group.firstNonRemark())
        return {p->text(), p->langId()};
    return {};
}

QString lngTextById(int32_t id)
{
    // Leaves "#13#" markers in the text, where lngRecById turns them into "\r".
    return LngEnv()->getTextById(id).text;
}

TLngStrRec lngRecById(int32_t id)
{
    return LngEnv()->getTextByIdCr(id);
}

QString lngTextByIdParam(int32_t id, const QString& param)
{
    // With no second value, a "%2" in the text stays.
    return withParams(lngRecById(id), &param, nullptr).text;
}

QString lngTextByIdInt(int32_t id, int64_t number)
{
    return lngTextByIdParam(id, QString::number(number));
}

QString textForCount(int64_t count, const QString& plural, const char* germanSingular)
{
    // Only exactly 1 takes the singular; 0 takes the plural. germanSingular is looked up with its
    // "%1" still in place, as the language file has it, and the count goes in afterwards.
    QString text = count == 1 ? translateGerman(germanSingular) : plural;
    return text.replace(QStringLiteral("%1"), QString::number(count));
}

QString groupedNumber(int64_t number)
{
    const uint8_t language = getCurrentLangId();
    if (language == langUnknown)
        return QString::number(number);
    // The three English ids share one locale; other languages use their code in lower case as the
    // locale name, so 12 gives "FR" and then "fr".
    const QLocale locale = language == langGerman ? QLocale(QLocale::German, QLocale::Germany)
                           : language == langEnglish || language == langUsEnglish || language == langDevEnglish
                               ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                               : QLocale(getCurrentLangCode().toLower());
    return locale.toString(static_cast<qlonglong>(number));
}

TLngStrRec lngRecById2Params(int32_t id, const QString& param1, const QString& param2)
{
    return withParams(lngRecById(id), &param1, &param2);
}

TMLStringList* newMLStringList(uint8_t langId)
{
    auto* list = new TMLStringList(langId);
    // The list belongs to mlLists from here on; callers keep the pointer but must not delete it.
    mlLists().add(list);
    return list;
}

void mlAddString(TMLStringList* list, const QString& text, int32_t number)
{
    if (list)
        list->add(text, number);
}

TLngStrRec mlStringById(const TMLStringList* list, int32_t number)
{
    // If a number was added twice, the first text counts. A null list or an unknown number gives
    // an empty record.
    const int index = list ? list->indexOfNumber(number) : -1;
    if (index < 0)
        return {};
    // The default text is the key, in the list's own language; if no language file has it, the
    // default itself is shown.
    TLngStrRec rec = LngEnv()->translateText(list->line(index), list->language());
    if (replaceCrMarker(rec.text, QStringLiteral("\r")))
        rec.langId = langFinal;
    return rec;
}

TLngStrRec mlStringByIdParam(const TMLStringList* list, int32_t number, const QString& param)
{
    return withParams(mlStringById(list, number), &param, nullptr);
}

QString withLineBreaks(QString text, LineBreak lineBreak)
{
    // For "\r" only the markers change; breaks already in the text stay.
    if (lineBreak == LineBreak::Cr) {
        replaceCrMarker(text, QStringLiteral("\r"));
        return text;
    }
    replaceCrMarker(text, QStringLiteral("\n"));
    // Pairs go first: if single "\r" were replaced before them, "a\r\nb" would end up with two
    // line breaks instead of one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void resetEnvironment()
{
    // The new environment is in place before the old one is destroyed, so code run by that
    // destruction already gets the new one from LngEnv. The user's language and the numbered
    // default texts stay.
    globalEnv() = std::make_unique<TLngEnvironment>();
}

} // namespace LngUnit
