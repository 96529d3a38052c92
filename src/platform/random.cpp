#include "platform/random.h"

double LcgRandom::next() {
    state_ = (state_ * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return static_cast<double>(state_) / 16777216.0;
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
