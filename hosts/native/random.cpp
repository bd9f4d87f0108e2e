#include "random.h"

namespace cumulon_host {
namespace {

std::uint64_t rotl(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

}  // namespace

std::uint64_t splitmix64(std::uint64_t &state) {
  state += 0x9e3779b97f4a7c15u;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

Xoshiro256::Xoshiro256(std::uint64_t seed, std::uint64_t index) {
  // The key mixes the seed and the index through splitmix64 separately before combining,
  // so that neighbouring (seed, index) pairs do not start from neighbouring states.
  std::uint64_t a = seed;
  std::uint64_t b = index ^ 0x6a09e667f3bcc909u;
  std::uint64_t key = splitmix64(a) ^ rotl(splitmix64(b), 17);
  for (std::uint64_t &word : s_) word = splitmix64(key);
  // An all-zero state would stay zero; splitmix64 cannot give four zero words in a row,
  // but the guard costs nothing.
  if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

std::uint64_t Xoshiro256::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

}  // namespace cumulon_host
