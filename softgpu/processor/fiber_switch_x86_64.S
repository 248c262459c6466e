# Switching between fibers on x86-64 (System V): only the registers a callee must keep are
# saved; the floating-point control words are never changed by the code that runs on
# fibers, so they are not switched.

    .text

# void glowroom_fiber_switch(void** saveStackPointer, void* loadStackPointer)
    .globl glowroom_fiber_switch
    .type glowroom_fiber_switch,@function
glowroom_fiber_switch:
    .cfi_startproc
    endbr64
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    # An indirect jump rather than ret: the return address belongs to the other fiber, and a
    # ret would mislead the processor's return predictor on every switch.
    popq %r8
    jmp *%r8
    .cfi_endproc
    .size glowroom_fiber_switch,.-glowroom_fiber_switch

# The first code a new fiber runs: r12 holds the argument of glowroom_fiber_main.
    .globl glowroom_fiber_start
    .type glowroom_fiber_start,@function
glowroom_fiber_start:
    .cfi_startproc
    .cfi_undefined rip
    endbr64
    movq %r12, %rdi
    andq $-16, %rsp
    call glowroom_fiber_main
    ud2
    .cfi_endproc
    .size glowroom_fiber_start,.-glowroom_fiber_start

    .section .note.GNU-stack,"",%progbits
