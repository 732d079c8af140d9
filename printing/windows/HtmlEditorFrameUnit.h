#pragma once

#include "printing/PrintTemplatesUnit.h"
#include "shell/ContentFrameUnit.h"

#include <QPlainTextEdit>
#include <QString>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TContentForm;
class TPrintOrder;
class TWindowFrame;

// What the template editor decides, apart from its widgets.
namespace HtmlEditorFrameUnit {

// A stored Word file name as a path: the data-path placeholder expanded; '' unless the result is a full path.
QString resolveTemplatePath(const QString& stored);
// Whether the text has the frame of an HTML document; with showMessage text 219 tells what is missing.
bool isValidHtmlTemplate(const QString& text, bool showMessage);
// A margin edit's text is a whole number from 0 to 99.
bool isValidMargin(const QString& text);
// The margin as stored: -1 (the default) for an empty or non-numeric text.
int32_t marginValue(const QString& text);
// A file inside the data folder, comparing canonical paths with case.
bool isInsideDataFolder(const QString& path);

// The Word file state the panel shows: the label texts by number (0 none) and the buttons.
struct TWordFileState
{
    int label1 = 0;
    int label2 = 0;
    bool showFolder = true;
    bool move = false;
    bool saveDefault = true;
};
TWordFileState wordFileState(const QString& storedName, bool wordKnownUnavailable);

} // namespace HtmlEditorFrameUnit

// The HTML source editor: a monospaced text with line numbers, blanks and tabs shown, and a change stamp that
// counts every edit.
class TSourceEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TSourceEdit(QWidget* parent = nullptr);
    int64_t changeStamp() const { return m_stamp; }
    int gutterWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintGutter(QPaintEvent* event);
    friend class TSourceGutter;
    QWidget* m_gutter;
    int64_t m_stamp = 0;
};

// The print template editor: one template of the order's record class and transfer mode, as HTML source or
// as a Word file, with its margins; previewed through the order's print routine.
class THtmlEditorFrame : public TContentFrame
{
    Q_OBJECT
public:
    explicit THtmlEditorFrame(QWidget* parent = nullptr);
    ~THtmlEditorFrame() override;

    // The editor in a window on contentForm for the order (not owned); null without form or order. The caller
    // runs the window modally and frees it; result 1 means a template was saved.
    static TWindowFrame* showEditor(TContentForm* contentForm, int64_t templateId, TPrintOrder* order,
                                    const QString& titleSuffix);

    void loadTemplate(int64_t templateId);
    void readForm(TTemplateDsRec& rec) const;
    bool saveTemplate(TTemplateDsRec& rec);
    const TTemplateDsRec& loadedTemplate() const { return m_loaded; }
    void setOrder(TPrintOrder* order) { m_order = order; }

    void showWordMode();
    void showHtmlMode();
    void showWordAvailability();
    void showFileState(const QString& storedName);
    void closeQuery(int requestedResult, bool& mayClose);
    void onClose(TWindowFrame* window);

    void NewBtnClick();
    void DeleteBtnClick();
    void PreviewBtnClick();
    void PlaceholdersBtnClick();
    void ViewMarginsBtnClick();
    void LogoBtnClick();
    void MarginEdChange(QLineEdit* edit);
    void WordFileRadioClick();
    void HtmlRadioClick();
    void SelectWordFileBtnClick();
    void ShowFolderBtnClick();
    void MoveFileBtnClick();
    void SaveDefaultFileAsBtnClick();

    QWidget* TemplatePanel;
    QLabel* Label1;
    QLineEdit* NameEd;
    QPushButton* NewBtn;
    QPushButton* DeleteBtn;
    QPushButton* PreviewBtn;
    QPushButton* PlaceholdersBtn;
    QRadioButton* WordFileRadio;
    QRadioButton* HtmlRadio;
    QLabel* SystemLabel;
    QWidget* WordFilePanel;
    QLabel* Label9;
    QLineEdit* FilenameEd;
    QPushButton* SelectWordFileBtn;
    QPushButton* ShowFolderBtn;
    QPushButton* MoveFileBtn;
    QPushButton* SaveDefaultFileAsBtn;
    QLabel* FileLabel1;
    QLabel* FileLabel2;
    QWidget* HtmlInfoPanel;
    QLabel* HtmlInfoLabel;
    QPushButton* ViewMarginsBtn;
    QPushButton* LogoBtn;
    QWidget* LogoPanel;
    QLabel* LogoLabel;
    QWidget* MarginsPanel;
    QLineEdit* MarginLeftEd;
    QLineEdit* MarginRightEd;
    QLineEdit* MarginTopEd;
    QLineEdit* MarginBottomEd;
    TSourceEdit* SynEdit1;

private:
    QString builtinHtml() const;
    TPrintOrder* m_order = nullptr;
    TTemplateDsRec m_loaded;
};
