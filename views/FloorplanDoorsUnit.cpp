/*
 * Ties a building's floor to its plan picture file and plan record, and reads, writes, finds and
 * draws the door symbols linked to that record. Values are kept as text in the store; a write
 * takes write access first, reloads the store under it and only then changes records, with a
 * bracket or a record lock around the changes. Drawing runs from the plan's symbol links through
 * readDoorCoord to the bar cache and ends in blendDoorSymbol. Coordinates stay in unrotated plan
 * pixels at 100 % until the moment of drawing, where zoom and origin are applied. The last
 * functions keep a floor's external link in the building record under a key made from the same
 * floorKey as the picture's name.
 */
#include "views/FloorplanDoorsUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ItemListUnit.h"
#include "foundation/StringCodecUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "views/ViewsFiles.h"

#include <QFileInfo>
#include <QPainter>
#include <QPolygon>
#include <cmath>

namespace FloorplanDoorsUnit {

using ViewsFiles::linksOf;

namespace {

// Shared by the whole process: a plan is drawn in whatever colours setSymbolColours stored last.
// readFloorplanProps only returns a plan's colours and does not put them into use.
TColorValue g_normalColour = DefaultNormalColour;
TColorValue g_selectedColour = DefaultSelectedColour;

TMiniDB* store()
{
    return UnitMorvek100::openMainDB();
}

// Leaves value untouched when the text is no number, so callers preset their fallback: 0 for x and
// the rotation, -1 for the side length.
bool parseInt(const QByteArray& text, int32_t& value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

} // namespace

// Only a to z are raised, so letters such as umlauts keep their case and give different keys for
// "ü" and "Ü". Example: " 1a " is trimmed to "1a", raised to "1A" and becomes "3141".
QString floorKey(const QString& floor)
{
    QString text = BasicsUnit::trimBlanks(floor);
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return QString::fromLatin1(StringCodecUnit::textToHex(text.toUtf8()));
}

QString imagesFolder()
{
    const std::optional<TMandantInfoRec>& client = MandantUnit::currentClient();
    // Stands in with its default values when no client is current, so clientFolder gets a record
    // in either case.
    const TMandantInfoRec mainClient;
    QString folder;
    MandantUnit::clientFolder(folder, client ? &*client : &mainClient, QStringLiteral("Images"));
    // Without a data root the pictures stay beside the open data file.
    if (folder.isEmpty())
        if (TMiniDB* db = store(); db && !db->folder().isEmpty())
            folder = FileCtrl2::withTrailingDelimiter(db->folder()) + QStringLiteral("Images/");
    return folder;
}

// The building number is written as at least four upper-case hexadecimal digits; larger numbers
// simply take more. Example: building 26 with floor "1a" gives "001A-3141.jpg".
QString floorplanPictureFile(int64_t buildingId, const QString& floor)
{
    // The floor's text in hex doubles its length: a long one is cut like every name made from record texts, the
    // same floor always to the same name.
    QString name = QStringLiteral("%1").arg(buildingId, 4, 16, QLatin1Char('0')).toUpper() + QLatin1Char('-') +
                   floorKey(floor) + QStringLiteral(".jpg");
    FileCtrl2::limitFileNameBytes(name);
    return imagesFolder() + QStringLiteral("Floorplan/") + name;
}

// Splits at the first semicolon. "120;45" gives 120 and 45, "abc;45" gives 0 and 45, while "120"
// sets x but returns false and leaves y as the caller had it. A second semicolon makes the y part
// unreadable, so that fails too.
bool parseXy(const QByteArray& xy, int32_t& x, int32_t& y)
{
    const int semicolon = xy.indexOf(';');
    const QByteArray before = semicolon < 0 ? xy : xy.left(semicolon);
    const QByteArray rest = semicolon < 0 ? QByteArray() : xy.mid(semicolon + 1);
    x = 0;
    parseInt(before, x);
    return semicolon >= 0 && parseInt(rest, y);
}

namespace {
// "xy" and "dim" as every reader takes them; false for a symbol that is skipped.
bool readPlace(TMiniDB& db, int64_t symbolId, int32_t& x, int32_t& y, int32_t& dim)
{
    if (!parseXy(db.getValue(symbolId, "xy"), x, y))
        return false;
    // Starting at -1 tells a missing or unreadable side length from a stored 0: the symbol with 0
    // is accepted, the other is skipped like one with a negative value.
    dim = -1;
    parseInt(db.getValue(symbolId, "dim"), dim);
    return dim >= 0;
}
} // namespace

// On a place that cannot be read the remark is already cleared, but position, size, rotation and
// door keep their former values, so a false result means the record must not be used. The selected
// flag is not touched here; drawDoorSymbols sets it itself.
bool readDoorCoord(int64_t symbolId, TDoorCoord& coord)
{
    TMiniDB* db = store();
    if (!db || symbolId <= 0)
        return false;
    coord.remark.clear();
    int32_t x = 0, y = 0, dim = 0;
    if (!readPlace(*db, symbolId, x, y, dim))
        return false;
    coord.x = x;
    coord.y = y;
    coord.dim = dim;
    int32_t rot = 0;
    parseInt(db->getValue(symbolId, "rot"), rot);
    // Keeps the low eight bits, which is enough because barAngle and getBar look at the lowest
    // three only. A stored -1 becomes 255 and is drawn as step 7.
    coord.rot = static_cast<uint8_t>(rot);
    coord.remark = db->getValueW(symbolId, "r");
    coord.doorId = db->getFirstLink(symbolId, DoorClass);
    return true;
}

namespace {
// Expects the caller to hold write access and an open update bracket. The door link is changed
// only when the door differs; door 0 removes the old link without making a new one.
void writeCoord(TMiniDB& db, int64_t symbolId, const TDoorCoord& coord)
{
    db.setValue(symbolId, "xy", QByteArray::number(coord.x) + ';' + QByteArray::number(coord.y));
    db.setValue(symbolId, "dim", QByteArray::number(coord.dim));
    db.setValue(symbolId, "rot", QByteArray::number(coord.rot));
    db.setValueW(symbolId, "r", coord.remark);
    const int64_t oldDoor = db.getFirstLink(symbolId, DoorClass);
    if (oldDoor != coord.doorId) {
        if (oldDoor != 0)
            db.unlink(symbolId, oldDoor, SymbolClass, DoorClass);
        if (coord.doorId != 0)
            db.link(symbolId, coord.doorId, SymbolClass, DoorClass);
    }
}
} // namespace

void saveDoorCoord(int64_t symbolId, const TDoorCoord& coord)
{
    TMiniDB* db = store();
    if (!db || symbolId == 0)
        return;
    TWriteAccess access(*db, UserCanEditDoors);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return;
    // Opened only after the reload, so the changes go on top of the reloaded data. Being declared
    // after the access object it is destroyed before it, and so ends while write access is still
    // held; the order of the two declarations matters.
    TUpdateBracket bracket(*db);
    writeCoord(*db, symbolId, coord);
}

// Returns 0 on failure. The floor is stored as given, not as its key, because floorplanOf searches
// for that text.
int64_t newFloorplanRecord(int64_t buildingId, const QString& floor, const QString& pictureFile)
{
    TMiniDB* db = store();
    if (!db)
        return 0;
    TWriteAccess access(*db, UserCanEditDoors);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return 0;
    TUpdateBracket bracket(*db);
    const int64_t id = db->newNamedRecord(PlanClass, QByteArrayLiteral("Floorplan"), {});
    if (id == 0)
        return 0;
    db->setValueW(id, "flr", floor);
    db->setValueW(id, "jpg", pictureFile);
    db->link(id, buildingId, PlanClass, BuildingClass);
    // Closed by hand rather than by the destructor, since the new id may be reported only when
    // closing succeeded.
    return bracket.close() ? id : 0;
}

// Record, plan link and coordinates are written in one bracket. The fresh symbol has no door yet,
// so writeCoord only has to add a link, and only for a door other than 0.
int64_t newDoorSymbol(int64_t planId, const TDoorCoord& coord, int typ)
{
    TMiniDB* db = store();
    if (!db || planId == 0)
        return 0;
    TWriteAccess access(*db, UserCanEditDoors);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return 0;
    TUpdateBracket bracket(*db);
    const int64_t id = db->newNamedRecord(SymbolClass, QByteArrayLiteral("Component"), {});
    if (id == 0)
        return 0;
    db->setValue(id, "typ", QByteArray::number(typ));
    db->link(planId, id, PlanClass, SymbolClass);
    writeCoord(*db, id, coord);
    return bracket.close() ? id : 0;
}

// Goes from the record over its linked symbols to their plan. A door placed on several plans
// yields the plan of the first symbol that has one.
int64_t floorplanOfRecord(int64_t recordId)
{
    TMiniDB* db = store();
    if (!db || recordId <= 0)
        return 0;
    for (int64_t symbol : linksOf(*db, recordId, SymbolClass))
        if (const int64_t plan = db->getFirstLink(symbol, PlanClass))
            return plan;
    return 0;
}

int64_t floorplanOf(int64_t buildingId, const QString& floor)
{
    TMiniDB* db = store();
    if (!db || buildingId <= 0)
        return 0;
    TItemList plans;
    db->getLinks(buildingId, PlanClass, plans);
    return db->findInListByValue(plans, "flr", floor.toUtf8());
}

int64_t findDoorSymbolAt(int64_t planId, QPoint point)
{
    TMiniDB* db = store();
    if (!db || planId <= 0)
        return 0;
    for (int64_t symbol : linksOf(*db, planId, SymbolClass)) {
        int32_t x = 0, y = 0, dim = 0;
        if (!readPlace(*db, symbol, x, y, dim))
            continue;
        // Halving drops the remainder and both borders are excluded: side 21 at x = 100 gives half
        // 10 and hits 91 to 109. A side of 0 or 1 gives half 0 and cannot be hit. Where symbols
        // overlap, the first in link order wins.
        const int half = dim / 2;
        if (x - half < point.x() && point.x() < x + half && y - half < point.y() && point.y() < y + half)
            return symbol;
    }
    return 0;
}

// At 50 %, 25 becomes 12.5 and then 12, while 27 becomes 13.5 and then 14. This rests on the
// default rounding mode of the floating-point environment.
int32_t zoomed(int32_t value, int zoomPercent)
{
    return static_cast<int32_t>(std::nearbyint(double(value) * zoomPercent / 100.0));
}

// Eight steps cover half a turn, as a bar looks the same after 180 degrees. The mask wraps other
// values: 9 counts as step 1 and gives 22.
int barAngle(int rot)
{
    static const int Angles[8] = {0, 22, 45, 67, 90, 112, 135, 157};
    return Angles[rot & 7];
}

TDoorBars& TDoorBars::instance()
{
    static TDoorBars bars;
    return bars;
}

// The reference points into m_entries, and a later call with a new size can move the entries, so
// use it before asking for another bar. A size of 0 or less yields a null image, which
// blendDoorSymbol ignores.
const QImage& TDoorBars::getBar(int size, int rot)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [size](const Entry& e) { return e.size == size; });
    if (it == m_entries.end()) {
        m_entries.push_back(Entry{size, {}});
        it = m_entries.end() - 1;
    }
    QImage& slot = it->bars[size_t(rot & 7)];
    if (slot.isNull() && size > 0) {
        QImage bar(size, size, QImage::Format_BGR888);
        bar.fill(Qt::white);
        const int r = size / 2;
        const double a = barAngle(rot);
        // The corners lie 15 degrees to either side of the bar's axis at both ends, and angle 0
        // points down because the cosine goes into y. Example for size 40, step 0: r is 20 and the
        // corners are (15,39), (25,39), (25,1) and (15,1), an upright bar.
        const double angles[4] = {-(a + 15), 15 - a, 180 - 15 - a, 180 + 15 - a};
        QPolygon corners;
        for (double t : angles) {
            const double rad = t * M_PI / 180.0;
            corners << QPoint(r + int(std::trunc(r * std::sin(rad))), r + int(std::trunc(r * std::cos(rad))));
        }
        {
            QPainter painter(&bar);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(Qt::black);
            painter.setBrush(Qt::black);
            painter.drawPolygon(corners);
        }
        // blendDoorSymbol steps through the bar four bytes at a time, so the cached picture must
        // have a 32-bit format.
        slot = bar.convertToFormat(QImage::Format_ARGB32);
    }
    return slot;
}

