// Metrics store: named integers, texts and polled callbacks that the
// services publish and the metrics window shows as a tree of '/' paths.
#ifndef K4XMETRICS_H
#define K4XMETRICS_H

#include "k4x/k4x_types.h"

#include <string>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum k4xMetricType { METRIC_INT = 0, METRIC_CALLBACK = 1, METRIC_STRING = 2 } k4xMetricType;

typedef void (*k4xMetricCallback)(s64* out, void* userData);

#ifdef __cplusplus
}
#endif

struct k4xMetric {
    s32 type;       // k4xMetricType
    u8 frameReset;  // per-frame count: moved to m_Previous and zeroed every frame
    s64 current;
    s64 previous;  // value of the last completed frame
    s64 peak;
    std::string text;  // METRIC_STRING
    std::string name;
    k4xMetricCallback callback;
    void* userData;
    k4xMetric* nextInBucket;
    u32 hash;
    // Creation-order list links; the list owns the metrics.
    k4xMetric* listPrev;
    k4xMetric* listNext;
};

// The metrics in creation order, for the metrics window.
struct k4xMetricsList {
    k4xMetric* head;
    k4xMetric* tail;
    u32 count;
};

#ifdef __cplusplus
extern "C" {
#endif

#define K4X_METRICS_BUCKETS 8192

// SuperFastHash with 'a'..'z' taken as upper case.
u32 k4xMetricsHashName(const char* name, u32 length);

// Created by the debug service's init, destroyed by its terminate.
void k4xMetricsCreateStore(void);
void k4xMetricsDestroyStore(void);
// Start-up: applies the MetricsEnable preference and watches it.
void k4xMetricsSetup(void);
bool k4xMetricsIsEnabled(void);
// What k4xMetricsIsEnabled answers (the x86-64 entry stub reads it directly).
extern bool g_k4xMetricsEnabled;

void k4xMetricsAddInt(const char* name, s32 delta);
void k4xMetricsSetInt(const char* name, s64 value);
void k4xMetricsSetString(const char* name, const char* value);
void k4xMetricsRegisterCallback(const char* name, k4xMetricCallback fn, void* userData);
void k4xMetricsSetFrameReset(const char* name, bool reset);
s64 k4xMetricsGetInt(const char* name);
const char* k4xMetricsGetString(const char* name);
void k4xMetricsRemove(const char* name);

// For the metrics window.
const k4xMetricsList* k4xMetricsGetList(void);
k4xMetric* k4xMetricsFind(const char* name);
k4xMetric* k4xMetricsFindByHash(u32 hash);
bool k4xMetricsCheckChanged(void);
// Changes whenever a metric is created or removed and when the store is
// made or destroyed: a k4xMetric* found while it had one value stays valid
// (and a name not found stays missing) as long as it has that value.
u32 k4xMetricsGeneration(void);
void k4xMetricsSnapshot(void);

// A frame was shown.
void k4xMetricsNewFrame(void);

#ifdef __cplusplus
}
#endif

#endif
