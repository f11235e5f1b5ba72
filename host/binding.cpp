// The shared slow path of every wrapper.
#include "host/binding.h"

extern "C" [[gnu::visibility("hidden"), gnu::noinline, gnu::cold]] void* rb_resolveInto(
    rb::Cell* cell, const char* entryName) {
  return *cell = gResolver(entryName);
}

// rb_resolveCell: %eax = the cell, %edx = the entry name; resolves into the cell and answers
// the entry (or null) in %eax. It touches nothing of its caller's stack above its return address,
// and aligns the stack to 16 bytes for the call into the library and the host's resolver.
// rb_bindAndJump: entered by jmp from a pass-through trampoline whose cell is empty, with
// %eax = the cell, %edx = the entry name, %ecx = the unresolved result, and the caller's return
// address and arguments untouched on the stack. Jumps to the entry, or returns the unresolved result.
asm(R"(
	.text
	.globl rb_resolveCell
	.hidden rb_resolveCell
	.type rb_resolveCell, @function
rb_resolveCell:
	pushl %ebp
	movl %esp, %ebp
	andl $-16, %esp
	subl $8, %esp
	pushl %edx
	pushl %eax
	call rb_resolveInto
	leave
	ret
	.size rb_resolveCell, .-rb_resolveCell

	.globl rb_bindAndJump
	.hidden rb_bindAndJump
	.type rb_bindAndJump, @function
rb_bindAndJump:
	pushl %ecx
	call rb_resolveCell
	popl %ecx
	testl %eax, %eax
	jz 1f
	jmp *%eax
1:
	movl %ecx, %eax
	ret
	.size rb_bindAndJump, .-rb_bindAndJump
)");
