#pragma once

#include "views/FloorplanDoorsUnit.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TFloorPlanFrame;
class TFloorPlanHost;

// The full-screen window that hosts a floor-plan frame.
class TFloorplanForm : public QDialog
{
public:
    explicit TFloorplanForm(QWidget* parent);
    QPointer<TFloorPlanFrame> hosted;
    QVBoxLayout* layout() const { return m_layout; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QVBoxLayout* m_layout;
};

// The display properties of one plan.
class TFloorplanPropsForm : public QDialog
{
public:
    explicit TFloorplanPropsForm(QWidget* parent);
    void setProps(const FloorplanDoorsUnit::TFloorplanPropsRec& props);
    FloorplanDoorsUnit::TFloorplanPropsRec props() const;
    TColorValue colour1() const { return m_colour1; }
    TColorValue colour2() const { return m_colour2; }
    void setColours(TColorValue c1, TColorValue c2);

    QComboBox* ZoomCombo = nullptr;
    QCheckBox* GrauCheck = nullptr;
    QPushButton* ColorBox1 = nullptr;
    QPushButton* ColorBox2 = nullptr;
    QPushButton* ColorResetBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* ESCBtn = nullptr;

private:
    void chooseColour(int which);
    TColorValue m_colour1 = FloorplanDoorsUnit::DefaultNormalColour;
    TColorValue m_colour2 = FloorplanDoorsUnit::DefaultSelectedColour;
};

namespace FloorplanFormUnit {

// The frame the views made for the doors page, made on first use.
TFloorPlanFrame* ownFrame();
// The frame handed over when it is one, else the views' own frame.
TFloorPlanFrame* frameFor(QWidget* handed);
// The doors page as the frames see it.
TFloorPlanHost* doorsPageHost();
// The full-screen window, made on first use.
TFloorplanForm* floorplanForm();

void showFullScreen(TFloorPlanFrame* frame);
bool showFloorPlanOf(int64_t buildingId, const QString& floor, int64_t selectId, bool force);
bool showFloorPlanOfRecord(int64_t recordId, bool tryFloorOfRecord);
// Answers the modal runs of the window and the dialog in tests: called with the running dialog instead of exec.
using TModalRunner = std::function<int(QDialog*)>;
void setModalRunner(TModalRunner runner);
int runModal(QDialog* dialog);

} // namespace FloorplanFormUnit

namespace FloorplanPropsFormUnit {
// A plan id of 0 is a plan whose record is not made yet: the dialog starts from the default properties and
// makePlan makes the record when they are confirmed.
bool editFloorplanProps(int64_t planId, const std::function<int64_t()>& makePlan = {});
} // namespace FloorplanPropsFormUnit
