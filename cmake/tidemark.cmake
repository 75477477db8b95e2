# Helpers that keep the per-folder CMake files to a line or two.

# tm_folder_library(<target> [FOLDERS <subfolders>...] [LINK <libs>...]): a static library of
# every .cpp in the current folder and in the subfolders named (a library whose files are
# grouped by concept). Headers are included from the repository root ("runtime/wide_text.h").
function(tm_folder_library target)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LINK" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(folder ${ARG_FOLDERS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(NOT sources)  # a folder whose first sources have not landed yet
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE tm_abi ${ARG_LINK})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC tm_abi ${ARG_LINK})
endfunction()

# tm_module(<name> [LINK <libs>...]): a deliverable, lib<name>.so, exporting only its
# entry points. Modules are placed beside the `tidemark` executable, where the host looks.
function(tm_module name)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} SHARED ${sources})
  target_link_libraries(${name} PRIVATE tm_runtime ${ARG_LINK})
  target_compile_definitions(${name} PRIVATE TM_MODULE_NAME="${name}")
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin
    # Static libraries linked in must not leak their symbols out of the module.
    LINK_FLAGS "-Wl,--exclude-libs,ALL")
  set_property(GLOBAL APPEND PROPERTY TM_MODULES ${name})
endfunction()

# tm_test_suite(<folder> LINK <libs>... [THREADS <gtest filter>]): one GoogleTest binary of
# tests/<folder>/*_test.cpp. The tests THREADS names (those that start threads) carry the ctest
# label `threads`, by which the ThreadSanitizer build runs them alone (ctest -L threads).
function(tm_test_suite folder)
  cmake_parse_arguments(ARG "" "THREADS" "LINK" ${ARGN})
  string(REPLACE "/" "_" stem ${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${stem}_tests ${sources})
  target_link_libraries(${stem}_tests PRIVATE ${ARG_LINK} GTest::gtest_main GTest::gmock)
  target_include_directories(${stem}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # The test sources' own optimisation level (TM_TEST_OPTIMIZE, after the build type's flags).
  target_compile_options(${stem}_tests PRIVATE ${TM_TEST_OPTIMIZE})
  target_compile_definitions(${stem}_tests PRIVATE
    TM_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    TM_MODULE_DIR="${PROJECT_BINARY_DIR}/bin")
  # Modules loaded by a test resolve the host's trap type from the executable.
  set_target_properties(${stem}_tests PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(${stem}_tests tm_all_modules)
  if(ARG_THREADS)
    gtest_discover_tests(${stem}_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_THREADS}")
    gtest_discover_tests(${stem}_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_THREADS}"
                         PROPERTIES LABELS threads)
  else()
    gtest_discover_tests(${stem}_tests DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

