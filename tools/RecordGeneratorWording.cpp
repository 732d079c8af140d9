/*
 * Lets the user edit the singular and plural name of a record class in a small modal window and
 * stores the pair for the current language. The names are read before the window opens and written
 * only after it was closed with wrOk, while its fields still exist. A class that cannot be
 * renamed, an empty language code or a form that is no TContentForm ends the call before a window
 * is made.
 */
#include "foundation/LngUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tools/RecordGenerator.h"
#include "tools/ToolsUi.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

using ToolsUi::named;

namespace DemoDataGeneratorUnit {

namespace {

bool renamable(int recordClass)
{
    return recordClass == RecordClass::Building || recordClass == RecordClass::Door ||
           recordClass == RecordClass::Person;
}

} // namespace

bool editClassWording(QWidget* form, int recordClass)
{
    const QString language = LngUnit::getCurrentLangCode();
    auto* owner = qobject_cast<TContentForm*>(form);
    if (!renamable(recordClass) || language.isEmpty() || !owner)
        return false;
    TWindowFrame* window = owner->newWindowFrame(true);
    if (!window)
        return false;
    // Code run by the modal loop can destroy the window, and both edits with it. The QPointer is
    // null then, which keeps the texts from being read out of deleted fields and the window from
    // being deleted twice.
    QPointer<TWindowFrame> alive(window);
    auto* frame = new TContentFrame(window);
    frame->setObjectName(QStringLiteral("WordingFrame"));
    auto* singularLabel = new QLabel(QStringLiteral("Singular"), frame);
    auto* pluralLabel = new QLabel(QStringLiteral("Plural"), frame);
    auto* singular = named(new QLineEdit(frame), "SingularEd");
    auto* plural = named(new QLineEdit(frame), "PluralEd");
    singularLabel->setBuddy(singular);
    pluralLabel->setBuddy(plural);
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(30, 20, 30, 20);
    grid->addWidget(singularLabel, 0, 0);
    grid->addWidget(pluralLabel, 0, 1);
    grid->addWidget(singular, 1, 0);
    grid->addWidget(plural, 1, 1);
    grid->setRowStretch(2, 1);
    QString singularName;
    QString pluralName;
    UnitMorvek100::loadClassNames(UnitMorvek100::openMainDB(), recordClass, language, singularName, pluralName);
    singular->setText(singularName);
    plural->setText(pluralName);
    frame->setDesignSize(400, 160);
    window->setContent(frame, true);
    window->setClientSize(400, 200);
    window->setTitle(LngEnv()->translateText(QStringLiteral("Wording"), langEnglish).text, langFinal);
    window->setAutoCenter();
    // Enter in either field closes with wrOk, the one result that saves.
    for (QLineEdit* edit : {singular, plural})
        QObject::connect(edit, &QLineEdit::returnPressed, window, [window] { window->requestClose(wrOk); });
    const int result = window->showModal(singular);
    bool saved = false;
    if (alive && result == wrOk)
        saved = UnitMorvek100::saveClassNames(UnitMorvek100::openMainDB(), recordClass, language,
                                              singular->text().trimmed(), plural->text().trimmed(), ProgramOwnWrite);
    // Deletes the window on return, after the texts were read; a null pointer makes this do
    // nothing.
    std::unique_ptr<TWindowFrame> owned(alive.data());
    return saved;
}

} // namespace DemoDataGeneratorUnit
