#include "views/PictureHelpersUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/WideSLUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace PictureHelpersUnit {

namespace {
int g_allocationLimit = DefaultAllocationLimitMiB;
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

QImage loadBGRABitmap(const QString& fileName)
{
    if (fileName.isEmpty())
        return {};
    QImageReader::setAllocationLimit(g_allocationLimit);
    QImageReader reader(fileName);
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // In place: a scanned plan of 40 megapixels is not held twice for a moment.
    image.convertTo(QImage::Format_ARGB32);
    return image;
}

QImage resizedCopy(const QImage& bitmap, int percent)
{
    if (bitmap.isNull())
        return {};
    percent = percent == 0 ? 1 : qBound(1, percent, 1000);
    const int width = qMax(4, int(qint64(bitmap.width()) * percent / 100));
    const int height = qMax(4, int(qint64(bitmap.height()) * percent / 100));
    // Smooth scaling hands back premultiplied pixels; the blending works on plain ones.
    QImage scaled = bitmap.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.format() != bitmap.format())
        scaled.convertTo(bitmap.format());
    return scaled;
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

QString pictureToJpegFile(const QString& fileName)
{
    const QString ext = QLatin1Char('.') + QFileInfo(fileName).suffix().toLower();
    QImage bitmap;
    if (ext.startsWith(QLatin1String(".jp")) && ContentFrameUnit::loadJpegFile(fileName, bitmap))
        return fileName;
    // Windows metafiles have no reader here; they fail like any unreadable picture.
    if (ext == QLatin1String(".wmf") || ext == QLatin1String(".emf"))
        return {};
    const QImage read = loadBGRABitmap(fileName);
    if (!bgraToBitmap(read, bitmap))
        return {};
    QString temp;
    WideSLUnit::newTempFileName(temp, QStringLiteral(".jpg"));
    if (temp.isEmpty())
        return {};
    // Quality 95 once: a maximum of 0 writes the first step only.
    if (!ContentFrameUnit::saveBitmapAsJpeg(bitmap, 0, temp)) {
        QFile::remove(temp);
        return {};
    }
    FileCtrl2::addPendingDelete(temp);
    return temp;
}

} // namespace PictureHelpersUnit
