#include <gtest/gtest.h>

#include "core/KeyMap.h"

namespace corvinel {
namespace {

using namespace qtkey;
constexpr uint32_t kStore = kControlModifier | kAltModifier | kMetaModifier;

// From the Qt key to what the view does with it, in one go.
TEST(KeyMap, KeyTable) {
    struct Case {
        int key;
        uint32_t modifiers;
        char16_t character;
        uint32_t flags;
        KeyAction action;
        double duration;
    } cases[] = {
        {kEscape, 0, 0x1b, 0, KeyAction::ResetCamera, 1.0},
        {kEscape, kAltModifier, 0x1b, 0x80000, KeyAction::ResetCamera, 5.0},
        // Shift+Escape too: window managers take Alt+Escape.
        {kEscape, kShiftModifier, 0x1b, 0x20000, KeyAction::ResetCamera, 5.0},
        {kEscape, kShiftModifier | kAltModifier, 0x1b, 0xa0000, KeyAction::ResetCamera, 5.0},
        {' ', kShiftModifier, u' ', 0x20000, KeyAction::PlayPause, 1.0},
        {' ', 0, u' ', 0, KeyAction::PlayPause, 1.0},
        {',', 0, u',', 0, KeyAction::DecreaseLength, 1.0},
        {'.', 0, u'.', 0, KeyAction::IncreaseLength, 1.0},
        {'.', kAltModifier, u'.', 0x80000, KeyAction::IncreaseLength, 5.0},
        // Ctrl+Shift+comma and period: the moving parts' sensitivity, whether Qt reports the
        // key as pressed or as the shifted character; Ctrl alone or Shift alone is not it.
        {',', kControlModifier | kShiftModifier, u',', 0x60000, KeyAction::LessSensitive, 1.0},
        {'.', kControlModifier | kShiftModifier, u'.', 0x60000, KeyAction::MoreSensitive, 1.0},
        {'<', kControlModifier | kShiftModifier, u'<', 0x60000, KeyAction::LessSensitive, 1.0},
        {'>', kControlModifier | kShiftModifier, u'>', 0x60000, KeyAction::MoreSensitive, 1.0},
        {'<', kControlModifier, u'<', 0x40000, KeyAction::LessSensitive, 1.0},
        {'>', kControlModifier, u'>', 0x40000, KeyAction::MoreSensitive, 1.0},
        {'<', kShiftModifier, u'<', 0x20000, KeyAction::None, 1.0},
        {',', kControlModifier, u',', 0x40000, KeyAction::DecreaseLength, 1.0},
        {kUp, 0, 0xF700, 0, KeyAction::ZoomIn, 1.0},
        {kDown, 0, 0xF701, 0, KeyAction::ZoomOut, 1.0},
        // Letters recall unless all of Control, Option and Command are held.
        {'A', 0, u'a', 0, KeyAction::RecallPreset, 1.0},
        {'Z', kAltModifier, u'z', 0x80000, KeyAction::RecallPreset, 5.0},
        {'M', kControlModifier, u'm', 0x40000, KeyAction::RecallPreset, 1.0},
        {'M', kControlModifier | kAltModifier, u'm', 0xc0000, KeyAction::RecallPreset, 5.0},
        {'M', kMetaModifier, u'm', 0x100000, KeyAction::RecallPreset, 1.0},
        {'A', kStore, u'a', 0x1c0000, KeyAction::StorePreset, 5.0},
        // With Shift as well the letter is uppercase, which is no preset key.
        {'Q', kStore | kShiftModifier, u'Q', 0x1e0000, KeyAction::None, 5.0},
        // A shifted letter is its uppercase character, which is no preset key.
        {'A', kShiftModifier, u'A', 0x20000, KeyAction::None, 1.0},
        // Ctrl+Shift+A, B and X are the section's menu items, never a viewpoint.
        {'X', kControlModifier | kShiftModifier, u'X', 0x60000, KeyAction::None, 1.0},
        {'1', 0, u'1', 0, KeyAction::None, 1.0},
        {'!', kShiftModifier, u'!', 0x20000, KeyAction::None, 1.0},
        // The arrows across: steps and jumps, far with Shift; other modifiers are not ours.
        {kLeft, 0, 0xF702, 0, KeyAction::Backward, 1.0},
        {kRight, 0, 0xF703, 0, KeyAction::Forward, 1.0},
        {kLeft, kShiftModifier, 0xF702, 0x20000, KeyAction::FarBackward, 1.0},
        {kRight, kShiftModifier, 0xF703, 0x20000, KeyAction::FarForward, 1.0},
        {kRight, kControlModifier, 0xF703, 0x40000, KeyAction::None, 1.0},
        {kLeft, kAltModifier, 0xF702, 0x80000, KeyAction::None, 5.0},
        {kHome, 0, 0xF729, 0, KeyAction::GoToStart, 1.0},
        {kF1 + 10, 0, 0xF70E, 0, KeyAction::FullScreen, 1.0},
        // The brackets: the movie's speed up and down.
        {']', 0, u']', 0, KeyAction::Faster, 1.0},
        {'[', 0, u'[', 0, KeyAction::Slower, 1.0},
        // Shift+] and Shift+[ are } and { on most layouts: the trail's stride up and down,
        // with Shift alone. Ctrl+] and Ctrl+[ are the trail's length, through the menu.
        {'}', kShiftModifier, u'}', 0x20000, KeyAction::StrideUp, 1.0},
        {'{', kShiftModifier, u'{', 0x20000, KeyAction::StrideDown, 1.0},
        {'}', kShiftModifier | kControlModifier, u'}', 0x60000, KeyAction::None, 1.0},
        {']', kControlModifier, u']', 0x40000, KeyAction::None, 1.0},
        {'[', kControlModifier, u'[', 0x40000, KeyAction::None, 1.0},
        {kReturn, 0, 0x0d, 0, KeyAction::None, 1.0},
        {kF1 + 2, 0, 0xF706, 0, KeyAction::None, 1.0},
        {0x00e9, 0, 0x00e9, 0, KeyAction::None, 1.0},  // a Latin-1 key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "key 0x" << c.key << " modifiers 0x" << c.modifiers);
        const KeyStroke stroke = keyStrokeForQtKey(c.key, c.modifiers);
        EXPECT_EQ(stroke.character, c.character);
        EXPECT_EQ(stroke.modifierFlags, c.flags);
        const KeyCommand command = keyCommandFor(stroke);
        EXPECT_EQ(command.action, c.action);
        EXPECT_EQ(command.handled(), c.action != KeyAction::None);
        EXPECT_EQ(command.duration, c.duration);
    }
}

TEST(KeyMap, StoreNeedsAllThreeOfControlOptionCommand) {
    // Every subset of the three: only the full set stores.
    const uint32_t bits[] = {kControlModifier, kAltModifier, kMetaModifier};
    for (int mask = 0; mask < 8; ++mask) {
        uint32_t modifiers = 0;
        for (int i = 0; i < 3; ++i) {
            if (mask & (1 << i)) {
                modifiers |= bits[i];
            }
        }
        const KeyCommand command = keyCommandFor(keyStrokeForQtKey('K', modifiers));
        EXPECT_EQ(command.action, mask == 7 ? KeyAction::StorePreset : KeyAction::RecallPreset)
            << "mask " << mask;
    }
}

TEST(KeyMap, KeysWithoutCharacterAreNotHandled) {
    // Modifier keys pressed alone (Shift, Control, Meta, Alt) and media keys.
    for (int key : {0x01000020, 0x01000021, 0x01000022, 0x01000023, 0x01000080, 0}) {
        const KeyStroke stroke = keyStrokeForQtKey(key, kControlModifier);
        EXPECT_EQ(stroke.character, kNoCharacter) << std::hex << key;
        EXPECT_FALSE(keyCommandFor(stroke).handled());
    }
}

}  // namespace
}  // namespace corvinel
