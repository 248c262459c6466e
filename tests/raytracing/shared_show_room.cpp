#include "shared_show_room.h"

namespace raytracing_test {

bench::ShowRoom& sharedShowRoom() {
  static bench::ShowRoom room;
  return room;
}

}  // namespace raytracing_test
