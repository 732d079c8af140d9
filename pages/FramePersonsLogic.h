#pragma once

#include "foundation/ParamsUnit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>

class QImage;
class TMiniDB;

// The persons page's input aids, list views, doors and photo rules, apart from its widgets.
namespace PersonsLogic {

// ---------------------------------------------------------------- list views
// Views 1 department: name (number), 2 number: name (department), 3 name (department/number), 4 name (company).
constexpr int DefaultListView = 3;
// The view of a stored "PersonName": its first character 1 to 4, else the default.
int storedListView(const QByteArray& value);
// Makes the store write persons in that view (1 to 4); false for other views.
bool registerListView(TMiniDB& db, int view);
// The caption with the word for departments ("Abteilung") replaced by the configured one.
QString applyDepartmentTerm(const QString& text);

// ---------------------------------------------------------------- input aids
// The lowest number from 1 up not used by an active person, or the highest used plus one; numbers that are
// not whole numbers above 0 are ignored.
int suggestPersonNumber(TMiniDB& db, bool highestPlusOne);
// The text of a number item: its caption up to the first "(", then "  (" number ")".
QString numberItemCaption(const QString& caption, int number);
// A date field's text one day on (up) or back; empty and invalid texts count as today. Display form.
QString stepDate(const QString& text, bool up);
// Empty or a valid full date: the field keeps its editing colour.
bool dateTextAcceptable(const QString& text);
// The address can be mailed to: "@" at the second character or later.
bool canSendMail(const QString& address);
// The "mailto:" address of a typed one; only the address itself, never further parameters. Empty when the
// address cannot be mailed to.
QUrl mailtoUrl(const QString& address);

// ---------------------------------------------------------------- doors and rooms
struct TAccessLists
{
    QList<int32_t> masterSystems; // the systems of master keys (key type 5), one per such key
    QList<int64_t> doors;         // first-seen order, each once
    QStringList rooms;            // sorted, each once
    QStringList topLines;         // "alle von" lines, in the order the systems were found
};
// The doors and rooms the person opens; detailed lists a master key's doors one by one.
TAccessLists accessLists(TMiniDB& db, int64_t person, bool detailed);

// ---------------------------------------------------------------- keys grid
// The colour a data row's cell is filled with: none (invalid) for the grid's own painting.
// tableRows counts the header row; row 1 is the first data row.
bool zebraFill(int row, int tableRows, bool& white);

// ---------------------------------------------------------------- photo
// Percent (1 to 100) at which a picture fits 600 x 500 without being enlarged.
int photoPercent(int width, int height);
// The picture as it is stored: scaled to that percent (at least 4 pixels per side) on white.
QImage photoForStore(const QImage& picture);
// JPEG at the first quality from 95 down to 20 (in steps of 5) that keeps within w * h * 0.4 + 1000 bytes.
QByteArray photoJpeg(const QImage& picture);
// True when the bytes are a plain JPEG ("JFIF" at the 7th to 10th byte).
bool isPlainJfif(const QByteArray& bytes);

} // namespace PersonsLogic
