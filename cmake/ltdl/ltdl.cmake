# libltdl, compiled from the sources that Debian's libtool package ships in
# /usr/share/libtool.  Debian's own libltdl.a is not position-independent on
# x86-64, so it cannot be linked into a shared library there; the same sources
# compiled with -fPIC give the same interface on both configurations.
set(LTDL_SRC /usr/share/libtool)
if(NOT EXISTS ${LTDL_SRC}/ltdl.c)
  message(FATAL_ERROR "libltdl sources not found in ${LTDL_SRC}: install Debian's libltdl-dev package (scripts/setup.sh)")
endif()
add_library(ltdl_pic STATIC
  ${LTDL_SRC}/ltdl.c ${LTDL_SRC}/lt__alloc.c ${LTDL_SRC}/lt_dlloader.c ${LTDL_SRC}/lt_error.c
  ${LTDL_SRC}/slist.c ${LTDL_SRC}/lt__strl.c ${LTDL_SRC}/loaders/preopen.c
  ${LTDL_SRC}/loaders/dlopen.c ${CMAKE_CURRENT_LIST_DIR}/preloaded_symbols.c)
target_include_directories(ltdl_pic PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${LTDL_SRC} ${LTDL_SRC}/libltdl)
target_compile_definitions(ltdl_pic PRIVATE "LT_CONFIG_H=<config.h>" LTDL LTDLOPEN=libltdl)
target_compile_options(ltdl_pic PRIVATE -w)
set_target_properties(ltdl_pic PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET default)
# The sanitizers are for the project's own code.
if(INKDRV_SANITIZE)
  target_compile_options(ltdl_pic PRIVATE -fno-sanitize=all)
endif()
