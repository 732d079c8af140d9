/*
 * Declares the export dialog and the functions that open it. Callers use showDatabaseExport(),
 * which runs prepare() before the modal loop; the click handlers work directly on the public
 * widgets, which are children of the dialog or its group boxes and are deleted with them.
 */
#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The window of the database export: which buildings, which persons and users go into the copy.
class TDBExportForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDBExportForm(QWidget* parent = nullptr);
    // The presets of each opening.
    void prepare();
    void retranslate();
    void RadioClick();
    void UserEdExit();
    void SaveBtnClick();

    QGroupBox* HousesBox = nullptr;
    QRadioButton* AllHousesRadio = nullptr;
    QRadioButton* OnlyMarkedHousesRadio = nullptr;
    QGroupBox* PersonsBox = nullptr;
    QRadioButton* WithPersonsRadio = nullptr;
    QRadioButton* WOPersonsRadio = nullptr;
    QRadioButton* OnlyHousePersonsRadio = nullptr;
    // A check box despite its name: it combines with whichever of the three person radio buttons
    // is chosen.
    QCheckBox* AnoPersonsRadio = nullptr;
    QCheckBox* AnoNamesCheck = nullptr;
    QCheckBox* AnoDeptCheck = nullptr;
    QCheckBox* AnoNrCheck = nullptr;
    QCheckBox* AnoRemCheck = nullptr;
    QGroupBox* PasswordsBox = nullptr;
    QCheckBox* DelUsersCheck = nullptr;
    QCheckBox* NewUserCheck = nullptr;
    QLabel* UserLabel = nullptr;
    QLineEdit* UserEd = nullptr;
    QLabel* PWLabel = nullptr;
    QLineEdit* PWEd = nullptr;
    QLabel* InfoLabel = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

namespace DBExportUnit {
// Looks up this window's own texts; UnitMorvek100::getText() has separate numbers, so keep the
// calls qualified.
QString getText(int number);
void showDatabaseExport();
TDBExportForm* dbExportForm();
} // namespace DBExportUnit
