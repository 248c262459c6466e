#pragma once
// The 3D content of the screen pictures, drawn over the backgrounds every frame: the title
// texts on effect target 0, the welcome banner on effect target 1, the turning box and the
// greeting banner on effect target 2.

#include "passes/screen_frame.h"
#include "show/show_content.h"

namespace show {

// Records text pass A, text pass B and the box pass, in this order, each appending its list
// to frame.frameLists. The texts move with frame.showTime; the box's orbiting camera uses
// showTimeBefore, the show time before the frame's clock advance.
void drawScreenContent(const passes::ScreenFrame& frame, ShowContent& content,
                       float showTimeBefore);

}  // namespace show
