# test_search_limit.cmake: the lowered search limits a build accepts and
# refuses, over a table. Run by CTest as cmake -P.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/SearchLimit.cmake)

# limit:verdict, "sound" or the refusal's first words.
set(rows
  4:sound 5:sound 3000017:sound 1000000000:sound 999999999999999:sound 8999999999999999:sound
  9007199254740991:sound 9007199254740992:sound
  9007199254740993:at_most 9007199254740999:at_most 9100000000000000:at_most 10000000000000000:at_most
  99999999999999999999999:at_most
  3:at_least 0:at_least 1:at_least 04:at_least -5:at_least 1e9:at_least abc:at_least)
set(wrong 0)
foreach(row IN LISTS rows)
  string(REPLACE ":" ";" fields "${row}")
  list(GET fields 0 limit)
  list(GET fields 1 verdict)
  prvocisla_search_limit_problem("${limit}" problem)
  if(verdict STREQUAL "sound")
    set(right "")
  elseif(verdict STREQUAL "at_most")
    set(right "must be at most 9007199254740992")
  else()
    set(right "must be a whole number of at least 4")
  endif()
  if((right STREQUAL "" AND NOT problem STREQUAL "") OR (NOT right STREQUAL "" AND NOT problem MATCHES "${right}"))
    message(SEND_ERROR "${limit}: expected ${verdict}, got \"${problem}\"")
    math(EXPR wrong "${wrong} + 1")
  endif()
endforeach()
list(LENGTH rows count)
if(wrong GREATER 0)
  message(FATAL_ERROR "${wrong} of ${count} limits judged wrong")
endif()
message(STATUS "${count} limits judged right")
