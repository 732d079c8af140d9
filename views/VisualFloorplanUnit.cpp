#include "views/VisualFloorplanUnit.h"

#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "views/PictureHelpersUnit.h"

#include <QTransform>
#include <cstring>
#include <numeric>
#include <utility>

namespace VisualFloorplanUnit {

namespace {
TViewKey normalised(TViewKey key)
{
    if (key.zoom == 0)
        key.zoom = 100;
    return key;
}
} // namespace

bool TPictureViews::loadFromFile(const QString& fileName, platform::ProgressSteps* steps)
{
    QImage bitmap = PictureHelpersUnit::loadBGRABitmap(fileName, steps);
    if (bitmap.isNull())
        return false;
    auto view = std::make_unique<TPictureView>();
    view->bitmap = std::move(bitmap);
    m_views.clear();
    m_halvings.clear();
    m_views.push_back(std::move(view));
    m_fileName = fileName;
    return true;
}

const QImage* TPictureViews::halving(int level)
{
    const TPictureView* base = firstView();
    if (!base || base->bitmap.isNull())
        return nullptr;
    if (level <= 0)
        return &base->bitmap;
    while (int(m_halvings.size()) < level) {
        const QImage& larger = m_halvings.empty() ? base->bitmap : m_halvings.back();
        QImage half = PictureHelpersUnit::halved(larger);
        if (half.isNull())
            return nullptr;
        m_halvings.push_back(std::move(half));
    }
    return &m_halvings[size_t(level - 1)];
}

QImage TPictureViews::zoomedPart(int zoom, const QRect& part)
{
    if (zoom == 0)
        zoom = 100;
    // Zoomed out, a halving of the picture: a window on a zoomed-out plan shows much of it, and resampling a
    // quarter or less of its pixels is what keeps the step short. The halving of the zoom itself serves as it
    // is; another zoom takes the halving it is at most half of, since resampling by nearly 1 blurs unlike the
    // whole view does.
    int level = 0;
    while (level < MaxHalvings && zoom * (2 << level) <= 100)
        ++level;
    if (zoom << level != 100)
        level = qMax(0, level - 1);
    const QImage* source = halving(level);
    if (!source || part.isEmpty())
        return {};
    // The scale from the source to the zoomed view as a fraction p / q in lowest terms.
    int p = zoom << level, q = 100;
    const int divisor = std::gcd(p, q);
    p /= divisor;
    q /= divisor;
    if (p == q) {
        // Copied into memory of its own: the symbols are drawn into it.
        const QRect inside = part.intersected(source->rect());
        QImage piece = PictureHelpersUnit::newPictureMemory(inside.width(), inside.height(), QImage::Format_ARGB32);
        if (inside.isEmpty() || piece.isNull() || source->format() != QImage::Format_ARGB32)
            return source->copy(part).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < inside.height(); ++y)
            std::memcpy(piece.scanLine(y), source->constScanLine(inside.top() + y) + qsizetype(inside.left()) * 4,
                        size_t(inside.width()) * 4);
        return piece;
    }
    // Whole cells of q source and p zoomed pixels, with a margin of cells around the part, so that each part
    // is resampled at the same phase as the whole picture and neighbouring parts meet without a seam.
    const int margin = qMax(1, (3 + q - 1) / q);
    const int left = qMax(0, part.left() / p - margin), top = qMax(0, part.top() / p - margin);
    const int right = (part.right() + 1 + p - 1) / p + margin, bottom = (part.bottom() + 1 + p - 1) / p + margin;
    const QRect from =
        QRect(QPoint(left * q, top * q), QPoint(right * q - 1, bottom * q - 1)).intersected(source->rect());
    if (from.isEmpty())
        return {};
    const QRect wanted = part.translated(-left * p, -top * p);
    // At the picture's right and bottom edge the zoomed whole may be a pixel wider than the cells give.
    const int width = qMax(int(qint64(from.width()) * p / q), wanted.right() + 1);
    const int height = qMax(int(qint64(from.height()) * p / q), wanted.bottom() + 1);
    // Read in place and cut in place: a new large picture costs more in fresh memory than in copying.
    QImage zoomed = PictureHelpersUnit::resampled(PictureHelpersUnit::readInPlace(*source, from), width, height);
    if (zoomed.isNull())
        return {};
    return PictureHelpersUnit::cutInPlace(std::move(zoomed), wanted).convertToFormat(QImage::Format_ARGB32);
}

