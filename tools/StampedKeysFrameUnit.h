#pragma once

#include "shell/ContentFrameUnit.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TStringGrid;
class TWindowFrame;
class TUniquePieces_LineInfo;
class TUniquePiecesList;

namespace StampedKeysFrameUnit {

inline constexpr int GridColumns = 6;
// Marking, cabinet, hook, date, document number and holder of one marked copy, each with a blank in front;
// the last three stay empty for a copy nobody holds.
QStringList pieceRowTexts(const TUniquePieces_LineInfo& line);
// The sum line: the number of copies and the key's total quantity.
QString sumText(int pieces, int64_t keyId);
// The window title and the marking label (the short form when the long one is too long for it).
QString titleText();
QString markingLabelText();

} // namespace StampedKeysFrameUnit

// The marked copies of one key in a grid.
class TStampedKeysFrame : public TContentFrame
{
    Q_OBJECT
public:
    explicit TStampedKeysFrame(QWidget* parent = nullptr);
    ~TStampedKeysFrame() override;

    // Shows the key's copies; 0 shows the key shown before again.
    void loadKey(int64_t keyId);
    void fillGrid();
    void addPieceRow(int row, TUniquePieces_LineInfo* line);
    // The copies of the key in a read-only window on the form, run modally.
    static void showForKey(QWidget* parentForm, int64_t keyId);
    // That window, made and loaded but not yet run; null without a content form.
    static TWindowFrame* openForKey(QWidget* parentForm, int64_t keyId);

    int64_t shownKey() const { return KeyId; }

    QWidget* TopPanel = nullptr;
    QLabel* KeyNameLabel = nullptr;
    QLabel* Label1 = nullptr;
    TStringGrid* Grid = nullptr;
    QWidget* EdPanel = nullptr;
    QLabel* KennungLabel = nullptr;
    QLineEdit* StampEd = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* CabinetCombo = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* HookEd = nullptr;
    QPushButton* EdSaveBtn = nullptr;
    QPushButton* EdCancelBtn = nullptr;
    QWidget* SumPanel = nullptr;
    QLabel* SumLabel = nullptr;

private:
    int64_t KeyId = 0;
    std::unique_ptr<TUniquePiecesList> Lines;
};
