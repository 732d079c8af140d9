#pragma once

#include "pages/FrameUsersLogic.h"

#include <QDialog>
#include <cstdint>

class QLabel;
class QListWidget;
class QPushButton;

// Which locking systems and buildings a user does not see. "Übernehmen" writes both hidden lists into the user's
// record at once: they stand whatever the rights dialog and the users page do afterwards.
class TDisallowForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDisallowForm(QWidget* parent = nullptr);
    ~TDisallowForm() override;

    // Fills both groups for the user from his record.
    void loadFor(int64_t userId);

    void fillLockingSystems();
    void fillBuildings();
    void DisallowBtn1Click() { moveEntry(AllBox1, DisBox1, DisallowBtn1); }
    void AllowBtn1Click() { moveEntry(DisBox1, AllBox1, AllowBtn1); }
    void DisallowBtn2Click() { moveEntry(AllBox2, DisBox2, DisallowBtn2); }
    void AllowBtn2Click() { moveEntry(DisBox2, AllBox2, AllowBtn2); }
    void SaveBtnClick();
    void UndoBtnClick();

    QLabel* AllLabel1 = nullptr;
    QLabel* Label1 = nullptr;
    QListWidget* AllBox1 = nullptr;
    QListWidget* DisBox1 = nullptr;
    QPushButton* DisallowBtn1 = nullptr;
    QPushButton* AllowBtn1 = nullptr;
    QLabel* AllLabel2 = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* AllBox2 = nullptr;
    QListWidget* DisBox2 = nullptr;
    QPushButton* DisallowBtn2 = nullptr;
    QPushButton* AllowBtn2 = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* UndoBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

    // Escape and the window's close box close only what "Fenster schließen" closes: moves waiting to be taken
    // over or undone keep the window open, and a box names the two buttons that end the wait.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveEntry(QListWidget* from, QListWidget* to, QPushButton* button);
    void setChanged(bool changed);
    void fillGroup(const UnitMorvek100::TNamedItems& all, const QByteArray& stored, QListWidget* visible,
                   QListWidget* hidden);
    QByteArray stored(const char* key) const;

    int64_t m_userId = 0;
};

namespace DisallowFormUnit {
TDisallowForm* ensureForm();
void editUserRestrictions(int64_t userId);
// The logged-in user's hidden lists read again from his record, and the lists of the pages that leave them out
// rebuilt: a restriction holds at once.
void applyRestrictionsOfLoggedInUser();
// The button is enabled exactly when the list has entries and one is selected.
void updateMoveButton(const QListWidget* list, QPushButton* button);
} // namespace DisallowFormUnit
