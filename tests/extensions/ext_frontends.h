// The front ends the extensions' end-to-end test asks for, with their slot
// counts: the one list the test application probes and the test reads back.
// The names are written in other cases than they are registered with.
#ifndef EXT_FRONTENDS_H
#define EXT_FRONTENDS_H

struct ExtFrontEnd {
    const char* name;
    unsigned slots;
};

static const ExtFrontEnd kExtFrontEnds[] = {
    {"clipboard", 4},         {"compass", 4},         {"CONTACTS", 13},      {"K4XEXTEMULATORCONFIG", 12},
    {"k4xExtLoadLibaray", 4}, {"Location", 5},        {"metrics", 9},        {"k4xNDSSimulator", 1},
    {"k4xExtOSExec", 1},      {"k4xOSReadString", 1}, {"K4XSMS", 5},         {"k4xExtSocketOpt", 2},
    {"soundrecord", 6},       {"WINDOW", 5},          {"k4xextzeroconf", 5}, {"k4xExtDebugHeap", 2},
    {"k4xExtTest", 15}};

#endif
