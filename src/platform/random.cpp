#include "platform/random.h"

double LcgRandom::next() {
    state_ = (state_ * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return static_cast<double>(state_) / 16777216.0;
}

void LcgRandom::seed(uint64_t value) {
    // Nearby values (two starts a millisecond apart) must not give nearby states: mix every bit in.
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    value ^= value >> 31;
    state_ = unsigned(value) & 0xFFFFFFu;
}

namespace {
std::unique_ptr<Random>& slot() {
    static std::unique_ptr<Random> r = std::make_unique<LcgRandom>();
    return r;
}
}  // namespace

Random& randomSource() {
    return *slot();
}

std::unique_ptr<Random> setRandom(std::unique_ptr<Random> r) {
    auto previous = std::move(slot());
    slot() = r ? std::move(r) : std::make_unique<LcgRandom>();
    return previous;
}
