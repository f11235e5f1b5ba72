// The shared slow paths of every wrapper.
#include "host_binding/binding.h"

extern "C" [[gnu::visibility("hidden"), gnu::noinline, gnu::cold]] void* rb_resolveInto(
    rb::ByHandCell* cell, const char* entryName) {
  return *cell = gResolver(entryName);
}

extern "C" [[gnu::visibility("hidden"), gnu::noinline, gnu::cold]] void* rb_lookUp(const char* entryName) {
  return gResolver(entryName);
}

// rb_lookUpAligned: %eax = the entry name; answers the resolver's answer in %eax. It touches
// nothing of its caller's stack above its return address, and aligns the stack to 16 bytes for
// the call into the library and the host's resolver.
// rb_bind, the binder of every trampoline's cell (host_binding/binding.h): entered by a jump from a
// resolving path, with %ecx = that path's address, %edx = the cell, and the stack as the
// trampoline's paths expect it. The cell still holds the distance from the base to the resolving
// path, which gives the base.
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

	.globl rb_bind
	.hidden rb_bind
	.type rb_bind, @function
rb_bind:
	subl (%edx), %ecx
	pushl %ecx
	pushl %edx
	movl )" RB_STR(RB_CELL_ENTRY_NAME) R"((%edx), %eax
	addl %edx, %eax
	call rb_lookUpAligned
	popl %edx
	popl %ecx
	testl %eax, %eax
	jz 1f
	movl %eax, )" RB_STR(RB_CELL_ANSWER) R"((%edx)       # answered: the answer kept,
	subl %ecx, %eax                                      # and the path: the answer itself,
	cmpl $0, )" RB_STR(RB_CELL_ANSWERED) R"((%edx)
	je 2f
	movl )" RB_STR(RB_CELL_ANSWERED) R"((%edx), %eax     # or the cell's answered path
2:
	movl %eax, (%edx)
	addl %eax, %ecx
	jmp *%ecx
1:
	movl )" RB_STR(RB_CELL_UNANSWERED) R"((%edx), %eax   # null: the cell's unanswered path,
	testl %eax, %eax
	jnz 2b
	movl )" RB_STR(RB_CELL_ANSWER) R"((%edx), %eax       # or none: the unresolved result
	ret
	.size rb_bind, .-rb_bind
)");
