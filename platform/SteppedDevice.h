#pragma once

#include "platform/WaitPanel.h"

#include <QIODevice>

namespace platform {

// Another device read or written piece by piece, each piece of bytes a step of a long action: the windows paint
// meanwhile, the bar moves and Cancel is asked. After a cancelled step it reads and writes nothing more, so the
// reader or writer using it fails.
class SteppedDevice : public QIODevice
{
public:
    // The other device is opened with this one when it is not open yet, and closed with it then.
    SteppedDevice(QIODevice& inner, ProgressSteps& steps, qint64 piece);
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return m_inner.isSequential(); }
    qint64 size() const override { return m_inner.size(); }
    bool seek(qint64 pos) override;
    bool cancelled() const { return m_cancelled; }
    // From here on the pieces are steps. Not while a picture reader or writer finds its plugin: it holds the
    // lock every other reader and writer of pictures needs, so a window painting meanwhile would wait for it
    // for ever.
    void startSteps() { m_stepping = true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool passed(qint64 bytes);

    QIODevice& m_inner;
    ProgressSteps& m_steps;
    qint64 m_piece;
    qint64 m_sinceStep = 0;
    bool m_openedInner = false;
    bool m_stepping = false;
    bool m_cancelled = false;
};

} // namespace platform
