#pragma once

// Translation of windows, frames and menus; the widget side of the translation system.

#include "foundation/LngUnit.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QMenu;

class TFormTranslator;

struct TComponentStrRec
{
    QString source;
    QString leadingMarks;
    QString trailingMarks;
    uint8_t langId = langUnknown; // langFinal: never translate
    bool lookedUp = false;
    TFormTranslator* translator = nullptr;
    const TTranslationsGroup* group = nullptr;

    // The text for the target (else the fallback) language; false when there is none.
    bool lookup(uint8_t target, uint8_t fallback, TLngStrRec& result);
    void setSource(const QString& text, uint8_t langId);
};

// The source texts of one control or menu item, so every language change starts from the design text.
class TComponentInfo : public TObject
{
public:
    TComponentInfo(QObject* component, TFormTranslator* translator, uint8_t langId);
    // Null once the component is gone.
    QObject* component() const { return m_component.data(); }
    TFormTranslator* translator() const { return m_translator; }
    void translate();
    void setCaptionText(const QString& text, uint8_t langId, bool translateNow);

    uint8_t captionShownIn = langUnknown;
    uint8_t hintShownIn = langUnknown;
    uint8_t placeholderShownIn = langUnknown;
    TComponentStrRec caption;
    TComponentStrRec hint;
    // What an empty field (a line edit, an editable combo) shows of what belongs in it.
    TComponentStrRec placeholder;

private:
    QPointer<QObject> m_component;
    TFormTranslator* m_translator;
};

class TFormTranslator : public TFormTranslatorBase
{
public:
    TFormTranslator(TLngEnvironment* env, QWidget* form, uint8_t designLangId, TLngFile* file);
    QObject* form() const override { return m_form.data(); }
    void translate(uint8_t langId, uint8_t secondLangId) override;
    void translateNow();

    TComponentInfo* findInfo(const QObject* component) const;
    // Made (from the component's present texts, in the design language) when missing.
    TComponentInfo* infoOf(QObject* component);
    bool forget(const QObject* component);
    void setComponentText(QObject* component, const QString& text, uint8_t langId, bool translateNow);

    uint8_t designLanguage() const { return m_designLang; }
    uint8_t currentLanguage() const { return m_currentLang; }
    uint8_t secondLanguage() const { return m_secondLang; }
    TLngFile* languageFile() const { return m_file; }
    void setLanguageFile(TLngFile* file) { m_file = file; }
    TLngEnvironment* environment() const { return m_env; }
    int infoCount() const { return m_infos.count(); }

private:
    void translateOwned(QObject* parent);

    TLngEnvironment* m_env;
    QPointer<QWidget> m_form;
    uint8_t m_designLang;
    uint8_t m_currentLang = langUnknown;
    uint8_t m_secondLang = langUnknown;
    TLngFile* m_file;
    TTypedList<TComponentInfo> m_infos;
};

// The class library's standard bitmap-button kinds.
enum TBitBtnKind : int
{
    bkCustom = 0,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll,
    bkNoToAll,
    bkYesToAll,
};

namespace LngUnit {

// Frames are embedded widgets translated in their own right; forms are windows (menus excluded).
void markAsFrame(QWidget* widget);
bool isFrame(const QObject* object);
bool isFormOrFrame(const QObject* object);

TFormTranslator* registerForm(TLngEnvironment& env, QWidget* form, uint8_t designLangId = langGerman,
                              TLngFile* file = nullptr);
void unregisterForm(TLngEnvironment& env, QWidget* form);
TFormTranslator* findFormTranslator(const TLngEnvironment& env, const QObject* form);
// The translator whose form or frame the component belongs to: the nearest form or frame, itself included.
TFormTranslator* findTranslatorOf(const TLngEnvironment& env, const QObject* component);
void forgetComponent(TLngEnvironment& env, const QObject* component);
// env may be null: the text is then set as it is.
void setCaption(TLngEnvironment* env, QObject* component, const QString& text, uint8_t langId);

// Sub-items, one per language of the loaded files, sorted; each click hands over its root language.
void buildLanguageMenu(TLngEnvironment& env, QMenu* menu, bool withDeveloperEnglish,
                       const std::function<void(const TRootLanguage&)>& onClick);
void setLanguageMenuCaption(QObject* menuItem);

void setTranslatedCaption(QObject* component, const QString& text, uint8_t langId);
void setCaptionFromRec(QObject* component, const TLngStrRec& rec);
void setCaptionById(QObject* component, int32_t id);
void setCaptionWithColon(QObject* component, const TLngStrRec& rec);
void setTwoLineCaptions(const QString& text, QObject* component1, QObject* component2);

// Direct access, untranslated. Texts are always shown as plain text, never as markup.
QString componentCaption(const QObject* component);
void setComponentCaption(QObject* component, const QString& text);
QString componentHint(const QObject* component);
void setComponentHint(QObject* component, const QString& text);
// The placeholder of a line edit or an editable combo; empty for anything else.
QString componentPlaceholder(const QObject* component);
void setComponentPlaceholder(QObject* component, const QString& text);

QString bitBtnKindCaption(int kind);
void applyBitBtnKindCaption(QAbstractButton* button, TBitBtnKind kind);

} // namespace LngUnit
