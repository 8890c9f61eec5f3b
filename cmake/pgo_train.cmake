# Runs the instrumented engine on the training workload, where it writes the profile that the
# final build reads (cmake -P, called by the build; see cmake/optimise.cmake):
#   -DTRAINER=program -DPGO_DIR=dir -DPROFILE_DIR=dir -DPROFILES=file -DSTAMP=file
# The workload is what the engine spends its time on: the fixed B* search of "quorvane bench"
# (the probes, the tree, the copies between them) and perft counts (the generators, make and
# unmake). Every run starts from no profile at all, so counts never pile up from earlier builds.
file(REMOVE_RECURSE ${PROFILE_DIR} ${PGO_DIR}/work)
file(MAKE_DIRECTORY ${PGO_DIR}/work)

function(train what)
  execute_process(COMMAND ${TRAINER} ${ARGN} WORKING_DIRECTORY ${PGO_DIR}/work
                  OUTPUT_FILE ${PGO_DIR}/work/${what}.out ERROR_FILE ${PGO_DIR}/work/${what}.err
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "profile training: ${what} failed (${status}); see ${PGO_DIR}/work/${what}.out")
  endif()
endfunction()

train(bench bench)
file(WRITE ${PGO_DIR}/work/perft.in
     "position startpos\n"
     "debug perft 5\n"
     "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\n"
     "debug perft 4\n")
# The session ends at the end of its input: "quit" leaves at once (_Exit), without the exit
# handlers that write the profile.
train(perft INPUT_FILE ${PGO_DIR}/work/perft.in)

# Every object of the final build needs its profile; one is missing when the training did not
# end normally. Stop then rather than build without it.
file(STRINGS ${PROFILES} profiles)
foreach(profile ${profiles})
  if(NOT EXISTS ${PROFILE_DIR}/${profile})
    file(GLOB written RELATIVE ${PROFILE_DIR} ${PROFILE_DIR}/*.gcda)
    list(LENGTH written count)
    if(count GREATER 0)
      list(GET written 0 example)
      set(hint " (${count} profiles were written under other names, such as ${example}: the prefix of "
               "the instrumented engine in cmake/optimise.cmake does not match where the compiler runs)")
    endif()
    message(FATAL_ERROR "profile training: ${PROFILE_DIR}/${profile} was not written${hint}")
  endif()
endforeach()
# Each run that ended normally added itself to every profile's count of runs (a little-endian
# word after the summary's tag, in the file layout of GCC 12); a run that left through _Exit
# wrote nothing, and its part of the workload would be missing without a word.
list(GET profiles 0 first)
file(READ ${PROFILE_DIR}/${first} summary OFFSET 16 LIMIT 12 HEX)
if(summary MATCHES "^000000a1........(..)000000$")
  if(NOT CMAKE_MATCH_1 STREQUAL "02")
    message(FATAL_ERROR "profile training: ${PROFILE_DIR}/${first} counts 0x${CMAKE_MATCH_1} runs, not 2")
  endif()
endif()
file(TOUCH ${STAMP})
