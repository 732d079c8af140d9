#include "foundation/FileCtrl2.h"
#include "platform/SteppedDevice.h"
#include "shell/ContentFrameUnit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QResizeEvent>
#include <optional>

namespace ContentFrameUnit {

namespace {

// The three bytes of a $BBGGRR colour.
struct Rgb
{
    int red, green, blue;
};

Rgb splitColour(TColorValue colour)
{
    return {static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
            static_cast<int>((colour >> 16) & 0xFF)};
}

constexpr qint64 MinJpegFileSize = 600;
// The encoder hands its output over in pieces of this size.
constexpr qint64 DefaultJpegStepBytes = 4096;
constexpr qint64 MaxJpegFileSize = 33554432;

// Every JPEG, whether it carries a JFIF or an Exif header, starts with the start-of-image marker followed by
// the next marker's lead byte.
bool startsLikeJpeg(const QByteArray& bytes)
{
    return bytes.size() >= 3 && static_cast<uchar>(bytes[0]) == 0xFF && static_cast<uchar>(bytes[1]) == 0xD8 &&
           static_cast<uchar>(bytes[2]) == 0xFF;
}

// Bytes in memory read or written as they are, or with steps piece by piece.
class BytesDevice
{
public:
    BytesDevice(QByteArray* bytes, platform::ProgressSteps* steps, qint64 bytesPerStep, QIODevice::OpenMode mode)
        : m_buffer(bytes)
    {
        if (steps)
            m_stepped.emplace(m_buffer, *steps, bytesPerStep > 0 ? bytesPerStep : DefaultJpegStepBytes);
        device()->open(mode);
    }
    QIODevice* device() { return m_stepped ? static_cast<QIODevice*>(&*m_stepped) : &m_buffer; }
    void startSteps()
    {
        if (m_stepped)
            m_stepped->startSteps();
    }
    bool stepped() const { return m_stepped.has_value(); }
    bool cancelled() const { return m_stepped && m_stepped->cancelled(); }

private:
    QBuffer m_buffer;
    std::optional<platform::SteppedDevice> m_stepped;
};

bool decodeJpeg(const QByteArray& bytes, QImage& bitmap)
{
    QImage decoded;
    if (!decoded.loadFromData(bytes, "JPEG"))
        return false;
    bitmap = decoded.convertToFormat(QImage::Format_BGR888);
    return true;
}

// The gradient stays a 16-pixel-wide picture; painting stretches it over the parent, so resizing a window
// never computes the gradient again.
class GradientImage : public QWidget
{
public:
    GradientImage(QWidget* parent, QImage picture) : QWidget(parent), m_picture(std::move(picture))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(rect(), m_picture);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }

private:
    QImage m_picture;
};

} // namespace

QColor toQColor(TColorValue colour)
{
    const Rgb c = splitColour(colour);
    return QColor(c.red, c.green, c.blue);
}

QWidget* addGradientImage(QWidget* parent, int gradientHeight, TColorValue top, TColorValue bottom)
{
    if (!parent || gradientHeight < 1)
        return nullptr;
    QImage picture(16, gradientHeight, QImage::Format_BGR888);
    fillGradient(picture, top, bottom);
    auto* image = new GradientImage(parent, std::move(picture));
    image->lower();
    image->show();
    return image;
}

void fillGradient(QImage& bitmap, TColorValue top, TColorValue bottom)
{
    if (bitmap.isNull() || bitmap.height() < 1)
        return;
    if (bitmap.format() != QImage::Format_BGR888)
        bitmap = bitmap.convertToFormat(QImage::Format_BGR888);
    const int rows = bitmap.height();
    const Rgb from = splitColour(top);
    const Rgb to = splitColour(bottom);
    // 16.16 fixed point; the step is truncated toward zero, so the bottom colour is reached only after the last
    // row.
    const int stepRed = (to.red - from.red) * 65536 / rows;
    const int stepGreen = (to.green - from.green) * 65536 / rows;
    const int stepBlue = (to.blue - from.blue) * 65536 / rows;
    int red = from.red << 16;
    int green = from.green << 16;
    int blue = from.blue << 16;
    for (int y = 0; y < rows; ++y) {
        uchar* p = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x, p += 3) {
            p[0] = static_cast<uchar>(blue >> 16);
            p[1] = static_cast<uchar>(green >> 16);
            p[2] = static_cast<uchar>(red >> 16);
        }
        red += stepRed;
        green += stepGreen;
        blue += stepBlue;
    }
}

