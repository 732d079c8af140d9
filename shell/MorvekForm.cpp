#include "shell/MorvekForm.h"

#include "shell/BasicsWinUnit.h"
#include "shell/PageServices.h"
#include "shell/wmCopyDataUnit.h"

#include <QPointer>

namespace {
QPointer<TMorvekForm> g_form;
}

TMorvekForm* MorvekForm()
{
    return g_form.data();
}

TMorvekForm::TMorvekForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MorvekForm"));
    setWindowTitle(QStringLiteral("Morvek"));
    g_form = this;
}

void TMorvekForm::afterFormCreate1()
{
    BasicsWinUnit::setTextMetrics(font());
    BasicsWinUnit::placeFormCentered(this, 1350, 1130, 0);
}

bool TMorvekForm::afterFormCreate2(TReceiveForm* receiver)
{
    m_loginPage = shell::pageServices().createPage(shell::pgLogin, this);
    setCentralWidget(m_loginPage->widget());
    m_loginPage->initLayout();
    if (receiver)
        receiver->setCallback([this](TReceiveForm& r) { onCommReceived(r); });
    return true;
}

void TMorvekForm::onCommReceived(TReceiveForm& receiver)
{
    if (receiver.indexOfKind(wmCopyDataUnit::KindOtherInstance) < 0)
        return;
    receiver.clearReceived();
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}
