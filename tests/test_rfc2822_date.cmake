# test_rfc2822_date.cmake: prvocisla_rfc2822_date against date(1) over a table
# of dates: each month's first day, the leap days and the days around them,
# January to March of leap and common years, the centuries that are leap
# years and those that are not. Run by CTest as cmake -P.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/Rfc2822Date.cmake)

set(dates 2026-12-15 2026-12-31 2027-01-01 2000-02-28 2000-02-29 2000-03-01 1900-02-28 1900-03-01
          2100-02-28 2100-03-01 2024-01-01 2024-01-31 2024-02-29 2024-03-01 2024-03-31 2025-01-01 2025-02-28
          2025-03-01 2028-02-29 2400-02-29)
foreach(month 01 02 03 04 05 06 07 08 09 10 11 12)
  list(APPEND dates 2024-${month}-01 2026-${month}-15)
endforeach()
set(wrong 0)
foreach(date IN LISTS dates)
  prvocisla_rfc2822_date(${date} made)
  execute_process(COMMAND date -u -R -d "${date} 12:00" OUTPUT_VARIABLE expected
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "date(1) cannot write ${date}: the test needs GNU date")
  endif()
  if(NOT made STREQUAL expected)
    message(SEND_ERROR "${date}: \"${made}\", date(1) says \"${expected}\"")
    math(EXPR wrong "${wrong} + 1")
  endif()
endforeach()
list(LENGTH dates count)
if(wrong GREATER 0)
  message(FATAL_ERROR "${wrong} of ${count} dates are wrong")
endif()
message(STATUS "${count} dates agree with date(1)")
