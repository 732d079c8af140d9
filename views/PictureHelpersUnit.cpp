#include "views/PictureHelpersUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/WideSLUnit.h"
#include "platform/SteppedDevice.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sys/mman.h>

namespace PictureHelpersUnit {

namespace {
int g_allocationLimit = DefaultAllocationLimitMiB;

// The plan pictures are read in pieces of this size, each piece a step.
constexpr qint64 ReadPiece = 64 * 1024;
} // namespace

void setAllocationLimitMiB(int mib)
{
    g_allocationLimit = mib > 0 ? mib : DefaultAllocationLimitMiB;
    QImageReader::setAllocationLimit(g_allocationLimit);
}

int allocationLimitMiB()
{
    return g_allocationLimit;
}

QImage newPictureMemory(int width, int height, QImage::Format format)
{
    constexpr size_t HugePage = size_t(2) << 20;
    const int bits = QImage::toPixelFormat(format).bitsPerPixel();
    const qsizetype bytesPerLine = ((qsizetype(qMax(width, 0)) * bits + 31) / 32) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(qMax(height, 0));
    if (bytes < 2 * HugePage)
        return QImage(width, height, format);
    // A plan's picture is touched whole right after it is made; in large pages the system makes it ready in
    // a few hundred steps instead of tens of thousands.
    const size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
    void* memory = nullptr;
    if (posix_memalign(&memory, HugePage, rounded) != 0 || !memory)
        return QImage(width, height, format);
    madvise(memory, rounded, MADV_HUGEPAGE);
    return QImage(
        static_cast<uchar*>(memory), width, height, bytesPerLine, format, [](void* m) { std::free(m); }, memory);
}

QImage newFilledBitmap(int width, int height, TColorValue colour)
{
    QImage bitmap(qMax(width, 0), qMax(height, 0), QImage::Format_BGR888);
    if (!bitmap.isNull())
        bitmap.fill(ContentFrameUnit::toQColor(colour));
    return bitmap;
}

double fitScale(int width, int height, int maxWidth, int maxHeight)
{
    if (width <= 0 || height <= 0)
        return 1.0;
    double s = maxWidth < width ? double(maxWidth) / width : 1.0;
    const double sh = double(maxHeight) / height;
    if (sh < s)
        s = sh;
    return s;
}

namespace {
// With steps, every piece of the file read is a step; the caller sets the steps' maximum.
QImage readPicture(const QString& fileName, platform::ProgressSteps* steps, qint64 piece)
{
    if (fileName.isEmpty())
        return {};
    QImageReader::setAllocationLimit(g_allocationLimit);
    // Opened as every file of the data folder is (beneath the kept folder, no link followed); the reader gets
    // the open file, never the name.
    QFile file;
    qint64 fileSize = 0;
    if (FileCtrl2::openFileRetry(fileName, FileCtrl2::OpenMode::Read | FileCtrl2::OpenMode::ShareDenyNone, 1, file,
                                 fileSize) != rOk)
        return {};
    std::optional<platform::SteppedDevice> stepped;
    if (steps) {
        stepped.emplace(file, *steps, piece);
        if (!stepped->open(QIODevice::ReadOnly))
            return {};
    }
    QImageReader reader;
    if (stepped)
        reader.setDevice(&*stepped);
    else
        reader.setDevice(&file);
    reader.setAutoTransform(false);
    // The reader fills a picture of the right size and type that it is given.
    const QSize size = reader.size();
    QImage image = size.isValid() && reader.imageFormat() != QImage::Format_Invalid
                       ? newPictureMemory(size.width(), size.height(), reader.imageFormat())
                       : QImage();
    if (!reader.canRead())
        return {};
    if (stepped)
        stepped->startSteps();
    if (!reader.read(&image) || image.isNull() || (stepped && stepped->cancelled()))
        return {};
    // A picture without alpha holds opaque pixels: it is one with alpha as it stands.
    if (image.format() == QImage::Format_RGB32)
        image.reinterpretAsFormat(QImage::Format_ARGB32);
    else
        // In place where the depth allows: a scanned plan of 40 megapixels is not held twice for a moment.
        image.convertTo(QImage::Format_ARGB32);
    return image;
}
} // namespace

QImage loadBGRABitmap(const QString& fileName, platform::ProgressSteps* steps)
{
    if (steps)
        steps->setMaximum(int(QFileInfo(fileName).size() / ReadPiece) + 1);
    return readPicture(fileName, steps, ReadPiece);
}

QImage resizedCopy(const QImage& bitmap, int percent)
{
    if (bitmap.isNull())
        return {};
    percent = percent == 0 ? 1 : qBound(1, percent, 1000);
    const int width = qMax(4, int(qint64(bitmap.width()) * percent / 100));
    const int height = qMax(4, int(qint64(bitmap.height()) * percent / 100));
    return resampled(bitmap, width, height);
}

namespace {
bool isOpaque(const QImage& bitmap)
{
    if (!bitmap.hasAlphaChannel())
        return true;
    if (bitmap.format() != QImage::Format_ARGB32)
        return false;
    for (int y = 0; y < bitmap.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(bitmap.constScanLine(y));
        quint32 all = 0xFF000000u;
        for (int x = 0; x < bitmap.width(); ++x)
            all &= row[x];
        if (all < 0xFF000000u)
            return false;
    }
    return true;
}
} // namespace

QImage resampled(const QImage& bitmap, int width, int height)
{
    if (bitmap.format() == QImage::Format_ARGB32 && isOpaque(bitmap)) {
        // A plan without transparent pixels is resampled as one without alpha: the same pixels, on the
        // resampler's faster path that needs no premultiplying. Read in place, without a copy.
        const QImage opaque(bitmap.constBits(), bitmap.width(), bitmap.height(), bitmap.bytesPerLine(),
                            QImage::Format_RGB32);
        QImage scaled = opaque.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (scaled.format() == QImage::Format_RGB32)
            scaled.reinterpretAsFormat(QImage::Format_ARGB32);
        else
            scaled.convertTo(QImage::Format_ARGB32);
        return scaled;
    }
    // Smooth scaling hands back premultiplied pixels; the blending works on plain ones.
    QImage scaled = bitmap.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.format() != bitmap.format())
        scaled.convertTo(bitmap.format());
    return scaled;
}

