/* Configuration of libltdl for Linux with glibc, in place of the header its
   configure script writes.  Used to compile the libltdl sources that Debian's
   libtool package ships into position-independent objects. */
#define HAVE_ARGZ_ADD 1
#define HAVE_ARGZ_APPEND 1
#define HAVE_ARGZ_COUNT 1
#define HAVE_ARGZ_CREATE_SEP 1
#define HAVE_ARGZ_H 1
#define HAVE_ARGZ_INSERT 1
#define HAVE_ARGZ_NEXT 1
#define HAVE_ARGZ_STRINGIFY 1
#define HAVE_WORKING_ARGZ 1
#define HAVE_CLOSEDIR 1
#define HAVE_OPENDIR 1
#define HAVE_READDIR 1
#define HAVE_DIRENT_H 1
#define HAVE_DLERROR 1
#define HAVE_DLFCN_H 1
#define HAVE_ERROR_T 1
#define HAVE_INTTYPES_H 1
#define HAVE_LIBDL 1
#define HAVE_PRELOADED_SYMBOLS 1
#define HAVE_STDINT_H 1
#define HAVE_STDIO_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRINGS_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1
#define STDC_HEADERS 1
#define LT_DLSEARCH_PATH "/lib:/usr/lib:/usr/local/lib"
#define LT_LIBEXT "a"
#define LT_LIBPREFIX "lib"
#define LT_MODULE_EXT ".so"
#define LT_MODULE_PATH_VAR "LD_LIBRARY_PATH"
#define LT_OBJDIR ".libs/"
#define LT_SHARED_EXT ".so"
#define PACKAGE "libltdl"
#define PACKAGE_NAME "libltdl"
#define PACKAGE_TARNAME "libltdl"
#define PACKAGE_VERSION "2.4.7"
#define PACKAGE_STRING "libltdl 2.4.7"
#define PACKAGE_BUGREPORT ""
#define PACKAGE_URL ""
#define VERSION "2.4.7"
