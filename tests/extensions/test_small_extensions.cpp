// The SMS, location, OS exec, read-string and clipboard extensions over
// stand-ins for their hosts and for the SMS window and the text-entry
// dialog.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>

#include <string>
#include <vector>

#include "ext_fakes.h"
#include "k4x/k4x_ext.h"
#include "k4xcallback.h"
#include "k4xdevice_lifecycle.h"
#include "k4xext.h"
#include "k4xsms.h"
#include "native_services.h"

namespace {

// The table is fetched before each test body, so tests built on this fixture start with SMS
// already granted. A test that must change a setting before the first request can't derive from
// it.
class SmsTest : public ExtTest {
protected:
    void SetUp() override
    {
        ExtTest::SetUp();
        ASSERT_EQ(0, Get(K4X_EXT_SMS, &sms, sizeof sms));
    }
    k4xExtSMSTable sms;
};

std::string Numbered(int i)
{
    return "message " + std::to_string(i);
}

// Sixty-five sends into 64 places push out the oldest: index 0 then holds message 2 and index 63
// message 65. One more send moves index 0 on to message 3.
TEST_F(SmsTest, TheHistoryKeepsTheLast64MessagesCut)
{
    // The starting count may be anything, since 65 sends fill the history and replace whatever it
    // held. That is why the checks below use fixed numbers and not a difference from this count.
    const s32 before = k4xSMSSentCount();  // kept over applications
    for (int i = 1; i <= 65; ++i)
        ASSERT_EQ(0, sms.sendMessage(Numbered(i).c_str(), "+44 555"));
    ASSERT_EQ(64, k4xSMSSentCount());
    EXPECT_STREQ("message 2", k4xSMSSent(0)->body);
    EXPECT_STREQ("message 65", k4xSMSSent(63)->body);
    EXPECT_STREQ("+44 555", k4xSMSSent(63)->destination);
    // An index equal to the count is already out of range and must give NULL.
    EXPECT_EQ(nullptr, k4xSMSSent(64));
    EXPECT_EQ(65, ext().smsRefreshes);
    (void)before;

    // Both texts are longer than the history keeps. The send still succeeds, and 255 of the 300
    // body characters and 63 of the 100 number characters remain.
    const std::string body(300, 'b'), number(100, '7');
    ASSERT_EQ(0, sms.sendMessage(body.c_str(), number.c_str()));
    EXPECT_EQ(body.substr(0, 255), k4xSMSSent(63)->body);
    EXPECT_EQ(number.substr(0, 63), k4xSMSSent(63)->destination);
    EXPECT_STREQ("message 3", k4xSMSSent(0)->body);
}

TEST_F(SmsTest, RefusedMessagesLeaveTheHistoryAlone)
{
    // A known newest entry, sent before the count is taken, makes the test independent of what
    // earlier tests left in the history.
    ASSERT_EQ(0, sms.sendMessage("kept", "1"));
    const s32 count = k4xSMSSentCount();
    struct Case {
        const char* body;
        const char* destination;
        const char* enabled;
        s32 code;
        const char* detail;
    };
    // The NULL arguments are tried with SMS enabled and the disabled setting with good arguments,
    // so each row has one cause of refusal and the code tells which check answered.
    const Case cases[] = {
        {nullptr, "1", "true", 1, " - K4X_SMS_ERR_PARAM"},
        {"text", nullptr, "true", 1, " - K4X_SMS_ERR_PARAM"},
        {"text", "1", "false", 4, " - K4X_SMS_ERR_UNAVAIL"},
    };
    for (const Case& c : cases) {
        SetConfig("SMSEnabled", c.enabled);
        EXPECT_EQ(1, sms.sendMessage(c.body, c.destination)) << c.detail;
        const ExtError e = ErrorOfExtension(K4X_EXT_SMS);
        EXPECT_EQ(c.code, e.code);
        EXPECT_EQ(K4X_ERROR_PRIORITY_NORMAL, e.priority);
        EXPECT_NE(std::string::npos, e.text.find(c.detail)) << e.text;
    }
    // In a full history the count stays at 64 even when a message is added, so the newest body is
    // compared as well. A refused message that got in would have replaced "kept" as the last one.
    EXPECT_EQ(count, k4xSMSSentCount());
    EXPECT_STREQ("kept", k4xSMSSent(count - 1)->body);
}

// Derives from ExtTest directly because SmsTest asks for the extension in SetUp, which would be
// too early for the settings changed here.
class AvailabilityTest : public ExtTest {};

// The settings are read when the extension is first asked for.
TEST_F(AvailabilityTest, SMSAndLocationAreUnavailableWhileTheirSettingIsOff)
{
    SetConfig("SMSEnabled", "false");
    SetConfig("LocationAvailable", "false");
    k4xExtSMSTable sms;
    k4xExtLocationTable loc;
    EXPECT_EQ(1, Get(K4X_EXT_SMS, &sms, sizeof sms));
    EXPECT_EQ(1, Get(K4X_EXT_LOCATION, &loc, sizeof loc));
    SetConfig("SMSEnabled", "true");
    EXPECT_EQ(1, Get(K4X_EXT_SMS, &sms, sizeof sms));  // refused for this application
}

// What the callback saw, copied into strings during the call so that the checks don't depend on
// the message outliving it.
struct Received {
    std::vector<std::string> senders, bodies;
    std::vector<u32> ids;
    // True where the message's pointers lead to its own text fields and not to the buffers of the
    // sender.
    std::vector<bool> ownTexts;
};
// Global so that the plain callback function can reach it; its address is also the user pointer
// given at registration.
Received g_received;

// The results go to the global and not through the user pointer, so a wrong user pointer fails its
// own check without sending the data elsewhere.
s32 OnMessage(void* data, void* user)
{
    const k4xSMSReceived* m = (const k4xSMSReceived*)data;
    EXPECT_EQ(&g_received, user);
    g_received.ids.push_back(m->id);
    g_received.senders.push_back(m->sender);
    g_received.bodies.push_back(m->body);
    // Compares addresses, not characters: equal text in a foreign buffer would not count.
    g_received.ownTexts.push_back(m->sender == m->senderText && m->body == m->bodyText);
    return 0;
}

// By the time the queue is processed, the local message is gone and the static buffers hold the
// texts of the latest call. The receiver therefore has to copy the texts when the message comes
// in.
void Incoming(u32 id, const char* sender, const char* body)
{
    // The window's own buffers: reused for the next message.
    static char senderBuffer[512], bodyBuffer[512];
    // With 512 bytes the 400-character body passes through whole, so any cut seen later was made
    // by the SMS code and not here.
    snprintf(senderBuffer, sizeof senderBuffer, "%s", sender);
    snprintf(bodyBuffer, sizeof bodyBuffer, "%s", body);
    k4xSMSReceived m = {};
    m.id = id;
    m.timestamp = 1234;
    m.sender = senderBuffer;
    m.body = bodyBuffer;
    k4xSMSSimulateIncoming(&m);
}

// Follows one registration through reception before the start, two queued messages, an overfull
// queue, a stop and a disabled setting. The counts add up over the whole test: 2 messages, then 16
// more, then no others.
TEST_F(SmsTest, MessagesQueuedTogetherKeepTheirOwnTexts)
{
    g_received = Received();
    ASSERT_EQ(0, sms.registerCallback(K4X_SMS_NOTIFY_RECEIVED, (void*)OnMessage, &g_received));
    Incoming(1, "+1 before", "not receiving yet");
    EXPECT_TRUE(nsvc::HasLine("Received SMS but ignoring as k4xSMSReceiveStart has not been called"));
    // Registering alone delivers nothing; the message sent before this call is lost and not kept
    // for later, as the two ids checked below show.
    ASSERT_EQ(0, sms.receiveStart());
    const std::string longBody(400, 'x'), longSender(100, '9');
    Incoming(7, "+44 111", "first");
    Incoming(8, longSender.c_str(), longBody.c_str());
    EXPECT_TRUE(g_received.ids.empty());  // at the next callback processing
    k4xCallbacksProcessQueue();
    ASSERT_EQ(2u, g_received.ids.size());
    EXPECT_EQ(7u, g_received.ids[0]);
    EXPECT_EQ("+44 111", g_received.senders[0]);
    EXPECT_EQ("first", g_received.bodies[0]);
    EXPECT_EQ(longSender.substr(0, 63), g_received.senders[1]);
    EXPECT_EQ(longBody.substr(0, 255), g_received.bodies[1]);
    EXPECT_TRUE(g_received.ownTexts[0] && g_received.ownTexts[1]);

    // More than the slots at once: the surplus is dropped, the rest kept.
    for (int i = 0; i < 20; ++i)
        Incoming(100 + i, "+1", Numbered(i).c_str());
    k4xCallbacksProcessQueue();
    // Of the 20 messages, numbers 0 to 15 take the 16 slots and 16 to 19 are dropped. The last
    // body being "message 15" shows that the newest are lost, not the oldest.
    ASSERT_EQ(2u + 16u, g_received.ids.size());
    EXPECT_EQ("message 15", g_received.bodies.back());

    sms.receiveStop();
    Incoming(9, "+1", "after stop");
    // Reception has a setting of its own, read at this call although the extension was granted
    // long before. The refusal carries code 4, as for a send while SMS is disabled.
    SetConfig("SMSReceiveEnabled", "false");
    EXPECT_EQ(1, sms.receiveStart());
    EXPECT_EQ(4, ErrorOfExtension(K4X_EXT_SMS).code);
    Incoming(10, "+1", "reception off");
    EXPECT_TRUE(nsvc::HasLine("Incoming SMS: Not simulating as SMS reception is disabled"));
    // Processes the queue once more, so that a message wrongly accepted after the stop or with
    // reception off would show in the count.
    k4xCallbacksProcessQueue();
    EXPECT_EQ(18u, g_received.ids.size());
    // A NULL message has to be tolerated; there is no result to check, only that the call returns.
    k4xSMSSimulateIncoming(nullptr);
}

class LocationTest : public ExtTest {};

// Getting and stopping fail before the start, and a second start fails without ending the first,
// since the place can still be read after it.
TEST_F(LocationTest, TheConfiguredPlaceBetweenStartAndStop)
{
    k4xExtLocationTable loc;
    ASSERT_EQ(0, Get(K4X_EXT_LOCATION, &loc, sizeof loc));
    k4xLocation l;
    // The fill pattern shows afterwards that get writes its five values and leaves the reserved
    // bytes as the caller had them.
    memset(&l, 0xAB, sizeof l);
    EXPECT_EQ(1, loc.get(&l));
    EXPECT_EQ(1, loc.stop());
    EXPECT_EQ(0, loc.start());
    EXPECT_EQ(1, loc.start());
    EXPECT_EQ(1, loc.get(nullptr));
    ASSERT_EQ(0, loc.get(&l));
    EXPECT_EQ(51.5, l.latitude);
    EXPECT_EQ(-0.12, l.longitude);
    EXPECT_EQ(35.25, l.altitude);
    EXPECT_EQ(10.0, l.horizontalAccuracy);
    EXPECT_EQ(7.5, l.verticalAccuracy);
    for (u8 b : l.reserved)
        EXPECT_EQ(0xAB, b);
    EXPECT_EQ(0, loc.stop());
    EXPECT_EQ(1, loc.get(&l));
}

class OsTest : public ExtTest {};

// A scratch folder with files of the given names (empty ones).
class Scratch {
public:
    explicit Scratch(const std::vector<std::string>& files)
    {
        // mkdtemp writes the unique name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/k4x-osexec-XXXXXX";
        dir_ = mkdtemp(pattern);
        for (const std::string& f : files)
            fclose(fopen(Path(f).c_str(), "wb"));
    }
    // Removes the whole tree, including what a test adds itself, such as the folder made beside
    // the files.
    ~Scratch() { std::filesystem::remove_all(dir_); }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

TEST_F(OsTest, TheTargetGoesToTheShellAloneAndOnlyAbove32Succeeds)
{
    k4xExtOSExecTable exec;
    ASSERT_EQ(0, Get(K4X_EXT_OS_EXEC, &exec, sizeof exec));
    // A missing or empty target is refused before anything else: even with exitAfter set, the
    // application is not ended. Compare the missing file further down, which is refused too but
    // does end it.
    EXPECT_EQ(1, exec.execute(nullptr, false));
    EXPECT_EQ(1, exec.execute("", true));
    EXPECT_TRUE(ext().opened.empty());
    EXPECT_TRUE(ext().exits.empty());

    struct Case {
        intptr_t answer;
        k4xResult result;
    };
    std::vector<Case> cases = {{33, 0}, {32, 1}, {2, 1}, {0, 1}};
    // The low 32 bits of this answer are just 2, so code that narrowed it to an int before
    // comparing with 32 would report a failure.
    if (sizeof(intptr_t) > 4)  // a handle above 2^32 is still above 32
        cases.push_back({(intptr_t)((uint64_t)1 << 32) + 2, 0});
    // Spaces, quotes, & and | would split or alter a command line. The target must arrive as one
    // unchanged string.
    const char* target = "https://example.org/a b&c|d \"quoted\" 'single'";
    for (const Case& c : cases) {
        ext().shellAnswer = c.answer;
        EXPECT_EQ(c.result, exec.execute(target, false)) << (long long)c.answer;
    }
    // One opening per case: the target went to the shell for the failing answers too, so those
    // failures come from the answer and not from an earlier refusal.
    ASSERT_EQ(cases.size(), ext().opened.size());
    EXPECT_EQ(target, ext().opened.back());
    EXPECT_TRUE(ext().exits.empty());

    // exitAfter ends the application whatever the result.
    Scratch scratch({"there.doc"});
    ext().shellAnswer = 2;
    EXPECT_EQ(1, exec.execute(scratch.Path("missing.doc").c_str(), true));
    ext().shellAnswer = 42;
    EXPECT_EQ(0, exec.execute(scratch.Path("there.doc").c_str(), true));
    EXPECT_EQ((std::vector<int>{0, 0}), ext().exits);
}

// Documents and web and mail URLs reach the shell; nothing that it would
// run as a program does, however it is named.
TEST_F(OsTest, OnlyDocumentsAndWebAndMailUrlsReachTheShell)
{
    k4xExtOSExecTable exec;
    ASSERT_EQ(0, Get(K4X_EXT_OS_EXEC, &exec, sizeof exec));
    // The value is copied into a string at once, because the setenv below may invalidate the
    // pointer that getenv returned.
    const char* pathext = getenv("PATHEXT");
    const std::string oldPathext = pathext != nullptr ? pathext : "";
    // The made-up .K4XRUN can only be known as a program through this variable, so x.k4xrun proves
    // that the list is consulted, and without regard to case.
    setenv("PATHEXT", ".COM;.EXE;.K4XRUN", 1);
    // The refused program names exist as files, so their refusal can't be put down to a missing
    // file.
    Scratch s({"doc one & two.txt", "Report.PDF", "x.exe", "X.EXE", "x.exe.", "x.exe ", "x.bat", "x.cmd",
               "x.lnk", "x.cpl", "x.msi", "x.vbs", "x.ps1", "x.k4xrun", "runme", "runme.exe"});
    // A folder with a document's extension: the name alone would pass, so the kind of entry has to
    // be checked.
    std::filesystem::create_directory(s.Path("folder.txt"));
    struct Case {
        std::string target;
        std::string opened;  // empty: refused
        const char* why;
    } cases[] = {
        {s.Path("doc one & two.txt"), s.Path("doc one & two.txt"), nullptr},
        {s.Path("Report.PDF"), s.Path("Report.PDF"), nullptr},
        {"http://example.org/?q=a&b", "http://example.org/?q=a&b", nullptr},
        {"HTTPS://example.org/x.exe", "HTTPS://example.org/x.exe", nullptr},
        {"mailto:someone@example.org", "mailto:someone@example.org", nullptr},
        {s.Path("x.exe"), "", "would be run"},
        {s.Path("X.EXE"), "", "would be run"},
        {s.Path("x.exe."), "", "would be run"},
        {s.Path("x.exe "), "", "would be run"},
        {s.Path("x.bat"), "", "would be run"},
        {s.Path("x.cmd"), "", "would be run"},
        {s.Path("x.lnk"), "", "would be run"},
        {s.Path("x.cpl"), "", "would be run"},
        {s.Path("x.msi"), "", "would be run"},
        {s.Path("x.vbs"), "", "would be run"},
        {s.Path("x.ps1"), "", "would be run"},
        {s.Path("x.k4xrun"), "", "would be run"},  // through PATHEXT
        {s.Path("runme"), "", "without an extension"},
        {s.Path("nothing"), "", "no such file"},  // runme.exe beside it
        {s.Path("runme.exe doc one & two.txt"), "", "no such file"},
        {s.Path("folder.txt"), "", "not a file"},
        {s.Path("doc one & two.txt") + ":x.exe", "", "colon"},
        {"file://" + s.Path("x.exe"), "", "only http, https and mailto"},
        {"file://" + s.Path("doc one & two.txt"), "", "only http, https and mailto"},
        {"ftp://example.org/x", "", "only http, https and mailto"},
        {"javascript:alert(1)", "", "only http, https and mailto"},
        {"ms-settings:", "", "only http, https and mailto"},
        {"shell:startup", "", "only http, https and mailto"},
    };
    ext().shellAnswer = 42;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ext().opened.clear();
        nsvc::Lines().clear();
        EXPECT_EQ(c.opened.empty() ? 1 : 0, exec.execute(c.target.c_str(), false));
        if (c.opened.empty()) {
            EXPECT_TRUE(ext().opened.empty());
            bool traced = false;
            // The reason is matched along with the refusal, so a target turned down by the wrong
            // check fails the test.
            for (const std::string& line : nsvc::Lines())
                traced = traced || (line.find("k4xExt_OSExecExecute refused: ") != std::string::npos &&
                                    line.find(c.why) != std::string::npos);
            EXPECT_TRUE(traced) << c.why;
        } else {
            EXPECT_EQ(std::vector<std::string>{c.opened}, ext().opened);
        }
    }
    // The environment belongs to the process, so later tests would otherwise see the changed list.
    setenv("PATHEXT", oldPathext.c_str(), 1);
}

TEST_F(OsTest, ReadStringAnswersTheDialogsTextOrNull)
{
    k4xExtOSReadStringTable rs;
    ASSERT_EQ(0, Get(K4X_EXT_OS_READ_STRING, &rs, sizeof rs));
    ext().textEntry.typed = "\xce\xa9mega";
    char* first = rs.readString("Name \xe2\x82\xac", 7);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("\xce\xa9mega", first);
    EXPECT_EQ(1024u, ext().textEntry.outSize);
    ext().textEntry.typed = "again";
    // The same address comes back and the earlier text is gone, so a caller has to copy a text it
    // wants to keep. A NULL caption reaches the dialog as an empty one.
    EXPECT_EQ(first, rs.readString(nullptr, 0));  // one buffer, overwritten
    EXPECT_STREQ("again", first);
    // Both a positive and a negative dialog answer give NULL, even though the buffer still holds
    // an older text.
    for (int answer : {1, -1}) {
        ext().textEntry.answer = answer;
        EXPECT_EQ(nullptr, rs.readString("x", 0)) << answer;
    }
    EXPECT_EQ((std::vector<std::string>{"Name \xe2\x82\xac", "", "x", "x"}), ext().textEntry.captions);
    EXPECT_EQ((std::vector<unsigned>{7, 0, 0, 0}), ext().textEntry.flags);
    // The handset keyboard is off while the dialog is up, and on again after.
    EXPECT_EQ((std::vector<bool>{false, false, false, false}), ext().textEntry.keyboardOn);
    EXPECT_TRUE(ext().keyboardInput);
}

class ClipboardTest : public ExtTest {
protected:
    void SetUp() override
    {
        ExtTest::SetUp();
        ASSERT_EQ(0, Get(K4X_EXT_CLIPBOARD, &clip, sizeof clip));
    }
    k4xExtClipboardTable clip;
};

TEST_F(ClipboardTest, SetReplacesEverythingAndChecksTheHandOver)
{
    FakeClipboard& c = ext().clipboard;
    c.otherFormats = 2;
    ASSERT_EQ(0, clip.setText("hello"));
    // The length 6 takes in the terminator, which must be part of the block handed over.
    EXPECT_EQ(std::string("hello", 6), std::string(c.block.begin(), c.block.end()));
    EXPECT_EQ(0, c.otherFormats);  // emptied first
    // Setting an empty text empties the clipboard and puts no block there; hence the second
    // emptying counted below.
    EXPECT_EQ(0, clip.setText(""));
    EXPECT_FALSE(c.hasText);
    EXPECT_EQ(2, c.empties);

    // A NULL text is refused before the clipboard is opened, so the number of openings stays the
    // same.
    const int opens = c.openCount;
    EXPECT_EQ(1, clip.setText(nullptr));
    EXPECT_EQ(opens, c.openCount);
    c.accepts = false;
    EXPECT_EQ(1, clip.setText("refused"));
    c.opens = false;
    EXPECT_EQ(1, clip.setText("busy"));
    // Also covers the refused hand-over above: that path had opened the clipboard and must have
    // closed it again.
    EXPECT_FALSE(c.open);
}

TEST_F(ClipboardTest, GetCopiesWithinTheBlockAndTheBuffer)
{
    FakeClipboard& c = ext().clipboard;
    struct Case {
        const char* what;
        std::vector<char> block;  // empty: no text
        int otherFormats;
        s32 size;
        bool buffer;
        s32 result;
        const char* text;  // NULL: buffer untouched
    };
    // Results count the terminator. Size 3 leaves room for "he" and its zero, giving 3; the
    // unterminated block of 5 bytes gives 5 characters plus an added zero, so 6. An empty
    // clipboard answers 0, one holding only other data -1.
    const Case cases[] = {
        {"cut", {'h', 'e', 'l', 'l', 'o', 0}, 0, 3, true, 3, "he"},
        {"whole", {'h', 'e', 'l', 'l', 'o', 0}, 0, 100, true, 6, "hello"},
        {"exact", {'h', 'e', 'l', 'l', 'o', 0}, 0, 6, true, 6, "hello"},
        {"unterminated", {'h', 'e', 'l', 'l', 'o'}, 0, 100, true, 6, "hello"},
        {"size 1", {'h', 'i', 0}, 0, 1, true, 1, ""},
        {"size 0", {'h', 'i', 0}, 0, 0, true, 0, nullptr},
        {"negative size", {'h', 'i', 0}, 0, -5, true, 0, nullptr},
        {"no buffer", {'h', 'i', 0}, 0, 10, false, 0, nullptr},
        {"empty", {}, 0, 10, true, 0, nullptr},
        {"other data only", {}, 2, 10, true, -1, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.hasText = !k.block.empty();
        std::vector<char>(k.block).swap(c.block);  // exactly sized: nothing readable past it
        c.otherFormats = k.otherFormats;
        char buffer[100];
        // The marker tells an untouched buffer from one that received an empty text.
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(k.result, clip.getText(k.buffer ? buffer : nullptr, k.size));
        if (k.text != nullptr) {
            EXPECT_STREQ(k.text, buffer);
        } else {
            EXPECT_EQ('#', buffer[0]);
        }
        // Checked for the early returns too: no path may leave the clipboard open or its block
        // locked.
        EXPECT_FALSE(c.open);
        EXPECT_EQ(0, c.locked);
    }
    c.opens = false;
    char buffer[8];
    EXPECT_EQ(-1, clip.getText(buffer, sizeof buffer));
}

}  // namespace
