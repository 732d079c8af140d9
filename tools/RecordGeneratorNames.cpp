/*
 * Keeps the German and English words that random person names and departments can be drawn from,
 * and hands them out as one set per language. The arrays are private to this unit; listOf turns
 * each into a QStringList, and nameLists builds both sets once and returns the one asked for. A
 * new name only needs an entry in its array, because the sizes are deduced.
 */
#include "tools/RecordGeneratorNames.h"

namespace DemoDataGeneratorUnit {

namespace {

// listOf reads these literals as UTF-8, so the source must stay UTF-8 encoded. In another encoding
// Müller would reach the list garbled.
const char* const GermanSurnames[] = {
    "Müller",   "Schmidt",    "Schneider", "Fischer", "Weber",    "Meyer",    "Wagner",    "Becker",     "Schulz",
    "Hoffmann", "Schäfer",    "Koch",      "Bauer",   "Richter",  "Klein",    "Wolf",      "Schröder",   "Neumann",
    "Schwarz",  "Zimmermann", "Braun",     "Krüger",  "Hofmann",  "Hartmann", "Lange",     "Schmitt",    "Werner",
    "Schmitz",  "Krause",     "Meier",     "Lehmann", "Schmid",   "Schulze",  "Maier",     "Köhler",     "Herrmann",
    "König",    "Walter",     "Mayer",     "Huber",   "Kaiser",   "Fuchs",    "Peters",    "Lang",       "Scholz",
    "Möller",   "Weiß",       "Jung",      "Hahn",    "Schubert", "Vogel",    "Friedrich", "Keller",     "Günther",
    "Frank",    "Berger",     "Winkler",   "Roth",    "Beck",     "Lorenz",   "Baumann",   "Franke",     "Albrecht",
    "Schuster", "Simon",      "Ludwig",    "Böhm",    "Winter",   "Kraus",    "Martin",    "Schumacher", "Krämer",
    "Vogt",     "Stein",      "Jäger",     "Otto",    "Sommer"};
const char* const EnglishSurnames[] = {
    "Smith",   "Johnson", "Williams", "Brown",   "Jones",    "Miller",   "Davis",    "Wilson", "Anderson", "Taylor",
    "Thomas",  "Moore",   "Martin",   "Jackson", "Thompson", "White",    "Harris",   "Clark",  "Lewis",    "Robinson",
    "Walker",  "Young",   "Allen",    "King",    "Wright",   "Scott",    "Hill",     "Green",  "Adams",    "Baker",
    "Nelson",  "Carter",  "Mitchell", "Roberts", "Turner",   "Phillips", "Campbell", "Parker", "Evans",    "Edwards",
    "Collins", "Stewart", "Morris",   "Murphy",  "Cook",     "Rogers",   "Morgan",   "Cooper", "Peterson", "Reed"};
// The 35 female names stand before the 35 male ones, as the header promises, so a new name belongs
// in its own block and not simply at the end. The English list is split the same way, 30 and 30.
const char* const GermanFirstNames[] = {
    // female
    "Anna", "Maria", "Julia", "Laura", "Sarah", "Lena", "Lisa", "Katharina", "Sophie", "Hannah", "Lea", "Johanna",
    "Christina", "Sandra", "Sabine", "Petra", "Monika", "Claudia", "Susanne", "Andrea", "Birgit", "Stefanie", "Nicole",
    "Melanie", "Karin", "Ursula", "Renate", "Heike", "Ingrid", "Martina", "Anja", "Silke", "Ute", "Nina", "Miriam",
    // male
    "Thomas", "Michael", "Andreas", "Stefan", "Peter", "Christian", "Frank", "Markus", "Klaus", "Jürgen", "Wolfgang",
    "Bernd", "Uwe", "Ralf", "Dieter", "Matthias", "Sebastian", "Tobias", "Jan", "Lukas", "Felix", "Jonas", "Paul",
    "Maximilian", "Florian", "Daniel", "Alexander", "Martin", "Heinz", "Karl", "Manfred", "Helmut", "Holger", "Jens",
    "Torsten"};
const char* const EnglishFirstNames[] = {
    // female
    "Mary", "Patricia", "Jennifer", "Linda", "Elizabeth", "Barbara", "Susan", "Jessica", "Sarah", "Karen", "Nancy",
    "Lisa", "Betty", "Margaret", "Sandra", "Ashley", "Emily", "Donna", "Michelle", "Carol", "Amanda", "Melissa",
    "Deborah", "Stephanie", "Rebecca", "Laura", "Sharon", "Cynthia", "Kathleen", "Amy",
    // male
    "James", "John", "Robert", "Michael", "William", "David", "Richard", "Joseph", "Thomas", "Charles", "Christopher",
    "Daniel", "Matthew", "Anthony", "Mark", "Donald", "Steven", "Paul", "Andrew", "Joshua", "Kenneth", "Kevin", "Brian",
    "George", "Edward", "Ronald", "Timothy", "Jason", "Jeffrey", "Ryan"};
const char* const GermanDepartments[] = {"Verwaltung", "Orga/IT",           "Buchhaltung",  "Haustechnik",
                                         "Einkauf",    "Gebäudemanagement", "Finanzen",     "Instandhaltung",
                                         "Logistik",   "Marketing",         "Produktion I", "Produktion II"};
// Positions do not pair the two languages: index 1 is Orga/IT in the German list and Accounting
// here. An index picked for one language does not find the same department in the other.
const char* const EnglishDepartments[] = {"Administration", "Accounting",          "Orga/IT",      "Building services",
                                          "Procurement",    "Facility Management", "Finance",      "Maintenance",
                                          "Logistics",      "Marketing",           "Production I", "Production II"};

// Taking the array by reference lets the compiler deduce N, 12 for a department list, so no count
// has to be kept beside the data.
template <size_t N> QStringList listOf(const char* const (&names)[N])
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(N));
    for (const char* name : names)
        list.append(QString::fromUtf8(name));
    return list;
}

} // namespace

const TNameLists& nameLists(bool german)
{
    // Function statics are built on the first call and live until the program ends, so the
    // returned reference stays valid. The order in the braces must follow the fields of
    // TNameLists; as all three are QStringLists, a swap would compile unnoticed.
    static const TNameLists de{listOf(GermanSurnames), listOf(GermanFirstNames), listOf(GermanDepartments)};
    static const TNameLists en{listOf(EnglishSurnames), listOf(EnglishFirstNames), listOf(EnglishDepartments)};
    return german ? de : en;
}

} // namespace DemoDataGeneratorUnit
