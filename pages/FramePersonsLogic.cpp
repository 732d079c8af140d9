/*
 * Turns typed text, stored values, record lookups and pictures into what a persons page shows or
 * stores, without touching a widget. Stepping a date and accepting one share the same check, so
 * both agree on what is valid. A photo goes through photoForStore first and photoJpeg second,
 * because the byte limit is reckoned from the pixels of the picture handed in.
 */
#include "pages/FramePersonsLogic.h"

#include "foundation/ItemListUnit.h"
#include "shell/ContentFrameUnit.h"
#include "store/MandantUnitRelations.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <unordered_set>
#include <vector>

namespace PersonsLogic {

namespace {

// Gives 0 unless the text both parses and converts to a date time, so callers can read 0 as "no
// valid date".
YmdDate fullDate(const QString& text)
{
    const YmdDate ymd = ParamsUnit::parseDateText(text.trimmed(), true, true);
    if (ymd == 0 || ParamsUnit::ymdToDateTime(ymd).isNull())
        return 0;
    return ymd;
}
} // namespace

int storedListView(const QByteArray& value)
{
    // An empty value becomes the character 0, which fails the range test like any stray character:
    // "2x" gives view 2, while "7" and an empty value give 3.
    const char c = value.isEmpty() ? '\0' : value.at(0);
    return c >= '1' && c <= '4' ? c - '0' : DefaultListView;
}

bool registerListView(TMiniDB& db, int view)
{
    using namespace UnitMorvek100;
    DisplayFormatterFn fn = nullptr;
    switch (view) {
    case 1:
        fn = personByDepartment;
        break;
    case 2:
        fn = personByNumber;
        break;
    case 3:
        fn = personWithDepartment;
        break;
    case 4:
        fn = personWithCompany;
        break;
    default:
        return false;
    }
    // Persons are written from their own fields only, so the store may make the texts when first asked for.
    db.registerDisplayTextFunc(RecordClass::Person, bindFormatter(db, fn),
                               [](const QByteArray&) { return int64_t{0}; });
    return true;
}

QString applyDepartmentTerm(const QString& text)
{
    const QString term = UnitMorvek100::DepartmentTerm.text;
    if (term.isEmpty())
        return text;
    QString out = text;
    return out.replace(UnitMorvek100::getText(62), term);
}

int suggestPersonNumber(TMiniDB& db, bool highestPlusOne)
{
    TItemList ids;
    db.getActiveIdsOfClass(RecordClass::Person, &ids);
    std::vector<int> numbers;
    numbers.reserve(static_cast<size_t>(ids.count()));
    for (const int64_t id : ids.ids()) {
        bool ok = false;
        const int n = QString::fromUtf8(db.peekValue(id, QByteArrayLiteral("Nr"))).trimmed().toInt(&ok);
        if (ok && n > 0)
            numbers.push_back(n);
    }
    // Capping the highest number at INT_MAX - 1 before adding keeps the sum from overflowing an
    // int.
    if (highestPlusOne)
        return numbers.empty() ? 1 : std::min(*std::max_element(numbers.begin(), numbers.end()), INT_MAX - 1) + 1;
    // Sorted once, the first gap from 1 up is the lowest unused number.
    std::sort(numbers.begin(), numbers.end());
    int wanted = 1;
    // Duplicates lie below wanted and are passed over: with 1, 2, 2, 5 wanted climbs to 3, the
    // second 2 changes nothing, and 5 ends the loop with 3 as the result.
    for (const int n : numbers) {
        if (n > wanted)
            break;
        if (n == wanted) {
            if (wanted == INT_MAX)
                return 1;
            ++wanted;
        }
    }
    return wanted;
}

QString numberItemCaption(const QString& caption, int number)
{
    const qsizetype bracket = caption.indexOf(QLatin1Char('('));
    QString text = bracket < 0 ? caption : caption.left(bracket);
    // The old spaces go before two new ones are added, so renewing the number does not widen the
    // gap: "Next (3)" with 12 becomes "Next  (12)".
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text + QStringLiteral("  (") + QString::number(number) + QLatin1Char(')');
}

QString stepDate(const QString& text, bool up)
{
    YmdDate ymd = fullDate(text);
    if (ymd == 0)
        ymd = ParamsUnit::todayYmd();
    ymd = up ? ParamsUnit::nextDayYmd(ymd) : ParamsUnit::previousDayYmd(ymd);
    QString shown;
    ParamsUnit::formatYmd(shown, ymd);
    return shown;
}

bool dateTextAcceptable(const QString& text)
{
    return text.trimmed().isEmpty() || fullDate(text) != 0;
}

bool canSendMail(const QString& address)
{
    return address.trimmed().indexOf(QLatin1Char('@')) >= 1;
}

QUrl mailtoUrl(const QString& address)
{
    QString text = address.trimmed();
    if (!canSendMail(text))
        return {};
    if (text.left(7).toLower() == QLatin1String("mailto:"))
        text = text.mid(7);
    // A stored address must not bring its own parameters (attachments, further recipients).
    const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0)
        text = text.left(cut);
    text = text.trimmed();
    // Checked again because the cuts can remove what the first check found: "mailto:@x" has its
    // "@" at index 7 before the prefix goes and at 0 after it, and "a?b@c" is left as "a".
    if (!canSendMail(text))
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(text);
    return url;
}

