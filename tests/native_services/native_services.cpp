/*
 * Lets the runtime's services run in an ordinary process by replacing the heap, host allocation,
 * random, stack-switch and file functions they call. Start resets the recorded state, installs the
 * trace hooks and service entries and brings up the device; Stop takes it down again. In between,
 * the extern "C" functions count requests, fail on demand and keep their data in the file-level
 * variables below. The accessors return references to the same variables, so a test sets failures
 * and reads results there. No lock guards this state, so calls must not overlap between threads.
 */
#include "native_services.h"

#include <stdlib.h>
#include <string.h>

#include <set>

#include "k4x/k4x_file.h"
#include "k4xcompression.h"
#include "k4xcrypto.h"
#include "k4xcrypto_platform.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xmemory.h"
#include "k4xstackswitch.h"
#include "qztrace.h"

namespace nsvc {
namespace {

std::vector<std::string> s_lines;
std::vector<std::string> s_asserts;
bool s_traceAll = true;
AppHeap s_heap;
// Addresses k4xRealloc and k4xFree accept. Start does not empty this set; DestroyAppHeap does.
std::set<void*> s_appBlocks;
int s_hostFailFrom = 0;
int s_hostCalls = 0;
std::set<void*> s_hostBlocks;
int s_gameStackCalls = 0;
RandomSources s_random;
Files s_files;

// Returns 0 when it has supplied a value and 1 when it has none, leaving out untouched. The only
// setting it ever supplies is trace/all.
int ReadSetting(const char* group, const char* name, int* out)
{
    if (s_traceAll && strcmp(group, "trace") == 0 && strcmp(name, "all") == 0) {
        *out = 1;
        return 0;
    }
    return 1;
}

void Sink(const char* line)
{
    s_lines.push_back(line);
}

int AssertBox(int, const char* text)
{
    s_asserts.push_back(text);
    return QZ_ASSERT_CONTINUE;
}

// Error text goes in with the trace lines, so HasLine finds it and HasAssert does not.
int ErrorBox(int, const char* text)
{
    s_lines.push_back(text);
    return QZ_ASSERT_CONTINUE;
}

k4xResult StorageStart(void)
{
    return 0;
}

// Counts the request before testing it, so numbering starts at 1: with 3 set, requests 1 and 2
// pass and every one from the third on fails.
bool HostFails()
{
    ++s_hostCalls;
    return s_hostFailFrom > 0 && s_hostCalls >= s_hostFailFrom;
}

// Same rule as HostFails, but setting failFrom through Heap() does not restart calls, so the
// numbering runs on from Start unless the test resets it.
bool AppFails()
{
    ++s_heap.calls;
    return s_heap.failFrom > 0 && s_heap.calls >= s_heap.failFrom;
}

}  // namespace

void Start(unsigned services, bool traceAll)
{
    s_lines.clear();
    s_asserts.clear();
    s_traceAll = traceAll;
    s_heap = AppHeap();
    s_hostFailFrom = 0;
    s_hostCalls = 0;
    s_gameStackCalls = 0;
    s_random = RandomSources();
    s_files = Files();
    // The trace hooks go in before k4xDeviceInit so that lines and asserts from the services' own
    // start are kept.
    QzTraceStateInit();
    QzTraceSetConfigReader(ReadSetting);
    QzTraceSetLineSink(Sink);
    QzTraceSetBoxes(AssertBox, ErrorBox);
    k4xDeviceFindService(K4X_DEVICE_INIT_COMPRESSION)->init = k4xCompressionInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_COMPRESSION)->terminate = k4xCompressionTerminate;
    k4xDeviceFindService(K4X_DEVICE_INIT_CRYPTO)->init = k4xCryptoInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_CRYPTO)->terminate = k4xCryptoTerminate;
    k4xDeviceFindService(K4X_DEVICE_INIT_STORAGE)->init = StorageStart;
    k4xDeviceInit(K4X_DEVICE_INIT_ERROR | services);
    // The application's heap is the memory service's; it counts as up.
    g_k4xDeviceGlobals.initialised |= K4X_DEVICE_INIT_MEMORY;
    k4xErrorEnable();
}

