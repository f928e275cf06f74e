// Setting and reading back 1 KB of clipboard text through the Clipboard
// extension's table against the same Win32 calls made directly, measured by
// the benchmark application (ext_bench_app) in one run of the launcher:
//   scripts/headless scripts/wine-run build/x86_64/tests/extensions/bench_clipboard.exe
#include <stdio.h>

#include <string>

#include "e2e_run.h"

int main(int argc, char** argv)
{
    std::string text;
    const bool finished = e2e::RunBenchApp("ext_bench", "extapps", argc, argv, 300000, &text);
    double table = 0, direct = 0;
    if (!finished || sscanf(text.c_str(), "clipboard ok table %lf us direct %lf us", &table, &direct) != 2) {
        printf("no result (finished %d): %s\n", (int)finished, text.c_str());
        return 1;
    }
    printf(
        "1 KB set and read back, median of 400 rounds: Clipboard table %.1f us, direct Win32 %.1f us "
        "(table/direct %.2f, goal 1.2)\n",
        table, direct, table / direct);
    return 0;
}
