# tiecheck_library(<folder> [DEPENDS <folder>...])
# Builds src/<folder>/*.cpp into the static library tiecheck_<folder>.
# Headers are included from the src/ root: #include "<folder>/<file>.h".
# The folders named after DEPENDS are the only ones (with what they build on
# in turn) whose headers the folder may include; tests/layering checks it.
function(tiecheck_library folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # Program entries (main.cpp, <program>_main.cpp) are not library code.
  list(FILTER sources EXCLUDE REGEX ".*/([a-z]+_)?main\\.cpp$")
  set(target tiecheck_${folder})
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/src)
  foreach(dep IN LISTS ARG_DEPENDS)
    target_link_libraries(${target} ${scope} tiecheck_${dep})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TIECHECK_LIBRARIES ${target})
  set_property(GLOBAL APPEND PROPERTY TIECHECK_LIBRARY_FOLDERS ${folder})
  set_property(GLOBAL PROPERTY TIECHECK_DEPENDS_${folder} ${ARG_DEPENDS})
endfunction()

# tiecheck_write_layers(<file>)
# Writes, for every library folder, the folders it builds on directly or
# through others (`set(builds_on_<folder> ...)`), for the include check.
# Ends the configuration with an error when the folders depend on each other
# in a circle: a static library cycle links only by repeating libraries.
function(tiecheck_write_layers file)
  get_property(folders GLOBAL PROPERTY TIECHECK_LIBRARY_FOLDERS)
  set(text "set(library_folders ${folders})\n")
  foreach(folder IN LISTS folders)
    get_property(pending GLOBAL PROPERTY TIECHECK_DEPENDS_${folder})
    set(reached "")
    while(pending)
      list(POP_FRONT pending dep)
      if(dep STREQUAL folder)
        message(FATAL_ERROR "src/${folder} builds on itself through its DEPENDS: the folders form a cycle")
      endif()
      if(NOT dep IN_LIST reached)
        list(APPEND reached ${dep})
        get_property(more GLOBAL PROPERTY TIECHECK_DEPENDS_${dep})
        list(APPEND pending ${more})
      endif()
    endwhile()
    string(APPEND text "set(builds_on_${folder} ${reached})\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()
