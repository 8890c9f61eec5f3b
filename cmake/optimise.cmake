# How the optimised builds are made faster without changing what they compute. Included by the
# top CMakeLists.txt before the targets; quorvane_optimise() is called after them.
#
# Link-time optimisation: in a Release build (the release, bench and i386 presets) every module
# is compiled to the compiler's intermediate form and optimised as one program at the link, so
# the search can inline across the module libraries. The debug, sanitizer and fuzz builds keep
# their usual objects.
option(QUORVANE_LTO "Link-time optimisation of Release builds" ON)

# Profile-guided optimisation (GCC, Release builds): the build first makes an instrumented engine
# (quorvane_pgo_train, in pgo/ of the build directory), runs it on a short fixed workload
# (cmake/pgo_train.cmake: "quorvane bench" and a few perft counts) and then compiles the
# engine's modules with the profile it wrote: hot paths laid out straight, branches arranged by
# how they went. A change to any source rebuilds the instrumented engine, runs the training
# again and recompiles the modules with the new profile; a profile that does not match its source
# stops the build (GCC's coverage-mismatch error), it is never used silently.
option(QUORVANE_PGO "Profile-guided optimisation of Release builds with GCC" ON)

# Release programs at fixed addresses (not position independent), on request: the engine's tables
# (attacks, magic lines, piece-square values) are then read at absolute addresses, without first
# forming the table's address from the instruction pointer (on i386 without tying up a register
# for it), about 3% fewer instructions. It is off by default because the program's own code and
# data would then always load at the same address: the shipped engine keeps the system's usual
# address randomisation.
option(QUORVANE_NO_PIE "Release programs at fixed addresses (not position independent)" OFF)
if(QUORVANE_NO_PIE AND CMAKE_BUILD_TYPE STREQUAL "Release")
  add_compile_options(-fno-pie)
  add_link_options(-no-pie)
endif()

# A newer instruction set, on request: QUORVANE_MARCH=x86-64-v2 (popcnt, SSE4.2) or x86-64-v3
# (also AVX2, BMI1/2, LZCNT) compiles every target for processors that have it. Off by default:
# the shipped program runs on every x86-64 processor (and the i386 build on every i686). Such a
# program stops with an illegal instruction on a processor without the set.
set(QUORVANE_MARCH "" CACHE STRING "Instruction set level of the build (-march), e.g. x86-64-v3; empty for the compiler's default")
if(QUORVANE_MARCH)
  add_compile_options(-march=${QUORVANE_MARCH})
endif()

if(QUORVANE_LTO AND CMAKE_BUILD_TYPE STREQUAL "Release")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT QUORVANE_LTO_SUPPORTED OUTPUT reason LANGUAGES CXX)
  if(QUORVANE_LTO_SUPPORTED)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
    # At the link the whole program is one unit, and GCC's bound on how much inlining may grow
    # a unit (40%) then stops before make, unmake and the attack test are inlined into the
    # search, as each module's own compile does: "quorvane bench" ran 9% more instructions than
    # without link-time optimisation. The bound is read when the modules are compiled.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      set(QUORVANE_ENGINE_OPTIONS --param=inline-unit-growth=200)
    endif()
  else()
    message(STATUS "Link-time optimisation is not available with this toolchain: ${reason}")
  endif()
endif()