// Uses the same rounding as drawDoorSymbols, so the square matches the pixels drawn. Example at 50
// %: x 101 becomes 50 and side 30 becomes 15, so the left edge is 50 - 7 = 43 and the width 15.
// Zoom 0 counts as 100.
QRect symbolRect(const TDoorCoord& coord, int zoomPercent)
{
    if (zoomPercent == 0)
        zoomPercent = 100;
    const int x = zoomPercent == 100 ? coord.x : zoomed(coord.x, zoomPercent);
    const int y = zoomPercent == 100 ? coord.y : zoomed(coord.y, zoomPercent);
    const int dim = zoomPercent == 100 ? coord.dim : zoomed(coord.dim, zoomPercent);
    return QRect(x - dim / 2, y - dim / 2, dim, dim);
}

void blendDoorSymbol(const QImage& bar, QImage& target, int x, int y, TColorValue colour, const QRect& clip)
{
    if (bar.isNull() || target.isNull())
        return;
    if (target.format() != QImage::Format_ARGB32)
        target = target.convertToFormat(QImage::Format_ARGB32);
    // A colour value has red in its lowest byte and blue in the third, whereas the picture's bytes
    // are addressed blue first. The default 0xFFE600 splits into blue 255, green 230 and red 0.
    const uchar cb = uchar((colour >> 16) & 0xFF), cg = uchar((colour >> 8) & 0xFF), cr = uchar(colour & 0xFF);
    const int left = x - bar.width() / 2;
    const int top = y - bar.height() / 2;
    QRect area = QRect(left, top, bar.width(), bar.height()).intersected(target.rect());
    if (!clip.isNull())
        area = area.intersected(clip);
    if (area.isEmpty())
        return;
    // The limits are counted in the bar's own pixels. QRect's bottom and right are inclusive,
    // hence the + 1 for loops that stop before their end.
    const int y0 = area.top() - top, y1 = area.bottom() + 1 - top;
    const int x0 = area.left() - left, x1 = area.right() + 1 - left;
    for (int by = y0; by < y1; ++by) {
        const uchar* src = bar.constScanLine(by);
        uchar* dst = target.scanLine(top + by);
        for (int bx = x0; bx < x1; ++bx) {
            // Only the bar's black pixels paint; its white ones are background.
            if (src[bx * 4] > 127)
                continue;
            uchar* p = dst + (left + bx) * 4;
            // The plan's brightness decides, so dark lines stay readable under a symbol: up to 255
            // the pixel is kept, up to 512 it is averaged with the colour, above that replaced. A
            // grey of 128, 128, 128 sums to 384, so a colour part of 255 gives (128 + 255) / 2 =
            // 191.
            const int s = p[0] + p[1] + p[2];
            if (s <= 255)
                continue;
            if (s <= 512) {
                p[0] = uchar((p[0] + cb) / 2);
                p[1] = uchar((p[1] + cg) / 2);
                p[2] = uchar((p[2] + cr) / 2);
            } else {
                p[0] = cb;
                p[1] = cg;
                p[2] = cr;
                p[3] = 0xFF;
            }
        }
    }
}