TPictureView* TPictureViews::findView(TViewKey key) const
{
    key = normalised(key);
    for (const auto& view : m_views)
        if (view->key == key)
            return view.get();
    return nullptr;
}

QImage rotated(const QImage& bitmap, int rotation)
{
    if (bitmap.isNull() || (rotation != 90 && rotation != 180 && rotation != 270))
        return {};
    return bitmap.transformed(QTransform().rotate(rotation));
}

bool rotateInto(const QImage& bitmap, int rotation, QImage& target)
{
    if (bitmap.isNull() || bitmap.depth() != 32 || target.format() != bitmap.format())
        return false;
    const int w = bitmap.width(), h = bitmap.height();
    const bool quarter = rotation == 90 || rotation == 270;
    if ((rotation != 90 && rotation != 180 && rotation != 270) ||
        target.size() != (quarter ? QSize(h, w) : QSize(w, h)))
        return false;
    // Written row by row of the target, so its memory is touched in order.
    for (int ty = 0; ty < target.height(); ++ty) {
        auto* out = reinterpret_cast<quint32*>(target.scanLine(ty));
        if (rotation == 180) {
            const auto* in = reinterpret_cast<const quint32*>(bitmap.constScanLine(h - 1 - ty));
            for (int tx = 0; tx < w; ++tx)
                out[tx] = in[w - 1 - tx];
        } else if (rotation == 90) {
            // Target (tx, ty) comes from source (ty, h - 1 - tx).
            for (int tx = 0; tx < h; ++tx)
                out[tx] = reinterpret_cast<const quint32*>(bitmap.constScanLine(h - 1 - tx))[ty];
        } else {
            // Target (tx, ty) comes from source (w - 1 - ty, tx).
            for (int tx = 0; tx < h; ++tx)
                out[tx] = reinterpret_cast<const quint32*>(bitmap.constScanLine(tx))[w - 1 - ty];
        }
    }
    return true;
}

namespace {
QImage grayed(const QImage& bitmap)
{
    return bitmap.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32);
}
} // namespace

TPictureView* TPictureViews::makeView(TViewKey key)
{
    const TPictureView* base = firstView();
    if (!base || base->bitmap.isNull())
        return nullptr;
    key = normalised(key);
    key.withSymbols = false;
    QImage bitmap = key.zoom == 100 ? base->bitmap : PictureHelpersUnit::resizedCopy(base->bitmap, key.zoom);
    if (bitmap.isNull())
        return nullptr;
    if (key.spare == GraySpare) {
        QImage gray = grayed(bitmap);
        if (gray.isNull())
            return nullptr;
        bitmap = std::move(gray);
    }
    if (key.rotation == 90 || key.rotation == 180 || key.rotation == 270) {
        bitmap = rotated(bitmap, key.rotation);
        if (bitmap.isNull())
            return nullptr;
    } else if (key.zoom == 100 && key.spare != GraySpare) {
        // Views never share one picture: the duplicate is detached at once.
        bitmap = base->bitmap.copy();
        if (bitmap.isNull())
            return nullptr;
    }
    auto view = std::make_unique<TPictureView>();
    view->key = key;
    view->bitmap = std::move(bitmap);
    m_views.push_back(std::move(view));
    return m_views.back().get();
}

