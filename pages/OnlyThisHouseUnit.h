#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>

class QCheckBox;
class QPushButton;

// Asks how to narrow the other pages to one building: the doors list to its doors, the keys and cylinders
// lists to its locking system or to the building, the persons list to the persons assigned to it.
class TOnlyThisHouseForm : public QDialog
{
    Q_OBJECT
public:
    explicit TOnlyThisHouseForm(QWidget* parent = nullptr);
    ~TOnlyThisHouseForm() override;

    // The design state: doors and keys-to-building on, the rest off.
    void restoreDefaults();
    // The system option is open only for a building with a locking system; its last choice comes back.
    void offerSystemChoice(bool buildingHasSystem);

    QCheckBox* DoorsCheck = nullptr;
    QCheckBox* KeysystemCheck = nullptr;
    QCheckBox* Keys2Check = nullptr;
    QCheckBox* PersonsCheck = nullptr;
    QCheckBox* DontAskAgainCheck = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* EscBtn = nullptr;

private:
    bool m_rememberedKeysystem = false;
};

namespace OnlyThisHouseUnit {

// Narrows the other pages' lists to the building, after asking unless the user chose not to be asked again
// (askAlways asks all the same). The visible page stays.
void restrictViewToBuilding(int64_t buildingId, bool askAlways);
// The dialog back to its design state, when it exists (at logout).
void resetChoices();
// The dialog as made on first use; none before.
TOnlyThisHouseForm* form();
// Runs the dialog modally; tests answer in its place. The answer is the dialog's result.
void setModalRunner(std::function<int(TOnlyThisHouseForm&)> runner);

} // namespace OnlyThisHouseUnit
