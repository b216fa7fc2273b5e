// png_library.cpp - libpng, opened when a picture is first made.
//
// Only a save (its picture of the screen) and a print on the desktop's print system (its
// page) make a PNG; most runs make none.  So the program is not linked with libpng (nor
// with the zlib it brings): the functions of it that dsoview calls are defined here under
// their own names, each handing its call to the library, which open_png_library opens.

#include <png.h>

#include "platform/posix.h"

// DESIGN: The libraries a run may not need are opened when it first needs them
static host_library png_library = {"libpng16.so.16", "libpng16-16", nullptr, false, ""};

static struct {
    decltype(&::png_create_write_struct) png_create_write_struct;
    decltype(&::png_create_info_struct) png_create_info_struct;
    decltype(&::png_destroy_write_struct) png_destroy_write_struct;
    decltype(&::png_set_write_fn) png_set_write_fn;
    decltype(&::png_get_io_ptr) png_get_io_ptr;
    decltype(&::png_set_longjmp_fn) png_set_longjmp_fn;
    decltype(&::png_longjmp) png_longjmp;
    decltype(&::png_error) png_error;
    decltype(&::png_set_IHDR) png_set_IHDR;
    decltype(&::png_set_PLTE) png_set_PLTE;
    decltype(&::png_set_pHYs) png_set_pHYs;
    decltype(&::png_set_text) png_set_text;
    decltype(&::png_set_compression_level) png_set_compression_level;
    decltype(&::png_write_info) png_write_info;
    decltype(&::png_write_row) png_write_row;
    decltype(&::png_write_end) png_write_end;
} png;

#define FIND(name) host_function(library, #name, &png.name)

static int find_png_functions(host_library *library) {
    return FIND(png_create_write_struct) && FIND(png_create_info_struct) &&
           FIND(png_destroy_write_struct) && FIND(png_set_write_fn) && FIND(png_get_io_ptr) &&
           FIND(png_set_longjmp_fn) && FIND(png_longjmp) && FIND(png_error) && FIND(png_set_IHDR) &&
           FIND(png_set_PLTE) && FIND(png_set_pHYs) && FIND(png_set_text) &&
           FIND(png_set_compression_level) && FIND(png_write_info) && FIND(png_write_row) &&
           FIND(png_write_end);
}

#undef FIND

const char *open_png_library(void) {
    return open_host_library(&png_library, find_png_functions) ? nullptr : png_library.failure;
}

// ---------------------------------------------------------------- the library's functions
// Called only once open_png_library found them.

png_structp png_create_write_struct(png_const_charp user_png_ver, png_voidp error_ptr,
                                    png_error_ptr error_fn, png_error_ptr warn_fn) {
    return png.png_create_write_struct(user_png_ver, error_ptr, error_fn, warn_fn);
}

png_infop png_create_info_struct(png_const_structrp png_ptr) {
    return png.png_create_info_struct(png_ptr);
}

void png_destroy_write_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr) {
    png.png_destroy_write_struct(png_ptr_ptr, info_ptr_ptr);
}

void png_set_write_fn(png_structrp png_ptr, png_voidp io_ptr, png_rw_ptr write_data_fn,
                      png_flush_ptr output_flush_fn) {
    png.png_set_write_fn(png_ptr, io_ptr, write_data_fn, output_flush_fn);
}

png_voidp png_get_io_ptr(png_const_structrp png_ptr) {
    return png.png_get_io_ptr(png_ptr);
}

jmp_buf *png_set_longjmp_fn(png_structrp png_ptr, png_longjmp_ptr longjmp_fn, size_t jmp_buf_size) {
    return png.png_set_longjmp_fn(png_ptr, longjmp_fn, jmp_buf_size);
}

void png_longjmp(png_const_structrp png_ptr, int val) {
    png.png_longjmp(png_ptr, val);
    __builtin_unreachable();  // it jumps back to the setjmp of the picture being made
}

void png_error(png_const_structrp png_ptr, png_const_charp error_message) {
    png.png_error(png_ptr, error_message);
    __builtin_unreachable();  // it calls the error function, which jumps
}

void png_set_IHDR(png_const_structrp png_ptr, png_inforp info_ptr, png_uint_32 width,
                  png_uint_32 height, int bit_depth, int color_type, int interlace_method,
                  int compression_method, int filter_method) {
    png.png_set_IHDR(png_ptr, info_ptr, width, height, bit_depth, color_type, interlace_method,
                     compression_method, filter_method);
}

void png_set_PLTE(png_structrp png_ptr, png_inforp info_ptr, png_const_colorp palette,
                  int num_palette) {
    png.png_set_PLTE(png_ptr, info_ptr, palette, num_palette);
}

void png_set_pHYs(png_const_structrp png_ptr, png_inforp info_ptr, png_uint_32 res_x,
                  png_uint_32 res_y, int unit_type) {
    png.png_set_pHYs(png_ptr, info_ptr, res_x, res_y, unit_type);
}

void png_set_text(png_const_structrp png_ptr, png_inforp info_ptr, png_const_textp text_ptr,
                  int num_text) {
    png.png_set_text(png_ptr, info_ptr, text_ptr, num_text);
}

void png_set_compression_level(png_structrp png_ptr, int level) {
    png.png_set_compression_level(png_ptr, level);
}

void png_write_info(png_structrp png_ptr, png_const_inforp info_ptr) {
    png.png_write_info(png_ptr, info_ptr);
}

void png_write_row(png_structrp png_ptr, png_const_bytep row) {
    png.png_write_row(png_ptr, row);
}

void png_write_end(png_structrp png_ptr, png_inforp info_ptr) {
    png.png_write_end(png_ptr, info_ptr);
}
