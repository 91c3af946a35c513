# Shared target helpers: one warning set for every target, -Werror on CI.

set(VESK_WARNINGS -Wall -Wextra -Wpedantic)
# Kept in the cache, so a later re-configure without CI in the environment
# does not drop -Werror from a tree first configured on CI.
if(DEFINED ENV{CI})
  set(vesk_werror_default ON)
else()
  set(vesk_werror_default OFF)
endif()
option(VESK_WERROR "Treat warnings as errors (on by default when CI is set)" ${vesk_werror_default})
if(VESK_WERROR)
  list(APPEND VESK_WARNINGS -Werror)
endif()

# vesk_layer(<name> SOURCES ... [DEPENDS ...])
# A static library vesk_<name> whose public include root is src/, so headers are
# included as "base/text.hpp", "core/core_type.hpp" and so on.
function(vesk_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(vesk_${name} STATIC ${ARG_SOURCES})
  target_include_directories(vesk_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(vesk_${name} PRIVATE ${VESK_WARNINGS})
  target_link_libraries(vesk_${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# vesk_test(<name> SOURCES ... [DEPENDS ...] [LABELS ...])
# A GoogleTest executable whose cases CTest runs one by one (in parallel),
# each with the given labels ("long" for cases the sanitized run skips).
function(vesk_test name)
  cmake_parse_arguments(ARG "" "LABELS" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VESK_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_LABELS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${ARG_LABELS})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# vesk_benchmark(<name> SOURCES ... [DEPENDS ...])
function(vesk_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VESK_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# vesk_ui_test(<name> SOURCES ... [DEPENDS ...])
# A GoogleTest executable of the UI layers: its main makes the application
# object, and CTest runs its cases on the offscreen platform, so no display is
# needed. Screenshots it saves land in the build tree (tests/ui/support).
function(vesk_ui_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VESK_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} vesk_ui_test_support GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
