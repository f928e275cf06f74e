// Contacts store figures: loading a file of 10,000 records (every field
// set, a third of the values quoted with commas and line ends inside)
// through k4xContactsDbRead against reading the file into memory and
// splitting it with a plain CSV splitter; and k4xContactsDbWrite of the
// loaded records against one fwrite of the same bytes. Same run, best of
// several rounds. Run a release build: bench_contacts [folder]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "k4xcontacts_db.h"
#include "qztrace.h"

namespace {

// Builds a CSV file of generated records, then times the contacts store against plain code that
// handles the same data. The load rounds run first: each splits the file with PlainSplit and then
// reads it into the one store in main. The write rounds save that loaded store, so they depend on
// the last load having succeeded. The first write is read back to give the bytes for the fwrite
// comparison. For each of the four timings the smallest round is kept, and the ratios are printed
// from those.
typedef std::chrono::steady_clock Clock;

const int kRecords = 10000;
const int kRounds = 7;

std::string Value(int record, int field)
{
    // The longest value, such as record 9999 field 12, comes to 75 bytes, well below the 255 the
    // store keeps, so nothing is cut while loading.
    std::string v = "value " + std::to_string(record) + "-" + std::to_string(field) + " of the contact";
    // Five of a record's 15 fields meet this, for example fields 0, 3, 6, 9 and 12 of record 0.
    if ((record + field) % 3 == 0)
        v += ", with a comma,\r\nand a \"quote\" on a second line";
    return v;
}

std::string MakeFile()
{
    std::string out = "\"DisplayName\",\"deleted\"\n";
    for (int r = 0; r < kRecords; ++r) {
        for (int f = 0; f < K4X_CONTACTS_FIELDS; ++f) {
            std::string v = Value(r, f);
            out += '"';
            for (char c : v) {
                // A quote inside a quoted value is written twice, so the splitter and the store
                // can tell it from the closing one.
                if (c == '"')
                    out += '"';
                out += c;
            }
            out += "\",";
        }
        // Each value already ended with a comma, so the line end closes an empty 16th column, the
        // place of the deleted mark.
        out += '\n';
    }
    return out;
}

// The reference: the whole file read at once, then split into values.
size_t PlainSplit(const char* path)
{
    FILE* f = fopen(path, "rb");
    if (f == NULL)
        return 0;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    std::string text((size_t)n, 0);
    size_t got = fread(&text[0], 1, (size_t)n, f);
    fclose(f);
    text.resize(got);
    std::vector<std::string> values;
    std::string v;
    bool quoted = false;
    // Skips the header line. With no line feed in the text, find gives npos, and adding 1 wraps to
    // 0, so the scan starts at the beginning.
    size_t i = text.find('\n') + 1;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                // Two quotes in a row stand for one and the value goes on; a single quote ends the
                // quoted part.
                if (i + 1 < text.size() && text[i + 1] == '"')
                    v += text[++i];
                else
                    quoted = false;
            } else {
                v += c;
            }
        } else if (c == '"') {
            // From here commas and line ends belong to the value, until the closing quote.
            quoted = true;
        } else if (c == ',' || c == '\n') {
            // The generated rows give 16 values each, 15 ended by commas and an empty one by the
            // line feed, so 10,000 records give 160,000.
            values.push_back(v);
            v.clear();
        } else if (c != '\r') {
            v += c;
        }
    }
    return values.size();
}

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string folder = argc > 1 ? argv[1] : ".";
    std::string path = folder + "/bench-contactsdb.csv", copy = folder + "/bench-fwrite.csv";
    std::string file = MakeFile();
    FILE* f = fopen(path.c_str(), "w");
    if (f == NULL || fwrite(file.data(), 1, file.size(), f) != file.size()) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    // Closing flushes the buffered bytes; the first round reads the file by its path.
    fclose(f);
    QzTraceStateInit();

    // Starting far above any real time lets the first round replace these.
    double load = 1e9, plain = 1e9, write = 1e9, one = 1e9;
    size_t values = 0;
    k4xContactsDb db = {};
    for (int round = 0; round < kRounds; ++round) {
        Clock::time_point t = Clock::now();
        values = PlainSplit(path.c_str());
        plain = std::min(plain, Seconds(t));
        t = Clock::now();
        // The same store is read into each round, so the record count also shows that a read
        // replaces the earlier records instead of adding to them.
        if (!k4xContactsDbRead(&db, path.c_str()) || db.records.num_p != (u32)kRecords) {
            fprintf(stderr, "load failed\n");
            return 1;
        }
        load = std::min(load, Seconds(t));
    }
    std::string written;
    for (int round = 0; round < kRounds; ++round) {
        Clock::time_point t = Clock::now();
        if (!k4xContactsDbWrite(&db, path.c_str())) {
            fprintf(stderr, "write failed\n");
            return 1;
        }
        write = std::min(write, Seconds(t));
        // Done once and outside both timed spans, as the clock is started again below.
        if (round == 0) {
            FILE* in = fopen(path.c_str(), "rb");
            char buf[65536];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, in)) > 0)
                written.append(buf, n);
            fclose(in);
        }
        t = Clock::now();
        FILE* out = fopen(copy.c_str(), "wb");
        fwrite(written.data(), 1, written.size(), out);
        // Closed before the time is taken, so flushing the buffer counts as part of the write.
        fclose(out);
        one = std::min(one, Seconds(t));
    }
    printf("records %d, %zu bytes, %zu values split\n", kRecords, file.size(), values);
    printf("load   %8.2f ms   plain read+split %8.2f ms   ratio %.2f (goal 3)\n", load * 1e3, plain * 1e3,
           load / plain);
    printf("write  %8.2f ms   one fwrite       %8.2f ms   ratio %.2f (goal 2)\n", write * 1e3, one * 1e3,
           write / one);
    k4xContactsDbClear(&db);
    QzTraceStateTerminate();
    remove(path.c_str());
    remove(copy.c_str());
    return 0;
}
