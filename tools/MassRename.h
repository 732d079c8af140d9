#pragma once

#include "foundation/ItemListUnit.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Renaming records in bulk: persons to "last name, first name", cylinders and keys after their locking number,
// and the records of the current page view cut at a search word.
namespace RenameFormUnit {

// The new name of a person named "first last", '' when it stays (no blank, a leading blank or a comma).
QString lastNameFirst(const QString& name);
// The name up to the search word, trimmed; '' when the word is missing or nothing stands before it.
QString cutAtWord(const QString& name, const QString& word);
// mode 0 the number, 1 the number before the name, 2 the name before the number.
QString keyNameByLocking(const QString& name, const QString& number, int mode);

// The number of records renamed; -1 when the run did not take place or its save failed. Without quiet they
// refuse while a page is editing and show the refusals. With a host the wait panel shows the progress and offers
// Cancel, which stops the run before the next record and keeps (saves) the records renamed until then.
int renamePersonsLastFirst(bool quiet, QWidget* waitHost = nullptr);
int renameCylindersByLocking(bool quiet, QWidget* waitHost = nullptr);
int renameKeysByLocking(int mode, bool quiet, QWidget* waitHost = nullptr);
// The listed records of recordClass (duplicates once) cut at the word.
int removeNamePart(const TItemList& ids, const QString& word, int recordClass, QWidget* waitHost = nullptr);

// True when the window closed after a rename.
bool showMassRename();
// Whether the logged-in user may start any of the window's renames: the window is offered only then, and in it
// only the renames he may start.
bool offersMassRename();

} // namespace RenameFormUnit

class TRenameForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRenameForm(QWidget* parent = nullptr);
    void retranslate();
    void RenamePersonsBtnClick();
    void RenameCylsBtnClick();
    void RenameKeysBtnClick();
    void DeletePartBtnClick();

    QLabel* PersonsLabel = nullptr;
    QPushButton* RenamePersonsBtn = nullptr;
    QLabel* CylsLabel = nullptr;
    QPushButton* RenameCylsBtn = nullptr;
    QLabel* KeysLabel = nullptr;
    QComboBox* KeysHowCombo = nullptr;
    QPushButton* RenameKeysBtn = nullptr;
    QLabel* ViewLabel = nullptr;
    QLabel* SeekLabel = nullptr;
    QLineEdit* SeekEd = nullptr;
    QPushButton* DeletePartBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

namespace RenameFormUnit {
TRenameForm* renameForm();
}
