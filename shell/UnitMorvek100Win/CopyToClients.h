#pragma once

#include <QStringList>
#include <cstdint>

class TMiniDB;

namespace UnitMorvek100Win {

struct TCopyOutcome
{
    bool ran = false; // false: the record could not be read (the reason was shown)
    int copies = 0;
    QStringList failed; // titles of the clients the copy did not reach
};

// Copies record id of db into the data file of every other registered client: the record with the same GUID
// there is updated, or one is made. A user's rights text is bound to its id, so it is written anew for the id
// the user has in each client.
TCopyOutcome copyRecordToClients(TMiniDB& db, int64_t id);
// The same for the main store, with the wait message and a closing message that names what failed.
void copyRecordToOtherDatabases(int64_t id);

} // namespace UnitMorvek100Win
