# Runs the stand-in model generator into OUTPUT and fails unless every model
# file and golden output there equals the committed one in EXPECTED, byte for
# byte, and nothing is missing on either side.
file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "generator failed: ${result}")
endif()
file(GLOB_RECURSE generated RELATIVE ${OUTPUT} ${OUTPUT}/*.nam ${OUTPUT}/golden/*.f32)
file(GLOB_RECURSE committed RELATIVE ${EXPECTED} ${EXPECTED}/*.nam ${EXPECTED}/golden/*.f32)
list(SORT generated)
list(SORT committed)
if(NOT generated STREQUAL committed)
    message(FATAL_ERROR "generated files (${generated}) differ from the committed ones (${committed})")
endif()
foreach(name IN LISTS generated)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT}/${name} ${EXPECTED}/${name}
                    RESULT_VARIABLE same)
    if(NOT same EQUAL 0)
        message(FATAL_ERROR "${name} differs from the committed file: regenerate resources/models")
    endif()
endforeach()
