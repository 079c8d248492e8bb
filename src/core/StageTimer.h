// The wall time a stage of a pipeline takes, summed over its runs: a StageTimer adds the
// steady clock's time from its construction to its end to a total. Two clock reads a run,
// cheap beside any stage worth timing. A total belongs to the one thread that runs the stage;
// others read it only once that thread has been joined.
#pragma once

#include <chrono>

namespace corvinel {

class StageTimer {
public:
    explicit StageTimer(double& total) : _total(total), _start(std::chrono::steady_clock::now()) {}
    ~StageTimer() {
        _total += std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
    }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

private:
    double& _total;
    const std::chrono::steady_clock::time_point _start;
};

}  // namespace corvinel
