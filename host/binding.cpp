// The shared slow path of every wrapper.
#include "host/binding.h"

extern "C" [[gnu::visibility("hidden"), gnu::noinline, gnu::cold]] void* rb_resolveInto(
    rb::Cell* cell, const char* entryName) {
  return *cell = gResolver(entryName);
}

// rb_bindAndJump: entered by jmp from a trampoline whose cell is empty, with
//   %eax = the cell, %edx = the entry name, %ecx = the unresolved result,
// and the caller's return address and arguments untouched on the stack. Resolves into the cell,
// then jumps to the entry, or returns the unresolved result in %eax. The stack is aligned to 16
// bytes for the call into the library and the host's resolver.
asm(R"(
	.text
	.globl rb_bindAndJump
	.hidden rb_bindAndJump
	.type rb_bindAndJump, @function
rb_bindAndJump:
	pushl %ecx
	pushl %ebp
	movl %esp, %ebp
	andl $-16, %esp
	subl $8, %esp
	pushl %edx
	pushl %eax
	call rb_resolveInto
	movl %ebp, %esp
	popl %ebp
	popl %ecx
	testl %eax, %eax
	jz 1f
	jmp *%eax
1:
	movl %ecx, %eax
	ret
	.size rb_bindAndJump, .-rb_bindAndJump

)");
