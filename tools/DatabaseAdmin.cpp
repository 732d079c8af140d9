/*
 * Changes one field in the records of a chosen class in a single bulk run, driven by a dialog.
 * OkBtnClick turns the inputs into a TFieldEdit, has checkFieldEdit judge it for a fitting
 * message, and passes the same edit to runFieldEdit. That function repeats the check, so callers
 * without the dialog are held to the same rules. Three small predicates say which fields an
 * operation reads, removes and writes, and both the check and the run rely on them.
 */
#include "tools/DatabaseAdmin.h"

#include "foundation/MsgDlgUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tools/SpecialFunctionsFrame.h"
#include "tools/SpecialFunctionsInternal.h"
#include "tools/ToolsUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using ToolsUi::german;
using ToolsUi::named;

namespace DBAdminUnit {

namespace {
// The message in OkBtnClick spells this limit out as a number, so the two must change together.
constexpr int MaxFieldName = 31;

// The three predicates split the operations into steps: Copy reads and writes, Move reads, writes
// and removes, Remove only removes, and Assign only writes, taking its value from the edit instead
// of a field.
bool readsSource(TFieldOperation op)
{
    return op == TFieldOperation::Copy || op == TFieldOperation::Move;
}
bool removesSource(TFieldOperation op)
{
    return op == TFieldOperation::Remove || op == TFieldOperation::Move;
}
bool writesTarget(TFieldOperation op)
{
    return op != TFieldOperation::Remove;
}
} // namespace

bool isValidFieldName(const QByteArray& name, bool written)
{
    if (name.isEmpty() || name.size() > MaxFieldName)
        return false;
    // The cast is needed because char may be signed, and isalnum is undefined for negative values
    // such as the bytes of a UTF-8 umlaut.
    for (char ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            return false;
    // Fields that are only read may be any well-formed name, so "i" can be copied from or used in
    // a condition.
    if (!written)
        return true;
    // The id, the class and the link lists hold the store's own structure: a changed one breaks its index or
    // leaves links only one side knows of.
    if (name == "i" || name == "c")
        return false;
    // Refuses "l" followed by nothing but digits, such as "l5" or "l12"; "l" alone and "l5a" pass.
    if (name.size() >= 2 && name.at(0) == 'l') {
        bool digits = true;
        for (qsizetype i = 1; i < name.size(); ++i)
            digits = digits && std::isdigit(static_cast<unsigned char>(name.at(i)));
        if (digits)
            return false;
    }
    return true;
}

TFieldEditCheck checkFieldEdit(const TFieldEdit& e)
{
    // Only the fields the operation and condition use are looked at, so leftover text in an unused
    // input does not matter. Empty names are caught first, as isValidFieldName would report them
    // as badly formed.
    const bool needsSource = readsSource(e.operation) || removesSource(e.operation);
    if ((needsSource && e.source.isEmpty()) || (writesTarget(e.operation) && e.target.isEmpty()) ||
        (e.condition != TCondition::None && e.conditionField.isEmpty()))
        return TFieldEditCheck::FieldMissing;
    // A source counts as written only when it is removed: copying from "c" is accepted, moving
    // from "c" is not.
    if ((needsSource && !isValidFieldName(e.source, removesSource(e.operation))) ||
        (writesTarget(e.operation) && !isValidFieldName(e.target, true)) ||
        (e.condition != TCondition::None && !isValidFieldName(e.conditionField, false)))
        return TFieldEditCheck::BadFieldName;
    return TFieldEditCheck::Ok;
}

int runFieldEdit(const TFieldEdit& e)
{
    if (checkFieldEdit(e) != TFieldEditCheck::Ok)
        return -1;
    // User records hold the passwords and rights.
    if (e.recordClass == RecordClass::User && UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditUsers))
        return -1;
    const TBulkResult result =
        SpecialDeleteUnit::runBulk(UserCanEditSystems, nullptr, [&](TBulkRun& run, TBulkResult& r) {
            TMiniDB& db = run.db();
            // The ids are gathered before the first change, so the loop runs over a fixed list.
            const std::vector<int64_t> ids = SpecialFunctionsInternal::allOfClass(db, e.recordClass);
            for (size_t i = 0; i < ids.size(); ++i) {
                const int64_t id = ids[i];
                // Called ahead of the condition, so skipped records advance the progress too.
                run.progress();
                if (e.condition != TCondition::None) {
                    // The whole text is compared, case included. Equal goes on when the texts
                    // match and NotEqual when they differ; otherwise the record is left alone and
                    // not counted.
                    const bool equal = db.getValueW(id, e.conditionField) == e.conditionValue;
                    if (equal != (e.condition == TCondition::Equal))
                        continue;
                }
                // The value is taken before either field changes, as a move removes the source
                // afterwards.
                const QString value = readsSource(e.operation) ? db.getValueW(id, e.source) : e.value;
                if (writesTarget(e.operation))
                    db.setValueW(id, e.target, value);
                if (removesSource(e.operation))
                    db.deleteValue(id, e.source);
                // Counts each record that meets the condition, even if the new value equals the
                // old one.
                ++r.count;
            }
        });
    // 0 therefore means that the run went through but no record met the condition, while -1 means
    // that it did not go through.
    return result.ok() ? result.count : -1;
}

int showDBAdmin()
{
    TDBAdminForm* form = BasicsWinUnit::ensureKeptWindow<TDBAdminForm>(UnitMorvek100Win::mainForm());
    return form->exec();
}

} // namespace DBAdminUnit

