#pragma once

#include <memory>

// The program's one random source. It is never seeded: every run draws the same sequence, so a chart
// asked for in the same order comes out the same. Tests install a source of their own.
class Random {
public:
    virtual ~Random() = default;
    // A value in [0, 1).
    virtual double next() = 0;
};

// The classic 24-bit linear congruential generator with its fixed start value.
class LcgRandom : public Random {
public:
    double next() override;

private:
    unsigned state_ = 0x50000;
};

Random& randomSource();
// Installs a source and returns the previous one; nullptr restores a fresh default generator.
std::unique_ptr<Random> setRandom(std::unique_ptr<Random> r);
