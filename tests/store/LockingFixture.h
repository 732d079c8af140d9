#pragma once

#include "tests/store/StoreTestSupport.h"

#include <cstdint>

namespace morvek::test {

// A small locking installation in the main store, saved to its data file:
//   buildings Nord, Süd; system 3 with doors D1 (Nord), D2 (Nord), D3 (Süd) and D4 (no own system, no building,
//   its cylinder C4 is in system 3); door D5 (Süd) in system 4.
//   cylinders C1 -> D1, C2 -> D2, C4 -> D4 (system 3), C5 -> D5 (system 4).
//   groups G1 (C2) and G2 (C5) linked to each other both ways; G3 alone with C1.
//   key K1 (ES, system 3): D3 direct, C1, G1. master key M (GHS, system 3): D5 direct.
//   bunch B with K1 and M; person P holds K1; person Q holds nothing; cabinet S holds K1.
class LockingFixture : public MainStoreFixture
{
protected:
    void SetUp() override;
    void setValue(int64_t id, const QByteArray& key, const QByteArray& value);

    int64_t nord = 0, sued = 0;
    int64_t d1 = 0, d2 = 0, d3 = 0, d4 = 0, d5 = 0;
    int64_t c1 = 0, c2 = 0, c4 = 0, c5 = 0;
    int64_t g1 = 0, g2 = 0, g3 = 0;
    int64_t k1 = 0, m = 0, bunch = 0, p = 0, q = 0, cabinet = 0;
};

} // namespace morvek::test
