#include "core/KeyMap.h"

namespace corvinel {

namespace {
char16_t characterForQtKey(int key, bool shift) {
    using namespace qtkey;
    if (key >= 'A' && key <= 'Z') {
        return static_cast<char16_t>(shift ? key : key - 'A' + 'a');
    }
    if (key > 0 && key < 0x01000000) {
        // Printable keys carry their Unicode code point; beyond 16 bits there is no single
        // character to give.
        return key <= 0xFFFF ? static_cast<char16_t>(key) : char16_t{kNoCharacter};
    }
    if (key >= kF1 && key <= kF35) {
        return static_cast<char16_t>(kF1FunctionKey + (key - kF1));
    }
    switch (key) {
        case kEscape:
            return kEscapeCharacter;
        case kTab:
        case kBacktab:
            return kTabCharacter;
        case kBackspace:
            return kDeleteCharacter;
        case kReturn:
        case kEnter:
            return kCarriageReturnCharacter;
        case kInsert:
            return kInsertFunctionKey;
        case kDelete:
            return kDeleteFunctionKey;
        case kHome:
            return kHomeFunctionKey;
        case kEnd:
            return kEndFunctionKey;
        case kLeft:
            return kLeftArrowFunctionKey;
        case kUp:
            return kUpArrowFunctionKey;
        case kRight:
            return kRightArrowFunctionKey;
        case kDown:
            return kDownArrowFunctionKey;
        case kPageUp:
            return kPageUpFunctionKey;
        case kPageDown:
            return kPageDownFunctionKey;
        default:
            return kNoCharacter;  // modifier keys alone, media and other special keys
    }
}
}  // namespace

KeyStroke keyStrokeForQtKey(int qtKey, uint32_t qtModifiers) {
    using namespace qtkey;
    KeyStroke stroke;
    const bool shift = (qtModifiers & kShiftModifier) != 0;
    stroke.character = characterForQtKey(qtKey, shift);
    if (shift) {
        stroke.modifierFlags |= kShiftKeyMask;
    }
    if (qtModifiers & kControlModifier) {
        stroke.modifierFlags |= kControlKeyMask;
    }
    if (qtModifiers & kAltModifier) {
        stroke.modifierFlags |= kAlternateKeyMask;
    }
    if (qtModifiers & kMetaModifier) {
        stroke.modifierFlags |= kCommandKeyMask;
    }
    return stroke;
}

KeyCommand keyCommandFor(const KeyStroke& stroke) {
    KeyCommand command;
    const char16_t c = stroke.character;
    // Option makes a glide slow. Common window managers (openbox, GNOME) take Alt+Escape for
    // themselves, so Shift+Escape, which none takes, is the slow glide home as well.
    const bool slow = (stroke.modifierFlags & kAlternateKeyMask) ||
                      (c == kEscapeCharacter && (stroke.modifierFlags & kShiftKeyMask));
    command.duration = slow ? 5.0 : 1.0;
    switch (c) {
        case kEscapeCharacter:
            command.action = KeyAction::ResetCamera;
            break;
        case u' ':
            command.action = KeyAction::PlayPause;
            break;
        case u',':
        case u'.': {
            // With Ctrl and Shift, the sensitivity of the moving parts; else the length.
            const uint32_t both = kControlKeyMask | kShiftKeyMask;
            const bool sensitivity = (stroke.modifierFlags & both) == both;
            command.action =
                c == u',' ? (sensitivity ? KeyAction::LessSensitive : KeyAction::DecreaseLength)
                          : (sensitivity ? KeyAction::MoreSensitive : KeyAction::IncreaseLength);
        } break;
        case u'<':
        case u'>':
            // Shift and comma (period) on most layouts: Qt reports the shifted character.
            if (stroke.modifierFlags & kControlKeyMask) {
                command.action = c == u'<' ? KeyAction::LessSensitive : KeyAction::MoreSensitive;
            }
            break;
        case kUpArrowFunctionKey:
            command.action = KeyAction::ZoomIn;
            break;
        case kDownArrowFunctionKey:
            command.action = KeyAction::ZoomOut;
            break;
        case kRightArrowFunctionKey:
        case kLeftArrowFunctionKey: {
            // Only alone or with Shift: the other modifiers are left to the desktop.
            const uint32_t others = stroke.modifierFlags & ~static_cast<uint32_t>(kShiftKeyMask);
            if (others == 0) {
                const bool far = stroke.modifierFlags & kShiftKeyMask;
                const bool right = c == kRightArrowFunctionKey;
                command.action = right ? (far ? KeyAction::FarForward : KeyAction::Forward)
                                       : (far ? KeyAction::FarBackward : KeyAction::Backward);
            }
        } break;
        case kHomeFunctionKey:
            command.action = KeyAction::GoToStart;
            break;
        case kF11FunctionKey:
            command.action = KeyAction::FullScreen;
            break;
        case u']':
        case u'[':
            // Alone: Ctrl+] and Ctrl+[ are the trail's length, taken by the menu first.
            if ((stroke.modifierFlags & (kControlKeyMask | kAlternateKeyMask | kCommandKeyMask)) ==
                0) {
                command.action = c == u']' ? KeyAction::Faster : KeyAction::Slower;
            }
            break;
        case u'}':
        case u'{':
            // With Shift alone, as the layout makes them.
            if ((stroke.modifierFlags & (kControlKeyMask | kAlternateKeyMask | kCommandKeyMask)) ==
                0) {
                command.action = c == u'}' ? KeyAction::StrideUp : KeyAction::StrideDown;
            }
            break;
        default:
            if (c >= u'a' && c <= u'z') {
                command.action = (stroke.modifierFlags & kPresetStoreMask) == kPresetStoreMask
                                     ? KeyAction::StorePreset
                                     : KeyAction::RecallPreset;
            }
            break;
    }
    return command;
}

}  // namespace corvinel
