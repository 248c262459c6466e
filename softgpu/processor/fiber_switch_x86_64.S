// Switching between fibers on x86-64 (System V). Saved on the stack being left, lowest
// address first: MXCSR and the x87 control word (8 bytes), r15, r14, r13, r12, rbx, rbp,
// then the return address of the call into the switch: the registers a callee must keep
// and the floating-point modes, so that a fiber's flush-to-zero or rounding mode stays its
// own. The layout is shared with fiber.cpp, which lays out a new fiber's first block.
//
// CET: the switch starts with endbr64 and leaves by ret, as indirect branch tracking asks,
// but it does not move the shadow stack with the stack. The object is therefore marked for
// indirect branch tracking only when the compiler marks code for it (-fcf-protection), and
// never for shadow stacks: a binary linked from it is not shadow-stack marked.

#if defined(__CET__)
#define GLOWROOM_CET_IBT (__CET__ & 1)
#else
#define GLOWROOM_CET_IBT 0
#endif

    .text

// void glowroom_fiber_switch(void** saveStackPointer, void* loadStackPointer)
    .globl glowroom_fiber_switch
    .type glowroom_fiber_switch,@function
    .p2align 4
glowroom_fiber_switch:
    .cfi_startproc
    endbr64
    pushq %rbp
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset rbp, 0
    pushq %rbx
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset rbx, 0
    pushq %r12
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset r12, 0
    pushq %r13
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset r13, 0
    pushq %r14
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset r14, 0
    pushq %r15
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset r15, 0
    subq $8, %rsp
    .cfi_adjust_cfa_offset 8
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    // From here on the stack is the other side's, laid out alike: the unwind rules above
    // describe it, so a debugger or profiler stopped here walks the side being entered.
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    .cfi_adjust_cfa_offset -8
    popq %r15
    .cfi_adjust_cfa_offset -8
    .cfi_restore r15
    popq %r14
    .cfi_adjust_cfa_offset -8
    .cfi_restore r14
    popq %r13
    .cfi_adjust_cfa_offset -8
    .cfi_restore r13
    popq %r12
    .cfi_adjust_cfa_offset -8
    .cfi_restore r12
    popq %rbx
    .cfi_adjust_cfa_offset -8
    .cfi_restore rbx
    popq %rbp
    .cfi_adjust_cfa_offset -8
    .cfi_restore rbp
    ret
    .cfi_endproc
    .size glowroom_fiber_switch,.-glowroom_fiber_switch

// The first code a new fiber runs: r12 holds the Fiber, whose first member is the stack
// pointer its resumer saved. The unwind rule of this frame continues there: a backtrace on
// the fiber goes on through the switch into the code that resumed it.
    .globl glowroom_fiber_start
    .type glowroom_fiber_start,@function
    .p2align 4
glowroom_fiber_start:
    .cfi_startproc
    // CFA = *(r12 + 0) + 64: DW_CFA_def_cfa_expression, DW_OP_breg12 0, DW_OP_deref,
    // DW_OP_plus_uconst 64.
    .cfi_escape 0x0f, 0x05, 0x7c, 0x00, 0x06, 0x23, 0x40
    .cfi_offset rip, -8
    .cfi_offset rbp, -16
    .cfi_offset rbx, -24
    .cfi_offset r12, -32
    .cfi_offset r13, -40
    .cfi_offset r14, -48
    .cfi_offset r15, -56
    endbr64
// Where the switch enters a new fiber: an address past the first instruction, so that a
// debugger looking up the return address less one finds this function's unwind rules.
    .globl glowroom_fiber_entry
glowroom_fiber_entry:
    movq %r12, %rdi
    xorl %ebp, %ebp
    andq $-16, %rsp
    call glowroom_fiber_main
    ud2
    .cfi_endproc
    .size glowroom_fiber_start,.-glowroom_fiber_start

    .section .note.GNU-stack,"",@progbits

#if GLOWROOM_CET_IBT
// GNU_PROPERTY_X86_FEATURE_1_AND: IBT (bit 0) only, never SHSTK (bit 1).
    .section .note.gnu.property,"a",@note
    .p2align 3
    .long 4
    .long 16
    .long 5
    .asciz "GNU"
    .long 0xc0000002
    .long 4
    .long 1
    .p2align 3
#endif
