#pragma once

#include "foundation/ListUnit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

class QObject;

// Language ids: the Windows primary language ids for real languages, plus the program's own.
constexpr uint8_t langUnknown = 0;
constexpr uint8_t langGerman = 7;
constexpr uint8_t langEnglish = 9;
constexpr uint8_t langRemark = 160;
constexpr uint8_t langUsEnglish = 161;
constexpr uint8_t langBrazilian = 162;
constexpr uint8_t langEsperanto = 163;
constexpr uint8_t langDevEnglish = 164;
constexpr uint8_t langFinal = 176;     // built by the program, never translated again
constexpr uint8_t langRequested = 177; // stands for the requested language

// A text together with the language it is in.
struct TLngStrRec
{
    QString text;
    uint8_t langId = langUnknown;
    bool operator==(const TLngStrRec&) const = default;
};

struct TRootLanguage
{
    QString code;
    QString nativeName;
    QString englishName;
    uint8_t id = 0;
    uint8_t variantId = 0;
};

class TRootLanguagesList
{
public:
    TRootLanguagesList();
    int count() const { return static_cast<int>(m_rows.size()); }
    const TRootLanguage& at(int index) const { return m_rows[static_cast<std::size_t>(index)]; }
    uint8_t langIdByCode(const QString& code) const;
    QString codeByLangId(uint8_t id) const;

private:
    std::vector<TRootLanguage> m_rows;
};

const TRootLanguagesList& RootLanguages();

// A text with its core (the text without leading and trailing marks); upper-case forms are made on first need.
struct TStrFixumRec
{
    enum
    {
        Text = 0,
        Core = 1,
        Upper = 2,
        UpperCore = 3
    };
    std::array<QString, 4> texts;
    bool upperDone = false;
    QString leadingMarks;
    QString trailingMarks;
    uint8_t langId = langUnknown;
};

class TLngPhrase : public TObject
{
public:
    TLngPhrase(const QString& text, uint8_t langId);
    const QString& text() const { return m_rec.texts[TStrFixumRec::Text]; }
    const QString& core() const { return m_rec.texts[TStrFixumRec::Core]; }
    const QString& upperText() const;
    const QString& upperCore() const;
    const QString& leadingMarks() const { return m_rec.leadingMarks; }
    const QString& trailingMarks() const { return m_rec.trailingMarks; }
    uint8_t langId() const { return m_rec.langId; }

private:
    void makeUpper() const;
    mutable TStrFixumRec m_rec;
};

class TLngFile;
class TLngEnvironment;

class TTranslationsGroup : public TObject
{
public:
    explicit TTranslationsGroup(TLngFile* file) : m_file(file) {}
    int32_t id() const { return m_id; }
    void setId(int32_t id) { m_id = id; }
    TLngFile* file() const { return m_file; }
    int phraseCount() const { return m_phrases.count(); }
    TLngPhrase* phrase(int index) const { return m_phrases.at(index); }
    // The line in that language; nullptr when none.
    TLngPhrase* phraseOf(uint8_t langId) const;
    // A second line of a language replaces the first.
    void setPhrase(const QString& text, uint8_t langId);
    TLngPhrase* firstNonRemark() const;

private:
    int32_t m_id = 0;
    TLngFile* m_file;
    TTypedList<TLngPhrase> m_phrases;
};

class TLngFile : public TObject
{
public:
    TLngFile(TLngEnvironment* env, const QString& fileName) : m_env(env), m_fileName(fileName) {}
    const QString& fileName() const { return m_fileName; }
    TLngEnvironment* environment() const { return m_env; }
    int groupCount() const { return m_groups.count(); }
    TTranslationsGroup* group(int index) const { return m_groups.at(index); }
    bool hasLanguage(uint8_t langId) const;

    // False when the file cannot be read; the groups are then empty.
    bool loadFromFile();
    // Raw file content, converted by its byte-order mark (none: the system ANSI code page).
    bool loadFromBytes(const QByteArray& bytes);
    void loadFromText(const QString& text);

private:
    void parseGroup(const QString& text, qsizetype from, qsizetype to);

    TLngEnvironment* m_env;
    QString m_fileName;
    TTypedList<TTranslationsGroup> m_groups;
};

// What the form translation needs of a form's translator; the widget side implements it.
class TFormTranslatorBase : public TObject
{
public:
    virtual QObject* form() const = 0;
    virtual void translate(uint8_t langId, uint8_t secondLangId) = 0;
};

class TLngEnvironment : public TObject
{
public:
    TLngEnvironment() = default;
    ~TLngEnvironment() override;

    // An already loaded file of that name is returned as it is.
    TLngFile* loadFile(const QString& fileName, bool keepWhenEmpty = false);
    TLngFile* loadFromText(const QString& text);
    TLngFile* loadFromBytes(const QByteArray& bytes);
    TLngFile* findFile(const QString& fileName) const;
    // Forgets every loaded file and registered form and the chosen language: as before the first load.
    void unloadFiles();
    int fileCount() const { return m_files.count(); }
    TLngFile* file(int index) const { return m_files.at(index); }