TPictureView* TPictureViews::findOrMakeView(TViewKey key)
{
    if (TPictureView* view = findView(key))
        return view;
    return makeView(key);
}

TPictureView* TPictureViews::setViewBitmap(TViewKey key, QImage bitmap)
{
    key = normalised(key);
    TPictureView* view = findView(key);
    if (!view) {
        auto made = std::make_unique<TPictureView>();
        made->key = key;
        m_views.push_back(std::move(made));
        view = m_views.back().get();
    }
    view->bitmap = std::move(bitmap);
    return view;
}

qint64 TPictureViews::memoryBytes() const
{
    qint64 bytes = 0;
    for (const auto& view : m_views)
        bytes += view->bitmap.sizeInBytes();
    for (const QImage& half : m_halvings)
        bytes += half.sizeInBytes();
    return bytes;
}

void quarterClockwise(int& w, int& h, QPoint& p)
{
    std::swap(w, h);
    p = QPoint(w - p.y(), p.x());
}

void quarterCounterClockwise(int& w, int& h, QPoint& p)
{
    std::swap(w, h);
    p = QPoint(p.y(), h - p.x());
}

TVisualFloorplan::TVisualFloorplan()
{
    FloorplanDoorsUnit::defaultFloorplanProps(props);
}

namespace {
uint64_t storeEdits()
{
    const TMiniDB* db = UnitMorvek100::openMainDB();
    return db ? db->editCounter() : 0;
}
} // namespace

namespace {
// Copies the rectangle's rows from one picture into another of the same size and format.
void copyRows(const QImage& from, QImage& to, const QRect& area)
{
    const int depth = from.depth() / 8;
    const size_t bytes = size_t(area.width()) * size_t(depth);
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::memcpy(to.scanLine(y) + area.left() * depth, from.constScanLine(y) + area.left() * depth, bytes);
}
} // namespace

TPictureView* TVisualFloorplan::render()
{
    TViewKey plainKey{0, current.zoom, false, current.spare};
    TPictureView* plain = views.findOrMakeView(plainKey);
    if (!plain || plain->bitmap.isNull())
        return nullptr;
    const TViewKey key{current.rotation, current.zoom == 0 ? uint16_t(100) : current.zoom, true, current.spare};
    const bool turned = key.rotation == 90 || key.rotation == 180 || key.rotation == 270;
    TPictureView* last = views.findView(key);
    const bool sameShape =
        last && last->bitmap.size() == plain->bitmap.size() && last->bitmap.format() == plain->bitmap.format();
    selectedCoord.selected = selectedSymbolId != 0;
    const FloorplanDoorsUnit::TDoorCoord* working = selectedSymbolId != 0 ? &selectedCoord : nullptr;
    if (!turned && sameShape && last == m_last.view && m_last.valid && m_last.key == key && m_last.planId == planId &&
        m_last.storeEdits == storeEdits()) {
        // Only the selection or its working copy changed: the squares it covered and covers are drawn again.
        QRect area;
        if (m_last.selectedSymbolId != 0)
            area = FloorplanDoorsUnit::symbolRect(m_last.coord, key.zoom);
        if (selectedSymbolId != 0)
            area = area.united(FloorplanDoorsUnit::symbolRect(selectedCoord, key.zoom));
        area = area.intersected(last->bitmap.rect());
        if (!area.isEmpty()) {
            copyRows(plain->bitmap, last->bitmap, area);
            FloorplanDoorsUnit::drawDoorSymbols(planId, last->bitmap, key.zoom, selectedSymbolId, working, area);
        }
        m_last.selectedSymbolId = selectedSymbolId;
        m_last.coord = selectedCoord;
        m_changed = area.isEmpty() ? QRect(0, 0, 1, 1) : area;
        current.withSymbols = true;
        return last;
    }
    TPictureView* view = nullptr;
    if (!turned && sameShape) {
        // Drawn again in the rendering's own memory: a large plan is not allocated anew.
        copyRows(plain->bitmap, last->bitmap, last->bitmap.rect());
        FloorplanDoorsUnit::drawDoorSymbols(planId, last->bitmap, key.zoom, selectedSymbolId, working);
        view = last;
    } else {
        // A turned view is drawn unturned first: in the unturned rendering's memory when there is one.
        TPictureView* flat = turned ? views.findView(TViewKey{0, key.zoom, true, key.spare}) : nullptr;
        QImage picture;
        QImage* drawn = &picture;
        if (flat && flat->bitmap.size() == plain->bitmap.size() && flat->bitmap.format() == plain->bitmap.format()) {
            copyRows(plain->bitmap, flat->bitmap, flat->bitmap.rect());
            drawn = &flat->bitmap;
        } else {
            picture = plain->bitmap.copy();
            if (picture.isNull())
                return nullptr;
        }
        FloorplanDoorsUnit::drawDoorSymbols(planId, *drawn, key.zoom, selectedSymbolId, working);
        if (turned && last && rotateInto(*drawn, key.rotation, last->bitmap)) {
            view = last;
        } else {
            if (turned) {
                QImage turnedPicture = rotated(*drawn, key.rotation);
                if (turnedPicture.isNull())
                    return nullptr;
                picture = std::move(turnedPicture);
            }
            current.withSymbols = true;
            view = views.setViewBitmap(current, std::move(picture));
        }
        // The unturned rendering was drawn over: it is no longer the last one of its key.
        if (drawn != &picture && m_last.view == flat)
            m_last.valid = false;
    }
    current.withSymbols = true;
    m_last = LastRender{true, key, planId, selectedSymbolId, selectedCoord, storeEdits(), view};
    m_changed = QRect();
    return view;
}

