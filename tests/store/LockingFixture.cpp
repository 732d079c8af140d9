/*
 * Builds a small graph of linked records in the main store and keeps their ids in members for
 * tests to use. SetUp creates it all under one write access and update bracket; setValue opens its
 * own pair for a later change.
 */
#include "tests/store/LockingFixture.h"

namespace morvek::test {

void LockingFixture::SetUp()
{
    MainStoreFixture::SetUp();
    TWriteAccess access(db(), ProgramOwnWrite);
    TUpdateBracket bracket(db());
    auto rec = [&](int c, const char* name, int32_t ks = 0) {
        const int64_t id = db().newNamedRecord(c, name, {});
        // A ks of 0 sets no system, so D4 belongs to system 3 only through its cylinder C4.
        if (ks)
            db().setKeySystemId(id, ks);
        return id;
    };
    auto ln = [&](int64_t a, int64_t b) { db().link(a, b, db().classOfId(a), db().classOfId(b)); };
    nord = rec(2, "Nord");
    sued = rec(2, "Süd");
    d1 = rec(3, "D1", 3);
    d2 = rec(3, "D2", 3);
    d3 = rec(3, "D3", 3);
    d4 = rec(3, "D4");
    d5 = rec(3, "D5", 4);
    ln(d1, nord);
    ln(d2, nord);
    ln(d3, sued);
    ln(d5, sued);
    c1 = rec(6, "C1", 3);
    c2 = rec(6, "C2", 3);
    c4 = rec(6, "C4", 3);
    c5 = rec(6, "C5", 4);
    ln(c1, d1);
    ln(c2, d2);
    ln(c4, d4);
    ln(c5, d5);
    g1 = rec(7, "G1");
    g2 = rec(7, "G2");
    g3 = rec(7, "G3");
    ln(g1, c2);
    ln(g2, c5);
    ln(g3, c1);
    ln(g1, g2);
    k1 = rec(4, "K1", 3);
    db().setValue(k1, "kt", "1");
    ln(k1, d3);
    ln(k1, c1);
    ln(k1, g1);
    m = rec(4, "M", 3);
    // Type 5 makes M the key findMasterKeyOfSystem(3) returns; K1, also in system 3 but with "kt"
    // 1, is passed over.
    db().setValue(m, "kt", "5");
    ln(m, d5);
    bunch = rec(14, "B");
    ln(bunch, k1);
    ln(bunch, m);
    p = rec(5, "P");
    ln(p, k1);
    q = rec(5, "Q");
    cabinet = rec(8, "S");
    ln(k1, cabinet);
}

void LockingFixture::setValue(int64_t id, const QByteArray& key, const QByteArray& value)
{
    TWriteAccess access(db(), ProgramOwnWrite);
    // Declared after the access, so it is destroyed first and the update ends while write access
    // is still held.
    TUpdateBracket bracket(db());
    db().setValue(id, key, value);
}

} // namespace morvek::test