    bool hasLanguage(uint8_t langId) const;
    uint8_t chooseStartLanguage() const;

    uint8_t requestedLanguage() const { return m_requested; }
    uint8_t secondLanguage() const { return m_second; }
    uint8_t effectiveLanguage() const { return m_effective; }
    // The requested language, chosen and stored when still 0.
    uint8_t ensureRequestedLanguage();
    // Switches the language and translates every registered form again; nothing without a loaded file.
    void setLanguage(uint8_t langId, uint8_t secondLangId);

    TLngStrRec translateText(const QString& text, uint8_t sourceLangId);
    TLngStrRec getTextById(int32_t id);
    TLngStrRec getTextByIdCr(int32_t id);
    TLngStrRec getTextByIdCrLf(int32_t id);

    // Registered forms and frames; the list owns the translators.
    int translatorCount() const { return m_translators.count(); }
    TFormTranslatorBase* translator(int index) const { return m_translators.at(index); }
    void addTranslator(TFormTranslatorBase* translator) { m_translators.add(translator); }
    // Removes and frees the translator of the form; false when there is none.
    bool removeTranslator(const QObject* form);
    TFormTranslatorBase* findFormTranslator(const QObject* form) const;

private:
    TTypedList<TLngFile> m_files;
    TTypedList<TFormTranslatorBase> m_translators;
    uint8_t m_requested = langUnknown;
    uint8_t m_second = langEnglish;
    uint8_t m_effective = langUnknown;
};

// The program's one environment.
TLngEnvironment* LngEnv();

namespace LngUnit {
// A German design or message text in the program's language; the text itself while no language is loaded.
QString translateGerman(const char* utf8);
} // namespace LngUnit

// Numbered default texts of a unit, written in one language.
class TMLStringList : public TObject
{
public:
    explicit TMLStringList(uint8_t langId) : m_langId(langId) {}
    uint8_t language() const { return m_langId; }
    void add(const QString& text, int32_t number)
    {
        m_lines.append(text);
        m_numbers.append(number);
    }
    int count() const { return static_cast<int>(m_lines.size()); }
    // -1 when the number is not in the list.
    int indexOfNumber(int32_t number) const { return static_cast<int>(m_numbers.indexOf(number)); }
    const QString& line(int index) const { return m_lines.at(index); }

private:
    uint8_t m_langId;
    QStringList m_lines;
    QList<int32_t> m_numbers;
};

namespace LngUnit {

// Characters below 33, "." and ":" at the start or end of a text; the text keeps the rest.
QString splitLeadingMarks(QString& text);
QString splitTrailingMarks(QString& text);

// The user's language as Windows reports it: primary id and sub-language id.
struct UserLanguage
{
    uint8_t primary = 0;
    uint8_t sub = 0;
};
UserLanguage userLanguage();
// Lets the program (and tests) fix the user's language; read from the system at start.
void setUserLanguage(uint8_t primary, uint8_t sub);

uint8_t getCurrentLangId();
QString getCurrentLangCode();
uint8_t refineEnglishLangId(uint8_t id);

// Ways a text can match a line, tried in this order.
enum class MatchWay
{
    None,
    Exact,
    Core,
    Upper,
    UpperCore
};

// The first group (of one file, or of all files in load order) holding a line in the source language that
// matches the text; the fourth way (upper-cased cores) only when asked.
TTranslationsGroup* findGroupOfText(const TLngEnvironment* env, const TLngFile* onlyFile, const QString& text,
                                    uint8_t sourceLangId, bool withUpperCores, MatchWay* way = nullptr);

TLngStrRec TranslateTextTo(const TLngEnvironment* env, const QString& text, uint8_t sourceLangId, uint8_t targetLangId,
                           uint8_t secondLangId);
TLngStrRec pickGermanOrEnglish(const QString& german, const QString& english);

// The line a numbered text is shown in; env may be null.
TLngStrRec bestLineOfGroup(TLngEnvironment* env, const TTranslationsGroup& group);

QString lngTextById(int32_t id);
TLngStrRec lngRecById(int32_t id);
QString lngTextByIdParam(int32_t id, const QString& param);
QString lngTextByIdInt(int32_t id, int64_t number);
// A text that names a count: for exactly one its singular form (a German text of the language file, shown in the
// program's language), else the plural text as the caller has it; %1 becomes the count either way.
QString textForCount(int64_t count, const QString& plural, const char* germanSingular);
TLngStrRec lngRecById2Params(int32_t id, const QString& param1, const QString& param2);

TMLStringList* newMLStringList(uint8_t langId);
void mlAddString(TMLStringList* list, const QString& text, int32_t number);
TLngStrRec mlStringById(const TMLStringList* list, int32_t number);
TLngStrRec mlStringByIdParam(const TMLStringList* list, int32_t number, const QString& param);

// Replaces the global environment by an empty one (frees loaded files and translators).
void resetEnvironment();

} // namespace LngUnit
