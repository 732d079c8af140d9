/*
 * Checks gradient, fade, halving, JPEG and picture-loading routines against exact pixel values and
 * size limits, with all input built in memory. The helpers build on one another: a filled image is
 * encoded as a small JPEG, segments are spliced into its bytes, and the result goes to disk for
 * the file loaders. Expected colours follow integer formulas written out in the tests, so a change
 * of rounding makes them fail. The tests share no state, and those that need files own a temporary
 * directory.
 */
#include "shell/ContentFrameUnit.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ContentFrameUnit;

namespace {

QImage solid(int w, int h, QColor colour)
{
    // A new QImage of a given size holds uninitialised pixels, so the fill is what makes the
    // content predictable.
    QImage image(w, h, QImage::Format_BGR888);
    image.fill(colour);
    return image;
}

// No quality is set, so the exact byte count is left to the encoder; callers measure the result
// instead of assuming a size.
QByteArray smallJpeg()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Grey: one table of each kind keeps the file well below 600 bytes.
    writer.write(solid(8, 8, QColor(200, 40, 10)).convertToFormat(QImage::Format_Grayscale8));
    return bytes;
}

// Pads a JPEG to an exact size with a comment segment after the start marker.
QByteArray jpegOfSize(int size)
{
    const QByteArray jpeg = smallJpeg();
    // The length field counts its own two bytes but not the two marker bytes, hence the 2 taken
    // off here. A 300-byte JPEG padded to 600 gets a length of 298: 2 marker bytes, 2 length bytes
    // and 296 of filler.
    const int segmentLength = size - static_cast<int>(jpeg.size()) - 2;
    EXPECT_GE(segmentLength, 2);
    QByteArray comment("\xFF\xFE", 2);
    // JPEG lengths are big-endian: 298 is 0x012A and is written as 01 2A.
    comment.append(char(segmentLength >> 8)).append(char(segmentLength & 0xFF));
    comment.append(QByteArray(segmentLength - 2, 'x'));
    return jpeg.left(2) + comment + jpeg.mid(2);
}

// A camera-style JPEG: an Exif application segment in place of the JFIF one.
QByteArray exifJpeg()
{
    const QByteArray jpeg = smallJpeg();
    EXPECT_EQ(jpeg.mid(6, 4), "JFIF");
    // The casts stop a byte of 0x80 or above from being sign-extended where char is signed.
    const int app0Length = (uchar(jpeg[4]) << 8) | uchar(jpeg[5]);
    QByteArray exif("\xFF\xE1", 2);
    // The explicit lengths keep the embedded zero bytes, at which a plain C string would end. The
    // payload is the Exif identifier, then a little-endian TIFF header pointing to a directory
    // with no entries.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + QByteArray("II*\0\x08\0\0\0\0\0", 10);
    const int length = static_cast<int>(payload.size()) + 2;
    exif.append(char(length >> 8)).append(char(length & 0xFF)).append(payload);
    // Skips the start marker, the old segment's marker and its length-counted body: with a length
    // of 16 the kept tail begins at byte 20.
    QByteArray result = jpeg.left(2) + exif + jpeg.mid(4 + app0Length);
    for (int i = 0; i < 600; ++i) // keeps the file above the smallest size a photo may have
        result.append('\0');
    return result;
}

// The path is usable only while the caller's directory object lives, since its destructor removes
// the files.
QString writeTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    morvek::test::writeFile(path, bytes);
    return path;
}

} // namespace

TEST(ContentFramePictures, GradientStartsWithTopColourAndStepsTowardsBottom)
{
    QImage image(16, 100, QImage::Format_BGR888);
    fillGradient(image, GradientTopColour, GradientBottomColour);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0xFC, 0xF9, 0xE8)); // $E8F9FC
    EXPECT_EQ(image.pixelColor(15, 0), QColor(0xFC, 0xF9, 0xE8));
    // Red falls from $FC to $E2: the step is (0xE2 - 0xFC) * 65536 div 100, truncated toward zero.
    const int step = (0xE2 - 0xFC) * 65536 / 100;
    // The step is -1703936 / 100 = -17039, so the last row gives (16515072 - 1686861) >> 16 = 226,
    // which is 0xE2.
    EXPECT_EQ(image.pixelColor(0, 99).red(), ((0xFC << 16) + 99 * step) >> 16);
    QImage empty;
    // A null image has no rows to divide by and must stay null.
    fillGradient(empty, 0, 0xFFFFFF);
    EXPECT_TRUE(empty.isNull());
}

TEST(ContentFramePictures, FadeMovesEveryChannelHalfwayToFlattenedGrey)
{
    struct Case
    {
        QColor in;
        QColor out;
    };
    // g = (r + g + b) div 3; g' = (g - 127) / 2 truncated + 127; channel' = (g' + channel) shr 1
    const Case cases[] = {
        {QColor(255, 255, 255), QColor(223, 223, 223)}, // g 255, g' 191
        {QColor(0, 0, 0), QColor(32, 32, 32)},          // g 0, g' 64 (-63.5 truncates to -63)
        {QColor(255, 0, 0), QColor(180, 53, 53)},       // g 85, g' 106
        {QColor(10, 200, 130), QColor(65, 160, 125)},   // g 113, g' 120
    };
    for (const Case& c : cases) {
        QImage image = solid(2, 2, c.in);
        fadeBitmap(image);
        EXPECT_EQ(image.pixelColor(1, 1), c.out) << c.in.name().toStdString();
    }
}

