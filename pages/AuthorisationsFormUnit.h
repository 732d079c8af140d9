#pragma once

#include "pages/FrameUsersLogic.h"

#include <QDialog>
#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The twelve rights of one user, the option to show him only keys of his cabinets, and the way to his
// restrictions. OK hands the rights to the users page, which writes them at Save; the restrictions dialog
// reached from here writes its lists itself when they are taken over.
class TAuthorisationsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAuthorisationsForm(QWidget* parent = nullptr);
    ~TAuthorisationsForm() override;

    // Shows the user's rights: the pending ones, else his stored, owner-checked "rg".
    void loadFor(int64_t userId, const UsersLogic::TPendingRights& pending);
    // After OK: the combos and the check box into pending.
    void takeResult(UsersLogic::TPendingRights& pending) const;

    void setAllRights(int value);
    std::array<int, UsersLogic::RightCount> values() const;
    void ViewBtnClick();

    std::array<QComboBox*, UsersLogic::RightCount> combos{};
    std::array<QLabel*, UsersLogic::RightCount> labels{};
    QLabel* KeysLabel = nullptr;
    QCheckBox* ShowOnlyAssignedCabsCheck = nullptr;
    QPushButton* AllYesBtn = nullptr;
    QPushButton* AllNoBtn = nullptr;
    QPushButton* ViewBtn = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* EscBtn = nullptr;

private:
    void fillRightCombo(int position, int value);
    void padRightLabels();

    int64_t m_userId = 0;
    std::array<QString, UsersLogic::RightCount> m_captions;
};

namespace AuthorisationsFormUnit {
TAuthorisationsForm* ensureForm();
// Runs the dialog; true after OK, with the result in pending. Cancel leaves pending as it was.
bool editUserRights(int64_t userId, UsersLogic::TPendingRights& pending);
// Grey without a selection, light red for "Nein", light green otherwise.
void colourCombo(QComboBox* combo);
} // namespace AuthorisationsFormUnit