TColorValue normalColour()
{
    return g_normalColour;
}

TColorValue selectedColour()
{
    return g_selectedColour;
}

void setSymbolColours(TColorValue normal, TColorValue selected)
{
    g_normalColour = normal;
    g_selectedColour = selected;
}

void drawDoorSymbols(int64_t planId, QImage& bitmap, int zoomPercent, int64_t selectedSymbolId,
                     const TDoorCoord* selectedCoord, const QRect& clip, QPoint origin)
{
    TMiniDB* db = store();
    if (!db || planId == 0 || bitmap.isNull())
        return;
    if (zoomPercent == 0)
        zoomPercent = 100;
    for (int64_t symbol : linksOf(*db, planId, SymbolClass)) {
        TDoorCoord coord;
        if (!readDoorCoord(symbol, coord))
            continue;
        coord.selected = symbol == selectedSymbolId;
        // Lets a symbol be drawn from memory instead of its stored values. The copy also brings
        // its own selected flag, so that flag then decides the colour.
        if (coord.selected && selectedCoord)
            coord = *selectedCoord;
        if (zoomPercent != 100) {
            coord.x = zoomed(coord.x, zoomPercent);
            coord.y = zoomed(coord.y, zoomPercent);
            coord.dim = zoomed(coord.dim, zoomPercent);
        }
        // The origin is given in pixels of the zoomed picture, so it is taken off only after
        // zooming: x 300 at 50 % with origin 100 lands at 50.
        coord.x -= origin.x();
        coord.y -= origin.y();
        const QRect square(coord.x - coord.dim / 2, coord.y - coord.dim / 2, coord.dim, coord.dim);
        // Tested before getBar, so symbols outside the painted part do not fill the cache.
        if (!square.intersects(clip.isNull() ? bitmap.rect() : clip))
            continue;
        const QImage& bar = TDoorBars::instance().getBar(coord.dim, coord.rot);
        blendDoorSymbol(bar, bitmap, coord.x, coord.y, coord.selected ? g_selectedColour : g_normalColour, clip);
    }
}

