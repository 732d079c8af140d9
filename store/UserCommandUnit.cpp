/*
 * Keeps the caption of the command being carried out in one process-wide record and builds the
 * sentences about a refusal from it. The outermost TCommandScope fills the record and its
 * destructor clears it. An empty caption is the sign that no command runs, so the text functions
 * test for that before they put the caption into a translated sentence.
 */
#include "store/UserCommandUnit.h"

#include "foundation/LngUnit.h"

namespace UserCommandUnit {

namespace {
struct Running
{
    QString caption;
    bool keepsInput = false;
};
Running& running_()
{
    static Running r;
    return r;
}

QString withCaption(const char* text)
{
    QString t = LngUnit::translateGerman(text);
    // Filled in after the translation, so a translated sentence must keep its %1 but may place it
    // anywhere.
    t.replace(QStringLiteral("%1"), running_().caption);
    return t;
}
} // namespace

TCommandScope::TCommandScope(const QString& caption, bool keepsInput)
{
    Running& r = running_();
    // m_outer stays false here, so the destructor of a nested scope does not clear the outer
    // command.
    if (!r.caption.isEmpty())
        return;
    m_outer = true;
    QString shown = caption;
    shown.remove(QLatin1Char('&'));
    // A menu item's dots say that a window follows; the box names the command.
    shown = shown.trimmed();
    // "&Export ..." is "Export ..." by now; the chop leaves "Export ", hence the second trim
    // below.
    if (shown.endsWith(QLatin1String("...")))
        shown.chop(3);
    r.caption = shown.trimmed();
    r.keepsInput = keepsInput;
}

TCommandScope::~TCommandScope()
{
    if (m_outer)
        running_() = Running{};
}

QString current()
{
    return running_().caption;
}

bool running()
{
    return !running_().caption.isEmpty();
}

QString notDoneText()
{
    return running() ? withCaption("\"%1\" wurde nicht ausgeführt.") : QString();
}

QString pressAgainForFolder()
{
    if (!running())
        return LngUnit::translateGerman("Sobald in den Ordner geschrieben werden kann, versuchen Sie es erneut.");
    if (running_().keepsInput)
        return withCaption("Ihre Eingabe bleibt erhalten: Sobald in den Ordner geschrieben werden kann, klicken Sie "
                           "erneut auf \"%1\".");
    return withCaption("Sobald in den Ordner geschrieben werden kann, klicken Sie erneut auf \"%1\".");
}

QString pressAgainForFile()
{
    if (!running())
        return {};
    if (running_().keepsInput)
        return withCaption("Ihre Eingabe bleibt erhalten: Sobald die Datei wieder beschrieben werden kann, klicken "
                           "Sie erneut auf \"%1\".");
    return withCaption("Sobald die Datei wieder beschrieben werden kann, klicken Sie erneut auf \"%1\".");
}

} // namespace UserCommandUnit
