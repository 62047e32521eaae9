# krelo_warnings(<target>...): the project's warning set, given to each target
# that compiles code of ours. Per target rather than for the whole directory
# tree, so that nothing of ours is built without them and nothing foreign
# (imported targets, fetched code) is built with them. No warning is switched
# off here: a warning that fires is fixed where it fires.
include_guard(GLOBAL)

function(krelo_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    set_target_properties(${target} PROPERTIES KRELO_WARNINGS ON)
  endforeach()
endfunction()

# krelo_check_warnings(): called once at the end of the top-level
# CMakeLists.txt; stops the configuration when a target that compiles code of
# ours was declared without krelo_warnings().
function(krelo_check_warnings)
  set(_pending "${PROJECT_SOURCE_DIR}")
  set(_missing "")
  while(_pending)
    list(POP_FRONT _pending _dir)
    get_property(_subdirs DIRECTORY "${_dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND _pending ${_subdirs})
    get_property(_targets DIRECTORY "${_dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target IN LISTS _targets)
      get_target_property(_type ${_target} TYPE)
      if(_type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        get_target_property(_has ${_target} KRELO_WARNINGS)
        if(NOT _has)
          list(APPEND _missing ${_target})
        endif()
      endif()
    endforeach()
  endwhile()
  if(_missing)
    list(JOIN _missing ", " _names)
    message(FATAL_ERROR "no krelo_warnings() for: ${_names} (call krelo_warnings(<target>) after declaring it)")
  endif()
endfunction()