using namespace DBAdminUnit;

TDBAdminForm::TDBAdminForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DBAdminForm"));
    setWindowTitle(QStringLiteral("Database Admin"));
    ClassCombo = named(new QComboBox(this), "ClassCombo");
    // The class number travels as item data, where currentEdit reads it back, so the captions are
    // for display only.
    for (int c = 1; c <= 22; ++c) {
        QString caption = UnitMorvek100::getDefaultClassCaption(c, false).text;
        if (caption.isEmpty())
            caption = QStringLiteral("Class") + QString::number(c);
        ClassCombo->addItem(caption, c);
    }
    // The index counts from 0 and the classes from 1, so index 4 preselects class 5.
    ClassCombo->setCurrentIndex(4);
    const auto editable = [this](const char* name) {
        auto* combo = named(new QComboBox(this), name);
        combo->setEditable(true);
        return combo;
    };
    SrcCombo = editable("SrcCombo");
    DstCombo = editable("DstCombo");
    IfCombo = editable("IfCombo");
    CopyRadio = named(new QRadioButton(german("kopieren"), this), "CopyRadio");
    MoveRadio = named(new QRadioButton(german("verschieben"), this), "MoveRadio");
    DelRadio = named(new QRadioButton(german("entfernen (Quelle)"), this), "DelRadio");
    SetRadio = named(new QRadioButton(german("Wert zuweisen"), this), "SetRadio");
    // Move is also the fallback in currentEdit when none of the other three buttons is checked.
    MoveRadio->setChecked(true);
    SetValueEd = named(new QLineEdit(this), "SetValueEd");
    IfCheck = named(new QCheckBox(german("Wenn Feld ... ist"), this), "IfCheck");
    IfNotCheck = named(new QCheckBox(german("Wenn Feld nicht ... ist"), this), "IfNotCheck");
    IfValueEd = named(new QLineEdit(this), "IfValueEd");
    OkBtn = named(new QPushButton(QStringLiteral("OK"), this), "OkBtn");
    CancelBtn = named(new QPushButton(german("Abbrechen"), this), "CancelBtn");

    auto* grid = new QGridLayout;
    int row = 0;
    // row is captured by reference and moves on with each call, so the order of the calls sets the
    // order of the lines.
    const auto add = [&](const char* caption, QWidget* field) {
        auto* label = new QLabel(german(caption), this);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row++, 1, 1, 2);
    };
    add("Tabelle (Datensatzart)", ClassCombo);
    add("Feldbezeichnung Quelle", SrcCombo);
    add("Feldbezeichnung Ziel", DstCombo);
    grid->addWidget(CopyRadio, row++, 1);
    grid->addWidget(MoveRadio, row++, 1);
    grid->addWidget(DelRadio, row++, 1);
    // row is not advanced here, which puts the value input beside its radio button; the condition
    // line below works the same way.
    grid->addWidget(SetRadio, row, 1);
    grid->addWidget(SetValueEd, row++, 2);
    grid->addWidget(IfCheck, row, 0);
    grid->addWidget(IfCombo, row, 1);
    grid->addWidget(IfValueEd, row++, 2);
    grid->addWidget(IfNotCheck, row++, 0);
    grid->setColumnStretch(2, 1);
    ToolsUi::layOutDialog(this, grid, OkBtn, CancelBtn);
    setMinimumWidth(520);
    layout()->setSizeConstraint(QLayout::SetMinimumSize);

    // clicked fires for the user's clicks but not for setChecked, hence the explicit RadioClick at
    // the end, which paints the initial state.
    for (QRadioButton* r : {CopyRadio, MoveRadio, DelRadio, SetRadio})
        connect(r, &QRadioButton::clicked, this, [this] { RadioClick(); });
    connect(IfCheck, &QCheckBox::clicked, this, [this] { IfCheckClick(); });
    connect(IfNotCheck, &QCheckBox::clicked, this, [this] { IfNotCheckClick(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    RadioClick();
}

void TDBAdminForm::RadioClick()
{
    // Which inputs matter is shown by colour; none is disabled.
    const auto paint = [](QWidget* w, bool matters) {
        // Both colours come from the parent, because the widget's own Base may already have been
        // repainted by an earlier call.
        QPalette p = w->palette();
        p.setColor(QPalette::Base, matters ? w->parentWidget()->palette().color(QPalette::Base)
                                           : w->parentWidget()->palette().color(QPalette::Window));
        w->setPalette(p);
    };
    paint(DstCombo, !DelRadio->isChecked());
    paint(SetValueEd, SetRadio->isChecked());
    paint(SrcCombo, !SetRadio->isChecked());
}

// Together with IfNotCheckClick this keeps at most one box checked. Both may be off, which
// currentEdit reads as no condition.
void TDBAdminForm::IfCheckClick()
{
    if (IfCheck->isChecked())
        IfNotCheck->setChecked(false);
}

void TDBAdminForm::IfNotCheckClick()
{
    if (IfNotCheck->isChecked())
        IfCheck->setChecked(false);
}

TFieldEdit TDBAdminForm::currentEdit() const
{
    TFieldEdit e;
    e.recordClass = ClassCombo->currentData().toInt();
    e.operation = CopyRadio->isChecked()  ? TFieldOperation::Copy
                  : DelRadio->isChecked() ? TFieldOperation::Remove
                  : SetRadio->isChecked() ? TFieldOperation::Assign
                                          : TFieldOperation::Move;
    // Field names are trimmed, but the values are taken as typed, so spaces around them count in
    // the comparison and in what is stored.
    e.source = SrcCombo->currentText().trimmed().toUtf8();
    e.target = DstCombo->currentText().trimmed().toUtf8();
    e.value = SetValueEd->text();
    e.condition = IfCheck->isChecked()      ? TCondition::Equal
                  : IfNotCheck->isChecked() ? TCondition::NotEqual
                                            : TCondition::None;
    e.conditionField = IfCombo->currentText().trimmed().toUtf8();
    e.conditionValue = IfValueEd->text();
    return e;
}

void TDBAdminForm::OkBtnClick()
{
    const TFieldEdit e = currentEdit();
    switch (checkFieldEdit(e)) {
    case TFieldEditCheck::FieldMissing:
        MsgDlgUnit::showError(QStringLiteral("Please enter a field"));
        return;
    case TFieldEditCheck::BadFieldName:
        MsgDlgUnit::showError(german("Feldnamen bestehen aus höchstens 31 Buchstaben und Ziffern; \"i\", \"c\" und "
                                     "Verknüpfungslisten \"l<n>\" können nicht geändert werden."));
        return;
    case TFieldEditCheck::Ok:
        break;
    }
    // Disabled for the length of the run, so that a further click cannot start a second one.
    OkBtn->setEnabled(false);
    const int count = runFieldEdit(e);
    OkBtn->setEnabled(true);
    // A count of 0 closes the dialog as well; only -1 keeps it open with the inputs in place.
    if (count >= 0)
        accept();
}
