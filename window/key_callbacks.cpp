// The key callbacks beside the window: modifiers are read here, inside the callback, the
// only place the window library reports them; translation belongs to the keyboard. A focus
// change that came before the key is passed on first, so that a modifier released in
// another window no longer counts for it.
#include "window/key_callbacks.h"

#include <GL/freeglut.h>

#include "runtime/keyboard/keyboard.h"
#include "window/window_system.h"

namespace window {

void character_down(unsigned char key, int, int) {
  const int modifiers = glutGetModifiers();
  focus_catch_up(modifiers);
  rt::key_down_event(rt::glut_character_to_key(key, modifiers));
}

void character_up(unsigned char key, int, int) {
  const int modifiers = glutGetModifiers();
  focus_catch_up(modifiers);
  rt::key_up_event(rt::glut_character_to_key(key, modifiers));
}

void special_down(int key, int, int) {
  focus_catch_up(glutGetModifiers());
  const int32_t code = rt::glut_special_to_key(key);
  if (code != rt::kNoKey) rt::key_down_event(code);
}

void special_up(int key, int, int) {
  focus_catch_up(glutGetModifiers());
  const int32_t code = rt::glut_special_to_key(key);
  if (code != rt::kNoKey) rt::key_up_event(code);
}

}  // namespace window
