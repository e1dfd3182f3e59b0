#pragma once
#include <QtGlobal>

namespace ecdtest {

// splitmix64, the one generator of the test books: small, fast and the same
// everywhere, unlike the standard distributions, so a seed gives the same
// book on every platform.
struct Rng {
    quint64 s;
    quint64 next() {
        quint64 z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<quint64>(n)); }
};

} // namespace ecdtest
