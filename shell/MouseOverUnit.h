#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QFrame;
class QLabel;

using TControlHandler = std::function<void(QWidget*)>;

// One registered control.
struct TControlInfo
{
    QPointer<QWidget> control;
    TControlHandler onEnter;
    TControlHandler onLeave;
    QString hint;
};

// Watches the mouse over registered controls: shows their hint near the mouse and calls their enter and
// leave handlers. It filters the controls' events and lets them through, so each keeps its own handling.
class TMouseEventsControls : public QObject
{
    Q_OBJECT
public:
    TMouseEventsControls() = default;

    // A second call for a control returns its entry.
    TControlInfo* addControl(QWidget* control);
    void addControlTree(QWidget* control);
    void addEnterLeave(QWidget* control, TControlHandler onEnter, TControlHandler onLeave);
    void setHintText(QWidget* control, const QString& text);
    void setHintTextPair(QWidget* label, QWidget* field, const QString& text);
    void clearHintTextPair(QWidget* label, QWidget* field);
    // x and y in the control's coordinates.
    void showHint(QWidget* control, int x, int y, const QString& text);
    void hideHint();

    static void linkEnter(QWidget* control);
    static void linkLeave(QWidget* control);

    TControlInfo* findInfo(const QWidget* control) const;
    QWidget* current() const { return m_current.data(); }
    // The control whose hint is shown, none when no hint is shown.
    static QWidget* hintOwner();
    static QFrame* hintPanel();
    static QLabel* hintLabel();

    // The hover tracking of one mouse position over a control.
    void mouseMovedOver(QWidget* control, QPoint pos);
    void mouseLeft(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeHint(QWidget* control, QPoint pos);

    std::vector<std::unique_ptr<TControlInfo>> m_controls;
    QPointer<QWidget> m_current;
};

// The program's one hover-hint manager.
TMouseEventsControls& MouseEvents();
