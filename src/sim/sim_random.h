// A small deterministic random source for the simulated broker. The same seed gives the same
// sequence on every platform and compiler (the standard distributions do not promise that).
//
// Thread safety: none; each user owns its own generator.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace twap::sim {

class SimRandom {
 public:
  explicit SimRandom(uint64_t seed = 1) : m_state(seed) {}
  // Seed derived from a day seed and a name (each security walks on its own stream).
  static uint64_t Mix(uint64_t seed, const std::string& name) {
    uint64_t h = 1469598103934665603ull ^ seed;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return h;
  }

  uint64_t NextU64() {  // splitmix64
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double NextDouble() { return static_cast<double>(NextU64() >> 11) * (1.0 / 9007199254740992.0); }
  // Uniform in [lo, hi].
  int64_t UniformInt(int64_t lo, int64_t hi) {
    if (hi <= lo) return lo;
    return lo + static_cast<int64_t>(NextU64() % static_cast<uint64_t>(hi - lo + 1));
  }
  // Standard normal (Box-Muller, one value per call).
  double Normal() {
    double u1 = NextDouble();
    double u2 = NextDouble();
    if (u1 < 1e-300) u1 = 1e-300;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }

 private:
  uint64_t m_state;
};

}  // namespace twap::sim
