// The keyboard as the viewer reads it: a key press reduced to one character (the key's
// character ignoring modifiers) and modifier flags, and the key table that decides what
// that character does. Plain C++ so that the table is tested without a window system;
// the Qt values it reads are mirrored here and checked against Qt where the events arrive.
#pragma once

#include <cstdint>

namespace corvinel {

// Modifier flags, with the values the viewer's key table was written for.
enum ModifierFlag : uint32_t {
    kShiftKeyMask = 0x20000,
    kControlKeyMask = 0x40000,
    kAlternateKeyMask = 0x80000,  // Option: Alt here
    kCommandKeyMask = 0x100000,   // Command: Super (Qt's Meta) here
};
// Holding all three stores a preset instead of recalling it.
constexpr uint32_t kPresetStoreMask = kControlKeyMask | kAlternateKeyMask | kCommandKeyMask;

// Character codes of the keys that have no printable character.
enum KeyCharacter : char16_t {
    kNoCharacter = 0,
    kTabCharacter = 0x09,
    kCarriageReturnCharacter = 0x0d,
    kEscapeCharacter = 0x1b,
    kDeleteCharacter = 0x7f,  // Backspace
    kUpArrowFunctionKey = 0xF700,
    kDownArrowFunctionKey = 0xF701,
    kLeftArrowFunctionKey = 0xF702,
    kRightArrowFunctionKey = 0xF703,
    kF1FunctionKey = 0xF704,
    kF11FunctionKey = 0xF70E,
    kInsertFunctionKey = 0xF727,
    kDeleteFunctionKey = 0xF728,
    kHomeFunctionKey = 0xF729,
    kEndFunctionKey = 0xF72B,
    kPageUpFunctionKey = 0xF72C,
    kPageDownFunctionKey = 0xF72D,
};

// Qt's key codes and modifier bits that the mapping reads (Qt::Key, Qt::KeyboardModifier).
namespace qtkey {
constexpr int kEscape = 0x01000000;
constexpr int kTab = 0x01000001;
constexpr int kBacktab = 0x01000002;
constexpr int kBackspace = 0x01000003;
constexpr int kReturn = 0x01000004;
constexpr int kEnter = 0x01000005;
constexpr int kInsert = 0x01000006;
constexpr int kDelete = 0x01000007;
constexpr int kHome = 0x01000010;
constexpr int kEnd = 0x01000011;
constexpr int kLeft = 0x01000012;
constexpr int kUp = 0x01000013;
constexpr int kRight = 0x01000014;
constexpr int kDown = 0x01000015;
constexpr int kPageUp = 0x01000016;
constexpr int kPageDown = 0x01000017;
constexpr int kF1 = 0x01000030;
constexpr int kF35 = 0x01000052;
constexpr uint32_t kShiftModifier = 0x02000000;
constexpr uint32_t kControlModifier = 0x04000000;
constexpr uint32_t kAltModifier = 0x08000000;
constexpr uint32_t kMetaModifier = 0x10000000;
}  // namespace qtkey

// A key press as the key table sees it. character is kNoCharacter for keys that give none
// (modifier keys alone, media keys): those are not handled and change nothing.
struct KeyStroke {
    char16_t character = kNoCharacter;
    uint32_t modifierFlags = 0;

    bool operator==(const KeyStroke&) const = default;
};

// Reduces a Qt key code and modifier bits to the character ignoring modifiers (a letter is
// lowercase without Shift and uppercase with it) and the viewer's modifier flags.
KeyStroke keyStrokeForQtKey(int qtKey, uint32_t qtModifiers);

enum class KeyAction {
    None,            // not handled
    ResetCamera,     // glide to the default camera
    PlayPause,       // movie rate 0 <-> 1
    DecreaseLength,  // trail length -5
    IncreaseLength,  // trail length +5
    ZoomIn,          // zooming +0.15 while held
    ZoomOut,         // zooming -0.15 while held
    StorePreset,     // keep the camera under the letter
    RecallPreset,    // glide to the camera kept under the letter
    Forward,         // Right: a step on while paused, a jump of 5 s while playing
    Backward,        // Left: a step back while paused, a jump back of 5 s while playing
    FarForward,      // Shift+Right: a jump of 60 s
    FarBackward,     // Shift+Left: a jump back of 60 s
    GoToStart,       // Home: the movie's first picture
    FullScreen,      // F11: full screen on, or back to the window as it was
    Faster,          // ]: the movie's next speed up
    Slower,          // [: the movie's next speed down
    StrideUp,        // } (Shift+]): the trail's next stride up, fewer pictures kept
    StrideDown,      // { (Shift+[): the trail's next stride down
    LessSensitive,   // Ctrl+Shift+, (Ctrl+< as Qt reports it): moving parts' sensitivity down
    MoreSensitive,   // Ctrl+Shift+. (Ctrl+>): up
};

// The jumps the arrow keys make, in seconds.
constexpr double kJumpSeconds = 5.0;
constexpr double kFarJumpSeconds = 60.0;

// What one key press does.
struct KeyCommand {
    KeyAction action = KeyAction::None;
    double duration = 1.0;  // seconds of a camera glide: 5 with Option (or Shift+Escape), else 1

    bool handled() const { return action != KeyAction::None; }
};

KeyCommand keyCommandFor(const KeyStroke& stroke);

// The zoom speed an arrow key sets, in units per rendered frame.
constexpr double kZoomStep = 0.15;

}  // namespace corvinel
