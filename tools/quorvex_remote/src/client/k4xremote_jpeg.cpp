// The frame encoder of the remote-control client: libjpeg's compressor
// (6b interface) into a memory buffer that grows as the image needs.
// Bytes 0, 1 and 2 of every 4-byte pixel are red, green and blue; byte 3
// is ignored (JCS_EXT_RGBX). Errors come back through a jump instead of
// the library's default exit.
#include "k4xremote_client.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>
#include <jerror.h>

namespace {

struct Encoder {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    jpeg_destination_mgr dest;
    jmp_buf failed;
    u8** buffer;
    u32* capacity;
};

Encoder* Of(j_compress_ptr cinfo)
{
    return (Encoder*)cinfo;
}

void ErrorExit(j_common_ptr cinfo)
{
    longjmp(((Encoder*)cinfo)->failed, 1);
}
void NoMessage(j_common_ptr)
{}

void InitDestination(j_compress_ptr cinfo)
{
    Encoder* e = Of(cinfo);
    // The library writes a byte before it asks for room: start with some.
    if (*e->buffer == NULL || *e->capacity == 0) {
        u8* p = (u8*)realloc(*e->buffer, 4096);
        if (p == NULL)
            ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
        *e->buffer = p;
        *e->capacity = 4096;
    }
    e->dest.next_output_byte = *e->buffer;
    e->dest.free_in_buffer = *e->capacity;
}

// The buffer is full: double it and go on behind what is written.
boolean EmptyOutput(j_compress_ptr cinfo)
{
    Encoder* e = Of(cinfo);
    const u32 used = *e->capacity;
    const u32 grown = used < 4096 ? 4096 : (used > UINT32_MAX / 2 ? UINT32_MAX : used * 2);
    u8* p = grown > used ? (u8*)realloc(*e->buffer, grown) : NULL;
    if (p == NULL)
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    *e->buffer = p;
    *e->capacity = grown;
    e->dest.next_output_byte = p + used;
    e->dest.free_in_buffer = grown - used;
    return TRUE;
}

void TermDestination(j_compress_ptr)
{}

}  // namespace

extern "C" u32 k4xRemoteCompressJpeg(const uint8_t* pixels, int width, int height, int pitch, int quality,
                                     u8** buffer, u32* capacity)
{
    if (pixels == NULL || width <= 0 || height <= 0 || (long long)pitch < (long long)width * 4)
        return 0;
    // volatile: read after the jump back from an error.
    Encoder* volatile e = (Encoder*)calloc(1, sizeof(Encoder));
    if (e == NULL)
        return 0;
    e->buffer = buffer;
    e->capacity = capacity;
    e->cinfo.err = jpeg_std_error(&e->error);
    e->error.error_exit = ErrorExit;
    e->error.output_message = NoMessage;
    volatile u32 size = 0;
    if (setjmp(e->failed) == 0) {
        jpeg_create_compress(&e->cinfo);
        e->dest.init_destination = InitDestination;
        e->dest.empty_output_buffer = EmptyOutput;
        e->dest.term_destination = TermDestination;
        e->cinfo.dest = &e->dest;
        e->cinfo.image_width = (JDIMENSION)width;
        e->cinfo.image_height = (JDIMENSION)height;
        e->cinfo.input_components = 4;
        e->cinfo.in_color_space = JCS_EXT_RGBX;
        jpeg_set_defaults(&e->cinfo);
        jpeg_set_quality(&e->cinfo, quality, TRUE);
        jpeg_start_compress(&e->cinfo, TRUE);
        JSAMPROW rows[16];
        while (e->cinfo.next_scanline < e->cinfo.image_height) {
            JDIMENSION n = 0;
            while (n < 16 && e->cinfo.next_scanline + n < e->cinfo.image_height) {
                rows[n] = (JSAMPROW)(pixels + (size_t)(e->cinfo.next_scanline + n) * (size_t)pitch);
                ++n;
            }
            jpeg_write_scanlines(&e->cinfo, rows, n);
        }
        jpeg_finish_compress(&e->cinfo);
        size = (u32)(*e->capacity - e->dest.free_in_buffer);
    }
    jpeg_destroy_compress(&e->cinfo);
    free(e);
    return size;
}
