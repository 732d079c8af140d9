#pragma once

#include "views/FloorplanDoorsUnit.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The model behind the floor-plan display: the plan picture as loaded, the prepared views of it (zoomed,
// turned, with symbols), the selected symbol, and the conversion between displayed and plan pixels.
namespace platform {
class ProgressSteps;
}

namespace VisualFloorplanUnit {

// The spare byte of a view key: 1 shows the plan in shades of grey.
constexpr uint8_t GraySpare = 1;
// Halvings kept of a plan picture: down to an eighth, below the smallest zoom.
constexpr int MaxHalvings = 3;

struct TViewKey
{
    uint16_t rotation = 0; // 90, 180 and 270 turn; anything else means none
    uint16_t zoom = 100;   // percent, 0 read as 100
    bool withSymbols = false;
    uint8_t spare = 0;
    bool operator==(const TViewKey&) const = default;
};

class TPictureView
{
public:
    QImage bitmap;
    TViewKey key;
};

class TPictureViews
{
public:
    // False (and nothing changed) when the file is no picture.
    bool loadFromFile(const QString& fileName) { return loadFromFile(fileName, nullptr); }
    TPictureView* firstView() const { return m_views.empty() ? nullptr : m_views.front().get(); }
    TPictureView* findView(TViewKey key) const;
    TPictureView* makeView(TViewKey key);
    TPictureView* findOrMakeView(TViewKey key);
    TPictureView* setViewBitmap(TViewKey key, QImage bitmap);
    const QString& fileName() const { return m_fileName; }
    int count() const { return int(m_views.size()); }
    // Bytes held by all views' pictures and halvings.
    qint64 memoryBytes() const;
    // With steps the file is read in steps that move the wait panel's bar and may be cancelled; a cancelled
    // reading changes nothing, like a file that is no picture.
    bool loadFromFile(const QString& fileName, platform::ProgressSteps* steps);
    // A rectangle of the base picture zoomed (unturned, plain), resampled from the part it shows only: zoomed
    // out, from the halving of the picture nearest above the zoom. The same pixels as the whole zoomed view
    // within the resampling's rounding.
    QImage zoomedPart(int zoom, const QRect& part);

private:
    const QImage* halving(int level);

    std::vector<std::unique_ptr<TPictureView>> m_views;
    QString m_fileName;
    // The base picture halved once, twice, ... (made when a zoom first needs it).
    std::vector<QImage> m_halvings;
};

// The picture turned by the rotation (90, 180, 270); a null image for any other rotation or a failed turn.
QImage rotated(const QImage& bitmap, int rotation);
// The same turn into a target of the turned size and the same 32-bit format; false when it does not fit.
bool rotateInto(const QImage& bitmap, int rotation, QImage& target);
// One quarter step of a point on a picture of size (w, h); the size is swapped.
void quarterClockwise(int& w, int& h, QPoint& p);
void quarterCounterClockwise(int& w, int& h, QPoint& p);

class TVisualFloorplan
{
public:
    TVisualFloorplan();
    // Draws the current view anew. When only the selected symbol's working copy changed since the last
    // rendering of this view, only the rectangle its old and new square cover is drawn again (from the plain
    // view, every symbol touching it blended in order: the same pixels as a whole rendering).
    TPictureView* render();
    // The size of the current view (zoomed, turned) in its pixels; empty without a picture.
    QSize viewSize() const;
    // A rectangle of the current view (its pixels) as render() draws it, made from the part of the picture it
    // shows: what a window shows costs its own size, not the whole plan's. Null without a picture.
    QImage renderPart(const QRect& viewRect);
    // What of the view changed since the last call, in its pixels: nothing (no value) when the whole view may
    // have changed (first call, another zoom, turn, plan or a change in the store), else the squares the
    // selected symbol covered and covers, empty when neither changed.
    std::optional<QRect> takeChangedPart();
    // What the last render changed, in the view's pixels; a null rectangle for the whole picture.
    QRect changedRect() const { return m_changed; }
    void planToView(int zoom, QPoint& point) const;
    void viewToPlan(int viewWidth, int viewHeight, int rotation, QPoint& point) const;

    int64_t planId = 0;
    FloorplanDoorsUnit::TFloorplanPropsRec props;
    TPictureViews views;
    TViewKey current;
    int64_t selectedSymbolId = 0;
    FloorplanDoorsUnit::TDoorCoord selectedCoord;

private:
    struct LastRender
    {
        bool valid = false;
        TViewKey key;
        int64_t planId = 0;
        int64_t selectedSymbolId = 0;
        FloorplanDoorsUnit::TDoorCoord coord;
        uint64_t storeEdits = 0;
        TPictureView* view = nullptr;
    };
    LastRender m_last;
    QRect m_changed;
    // The state of the view when takeChangedPart was last asked.
    LastRender m_taken;
};

} // namespace VisualFloorplanUnit
