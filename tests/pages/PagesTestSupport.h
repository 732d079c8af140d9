#pragma once

#include "store/MiniDBUnit.h"
#include "tests/support/TestSupport.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace morvek::test {

// The fixture data file "pages/Data.vdb" (users with each stored password form, buildings with a
// sub-building, doors and persons) opened as the main store in a private folder, with the history written
// beside it, a private home for the registry, every right granted and a user logged in.
class PagesFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    TMiniDB& db() { return *m_db; }
    QString folder() const { return m_dir.path(); }
    // The id of the record of the class with that name; fails the test when there is none.
    int64_t idOf(int recordClass, const QString& name);
    // Marks the record as edited by another workstation (its item-lock entry).
    void lockByOtherProcess(int64_t id);
    // The history lines of this year, deciphered.
    QList<QByteArray> historyLines();

    QTemporaryDir m_dir;
    std::unique_ptr<ScopedHome> m_home;
    std::unique_ptr<ScopedUi> m_ui;
    TMiniDB* m_db = nullptr;
};

// The pages fixture with keys, a bunch and cabinets seeded through the store: key "K 17" (type 3, number
// 4711, total 4, remark lines "a" and "b c") in the bunch "Bund Hausmeister", cabinets "Schrank A" and
// "Schrank B"; the first user is logged in. Tests of every key-related page start from it.
class KeysFixture : public PagesFixture
{
protected:
    void SetUp() override;

    int64_t key = 0, bunch = 0, cabA = 0, cabB = 0, user = 0;
};

// Passwords of the fixture's users.
inline constexpr const char* HashPassword = "Anna-Pass1";    // Anna: current hash
inline constexpr const char* DigestPassword = "Bernd-Pass2"; // Bernd: older digest
inline constexpr const char* ClearPassword = "carla-pass3";  // Carla: older clear form

} // namespace morvek::test
