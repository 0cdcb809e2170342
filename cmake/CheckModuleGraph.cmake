# Checks that the module graph declared in CMakeLists.txt is the graph of the
# includes under src/, edge for edge:
#
#   cmake [-DSOURCE_DIR=<repository>] -P cmake/CheckModuleGraph.cmake
#
# A module is declared by inkdrv_module(<dir> ...) or, for the deliverables
# built by rules of their own, inkdrv_declare_module(<dir> ...), with
#   PARTS <sub-folder>...  sub-folders whose files belong to the module,
#   DEPS <dir>...          the modules whose headers its files include,
#   LINKS <dir>...         modules it links without including them (it calls
#                          them through a header of another module).
# Fails, naming file and edge, on
#   - a file under src/ that belongs to no module,
#   - a quoted include that resolves to no file,
#   - an include across an edge that DEPS does not declare,
#   - a DEPS edge no include uses, or a LINKS edge an include uses,
#   - a DEPS or LINKS edge to a folder that is no module,
#   - a cycle through DEPS and LINKS edges.
# Quoted includes resolve against the including file's folder, then src/,
# then include/ (the public headers, which every module may use).

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(_errors 0)
macro(_graph_error text)
  message("module graph: ${text}")
  math(EXPR _errors "${_errors} + 1")
endmacro()

# --- the declarations --------------------------------------------------------
file(READ "${SOURCE_DIR}/CMakeLists.txt" _cmake)
string(REGEX REPLACE "#[^\n]*" "" _cmake "${_cmake}")
string(REGEX MATCHALL "inkdrv_(declare_)?module[ \t\n]*\\([^)]*\\)" _calls "${_cmake}")

set(_modules "")
foreach(_call IN LISTS _calls)
  string(REGEX REPLACE "^[^(]*\\(([^)]*)\\)$" "\\1" _args "${_call}")
  string(STRIP "${_args}" _args)
  string(REGEX REPLACE "[ \t\n]+" ";" _args "${_args}")
  list(POP_FRONT _args _dir)
  if(NOT _dir MATCHES "^src/")
    continue()  # tools are no part of the checked graph
  endif()
  cmake_parse_arguments(_m "TOOL" "" "PARTS;DEPS;LINKS" ${_args})
  string(MAKE_C_IDENTIFIER "${_dir}" _id)
  if(DEFINED _mod_${_id})
    _graph_error("module ${_dir} is declared twice")
  endif()
  set(_mod_${_id} "${_dir}")
  set(_deps_${_id} "${_m_DEPS}")
  set(_links_${_id} "${_m_LINKS}")
  list(APPEND _modules "${_dir}")
  # The folders whose files belong to this module.
  set(_owner_${_id} "${_dir}")
  foreach(_part IN LISTS _m_PARTS)
    string(MAKE_C_IDENTIFIER "${_dir}/${_part}" _pid)
    set(_owner_${_pid} "${_dir}")
  endforeach()
endforeach()

# Declared edges must lead to modules.
foreach(_dir IN LISTS _modules)
  string(MAKE_C_IDENTIFIER "${_dir}" _id)
  foreach(_kind IN ITEMS deps links)
    foreach(_to IN LISTS _${_kind}_${_id})
      string(MAKE_C_IDENTIFIER "${_to}" _tid)
      if(NOT DEFINED _mod_${_tid})
        _graph_error("${_dir} -> ${_to}: ${_to} is no module")
      endif()
    endforeach()
  endforeach()
endforeach()

# --- the includes ------------------------------------------------------------
file(GLOB_RECURSE _files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*")
list(SORT _files)
foreach(_file IN LISTS _files)
  get_filename_component(_fdir "${_file}" DIRECTORY)
  string(MAKE_C_IDENTIFIER "${_fdir}" _fid)
  if(NOT DEFINED _owner_${_fid})
    _graph_error("${_file} belongs to no module")
    continue()
  endif()
  set(_from "${_owner_${_fid}}")
  string(MAKE_C_IDENTIFIER "${_from}" _from_id)
  file(STRINGS "${SOURCE_DIR}/${_file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" _inc "${_line}")
    if(EXISTS "${SOURCE_DIR}/${_fdir}/${_inc}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${_fdir}/${_inc}")
      set(_target "${_fdir}/${_inc}")
    elseif(EXISTS "${SOURCE_DIR}/src/${_inc}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/src/${_inc}")
      set(_target "src/${_inc}")
    elseif(EXISTS "${SOURCE_DIR}/include/${_inc}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/include/${_inc}")
      continue()  # the public headers
    else()
      _graph_error("${_file}: include \"${_inc}\" resolves to no file")
      continue()
    endif()
    cmake_path(NORMAL_PATH _target)
    get_filename_component(_tdir "${_target}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${_tdir}" _tdir_id)
    if(NOT DEFINED _owner_${_tdir_id})
      continue()  # reported as a file of no module
    endif()
    set(_to "${_owner_${_tdir_id}}")
    if(_to STREQUAL _from)
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${_to}" _to_id)
    set(_used_${_from_id}_${_to_id} ON)
    if("${_to}" IN_LIST _links_${_from_id})
      _graph_error("${_file}: include \"${_inc}\" uses ${_from} -> ${_to}, which is listed in LINKS, not DEPS")
    elseif(NOT "${_to}" IN_LIST _deps_${_from_id})
      _graph_error("${_file}: include \"${_inc}\" crosses ${_from} -> ${_to}, which is not declared")
    endif()
  endforeach()
endforeach()

# Every declared DEPS edge is used by an include.
foreach(_dir IN LISTS _modules)
  string(MAKE_C_IDENTIFIER "${_dir}" _id)
  foreach(_to IN LISTS _deps_${_id})
    string(MAKE_C_IDENTIFIER "${_to}" _tid)
    if(DEFINED _mod_${_tid} AND NOT _used_${_id}_${_tid})
      _graph_error("${_dir} -> ${_to} is declared but no include uses it")
    endif()
  endforeach()
endforeach()

# --- cycles ------------------------------------------------------------------
# Kahn's algorithm: what is left after removing every module whose edges all
# lead to removed modules lies on or above a cycle.
set(_left "${_modules}")
set(_progress ON)
while(_progress AND _left)
  set(_progress OFF)
  set(_next "")
  foreach(_dir IN LISTS _left)
    string(MAKE_C_IDENTIFIER "${_dir}" _id)
    set(_ready ON)
    foreach(_to IN LISTS _deps_${_id} _links_${_id})
      if("${_to}" IN_LIST _left)
        set(_ready OFF)
      endif()
    endforeach()
    if(_ready)
      set(_progress ON)
    else()
      list(APPEND _next "${_dir}")
    endif()
  endforeach()
  set(_left "${_next}")
endwhile()
if(_left)
  # Name the edges among the modules that are left: every cycle runs on them.
  foreach(_dir IN LISTS _left)
    string(MAKE_C_IDENTIFIER "${_dir}" _id)
    foreach(_to IN LISTS _deps_${_id} _links_${_id})
      if("${_to}" IN_LIST _left)
        _graph_error("cycle: ${_dir} -> ${_to} lies on or leads into a cycle")
      endif()
    endforeach()
  endforeach()
endif()

list(LENGTH _modules _count)
if(_errors GREATER 0)
  message(FATAL_ERROR "module graph: ${_errors} fault(s) in ${_count} modules")
endif()
message(STATUS "module graph: ${_count} modules, includes and declarations agree")
