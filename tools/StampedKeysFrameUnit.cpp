#include "tools/StampedKeysFrameUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/StringGrid.h"
#include "shell/WindowFrameUnit.h"
#include "shell/WordWrapUnit.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UniquePiecesUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int MaxColumnWidth = 300;
constexpr int KeyTextLength = 40;
constexpr int ShortLabelLimit = 8;

QString blankFirst(const QString& text)
{
    return QLatin1Char(' ') + text;
}

QString translated(const char* german)
{
    return LngEnv()->translateText(QString::fromUtf8(german), langGerman).text;
}

QLabel* newLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

namespace StampedKeysFrameUnit {

QStringList pieceRowTexts(const TUniquePieces_LineInfo& line)
{
    QStringList texts(GridColumns);
    texts[0] = line.marking;
    TMiniDB* db = UnitMorvek100::mainDB();
    const TOwnerInfo* possession = line.entry;
    int64_t cabinet = possession ? possession->cabinetId : 0;
    QString hook;
    int64_t found = cabinet;
    if (line.getCabinetPosition(true, found, hook) && found != 0)
        cabinet = found;
    if (db && cabinet != 0)
        texts[1] = db->getValueW(cabinet, QByteArrayLiteral("n"));
    texts[2] = hook;
    if (possession) {
        ParamsUnit::isoToDisplayDate(texts[3], possession->date);
        texts[4] = possession->documentNumber;
        HolderUnit::holderText(texts[5], THolder{possession->ownerType, possession->holderId});
    }
    for (QString& text : texts)
        text = blankFirst(text);
    return texts;
}

QString sumText(int pieces, int64_t keyId)
{
    return LngUnit::lngRecById2Params(179, QString::number(pieces), UnitMorvek100::getTotalText(keyId)).text;
}

QString titleText()
{
    return LngUnit::lngTextById(178);
}

QString markingLabelText()
{
    const QString label = LngUnit::lngTextById(180);
    return label.size() > ShortLabelLimit ? LngUnit::lngTextById(181) : label;
}

} // namespace StampedKeysFrameUnit