QImage readInPlace(const QImage& picture, const QRect& part)
{
    const QRect inside = part.intersected(picture.rect());
    if (picture.isNull() || inside.isEmpty() || picture.depth() < 8)
        return {};
    if (inside == picture.rect())
        return picture;
    const uchar* first = picture.constScanLine(inside.top()) + qsizetype(inside.left()) * (picture.depth() / 8);
    return QImage(first, inside.width(), inside.height(), picture.bytesPerLine(), picture.format());
}

QImage cutInPlace(QImage picture, const QRect& part)
{
    const QRect inside = part.intersected(picture.rect());
    if (picture.isNull() || inside.isEmpty() || picture.depth() < 8)
        return {};
    if (inside == picture.rect())
        return picture;
    // The cut owns the whole picture through its keeper and lets it go with its last copy.
    auto keeper = std::make_unique<QImage>(std::move(picture));
    uchar* first = keeper->scanLine(inside.top()) + qsizetype(inside.left()) * (keeper->depth() / 8);
    const qsizetype bytesPerLine = keeper->bytesPerLine();
    const QImage::Format format = keeper->format();
    return QImage(
        first, inside.width(), inside.height(), bytesPerLine, format,
        [](void* kept) { std::unique_ptr<QImage>(static_cast<QImage*>(kept)).reset(); }, keeper.release());
}

QImage halved(const QImage& bitmap)
{
    if (bitmap.isNull())
        return {};
    const QImage source =
        bitmap.format() == QImage::Format_ARGB32 ? bitmap : bitmap.convertToFormat(QImage::Format_ARGB32);
    QImage half = newPictureMemory(qMax(1, source.width() / 2), qMax(1, source.height() / 2), QImage::Format_ARGB32);
    if (half.isNull() || source.isNull())
        return {};
    const int lastX = source.width() - 1, lastY = source.height() - 1;
    for (int y = 0; y < half.height(); ++y) {
        const auto* upper = reinterpret_cast<const quint32*>(source.constScanLine(qMin(2 * y, lastY)));
        const auto* lower = reinterpret_cast<const quint32*>(source.constScanLine(qMin(2 * y + 1, lastY)));
        auto* out = reinterpret_cast<quint32*>(half.scanLine(y));
        for (int x = 0; x < half.width(); ++x) {
            const int l = qMin(2 * x, lastX), r = qMin(2 * x + 1, lastX);
            const quint32 a = upper[l], b = upper[r], c = lower[l], d = lower[r];
            // Two channels at a time in 16-bit lanes: four bytes and the rounding fit without carry.
            const quint32 even =
                (a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) + (d & 0x00FF00FFu) + 0x00020002u;
            const quint32 odd = ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu) + ((c >> 8) & 0x00FF00FFu) +
                                ((d >> 8) & 0x00FF00FFu) + 0x00020002u;
            out[x] = ((even >> 2) & 0x00FF00FFu) | (((odd >> 2) & 0x00FF00FFu) << 8);
        }
    }
    return half;
}

QImage screenBitmapCopy(const QImage& bgra)
{
    if (bgra.isNull())
        return {};
    QImage plain(bgra.size(), QImage::Format_RGB32);
    if (plain.isNull())
        return {};
    plain.fill(Qt::white);
    QPainter painter(&plain);
    painter.drawImage(0, 0, bgra);
    return plain;
}

bool bgraToBitmap(const QImage& bgra, QImage& bitmap)
{
    if (bgra.isNull())
        return false;
    QImage copy = screenBitmapCopy(bgra);
    if (copy.isNull())
        return false;
    bitmap = copy.convertToFormat(QImage::Format_BGR888);
    return !bitmap.isNull();
}

void showInImage(const QImage& bgra, QLabel* image, bool setSize)
{
    if (!image)
        return;
    const QImage plain = screenBitmapCopy(bgra);
    image->setPixmap(QPixmap::fromImage(plain));
    if (setSize && !plain.isNull())
        image->setFixedSize(plain.size());
}