TEST(ContentFramePictures, HalvingFiveByFourAveragesAsDescribed)
{
    QImage image(5, 4, QImage::Format_BGR888);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixelColor(x, y, QColor(x * 10 + y, x * 3, 255 - x));
    halveBitmap(image);
    ASSERT_EQ(image.size(), QSize(2, 2));
    // Only a remainder of 3 rounds up. The first red sum is 0 + 10 + 1 + 11 = 22, giving 5 with
    // remainder 2, so the result stays 5.
    auto average = [](int a, int b, int c, int d) {
        const int s = a + b + c + d;
        return (s >> 2) + (s % 4 == 3 ? 1 : 0);
    };
    // Left column: source columns 0 and 1; right column: source column 2 taken twice (odd width).
    EXPECT_EQ(image.pixelColor(0, 0).red(), average(0, 10, 1, 11));
    EXPECT_EQ(image.pixelColor(1, 0).red(), average(20, 20, 21, 21));
    EXPECT_EQ(image.pixelColor(1, 1).red(), average(22, 22, 23, 23));
    EXPECT_EQ(image.pixelColor(1, 1).green(), 6);
    EXPECT_EQ(image.pixelColor(0, 1).blue(), average(255, 254, 255, 254));

    // A width of 3 leaves the size alone, even though the height of 8 could be halved.
    QImage small = solid(3, 8, Qt::red);
    halveBitmap(small);
    EXPECT_EQ(small.size(), QSize(3, 8));
}

TEST(ContentFramePictures, JpegWithinLimit)
{
    // The scattered coloured dots add detail, so the encoded size responds to the quality.
    QImage image = solid(64, 64, Qt::white);
    for (int i = 0; i < 64; ++i)
        image.setPixelColor(i, (i * 7) % 64, QColor(i * 4, 255 - i * 4, i));
    int quality = 0;
    // A limit of zero or below means no limit, which yields the top quality of 95.
    const QByteArray best = bitmapToJpegStream(image, 0, &quality);
    EXPECT_EQ(quality, 95);
    EXPECT_EQ(best, bitmapToJpegStream(image, -1));

    // One byte under the unlimited size is the tightest limit that forces a lower quality.
    const QByteArray limited = bitmapToJpegStream(image, best.size() - 1, &quality);
    EXPECT_LT(quality, 95);
    EXPECT_LE(limited.size(), best.size() - 1);

    bitmapToJpegStream(image, 10, &quality);
    EXPECT_EQ(quality, 20); // even the lowest quality is too large: it is returned anyway

    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    ASSERT_TRUE(saveBitmapAsJpeg(image, 0, path));
    EXPECT_EQ(morvek::test::readFile(path), best);
    // The parent in this path is a regular file, so the save cannot open its target and must
    // report false.
    EXPECT_FALSE(saveBitmapAsJpeg(image, 0, dir.filePath("photo.jpg/inside.jpg")));
}

TEST(ContentFramePictures, JpegFilesAreRecognisedByTheirMarkerAndSize)
{
    QTemporaryDir dir;
    QImage bitmap;
    // Both files hold the same picture and differ by one byte of padding, so the size alone
    // decides: 599 is refused, 600 accepted.
    EXPECT_FALSE(loadJpegFile(writeTemp(dir, "599.jpg", jpegOfSize(599)), bitmap));
    EXPECT_TRUE(bitmap.isNull());
    ASSERT_TRUE(loadJpegFile(writeTemp(dir, "600.jpg", jpegOfSize(600)), bitmap));
    EXPECT_EQ(bitmap.size(), QSize(8, 8));

    // A camera photo carries Exif instead of JFIF at bytes 7 to 10.
    const QByteArray exif = exifJpeg();
    ASSERT_NE(exif.mid(6, 4), "JFIF");
    QImage photo;
    EXPECT_TRUE(loadJpegFile(writeTemp(dir, "camera.jpg", exif), photo));
    EXPECT_EQ(photo.size(), QSize(8, 8));
    QImage fromBytes;
    EXPECT_TRUE(loadJpegFromBytes(exif, fromBytes));

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    solid(40, 40, Qt::green).save(&buffer, "PNG");
    // The padding lifts the PNG above the 600-byte minimum, so its size cannot be the reason for
    // refusal.
    png.append(QByteArray(700, '\0'));
    QImage untouched = solid(1, 1, Qt::blue);
    EXPECT_FALSE(loadJpegFile(writeTemp(dir, "picture.png", png), untouched));
    EXPECT_FALSE(loadJpegFromBytes(png, untouched));
    // A failed load must leave the caller's image as it was.
    EXPECT_EQ(untouched.size(), QSize(1, 1));
    EXPECT_FALSE(loadJpegFile(dir.filePath("none.jpg"), untouched));
}

TEST(ContentFramePictures, PictureFilesNeedAFullPath)
{
    QTemporaryDir dir;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    solid(5, 3, Qt::green).save(&buffer, "PNG");
    const QString path = writeTemp(dir, "p.png", png);
    QImage bitmap;
    EXPECT_FALSE(loadBitmapFromFile(QString(), bitmap));
    // A bare file name is refused just like an empty path.
    EXPECT_FALSE(loadBitmapFromFile(QStringLiteral("p.png"), bitmap));
    ASSERT_TRUE(loadBitmapFromFile(path, bitmap));
    EXPECT_EQ(bitmap.size(), QSize(5, 3));
    // The loader hands back BGR888, the same layout the other tests feed to the pixel routines.
    EXPECT_EQ(bitmap.format(), QImage::Format_BGR888);
}
