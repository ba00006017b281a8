# RaceChecker.cmake: ThreadSanitizer for every target, and the environment that
# loads LLVM's OpenMP race checker (libarcher) into the tests' processes.
# libgomp tells ThreadSanitizer nothing of its barriers and locks; libomp does,
# through the race checker, so this build needs Clang with libomp.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT OpenMP_omp_LIBRARY)
  message(FATAL_ERROR "PRVOCISLA_TSAN needs Clang with libomp (Debian packages clang and "
    "libomp-dev): configure with CC=clang CXX=clang++")
endif()

# The race checker is installed beside the libomp that the build links.
get_filename_component(prvocisla_omp_dir "${OpenMP_omp_LIBRARY}" DIRECTORY)
find_library(PRVOCISLA_ARCHER_LIBRARY NAMES archer HINTS "${prvocisla_omp_dir}" NO_DEFAULT_PATH)
if(NOT PRVOCISLA_ARCHER_LIBRARY)
  message(FATAL_ERROR "libarcher.so not found beside ${OpenMP_omp_LIBRARY} (Debian package libomp-dev)")
endif()
message(STATUS "OpenMP race checker: ${PRVOCISLA_ARCHER_LIBRARY}")

target_compile_options(prvocisla_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
target_link_options(prvocisla_options INTERFACE -fsanitize=thread)

# Only libomp's own modules are left uninstrumented; any report ends the process
# with status 66, which fails the test that ran it.
set(PRVOCISLA_RACE_CHECK_ENVIRONMENT
  "OMP_TOOL_LIBRARIES=${PRVOCISLA_ARCHER_LIBRARY}"
  "TSAN_OPTIONS=ignore_noninstrumented_modules=1 halt_on_error=1 exitcode=66")
