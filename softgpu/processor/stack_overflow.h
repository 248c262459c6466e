#pragma once
// A stack overflow on a fiber ends the process with a message that says so, instead of a
// bare crash or, worse, writes into whatever lies below the stack.

namespace softgpu {

// Installs, once per process, a handler of SIGSEGV and SIGBUS that recognises a fault in
// the guard region of the running fiber's stack, and gives the calling thread an alternate
// signal stack for it to run on (by then the fiber's own stack is used up). Faults anywhere
// else go on to the handler that was there before, or to the default action.
void watchForStackOverflow();

}  // namespace softgpu