TStampedKeysFrame::TStampedKeysFrame(QWidget* parent) : TContentFrame(parent)
{
    setObjectName(QStringLiteral("StampedKeysFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto* top = new QVBoxLayout(TopPanel);
    top->setContentsMargins(10, 8, 10, 8);
    KeyNameLabel = newLabel(TopPanel, "KeyNameLabel", QString());
    QFont bold = KeyNameLabel->font();
    bold.setBold(true);
    KeyNameLabel->setFont(bold);
    Label1 = newLabel(TopPanel, "Label1",
                      translated("Mittels der rechten Maustaste werden Ihnen Funktionen angeboten (Popup-Menü)."));
    Label1->setWordWrap(true);
    top->addWidget(KeyNameLabel);
    top->addWidget(Label1);
    layout->addWidget(TopPanel);

    Grid = new TStringGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setColCount(StampedKeysFrameUnit::GridColumns);
    Grid->setRowCount(1);
    Grid->setFixedRows(1);
    Grid->setFixedCols(0);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const QString headers[] = {UnitMorvek100::getText(94), UnitMorvek100::getCabinetCaption().text,
                               UnitMorvek100::getText(99), translated("Ausgabedatum"),
                               translated("Beleg-Nr."),    UnitMorvek100::getHolderCaption().text};
    for (int c = 0; c < StampedKeysFrameUnit::GridColumns; ++c)
        Grid->setCell(c, 0, QLatin1Char(' ') + headers[c] + QLatin1Char(' '));
    layout->addWidget(Grid, 1);

    EdPanel = new QWidget(this);
    EdPanel->setObjectName(QStringLiteral("EdPanel"));
    auto* ed = new QGridLayout(EdPanel);
    KennungLabel = newLabel(EdPanel, "KennungLabel", UnitMorvek100::getText(94));
    StampEd = new QLineEdit(EdPanel);
    StampEd->setObjectName(QStringLiteral("StampEd"));
    Label3 = newLabel(EdPanel, "Label3", translated("Schrank"));
    CabinetCombo = new QComboBox(EdPanel);
    CabinetCombo->setObjectName(QStringLiteral("CabinetCombo"));
    Label4 = newLabel(EdPanel, "Label4", UnitMorvek100::getText(99));
    HookEd = new QLineEdit(EdPanel);
    HookEd->setObjectName(QStringLiteral("HookEd"));
    EdSaveBtn = new QPushButton(translated("Speichern"), EdPanel);
    EdSaveBtn->setObjectName(QStringLiteral("EdSaveBtn"));
    EdCancelBtn = new QPushButton(translated("Abbrechen"), EdPanel);
    EdCancelBtn->setObjectName(QStringLiteral("EdCancelBtn"));
    ed->addWidget(KennungLabel, 0, 0);
    ed->addWidget(StampEd, 1, 0);
    ed->addWidget(Label3, 0, 1);
    ed->addWidget(CabinetCombo, 1, 1);
    ed->addWidget(Label4, 0, 2);
    ed->addWidget(HookEd, 1, 2);
    ed->addWidget(EdSaveBtn, 1, 3);
    ed->addWidget(EdCancelBtn, 1, 4);
    EdPanel->hide();
    layout->addWidget(EdPanel);

    SumPanel = new QWidget(this);
    SumPanel->setObjectName(QStringLiteral("SumPanel"));
    auto* sum = new QHBoxLayout(SumPanel);
    sum->setContentsMargins(10, 6, 10, 6);
    SumLabel = newLabel(SumPanel, "SumLabel", QString());
    sum->addWidget(SumLabel);
    layout->addWidget(SumPanel);
    setDesignSize(640, 360);
}

TStampedKeysFrame::~TStampedKeysFrame() = default;

void TStampedKeysFrame::loadKey(int64_t keyId)
{
    if (keyId == 0)
        keyId = KeyId;
    Grid->setRowCount(Grid->fixedRows());
    Lines.reset();
    KeyId = keyId;
    TMiniDB* db = UnitMorvek100::mainDB();
    KeyNameLabel->setText(db && keyId != 0 ? QString::fromUtf8(db->getDisplayText(keyId, false, 0)).left(KeyTextLength)
                                           : QString());
    Lines = std::make_unique<TUniquePiecesList>();
    if (keyId != 0)
        Lines->load(keyId);
    fillGrid();
}

void TStampedKeysFrame::fillGrid()
{
    Grid->setRowCount(Grid->fixedRows());
    if (!Lines)
        return;
    Grid->setUpdatesEnabled(false);
    Grid->setRowCount(Grid->fixedRows() + Lines->count());
    int row = Grid->fixedRows();
    for (int32_t i = 0; i < Lines->count(); ++i)
        if (TUniquePieces_LineInfo* line = Lines->at(i))
            addPieceRow(row++, line);
    Grid->setRowCount(row);
    Grid->setUpdatesEnabled(true);
    WordWrapUnit::autoSizeGridColumns(Grid, false, MaxColumnWidth);
    SumLabel->setText(StampedKeysFrameUnit::sumText(Lines->count(), KeyId));
}

void TStampedKeysFrame::addPieceRow(int row, TUniquePieces_LineInfo* line)
{
    Grid->setCells(row, 0, StampedKeysFrameUnit::pieceRowTexts(*line));
    Grid->setObject(0, row, line);
}

TWindowFrame* TStampedKeysFrame::openForKey(QWidget* parentForm, int64_t keyId)
{
    auto* form = qobject_cast<TContentForm*>(parentForm);
    TWindowFrame* window = form ? form->newWindowFrame(true) : nullptr;
    if (!window)
        return nullptr;
    auto* frame = new TStampedKeysFrame(window);
    window->footPanel()->hide();
    frame->EdPanel->hide();
    // Read-only here: no popup menu to point at.
    frame->Label1->hide();
    window->setContent(frame, true);
    frame->loadKey(keyId);
    window->fitToContent();
    window->setAutoCenter();
    window->setTitle(StampedKeysFrameUnit::titleText(), langFinal);
    frame->KennungLabel->setText(StampedKeysFrameUnit::markingLabelText());
    return window;
}

void TStampedKeysFrame::showForKey(QWidget* parentForm, int64_t keyId)
{
    TWindowFrame* window = openForKey(parentForm, keyId);
    if (!window)
        return;
    QPointer<TWindowFrame> alive(window);
    auto* frame = window->findChild<TStampedKeysFrame*>();
    window->showModal(frame ? frame->Grid : nullptr);
    std::unique_ptr<TWindowFrame> owned(alive.data());
}
