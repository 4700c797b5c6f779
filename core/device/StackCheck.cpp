#include "StackCheck.h"

namespace StackCheck {

namespace {
thread_local int32_t offBytes = 0;
} // namespace

int32_t TakeOffBytes()
{
    const int32_t bytes = offBytes;
    offBytes = 0;
    return bytes;
}

void Detail::KeepOffBytes(int32_t bytes)
{
    if (offBytes == 0)
        offBytes = bytes;
}

} // namespace StackCheck

#if defined(_WIN32) && defined(__i386__)
// uint32_t PeloxStackCheck_Call(fn, words, bytes, offBytes), cdecl. ebx keeps the stack pointer
// a __stdcall callee returns with (the one before the arguments); ebx, esi and edi are kept by
// every callee, cdecl or not. After the call the difference is stored and the stack put back.
asm(R"(
    .text
    .globl _PeloxStackCheck_Call
    .def _PeloxStackCheck_Call; .scl 2; .type 32; .endef
_PeloxStackCheck_Call:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %esp, %ebx
    movl 16(%ebp), %ecx
    subl %ecx, %esp
    movl %esp, %edi
    movl 12(%ebp), %esi
    cld
    rep movsb
    call *8(%ebp)
    movl %esp, %ecx
    subl %ebx, %ecx
    movl 20(%ebp), %edx
    movl %ecx, (%edx)
    movl %ebx, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
#endif
