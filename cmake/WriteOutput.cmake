# WriteOutput.cmake: runs PROGRAM, with ARGUMENT when one is given, and writes
# its standard output to OUT, under a temporary name first, so that a failed
# run leaves no half-written file. Run with cmake -P by the build: the facts
# (prvocisla-facts) and the verifier's rules (prvocisla-verify --help).
set(arguments "")
if(DEFINED ARGUMENT)
  set(arguments "${ARGUMENT}")
endif()
execute_process(COMMAND "${PROGRAM}" ${arguments} OUTPUT_FILE "${OUT}.partial" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}.partial")
  message(FATAL_ERROR "${PROGRAM} failed: ${status}")
endif()
file(RENAME "${OUT}.partial" "${OUT}")
