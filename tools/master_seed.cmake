# The seed database of a new offline database file, generated at build time
# from idn-area-data (tools/node_modules, installed by `npm ci` in tools/) and
# the regionals and units of server/seed/units.json, and bundled into
# torvela_core as :/assets/database/master_seed.db.
#
# Included from src/CMakeLists.txt after torvela_core is defined.

set(TORVELA_REGION_DATA_DIR ${CMAKE_SOURCE_DIR}/tools/node_modules/idn-area-data/data
    CACHE PATH "idn-area-data CSV folder (provinces, regencies, districts, villages)")
set(TORVELA_SEED_TIMESTAMP "2025-01-01 00:00:00.000Z"
    CACHE STRING "created/updated of every row of master_seed.db")

set(_seed_csvs)
foreach(_level provinces regencies districts villages)
  list(APPEND _seed_csvs ${TORVELA_REGION_DATA_DIR}/${_level}.csv)
endforeach()
set(_seed_units ${CMAKE_SOURCE_DIR}/server/seed/units.json)
foreach(_input ${_seed_csvs} ${_seed_units})
  if(NOT EXISTS ${_input})
    message(FATAL_ERROR "master_seed: ${_input} is missing (run scripts/setup, which runs `npm ci` in tools/)")
  endif()
endforeach()

add_executable(torvela_make_master_seed ${CMAKE_SOURCE_DIR}/tools/make_master_seed.cpp)
target_link_libraries(torvela_make_master_seed PRIVATE Qt6::Core Qt6::Sql)
set_target_properties(torvela_make_master_seed PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(TORVELA_MASTER_SEED_DB ${CMAKE_BINARY_DIR}/assets/database/master_seed.db)
add_custom_command(
  OUTPUT ${TORVELA_MASTER_SEED_DB}
  COMMAND torvela_make_master_seed
          --regions ${TORVELA_REGION_DATA_DIR}
          --units ${_seed_units}
          --output ${TORVELA_MASTER_SEED_DB}
          --timestamp ${TORVELA_SEED_TIMESTAMP}
  DEPENDS torvela_make_master_seed ${_seed_csvs} ${_seed_units}
  COMMENT "Generating master_seed.db"
  VERBATIM)
add_custom_target(torvela_master_seed DEPENDS ${TORVELA_MASTER_SEED_DB})
add_dependencies(torvela_core torvela_master_seed)

# A big resource: rcc writes the bytes straight into an object file (no
# 10 MB C array to compile) and stores them uncompressed, so the first open
# copies them in pieces without unpacking everything at once. The object is
# archived into torvela_core; DbHelper registers it with
# Q_INIT_RESOURCE(master_seed).
set(_seed_qrc ${CMAKE_BINARY_DIR}/assets/database/master_seed.qrc)
file(CONFIGURE OUTPUT ${_seed_qrc} CONTENT "<RCC>
  <qresource prefix=\"/assets/database\">
    <file alias=\"master_seed.db\">${TORVELA_MASTER_SEED_DB}</file>
  </qresource>
</RCC>
")
qt_add_big_resources(_seed_objects ${_seed_qrc} OPTIONS --no-compress)
target_sources(torvela_core PRIVATE ${_seed_objects})
