// Fibres: create, switch, exit, the pool, the first frame and the thread's
// stack bounds.
#include "exec_fixture.h"

#include "k4xstackswitch_arch.h"

using namespace exectest;

namespace {

// Creates fibres, switches between them and the main fibre, and checks the order of execution, the
// stack each one runs on and the thread's stack bounds. An entry function gets a pointer to a
// struct on the test's stack and reports through it, since the test regains control only when the
// entry switches back, exits or returns. The pool has three entries, one of them held by the main
// fibre, so a test can have at most two more fibres at a time.
struct Bounds {
    void* limit;
    void* base;
};

// Reads the bounds in force at the moment of the call, so it must run on the fibre whose bounds
// are wanted.
Bounds ThreadBounds()
{
    Bounds b;
    void* allocation;
    k4xFibreGetThreadStack_platform(&b.limit, &b.base, &allocation);
    return b;
}

// Shared by the test and the entry function. Both append to steps, so the sequence of numbers is
// the sequence in which control passed between them.
struct PingPong {
    k4xFibre* main;
    k4xFibre* self;
    std::vector<int> steps;
    Bounds inside;
    // Copied while the fibre runs, because its pool entry is free by the time the test compares.
    u8* low;
    bool localOnOwnStack;
};

void* PingPongEntry(void* param)
{
    PingPong* p = static_cast<PingPong*>(param);
    int local = 0;
    // Relies on self being stored by the test before the first switch; creating a fibre does not
    // run it.
    p->localOnOwnStack = OnStackOf(p->self, &local);
    p->inside = ThreadBounds();
    p->low = p->self->stackLow;
    p->steps.push_back(1);
    k4xFibreSwitch(p->main);
    p->steps.push_back(3);
    // Returning from an entry leads to k4xFibreExit and on to the main fibre; the line sink is
    // checked for that call.
    return reinterpret_cast<void*>(7);
}

class FibreTest : public ExecTest {};

TEST_F(FibreTest, SwitchesBackAndForthAndEndsInTheMainFibreWhenItsEntryReturns)
{
    PingPong p{};
    p.main = k4xFibreGetMain();
    ASSERT_NE(p.main, nullptr);
    EXPECT_EQ(k4xFibreGetCurrent(), p.main);
    Bounds before = ThreadBounds();

    p.self = k4xFibreCreate(&PingPongEntry, 0x8000, &p, nullptr);
    ASSERT_NE(p.self, nullptr);
    // Callee-saved registers and floating-point state survive the switches.
    volatile double kept = 1.25;
    // Runs the entry up to its own switch, step 1. The second switch below resumes it after that
    // point for step 3, and its return brings control back here for step 4.
    k4xFibreSwitch(p.self);
    p.steps.push_back(2);
    EXPECT_EQ(k4xFibreGetCurrent(), p.main);
    k4xFibreSwitch(p.self);
    p.steps.push_back(4);

    EXPECT_EQ(p.steps, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(kept, 1.25);
    EXPECT_TRUE(p.localOnOwnStack);
    // The bounds followed the running fibre, and came back.
    EXPECT_EQ(p.inside.limit, (void*)p.low);
    EXPECT_EQ((u8*)p.inside.base, p.low + 0x8000);
    Bounds after = ThreadBounds();
    EXPECT_EQ(after.limit, before.limit);
    EXPECT_EQ(after.base, before.base);
    EXPECT_EQ(k4xFibreGetCurrent(), p.main);
    // The returned fibre's pool entry is free again.
    EXPECT_FALSE(k4xFibreIsValid(p.self));
    EXPECT_EQ(LinesWith("calling k4xFibreExit() (rtn=").size(), 1u);
}

void* Idle(void*)
{
    return nullptr;
}

TEST_F(FibreTest, FirstFrameIs48BytesBelowTheTopAndTheFourthFibreFails)
{
    k4xFibre* a = k4xFibreCreate(&Idle, 0x8000, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    u8* top = a->stackLow + 0x8000;
    u8* sp = static_cast<u8*>(k4xFibreGetStackPtr(a));
    // The 48 bytes hold the saved words, zeroed, and above them the address of the start routine,
    // which is where the first switch to the fibre has to arrive.
    EXPECT_EQ(sp, top - 48);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(sp) % 8, 0u);
    void** words = reinterpret_cast<void**>(sp);
    for (int i = 0; i < K4X_FIBRE_SAVED_WORDS; ++i)
        EXPECT_EQ(words[i], nullptr);
    EXPECT_EQ(words[K4X_FIBRE_SAVED_WORDS], reinterpret_cast<void*>(&k4xFibreStart_platform));

    // The main fibre, a and b fill the pool of three.
    k4xFibre* b = k4xFibreCreate(&Idle, 0x8000, nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(k4xFibreCreate(&Idle, 0x8000, nullptr, nullptr), nullptr);
    EXPECT_EQ(LinesWith("ran out of handles").size(), 1u);
    ASSERT_EQ(AssertBoxes().size(), 1u);
    EXPECT_NE(AssertBoxes()[0].find("error allocating fibre"), std::string::npos);

    // A fibre that never ran is freed by terminate, not the main fibre's stack.
    k4xFibreTerminate();
    // Nothing ever switched to a, so only the terminate can have released its entry. The init that
    // follows brings the service back for the fixture's teardown.
    EXPECT_FALSE(k4xFibreIsValid(a));
    k4xFibreInit();
}

TEST_F(FibreTest, ExitIsRefusedFromTheMainFibreAndToItself)
{
    k4xFibre* main = k4xFibreGetMain();
    k4xFibre* a = k4xFibreCreate(&Idle, 0x4000, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    // Refused when called on the main fibre: the call returns, the main fibre stays current and an
    // assert box explains why.
    k4xFibreExit(a);
    EXPECT_EQ(k4xFibreGetCurrent(), main);
    EXPECT_TRUE(k4xFibreIsValid(main));
    ASSERT_FALSE(AssertBoxes().empty());
    EXPECT_NE(AssertBoxes().back().find("You can't exit the fibre from the main thread"), std::string::npos);

    // Emptied so that the first box found below belongs to the switch and not to the refused exit.
    AssertBoxes().clear();
    // The target is already the running fibre, which counts as a failed switch.
    k4xFibreSwitch(main);
    EXPECT_NE(AssertBoxes().at(0).find("k4xFibreSwitch failed"), std::string::npos);
}

struct Exiter {
    k4xFibre* main;
    bool after = false;
};

void* ExitEntry(void* param)
{
    Exiter* e = static_cast<Exiter*>(param);
    k4xFibreExit(e->main);
    // Reached only if the exit returned, so the flag staying false proves that the rest of the
    // fibre was abandoned.
    e->after = true;
    return nullptr;
}

TEST_F(FibreTest, ExitAbandonsTheFibreAndFreesItsEntry)
{
    // Lives on the main fibre's stack, so it can still be read once the fibre is gone.
    Exiter e;
    e.main = k4xFibreGetMain();
    k4xFibre* f = k4xFibreCreate(&ExitEntry, 0x8000, &e, nullptr);
    ASSERT_NE(f, nullptr);
    k4xFibreSwitch(f);
    EXPECT_FALSE(e.after);
    EXPECT_FALSE(k4xFibreIsValid(f));
    EXPECT_EQ(k4xFibreGetCurrent(), e.main);
    // Its slot is reusable.
    k4xFibre* g = k4xFibreCreate(&Idle, 0x8000, nullptr, nullptr);
    EXPECT_NE(g, nullptr);
}

}  // namespace
