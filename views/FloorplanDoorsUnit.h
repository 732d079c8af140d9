#pragma once

#include "shell/ContentFrameUnit.h"
#include "store/RecordClasses.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// Floor plans of doors: where a plan's picture lives, the plan record with its display properties, and the door
// symbols placed on it (read, written, found under the mouse, drawn into the plan's picture).
namespace FloorplanDoorsUnit {

constexpr int BuildingClass = RecordClass::Building;
constexpr int DoorClass = RecordClass::Door;
constexpr int PlanClass = RecordClass::FloorPlan;
constexpr int SymbolClass = RecordClass::DoorSymbol;

constexpr TColorValue DefaultNormalColour = 57599;      // amber yellow
constexpr TColorValue DefaultSelectedColour = 0xFFE600; // light blue

// One symbol in memory: centre and side length in plan pixels (as stored: unrotated, 100 %).
struct TDoorCoord
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t dim = 0;
    uint8_t rot = 0;
    bool selected = false;
    int64_t doorId = 0;
    QString remark;
};

struct TFloorplanPropsRec
{
    uint8_t zoom = 0; // 0 = 100 %, 1 = 50 %, 2 = 25 %
    bool gray = false;
    TColorValue color1 = DefaultNormalColour;
    TColorValue color2 = DefaultSelectedColour;
};

// Blanks and control characters off both ends, ASCII letters upper-cased, UTF-8 as upper-case hexadecimal.
QString floorKey(const QString& floor);
// The current client's "Images" folder with a trailing delimiter.
QString imagesFolder();
QString floorplanPictureFile(int64_t buildingId, const QString& floor);

// x and y from "xy" (x 0 when not a number); false when y is not a number.
bool parseXy(const QByteArray& xy, int32_t& x, int32_t& y);
bool readDoorCoord(int64_t symbolId, TDoorCoord& coord);
void saveDoorCoord(int64_t symbolId, const TDoorCoord& coord);
int64_t newFloorplanRecord(int64_t buildingId, const QString& floor, const QString& pictureFile);
int64_t newDoorSymbol(int64_t planId, const TDoorCoord& coord, int typ);
int64_t floorplanOfRecord(int64_t recordId);
// The plan record of a building's floor (exact floor name), 0 when none.
int64_t floorplanOf(int64_t buildingId, const QString& floor);
// The first symbol of the plan whose square strictly holds the point (plan pixels).
int64_t findDoorSymbolAt(int64_t planId, QPoint point);

// Rounds halves to the even neighbour, as the zoomed symbols are placed.
int32_t zoomed(int32_t value, int zoomPercent);
// With a clip rectangle only the symbols touching it are drawn, and only into it. A bitmap that holds a part of
// the zoomed picture names the part's top-left corner as origin; only the symbols touching it are drawn.
void drawDoorSymbols(int64_t planId, QImage& bitmap, int zoomPercent, int64_t selectedSymbolId,
                     const TDoorCoord* selectedCoord, const QRect& clip = QRect(), QPoint origin = QPoint());
// Paints one bar (black on white) centred at (x, y) into an ARGB32 target, within clip when one is given.
void blendDoorSymbol(const QImage& bar, QImage& target, int x, int y, TColorValue colour, const QRect& clip = QRect());
// The square a symbol's bar covers at a zoom, in the zoomed picture's pixels.
QRect symbolRect(const TDoorCoord& coord, int zoomPercent);

// The process-wide colours of every symbol drawn; the frame sets them from the plan it shows.
TColorValue normalColour();
TColorValue selectedColour();
void setSymbolColours(TColorValue normal, TColorValue selected);

// The cache of bar pictures: one per size and orientation step, made on first use.
class TDoorBars
{
public:
    static TDoorBars& instance();
    const QImage& getBar(int size, int rot);
    int entryCount() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        int size = 0;
        std::array<QImage, 8> bars;
    };
    std::vector<Entry> m_entries;
};
// The bar angles of the eight orientation steps, clockwise in degrees.
int barAngle(int rot);

void defaultFloorplanProps(TFloorplanPropsRec& props);
bool readFloorplanProps(int64_t planId, TFloorplanPropsRec& props);
bool saveFloorplanProps(int64_t planId, const TFloorplanPropsRec& props);

} // namespace FloorplanDoorsUnit

// The floor's link to an external file, kept in the building record.
namespace FloorplanFrameUnit {

QByteArray floorLinkKey(const QString& floor);
QString floorLinkFile(int64_t buildingId, const QString& floor, bool mustExist);
bool hasFloorplan(int64_t buildingId, const QString& floor);
// Sets (or with an empty path removes) the floor's link under write access; false when not saved.
bool setFloorLinkFile(int64_t buildingId, const QString& floor, const QString& path);

} // namespace FloorplanFrameUnit
