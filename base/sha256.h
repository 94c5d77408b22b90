// SHA-256 (FIPS 180-4), for the digest that names a carried runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane {

class Sha256 {
public:
    Sha256();
    void add(const void* data, std::size_t size);
    // The digest as 64 lowercase hex digits; the object is spent after it.
    std::string hex();

private:
    void block(const std::uint8_t* bytes);
    std::uint32_t state_[8];
    std::uint8_t pending_[64];
    std::size_t pendingSize_ = 0;
    std::uint64_t total_ = 0;
};

} // namespace korvane
