// The pictures of a delayed live view between their capture and their showing: each as the
// camera delivered it (a packet, compressed or raw), with the host time it was captured, its
// bytes and whether it decodes on its own (a key frame). The oldest go first, once they are
// past what a delay may ask for and behind the picture shown, or once the memory budget
// cannot hold them; a picture let go before it was shown means the budget cannot hold the
// delay asked for, which overran() then says until it is cleared.
//
// Entries are numbered from 0 as they come (the first entry still held has number
// firstNumber()), so a place in the line stays the same while older ones go.
// Not thread-safe: its one user is the live source's decoder thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

namespace corvinel {

template <typename T>
class DelayLine {
public:
    static constexpr int64_t kNone = -1;

    struct Entry {
        T item;
        uint64_t origin = 0;  // host ticks of the capture
        size_t bytes = 0;
        bool key = true;
    };

    // keepTicks: how long a picture already shown is kept (the longest delay there is and
    // the trail behind it); budget: the bytes the line may hold.
    DelayLine(uint64_t keepTicks, size_t budget) : _keepTicks(keepTicks), _budget(budget) {}

    void setBudget(size_t bytes) { _budget = bytes; }
    size_t budget() const { return _budget; }
    size_t bytes() const { return _bytes; }
    bool empty() const { return _entries.empty(); }
    int64_t firstNumber() const { return _first; }
    // One past the newest entry's number.
    int64_t endNumber() const { return _first + static_cast<int64_t>(_entries.size()); }
    const Entry& at(int64_t number) const { return _entries[static_cast<size_t>(number - _first)]; }
    Entry& at(int64_t number) { return _entries[static_cast<size_t>(number - _first)]; }

    // The first entry not yet shown; entries before it have been.
    int64_t next() const { return _next; }
    void setNext(int64_t number) { _next = number; }

    // Adds the newest entry at host time `now`, and returns the items let go to make room
    // or because they are too old, oldest first, for the caller to free.
    std::vector<T> push(T item, uint64_t origin, size_t bytes, bool key, uint64_t now) {
        _entries.push_back(Entry{std::move(item), origin, bytes, key});
        _bytes += bytes;
        std::vector<T> gone;
        // The newest always stays, whatever it weighs.
        while (_entries.size() > 1 && _bytes > _budget) {
            if (_first >= _next) {
                _overran = true;
            }
            gone.push_back(popOldest());
        }
        while (_entries.size() > 1 && _first < _next - 1 &&
               now - _entries.front().origin > _keepTicks) {
            gone.push_back(popOldest());
        }
        return gone;
    }

    // Every item, oldest first; the line is empty after.
    std::vector<T> clear() {
        std::vector<T> gone;
        while (!_entries.empty()) {
            gone.push_back(popOldest());
        }
        _next = _first;
        return gone;
    }

    // The newest entry captured at least `delayTicks` before `now`, or kNone.
    int64_t newestBefore(uint64_t now, uint64_t delayTicks) const {
        for (int64_t n = endNumber() - 1; n >= _first; --n) {
            if (at(n).origin + delayTicks <= now) {
                return n;
            }
        }
        return kNone;
    }

    // Where decoding starts to show `front` with up to `length` - 1 pictures behind it: the
    // key frame at or before the oldest of them, else the first key frame after it (fewer
    // pictures behind), or kNone when no key frame comes before `front` itself.
    int64_t rebuildStart(int64_t front, uint32_t length) const {
        if (front < _first || front >= endNumber()) {
            return kNone;
        }
        const int64_t behind = length > 0 ? static_cast<int64_t>(length) - 1 : 0;
        int64_t start = front - behind > _first ? front - behind : _first;
        for (int64_t n = start; n >= _first; --n) {
            if (at(n).key) {
                return n;
            }
        }
        for (int64_t n = start + 1; n <= front; ++n) {
            if (at(n).key) {
                return n;
            }
        }
        return kNone;
    }

    // The span from the oldest entry's capture to `now`: the longest delay that what is held
    // gives.
    uint64_t heldTicks(uint64_t now) const {
        return _entries.empty() || now < _entries.front().origin ? 0
                                                                 : now - _entries.front().origin;
    }

    // A picture was let go before it was shown, since the last clearOverrun().
    bool overran() const { return _overran; }
    void clearOverrun() { _overran = false; }

private:
    T popOldest() {
        T item = std::move(_entries.front().item);
        _bytes -= _entries.front().bytes;
        _entries.pop_front();
        ++_first;
        if (_next < _first) {
            _next = _first;
        }
        return item;
    }

    std::deque<Entry> _entries;
    int64_t _first = 0;
    int64_t _next = 0;
    size_t _bytes = 0;
    uint64_t _keepTicks;
    size_t _budget;
    bool _overran = false;
};

}  // namespace corvinel
