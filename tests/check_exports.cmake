cmake_policy(SET CMP0057 NEW)
# Checks the dynamic symbol table of libinkdrv: every defined export must be
# part of the library's C interface or libltdl's, and the lt_dl interface must
# be there.  Run as: cmake -DLIB=<path> -P check_exports.cmake
execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()

set(allowed
  "^libprt_(init|page_init|out|out_at|page_end|end)$"
  "^lt_"                                   # libltdl, linked whole
  "^(dlopen|preopen)_LTX_get_vtable$"      # libltdl's built-in loaders
  "^QV_(Open|Open2|PutLines|PutBlock|Close|SetOption|GetInfo|MemSize|MemSize2)$"
  "^(Refine|Original)_HalftoneLock$"
  "^(input_ink_direct|input_ink_get_dither_smb|color_lut_encode|init_workstruct)$"
  "^(get_lut_3d|pre_color_conversion|init_rgb_struct)$"
  "^(dotm1x1|dots1x1|dotm1x2|dots1x2|dotm2x1|dots2x1|dotm4x1|dots4x1|dots0_2x1)$"  # the Refine dot generators
  "^_ZN17PageCommandWriter(10SetPageNum|20SetLastRasterAbsVPos)E"
  "^(_init|_fini|_edata|_end|__bss_start)$")
set(required lt_dlopen lt_dlinit lt_dlsym lt_dlclose
    libprt_init libprt_page_init libprt_out libprt_out_at libprt_page_end libprt_end
    QV_Open QV_Open2 QV_PutLines QV_PutBlock QV_Close QV_SetOption QV_GetInfo QV_MemSize QV_MemSize2
    Refine_HalftoneLock input_ink_direct input_ink_get_dither_smb color_lut_encode init_workstruct
    get_lut_3d pre_color_conversion init_rgb_struct dotm1x1 dots1x1 dotm2x1 dots2x1 dots0_2x1 dotm1x2 dots1x2
    dotm4x1 dots4x1
    _ZN17PageCommandWriter10SetPageNumEi _ZN17PageCommandWriter20SetLastRasterAbsVPosEj)

string(REPLACE "\n" ";" lines "${out}")
set(bad "")
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
    set(sym ${CMAKE_MATCH_1})
    string(REGEX REPLACE "@.*$" "" sym "${sym}")
    list(APPEND names ${sym})
    set(ok FALSE)
    foreach(re IN LISTS allowed)
      if(sym MATCHES "${re}")
        set(ok TRUE)
        break()
      endif()
    endforeach()
    if(NOT ok)
      list(APPEND bad ${sym})
    endif()
  endif()
endforeach()
foreach(r IN LISTS required)
  if(NOT r IN_LIST names)
    message(FATAL_ERROR "libinkdrv does not export ${r}")
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "libinkdrv exports symbols outside its interface: ${bad}")
endif()
list(LENGTH names n)
message(STATUS "libinkdrv exports ${n} symbols, all within its interface")
