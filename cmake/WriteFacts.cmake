# WriteFacts.cmake: runs prvocisla-facts (FACTS_PROGRAM) and writes its JSON to
# FACTS_FILE, under a temporary name first, so that a failed run leaves no
# half-written facts. Run with cmake -P by the build.
execute_process(COMMAND "${FACTS_PROGRAM}" OUTPUT_FILE "${FACTS_FILE}.partial" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${FACTS_FILE}.partial")
  message(FATAL_ERROR "${FACTS_PROGRAM} failed: ${status}")
endif()
file(RENAME "${FACTS_FILE}.partial" "${FACTS_FILE}")
