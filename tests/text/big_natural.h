/*
 * Holds a number as a vector of 32-bit limbs and computes sums, differences, products, shifts and
 * comparisons on it without rounding. Each number has exactly one form, because no zero limb is
 * left at the top, and zero is the empty vector. Comparison relies on that, so each operator that
 * builds a result trims it before returning. Intermediate values are 64 bits wide, which leaves
 * room for the carry or borrow between limbs.
 */
#pragma once
// Exact natural numbers of any size for the tests' own expectations: schoolbook arithmetic on
// 32-bit limbs, written for obviousness rather than speed and sharing no code with the
// converter.
#include <algorithm>
#include <compare>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kestran::text::testing {

class BigNatural {
  public:
    BigNatural(std::uint64_t value = 0) {  // NOLINT: implicit on purpose, reads like a number
        while (value != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(value));
            value >>= 32;
        }
    }

    // Multiplies step by step from 1, so an exponent of 0 gives 1.
    static BigNatural power(std::uint32_t base, int exponent) {
        BigNatural result(1);
        for (int i = 0; i < exponent; ++i) result = result * BigNatural(base);
        return result;
    }

    static BigNatural power_of_two(int exponent) { return BigNatural(1) << exponent; }

    friend BigNatural operator+(const BigNatural& a, const BigNatural& b) {
        BigNatural sum;
        std::uint64_t carry = 0;
        // The loop goes on while a carry is left, so the sum can gain a limb: 4294967295 + 1
        // stores 0, carries 1, and stores that as the second limb.
        for (std::size_t i = 0; i < std::max(a.limbs_.size(), b.limbs_.size()) || carry; ++i) {
            carry += std::uint64_t{a.limb(i)} + b.limb(i);
            sum.limbs_.push_back(static_cast<std::uint32_t>(carry));
            carry >>= 32;
        }
        sum.trim();
        return sum;
    }

    friend BigNatural operator-(const BigNatural& a, const BigNatural& b) {
        if (a < b) throw std::logic_error("BigNatural: negative difference");
        BigNatural difference;
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
            // Signed, so that a negative d shows the need to borrow. For 2^32 - 1 the low limb
            // gives -1, stored as 4294967295 with a borrow, and the top limb gives 1 - 0 - 1 = 0,
            // which trim removes.
            std::int64_t d = std::int64_t{a.limb(i)} - b.limb(i) - borrow;
            borrow = d < 0 ? 1 : 0;
            if (d < 0) d += std::int64_t{1} << 32;
            difference.limbs_.push_back(static_cast<std::uint32_t>(d));
        }
        difference.trim();
        return difference;
    }

    friend BigNatural operator*(const BigNatural& a, const BigNatural& b) {
        BigNatural product;
        product.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
        for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < b.limbs_.size() || carry; ++j) {
                // Cannot overflow: with m = 2^32 - 1 the largest value is m + m * m + m = 2^64 -
                // 1. A carry left after the last limb of b goes into a slot no earlier row has
                // written, so it ends there and stays within the product.
                carry += product.limbs_[i + j] + std::uint64_t{a.limbs_[i]} * b.limb(j);
                product.limbs_[i + j] = static_cast<std::uint32_t>(carry);
                carry >>= 32;
            }
        }
        product.trim();
        return product;
    }

    // Needs bits >= 0. Whole limbs of zeros come first, then the rest of the shift: 0x80000001 <<
    // 33 gives one zero limb, then 2, then the carried 1.
    friend BigNatural operator<<(const BigNatural& a, int bits) {
        BigNatural shifted;
        shifted.limbs_.assign(static_cast<std::size_t>(bits / 32), 0);
        const int offset = bits % 32;
        std::uint32_t carry = 0;
        for (const std::uint32_t limb : a.limbs_) {
            // Offset 0 is handled apart because shifting a 32-bit limb right by 32 is undefined.
            shifted.limbs_.push_back(offset == 0 ? limb : limb << offset | carry);
            carry = offset == 0 ? 0 : limb >> (32 - offset);
        }
        shifted.limbs_.push_back(carry);
        shifted.trim();
        return shifted;
    }

    friend std::strong_ordering operator<=>(const BigNatural& a, const BigNatural& b) {
        // More limbs means a larger number only because the top limb is never zero. For equal
        // lengths the highest limb that differs decides.
        if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() <=> b.limbs_.size();
        for (std::size_t i = a.limbs_.size(); i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] <=> b.limbs_[i];
        }
        return std::strong_ordering::equal;
    }
    friend bool operator==(const BigNatural& a, const BigNatural& b) = default;

    bool is_zero() const { return limbs_.empty(); }

  private:
    // Reads as zero above the top, so operands of different lengths can be walked together.
    std::uint32_t limb(std::size_t i) const { return i < limbs_.size() ? limbs_[i] : 0; }
    void trim() {
        while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
    }

    std::vector<std::uint32_t> limbs_;  // least significant first, no zero limb at the top
};

}  // namespace kestran::text::testing