namespace {
bool isQuarter(int rotation)
{
    return rotation == 90 || rotation == 180 || rotation == 270;
}

QSize zoomedSize(QSize size, int zoom)
{
    if (zoom == 100)
        return size;
    return QSize(qMax(4, int(qint64(size.width()) * zoom / 100)), qMax(4, int(qint64(size.height()) * zoom / 100)));
}

// The rectangle of the unturned picture (size w x h) that a rectangle of the turned view shows.
QRect unturned(const QRect& r, int rotation, int w, int h)
{
    switch (rotation) {
    case 90:
        return QRect(r.top(), h - r.right() - 1, r.height(), r.width());
    case 180:
        return QRect(w - r.right() - 1, h - r.bottom() - 1, r.width(), r.height());
    case 270:
        return QRect(w - r.bottom() - 1, r.left(), r.height(), r.width());
    default:
        return r;
    }
}
// The rectangle of the turned view that a rectangle of the unturned picture (size w x h) lands on.
QRect turned(const QRect& r, int rotation, int w, int h)
{
    switch (rotation) {
    case 90:
        return QRect(h - r.bottom() - 1, r.left(), r.height(), r.width());
    case 180:
        return QRect(w - r.right() - 1, h - r.bottom() - 1, r.width(), r.height());
    case 270:
        return QRect(r.top(), w - r.right() - 1, r.height(), r.width());
    default:
        return r;
    }
}
} // namespace