# Arguments: the engine's libraries and the program, all of whose sources lie in src/.
function(quorvane_optimise)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE ${QUORVANE_ENGINE_OPTIONS})
  endforeach()
  if(NOT QUORVANE_PGO OR NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(STATUS "Profile-guided optimisation: GCC only; this ${CMAKE_CXX_COMPILER_ID} build goes without")
    return()
  endif()
  if(CMAKE_CROSSCOMPILING)
    message(STATUS "Profile-guided optimisation: off, the build cannot run what it makes")
    return()
  endif()

  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    message(STATUS "Profile-guided optimisation: off with the multi-configuration generator "
                   "${CMAKE_GENERATOR} (its objects lie in a directory per configuration); "
                   "use Ninja or Unix Makefiles for it")
    return()
  endif()

  # A profile's file name is the compiler's working directory below the prefix, then the object's
  # name (-dumpbase below), with "#" for "/"; the compiler sees the working directory with its
  # links resolved, so the prefixes are real paths too. The final compile of every module runs in
  # the top of the build directory with either generator. The instrumented engine's compiles run
  # there as well with Ninja, but in its own directory (pgo/train) with the Makefiles generators:
  # that directory is then its prefix, so that both name the same file.
  file(REAL_PATH "${CMAKE_BINARY_DIR}" build_dir)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(train_prefix ${build_dir})
  elseif(CMAKE_GENERATOR MATCHES "Makefiles")
    set(train_prefix ${build_dir}/pgo/train)
  else()
    message(STATUS "Profile-guided optimisation: off, the ${CMAKE_GENERATOR} generator is not known "
                   "to it (it needs to know where the compiler runs); use Ninja or Unix Makefiles for it")
    return()
  endif()
  set(pgo_dir ${CMAKE_BINARY_DIR}/pgo)
  set(profile_dir ${pgo_dir}/profile)
  set(stamp ${pgo_dir}/profile.stamp)

  # The instrumented engine compiles every source under the name of its final object
  # ("-dumpbase CMakeFiles/quorvane_board.dir/src/board/fen.cpp"), so the profile it writes is
  # the file the final compile looks for, and the ids of file-local functions match.
  set(sources "")
  set(dumpbases "")
  set(profiles "")
  foreach(target ${ARGN})
    get_target_property(target_sources ${target} SOURCES)
    foreach(source ${target_sources})
      get_filename_component(source "${source}" ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
      list(APPEND sources ${source})
      list(APPEND dumpbases CMakeFiles/${target}.dir/${relative})
      string(REPLACE "/" "#" profile "CMakeFiles/${target}.dir/${relative}.gcda")
      string(APPEND profiles "${profile}\n")
    endforeach()
    # Functions that the training never ran have no counts: GCC notes each of them
    # (-Wmissing-profile); that every object has its profile is checked by the training.
    target_compile_options(${target} PRIVATE -fprofile-use=${profile_dir} -fprofile-prefix-path=${build_dir}
                                             -Wno-missing-profile)
    # Ninja follows the file dependency below by itself; an order dependency on the training
    # would also hold back the tests' objects, which do not need the profile.
    if(NOT CMAKE_GENERATOR MATCHES "Ninja")
      add_dependencies(${target} quorvane_pgo_profile)
    endif()
  endforeach()
  file(WRITE ${pgo_dir}/profiles.txt "${profiles}")

  # The instrumented engine, in a directory of its own so that the source properties of the
  # two builds (per directory) stay apart.
  set(QUORVANE_PGO_SOURCES ${sources})
  set(QUORVANE_PGO_DUMPBASES ${dumpbases})
  set(QUORVANE_PGO_PROFILE_DIR ${profile_dir})
  set(QUORVANE_PGO_PREFIX ${train_prefix})
  add_subdirectory(${CMAKE_SOURCE_DIR}/cmake/pgo ${pgo_dir}/train)

  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DTRAINER=$<TARGET_FILE:quorvane_pgo_train> -DPGO_DIR=${pgo_dir}
            -DPROFILE_DIR=${profile_dir} -DPROFILES=${pgo_dir}/profiles.txt -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/pgo_train.cmake
    DEPENDS quorvane_pgo_train ${CMAKE_SOURCE_DIR}/cmake/pgo_train.cmake
    COMMENT "Training the instrumented engine for profile-guided optimisation"
    VERBATIM)
  add_custom_target(quorvane_pgo_profile DEPENDS ${stamp})
  # A new profile recompiles every object that uses it.
  set_source_files_properties(${sources} PROPERTIES OBJECT_DEPENDS ${stamp})
  message(STATUS "Profile-guided optimisation: on (QUORVANE_PGO=OFF builds without)")
endfunction()
