// The keyboard: key codes, the key-down and key-up handlers with their chords, held_keys,
// the key ring in emulated_memory, inkey_text, and the lock-key state. A front end reports
// its keys here, as the window library would report them (its modifier bits and special key
// numbers are the reports' format); nothing here calls any front end.
#pragma once

#include <cstdint>

#include "runtime/keyboard/full_screen.h"
#include "runtime/strings/strings.h"

namespace rt {

// ---- Key codes. 1-255 are characters (after the Ctrl fold-back of glut_character_to_key);
// 0x0100-0xFFFF are extended keys, scan code x 256; above 0xFFFF modifiers, lock keys and
// states kept in held_keys.
constexpr int32_t kKeyF1 = 0x3B00;  // F1-F10 are kKeyF1 + (n - 1) * 0x100
constexpr int32_t kKeyF4 = 0x3E00;
constexpr int32_t kKeyF10 = 0x4400;
constexpr int32_t kKeyF11 = 0x8500;
constexpr int32_t kKeyF12 = 0x8600;
constexpr int32_t kKeyHome = 0x4700;
constexpr int32_t kKeyUp = 0x4800;
constexpr int32_t kKeyPageUp = 0x4900;
constexpr int32_t kKeyLeft = 0x4B00;
constexpr int32_t kKeyRight = 0x4D00;
constexpr int32_t kKeyEnd = 0x4F00;
constexpr int32_t kKeyDown = 0x5000;
constexpr int32_t kKeyPageDown = 0x5100;
constexpr int32_t kKeyInsert = 0x5200;
constexpr int32_t kKeyDelete = 0x5300;
constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeyPause = 100019;
constexpr int32_t kKeyBreak = 100318;
constexpr int32_t kKeyNumLock = 100300;
constexpr int32_t kKeyCapsLock = 100301;
constexpr int32_t kKeyScrollLock = 100302;
constexpr int32_t kKeyRightShift = 100303;
constexpr int32_t kKeyLeftShift = 100304;
constexpr int32_t kKeyRightCtrl = 100305;
constexpr int32_t kKeyLeftCtrl = 100306;
constexpr int32_t kKeyRightAlt = 100307;
constexpr int32_t kKeyLeftAlt = 100308;
// States kept in held_keys, never reported as key presses.
constexpr int32_t kStateScrollLockOn = 200011;
constexpr int32_t kStateInsertOn = 200012;
constexpr int32_t kStateKeyZero = 200013;  // stands for key code 0 inside held_keys

// ---- What a front end's key reports call (the front end's thread).

// Modifier mask bits as the window library reports them with its key callbacks.
constexpr int kGlutModifierShift = 1;
constexpr int kGlutModifierCtrl = 2;
constexpr int kGlutModifierAlt = 4;
// glut_special_to_key's answer for a key number that maps to nothing.
constexpr int32_t kNoKey = -1;

// The key code of character `c` from the character callbacks (down and up alike) given the
// modifier mask read inside the callback: with Ctrl, 10 becomes 13 and 1-26 fold back to
// their letters (upper case with Shift); 127 becomes kKeyDelete. Pure.
int32_t glut_character_to_key(unsigned char c, int modifiers);
// The key code of the window library's special key number `n` (F1-F12, cursor block,
// Insert, Num Lock, left/right Shift, Ctrl, Alt), or kNoKey for any other number. Pure.
int32_t glut_special_to_key(int n);

// A key went down (or repeats). Records it in held_keys, then acts on the stop chords
// (Break, Ctrl+Scroll Lock, Alt+F4: program_ended), the pause chords (Pause, Ctrl+Num Lock:
// bit 0 of suspend_flag and event_flag; the next key press only clears the pause), Alt+Enter
// (full_screen_step), and otherwise translates the key with key_translation_table and queues
// the pair in the key ring. Callers: the front end's thread (the callbacks and the key listener),
// display_thread (lock_keys_sync; Caps Lock only, which never reaches the ring), start-up.
// Only the front end's thread may report keys that queue pairs: the ring has a single producer.
// A negative code is no key and changes nothing.
void key_down_event(int32_t code);
// key_down_event for a report that carries the Ctrl state of the key's own moment: Ctrl
// counts as held exactly when `ctrl_down` is true, whatever held_keys says. The window's key
// listener reads its keys apart from the window library's, so the library's reports of Ctrl
// may have been taken before or after the key (a quick Ctrl+Scroll Lock is often over
// before the listener looks). The front end's thread.
void key_down_event_ctrl(int32_t code, bool ctrl_down);
// A character the system composed from a chord of keys (AltGr+Q for "@" on a German layout,
// which Windows reports with Ctrl and Alt held): typed as the character alone, whatever
// modifiers are held, and recorded in held_keys by its own code as key_down_event does, so
// that the key's release finds it. The front end's thread.
void key_down_composed(unsigned char c);
// The pairs the key ring holds at most.
constexpr uint32_t kKeyRingPairs = 15;
// How many more pairs the key ring takes now (0 to kKeyRingPairs). A key that finds no room
// is dropped, as a full keyboard buffer drops it. The room only grows until the producer (the
// front end's thread) queues again, so a producer that waits for room before each key loses
// none. Any thread.
uint32_t key_ring_room();
// A front end that types whole answers when asked (batch) says here that it has typed some
// keys: a --fast run's line editor waits for that (wait_for_typed_keys) rather than polling.
// The front end's thread.
void keys_typed();
// program_thread: waits up to `ms` milliseconds, or until keys_typed finds keys in the ring.
void wait_for_typed_keys(uint32_t ms);
// A key went up: removes it from held_keys. Never touches the ring. Negative: nothing.
// Num Lock's release changes nothing either: Num Lock stands in held_keys for its toggle.
void key_up_event(int32_t code);

// ---- held_keys: the keys down now, each once, in order of pressing. Safe to call from any
// thread (the front end's thread and display_thread change it).
bool key_held(int32_t code);
void held_keys_add(int32_t code);
void held_keys_remove(int32_t code);

// ---- The key ring and its reader.

// One pending pair off the ring as a temporary string: empty when the ring is empty or an
// error is pending (nothing consumed then); one byte for an ordinary character or for (0, 0);
// two bytes (0, scan code) for an extended key. Yields the processor first; never waits.
// program_thread only (the ring's single consumer).
rt_string* inkey_text();

// ---- Lock keys and start-up.

// Start-up on the front end's thread, before program_thread exists: records the toggled lock
// keys and the held Scroll Lock, Shift, Ctrl and Alt keys from the front end's key state
// (front_end::key_state), then empties the ring.
void keyboard_state_init();
// display_thread, on the loop's passes that compose no frame: brings Scroll Lock (the state
// kept in held_keys), Caps Lock and Num Lock in line with the platform's toggles. A change
// of Caps Lock is reported as its key going down or up (the window reports no Caps Lock
// presses); Scroll Lock's state and Num Lock are set in held_keys directly, because the
// window reports every Num Lock press itself (it pauses with Ctrl, it ends a pause) and a
// second report of the same press must not count again.
void lock_keys_sync();
// the front end's thread, before a key that came after the window gained or lost the keyboard focus
// is reported: the releases of keys let go while another window had the focus never
// arrive, so every modifier (Shift, Ctrl, Alt, either side) and Scroll Lock still in
// held_keys that the platform's key state says is not down now is reported released;
// except a modifier whose kind `modifiers`, that key's own modifier mask from the window
// library (kGlutModifier*), shows active. The key state is read later than the key was
// typed, and a modifier typed with it may have been let go since.
void keyboard_focus_changed(int modifiers);

// Back to the state before keyboard_state_init: held_keys empty, the ring empty, the
// full-screen state at its start values. Tests between runs.
void keyboard_reset();

}  // namespace rt
