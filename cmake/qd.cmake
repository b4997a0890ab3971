# Libraries under lib/ see only lib/ on their include path, so nothing there can
# include from src/; libraries, tests and programs under src/ see both.
function(_qd_include_dirs out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(rel MATCHES "^lib(/|$)")
    set(${out} ${PROJECT_SOURCE_DIR}/lib PARENT_SCOPE)
  else()
    set(${out} ${PROJECT_SOURCE_DIR}/lib ${PROJECT_SOURCE_DIR}/src PARENT_SCOPE)
  endif()
endfunction()

# qd_library(NAME SOURCES ... DEPS ...): a static library of the project.
function(qd_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  _qd_include_dirs(dirs)
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${dirs})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

# qd_test(NAME SOURCES ... DEPS ...): a GoogleTest executable registered with ctest.
function(qd_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  _qd_include_dirs(dirs)
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${dirs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# qd_module(NAME DEPS ...): the module in the current directory. Every .cpp is
# part of library qd_NAME and all its *_test.cpp together make one test program
# NAME_tests linked against it (one link per module instead of one per file),
# so adding a file needs no edit here.
function(qd_module name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  qd_library(qd_${name} SOURCES ${srcs} DEPS ${A_DEPS})
  if(tests)
    qd_test(${name}_tests SOURCES ${tests} DEPS qd_${name})
  endif()
endfunction()