void defaultFloorplanProps(TFloorplanPropsRec& props)
{
    props = TFloorplanPropsRec();
}

namespace {
TColorValue colourValue(const QByteArray& text, TColorValue fallback)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? TColorValue(v) : fallback;
}
} // namespace

// Without a store or plan the caller's props stay as they were.
bool readFloorplanProps(int64_t planId, TFloorplanPropsRec& props)
{
    TMiniDB* db = store();
    if (!db || planId == 0)
        return false;
    const int zoom = db->getValue(planId, "zoom").trimmed().toInt();
    // A missing, unreadable or other zoom counts as 100 %.
    props.zoom = zoom == 25 ? 2 : zoom == 50 ? 1 : 0;
    props.gray = db->getValue(planId, "gray").trimmed().toInt() == 1;
    props.color1 = colourValue(db->getValue(planId, "color1"), DefaultNormalColour);
    props.color2 = colourValue(db->getValue(planId, "color2"), DefaultSelectedColour);
    return true;
}

bool saveFloorplanProps(int64_t planId, const TFloorplanPropsRec& props)
{
    TMiniDB* db = store();
    if (!db || planId == 0)
        return false;
    TWriteAccess access(*db, UserCanEditDoors);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return false;
    TUpdateBracket bracket(*db);
    // The reverse of the mapping in readFloorplanProps; 100 % and colour display are written as
    // empty text, which reads back as those defaults.
    db->setValue(planId, "zoom", props.zoom == 1 ? "50" : props.zoom == 2 ? "25" : "");
    db->setValue(planId, "gray", props.gray ? "1" : "");
    db->setValue(planId, "color1", QByteArray::number(props.color1));
    db->setValue(planId, "color2", QByteArray::number(props.color2));
    return bracket.close();
}

} // namespace FloorplanDoorsUnit

