/*
 * Lets the user choose which fields the lending overview prints and stores the choice as a
 * setting. loadFields passes the offered fields and the stored list to the base class, and
 * SaveBtnClick reads the selection back from it and writes it to the main database. showWindow
 * runs the frame in a modal window and takes it out again before that window is freed.
 */
#include "printing/windows/HandoverProtocolFieldsFrameUnit.h"

#include "foundation/LngUnit.h"
#include "printing/windows/PrintSelectFrameUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WindowFrameUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QListWidget>
#include <QPointer>
#include <QPushButton>

namespace HandoverProtocolFieldsFrameUnit {

// Each entry pairs a caption with a field code, and the codes 1 to 17 occur once each. Their order
// here is the one offered, not the numeric one. Codes 1 to 6 also carry CheckedBit and so form the
// default selection; a new field needs an unused code that leaves this bit clear.
QList<PrintFieldsLogic::TFieldItem> fillAvailableFields()
{
    using UnitMorvek100::getText;
    const int32_t on = PrintFieldsLogic::CheckedBit;
    return {
        {UnitMorvek100::getKeyCaption().text, 1 | on},
        {getText(120), 9},
        {getText(94), 2 | on},
        {LngUnit::translateGerman("Bereich"), 13},
        {getText(1), 3 | on},
        {getText(6), 4 | on},
        {UnitMorvek100::getIssuedOnCaption().text, 5 | on},
        {getText(109), 6 | on},
        {UnitMorvek100::getCabinetCaption().text, 7},
        {getText(99), 8},
        {UnitMorvek100::getBuildingCaption().text, 14},
        {LngUnit::translateGerman("Raum-Nr."), 15},
        {LngUnit::translateGerman("Raum"), 16},
        {UnitMorvek100::getDoorCaption().text, 12},
        {LngUnit::translateGerman("Beleg"), 10},
        {getText(10), 11},
        {LngUnit::translateGerman("bestätigt"), 17},
    };
}

} // namespace HandoverProtocolFieldsFrameUnit

THandoverProtocolFieldsFrame::THandoverProtocolFieldsFrame(QWidget* parent) : TPrintFieldsFrame(parent)
{
    setObjectName(QStringLiteral("HandoverProtocolFieldsFrame"));
}

void THandoverProtocolFieldsFrame::loadFields()
{
    // Without a stored list the defaults stay in the offered order.
    setFields(HandoverProtocolFieldsFrameUnit::fillAvailableFields(), UnitMorvek100::getStoredLendPrintFields(), true);
}

void THandoverProtocolFieldsFrame::showWindow(QWidget* parentForm)
{
    // A frame is shown only once: m_shown is not reset here, so later calls return at once.
    if (m_shown)
        return;
    TContentForm* form = PrintSelectFrameUnit::hostFormFor(parentForm);
    if (!form)
        return;
    m_shown = true;
    // Tall enough for every offered field without scrolling.
    setDesignSize(305, 400);
    loadFields();
    TWindowFrame* window = form->newWindowFrame(true);
    if (!window)
        return;
    // Turns null if the window is deleted during showModal, and deleting null does nothing.
    QPointer<TWindowFrame> alive(window);
    window->footPanel()->hide();
    window->setContent(this, true);
    window->centreInParent();
    window->setTitle(QString::fromUtf8("Ausleihübersicht"), langGerman);
    window->showModal(Box);
    // The frame belongs to its caller; only the window is freed.
    setParent(form);
    hide();
    setHostWindowFrame(nullptr);
    delete alive.data();
}

void THandoverProtocolFieldsFrame::SaveBtnClick()
{
    SaveBtn->setEnabled(false);
    QString text;
    QList<int32_t> codes;
    getSelection(text, codes, true);
    // A refused write access has told the user already; without a store nothing else would.
    if (TMiniDB* db = UnitMorvek100::openMainDB())
        db->setSetting(QByteArrayLiteral("PrtFieldsLendCtrl"), text.toUtf8(), UserCanTextSettings);
    else
        UnitMorvek100Win::showFileBlockedMessage();
    // Runs whether or not the setting could be written, and before the window closes.
    UnitMorvek100Win::refreshAllPages(false);
    if (TWindowFrame* window = hostWindowFrame())
        window->closeWithResult(wrClose);
}
