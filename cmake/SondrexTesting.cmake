# Test registration shared by every test directory.
#
# Every test runs with discovery confined to loopback (no datagram may leave
# 127.0.0.0/8 on this machine or in CI) and with Qt's offscreen platform.
set(SONDREX_TEST_ENV
  "SONDREX_LOOPBACK_ONLY=1"
  "QT_QPA_PLATFORM=offscreen"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# sondrex_add_test(<target> [TIMEOUT seconds] [LABELS l...])
# Registers one CTest test that runs the whole test executable <target>.
function(sondrex_add_test target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;ARGS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_test(NAME ${target} COMMAND ${target} ${ARG_ARGS})
  set_tests_properties(${target} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${SONDREX_TEST_ENV}")
  if(ARG_LABELS)
    set_tests_properties(${target} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# sondrex_add_gtest(<target> SOURCES ... LIBS ... [TIMEOUT s])
function(sondrex_add_gtest target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(ARG_TIMEOUT)
    sondrex_add_test(${target} TIMEOUT ${ARG_TIMEOUT})
  else()
    sondrex_add_test(${target})
  endif()
endfunction()

# sondrex_add_qtest(<target> SOURCES ... LIBS ... [TIMEOUT s])
function(sondrex_add_qtest target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} Qt6::Test Threads::Threads)
  if(ARG_TIMEOUT)
    sondrex_add_test(${target} TIMEOUT ${ARG_TIMEOUT})
  else()
    sondrex_add_test(${target})
  endif()
endfunction()

# Adds every immediate subdirectory of the current directory that has a CMakeLists.txt.
macro(sondrex_add_all_subdirectories)
  file(GLOB _sondrex_children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _sondrex_children)
  foreach(_child ${_sondrex_children})
    if(IS_DIRECTORY ${_child} AND EXISTS ${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()
