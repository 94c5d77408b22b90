#include "pack/inflate.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace korvane::pack {

namespace {

constexpr int maxCodeBits = 15;
constexpr int literalCodes = 288;
constexpr int distanceCodes = 32;

class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Bits come least significant first (RFC 1951, 3.1.1). False once the input is used up.
    bool bits(int count, std::uint32_t& value) {
        while (held_ < count) {
            if (at_ == size_) return false;
            buffer_ |= static_cast<std::uint32_t>(data_[at_++]) << held_;
            held_ += 8;
        }
        value = buffer_ & ((1u << count) - 1u);
        buffer_ >>= count;
        held_ -= count;
        return true;
    }

    void toByteBoundary() {
        buffer_ = 0;
        held_ = 0;
    }

    bool bytes(std::size_t count, const std::uint8_t*& start) {
        if (size_ - at_ < count) return false;
        start = data_ + at_;
        at_ += count;
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::uint32_t buffer_ = 0;
    int held_ = 0;
};

// A canonical Huffman code: how many codes of each length, and the symbols in code order.
struct Huffman {
    std::array<std::uint16_t, maxCodeBits + 1> counts{};
    std::array<std::uint16_t, literalCodes> symbols{};

    // False for an over-subscribed set of lengths. An incomplete set is allowed (a single
    // distance code is legal); decoding an unused code then fails.
    bool build(const std::uint8_t* lengths, int count) {
        counts.fill(0);
        for (int i = 0; i < count; ++i) ++counts[lengths[i]];
        counts[0] = 0;
        int left = 1;
        for (int bits = 1; bits <= maxCodeBits; ++bits) {
            left = left * 2 - counts[bits];
            if (left < 0) return false;
        }
        std::array<std::uint16_t, maxCodeBits + 2> offsets{};
        for (int bits = 1; bits <= maxCodeBits; ++bits) offsets[bits + 1] = offsets[bits] + counts[bits];
        for (int i = 0; i < count; ++i) {
            if (lengths[i]) symbols[offsets[lengths[i]]++] = static_cast<std::uint16_t>(i);
        }
        return true;
    }

