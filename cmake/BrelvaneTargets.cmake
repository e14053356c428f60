# One library per subsystem folder: <dir>/*.cpp is the logic library "<dir>",
# <dir>/ui/*.cpp the widget library "<dir>_ui". New files are picked up without
# editing any CMakeLists.txt.

function(brl_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/${name})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  file(GLOB ui_srcs CONFIGURE_DEPENDS ${dir}/ui/*.cpp ${dir}/ui/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  set(has_cpp FALSE)
  foreach(s ${srcs})
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()

  # The widget layer of the subsystem sees the widget layers below it.
  set(ui_deps)
  foreach(d ${ARG_DEPS})
    if(TARGET ${d}_ui)
      list(APPEND ui_deps ${d}_ui)
    endif()
  endforeach()
  if(ui_srcs)
    add_library(${name}_ui STATIC ${ui_srcs})
    target_link_libraries(${name}_ui PUBLIC ${name} ${ui_deps}
      Qt6::Widgets Qt6::PrintSupport Qt6::Network)
  else()
    add_library(${name}_ui INTERFACE)
    target_link_libraries(${name}_ui INTERFACE ${name} ${ui_deps}
      Qt6::Widgets Qt6::PrintSupport Qt6::Network)
  endif()
endfunction()

# The tests that take minutes on a loaded machine: the program started twice on a display of
# its own (a start alone took 43 s at a load of 50 on 8 cores), a 100 MB signed mail, the large
# mails read at two sizes, the table of bad lists (252 s at that load), the timed sends killed
# in their preparation or send (245 s), the server going away at each step of sixteen sends
# (past 300 s), a send of a damaged list (285 s), a start whose web engine is held stopped for
# 90 s, the walks through every window on a display of their own (258 s at a load of 43), the
# program and its window started twice each on a display of their own while the engine breaks
# (27 s quiet, 272 s at load).
# Each of their waits has its own bound, and a walk that falls silent is ended as hung, so
# ctest's limit only has to outlast them all; it catches a test that hangs, and 300 s is a busy
# machine's minute of work.
set(brl_long_tests_app_ui "ReservedSendKill*:*/ReservedSendKill.*:StartFilesTest.*:*/StartFiles.*:EndNoticeStartTest.*:*/EndNoticeKinds.*:MainWindowSendTest.EveryWholeRowOfADamagedListIsMailedOnce:ProgramStartTest.AWebEngineStoppedForMinutesIsWaitedForAndTheProgramComesUp:Screens/WholeOnScreenXTest.*:Screens/WithoutTheKeeperXTest.*:Screens/HelpBesideEveryWindowXTest.*:Displays/EngineFailureXTest.*")
set(brl_long_tests_addrlist "CsvLoaderTest.ABadListLosesNoWholeRow")
set(brl_long_tests_send "ReservedSendTest.KilledDuringPreparationOrSendMailsEveryoneOnce:SigpipeTest.TheServerGoingAwayNeverEndsTheProcess")
set(brl_long_tests_mail "MailCorpus.LargeGeneratedMailsTakeTimeInProportion:SmimeVerifyTest.AHundredMegabyteSignedMailIsChecked")

# Adds the tests of `target` to ctest, those `long_tests` names with the longer limit. Each
# executable lists its tests when ctest starts; on a busy machine a large one (and any under
# AddressSanitizer) takes longer than CMake's 5 s to do so, so that limit only catches a hang.
# A build with AddressSanitizer runs some three times slower, and so has three times as long
# (as have the tests' own bounds, tests/support/event_wait.h).
function(brl_discover_tests target long_tests)
  set(factor 1)
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[a-z,]*address")
    set(factor 3)
  endif()
  math(EXPR short "300 * ${factor}")
  math(EXPR long "1800 * ${factor}")
  if(long_tests)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "-${long_tests}"
      PROPERTIES TIMEOUT ${short})
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "${long_tests}"
      PROPERTIES TIMEOUT ${long})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT ${short})
  endif()
endfunction()

# tests/<dir>/*.cpp -> test_<dir>; tests/<dir>/ui/*.cpp -> test_<dir>_ui.
function(brl_add_tests name)
  set(dir ${CMAKE_SOURCE_DIR}/tests/${name})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB ui_srcs CONFIGURE_DEPENDS ${dir}/ui/*.cpp)
  if(srcs)
    add_executable(test_${name} ${srcs})
    target_link_libraries(test_${name} PRIVATE ${name} brl_testsupport GTest::gtest GTest::gmock)
    brl_discover_tests(test_${name} "${brl_long_tests_${name}}")
  endif()
  if(ui_srcs)
    add_executable(test_${name}_ui ${ui_srcs})
    # Object libraries pass their objects only to the target that names them.
    target_link_libraries(test_${name}_ui PRIVATE ${name}_ui brl_testsupport_ui brl_testsupport GTest::gtest GTest::gmock)
    # The web views' module, beside the tests.
    add_dependencies(test_${name}_ui brelvane_web)
    brl_discover_tests(test_${name}_ui "${brl_long_tests_${name}_ui}")
  endif()
endfunction()