std::optional<QRect> TVisualFloorplan::takeChangedPart()
{
    const TPictureView* base = views.firstView();
    const TViewKey key{isQuarter(current.rotation) ? current.rotation : uint16_t(0),
                       current.zoom == 0 ? uint16_t(100) : current.zoom, true, current.spare};
    const LastRender now{base != nullptr, key, planId, selectedSymbolId, selectedCoord, storeEdits(), nullptr};
    const LastRender before = std::exchange(m_taken, now);
    if (!base || !before.valid || !(before.key == key) || before.planId != planId ||
        before.storeEdits != now.storeEdits)
        return std::nullopt;
    const QSize flat = zoomedSize(base->bitmap.size(), key.zoom);
    QRect area;
    if (before.selectedSymbolId != 0)
        area = FloorplanDoorsUnit::symbolRect(before.coord, key.zoom);
    if (selectedSymbolId != 0)
        area = area.united(FloorplanDoorsUnit::symbolRect(selectedCoord, key.zoom));
    const auto same = [](const FloorplanDoorsUnit::TDoorCoord& a, const FloorplanDoorsUnit::TDoorCoord& b) {
        return a.x == b.x && a.y == b.y && a.dim == b.dim && a.rot == b.rot && a.doorId == b.doorId;
    };
    if (before.selectedSymbolId == selectedSymbolId && same(before.coord, selectedCoord))
        return QRect(0, 0, 0, 0);
    area = area.intersected(QRect(QPoint(0, 0), flat));
    return area.isEmpty() ? QRect(0, 0, 0, 0) : turned(area, key.rotation, flat.width(), flat.height());
}

QSize TVisualFloorplan::viewSize() const
{
    const TPictureView* base = views.firstView();
    if (!base || base->bitmap.isNull())
        return {};
    const QSize flat = zoomedSize(base->bitmap.size(), current.zoom == 0 ? 100 : current.zoom);
    return isQuarter(current.rotation) && current.rotation != 180 ? flat.transposed() : flat;
}

QImage TVisualFloorplan::renderPart(const QRect& viewRect)
{
    const TPictureView* base = views.firstView();
    if (!base || base->bitmap.isNull())
        return {};
    const int zoom = current.zoom == 0 ? 100 : current.zoom;
    const int rotation = isQuarter(current.rotation) ? current.rotation : 0;
    const QSize flat = zoomedSize(base->bitmap.size(), zoom);
    const QRect shown = viewRect.intersected(QRect(QPoint(0, 0), viewSize()));
    if (shown.isEmpty())
        return {};
    const QRect part = unturned(shown, rotation, flat.width(), flat.height());
    QImage piece = views.zoomedPart(zoom, part);
    if (piece.isNull())
        return {};
    if (current.spare == GraySpare) {
        piece = grayed(piece);
        if (piece.isNull())
            return {};
    }
    selectedCoord.selected = selectedSymbolId != 0;
    FloorplanDoorsUnit::drawDoorSymbols(planId, piece, zoom, selectedSymbolId,
                                        selectedSymbolId != 0 ? &selectedCoord : nullptr, QRect(), part.topLeft());
    return rotation == 0 ? piece : rotated(piece, rotation);
}

void TVisualFloorplan::planToView(int zoom, QPoint& point) const
{
    const TPictureView* base = views.firstView();
    if (!base)
        return;
    int w = base->bitmap.width(), h = base->bitmap.height();
    int r = current.rotation;
    while (r <= -90) {
        quarterCounterClockwise(w, h, point);
        r += 90;
    }
    while (r >= 90) {
        quarterClockwise(w, h, point);
        r -= 90;
    }
    if (zoom < 1)
        zoom = current.zoom == 0 ? 100 : current.zoom;
    if (zoom != 100)
        point =
            QPoint(int(std::trunc(point.x() * double(zoom) / 100)), int(std::trunc(point.y() * double(zoom) / 100)));
}

void TVisualFloorplan::viewToPlan(int viewWidth, int viewHeight, int rotation, QPoint& point) const
{
    int w = viewWidth, h = viewHeight;
    int r = rotation < 0 ? current.rotation : rotation;
    while (r <= -90) {
        quarterClockwise(w, h, point);
        r += 90;
    }
    while (r >= 90) {
        quarterCounterClockwise(w, h, point);
        r -= 90;
    }
    const int zoom = current.zoom == 0 ? 100 : current.zoom;
    if (zoom != 100)
        point = QPoint(int(std::trunc(point.x() / (zoom / 100.0))), int(std::trunc(point.y() / (zoom / 100.0))));
}

} // namespace VisualFloorplanUnit
