// The libraries that only exports, the day-log archive and the password check use (libgsf with
// GObject, libxlsxwriter with its crypto library, libxcrypt) are loaded when one of their functions is
// first called, not by the dynamic loader before main(): loading and relocating them cost about a
// third of the program's start before its first line ran. Each function the program calls is
// defined here with the library's own declaration and forwards to the library's definition, looked
// up once. The program is linked with --as-needed, so the libraries no longer stand among its
// needed ones; the tests link them directly.

#include <dlfcn.h>
#include <gsf/gsf.h>
#include <crypt.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The library's handle; a library that cannot be loaded ends the program as the dynamic loader
// would have at start-up, with its reason.
void* Library(const char* soname) {
  // RTLD_NOW resolves the library's own undefined functions here, so a missing one fails at the
  // open with a reason and not at some later call. RTLD_LOCAL keeps its names out of the lookups
  // of libraries opened later. Opening a library that is already in memory gives the same copy, so
  // GObject has one type registry whether libgsf or a forwarder brought it in.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror() hands out the last failure's message and clears it, so it is read once, before any
    // other dl call.
    std::fprintf(stderr, "gvz880: cannot load %s: %s\n", soname, ::dlerror());
    // Ends without destructors or atexit handlers; the message is already out, as stderr is
    // unbuffered.
    std::abort();
  }
  // No dlclose follows: the addresses Symbol finds through this handle stay in static variables
  // and must hold until the program ends.
  return handle;
}

// Named arrays, because Loaded takes the soname as a template argument and a string literal cannot
// be one. The build's macros must each expand to a string literal.
constexpr char kGsf[] = GVZ_SONAME_GSF;
constexpr char kGObject[] = GVZ_SONAME_GOBJECT;
constexpr char kXlsxwriter[] = GVZ_SONAME_XLSXWRITER;
constexpr char kXcrypt[] = GVZ_SONAME_XCRYPT;

// Loaded at the first call for it, once.
template <const char* kSoname>
void* Loaded() {
  // Every soname makes its own instance of the template and so has its own handle. The language
  // runs the initialiser of a local static once even when several threads arrive together; the
  // others wait until the library is open.
  static void* const handle = Library(kSoname);
  return handle;
}

// Function is the pointer type that the macros take from the library's header. The result is never
// null, so the forwarders call through it without a test.
template <typename Function>
Function Symbol(void* library, const char* name) {
  ::dlerror();
  // The lookup goes through the library's handle, which covers the library and what it depends on
  // but not the program. A search of the global scope could find the program's own forwarder of
  // the same name, which would then call itself. The dlerror() above drops an older message, so
  // that one read after a null result belongs to this lookup.
  void* symbol = ::dlsym(library, name);
  if (!symbol) {
    // A symbol can exist with a null address, and then dlerror() has no message; a null pointer
    // must not reach %s.
    const char* why = ::dlerror();
    std::fprintf(stderr, "gvz880: the library lacks %s: %s\n", name, why ? why : "no such symbol");
    std::abort();
  }
  // POSIX lets a pointer from dlsym be turned into a function pointer. The type is the header's
  // word alone: nothing here compares it with the loaded library, so header and soname must belong
  // together.
  return reinterpret_cast<Function>(symbol);
}

}  // namespace

