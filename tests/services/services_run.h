// Runs of the services' test applications by the real launcher: a folder
// with the launcher, a data folder (rom://) holding files made by the real
// tools, and what the run left on the writable drive (ram://).
#ifndef SERVICES_RUN_H
#define SERVICES_RUN_H

#include <string>

#include "k4x_systest.h"

namespace svcrun {

class Folder {
public:
    // The launcher installed; data\ and data-ram\ beside it.
    Folder();
    bool ok() const { return ok_; }
    std::string Data(const std::string& name) const;
    std::string Ram(const std::string& name) const;
    // Runs python3 on the script (written to the data folder) there, with
    // the arguments; gzip, xz and openssl are on its path. 0 on success,
    // -1 when it did not end within timeoutMs.
    int Python(const std::string& script, const std::string& arguments, DWORD timeoutMs, std::string* output);
    // Runs <app>.k86 of the test's applications with app.vfg's [k4x] lines
    // and extra arguments; true when it ended by itself.
    bool Run(const std::string& app, const std::string& vfg, const std::string& extra, DWORD timeoutMs);
    std::string Trace() const;

private:
    k4xtest::TempDir dir_;
    bool ok_ = false;
};

// The python3 script that writes the deterministic inputs of the runs
// (text-like, random and repetitive data) and packs them with the tools:
// <name>.zz (python3's zlib), <name>.gz (gzip -n), <name>.lzma (xz's raw
// LZMA1 behind the 13-byte header with the true size).
extern const char* const kMakeInputs;

}  // namespace svcrun

#endif
