#pragma once

#include "store/UnitMorvek100/Vocabulary.h"

namespace morvek::test {

// The vocabulary tables as a test found them, put back when it ends: a test that speaks another language refreshes
// them, and the tests after it read them as they were.
class KeptVocabulary
{
public:
    KeptVocabulary()
        : m_transferKinds(UnitMorvek100::TransferKindNames), m_keyTypes(UnitMorvek100::KeyTypeNames),
          m_systems(UnitMorvek100::LockingSystemNames), m_owners(UnitMorvek100::OwnerTypeNames),
          m_all(UnitMorvek100::AllEntryText), m_allUpper(UnitMorvek100::AllEntryTextUpper),
          m_holder(UnitMorvek100::HolderTerm), m_department(UnitMorvek100::DepartmentTerm)
    {
    }
    ~KeptVocabulary()
    {
        UnitMorvek100::TransferKindNames = m_transferKinds;
        UnitMorvek100::KeyTypeNames = m_keyTypes;
        UnitMorvek100::LockingSystemNames = m_systems;
        UnitMorvek100::OwnerTypeNames = m_owners;
        UnitMorvek100::AllEntryText = m_all;
        UnitMorvek100::AllEntryTextUpper = m_allUpper;
        UnitMorvek100::HolderTerm = m_holder;
        UnitMorvek100::DepartmentTerm = m_department;
    }
    KeptVocabulary(const KeptVocabulary&) = delete;
    KeptVocabulary& operator=(const KeptVocabulary&) = delete;

private:
    decltype(UnitMorvek100::TransferKindNames) m_transferKinds;
    decltype(UnitMorvek100::KeyTypeNames) m_keyTypes;
    decltype(UnitMorvek100::LockingSystemNames) m_systems;
    decltype(UnitMorvek100::OwnerTypeNames) m_owners;
    QString m_all;
    QString m_allUpper;
    TLngStrRec m_holder;
    TLngStrRec m_department;
};

} // namespace morvek::test