// The definition for `name`, whose parameters are `params`, forwarding `args`.
#define GVZ_DEFERRED(library, ret, name, params, args)                                  \
  extern "C" ret name params {                                                          \
    static const auto real = Symbol<decltype(&::name)>(library(), #name);               \
    return real args;                                                                   \
  }
// For functions whose header declares them as not throwing, which the definition has to repeat.
// The first call of crypt_rn, for example, opens the library through Loaded, finds "crypt_rn" and
// keeps its address in real; the second goes straight through real. decltype only reads the type
// of ::name and so leaves no link-time reference to the library.
#define GVZ_DEFERRED_NOEXCEPT(library, ret, name, params, args)                         \
  extern "C" ret name params noexcept {                                                 \
    static const auto real = Symbol<decltype(&::name)>(library(), #name);               \
    return real args;                                                                   \
  }

// A function called without an entry here is left to the linker, which either fails or makes its
// library a needed one again. Entries also serve calls hidden in header macros: a GObject cast
// expands to g_type_check_instance_cast and a get_type function. The compiler rejects parameters
// that differ from the header's, but not swapped arguments of one type, such as first and last of
// worksheet_set_column. A function with variable arguments cannot be forwarded this way.
GVZ_DEFERRED(Loaded<kGObject>, void, g_object_unref, (gpointer object), (object))
GVZ_DEFERRED(Loaded<kGObject>, GTypeInstance*, g_type_check_instance_cast, (GTypeInstance * instance, GType type),
             (instance, type))
GVZ_DEFERRED(Loaded<kGObject>, gboolean, g_type_check_instance_is_a, (GTypeInstance * instance, GType type), (instance, type))

GVZ_DEFERRED(Loaded<kGsf>, void, gsf_init, (void), ())
GVZ_DEFERRED(Loaded<kGsf>, GType, gsf_infile_get_type, (void), ())
GVZ_DEFERRED(Loaded<kGsf>, GType, gsf_outfile_get_type, (void), ())
GVZ_DEFERRED(Loaded<kGsf>, GType, gsf_output_get_type, (void), ())
GVZ_DEFERRED(Loaded<kGsf>, GsfInfile*, gsf_infile_msole_new, (GsfInput * source, GError** err), (source, err))
GVZ_DEFERRED(Loaded<kGsf>, int, gsf_infile_num_children, (GsfInfile * infile), (infile))
GVZ_DEFERRED(Loaded<kGsf>, char const*, gsf_infile_name_by_index, (GsfInfile * infile, int i), (infile, i))
GVZ_DEFERRED(Loaded<kGsf>, GsfInput*, gsf_infile_child_by_index, (GsfInfile * infile, int i), (infile, i))
GVZ_DEFERRED(Loaded<kGsf>, char const*, gsf_input_name, (GsfInput * input), (input))
GVZ_DEFERRED(Loaded<kGsf>, gsf_off_t, gsf_input_size, (GsfInput * input), (input))
GVZ_DEFERRED(Loaded<kGsf>, gsf_off_t, gsf_input_remaining, (GsfInput * input), (input))
GVZ_DEFERRED(Loaded<kGsf>, guint8 const*, gsf_input_read, (GsfInput * input, size_t count, guint8* buffer),
             (input, count, buffer))
GVZ_DEFERRED(Loaded<kGsf>, GsfInput*, gsf_input_stdio_new_FILE, (char const* filename, FILE* file, gboolean keepOpen),
             (filename, file, keepOpen))
GVZ_DEFERRED(Loaded<kGsf>, GsfOutfile*, gsf_outfile_msole_new, (GsfOutput * sink), (sink))
GVZ_DEFERRED(Loaded<kGsf>, GsfOutput*, gsf_outfile_new_child, (GsfOutfile * outfile, char const* name, gboolean isDir),
             (outfile, name, isDir))
GVZ_DEFERRED(Loaded<kGsf>, gboolean, gsf_output_close, (GsfOutput * output), (output))
GVZ_DEFERRED(Loaded<kGsf>, gboolean, gsf_output_is_closed, (GsfOutput const* output), (output))
GVZ_DEFERRED(Loaded<kGsf>, GsfOutput*, gsf_output_stdio_new_FILE, (char const* filename, FILE* file, gboolean keepOpen),
             (filename, file, keepOpen))
GVZ_DEFERRED(Loaded<kGsf>, gboolean, gsf_output_write, (GsfOutput * output, size_t count, guint8 const* data),
             (output, count, data))

GVZ_DEFERRED(Loaded<kXlsxwriter>, lxw_workbook*, workbook_new_opt, (const char* filename, lxw_workbook_options* options),
             (filename, options))
GVZ_DEFERRED(Loaded<kXlsxwriter>, lxw_worksheet*, workbook_add_worksheet, (lxw_workbook * workbook, const char* name),
             (workbook, name))
GVZ_DEFERRED(Loaded<kXlsxwriter>, lxw_format*, workbook_add_format, (lxw_workbook * workbook), (workbook))
GVZ_DEFERRED(Loaded<kXlsxwriter>, lxw_error, workbook_close, (lxw_workbook * workbook), (workbook))
GVZ_DEFERRED(Loaded<kXlsxwriter>, void, lxw_workbook_free, (lxw_workbook * workbook), (workbook))
GVZ_DEFERRED(Loaded<kXlsxwriter>, lxw_error, workbook_validate_sheet_name, (lxw_workbook * workbook, const char* name),
             (workbook, name))
GVZ_DEFERRED(Loaded<kXlsxwriter>, char*, lxw_strerror, (lxw_error error), (error))
GVZ_DEFERRED(Loaded<kXlsxwriter>, void, format_set_bold, (lxw_format * format), (format))
GVZ_DEFERRED(Loaded<kXlsxwriter>, void, format_set_text_wrap, (lxw_format * format), (format))
GVZ_DEFERRED(Loaded<kXlsxwriter>, void, format_set_num_format, (lxw_format * format, const char* text), (format, text))
GVZ_DEFERRED(Loaded<kXlsxwriter>, void, format_set_align, (lxw_format * format, uint8_t alignment), (format, alignment))
GVZ_DEFERRED(Loaded<kXlsxwriter>, void, format_set_pattern, (lxw_format * format, uint8_t index), (format, index))
GVZ_DEFERRED(Loaded<kXlsxwriter>, void, format_set_bg_color, (lxw_format * format, lxw_color_t color), (format, color))
GVZ_DEFERRED(Loaded<kXlsxwriter>, void, format_set_border, (lxw_format * format, uint8_t style), (format, style))
GVZ_DEFERRED(Loaded<kXlsxwriter>, void, worksheet_activate, (lxw_worksheet * worksheet), (worksheet))
GVZ_DEFERRED(Loaded<kXlsxwriter>, void, worksheet_set_zoom, (lxw_worksheet * worksheet, uint16_t scale), (worksheet, scale))
GVZ_DEFERRED(Loaded<kXlsxwriter>, lxw_error, worksheet_set_row,
             (lxw_worksheet * worksheet, lxw_row_t row, double height, lxw_format* format),
             (worksheet, row, height, format))
GVZ_DEFERRED(Loaded<kXlsxwriter>, lxw_error, worksheet_set_column,
             (lxw_worksheet * worksheet, lxw_col_t first, lxw_col_t last, double width, lxw_format* format),
             (worksheet, first, last, width, format))
GVZ_DEFERRED(Loaded<kXlsxwriter>, lxw_error, worksheet_write_number,
             (lxw_worksheet * worksheet, lxw_row_t row, lxw_col_t col, double number, lxw_format* format),
             (worksheet, row, col, number, format))
GVZ_DEFERRED(Loaded<kXlsxwriter>, lxw_error, worksheet_write_string,
             (lxw_worksheet * worksheet, lxw_row_t row, lxw_col_t col, const char* text, lxw_format* format),
             (worksheet, row, col, text, format))

GVZ_DEFERRED_NOEXCEPT(Loaded<kXcrypt>, char*, crypt_rn, (const char* phrase, const char* setting, void* data, int size),
                      (phrase, setting, data, size))
GVZ_DEFERRED_NOEXCEPT(Loaded<kXcrypt>, char*, crypt_gensalt_rn,
                      (const char* prefix, unsigned long count, const char* rbytes, int nrbytes, char* output,
                       int size),
                      (prefix, count, rbytes, nrbytes, output, size))
