# Writes IN compressed with gzip (best compression, no name or time stamp, so the
# same file packs to the same bytes) to OUT, beside OUT's name first and then renamed
# over it, so that a failed run leaves no half-written file behind.
# Usage: cmake -DIN=FILE -DOUT=FILE.gz -P gzip_file.cmake
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${GZIP} -9 -n -c ${IN} OUTPUT_FILE ${OUT}.part RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE ${OUT}.part)
    message(FATAL_ERROR "gzip could not pack ${IN} (${result})")
endif()
file(RENAME ${OUT}.part ${OUT})
