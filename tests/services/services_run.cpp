/*
 * Turns a temporary folder into a small installation of the launcher, fills its data folder and
 * runs test applications in it. ok() has to be checked first; then Python makes the inputs, Run
 * puts the application and its app.vfg beside them and waits, and Ram and Trace give access to
 * what the run left. Runs on one Folder share the same directories, so a later run finds the files
 * of an earlier one.
 */
#include "services_run.h"

#include "e2e_run.h"

using namespace k4xtest;

namespace svcrun {

// "text:text:16777216:8" writes text, text.zz, text.gz and text.lzma, the last with an 8 MiB
// dictionary; without the fourth field it is 1 MiB. The dictionary size goes both to xz and into
// the header, and the two must agree.
const char* const kMakeInputs = R"PY(
# name:kind:bytes[:dictionary MiB] ... -> name, name.zz, name.gz, name.lzma
import random, struct, subprocess, sys, zlib

WORDS = ['handset', 'simulator', 'stream', 'the', 'quick', 'brown', 'fox', 'jumps',
         'over', 'lazy', 'dog', 'record', 'checksum', 'yield', 'surface', 'key']

def text(n):
    rng = random.Random(7)
    out, size, i = [], 0, 0
    while size < n:
        line = 'line %d: %s\n' % (i, ' '.join(rng.choice(WORDS) for _ in range(9)))
        out.append(line)
        size += len(line)
        i += 1
    return ''.join(out).encode()[:n]

def noise(n):
    return random.Random(11).randbytes(n)

def repetitive(n):
    rng = random.Random(5)
    unit = b'a block that repeats 0123456789 ' * 4
    out = bytearray()
    while len(out) < n:
        out += unit
        if rng.random() < 0.01:
            out.append(rng.randrange(256))
    return bytes(out[:n])

KINDS = {'text': text, 'random': noise, 'repetitive': repetitive}

for spec in sys.argv[1:]:
    name, kind, size, *rest = spec.split(':')
    dictionary = int(rest[0]) if rest else 1
    data = KINDS[kind](int(size))
    open(name, 'wb').write(data)
    open(name + '.zz', 'wb').write(zlib.compress(data, 6))
    with open(name + '.gz', 'wb') as f:
        subprocess.run(['gzip', '-c', '-n', '-6', name], stdout=f, check=True)
    raw = subprocess.run(['xz', '--format=raw', '--lzma1=preset=6,dict=%dMiB' % dictionary, '-c', name],
                         capture_output=True, check=True).stdout
    header = bytes([0x5D]) + struct.pack('<I', dictionary << 20) + struct.pack('<Q', len(data))
    open(name + '.lzma', 'wb').write(header + raw)
)PY";

Folder::Folder()
{
    ok_ = InstallLauncher(dir_) && CreateDirectoryA((dir_ / "data").c_str(), NULL) &&
          CreateDirectoryA((dir_ / "work").c_str(), NULL);
}

std::string Folder::Data(const std::string& name) const
{
    return JoinPath(dir_ / "data", name);
}

std::string Folder::Ram(const std::string& name) const
{
    return JoinPath(dir_ / "data-ram", name);
}

int Folder::Python(const std::string& script, const std::string& arguments, DWORD timeoutMs,
                   std::string* output)
{
    // Counts over the whole process, so no two calls use the same script name.
    static int n = 0;
    std::string file = "script" + std::to_string(n++) + ".py";
    // -1 also means that the script could not be written.
    if (!WriteFile(Data(file), script))
        return -1;
    std::string data = e2e::UnixPath(dir_ / "data");
    int rc = e2e::RunShell("cd '" + data + "' && python3 " + file + " " + arguments, dir_, timeoutMs, output);
    DeleteFileA(Data(file).c_str());
    return rc;
}

bool Folder::Run(const std::string& app, const std::string& vfg, const std::string& extra, DWORD timeoutMs)
{
    std::string k86 = Data(app + ".k86");
    // app.vfg is written anew for each run, so no setting carries over.
    if (!CopyFileTo(JoinPath(JoinPath(BinDir(), "svcapps"), app + ".k86"), k86) ||
        !WriteFile(Data("app.vfg"), "[k4x]\n" + vfg))
        return false;
    Process p;
    std::string args = "--dll=" + k86 + " --data=" + (dir_ / "data") +
                       " --k4x:ErrorDontStop=1 --k4x:AssertDontStop=1 " + extra;
    if (!p.Start(dir_ / "QuorvexSystem.exe", args, dir_ / "work"))
        return false;
    // Only ending in time counts; the exit code is not looked at.
    return p.Wait(timeoutMs).finished;
}

std::string Folder::Trace() const
{
    std::string s;
    ReadFile(JoinPath(dir_ / "work", "qztrace.txt"), &s);
    return s;
}

}  // namespace svcrun
