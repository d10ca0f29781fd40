# One run of symconv for symconv_add_records(... WARNINGS_AS_ERRORS):
#   cmake -DSYMCONV=<program> -DLISTING=<listing> -DOUTPUT=<output> -P this file
# What the program says is passed on; a run that fails, or that warns, fails
# this step, and a warning removes the output first, so that the next build
# runs the conversion again.
execute_process(COMMAND "${SYMCONV}" "${LISTING}" "${OUTPUT}"
                RESULT_VARIABLE _status OUTPUT_VARIABLE _said ERROR_VARIABLE _reports)
if(NOT _said STREQUAL "")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo_append "${_said}")
endif()
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "${_reports}symconv failed (status ${_status})")
endif()
if(_reports MATCHES "(^|\n)symconv: warning:")
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${_reports}symconv warned, and the build takes a warning for an error: "
                      "${OUTPUT} is removed")
endif()
if(NOT _reports STREQUAL "")
  message(NOTICE "${_reports}")
endif()
