if(TELLURIX_BUILD_TESTS AND NOT TARGET tsan_tests)
  add_custom_target(tsan_tests)
endif()

# tellurix_add_test(<name> LABEL unit|gui|integration SOURCES ... LIBS ... [TIMEOUT s] [OWN_MAIN])
# OWN_MAIN: the test brings its own main() (GUI tests that start the toolkit first).
# TSAN: the test also runs in the ThreadSanitizer tree (tools/test builds the target tsan_tests there and runs label tsan).
# Builds a GoogleTest executable and registers every test case with CTest under the given label.
# GUI tests need a display; tools/test runs CTest inside an Xvfb server.
function(tellurix_add_test name)
  if(NOT TELLURIX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "OWN_MAIN;TSAN" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(T_TSAN)
    add_dependencies(tsan_tests ${name})
  endif()
  # One label per test: gtest_discover_tests splits a list value into separate arguments. In the ThreadSanitizer tree
  # only the TSAN tests are registered, all under the label tsan.
  set(label ${T_LABEL})
  if(TELLURIX_TSAN)
    if(NOT T_TSAN)
      return()
    endif()
    set(label tsan)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${label} TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()
