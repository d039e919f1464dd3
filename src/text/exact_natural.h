#pragma once
// A natural number of fixed capacity for exact arithmetic during constant evaluation. It only
// serves to build the power-of-ten table, so it offers just the few operations that needs,
// each one pass over the limbs. 32-bit limbs keep every partial result inside 64 bits.
#include <array>
#include <bit>
#include <cstdint>

namespace kestran::text {

class ExactNatural {
  public:
    // 1280 bits: the table needs 5^450 (1045 bits) and 2^1110.
    static constexpr int limb_count = 40;
    static constexpr int bit_capacity = limb_count * 32;

    constexpr explicit ExactNatural(std::uint32_t value) : limb_{} { limb_[0] = value; }

    static constexpr ExactNatural power_of_two(int exponent) {
        if (exponent < 0 || exponent >= bit_capacity) throw "ExactNatural: 2^n beyond capacity";
        ExactNatural result(0);
        result.limb_[exponent / 32] = std::uint32_t{1} << (exponent % 32);
        return result;
    }

    // A throw stops constant evaluation: an overflow cannot go unnoticed.
    constexpr void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (auto& limb : limb_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) throw "ExactNatural::multiply overflows";
    }

    // Replaces the number by the floor of its quotient; returns the remainder.
    constexpr std::uint32_t divide(std::uint32_t divisor) {
        std::uint64_t remainder = 0;
        for (int i = limb_count - 1; i >= 0; --i) {
            const std::uint64_t dividend = remainder << 32 | limb_[i];
            limb_[i] = static_cast<std::uint32_t>(dividend / divisor);
            remainder = dividend % divisor;
        }
        return static_cast<std::uint32_t>(remainder);
    }

    // Position of the highest set bit plus one; 0 for zero.
    constexpr int bit_length() const {
        for (int i = limb_count - 1; i >= 0; --i) {
            if (limb_[i] != 0) return i * 32 + 32 - std::countl_zero(limb_[i]);
        }
        return 0;
    }

    constexpr bool bit(int index) const { return (limb_[index / 32] >> (index % 32) & 1) != 0; }

    // Bits [low, low + 64) as one word; bits beyond the capacity read as 0.
    constexpr std::uint64_t word_at(int low) const {
        const int first = low / 32;
        const int offset = low % 32;
        // Three limbs hold any 64 bits.
        const std::uint64_t high = limb_or_zero(first + 2);
        const std::uint64_t middle = limb_or_zero(first + 1);
        const std::uint64_t lowest = limb_or_zero(first);
        if (offset == 0) return middle << 32 | lowest;
        return high << (64 - offset) | middle << (32 - offset) | lowest >> offset;
    }

    constexpr bool any_bit_below(int index) const {
        for (int i = 0; i < index / 32; ++i) {
            if (limb_[i] != 0) return true;
        }
        const int offset = index % 32;
        return offset != 0 && (limb_[index / 32] & ((std::uint32_t{1} << offset) - 1)) != 0;
    }

  private:
    constexpr std::uint64_t limb_or_zero(int index) const {
        return index < limb_count ? limb_[index] : 0;
    }

    std::array<std::uint32_t, limb_count> limb_;
};

}  // namespace kestran::text
