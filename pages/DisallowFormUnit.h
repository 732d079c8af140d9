#pragma once

#include "pages/FrameUsersLogic.h"

#include <QDialog>
#include <cstdint>

class QLabel;
class QListWidget;
class QPushButton;

// Which locking systems and buildings a user does not see. "Übernehmen" hands both hidden lists to the user
// being edited; they are written when the user is saved.
class TDisallowForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDisallowForm(QWidget* parent = nullptr);
    ~TDisallowForm() override;

    // Fills both groups for the user, from what is pending for him, else from his record.
    void loadFor(int64_t userId, UsersLogic::TPendingRights* pending);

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

private:
    void moveEntry(QListWidget* from, QListWidget* to, QPushButton* button);
    void setChanged(bool changed);
    void fillGroup(const UnitMorvek100::TNamedItems& all, const QByteArray& stored, QListWidget* visible,
                   QListWidget* hidden);
    QByteArray storedOrPending(const char* key, const std::optional<QByteArray>& pending) const;

    int64_t m_userId = 0;
    UsersLogic::TPendingRights* m_pending = nullptr;
};

namespace DisallowFormUnit {
TDisallowForm* ensureForm();
void editUserRestrictions(int64_t userId, UsersLogic::TPendingRights& pending);
// The button is enabled exactly when the list has entries and one is selected.
void updateMoveButton(const QListWidget* list, QPushButton* button);
} // namespace DisallowFormUnit
