#pragma once

#include <QByteArray>
#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QString>
#include <climits>
#include <cstdint>
#include <functional>

class TContentForm;
class TWindowFrame;

// Colours travel through the program as $BBGGRR values; they become QColors only where a widget is painted.
using TColorValue = uint32_t;

constexpr TColorValue GradientTopColour = 0xE8F9FC;
constexpr TColorValue GradientBottomColour = 0xBADAE2;
constexpr int StandardGradientHeight = 100;

// Placement of a content frame in its parent.
enum TPlacementMode : int
{
    pmNone = 0,
    pmCentred = 1,
    pmFill = 2,
};

// The base of the program's pages and dialog frames: it knows its wanted and largest size, how it sits in
// its parent and the window frame that hosts it.
class TContentFrame : public QFrame
{
    Q_OBJECT
public:
    static constexpr int Unlimited = INT_MAX;

    explicit TContentFrame(QWidget* parent = nullptr);
    ~TContentFrame() override;

    // The size the frame was designed for: its present size and its preferred size.
    void setDesignSize(int width, int height);

    virtual void setPreferredSize(int width, int height);
    virtual void setMaxSize(int width, int height);
    virtual void notifyChildFrames(bool flag);
    virtual void releaseFromForm();
    virtual void applyPlacement();

    void setAutoCenter();
    // Size modes: 2 fits the window to the frame, 3 shows it at full size.
    TWindowFrame* showInWindowFrame(QWidget* form, int sizeMode, bool backdrop);
    bool setHostWindowEnabled(bool enabled);
    TContentForm* getHostForm() const;
    void addGradientBackground();

    bool isDestroying() const { return m_destroying; }
    bool releaseRequested() const { return m_releaseRequested; }
    void setReleaseRequested(bool requested) { m_releaseRequested = requested; }
    int placementMode() const { return m_placementMode; }
    void setPlacementMode(int mode) { m_placementMode = mode; }
    TWindowFrame* hostWindowFrame() const;
    void setHostWindowFrame(TWindowFrame* host);
    TContentFrame* contentFrame() const { return m_contentFrame.data(); }
    void setContentFrame(TContentFrame* content) { m_contentFrame = content; }
    int preferredWidth() const { return m_preferredWidth; }
    int preferredHeight() const { return m_preferredHeight; }
    int maxWidth() const { return m_maxWidth; }
    int maxHeight() const { return m_maxHeight; }
    int pendingHeight() const { return m_pendingHeight; }
    void setPendingHeight(int height) { m_pendingHeight = height; }
    QWidget* gradientBackground() const { return m_gradient.data(); }

    // Called first when the frame is destroyed.
    std::function<void(TContentFrame*)> onDestroy;

protected:
    void wheelEvent(QWheelEvent* event) override;
    // Lets a subclass that is torn down first run the destruction steps with its own release.
    void beginDestroy();

    bool m_destroying = false;

private:
    bool m_releaseRequested = false;
    int m_placementMode = pmNone;
    QPointer<TContentFrame> m_host;
    QPointer<TContentFrame> m_contentFrame;
    int m_preferredWidth = 0;
    int m_preferredHeight = 0;
    int m_pendingHeight = 0;
    int m_maxWidth = Unlimited;
    int m_maxHeight = Unlimited;
    QPointer<QWidget> m_gradient;
};

// The rectangle children are placed in: a content form's area below its menu, any other widget's whole area.
QRect clientRectOf(const QWidget* parent);

namespace platform {
class ProgressSteps;
}

// Picture routines of the window framework. Bitmaps are 24-bit QImages (blue, green, red per pixel).
namespace ContentFrameUnit {

QColor toQColor(TColorValue colour);

// A 16 x height gradient stretched over the parent's whole area, behind its other children.
QWidget* addGradientImage(QWidget* parent, int gradientHeight, TColorValue top, TColorValue bottom);
void fillGradient(QImage& bitmap, TColorValue top, TColorValue bottom);
// Moves every colour halfway towards a flattened grey.
void fadeBitmap(QImage& bitmap);
void halveBitmap(QImage& bitmap);
bool loadBitmapFromFile(const QString& fileName, QImage& bitmap);
// The JPEG of the bitmap at the best quality (95 down to 20 in steps of 5) that keeps it within the maximum;
// a maximum of 0 or less writes quality 95 once. With steps, every bytesPerStep written are a step (the windows
// paint, Cancel is asked); a cancelled writing gives an empty stream and writes no file.
QByteArray bitmapToJpegStream(const QImage& bitmap, qint64 maximumBytes, int* usedQuality = nullptr,
                              platform::ProgressSteps* steps = nullptr, qint64 bytesPerStep = 0);
bool saveBitmapAsJpeg(const QImage& bitmap, qint64 maximumBytes, const QString& fileName,
                      platform::ProgressSteps* steps = nullptr, qint64 bytesPerStep = 0);
bool loadJpegFromBytes(const QByteArray& bytes, QImage& bitmap);
// Files of 600 bytes to 32 MiB that start with a JPEG marker.
bool loadJpegFile(const QString& fileName, QImage& bitmap);
// Whether loadJpegFile takes the file, without keeping the picture. With steps, every bytesPerStep decoded are a
// step (the windows paint, Cancel is asked); a cancelled check gives false.
bool isJpegFile(const QString& fileName, platform::ProgressSteps* steps = nullptr, qint64 bytesPerStep = 0);

} // namespace ContentFrameUnit