void fadeBitmap(QImage& bitmap)
{
    if (bitmap.isNull())
        return;
    if (bitmap.format() != QImage::Format_BGR888)
        bitmap = bitmap.convertToFormat(QImage::Format_BGR888);
    for (int y = 0; y < bitmap.height(); ++y) {
        uchar* p = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x, p += 3) {
            const unsigned grey = (unsigned(p[0]) + p[1] + p[2]) / 3;
            const int flattened = (static_cast<int>(grey) - 127) / 2 + 127;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uchar>((flattened + p[c]) >> 1);
        }
    }
}

void halveBitmap(QImage& bitmap)
{
    if (bitmap.isNull())
        return;
    const int sourceWidth = bitmap.width();
    const int width = sourceWidth / 2;
    const int height = bitmap.height() / 2;
    if (width < 2 || height < 2)
        return;
    if (bitmap.format() != QImage::Format_BGR888)
        bitmap = bitmap.convertToFormat(QImage::Format_BGR888);
    const bool oddWidth = sourceWidth % 2 != 0;
    // Output row y is written over source row y, which is never read again (rows 2y and 2y + 1 lie at or
    // below it), so the work is done in place.
    for (int y = 0; y < height; ++y) {
        const uchar* upper = bitmap.constScanLine(2 * y);
        const uchar* lower = bitmap.constScanLine(2 * y + 1);
        uchar* out = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int left = 2 * x * 3;
            const int right = (oddWidth && x == width - 1) ? left : left + 3;
            for (int c = 0; c < 3; ++c) {
                const int s = upper[left + c] + upper[right + c] + lower[left + c] + lower[right + c];
                out[x * 3 + c] = static_cast<uchar>((s >> 2) + (s % 4 == 3 ? 1 : 0));
            }
        }
    }
    bitmap = bitmap.copy(0, 0, width, height);
}

bool loadBitmapFromFile(const QString& fileName, QImage& bitmap)
{
    if (fileName.isEmpty() || !QDir::isAbsolutePath(fileName))
        return false;
    QImageReader reader(fileName);
    QImage picture = reader.read();
    if (picture.isNull())
        return false;
    bitmap = picture.convertToFormat(QImage::Format_BGR888);
    return true;
}

QByteArray bitmapToJpegStream(const QImage& bitmap, qint64 maximumBytes, int* usedQuality,
                              platform::ProgressSteps* steps, qint64 bytesPerStep)
{
    QByteArray stream;
    int quality = 95;
    for (;; quality -= 5) {
        stream.clear();
        BytesDevice buffer(&stream, steps, bytesPerStep, QIODevice::WriteOnly);
        QImageWriter writer(buffer.device(), "jpeg");
        writer.setQuality(quality);
        // The writer has its plugin before the windows may paint.
        if (writer.canWrite())
            buffer.startSteps();
        const bool written = writer.write(bitmap);
        if (buffer.stepped() && (!written || buffer.cancelled()))
            return {};
        if (maximumBytes <= 0 || stream.size() <= maximumBytes || quality <= 20)
            break;
    }
    if (usedQuality)
        *usedQuality = quality;
    return stream;
}

bool saveBitmapAsJpeg(const QImage& bitmap, qint64 maximumBytes, const QString& fileName,
                      platform::ProgressSteps* steps, qint64 bytesPerStep)
{
    const QByteArray stream = bitmapToJpegStream(bitmap, maximumBytes, nullptr, steps, bytesPerStep);
    if (stream.isEmpty())
        return false;
    return FileCtrl2::writeFileBytes(fileName, stream.constData(), stream.size()) == rOk;
}

bool loadJpegFromBytes(const QByteArray& bytes, QImage& bitmap)
{
    return startsLikeJpeg(bytes) && decodeJpeg(bytes, bitmap);
}

namespace {
// The bytes of a file that may be a JPEG by its size and first marker; empty otherwise.
QByteArray jpegFileBytes(const QString& fileName)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    if (size < MinJpegFileSize || size > MaxJpegFileSize)
        return {};
    const QByteArray head = file.read(16);
    if (head.size() != 16 || !startsLikeJpeg(head))
        return {};
    const QByteArray rest = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    return head + rest;
}
} // namespace

bool loadJpegFile(const QString& fileName, QImage& bitmap)
{
    const QByteArray bytes = jpegFileBytes(fileName);
    return !bytes.isEmpty() && decodeJpeg(bytes, bitmap);
}

bool isJpegFile(const QString& fileName, platform::ProgressSteps* steps, qint64 bytesPerStep)
{
    QByteArray bytes = jpegFileBytes(fileName);
    if (bytes.isEmpty())
        return false;
    BytesDevice buffer(&bytes, steps, bytesPerStep, QIODevice::ReadOnly);
    QImageReader reader(buffer.device(), "JPEG");
    if (!reader.canRead())
        return false;
    // The reader has its plugin before the windows may paint.
    buffer.startSteps();
    QImage decoded;
    return reader.read(&decoded) && !buffer.cancelled();
}

} // namespace ContentFrameUnit
