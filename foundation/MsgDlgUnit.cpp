/*
 * Writes integers and doubles as base-32 text and reads them back, and builds the modal message
 * and input boxes. The number functions share two templates that differ only in width. On the
 * dialog side a box type and a set of button bits become a platform request, which
 * platform::dialogs() shows; its result goes back unchanged, or as 0 to 3 from the forms with
 * custom captions. Captions are translated either from their wording or by number from a German
 * list that is built on first use and kept.
 */
#include "foundation/MsgDlgUnit.h"

#include "foundation/LngUnit.h"
#include "platform/Dialogs.h"

#include <bit>
#include <limits>

namespace MsgDlgUnit {

namespace {
constexpr char Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

// MaxDigits has to hold the widest value at 5 bits a digit: 7 digits cover 32 bits and 13 cover
// 64. With a smaller number the loop would write in front of the buffer.
template <typename Signed, int MaxDigits> QByteArray toBase32(Signed value, bool isSigned)
{
    using Unsigned = std::make_unsigned_t<Signed>;
    // The minimum has no positive counterpart, so negating it would overflow. It is written as its
    // bit pattern without a minus instead: for 32 bits that is "2000000" (2 * 32^6 = 2^31), which
    // fromBase32 turns back into the minimum.
    const bool negative = isSigned && value < 0 && value != std::numeric_limits<Signed>::min();
    Unsigned u = negative ? static_cast<Unsigned>(-value) : static_cast<Unsigned>(value);
    char buffer[MaxDigits];
    int pos = MaxDigits;
    // Digits come out lowest first, so the buffer fills from its end: 100 = 3 * 32 + 4 gives "34".
    // Testing after the first round makes 0 come out as "0" and not as an empty text.
    do {
        buffer[--pos] = Digits[u & 31u];
        u >>= 5;
    } while (u != 0);
    QByteArray out;
    if (negative)
        out += '-';
    out.append(buffer + pos, MaxDigits - pos);
    return out;
}

template <typename Signed, int MaxDigits> Signed fromBase32(const QByteArray& text)
{
    using Unsigned = std::make_unsigned_t<Signed>;
    qsizetype start = 0;
    const bool negative = !text.isEmpty() && text.at(0) == '-';
    if (negative)
        start = 1;
    // The sign does not count towards the limit. An overlong text reads as 0 as a whole, not as
    // its first digits.
    if (text.size() - start > MaxDigits)
        return 0;
    Unsigned u = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const char c = text.at(i);
        unsigned digit;
        // Only upper-case letters count as digits, and one foreign character makes the whole text
        // read as 0. An empty text or a lone "-" never enters the loop and gives 0 as well.
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'V')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return 0;
        u = static_cast<Unsigned>((u << 5) | digit);
    }
    // Negation in unsigned arithmetic wraps like the fixed-width original.
    return static_cast<Signed>(negative ? static_cast<Unsigned>(0u - u) : u);
}
} // namespace

QByteArray intToBase32(int32_t value, bool isSigned)
{
    // With isSigned false, -1 is written as its 32 bits, "3VVVVVV"; with true it is "-1".
    // base32ToInt reads both back as -1.
    return toBase32<int32_t, 7>(value, isSigned);
}
int32_t base32ToInt(const QByteArray& text)
{
    return fromBase32<int32_t, 7>(text);
}
QByteArray int64ToBase32(int64_t value, bool isSigned)
{
    return toBase32<int64_t, 13>(value, isSigned);
}
int64_t base32ToInt64(const QByteArray& text)
{
    return fromBase32<int64_t, 13>(text);
}

QByteArray floatToBase32(double value)
{
    // The bits are written, not the numeric value, so nothing is rounded: 1.0 becomes
    // "3VS0000000000". Unsigned, because the top bit is the sign of the double and must not turn
    // into a minus in the text.
    return int64ToBase32(std::bit_cast<int64_t>(value), false);
}

