#pragma once

#include "platform/WaitPanel.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

// A coloured panel laid over a window while a long action runs: a message, an optional Cancel button that
// only raises a flag the action polls, and a progress bar made on the first maximum above 0.
class TWaitPanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr int Margin = 30;

    TWaitPanel(QWidget* parent, const QString& message, const QString& cancelCaption);

    void setProgressMax(int maximum);
    void setProgressPos(int position);
    bool cancelled() const { return m_cancelled; }
    int progressPos() const { return m_progressPos; }
    int progressMax() const { return m_progressMax; }
    QProgressBar* progressBar() const { return m_progressBar; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QLabel* messageLabel() const { return m_label; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutPanel();
    void cancelClick();

    QLabel* m_label;
    int m_nextTop = Margin;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancelButton = nullptr;
    int m_progressPos = 0;
    int m_progressMax = 0;
    bool m_cancelled = false;
    // The program's windows shown when the panel came; a window opened later (a question the action asks, a
    // kept window shown again) is free.
    QList<QPointer<QWidget>> m_windowsBelow;
};

// The controls a long action disabled, so that exactly those come back.
using TControlList = QList<QPointer<QWidget>>;

namespace WaitPanelUnit {

// An empty cancel caption gives no Cancel button.
TWaitPanel* showWaitPanel(QWidget* parent, const QString& message, const QString& cancelCaption);
void disableControls(QWidget* container, std::unique_ptr<TControlList>& list);
void restoreControls(QWidget* container, std::unique_ptr<TControlList>& list, bool free);

} // namespace WaitPanelUnit

// Shows the wait panel that the lower layers ask for over a host window.
class TWaitPanelPresenter : public platform::WaitPanel
{
public:
    // Without a host the modal dialog in front serves, else the active window.
    void setHost(QWidget* host) { m_host = host; }
    void show(const QString& text, bool cancellable) override;
    void hide() override;
    void setProgress(int position, int maximum) override;
    void setAside(bool aside) override;
    bool cancelled() const override { return m_panel && m_panel->cancelled(); }
    TWaitPanel* panel() const { return m_panel.data(); }

private:
    QPointer<QWidget> m_host;
    QPointer<TWaitPanel> m_panel;
    // Per dialog asking now, the panel it put aside (none when no panel was shown).
    QList<QPointer<TWaitPanel>> m_aside;
};
