// The shared slow paths of every wrapper.
#include "host/binding.h"

extern "C" [[gnu::visibility("hidden"), gnu::noinline, gnu::cold]] void* rb_resolveInto(
    rb::Cell* cell, const char* entryName) {
  return *cell = gResolver(entryName);
}

extern "C" [[gnu::visibility("hidden"), gnu::noinline, gnu::cold]] void* rb_lookUp(const char* entryName) {
  return gResolver(entryName);
}

// rb_lookUpAligned: %eax = the entry name; answers the resolver's answer in %eax. It touches
// nothing of its caller's stack above its return address, and aligns the stack to 16 bytes for
// the call into the library and the host's resolver.
// rb_lookUpForCell: %ecx = a trampoline's resolving path, %edx = its cell, %eax = the entry name.
// Answers the resolver's answer in %eax, the trampoline's base in %ecx and the cell in %edx. The
// cell still holds the distance from the base to the resolving path, which gives the base.
// rb_bindAndJump: entered by a jump from a trampoline's resolving path, with %ecx = that path's
// address, %edx = the cell (its entry name right after it), %eax = the unresolved result, and the
// stack as the entry expects it. With an entry, the cell gets the distance to it and the entry is
// jumped to; without one, the cell stays and the unresolved result is returned.
asm(R"(
	.text
	.globl rb_lookUpAligned
	.hidden rb_lookUpAligned
	.type rb_lookUpAligned, @function
rb_lookUpAligned:
	pushl %ebp
	movl %esp, %ebp
	andl $-16, %esp
	subl $12, %esp
	pushl %eax
	call rb_lookUp
	leave
	ret
	.size rb_lookUpAligned, .-rb_lookUpAligned

	.globl rb_lookUpForCell
	.hidden rb_lookUpForCell
	.type rb_lookUpForCell, @function
rb_lookUpForCell:
	subl (%edx), %ecx
	pushl %ecx
	pushl %edx
	call rb_lookUpAligned
	popl %edx
	popl %ecx
	ret
	.size rb_lookUpForCell, .-rb_lookUpForCell

	.globl rb_bindAndJump
	.hidden rb_bindAndJump
	.type rb_bindAndJump, @function
rb_bindAndJump:
	pushl %eax
	leal 4(%edx), %eax
	call rb_lookUpForCell
	testl %eax, %eax
	jz 1f
	addl $4, %esp
	movl %eax, (%edx)
	subl %ecx, (%edx)
	jmp *%eax
1:
	popl %eax
	ret
	.size rb_bindAndJump, .-rb_bindAndJump
)");
