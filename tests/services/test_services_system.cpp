// End to end: an application run by the real launcher decodes files the
// real tools made, by stream and in one call; checks an openssl signature
// and digest; keeps its record across runs. In both stack modes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "services_run.h"

using namespace k4xtest;

namespace {

// openssl's key, signature, modulus and digest of plain.
const char kSign[] = R"PY(
import subprocess
run = lambda *a: subprocess.run(a, capture_output=True, check=True).stdout
run('openssl', 'genrsa', '-f4', '-out', 'key.pem', '1024')
run('openssl', 'dgst', '-sha1', '-sign', 'key.pem', '-out', 'plain.sig', 'plain')
modulus = run('openssl', 'rsa', '-in', 'key.pem', '-noout', '-modulus').decode().strip()
open('modulus.bin', 'wb').write(bytes.fromhex(modulus.split('=')[1]))
print(run('openssl', 'dgst', '-sha1', '-r', 'plain').decode().split()[0])
)PY";

// Keeps the order of the matching lines and ends each with a newline, even a last line that had
// none. Without a match the result is empty, so joining two calls shows whether either kind of
// line was written.
std::string Lines(const std::string& text, const std::string& prefix)
{
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            out += line + "\n";
    return out;
}

TEST(ServicesSystem, ToolMadeFilesSignatureDigestAndRecord)
{
    // Each mode gets a folder of its own, so its first run finds no record from the other. A
    // failed ASSERT leaves the whole test, so the second mode is then not tried.
    for (const char* stackSwitch : {"0", "1"}) {
        SCOPED_TRACE(std::string("StackSwitch=") + stackSwitch);
        svcrun::Folder f;
        ASSERT_TRUE(f.ok());
        std::string out;
        ASSERT_EQ(0, f.Python(svcrun::kMakeInputs, "plain:text:300000", 60000, &out)) << out;
        std::string digest;
        // Must follow the step that makes the inputs, because openssl signs and digests the
        // finished plain.
        ASSERT_EQ(0, f.Python(kSign, "", 60000, &digest)) << digest;
        // A SHA-1 digest is 20 bytes, so 40 hex digits; the cut drops the line end that print
        // adds.
        digest = digest.substr(0, 40);
        std::string plain;
        ASSERT_TRUE(ReadFile(f.Data("plain"), &plain));
        ASSERT_EQ(300000u, plain.size());
        // The application reads plain.txt.
        ASSERT_TRUE(CopyFileTo(f.Data("plain"), f.Data("plain.txt")));

        const std::string vfg = "MemSize=16777216\n";
        const std::string extra = std::string("--k4x:StackSwitch=") + stackSwitch;
        ASSERT_TRUE(f.Run("svc_check", vfg, extra, 60000));
        std::string results;
        ReadFile(f.Ram("results.txt"), &results);
        const std::string n = std::to_string(plain.size());
        // The whole text is compared, so a missing, extra or reordered line fails too. The get
        // comes before the put: in a new folder it fails with 4, and the put then stores the
        // record.
        EXPECT_EQ("stream plain.gz 0 " + n + "\nstream plain.zz 0 " + n + "\nstream plain.lzma 0 " + n +
                      "\noneshot plain.gz 0 " + n + "\noneshot plain.zz 0 " + n + "\noneshot plain.lzma 0 " +
                      n + "\nsha1 " + digest + " 0\nrsa 0 0\nrsa-flipped 1 0\nrand 1 0\nget 1 4 -\nput 0 0\n",
                  results)
            << f.Trace();
        for (const char* name : {"plain.gz", "plain.zz", "plain.lzma"}) {
            for (const char* way : {".stream", ".oneshot"}) {
                std::string decoded;
                EXPECT_TRUE(ReadFile(f.Ram(std::string(name) + way), &decoded)) << name << way;
                // Compared inside EXPECT_TRUE so that a mismatch prints the decoded size and not
                // 300000 bytes of text.
                EXPECT_TRUE(decoded == plain) << name << way << ": " << decoded.size() << " bytes";
            }
        }

        // The next run reads the record back.
        DeleteFileA(f.Ram("results.txt").c_str());
        ASSERT_TRUE(f.Run("svc_check", vfg, extra, 60000));
        ReadFile(f.Ram("results.txt"), &results);
        // Put lines are joined in to show that there are none: once the get succeeds, nothing is
        // stored again.
        EXPECT_EQ("get 0 0 the record this application stored\n",
                  Lines(results, "get") + Lines(results, "put"));

        // A damaged record is reported as such.
        std::string record;
        ASSERT_TRUE(ReadFile(f.Ram("appdata.t7m"), &record));
        // Flips one bit and leaves the length as it was, so only the content can give the damage
        // away. The index needs a record of at least 3 bytes.
        record[record.size() - 3] ^= 0x01;
        ASSERT_TRUE(WriteFile(f.Ram("appdata.t7m"), record));
        DeleteFileA(f.Ram("results.txt").c_str());
        ASSERT_TRUE(f.Run("svc_check", vfg, extra, 60000));
        ReadFile(f.Ram("results.txt"), &results);
        // 1001 here against 4 in the first run tells a damaged record from an absent one, and no
        // put line may follow.
        EXPECT_EQ("get 1 1001 -\n", Lines(results, "get") + Lines(results, "put"));
    }
}

}  // namespace
