// What tests reach inside the view that the program itself does not. The view's one friend;
// header only.
//
// Threads: the main thread, as the view's own members.
#pragma once

#include <cstdint>

#include "app/view/MyView.h"

namespace corvinel {

class ViewHooks {
public:
    // Key presses the view has acted on so far (each once, however it reached the view).
    static uint64_t keyDowns(const MyView& v) { return v._keyDowns; }
};

}  // namespace corvinel
