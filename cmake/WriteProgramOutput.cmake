# cmake -DPROGRAM=... -DARGUMENTS=a;b -DOUTPUT=file -P WriteProgramOutput.cmake
# Writes what a program prints to a file, and fails the build if the program fails.
execute_process(COMMAND "${PROGRAM}" ${ARGUMENTS} OUTPUT_FILE "${OUTPUT}.part" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE "${OUTPUT}.part")
    message(FATAL_ERROR "${PROGRAM} ${ARGUMENTS} failed: ${status}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
