#pragma once
// The show's room for the tests that trace it: built once per test program, since loading
// the show's content takes a while, and rebuilt per show time with ShowRoom::buildFrame.

#include "../../tools/bench/show_room.h"

namespace raytracing_test {

bench::ShowRoom& sharedShowRoom();

}  // namespace raytracing_test
