#pragma once

#include "shell/ContentFrameUnit.h"

#include <QString>
#include <QUuid>
#include <memory>

class QLineEdit;
class QPushButton;
class TPrintOrder;
class TTextArea;

// What the after-output window does with a PDF, apart from its widgets.
namespace AfterPDFLogic {

// The file name without its first braced GUID text and the blanks around it.
QString displayName(const QString& fileName);
// The extension is the last dot part of 2 to 6 printable ASCII characters (dot included, not at the start).
void splitName(const QString& text, QString& base, QString& extension);
// The file name an entered text stands for: defaultExtension (with its dot) when it names none, the GUID kept
// before it. '' when nothing is left.
QString buildFileName(const QString& text, const QUuid& guid, const QString& defaultExtension = QStringLiteral(".pdf"));
// The same file: equal canonical paths (letter case counts); paths that do not exist compare as absolute paths.
bool sameFile(const QString& a, const QString& b);

enum class TRenameResult
{
    Unchanged,
    Renamed,
    // Text 201: not a file name.
    InvalidName,
    // Text 96: the file could not be renamed.
    Failed,
};
// Renames the order's PDF (and its signed copy with it) to the entered text in the same folder; an existing
// file is never overwritten.
TRenameResult renamePdf(TPrintOrder& order, const QString& text);

// Asks for a target with the shared save dialog of the output's kind (PDF, or Word with word) and copies the
// source there; nothing when cancelled or the target is the source. False when the copy failed (the error was
// shown).
bool copyWithDialog(const QString& source, const QString& suggestedName, bool word = false);
// The name the copy dialog suggests for the order's output.
QString suggestedCopyName(const TPrintOrder& order);
// Deletes the PDF and its signed copy (retried at program end when a viewer holds them).
void deletePdf(TPrintOrder& order);
// Keeps the order's PDF: a temporary one moves into the year's documents folder under a generated name and
// the executed transfers learn of it. True when the window may close.
bool keepPdf(TPrintOrder& order);

} // namespace AfterPDFLogic

// The small window after an output that asks what becomes of the PDF.
class TAfterPDFFrame : public TContentFrame
{
    Q_OBJECT
public:
    explicit TAfterPDFFrame(QWidget* parent = nullptr);
    ~TAfterPDFFrame() override;

    // Lays the panels out for the order's PDF (temporary or not).
    void setupPanels(TPrintOrder* order);
    bool renaming() const;

    void RenameBtnClick();
    void RenameCancelBtnClick();
    void OpenFolderBtnClick();
    void OpenFileBtnClick();
    void CopyToBtnClick();
    void DeleteBtnClick();
    void KeepBtnClick();

    QWidget* TopPanel;
    QWidget* NamePanel;
    QLineEdit* FnEd;
    QPushButton* RenameBtn;
    QPushButton* RenameCancelBtn;
    QPushButton* OpenFolderBtn;
    QLineEdit* FolderEd;
    QWidget* ActionPanel;
    QPushButton* OpenFileBtn;
    QPushButton* CopyToBtn;
    QPushButton* KeepBtn;
    QPushButton* DeleteBtn;

protected:
    void changeEvent(QEvent* event) override;

private:
    void closeWindow(int result);
    void leaveRenameMode();
    // The explanatory text, in the present language.
    void writeText();

    TPrintOrder* m_order = nullptr;
    bool m_keepOffered = true;
    std::unique_ptr<TTextArea> m_textArea;
    QWidget* m_textHost = nullptr;
};

namespace AfterPDFFrameUnit {

// After an output run: an export is shown in the file manager; a PDF (not a template's sample print) is
// offered in the window, which writes the outcome back into the order.
void showAfterOutput(TPrintOrder* order, QWidget* parentForm);

} // namespace AfterPDFFrameUnit
