#pragma once

#include "shell/ContentFrameUnit.h"

#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>

class QGroupBox;
class QListWidget;
class QPushButton;
class QToolButton;

// Which fields a printed list shows and in which order, apart from the widgets.
namespace PrintFieldsLogic {

// Added to a code: the field is printed (in a stored selection) or checked by default (in an offered item).
inline constexpr int32_t CheckedBit = 0x40000000;

// An offered field: its text and code (with CheckedBit when it is checked by default).
using TFieldItem = QPair<QString, int32_t>;

struct TFieldLine
{
    QString text;
    int32_t code = 0;
    bool checked = false;
    bool operator==(const TFieldLine&) const = default;
};

// The lines for the offered items: without a selection the defaults are checked in offered order; a stored
// selection brings its fields to the top in its order, checked as stored, the others following.
QList<TFieldLine> arrangeFields(const QList<TFieldItem>& items, const QString& selectionText);
// Every line's code in base 32, checked ones with CheckedBit, separated by ";".
QString selectionText(const QList<TFieldLine>& lines);
// The codes of all lines (or of the checked ones only); checked codes carry CheckedBit.
QList<int32_t> selectionCodes(const QList<TFieldLine>& lines, bool all);

} // namespace PrintFieldsLogic

// A check list of fields with up and down buttons and an optional save button.
class TPrintFieldsFrame : public TContentFrame
{
    Q_OBJECT
public:
    explicit TPrintFieldsFrame(QWidget* parent = nullptr);
    ~TPrintFieldsFrame() override;

    void setFields(const QList<PrintFieldsLogic::TFieldItem>& items, const QString& selectionText, bool showSave);
    void getSelection(QString& text, QList<int32_t>& codes, bool all) const;
    QList<PrintFieldsLogic::TFieldLine> lines() const;

    // up: the upper button.
    void UpDownClick(bool up);
    void BoxDblClick();
    void BoxClickCheck();
    virtual void SaveBtnClick();

    QGroupBox* GroupBox;
    QListWidget* Box;
    QWidget* UpDown;
    QToolButton* UpBtn;
    QToolButton* DownBtn;
    QWidget* SavePanel;
    QPushButton* SaveBtn;
};