QSize metafileDrawSize(int width, int height)
{
    if (width < 10 || height < 10)
        return {};
    qint64 w = width, h = height;
    while (w < 4000 && h < 4000) {
        w *= 2;
        h *= 2;
    }
    while (w > 8000 || h > 8000) {
        w /= 2;
        h /= 2;
    }
    return QSize(int(w * 2), int(h * 2));
}

namespace {
// How a conversion's bar is shared out, in steps: reading the file, laying a picture with transparent pixels on
// white, writing the JPEG; about as long as each takes.
constexpr int ReadSteps = 600;
constexpr int OnWhiteSteps = 300;
constexpr int WriteSteps = 100;

// The picture opaque on white as Format_RGB32, without the file's colour space and texts, which the JPEG would
// take over. A picture without transparent pixels already is that and is only looked at anew: the result then
// reads the picture's memory and is valid while the picture lives. Null when cancelled.
QImage plainOnWhite(const QImage& bgra, bool opaque, platform::ProgressSteps* steps)
{
    if (opaque)
        return QImage(bgra.constBits(), bgra.width(), bgra.height(), bgra.bytesPerLine(), QImage::Format_RGB32);
    QImage plain = newPictureMemory(bgra.width(), bgra.height(), QImage::Format_RGB32);
    if (plain.isNull())
        return {};
    plain.fill(Qt::white);
    QPainter painter(&plain);
    const int band = steps ? qMax(1, (bgra.height() + OnWhiteSteps - 1) / OnWhiteSteps) : bgra.height();
    for (int y = 0; y < bgra.height(); y += band) {
        const QRect rows(0, y, bgra.width(), qMin(band, bgra.height() - y));
        painter.drawImage(rows, bgra, rows);
        if (steps && !steps->step())
            return {};
    }
    return plain;
}

// The size of the picture's JPEG as bands across it give it, for the bar.
qint64 guessedJpegBytes(const QImage& plain)
{
    constexpr int Bands = 8, BandRows = 16;
    if (plain.height() <= Bands * BandRows)
        return qint64(plain.width()) * plain.height();
    QImage sample(plain.width(), Bands * BandRows, plain.format());
    const qsizetype rowBytes = qMin(plain.bytesPerLine(), sample.bytesPerLine());
    for (int row = 0; row < sample.height(); ++row) {
        const int from = (row / BandRows) * (plain.height() / Bands) + row % BandRows;
        memcpy(sample.scanLine(row), plain.constScanLine(from), rowBytes);
    }
    return ContentFrameUnit::bitmapToJpegStream(sample, 0).size() * plain.height() / sample.height();
}
} // namespace

QString pictureToJpegFile(const QString& fileName, platform::ProgressSteps* steps)
{
    const QString ext = QLatin1Char('.') + QFileInfo(fileName).suffix().toLower();
    if (ext.startsWith(QLatin1String(".jp"))) {
        // Only checked: a large JPEG takes a while to decode, so that goes in steps as well.
        if (steps)
            steps->setMaximum(ReadSteps);
        const qint64 bytesPerStep = qMax<qint64>(1, QFileInfo(fileName).size() / ReadSteps);
        if (ContentFrameUnit::isJpegFile(fileName, steps, bytesPerStep))
            return fileName;
        if (steps && steps->cancelled())
            return {};
    }
    // Windows metafiles have no reader here; they fail like any unreadable picture.
    if (ext == QLatin1String(".wmf") || ext == QLatin1String(".emf"))
        return {};
    QImage read;
    bool onWhitePlanned = false;
    if (steps) {
        // Only the header, before any step: the windows may paint once the reader has its plugin.
        const QImageReader header(fileName);
        onWhitePlanned = QImage::toPixelFormat(header.imageFormat()).alphaUsage() == QPixelFormat::UsesAlpha;
        steps->setMaximum(ReadSteps + (onWhitePlanned ? OnWhiteSteps : 0) + WriteSteps);
        read = readPicture(fileName, steps, qMax<qint64>(1, QFileInfo(fileName).size() / ReadSteps));
    } else {
        read = loadBGRABitmap(fileName);
    }
    if (read.isNull())
        return {};
    const bool opaque = isOpaque(read);
    if (steps && onWhitePlanned && opaque)
        steps->setMaximum(ReadSteps + WriteSteps);
    const QImage plain = plainOnWhite(read, opaque, steps);
    if (plain.isNull())
        return {};
    QString temp;
    WideSLUnit::newTempFileName(temp, QStringLiteral(".jpg"));
    if (temp.isEmpty())
        return {};
    const qint64 bytesPerStep = steps ? qMax<qint64>(1, guessedJpegBytes(plain) / WriteSteps) : 0;
    // Quality 95 once: a maximum of 0 writes the first step only.
    if (!ContentFrameUnit::saveBitmapAsJpeg(plain, 0, temp, steps, bytesPerStep)) {
        QFile::remove(temp);
        return {};
    }
    FileCtrl2::addPendingDelete(temp);
    return temp;
}

} // namespace PictureHelpersUnit
