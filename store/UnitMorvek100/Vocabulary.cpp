/*
 * Supplies the user-visible wording of the program: numbered texts, captions for record classes,
 * and short names for key types, transfers and owners. The German originals are put into a
 * multi-language list on first use, and lookups by number go through that list.
 * refreshVocabulary() copies the words for the current language and settings into shared tables,
 * which the caption and key-type functions then read, so it has to run before them and again when
 * the language or a configured term changes. Class captions can be replaced by names stored in the
 * database, with the built-in ones as fallback.
 */
#include "store/UnitMorvek100/Vocabulary.h"

#include "foundation/BasicsUnit.h"
#include "foundation/StringCodecUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"

namespace UnitMorvek100 {

namespace {

// One entry of the table below. Entries are found by number and not by position, so gaps are
// allowed, as between 25 and 27. A number must keep its meaning, since the code asks for it as a
// literal.
struct NumberedText
{
    int number;
    // UTF-8. Some entries are lists split at ";", where the order counts: the place of an item in
    // 46, 47 and 83 is the code it stands for, so new items can only go at the end.
    const char* text;
};

// German originals; "%1" is filled by the caller, "#13#" becomes a line break.
const NumberedText Texts[] = {
    {1, "Schließanlage"},
    {2, "Name"},
    {3, "Tür"},
    {4, "Formular"},
    {5, "Türen"},
    {6, "Anzahl"},
    {7, "Ausdruck läuft ..."},
    {8, "Schlüsseltyp"},
    {9, "Bezeichnung"},
    {10, "Bemerkung"},
    {11, "Der Import wird nicht gestartet."},
    {12, "Diese Namen existieren schon:%1Trotzdem starten? (Doppelte werden übersprungen)"},
    {13, "Die Angabe \"%1\" ist kein bekanntes Gebäude."},
    {14, "Die Angabe \"%1\" ist kein bekanntes Schließsystem."},
    {15, "Import läuft - bitte warten"},
    {16, "Die Angabe \"%1\" ist keine bekannte Anlage."},
    {17, "Die Angabe \"%1\" ist kein bekannter Schlüsseltyp (ES, GS, HGS, HS, GHS)."},
    {18, "Die Angabe \"%1\" ist kein gültiger Wert für die Anzahl."},
    {19, "alle von"},
    {20, "Gebäude [Singular]"},
    {21, "Gebäude [Plural]"},
    {22, "Zylinder [Singular]"},
    {23, "Zylinder [Plural]"},
    {24, "Schlüssel [Singular]"},
    {25, "Schlüssel [Plural]"},
    {27, "Der Dateizugriff wird derzeit von einem anderen Benutzer blockiert."},
    {28, "Druck wegen Dateifehler abgebrochen."},
    {29, "Fehler beim Drucken"},
    {30, "Bitte loggen Sie sich zunächst ein."},
    {31, "Bitte einen Namen eingeben oder Abbrechen wählen"},
    {32, "Bitte beenden Sie zuerst diese Eingabe#13#(z.B. durch Speichern oder Abbrechen)."},
    {33, "Programm unvollständig - Fehler #%1 bitte beim Softwarehersteller melden!"},
    {34, "Morvek Erinnerung"},
    {35, "Position"},
    {36, "Zyl.-Länge"},
    {37, "Bitte ändern Sie die Schließanlage oder wählen Sie ein Gebäude dazu."},
    {38, "Das zugehörige Gebäude hat eine eigene Schließanlage.#13#Soll die Eingabe dieser Schließanlage "
         "zugeordnet werden?"},
    {39, "Es wird keine Schließanlage eingestellt."},
    {40, "Es wird die Schließanlage %1 vom Gebäude übernommen."},
    {41, "Das zugehörige Gebäude hat keine eigene Schließanlage."},
    {42, "Sie haben keine Befugnis, Änderungen durchzuführen."},
    {43, "Datei nicht gefunden."},
    {44, "Anleitung_MORVEK.pdf"},
    {45, "Bitte warten"},
    {46, "ES;GS;HGS;HS;GHS;OGS;GFS;I;M"},
    {47, "Bestellung;Ausgabe;Rücknahme;Defekt;Verlust;Wiedergefunden;Nicht defekt"},
    {48, "Datum"},
    {49, "Frist"},
    {50, "verloren"},
    {51, "verloren von"},
    {52, "Sie finden die Information im PDF-Dokument auf Seite %1.#13#Die Datei wird geladen nachdem Sie Ok "
         "angeklickt haben."},
    {53, "alle Dateien"},
    {54, "Suche läuft ..."},
    {55, "Stück"},
    {56, "Anlage"},
    {58, "unbekannt"},
    {59, "Hersteller"},
    {60, "Schlüsselschrank"},
    {61, "Nr."},
    {62, "Abteilung"},
    {63, "Mitarbeiter"},
    {64, "Bitte wenden Sie sich an einen der folgenden Benutzer:"},
    {65, "Sie haben keine Berechtigung für diese Übergabe."},
    {66, "Sie haben keine Berechtigung für Ausdrucke oder Exporte."},
    {67, "https://www.velmo.example/morvek"},
    {68, "info@velmo.example"},
    {70, "alle anzeigen"},
    {71, "alle Gebäude"},
    {72, "ohne Gebäude-Zuordnung"},
    {73, "Schließplan"},
    {74, "Fehler beim Export"},
    {75, "Diese Funktion ist im Sandkasten-Modus nicht verfügbar."},
    {76, "Der Datensatz kann nicht gelöscht werden, solange Kopien vorhanden sind."},
    {77, "Die in dieser Datensatzkopie gespeicherte Menge konnte nicht#13#an den übergeordneten Datensatz "
         "zurücktransferiert werden."},
    {78, "Eine Kopie kann nicht unterteilt werden.#13#Bitte wählen Sie den übergeordneten Datensatz."},
    {79, "Keine gültige JPG-Datei."},
    {81, "Sandkasten"},
    {82, "Einzelschließung;Gruppenschlüssel;Hauptgruppenschlüssel;Hauptschlüssel;Generalhauptschlüssel;"
         "Obergruppenschlüssel;Gefahrenschlüssel;Mitschließung"},
    {83, "geliefert;ausgegeben;zurückgegeben;vernichtet;verloren;wiedergefunden"},
    {84, "Bitte wählen Sie einen abgeleiteten Eintrag (Tochter)."},
    {85, "Schlüsselbund"},
    {86, "Bund"},
    {87, "Raum"},
    {88, "Stockwerk"},
    {89, "laut Tabelle"},
    {90, "Bitte wählen"},
    {91, "Die Datei konnte nicht geladen werden."},
    {92, "Schlüsselübergabe"},
    {94, "Kennung"},
    {95, "Bilder"},
    {96, "Grundriss"},
    {97, "von"},
    {98, "Tabelle"},
    {99, "Haken"},
    {100, "Bitte beenden Sie zuerst die Schlüssel-Eingabe#13#(z.B. durch Speichern oder Abbrechen)."},
    {101, "Bestand"},
    {102, "Info: In dieser Liste werden %1 Einträge angezeigt"},
    {103, "Morvek Datenbank"},
    {104, "Das Bild konnte nicht geöffnet werden."},
    {106, "Für den gewählten Zeitpunkt ist keine Rücksprunginformation vorhanden."},
    {107, "Zeitreise"},
    {108, "Zeitreise zum Datenbankstand"},
    {109, "Rückgabefrist"},
    {110, "Tabelle öffnen"},
    {111, "Der neue Bestand wird negativ (kleiner Null).#13#Trotzdem fortsetzen? (nicht empfohlen!)"},
    {113, "Der Datensatz konnte nicht dupliziert werden.#13#Eventuell sind zur Zeit verknüpfte Datensätze in "
          "Bearbeitung."},
    {114, "Anz"},
    {115, "Kenn"},
    {116, "Hauptgebäude"},
    {117, "Hauptschrank"},
    {118, "Soll das Gebäude jetzt angelegt werden?"},
    {119, "Bitte den Namen ändern!"},
    {120, "Schließung"},
    {121, "Raum-Nr."},
    {122, "Sie haben keinen Schrank ausgewählt, für den Sie eine Zugriffserlaubnis haben.#13#Deshalb dürfen "
          "Sie diesen Datensatz so nicht speichern."},
    {123, "Original-Datenbank"},
    {124, "Suchbegriff"},
    {125, "Ausdruck"},
    {126, "Alle Datensätze (%1) jetzt umbenennen?"},
    {127, "Gruppenschlüssel"},
    {128, "Gruppe"},
    {129, "Gruppen"},
    {130, "Schließgruppe"},
    {131, "Schließgruppen"},
    {132, "Person"},
    {133, "Personen"},
    {134, "Fehler beim Speichern der Datei"},
    {135, "Datei öffnen"},
    {136, "Fehler beim Speichern der Unterschrift."},
    {137, "Keine Unterschrift gefunden."},
    {138, "Der Zahlenwert muss 1 oder höher sein."},
    {139, "Anschrift"},
    {140, "Telefon"},
    {141, "Austritt"},
    {142, "E-Mail"},
    {143, "Kontrolle"},
    {144, "alle Abteilungen"},
    {145, "Sie haben keine Berechtigung für diese Funktion."},
    {146, "Soll der markierte Eintrag entfernt werden?"},
    {147, "Datensätze werden erzeugt"},
    {148, "Abbrechen"},
    {149, "Keine neue Schließanlage erzeugbar."},
    {150, "Die Zwischenablage enthält keinen Text"},
    {151, "Es konnte keine neue Datenbank angelegt werden."},
    {152, "Es ist keine Datenbank geladen."},
    {153, "Möchten Sie eine neue Quittung erzeugen?"},
    {154, "Export läuft ..."},
};

const TMLStringList* textTable()
{
    // Built once on the first call and kept until the program ends; the initialization of a local
    // static runs only once even with several threads.
    static const TMLStringList* list = [] {
        TMLStringList* l = LngUnit::newMLStringList(langGerman);
        LngUnit::mlAddString(l, QStringLiteral("UnitMorvek100"), 0);
        // Each text is registered with its own number as id, which is what mlStringById() is later
        // asked for.
        for (const NumberedText& t : Texts)
            LngUnit::mlAddString(l, QString::fromUtf8(t.text), t.number);
        return l;
    }();
    return list;
}

TLngStrRec fromGerman(const QString& text)
{
    // For words without a number: the German text itself serves as the key to the translation.
    return LngEnv()->translateText(text, langGerman);
}

// Fills entries first.. of the table from a ";"-list, one item at a time; entries without an item become empty.
template <std::size_t N>
void fillFromList(std::array<QString, N>& table, std::size_t first, std::size_t last, const QString& list)
{
    // A copy, because each split takes the item and its separator off the front of it.
    QString rest = list;
    // Starting at 1 leaves entry 0 to the caller: "ES;GS" puts "ES" into entry 1, "GS" into entry
    // 2 and clears the rest up to last.
    for (std::size_t i = first; i <= last && i < N; ++i)
        table[i] = rest.isEmpty() ? QString() : StringCodecUnit::splitAtCharW(rest, QLatin1Char(';'));
}

void configuredOrText(const QString& setting, int textNo, TLngStrRec& target)
{
    // A configured term is looked up as German too, so a German word typed into the settings can
    // still appear translated.
    target = setting.isEmpty() ? getTextRec(textNo) : fromGerman(setting);
}

} // namespace

// ---------------------------------------------------------------- texts

TLngStrRec getTextRec(int index)
{
    return LngUnit::mlStringById(textTable(), index);
}
QString getText(int index)
{
    return getTextRec(index).text;
}
QString listCountText(int count)
{
    // The plural comes already translated from the table, while the singular is handed over in
    // German, as it has no number of its own.
    return LngUnit::textForCount(count, getText(102), "Info: In dieser Liste wird %1 Eintrag angezeigt");
}

TLngStrRec getTextWithParam(int index, const QString& param)
{
    // The parameter takes the place of "%1" in the numbered text, such as the rejected value in
    // text 13.
    return LngUnit::mlStringByIdParam(textTable(), index, param);
}

// ---------------------------------------------------------------- fixed captions

namespace {
// Takes both languages as a pair because several of the German words are the same in singular and
// plural: "Gebäude" alone could not tell "Building" from "Buildings".
TLngStrRec pick(const char* german, const char* english)
{
    return LngUnit::pickGermanOrEnglish(QString::fromUtf8(german), QString::fromUtf8(english));
}
} // namespace

TLngStrRec getBuildingCaption()
{
    return pick("Gebäude", "Building");
}
TLngStrRec getBuildingsCaption()
{
    return pick("Gebäude", "Buildings");
}
TLngStrRec getCylinderCaption()
{
    return pick("Zylinder", "Cylinder");
}
TLngStrRec getCylindersCaption()
{
    return pick("Zylinder", "Cylinders");
}
TLngStrRec getLockCylinderCaption()
{
    return pick("Schließzylinder", "Lock cylinder");
}
TLngStrRec getLockCylindersCaption()
{
    return pick("Schließzylinder", "Lock cylinders");
}
TLngStrRec getKeyCaption()
{
    return pick("Schlüssel", "Key");
}
TLngStrRec getKeysCaption()
{
    return pick("Schlüssel", "Keys");
}
TLngStrRec getCabinetCaption()
{
    return pick("Schrank", "Cabinet");
}
TLngStrRec getCabinetsCaption()
{
    return pick("Schränke", "Cabinets");
}
TLngStrRec getKeyCabinetCaption()
{
    return pick("Schlüsselschrank", "Key cabinet");
}
TLngStrRec getHolderCaption()
{
    return pick("Besitzer", "Holder");
}
TLngStrRec getPersonCaption()
{
    // The persons word names many; one person is named in the singular where the word has one the program knows.
    if (PersonsTermSetting.isEmpty() || PersonsTermSetting == QLatin1String("Mitarbeiter"))
        return pick("Mitarbeiter", "Person");
    // The setting is compared as it was entered, not in its translation, so this works in any
    // display language.
    if (PersonsTermSetting == QLatin1String("Personen"))
        return getTextRec(132);
    // Any other configured word serves for one person and for many alike.
    return HolderTerm;
}
TLngStrRec getHoldersCaption()
{
    // The term is empty until refreshVocabulary() has filled it; the fixed pair bridges that time.
    return HolderTerm.text.isEmpty() ? pick("Besitzer", "Holders") : HolderTerm;
}
TLngStrRec getUserCaption()
{
    return pick("Benutzer", "User");
}
TLngStrRec getUsersCaption()
{
    return pick("Benutzer", "Users");
}
TLngStrRec getIssuedOnCaption()
{
    return pick("Ausgabe", "Issued on");
}
TLngStrRec getDoorCaption()
{
    return getTextRec(3);
}
TLngStrRec getDoorsCaption()
{
    return getTextRec(5);
}
TLngStrRec getGroupCaption()
{
    return getTextRec(128);
}
TLngStrRec getGroupsCaption()
{
    return getTextRec(129);
}

TLngStrRec getLockingSystemLabel()
{
    TLngStrRec rec = getTextRec(1);
    // The limit counts UTF-8 bytes, not letters, and leaves out the colon added below.
    // "Schließanlage" has 13 letters but 14 bytes and passes; a longer translation gives way to
    // the short word.
    if (rec.text.toUtf8().size() > 17)
        rec = fromGerman(QStringLiteral("System"));
    rec.text += QLatin1Char(':');
    return rec;
}

// ---------------------------------------------------------------- record-class captions

TLngStrRec getDefaultClassCaption(int recordClass, bool plural)
{
    switch (recordClass) {
    case RecordClass::User:
        return plural ? getUsersCaption() : getUserCaption();
    case RecordClass::Building:
        return plural ? getBuildingsCaption() : getBuildingCaption();
    case RecordClass::Door:
        return getTextRec(plural ? 5 : 3);
    case RecordClass::Key:
        return plural ? getKeysCaption() : getKeyCaption();
    case RecordClass::Person:
        // The plural is the configured term itself, so it follows the settings as of the last
        // refreshVocabulary(); the singular needs the extra cases of getPersonCaption().
        return plural ? HolderTerm : getPersonCaption();
    case RecordClass::Cylinder:
        return plural ? getCylindersCaption() : getCylinderCaption();
    case RecordClass::Group:
        return getTextRec(plural ? 129 : 128);
    case RecordClass::Cabinet:
        return plural ? getCabinetsCaption() : getCabinetCaption();
    case RecordClass::LockingSystem:
        return getTextRec(1);
    case RecordClass::Settings:
        return fromGerman(QStringLiteral("Einstellungen"));
    case RecordClass::Bunch:
        return fromGerman(QString::fromUtf8("Schlüsselbund"));
    case RecordClass::Catalogue:
        return fromGerman(QStringLiteral("Einschnitte und Bestiftung"));
    case RecordClass::Category:
        return fromGerman(QString::fromUtf8(plural ? "Kategorien" : "Kategorie"));
    case RecordClass::Floor:
        return fromGerman(QString::fromUtf8(plural ? "Stockwerke" : "Stockwerk"));
    case RecordClass::AttachmentDateGroup:
        return fromGerman(QString::fromUtf8("Datum verknüpfter Dateien"));
    case RecordClass::AttachmentEntry:
        return fromGerman(QString::fromUtf8(plural ? "Einträge verknüpfter Dateien" : "Eintrag verknüpfter Dateien"));
    case RecordClass::AttachmentFolder:
        return fromGerman(QString::fromUtf8("Ordner verknüpfter Dateien"));
    case RecordClass::AttachmentFile:
        return fromGerman(QString::fromUtf8(plural ? "Verknüpfte Dateien" : "Verknüpfte Datei"));
    case RecordClass::Attachment:
        return fromGerman(QString::fromUtf8(plural ? "Dateiverknüpfungen" : "Dateiverknüpfung"));
    case RecordClass::FloorPlan:
        return fromGerman(QStringLiteral("Grundriss"));
    case RecordClass::DoorSymbol:
        return fromGerman(QStringLiteral("Komponente"));
    case RecordClass::KeyPiece:
        return fromGerman(QString::fromUtf8(plural ? "Gekennzeichnete Exemplare" : "Gekennzeichnetes Exemplar"));
    case RecordClass::KeyPair:
        return fromGerman(QString::fromUtf8(plural ? "Doppelverschlüsse" : "Doppelverschluss"));
    case RecordClass::PrintTemplate:
        return fromGerman(QString::fromUtf8(plural ? "Druckvorlagen" : "Druckvorlage"));
    case RecordClass::Deleted:
        return fromGerman(QString::fromUtf8("(gelöscht)"));
    default:
        // A class not listed above still gets a readable caption made of "Class" and its number,
        // marked as being in no known language.
        return {QStringLiteral("Class") + QString::number(recordClass), langUnknown};
    }
}

QByteArray classNameKey(int recordClass, bool plural, const QString& languageCode)
{
    // Class 10 in the plural for language "DE" gives "Class10Name2de". Lower-casing the code lets
    // reading and saving meet at the same key however the caller writes it.
    return "Class" + QByteArray::number(recordClass) + (plural ? "Name2" : "Name1") + languageCode.toLower().toUtf8();
}

// Reads the names a database keeps for a class in one language. True as soon as one of the two
// forms exists, so a caller has to check the form it wants.
bool loadClassNames(TMiniDB* db, int recordClass, const QString& languageCode, QString& singular, QString& plural)
{
    // Cleared before the checks, so a false result leaves no old names in the caller's strings.
    singular.clear();
    plural.clear();
    if (!db || !db->isOpen() || languageCode.isEmpty())
        return false;
    // Stored under id 0 instead of a user's id, so the names belong to the database as a whole.
    singular = QString::fromUtf8(db->getIniValue(0, classNameKey(recordClass, false, languageCode)));
    plural = QString::fromUtf8(db->getIniValue(0, classNameKey(recordClass, true, languageCode)));
    return !singular.isEmpty() || !plural.isEmpty();
}

TLngStrRec getClassCaption(TMiniDB* db, int recordClass, bool plural)
{
    QString singularName;
    QString pluralName;
    if (loadClassNames(db, recordClass, LngUnit::getCurrentLangCode(), singularName, pluralName)) {
        const QString& name = plural ? pluralName : singularName;
        // Only the requested form counts: with just a singular stored, a plural request falls
        // through to the built-in caption. The stored name was read for the current language, so
        // it is returned as final and needs no translation.
        if (!name.isEmpty())
            return {name, langFinal};
    }
    return getDefaultClassCaption(recordClass, plural);
}

// Stores both forms of a class name for one language. An empty form reads back as no name, which
// brings the built-in caption back for it.
bool saveClassNames(TMiniDB* db, int recordClass, const QString& languageCode, const QString& singular,
                    const QString& plural, TUserAuthIndex right)
{
    if (!db || !db->isOpen() || languageCode.isEmpty())
        return false;
    // Lives until the function returns, so the right to write covers the reload, both changes and
    // the saving.
    TWriteAccess access(*db, right);
    if (!access.granted())
        return false;
    // Reloaded only once write access is held, so the changes are made on the current state of the
    // data and not on an older one in memory.
    db->reloadDB();
    bool ok;
    {
        // The inner block ends the bracket before modified() is asked below. Without the block the
        // bracket would close only on return, and the check would come before the saving.
        TUpdateBracket bracket(*db);
        ok = db->setIniValue(0, classNameKey(recordClass, false, languageCode), singular.toUtf8());
        // The second form is written only if the first one was accepted, so ok stands for both.
        if (ok)
            ok = db->setIniValue(0, classNameKey(recordClass, true, languageCode), plural.toUtf8());
    }
    // Closing the bracket saves; a store still modified afterwards could not write its file.
    return ok && !db->modified();
}

void fillClassCaptionList(QStringList& captions, QList<int32_t>& objects, const QString& firstText,
                          const QString& secondText, const QByteArray& classes, bool plural)
{
    // Both lists grow in step: the object at an index is the class number for the caption at the
    // same index.
    captions.clear();
    objects.clear();
    if (!firstText.isEmpty()) {
        captions.append(firstText);
        // The largest 32-bit number marks the first extra entry. A class from the byte list is at
        // most 255, so the two cannot be confused.
        objects.append(2147483647);
    }
    if (!secondText.isEmpty()) {
        captions.append(secondText);
        // The second extra entry carries 0. Either extra entry is left out when its text is empty,
        // so callers should go by the object and not by a fixed index.
        objects.append(0);
    }
    for (char c : classes) {
        // The cast through an unsigned byte matters where char is signed: the byte C8 becomes 200
        // and not -56.
        const int recordClass = static_cast<uint8_t>(c);
        captions.append(getDefaultClassCaption(recordClass, plural).text);
        objects.append(recordClass);
    }
}

// ---------------------------------------------------------------- key types and transfer kinds

QString getKeyTypeShortName(TMiniDB* db, int64_t keyId)
{
    if (!db)
        return {};
    bool ok = false;
    // Read from the stored line: lists ask this of every key, and unpacking each whole record costs far more.
    const int type = db->peekValue(keyId, QByteArrayLiteral("kt")).trimmed().toInt(&ok);
    // A stored "3" yields entry 3, "HGS" in German. Missing, non-numeric or out-of-range types
    // give an empty name, as do valid ones before refreshVocabulary() has filled the table.
    return ok && type >= 1 && type <= 9 ? KeyTypeNames[static_cast<std::size_t>(type)] : QString();
}

// Turns a typed or imported word into a key type from 1 to 9, or 0 if it is empty or not
// recognized. Short names are tried before the long German ones.
int parseKeyType(const QString& text)
{
    QString word = BasicsUnit::trimBlanks(text);
    const qsizetype blank = word.indexOf(QLatin1Char(' '));
    // Only the first word counts: "hgs main" is cut to "hgs" and then compared as "HGS", which
    // gives 3.
    if (blank >= 0)
        word.truncate(blank);
    if (word.isEmpty())
        return 0;
    word = word.toUpper();
    // A German sheet imports the same in any language: the German short names count beside the shown ones.
    static const QStringList germanNames = [] {
        for (const NumberedText& t : Texts)
            if (t.number == 46)
                return QString::fromUtf8(t.text).split(QLatin1Char(';'));
        return QStringList();
    }();
    // The length check also keeps out empty matches: value() returns an empty string beyond the
    // end of the list, which a word of two or more letters cannot equal. One-letter names are not
    // looked up here.
    if (word.size() >= 2 && word.size() <= 5)
        for (int i = 1; i <= 9; ++i)
            if (KeyTypeNames[static_cast<std::size_t>(i)].toUpper() == word ||
                germanNames.value(i - 1).toUpper() == word)
                return i;
    // Already in upper case, like the word they are compared with. The numbers are the same as the
    // places in text 46, so "HAUPTSCHLÜSSEL" and "HS" both give 4.
    const std::pair<const char*, int> longNames[] = {{"EINZELSCHLÜSSEL", 1},
                                                     {"GRUPPENSCHLÜSSEL", 2},
                                                     {"GF-GRUPPENSCHLÜSSEL", 7},
                                                     {"HAUPTSCHLÜSSEL", 4},
                                                     {"GENERALHAUPTSCHLÜSSEL", 5}};
    for (const auto& [name, type] : longNames)
        if (word == QString::fromUtf8(name))
            return type;
    return 0;
}

QString getTransferKindVerb(int verbNumber)
{
    if (verbNumber < 1 || verbNumber > 6)
        return {};
    // Verbs count from 1 and list items from 0, so verb 1 is "geliefert" in German. A translated
    // list with fewer items gives an empty string here, not a bad access.
    return getText(83).split(QLatin1Char(';')).value(verbNumber - 1);
}

// Finds the transfer that fits the kind of holder a key ends up with. The results are places in
// TransferKindNames, where 2 is the issue, 4 the defect and 5 the loss; 0 means that none of these
// fits.
int mapTransferKindCode(int holderKind)
{
    switch (holderKind) {
    case owAPerson:
    // A bunch counts like a person: a key put on it is issued.
    case owBunch:
        return 2;
    case owLost:
        return 5;
    case owDamaged:
        return 4;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- refresh

void refreshVocabulary()
{
    AllEntryText = getText(70);
    AllEntryTextUpper = AllEntryText.toUpper();

    configuredOrText(PersonsTermSetting, 63, HolderTerm);
    configuredOrText(DepartmentTermSetting, 62, DepartmentTerm);

    // Entry 0 is no real transfer and shows a dash, while entry 0 of the key types stays empty.
    TransferKindNames[0] = QStringLiteral("-");
    // The German list has seven items, so entries 8 to 12 become empty.
    fillFromList(TransferKindNames, 1, 12, getText(47));
    KeyTypeNames[0].clear();
    fillFromList(KeyTypeNames, 1, 9, getText(46));

    for (std::size_t n = 1; n <= 3; ++n)
        if (LockingSystemNames[n].isEmpty())
            LockingSystemNames[n] = getText(56) + QString::number(n);

    OwnerTypeNames[owUnknown] = getText(58);
    OwnerTypeNames[owManu] = getText(59);
    OwnerTypeNames[owStandardStorage] = getText(60);
    OwnerTypeNames[owAStorage] = getText(60);
    OwnerTypeNames[owAPerson] = getHolderCaption().text;
    // Lost and damaged owners take their names from the transfers 5 and 4, the same numbers that
    // mapTransferKindCode() returns for them.
    OwnerTypeNames[owLost] = TransferKindNames[5];
    OwnerTypeNames[owDamaged] = TransferKindNames[4];
    OwnerTypeNames[owBunch] = getText(85);
}

} // namespace UnitMorvek100
