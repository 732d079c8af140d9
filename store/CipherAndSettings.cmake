target_sources(store PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CryUnit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PgmIniUnit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RegistryUnit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsStoreUnit.cpp
)