namespace FloorplanFrameUnit {

// Floors that differ only in ASCII case or outer blanks share one link. Floor "1a" gives
// "FpLnk3141".
QByteArray floorLinkKey(const QString& floor)
{
    return QByteArrayLiteral("FpLnk") + FloorplanDoorsUnit::floorKey(floor).toLatin1();
}

// Text from the first semicolon on is not part of the path. With mustExist false the stored path
// is returned even when its file is gone.
QString floorLinkFile(int64_t buildingId, const QString& floor, bool mustExist)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || buildingId <= 0)
        return {};
    QString path = db->getValueW(buildingId, floorLinkKey(floor));
    const int semicolon = path.indexOf(QLatin1Char(';'));
    if (semicolon >= 0)
        path.truncate(semicolon);
    if (mustExist && !FileCtrl2::fileExists(path, true))
        return {};
    return path;
}

// The picture file or an existing linked file is enough; whether there is a plan record plays no
// part. A picture of size 0 counts as present.
bool hasFloorplan(int64_t buildingId, const QString& floor)
{
    if (FileCtrl2::getFileSize(FloorplanDoorsUnit::floorplanPictureFile(buildingId, floor)) >= 0)
        return true;
    return !floorLinkFile(buildingId, floor, true).isEmpty();
}

bool setFloorLinkFile(int64_t buildingId, const QString& floor, const QString& path)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || buildingId <= 0)
        return false;
    TWriteAccess access(*db, UserCanEditDoors);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return false;
    // The building record belongs to more than the plan, so it is locked on its own before the
    // link is changed; every path past this point must reach unlockRecord.
    if (!db->lockRecord(buildingId, true, access.ticket(), false)) {
        access.forget();
        return false;
    }
    if (path.isEmpty())
        db->deleteValue(buildingId, floorLinkKey(floor));
    else
        db->setValueW(buildingId, floorLinkKey(floor), path);
    db->unlockRecord(buildingId);
    return !db->savingFailed();
}

} // namespace FloorplanFrameUnit