double base32ToFloat(const QByteArray& text)
{
    // A text that does not parse yields the integer 0, whose bits are the double 0.0.
    return std::bit_cast<double>(base32ToInt64(text));
}

} // namespace MsgDlgUnit

// ---------------------------------------------------------------- message dialogs

namespace MsgDlgUnit {

namespace {

const TMLStringList* unitTexts()
{
    static const TMLStringList* list = [] {
        TMLStringList* l = LngUnit::newMLStringList(langGerman);
        // The unit's name takes number 0, so the texts below start at 1. Their position is the
        // number that getText, translatedCaptions, inputText and showInfoDontShowAgain rely on; a
        // new text belongs at the end, or the later numbers shift.
        LngUnit::mlAddString(l, QStringLiteral("MsgDlgUnit"), 0);
        const char* texts[] = {
            "Informationen", "Fehler", "Bestätigung", "Warnung", "Ja",
            "Nein",          "OK",     "Abbrechen",   "Eingabe", "Diese Meldung nicht mehr anzeigen"};
        int n = 1;
        for (const char* t : texts)
            LngUnit::mlAddString(l, QString::fromUtf8(t), n++);
        return l;
    }();
    return list;
}

QString fromEnglish(const QString& text)
{
    // The English wording itself is the key here, so changing a literal at a call changes what is
    // looked up.
    return LngEnv()->translateText(text, langEnglish).text;
}
QString fromGerman(const QString& text)
{
    return LngEnv()->translateText(text, langGerman).text;
}

platform::MessageKind kindOf(int dlgType)
{
    switch (dlgType) {
    case mtWarning:
        return platform::MessageKind::Warning;
    case mtError:
        return platform::MessageKind::Error;
    case mtInformation:
        return platform::MessageKind::Information;
    case mtConfirmation:
        return platform::MessageKind::Confirmation;
    // An unknown type still gives a usable box: a plain one, for which captionOf returns an empty
    // title.
    default:
        return platform::MessageKind::Plain;
    }
}

// Buttons of a set in the order the toolkit shows them.
QList<int> buttonsOf(int buttons)
{
    QList<int> out;
    // The order of this table decides the order of the buttons, not the value of the bits. mbOK |
    // mbCancel (12) gives drOk, then drCancel; a bit that is not listed adds no button.
    const std::pair<int, int> order[] = {{mbYes, platform::drYes},
                                         {mbNo, platform::drNo},
                                         {mbOK, platform::drOk},
                                         {mbRetry, platform::drRetry},
                                         {mbCancel, platform::drCancel}};
    for (const auto& [bit, result] : order)
        if (buttons & bit)
            out.append(result);
    return out;
}

// Translated captions of the standard buttons; a button whose translation is empty keeps the toolkit's.
QMap<int, QString> translatedCaptions(const QList<int>& buttons)
{
    QMap<int, QString> captions;
    for (int result : buttons) {
        const int textNo = result == platform::drOk       ? 7
                           : result == platform::drCancel ? 8
                           : result == platform::drYes    ? 5
                           : result == platform::drNo     ? 6
                                                          : 0;
        // Retry has no text in the unit's list, so it gets no entry and keeps the toolkit's
        // caption.
        if (textNo == 0)
            continue;
        const QString caption = getText(textNo);
        if (!caption.isEmpty())
            captions.insert(result, caption);
    }
    return captions;
}

platform::MessageRequest makeRequest(const QString& text, int dlgType, int buttons)
{
    platform::MessageRequest r;
    r.kind = kindOf(dlgType);
    r.caption = captionOf(dlgType);
    r.text = text;
    r.buttons = buttonsOf(buttons);
    // Reads r.buttons, so it has to come after the line that fills it.
    r.buttonCaptions = translatedCaptions(r.buttons);
    // A windowless run answers a question as if the dialog were closed: a refusal.
    r.defaultResult = buttons == mbOK ? platform::drOk : platform::drNone;
    return r;
}

// Blank room for an edit field or a check box under the text.
QString paddedPrompt(const QString& text)
{
    QString padded = text;
    // Length is measured in UTF-8 bytes, so an umlaut counts twice: "Größe" has 7 bytes and gets
    // 33 blanks. From 40 bytes on, only the line breaks are added.
    const qsizetype bytes = text.toUtf8().size();
    if (bytes < 40)
        padded += QString(40 - bytes, QLatin1Char(' '));
    return padded + QStringLiteral("\r\r\r");
}

int mapThreeWay(int result)
{
    // Undoes the assignment made in askCustomButtons and askTaskDialog, where captions 1, 2 and 3
    // travel as Yes, No and Retry. Cancel and a closed box both end up as 0.
    switch (result) {
    case platform::drYes:
        return 1;
    case platform::drNo:
        return 2;
    case platform::drRetry:
        return 3;
    default:
        return 0;
    }
}

} // namespace

QString captionOf(int dlgType)
{
    switch (dlgType) {
    case mtWarning:
        return fromEnglish(QStringLiteral("Warning"));
    case mtError:
        return fromEnglish(QStringLiteral("Error"));
    case mtInformation:
        return fromEnglish(QStringLiteral("Information"));
    case mtConfirmation:
        return fromEnglish(QStringLiteral("Confirmation"));
    default:
        return {};
    }
}

QString getText(int number)
{
    return LngUnit::mlStringById(unitTexts(), number).text;
}

int showMessageDlg(const QString& text, int dlgType, int buttons)
{
    // The simple forms below end here; they differ only in type and buttons and pass the
    // platform's result on.
    return platform::dialogs().showMessage(makeRequest(text, dlgType, buttons));
}

int showInfo(const QString& text)
{
    return showMessageDlg(text, mtInformation, mbOK);
}
int showWarning(const QString& text)
{
    return showMessageDlg(text, mtWarning, mbOK);
}
int showError(const QString& text)
{
    return showMessageDlg(text, mtError, mbOK);
}
int askYesNo(const QString& text)
{
    return showMessageDlg(text, mtConfirmation, mbYes | mbNo);
}
int askYesCancel(const QString& text)
{
    return showMessageDlg(text, mtConfirmation, mbYes | mbCancel);
}
int askOkCancel(const QString& text)
{
    return showMessageDlg(text, mtConfirmation, mbOK | mbCancel);
}
int askErrorYesCancel(const QString& text)
{
    return showMessageDlg(text, mtError, mbYes | mbCancel);
}

int askCustomButtons(const QString& text, const QString& caption1, const QString& caption2, const QString& caption3,
                     bool withCancel)
{
    // An empty caption leaves its button out but does not renumber the others: with only captions
    // 1 and 3 given, the answers are 1 and 3, not 1 and 2.
    const int buttons = (caption1.isEmpty() ? 0 : mbYes) | (caption2.isEmpty() ? 0 : mbNo) |
                        (caption3.isEmpty() ? 0 : mbRetry) | (withCancel ? mbCancel : 0);
    if (buttons == 0)
        return 0;
    platform::MessageRequest r;
    r.kind = platform::MessageKind::Confirmation;
    r.caption = captionOf(mtConfirmation);
    r.text = text;
    r.buttons = buttonsOf(buttons);
    // Becomes 0 in mapThreeWay, the same answer as cancel.
    r.defaultResult = platform::drNone;
    if (!caption1.isEmpty())
        r.buttonCaptions.insert(platform::drYes, caption1);
    if (!caption2.isEmpty())
        r.buttonCaptions.insert(platform::drNo, caption2);
    if (!caption3.isEmpty())
        r.buttonCaptions.insert(platform::drRetry, caption3);
    if (withCancel)
        r.buttonCaptions.insert(platform::drCancel, fromGerman(QStringLiteral("Abbruch")));
    return mapThreeWay(platform::dialogs().showMessage(r));
}

int askTaskDialog(QObject* parent, const QString& text, const QString& caption1, const QString& caption2,
                  const QString& caption3, bool withCancel)
{
    platform::MessageRequest r;
    r.kind = platform::MessageKind::Plain;
    r.taskDialog = true;
    r.parent = parent;
    // With a second caption or a cancel button there is something to decide, so the title is
    // "Confirm"; a box without either is titled "Info".
    r.caption = QLatin1Char(' ') +
                fromEnglish(withCancel || !caption2.isEmpty() ? QStringLiteral("Confirm") : QStringLiteral("Info"));
    r.text = text;
    r.defaultResult = platform::drNone;
    const std::pair<const QString*, int> custom[] = {
        {&caption1, platform::drYes}, {&caption2, platform::drNo}, {&caption3, platform::drRetry}};
    for (const auto& [caption, result] : custom)
        if (!caption->isEmpty()) {
            r.buttons.append(result);
            r.buttonCaptions.insert(result, *caption);
        }
    // Cancel is added without a caption of its own, unlike in askCustomButtons, and after the
    // custom buttons, so it stays last in the list.
    if (withCancel)
        r.buttons.append(platform::drCancel);
    return mapThreeWay(platform::dialogs().showMessage(r));
}

bool inputText(const QString& prompt, QString& value, bool editable)
{
    platform::InputRequest r;
    r.kind = platform::MessageKind::Information;
    r.prompt = paddedPrompt(prompt);
    r.editable = editable;
    r.buttons = editable ? QList<int>{platform::drOk, platform::drCancel} : QList<int>{platform::drOk};
    r.buttonCaptions = translatedCaptions(r.buttons);
    r.caption = editable ? getText(9) : captionOf(mtInformation);
    // The dialog edits a copy. The caller's value is overwritten only after OK in an editable box,
    // so a cancelled or read-only one leaves it alone.
    QString answer = value;
    const bool ok = platform::dialogs().inputText(r, answer);
    if (ok && editable)
        value = answer;
    return ok;
}

void showTextToCopy(const QString& text, const QString& value)
{
    // inputText takes its value by reference, so a constant text needs a local copy.
    QString copy = value;
    inputText(text, copy, false);
}

bool showInfoDontShowAgain(const QString& text)
{
    platform::MessageRequest r = makeRequest(paddedPrompt(text), mtInformation, mbOK);
    r.checkBoxText = getText(10);
    bool checked = false;
    // The dialog's result is not used; only the state of the check box goes back.
    platform::dialogs().showMessageWithCheck(r, checked);
    return checked;
}

void showInfoById(int32_t id)
{
    showInfo(LngUnit::lngTextById(id));
}
void showErrorById(int32_t id)
{
    showError(LngUnit::lngTextById(id));
}

void showTaskInfo(QObject* parent, const QString& text)
{
    askTaskDialog(parent, text, fromEnglish(QStringLiteral("Ok")), QString(), QString(), false);
}

void showTaskInfoById(QObject* parent, int32_t id)
{
    showTaskInfo(parent, LngUnit::lngTextById(id));
}

void showFileNotFound(const QString& fileName)
{
    // The file name stays outside the translated text, since the lookup goes by the fixed German
    // wording.
    showError(fromGerman(QStringLiteral("Datei nicht gefunden:")) + QLatin1Char('\r') + fileName);
}

int extraButtonWidth(const QString& caption)
{
    const qsizetype bytes = caption.toUtf8().size();
    // "Abbrechen" has 9 bytes and adds 20 pixels, "Bestätigen" has 11 and adds 60; up to 8 bytes
    // add nothing.
    return bytes > 8 ? static_cast<int>(bytes - 8) * 20 : 0;
}

} // namespace MsgDlgUnit
