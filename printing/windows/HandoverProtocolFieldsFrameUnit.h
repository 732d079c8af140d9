#pragma once

#include "printing/windows/PrintFieldsFrameUnit.h"

// The columns of the loan overview and of the handover protocol's holdings list, kept as the setting
// "PrtFieldsLendCtrl".
class THandoverProtocolFieldsFrame : public TPrintFieldsFrame
{
    Q_OBJECT
public:
    explicit THandoverProtocolFieldsFrame(QWidget* parent = nullptr);

    // Runs the frame in a window of its own on the parent's content form; once per frame.
    void showWindow(QWidget* parentForm);
    void loadFields();
    void SaveBtnClick() override;

private:
    bool m_shown = false;
};

namespace HandoverProtocolFieldsFrameUnit {

// The fields a lending list can show, in the order offered; the defaults carry the checked bit.
QList<PrintFieldsLogic::TFieldItem> fillAvailableFields();

} // namespace HandoverProtocolFieldsFrameUnit
