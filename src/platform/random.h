#pragma once

#include <cstdint>
#include <memory>

// The program's one random source. The start seeds it from the clock, so that a returning patient is not
// shown the rows of the last visit; tests install a source of their own.
class Random {
public:
    virtual ~Random() = default;
    // A value in [0, 1).
    virtual double next() = 0;
    // Starts the sequence anew from a value; a source that plays a fixed sequence keeps it.
    virtual void seed(uint64_t) {}
};

// The classic 24-bit linear congruential generator; unseeded it starts from its fixed value.
class LcgRandom : public Random {
public:
    double next() override;
    void seed(uint64_t value) override;

private:
    unsigned state_ = 0x50000;
};

Random& randomSource();
// Installs a source and returns the previous one; nullptr restores a fresh default generator.
std::unique_ptr<Random> setRandom(std::unique_ptr<Random> r);
