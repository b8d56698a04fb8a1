# The packages of the tests and benchmarks (make test installs them). By
# default each part that needs one is built when it is found and left out
# otherwise, so that the deliverables build with the compiler alone. With
# ARMKIN_REQUIRE_TEST_PACKAGES (the ci, asan, tsan and windows presets) a
# missing one stops the configure instead: those builds never skip a test
# quietly. The finds below set the variables the parts test.
include_guard(GLOBAL)

if(NOT ARMKIN_REQUIRE_TEST_PACKAGES)
  return()
endif()
set(hint "(sh tools/install-deps test installs it)")

find_program(ARMKIN_PYTHON3 python3 NO_CMAKE_FIND_ROOT_PATH)
find_package(Python3 COMPONENTS Interpreter)
find_program(ARMKIN_ZIP zip NO_CMAKE_FIND_ROOT_PATH)
if(NOT ARMKIN_PYTHON3 OR NOT Python3_Interpreter_FOUND OR NOT ARMKIN_ZIP)
  message(FATAL_ERROR "python3 or zip not found ${hint}")
endif()

if(CMAKE_CROSSCOMPILING)
  # GoogleTest's sources, built with the cross compiler, and Wine, which runs
  # the tests (tools/windows/wine-run).
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources (/usr/src/googletest) not found ${hint}")
  endif()
  if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine-run" AND NOT DEFINED ENV{ARMKIN_WINE}
     AND NOT EXISTS /usr/lib/wine/wine64)
    message(FATAL_ERROR "Wine (/usr/lib/wine/wine64) not found ${hint}")
  endif()
  return()
endif()

find_package(GTest REQUIRED)
if(ARMKIN_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
# Octave: the Octave edition's MEX files, tests and benchmark.
find_program(ARMKIN_MKOCTFILE mkoctfile REQUIRED)
find_program(ARMKIN_OCTAVE_CLI octave-cli REQUIRED)
# KDL: ArmkinKdl.cmake fails by itself when it is missing.
