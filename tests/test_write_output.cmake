# test_write_output.cmake: cmake/WriteOutput.cmake keeps a program's output,
# and for a program that fails it fails, leaving neither the file nor its
# temporary. Run by CTest as cmake -P, in a folder of its own under WORK.
set(out "${WORK}/write-output/out.txt")
file(REMOVE_RECURSE "${WORK}/write-output")
file(MAKE_DIRECTORY "${WORK}/write-output")
set(wrong 0)
foreach(case IN ITEMS --version --no-such-option)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DPROGRAM=${CMAKE_COMMAND} -DARGUMENT=${case} -DOUT=${out}
                          -P "${CMAKE_CURRENT_LIST_DIR}/../cmake/WriteOutput.cmake"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND "${CMAKE_COMMAND}" ${case} RESULT_VARIABLE own OUTPUT_VARIABLE said ERROR_QUIET)
  if(own EQUAL 0)
    file(READ "${out}" kept)
    if(NOT status EQUAL 0 OR NOT kept STREQUAL said)
      message(SEND_ERROR "cmake ${case}: status ${status}, kept \"${kept}\", expected \"${said}\"")
      math(EXPR wrong "${wrong} + 1")
    endif()
  elseif(status EQUAL 0 OR EXISTS "${out}" OR EXISTS "${out}.partial")
    message(SEND_ERROR "cmake ${case} failed with ${own}, and the write's status is ${status}, a file left")
    math(EXPR wrong "${wrong} + 1")
  endif()
  file(REMOVE "${out}")
endforeach()
if(wrong GREATER 0)
  message(FATAL_ERROR "${wrong} case(s) wrong")
endif()
