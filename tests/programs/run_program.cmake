# Runs one program of tests/programs with `veskc run` and compares what it
# printed with the expected files beside it:
#   expected.txt         standard output, exactly
#   expected-error.txt   standard error, exactly, with @DIR@ for the program's folder and @MODULES@ for the
#                        project's modules/ (optional)
#   status               the exit status (optional; 0 when absent)
#   long                 (empty) the program runs for seconds: the sanitizer run skips it
#   environment          NAME=VALUE lines set for the run (optional)
#   pending              the program waits for operations not bound yet: not run (optional)
# Invoked as: cmake -DVESKC=... -DPROGRAM=<folder> -DENTRY=<package.function> -P run_program.cmake, or with
# -DCOMMAND=<executable> for an executable that carries the program.
if(NOT COMMAND)
  set(COMMAND ${VESKC} run ${PROGRAM} --main ${ENTRY})
endif()
if(EXISTS ${PROGRAM}/environment)
  file(STRINGS ${PROGRAM}/environment variables)
  set(COMMAND ${CMAKE_COMMAND} -E env ${variables} ${COMMAND})
endif()
# Standard input is empty, whatever the test runner was started with.
execute_process(
  COMMAND ${COMMAND}
  INPUT_FILE /dev/null
  OUTPUT_VARIABLE output
  ERROR_VARIABLE error
  RESULT_VARIABLE status)
set(expected_status 0)
if(EXISTS ${PROGRAM}/status)
  file(READ ${PROGRAM}/status expected_status)
  string(STRIP "${expected_status}" expected_status)
endif()
file(READ ${PROGRAM}/expected.txt expected_output)
set(failed FALSE)
if(NOT output STREQUAL expected_output)
  message(SEND_ERROR "standard output differs.\n--- expected\n${expected_output}\n--- actual\n${output}")
  set(failed TRUE)
endif()
if(EXISTS ${PROGRAM}/expected-error.txt)
  file(READ ${PROGRAM}/expected-error.txt expected_error)
  string(REPLACE "@DIR@" "${PROGRAM}" expected_error "${expected_error}")
  get_filename_component(modules "${CMAKE_CURRENT_LIST_DIR}/../../modules" ABSOLUTE)
  string(REPLACE "@MODULES@" "${modules}" expected_error "${expected_error}")
  if(NOT error STREQUAL expected_error)
    message(SEND_ERROR "standard error differs.\n--- expected\n${expected_error}\n--- actual\n${error}")
    set(failed TRUE)
  endif()
elseif(NOT failed AND NOT error STREQUAL "" AND status EQUAL 0)
  message(SEND_ERROR "unexpected standard error:\n${error}")
endif()
if(NOT status STREQUAL expected_status)
  message(SEND_ERROR "exit status ${status}, expected ${expected_status}\n${error}")
endif()