// The hooks come out only after the services have terminated, so their last lines are still
// recorded. Lines and asserts stay readable until the next Start.
void Stop()
{
    k4xErrorDisable();
    g_k4xDeviceGlobals.appRunning = 0;
    k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
    QzTraceSetConfigReader(nullptr);
    QzTraceSetLineSink(nullptr);
    QzTraceSetBoxes(nullptr, nullptr);
    QzTraceStateTerminate();
}

std::vector<std::string>& Lines()
{
    return s_lines;
}

bool HasLine(const std::string& text)
{
    for (const std::string& l : s_lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string>& Asserts()
{
    return s_asserts;
}

bool HasAssert(const std::string& text)
{
    for (const std::string& a : s_asserts)
        if (a.find(text) != std::string::npos)
            return true;
    return false;
}

Error LastError(u32 device)
{
    const k4xErrorInfo& e = g_k4xDeviceGlobals.errors[device];
    Error r{e.code, e.priority, e.text, ""};
    // Splits at the first " - " and leaves text whole: "E in f - bad" has it at 6, so detail
    // starts at 9 and is "bad".
    size_t dash = r.text.find(" - ");
    if (dash != std::string::npos)
        r.detail = r.text.substr(dash + 3);
    return r;
}

void ClearErrors()
{
    memset(g_k4xDeviceGlobals.errors, 0, sizeof g_k4xDeviceGlobals.errors);
}

AppHeap& Heap()
{
    return s_heap;
}
void DestroyAppHeap()
{
    for (void* p : s_appBlocks)
        free(p);
    s_appBlocks.clear();
    s_heap.live = 0;
}
void FailHostAllocationsFrom(int n)
{
    // Restarting the count makes n relative to this call: 1 fails the very next request.
    s_hostCalls = 0;
    s_hostFailFrom = n;
}
int HostBlocksLive()
{
    return (int)s_hostBlocks.size();
}
int& GameStackCalls()
{
    return s_gameStackCalls;
}
RandomSources& Random()
{
    return s_random;
}
Files& FileSystem()
{
    return s_files;
}

}  // namespace nsvc

using namespace nsvc;

namespace {

// What a k4xFile pointer really points to. A reader works on its own copy of the bytes; a writer's
// bytes reach s_files only in k4xFileClose.
struct FakeFile {
    std::string name;
    std::string data;
    size_t pos = 0;
    bool write = false;
};

}  // namespace

extern "C" {

// As the runtime's own switch does, the function is called with six
// pointer-sized arguments whatever its type (clang's check of that is off).
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
u64 k4xStackSwitchCallOnGameStack(void* func, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6)
{
    ++s_gameStackCalls;
    typedef u64 (*Fn)(void*, void*, void*, void*, void*, void*);
    return reinterpret_cast<Fn>(func)(a1, a2, a3, a4, a5, a6);
}

void* k4xMalloc(s32 size)
{
    return k4xRealloc(NULL, size);
}

void* k4xRealloc(void* p, s32 size)
{
    // Refused requests are listed too. A negative size is turned down before AppFails runs, so it
    // does not count towards failFrom.
    s_heap.reallocSizes.push_back(size);
    if (size < 0 || AppFails())
        return NULL;
    if (p != NULL && !s_appBlocks.count(p))
        abort();  // not a block of this heap
    // Zero becomes one byte because realloc with size 0 may free the block and return null, which
    // would look like a failure.
    void* q = realloc(p, size ? (size_t)size : 1);
    if (q == NULL)
        return NULL;
    if (p == NULL)
        ++s_heap.live;
    // Erase must come before insert: when the block was resized in place, q equals p and the other
    // order would lose it.
    s_appBlocks.erase(p);
    s_appBlocks.insert(q);
    return q;
}

void k4xFree(void* p)
{
    if (p == NULL)
        return;
    if (!s_appBlocks.erase(p))
        abort();  // freed twice, or not from here
    --s_heap.live;
    free(p);
}

void* k4xMallocOS(u32 size, bool)
{
    return k4xReallocOS(NULL, size, false);
}

void* k4xReallocOS(void* p, u32 size, bool)
{
    if (HostFails())
        return NULL;
    void* q = realloc(p, size ? size : 1);
    if (q == NULL)
        return NULL;
    s_hostBlocks.erase(p);
    s_hostBlocks.insert(q);
    return q;
}

void k4xFreeOS(void* p)
{
    if (p == NULL)
        return;
    if (!s_hostBlocks.erase(p))
        abort();
    free(p);
}

bool k4xCryptoProviderRandom_platform(void* out, u32 n)
{
    ++s_random.providerCalls;
    if (!s_random.providerWorks)
        return false;
    // Supplies at most four bytes: with n of 2 only the value's first two bytes in memory are
    // copied, and with 16 the last twelve are left as they were.
    memcpy(out, &s_random.providerValue, n < 4 ? n : 4);
    return true;
}

bool k4xCryptoFallbackRandom_platform(void* out, u32 n)
{
    ++s_random.fallbackCalls;
    if (!s_random.fallbackWorks)
        return false;
    memcpy(out, &s_random.fallbackValue, n < 4 ? n : 4);
    return true;
}

k4xFile* k4xFileOpen(const char* path, const char* mode)
{
    if (s_files.openFails)
        return NULL;
    FakeFile* f = new FakeFile;
    f->name = path;
    if (mode[0] == 'w') {
        f->write = true;
    } else {
        auto it = s_files.data.find(path);
        if (it == s_files.data.end()) {
            delete f;
            return NULL;
        }
        f->data = it->second;
    }
    ++s_files.open;
    return reinterpret_cast<k4xFile*>(f);
}

s32 k4xFileClose(k4xFile* file)
{
    FakeFile* f = reinterpret_cast<FakeFile*>(file);
    if (f->write)
        s_files.data[f->name] = f->data;
    --s_files.open;
    delete f;
    return 0;
}

u32 k4xFileRead(void* buffer, u32 size, u32 count, k4xFile* file)
{
    FakeFile* f = reinterpret_cast<FakeFile*>(file);
    size_t want = (size_t)size * count;
    // Clamps to what is left. With 10 bytes left, size 4 and count 3, it copies 10, moves pos by
    // 10 and returns 2 whole items.
    size_t n = f->data.size() - f->pos < want ? f->data.size() - f->pos : want;
    memcpy(buffer, f->data.data() + f->pos, n);
    f->pos += n;
    return size ? (u32)(n / size) : 0;
}

u32 k4xFileWrite(const void* data, u32 size, u32 count, k4xFile* file)
{
    FakeFile* f = reinterpret_cast<FakeFile*>(file);
    size_t n = (size_t)size * count;
    // Drops the last byte, so the item count comes up short: size 4 and count 2 store 7 bytes and
    // return 1.
    if (s_files.writeShort && n > 0)
        --n;
    f->data.append((const char*)data, n);
    return size ? (u32)(n / size) : 0;
}

s32 k4xFileCheckExists(const char* path)
{
    return s_files.data.count(path) ? 1 : 0;
}

s32 k4xFileDelete(const char* path)
{
    if (s_files.deleteFails || !s_files.data.erase(path))
        return 1;
    return 0;
}

// As the file service: a name that is taken is not replaced.
s32 k4xFileRename(const char* from, const char* to)
{
    auto it = s_files.data.find(from);
    if (s_files.renameFails || it == s_files.data.end() || s_files.data.count(to))
        return 1;
    // Inserting into a std::map leaves other iterators valid, so it can still be read here.
    s_files.data[to] = it->second;
    s_files.data.erase(from);
    return 0;
}

s64 k4xFileGetFileInt(const char* path, s32 property)
{
    auto it = s_files.data.find(path);
    if (it == s_files.data.end() || property != K4X_FILE_SIZE)
        return -1;
    return (s64)it->second.size();
}

}  // extern "C"
