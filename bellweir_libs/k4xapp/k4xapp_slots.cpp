// One forwarding function per API slot. Each jumps through its slot of the
// table kept by k4xAppEntry, leaving the arguments and the return address
// untouched, so it forwards any signature with the C calling convention.
#include "k4x.h"

#define K4X_STR2(x) #x
#define K4X_STR(x)  K4X_STR2(x)

#if defined(__x86_64__)
#define K4X_FORWARD(index, name, flags)          \
    asm(".text\n"                                \
        ".globl " #name                          \
        "\n"                                     \
        ".def " #name                            \
        "; .scl 2; .type 32; .endef\n"           \
        ".p2align 4\n" #name                     \
        ":\n"                                    \
        "    movq g_k4xApiEntries(%rip), %rax\n" \
        "    jmpq *" K4X_STR(index) "*8(%rax)\n");
#elif defined(__i386__)
#define K4X_FORWARD(index, name, flags)     \
    asm(".text\n"                           \
        ".globl _" #name                    \
        "\n"                                \
        ".def _" #name                      \
        "; .scl 2; .type 32; .endef\n"      \
        ".p2align 4\n"                      \
        "_" #name                           \
        ":\n"                               \
        "    movl _g_k4xApiEntries, %eax\n" \
        "    jmp *" K4X_STR(index) "*4(%eax)\n");
#else
#error "unsupported architecture"
#endif

K4X_API_SLOTS(K4X_FORWARD)
