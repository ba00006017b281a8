# SearchLimit.cmake: which lowered search limits the program can be built with.
#
# A limit below 4 leaves no odd candidate to search. A candidate's square root
# is taken in double, which holds every whole number exactly only up to 2^53:
# above it the square of a prime can round below itself, its root below the
# prime, and it would be written as a prime.
set(PRVOCISLA_LARGEST_EXACT_LIMIT 9007199254740992)

# Sets out_var to why `limit` is refused, or to "" when it is sound. Compared
# as digits, which CMake's numbers would round.
function(prvocisla_search_limit_problem limit out_var)
  set(problem "")
  string(LENGTH "${limit}" digits)
  string(LENGTH "${PRVOCISLA_LARGEST_EXACT_LIMIT}" largest_digits)
  if(NOT limit MATCHES "^[1-9][0-9]*$" OR (digits LESS 2 AND limit LESS 4))
    set(problem "PRVOCISLA_SEARCH_LIMIT must be a whole number of at least 4")
  elseif(digits GREATER largest_digits OR
         (digits EQUAL largest_digits AND limit STRGREATER PRVOCISLA_LARGEST_EXACT_LIMIT))
    set(problem "PRVOCISLA_SEARCH_LIMIT must be at most ${PRVOCISLA_LARGEST_EXACT_LIMIT} (2^53): above it the \
square root of a candidate, taken in double, can fall below the true root, and the square of a prime would be \
written as a prime")
  endif()
  set(${out_var} "${problem}" PARENT_SCOPE)
endfunction()
