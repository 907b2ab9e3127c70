# Runs a fuzz target over its corpus with an empty home folder of its own and
# fails when the run leaves anything in it: every fuzz target writes only
# into temporary folders.
#   cmake -DTARGET=<program> -DCORPUS=<folder> -DHOME_DIR=<folder> -P RunInEmptyHome.cmake
file(REMOVE_RECURSE "${HOME_DIR}")
file(MAKE_DIRECTORY "${HOME_DIR}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=ZORV_USER_DEFAULTS_DIR --unset=XDG_CONFIG_HOME
            --unset=XDG_DATA_HOME --unset=XDG_CACHE_HOME --unset=XDG_STATE_HOME "HOME=${HOME_DIR}"
            "${TARGET}" "${CORPUS}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TARGET}: ${result}")
endif()
file(GLOB_RECURSE written LIST_DIRECTORIES true "${HOME_DIR}/*")
if(written)
    message(FATAL_ERROR "${TARGET} wrote into the home folder: ${written}")
endif()