    // One bit at a time: codes are read most significant bit first (RFC 1951, 3.1.1).
    bool decode(BitReader& in, int& symbol) const {
        int code = 0, first = 0, index = 0;
        for (int bits = 1; bits <= maxCodeBits; ++bits) {
            std::uint32_t bit;
            if (!in.bits(1, bit)) return false;
            code |= static_cast<int>(bit);
            const int count = counts[bits];
            if (code - first < count) {
                symbol = symbols[index + code - first];
                return true;
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return false;
    }
};

constexpr std::uint16_t lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t distanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                                            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t codeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

class Inflater {
public:
    Inflater(const std::uint8_t* data, std::size_t size, std::size_t limit, std::vector<std::uint8_t>& out)
        : in_(data, size), limit_(limit), out_(out) {}

    InflateStatus run() {
        out_.clear();
        std::uint32_t last = 0;
        do {
            std::uint32_t type;
            if (!in_.bits(1, last) || !in_.bits(2, type)) return InflateStatus::Damaged;
            InflateStatus status = InflateStatus::Damaged;
            if (type == 0) status = stored();
            else if (type == 1) status = fixed();
            else if (type == 2) status = dynamic();
            if (status != InflateStatus::Done) return status;
        } while (!last);
        return InflateStatus::Done;
    }

private:
    InflateStatus stored() {
        in_.toByteBoundary();
        const std::uint8_t* header;
        if (!in_.bytes(4, header)) return InflateStatus::Damaged;
        const unsigned length = header[0] | header[1] << 8;
        const unsigned complement = header[2] | header[3] << 8;
        if ((length ^ 0xFFFFu) != complement) return InflateStatus::Damaged;
        const std::uint8_t* start;
        if (!in_.bytes(length, start)) return InflateStatus::Damaged;
        if (limit_ - out_.size() < length) return InflateStatus::TooLarge;
        out_.insert(out_.end(), start, start + length);
        return InflateStatus::Done;
    }

    InflateStatus fixed() {
        std::uint8_t lengths[literalCodes + distanceCodes];
        int i = 0;
        for (; i < 144; ++i) lengths[i] = 8;
        for (; i < 256; ++i) lengths[i] = 9;
        for (; i < 280; ++i) lengths[i] = 7;
        for (; i < literalCodes; ++i) lengths[i] = 8;
        for (; i < literalCodes + distanceCodes; ++i) lengths[i] = 5;
        literals_.build(lengths, literalCodes);
        distances_.build(lengths + literalCodes, distanceCodes);
        return codes();
    }

    InflateStatus dynamic() {
        std::uint32_t literalCount, distanceCount, lengthCount;
        if (!in_.bits(5, literalCount) || !in_.bits(5, distanceCount) || !in_.bits(4, lengthCount)) {
            return InflateStatus::Damaged;
        }
        literalCount += 257;
        distanceCount += 1;
        lengthCount += 4;
        if (literalCount > 286 || distanceCount > 30) return InflateStatus::Damaged;
        std::uint8_t lengths[literalCodes + distanceCodes] = {};
        for (std::uint32_t i = 0; i < lengthCount; ++i) {
            std::uint32_t length;
            if (!in_.bits(3, length)) return InflateStatus::Damaged;
            lengths[codeLengthOrder[i]] = static_cast<std::uint8_t>(length);
        }
        Huffman lengthCode;
        if (!lengthCode.build(lengths, 19)) return InflateStatus::Damaged;
        std::fill(std::begin(lengths), std::end(lengths), 0);
        const std::uint32_t total = literalCount + distanceCount;
        for (std::uint32_t i = 0; i < total;) {
            int symbol;
            if (!lengthCode.decode(in_, symbol)) return InflateStatus::Damaged;
            if (symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t repeated = 0;
            std::uint32_t times;
            if (symbol == 16) {
                if (i == 0 || !in_.bits(2, times)) return InflateStatus::Damaged;
                repeated = lengths[i - 1];
                times += 3;
            } else if (symbol == 17) {
                if (!in_.bits(3, times)) return InflateStatus::Damaged;
                times += 3;
            } else {
                if (!in_.bits(7, times)) return InflateStatus::Damaged;
                times += 11;
            }
            if (i + times > total) return InflateStatus::Damaged;
            while (times--) lengths[i++] = repeated;
        }
        // Without a code for the end of the block the block could never end.
        if (lengths[256] == 0) return InflateStatus::Damaged;
        if (!literals_.build(lengths, static_cast<int>(literalCount)) ||
            !distances_.build(lengths + literalCount, static_cast<int>(distanceCount))) {
            return InflateStatus::Damaged;
        }
        return codes();
    }

    InflateStatus codes() {
        for (;;) {
            int symbol;
            if (!literals_.decode(in_, symbol)) return InflateStatus::Damaged;
            if (symbol < 256) {
                if (out_.size() == limit_) return InflateStatus::TooLarge;
                out_.push_back(static_cast<std::uint8_t>(symbol));
                continue;
            }
            if (symbol == 256) return InflateStatus::Done;
            symbol -= 257;
            if (symbol >= 29) return InflateStatus::Damaged;
            std::uint32_t extra;
            if (!in_.bits(lengthExtra[symbol], extra)) return InflateStatus::Damaged;
            const std::size_t length = lengthBase[symbol] + extra;
            if (!distances_.decode(in_, symbol) || symbol >= 30) return InflateStatus::Damaged;
            if (!in_.bits(distanceExtra[symbol], extra)) return InflateStatus::Damaged;
            const std::size_t distance = distanceBase[symbol] + extra;
            if (distance > out_.size()) return InflateStatus::Damaged;
            if (limit_ - out_.size() < length) return InflateStatus::TooLarge;
            // The copy may overlap what it writes (a distance shorter than the length repeats).
            for (std::size_t k = 0; k < length; ++k) out_.push_back(out_[out_.size() - distance]);
        }
    }

    BitReader in_;
    std::size_t limit_;
    std::vector<std::uint8_t>& out_;
    Huffman literals_, distances_;
};

} // namespace

InflateStatus inflateRaw(const std::uint8_t* data, std::size_t size, std::size_t limit, std::vector<std::uint8_t>& out) {
    return Inflater(data, size, limit, out).run();
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

} // namespace korvane::pack
