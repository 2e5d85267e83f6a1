// SHA-256 (FIPS 180-4), for the fingerprints of the magazines a site holds: small enough
// to keep here rather than bring a cryptography library to every system the tools build on.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace sldtool {

class Sha256 {
 public:
  Sha256();
  void add(std::span<const std::uint8_t> bytes);
  // The digest of everything added; the object is spent afterwards.
  std::array<std::uint8_t, 32> finish();

 private:
  void compressBlock(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes added
};

// The digest of `bytes` as 64 lower-case hex digits.
std::string sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace sldtool
