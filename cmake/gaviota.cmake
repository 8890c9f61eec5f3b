# The Gaviota tablebase probing library (Debian's libgaviotatb-dev), linked into the tb module
# when the build's target can link it: the x86-64 builds find it; a target without its build of
# the library (the i386 preset: Debian ships it for the machine's own architecture only) builds
# the engine without tablebases, and says so here. QUORVANE_GAVIOTA is set for the module, its
# users and the profile-training engine when the library is in.
include(CheckCXXSourceCompiles)
find_path(GAVIOTA_INCLUDE_DIR gtb-probe.h)
find_library(GAVIOTA_LIBRARY gaviotatb)
set(QUORVANE_GAVIOTA OFF)
if(GAVIOTA_INCLUDE_DIR AND GAVIOTA_LIBRARY)
  set(CMAKE_REQUIRED_INCLUDES ${GAVIOTA_INCLUDE_DIR})
  set(CMAKE_REQUIRED_LIBRARIES ${GAVIOTA_LIBRARY})
  check_cxx_source_compiles("#include <gtb-probe.h>\nint main() { return tb_is_initialized(); }"
                            QUORVANE_GAVIOTA_LINKS)
  unset(CMAKE_REQUIRED_INCLUDES)
  unset(CMAKE_REQUIRED_LIBRARIES)
  if(QUORVANE_GAVIOTA_LINKS)
    set(QUORVANE_GAVIOTA ON)
  endif()
endif()
if(QUORVANE_GAVIOTA)
  target_compile_definitions(quorvane_tb PUBLIC QUORVANE_GAVIOTA=1)
  target_include_directories(quorvane_tb PRIVATE ${GAVIOTA_INCLUDE_DIR})
  target_link_libraries(quorvane_tb PUBLIC ${GAVIOTA_LIBRARY})
  message(STATUS "Gaviota tablebases: on (${GAVIOTA_LIBRARY})")
else()
  message(STATUS "Gaviota tablebases: off, no libgaviotatb that this target links (the engine builds without tables)")
endif()