TAccessLists accessLists(TMiniDB& db, int64_t person, bool detailed)
{
    TAccessLists out;
    if (person == 0)
        return out;
    const std::unique_ptr<TItemList> items = UnitMorvek100::getKeysAndBunches(person);
    if (!items)
        return out;
    // The master systems are gathered before any door is read, since an ordinary key may stand in
    // the list ahead of the master key that covers its system.
    for (const int64_t item : items->ids())
        if (const int32_t system = MandantUnit::masterKeySystem(item); system != 0)
            out.masterSystems.append(system);
    std::unordered_set<int64_t> seen;
    for (const int64_t item : items->ids()) {
        // The short form skips each key of a covered system, not just the master key. Its doors
        // then add no rooms either, unless another key opens them; a line in topLines stands for
        // them.
        if (!detailed && out.masterSystems.contains(db.getKeySystemId(item)))
            continue;
        const std::unique_ptr<TItemList> doors = MandantUnit::getLockedDoors(item);
        for (int32_t i = 0; doors && i < doors->count(); ++i)
            if (seen.insert(doors->get(i)).second)
                out.doors.append(doors->get(i));
    }
    std::set<QString> rooms;
    for (const int64_t door : out.doors) {
        QString room = UnitMorvek100::getRoomText(door);
        if (room.isEmpty())
            room = QString::fromUtf8(db.getName(door));
        room = UnitMorvek100::linkedNameInList(door, room);
        if (!room.isEmpty())
            rooms.insert(room);
    }
    for (const QString& room : rooms)
        out.rooms.append(room);
    if (!detailed) {
        for (const int32_t system : out.masterSystems)
            out.topLines.append(UnitMorvek100::getText(19) + QLatin1Char(' ') +
                                UnitMorvek100::getLockingSystemName(system));
    }
    return out;
}

bool zebraFill(int row, int tableRows, bool& white)
{
    white = false;
    if (row < 1)
        return false;
    if (tableRows <= 1) {
        white = true;
        return true;
    }
    return row % 2 == 0;
}

int photoPercent(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 100;
    // The 1.0 keeps small pictures from growing. 1200 x 800 gives min(1.0, 0.5, 0.625), so 50
    // percent; fractions are cut off, and the floor of 1 catches huge pictures.
    const double factor = std::min({1.0, 600.0 / width, 500.0 / height});
    return std::max(1, static_cast<int>(100.0 * factor));
}

QImage photoForStore(const QImage& picture)
{
    const int percent = photoPercent(picture.width(), picture.height());
    const int w = std::max(4, picture.width() * percent / 100);
    const int h = std::max(4, picture.height() * percent / 100);
    // This format has no transparency, so see-through parts of the picture end up white.
    QImage out(w, h, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, w, h), picture);
    return out;
}

QByteArray photoJpeg(const QImage& picture)
{
    // A 600 x 500 picture may take 300000 * 0.4 + 1000 = 121000 bytes.
    const qint64 limit = static_cast<qint64>(picture.width() * picture.height() * 0.4 + 1000);
    return ContentFrameUnit::bitmapToJpegStream(picture, limit);
}

bool isPlainJfif(const QByteArray& bytes)
{
    // loadPhoto uses this to tell a readable entry from a scrambled one; a JPEG with another
    // header, such as Exif, counts as not plain.
    return bytes.size() >= 10 && bytes.mid(6, 4) == "JFIF";
}

} // namespace PersonsLogic
