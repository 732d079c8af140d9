#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// A record's link to a further data file or folder ("otherDB"), and a second instance of the program on it.
class TExtraDbLinkForm : public QDialog
{
public:
    explicit TExtraDbLinkForm(QWidget* parent);
    void prepare(int64_t recordId);
    int64_t recordId() const { return m_recordId; }

    QLabel* DSLabel = nullptr;
    QLineEdit* PathEd = nullptr;
    QPushButton* ChooseBtn = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* EscBtn = nullptr;
    QPushButton* RemoveBtn = nullptr;

    void OkBtnClick();
    void RemoveBtnClick();
    void ChooseBtnClick();

private:
    int64_t m_recordId = 0;
};

namespace ExtraDbLinkUnit {

QString getOtherDb(int64_t recordId);
// Stores the path when it differs; false when it had to be stored and was not.
bool setOtherDb(int64_t recordId, const QString& path);
// The arguments of the second instance: "window=small", "datafile=" or "datapath=" (one argument each, blanks
// and all) and "autoLogin=" with a one-time token; empty with the error text when the path is neither.
QStringList extraDbArguments(const QString& path, int64_t userId, QString& error);
// The one-time token that logs the user in on the second instance ('' when none could be made).
QString makeLoginToken(int64_t userId);
// Whether the window has anything for the logged-in user: a stored database to jump to, or the right to set one.
bool offersExtraDbLink(int64_t recordId);
void showExtraDbLink(int64_t recordId);

// Starts the program with the arguments ("multistart" is added); tests put a stand-in here.
using TProgramStarter = std::function<bool(const QStringList& args)>;
void setProgramStarter(TProgramStarter starter);
// Answers the dialog's modal run in tests.
void setDialogRunner(std::function<int(TExtraDbLinkForm*)> runner);

} // namespace ExtraDbLinkUnit
