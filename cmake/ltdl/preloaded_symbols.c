/* The preloaded-module list of libltdl with its dlopen loader, as libtool
   writes it when it builds libltdl itself. */
#include <ltdl.h>

extern const lt_dlvtable *dlopen_LTX_get_vtable(lt_user_data);

LT_DLSYM_CONST lt_dlsymlist lt_libltdl_LTX_preloaded_symbols[] = {
    {"libltdl", 0},
    {"dlopen.a", 0},
    {"dlopen_LTX_get_vtable", (void *)&dlopen_LTX_get_vtable},
    {0, 0},
};
