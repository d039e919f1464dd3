// The judge of star files that are not star records: what each foreign kind looks like, and,
// over many random files, that it never names a catalogue that make_catalogue writes.
#include "foreign_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue_generator.h"
#include "splitmix64.h"

namespace kestran {
namespace {

using Bytes = std::vector<unsigned char>;

// `head`, then bytes of 0xB7 (no magic, not text) up to `length`.
Bytes starting_with(const std::string& head, std::size_t length) {
    Bytes bytes(head.begin(), head.end());
    bytes.resize(length, 0xB7);
    return bytes;
}

TEST(ForeignInput, EachKindByItsFirstBytesOrItsSize) {
    const std::string csv =
        "source_id,AD,Declinaison,mag_G\r\n12,4.5000000000000000E+001,-1.25E+001,12.3450\r\n";
    struct Case {
        const char* what;
        Bytes first;
        std::uint64_t size;
        ForeignInput kind;
    };
    const Case cases[] = {
        {"gzip", starting_with("\x1F\x8B\x08", 156), 5000, ForeignInput::gzip},
        {"gzip magic without its method byte", starting_with("\x1F\x8B\x07", 156), 5000,
         ForeignInput::none},
        {"bzip2", starting_with("BZh9", 156), 5000, ForeignInput::bzip2},
        {"bzip2 letters without a block size", starting_with("BZhx", 156), 5000,
         ForeignInput::none},
        {"xz",
         starting_with(std::string("\xFD"
                                   "7zXZ\0",
                                   6),
                       156),
         5000, ForeignInput::xz},
        {"zstd", starting_with("\x28\xB5\x2F\xFD", 156), 5000, ForeignInput::zstd},
        {"zip", starting_with("PK\x03\x04", 156), 5000, ForeignInput::zip},
        {"an empty zip", starting_with("PK\x05\x06", 39), 39, ForeignInput::zip},
        {"a CSV", starting_with(csv, 78), 78, ForeignInput::text},
        {"text of one long line, all 156 bytes looked at", Bytes(156, 'a'), 1000,
         ForeignInput::text},
        {"printable bytes of one record without a line end", Bytes(39, 'a'), 39,
         ForeignInput::none},
        {"a text byte short of text", starting_with(csv + "\x01", 156), 5000, ForeignInput::none},
        {"an RV file's size", Bytes(156, 0xB7), 24ull * 13 * 5 + 24, ForeignInput::rv_file},
        {"a size of 24 and of 39 bytes records is a star file", Bytes(156, 0xB7), 24ull * 39,
         ForeignInput::none},
        {"a gzip file of less than a record is not judged", starting_with("\x1F\x8B\x08", 38), 38,
         ForeignInput::none},
        {"nothing", {}, 0, ForeignInput::none},
        {"magic first, whatever the size", starting_with("\x1F\x8B\x08", 156), 24ull * 7,
         ForeignInput::gzip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(judge_star_input(c.first, c.size), c.kind);
    }
}

// Whatever the first bytes, the judge only ever names what they plainly are; and no star
// file that make_catalogue writes, for any of 10,000 seeds, is named at all.
TEST(ForeignInput, RandomFirstBytesAndEveryMadeCatalogue) {
    for (std::uint64_t seed = 1; seed <= 10000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        tools::SplitMix64 random{seed};
        Bytes noise(1 + random.next() % judged_bytes);
        for (unsigned char& byte : noise) byte = static_cast<unsigned char>(random.next());
        const ForeignInput kind = judge_star_input(noise, noise.size() + random.next() % 5000);
        if (kind == ForeignInput::text) {
            for (unsigned char byte : noise) ASSERT_TRUE(byte >= 0x20 || byte == '\n');
        }
        ASSERT_TRUE(noise.size() >= 39 || kind == ForeignInput::none);

        const std::uint64_t stars = seed % 2 == 0 ? 300 : 1 + seed % 7;
        Bytes first;
        tools::make_stars(random, stars, seed % 3 == 0 ? 1.0 : 0.02, [&](const auto& record) {
            if (first.size() < judged_bytes)
                first.insert(first.end(), record.begin(), record.end());
        });
        ASSERT_EQ(judge_star_input(first, stars * records::star_record_size), ForeignInput::none);
    }
}

}  // namespace
}  // namespace kestran
