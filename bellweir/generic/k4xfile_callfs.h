// k4xFileCallFS: runs one slot of a file system with the slot's own
// prototype. The slots of an application's file system run on the
// application's stack; the call is packed into a closure so that it crosses
// the stack switch as one pointer, whatever its arguments are.
#ifndef K4XFILE_CALLFS_H
#define K4XFILE_CALLFS_H

#include <stdint.h>

extern "C" {
// Reports a slot run on a removed file system (assert and FILE GENERIC).
void k4xFileReportDeletedFileSystem(void);
// Runs fn(closure) where application code may run: on the application's
// stack when stack switching is on.
void k4xFileRunOnGameStack(void (*fn)(void* closure), void* closure);
}

namespace k4xfile_detail {
template <typename R, typename F, typename T>
struct Closure {
    F fn;
    T args;
    R result;
    static void Run(void* p)
    {
        Closure* c = static_cast<Closure*>(p);
        c->result = c->args.Apply(c->fn);
    }
};

template <typename... A>
struct Pack;
template <>
struct Pack<> {
    template <typename F>
    auto Apply(F fn) -> decltype(fn())
    {
        return fn();
    }
};
template <typename A1>
struct Pack<A1> {
    A1 a1;
    template <typename F>
    auto Apply(F fn) -> decltype(fn(a1))
    {
        return fn(a1);
    }
};
template <typename A1, typename A2>
struct Pack<A1, A2> {
    A1 a1;
    A2 a2;
    template <typename F>
    auto Apply(F fn) -> decltype(fn(a1, a2))
    {
        return fn(a1, a2);
    }
};
template <typename A1, typename A2, typename A3>
struct Pack<A1, A2, A3> {
    A1 a1;
    A2 a2;
    A3 a3;
    template <typename F>
    auto Apply(F fn) -> decltype(fn(a1, a2, a3))
    {
        return fn(a1, a2, a3);
    }
};
template <typename A1, typename A2, typename A3, typename A4>
struct Pack<A1, A2, A3, A4> {
    A1 a1;
    A2 a2;
    A3 a3;
    A4 a4;
    template <typename F>
    auto Apply(F fn) -> decltype(fn(a1, a2, a3, a4))
    {
        return fn(a1, a2, a3, a4);
    }
};
}  // namespace k4xfile_detail

template <typename R, typename... P, typename... A>
R k4xFileCallFS(k4xFileSystem* fs, R (*fn)(P...), R def, A... args)
{
    if (fs == nullptr || !fs->valid) {
        k4xFileReportDeletedFileSystem();
        return def;
    }
    if (fn == nullptr)
        return def;
    g_k4xFileGlobals.currentFileSystem = fs;
    if (!fs->isUser)
        return fn(static_cast<P>(args)...);
    typedef k4xfile_detail::Pack<P...> PackT;
    k4xfile_detail::Closure<R, R (*)(P...), PackT> c{fn, PackT{static_cast<P>(args)...}, def};
    k4xFileRunOnGameStack(&decltype(c)::Run, &c);
    return c.result;
}

#endif
