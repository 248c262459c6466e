// Switching between fibers on AArch64 (AAPCS64). Saved on the stack being left, in a block
// of 176 bytes, lowest address first: x19 to x28, the frame pointer x29 and the link
// register x30 (the return address of the call into the switch), d8 to d15, then FPCR, so
// that a fiber's flush-to-zero or rounding mode stays its own. The layout is shared with
// fiber.cpp, which lays out a new fiber's first block.

    .text

// void glowroom_fiber_switch(void** saveStackPointer, void* loadStackPointer)
    .globl glowroom_fiber_switch
    .type glowroom_fiber_switch,%function
    .p2align 4
glowroom_fiber_switch:
    .cfi_startproc
    sub sp, sp, #176
    .cfi_def_cfa_offset 176
    stp x19, x20, [sp, #0]
    stp x21, x22, [sp, #16]
    stp x23, x24, [sp, #32]
    stp x25, x26, [sp, #48]
    stp x27, x28, [sp, #64]
    stp x29, x30, [sp, #80]
    stp d8, d9, [sp, #96]
    stp d10, d11, [sp, #112]
    stp d12, d13, [sp, #128]
    stp d14, d15, [sp, #144]
    .cfi_offset x19, -176
    .cfi_offset x20, -168
    .cfi_offset x21, -160
    .cfi_offset x22, -152
    .cfi_offset x23, -144
    .cfi_offset x24, -136
    .cfi_offset x25, -128
    .cfi_offset x26, -120
    .cfi_offset x27, -112
    .cfi_offset x28, -104
    .cfi_offset x29, -96
    .cfi_offset x30, -88
    .cfi_offset d8, -80
    .cfi_offset d9, -72
    .cfi_offset d10, -64
    .cfi_offset d11, -56
    .cfi_offset d12, -48
    .cfi_offset d13, -40
    .cfi_offset d14, -32
    .cfi_offset d15, -24
    mrs x9, fpcr
    str x9, [sp, #160]
    mov x9, sp
    str x9, [x0]
    // From here on the stack is the other side's, laid out alike: the unwind rules above
    // describe it, so a debugger or profiler stopped here walks the side being entered.
    mov sp, x1
    ldr x9, [sp, #160]
    msr fpcr, x9
    ldp x19, x20, [sp, #0]
    ldp x21, x22, [sp, #16]
    ldp x23, x24, [sp, #32]
    ldp x25, x26, [sp, #48]
    ldp x27, x28, [sp, #64]
    ldp x29, x30, [sp, #80]
    ldp d8, d9, [sp, #96]
    ldp d10, d11, [sp, #112]
    ldp d12, d13, [sp, #128]
    ldp d14, d15, [sp, #144]
    add sp, sp, #176
    .cfi_def_cfa_offset 0
    .cfi_restore x19
    .cfi_restore x20
    .cfi_restore x21
    .cfi_restore x22
    .cfi_restore x23
    .cfi_restore x24
    .cfi_restore x25
    .cfi_restore x26
    .cfi_restore x27
    .cfi_restore x28
    .cfi_restore x29
    .cfi_restore x30
    .cfi_restore d8
    .cfi_restore d9
    .cfi_restore d10
    .cfi_restore d11
    .cfi_restore d12
    .cfi_restore d13
    .cfi_restore d14
    .cfi_restore d15
    ret
    .cfi_endproc
    .size glowroom_fiber_switch,.-glowroom_fiber_switch

// The first code a new fiber runs: x19 holds the Fiber, whose first member is the stack
// pointer its resumer saved. The unwind rule of this frame continues there: a backtrace on
// the fiber goes on through the switch into the code that resumed it.
    .globl glowroom_fiber_start
    .type glowroom_fiber_start,%function
    .p2align 4
glowroom_fiber_start:
    .cfi_startproc
    // CFA = *(x19 + 0) + 176: DW_CFA_def_cfa_expression, DW_OP_breg19 0, DW_OP_deref,
    // DW_OP_plus_uconst 176.
    .cfi_escape 0x0f, 0x06, 0x83, 0x00, 0x06, 0x23, 0xb0, 0x01
    .cfi_offset x19, -176
    .cfi_offset x20, -168
    .cfi_offset x21, -160
    .cfi_offset x22, -152
    .cfi_offset x23, -144
    .cfi_offset x24, -136
    .cfi_offset x25, -128
    .cfi_offset x26, -120
    .cfi_offset x27, -112
    .cfi_offset x28, -104
    .cfi_offset x29, -96
    .cfi_offset x30, -88
    nop
// Where the switch enters a new fiber: an address past the first instruction, so that a
// debugger looking up the return address less one finds this function's unwind rules.
    .globl glowroom_fiber_entry
glowroom_fiber_entry:
    mov x0, x19
    mov x29, #0
    bl glowroom_fiber_main
    brk #1000
    .cfi_endproc
    .size glowroom_fiber_start,.-glowroom_fiber_start

    .section .note.GNU-stack,"",%progbits
