// The window library's key callbacks, which turn its reports into key codes for the
// keyboard's key_down_event and key_up_event. window_thread, inside the window's callbacks.
#pragma once

namespace window {

// Character down / up (the pointer position is ignored).
void character_down(unsigned char key, int x, int y);
void character_up(unsigned char key, int x, int y);
// Special key down / up: F1-F12, the cursor block, Insert, Num Lock, the modifier keys.
void special_down(int key, int x, int y);
void special_up(int key, int x, int y);

}  // namespace window
