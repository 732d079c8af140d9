#pragma once

#include "shell/ContentFrameUnit.h"

#include <QImage>
#include <QSize>
#include <QString>

class QLabel;
namespace platform {
class ProgressSteps;
}

// Picture routines shared by the floor plans and the person photos. Pictures with an alpha channel are
// Format_ARGB32 images (blue, green, red, alpha bytes per pixel); plain ones Format_BGR888. A null image is the
// failure value of every routine that makes one.
namespace PictureHelpersUnit {

// The most a reader may allocate for one picture, in MiB; large scanned plans need more than Qt's default.
constexpr int DefaultAllocationLimitMiB = 1024;
void setAllocationLimitMiB(int mib);
int allocationLimitMiB();

QImage newFilledBitmap(int width, int height, TColorValue colour);
// An uninitialised picture; a large one lies in memory the system can hand over in large pages.
QImage newPictureMemory(int width, int height, QImage::Format format);
// The factor that fits width x height into the limits without ever enlarging.
double fitScale(int width, int height, int maxWidth, int maxHeight);
// Null for an empty name or a file no reader takes. With steps, the file is read piece by piece and each piece
// is a step (the windows paint, Cancel is asked); a cancelled reading gives null too.
QImage loadBGRABitmap(const QString& fileName, platform::ProgressSteps* steps = nullptr);
// Percent 0 counts as 1, above 1000 as 1000; each side at least 4 pixels.
QImage resizedCopy(const QImage& bitmap, int percent);
// The picture resampled finely to that size, as Format_ARGB32 when it was.
QImage resampled(const QImage& bitmap, int width, int height);
// A rectangle of the picture to read, over the picture's own memory: valid while the picture lives unchanged.
QImage readInPlace(const QImage& picture, const QRect& part);
// A rectangle of the picture as a picture of its own over the same memory, which it keeps alive.
QImage cutInPlace(QImage picture, const QRect& part);
// Half the width and height (at least 1), each pixel the rounded mean of 2 x 2, as Format_ARGB32.
QImage halved(const QImage& bitmap);
// The picture drawn opaque on white.
QImage screenBitmapCopy(const QImage& bgra);
bool bgraToBitmap(const QImage& bgra, QImage& bitmap);
void showInImage(const QImage& bgra, QLabel* image, bool setSize);
// The size a metafile of that size is drawn at before it is halved; invalid for metafiles below 10 pixels.
QSize metafileDrawSize(int width, int height);
// A JPEG file with the picture: the file itself when it is a JPEG already, else a temporary file removed at
// program end; '' when the picture cannot be read or written. With steps, reading, laying on white and writing
// are steps (the windows paint, the bar moves, Cancel is asked); a cancelled conversion leaves no file and gives ''.
QString pictureToJpegFile(const QString& fileName, platform::ProgressSteps* steps = nullptr);

} // namespace PictureHelpersUnit
