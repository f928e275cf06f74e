// The objects of the QCP conversion library qscl.dll as the runtime calls
// them and the project's stand-in (qscl/) makes them: one export,
// QsclCreateInstance(class, interface), that hands out a converter or its
// error report. Each object starts with IUnknown's three slots; then the
// converter's one method and the error report's two. Every function of the
// library and the stream callback use the Windows standard calling
// convention (on i686 the callee pops its arguments).
#ifndef K4XQSCL_H
#define K4XQSCL_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define K4X_QSCL_CALL __stdcall
#else
#define K4X_QSCL_CALL
#endif

typedef struct k4xQsclGuid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
} k4xQsclGuid;

// The stream callback's operations.
enum {
    K4X_QSCL_READ = 1,   // copy up to length bytes from the position into buffer
    K4X_QSCL_WRITE = 2,  // copy length bytes from buffer to the position
    K4X_QSCL_SEEK = 3,   // position := offset (at most the size)
    K4X_QSCL_SIZE = 4,
    K4X_QSCL_TELL = 5,
};

struct k4xQsclMemoryStream;
typedef uint32_t(K4X_QSCL_CALL* k4xQsclStreamFn)(uint32_t operation, void* buffer, uint32_t offset,
                                                 uint32_t length, struct k4xQsclMemoryStream* stream);

// What the converter reads from or writes to.
typedef struct k4xQsclStream {
    uint32_t kind;  // 2: a callback stream
    k4xQsclStreamFn callback;
    struct k4xQsclMemoryStream* stream;
} k4xQsclStream;

// The output format: two GUIDs, 28 bytes the library's own, then the rate
// and the bits per sample.
typedef struct k4xQsclOutputFormat {
    k4xQsclGuid guids[2];
    uint8_t unfilled[28];
    uint32_t rate;
    uint32_t bits;
} k4xQsclOutputFormat;

struct k4xQsclConverter;
struct k4xQsclErrorReport;

typedef struct k4xQsclConverterVtbl {
    long(K4X_QSCL_CALL* QueryInterface)(struct k4xQsclConverter* self, const k4xQsclGuid* iid, void** out);
    uint32_t(K4X_QSCL_CALL* AddRef)(struct k4xQsclConverter* self);
    uint32_t(K4X_QSCL_CALL* Release)(struct k4xQsclConverter* self);
    // Converts the whole input: non-zero on success.
    uint8_t(K4X_QSCL_CALL* Convert)(struct k4xQsclConverter* self, const k4xQsclStream* input,
                                    const k4xQsclGuid inputFormat[3], const k4xQsclStream* output,
                                    const k4xQsclOutputFormat* outputFormat, uint32_t zero1, uint32_t zero2);
} k4xQsclConverterVtbl;

typedef struct k4xQsclConverter {
    const k4xQsclConverterVtbl* vtbl;
} k4xQsclConverter;

typedef struct k4xQsclErrorReportVtbl {
    long(K4X_QSCL_CALL* QueryInterface)(struct k4xQsclErrorReport* self, const k4xQsclGuid* iid, void** out);
    uint32_t(K4X_QSCL_CALL* AddRef)(struct k4xQsclErrorReport* self);
    uint32_t(K4X_QSCL_CALL* Release)(struct k4xQsclErrorReport* self);
    // Takes the last error of the library.
    uint32_t(K4X_QSCL_CALL* Fetch)(struct k4xQsclErrorReport* self);
    // Its text (owned by the library).
    const char*(K4X_QSCL_CALL* Text)(struct k4xQsclErrorReport* self);
} k4xQsclErrorReportVtbl;

typedef struct k4xQsclErrorReport {
    const k4xQsclErrorReportVtbl* vtbl;
} k4xQsclErrorReport;

typedef void*(K4X_QSCL_CALL* k4xQsclCreateInstanceFn)(const k4xQsclGuid* clsid, const k4xQsclGuid* iid);

// The GUIDs the runtime passes: the converter's class and interface, the
// error report's interface, the input format (three in a row) and the
// output format (two).
#define K4X_QSCL_CLSID                                     \
    {                                                      \
        0x63366044, 0xC7B4, 0x8248,                        \
        {                                                  \
            0xB3, 0x54, 0x41, 0x8D, 0xB8, 0x81, 0x0C, 0xF5 \
        }                                                  \
    }
#define K4X_QSCL_IID_CONVERT                               \
    {                                                      \
        0x8501FD70, 0xFD3A, 0x1B44,                        \
        {                                                  \
            0x80, 0x65, 0x02, 0x88, 0x14, 0xEB, 0xB3, 0x4A \
        }                                                  \
    }
#define K4X_QSCL_IID_ERROR                                 \
    {                                                      \
        0x446E9052, 0xDC65, 0xAA4D,                        \
        {                                                  \
            0xA3, 0x80, 0x40, 0xC4, 0x79, 0x8D, 0xB0, 0x60 \
        }                                                  \
    }
#define K4X_QSCL_INPUT_0                                   \
    {                                                      \
        0xB942A5D8, 0xA4CE, 0x194B,                        \
        {                                                  \
            0x83, 0x14, 0x2A, 0x08, 0xC5, 0xD3, 0xEB, 0x7B \
        }                                                  \
    }
#define K4X_QSCL_INPUT_1                                   \
    {                                                      \
        0x5E7F6D41, 0xB115, 0x11D0,                        \
        {                                                  \
            0xBA, 0x91, 0x00, 0x80, 0x5F, 0xB4, 0xB9, 0x7E \
        }                                                  \
    }
#define K4X_QSCL_INPUT_2                                   \
    {                                                      \
        0x4EF94E9F, 0xD4A3, 0x094D,                        \
        {                                                  \
            0xBE, 0xFF, 0x16, 0x5A, 0xAF, 0x6F, 0xEF, 0x47 \
        }                                                  \
    }
#define K4X_QSCL_OUTPUT_0                                  \
    {                                                      \
        0xE472A6D8, 0xB890, 0x074C,                        \
        {                                                  \
            0x8C, 0x68, 0xC4, 0xE0, 0xC2, 0x82, 0xD8, 0xAB \
        }                                                  \
    }
#define K4X_QSCL_OUTPUT_1                                  \
    {                                                      \
        0x18F9DD19, 0xE0AC, 0x0543,                        \
        {                                                  \
            0x98, 0xEF, 0x2C, 0x6C, 0xA6, 0xC8, 0xB6, 0x14 \
        }                                                  \
    }

// The codecs a QCP file's fmt chunk names (at its byte 10): QCELP-13K and
// EVRC (which the stand-in recognises and cannot decode) and the
// stand-in's own 16-bit PCM codec, whose 20 ms packets are 160 samples.
#define K4X_QCP_CODEC_QCELP13K                             \
    {                                                      \
        0x5E7F6D41, 0xB115, 0x11D0,                        \
        {                                                  \
            0xBA, 0x91, 0x00, 0x80, 0x5F, 0xB4, 0xB9, 0x6E \
        }                                                  \
    }
#define K4X_QCP_CODEC_EVRC                                 \
    {                                                      \
        0xE689D48D, 0x9076, 0x46B5,                        \
        {                                                  \
            0x91, 0xEF, 0x73, 0x6A, 0x51, 0x00, 0xCE, 0xB4 \
        }                                                  \
    }
#define K4X_QCP_CODEC_PCM16                                \
    {                                                      \
        0x6B347850, 0x4B58, 0x4351,                        \
        {                                                  \
            0x50, 0x43, 0x4D, 0x31, 0x36, 0x00, 0x00, 0x01 \
        }                                                  \
    }

#endif
