// The judge of star files that are not star records: what each foreign kind looks like, the
// values that no position takes, and, over many files, that it never names honest star records:
// any catalogue that make_catalogue writes, every flag byte, the extreme positions of each unit.
#include "foreign_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "catalogue_generator.h"
#include "records/little_endian.h"
#include "records/rv_record.h"
#include "splitmix64.h"

namespace kestran {
namespace {

using Bytes = std::vector<unsigned char>;
using records::T_STAR;

constexpr std::size_t star_size = records::star_record_size;

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// `head`, then bytes of 0xB7 up to `length`: no magic, not text, and as a double 1.8e-40,
// a value that no position takes.
Bytes starting_with(const Bytes& head, std::size_t length) {
    Bytes bytes = head;
    bytes.resize(length, 0xB7);
    return bytes;
}
Bytes starting_with(const std::string& head, std::size_t length) {
    return starting_with(bytes_of(head), length);
}

T_STAR star(std::uint64_t id, double ra, double dec) {
    T_STAR star;
    star.SOURCE_ID = id;
    star.RA = ra;
    star.DEC = dec;
    star.flags = 0x37;
    star.PHOT_G_MEAN_MAG = 12345;
    return star;
}

// `count` records of the star, or of stars made from it by `change`.
Bytes star_file(std::size_t count, const T_STAR& first, void (*change)(T_STAR&, std::size_t) = {}) {
    Bytes bytes;
    for (std::size_t k = 0; k < count; ++k) {
        T_STAR next = first;
        if (change != nullptr) change(next, k);
        const auto record = records::encode_star(next);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

// The first bytes of an RV file of make_catalogue's kind: `count` records, ids in order.
Bytes rv_file(std::size_t count) {
    tools::SplitMix64 random{38};
    Bytes bytes;
    for (std::size_t k = 0; k < count; ++k) {
        const auto record = records::encode_star_rv(tools::make_rv(random, 1000 + 2 * k));
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

// The little-endian id whose first bytes are `magic`.
std::uint64_t id_beginning_with(const Bytes& magic) {
    Bytes eight = magic;
    eight.resize(8, 0);
    return records::load_u64(eight.data());
}

// A tar archive's first header for a member of that name (the rest of the header zeros).
Bytes tar_start(const std::string& name) {
    Bytes bytes(512, 0);
    std::copy(name.begin(), name.end(), bytes.begin());
    const Bytes mark = {'u', 's', 't', 'a', 'r', 0, '0', '0'};
    std::copy(mark.begin(), mark.end(), bytes.begin() + 257);
    return bytes;
}

// Latin-1 text in UTF-16, with or without its byte order mark.
Bytes utf16(const std::string& text, bool big_endian, bool mark) {
    Bytes bytes;
    if (mark) bytes = big_endian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (char c : text) {
        const auto unit = static_cast<unsigned char>(c);
        bytes.insert(bytes.end(), big_endian ? std::initializer_list<unsigned char>{0, unit}
                                             : std::initializer_list<unsigned char>{unit, 0});
    }
    return bytes;
}

const std::string csv =
    "source_id,AD,Declinaison,mag_G\r\n12,4.5000000000000000E+001,-1.25E+001,12.3450\r\n";

struct Case {
    const char* what;
    Bytes first;
    std::uint64_t size;
    ForeignInput kind;
};

void expect_judged(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(judge_star_input(c.first, c.size), c.kind);
    }
}

TEST(ForeignInput, EachKindByItsFirstBytesWhereTheValuesAgree) {
    const Bytes lzma_start{0x5D, 0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF,
                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    Bytes lzma_odd_dictionary = lzma_start;
    lzma_odd_dictionary[3] = 0x81;
    const Bytes tar = tar_start("catalogue.csv");
    expect_judged({
        {"gzip", starting_with("\x1F\x8B\x08", 312), 5000, ForeignInput::gzip},
        {"gzip magic without its method byte: foreign all the same",
         starting_with("\x1F\x8B\x07", 312), 5000, ForeignInput::not_star_records},
        {"bzip2", starting_with("BZh9", 312), 5000, ForeignInput::bzip2},
        {"bzip2 letters without a block size", starting_with("BZhx", 312), 5000,
         ForeignInput::not_star_records},
        {"xz", starting_with(Bytes{0xFD, '7', 'z', 'X', 'Z', 0x00}, 312), 5000, ForeignInput::xz},
        {"zstd", starting_with("\x28\xB5\x2F\xFD", 312), 5000, ForeignInput::zstd},
        {"zip", starting_with("PK\x03\x04", 312), 5000, ForeignInput::zip},
        {"an empty zip", starting_with("PK\x05\x06", 39), 39, ForeignInput::zip},
        {"7z", starting_with(Bytes{'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}, 312), 5000,
         ForeignInput::seven_zip},
        {"lzma", starting_with(lzma_start, 312), 5000, ForeignInput::lzma},
        {"lzma's properties with a dictionary no tool writes",
         starting_with(lzma_odd_dictionary, 312), 5000, ForeignInput::not_star_records},
        {"a ustar mark 257 bytes in, the checksum wrong", tar, 39ull * 1024, ForeignInput::tar},
        {"tar without the bytes of its mark", Bytes(tar.begin(), tar.begin() + 234), 39ull * 1024,
         ForeignInput::none},
        // Its first record holds RA 0, DEC 0: a star at the origin.
        {"a ustar mark after a name of 8 bytes or fewer, the checksum wrong", tar_start("a.csv"),
         39ull * 1024, ForeignInput::none},
        {"magic first, whatever the size", starting_with("\x1F\x8B\x08", 312), 24ull * 7,
         ForeignInput::gzip},
        {"a gzip file of less than a record", starting_with("\x1F\x8B\x08", 38), 38,
         ForeignInput::gzip},
        {"nothing", {}, 0, ForeignInput::none},
    });
}

// A tar header of `format` ("v7": no magic; "ustar"; "gnu": "ustar  ") for a member of that
// name, its checksum in bytes 148 to 155 written by `checksum` from the sum of its bytes with
// those eight as blanks: unsigned, or signed as old tars summed.
Bytes tar_header(const std::string& name, const std::string& format,
                 std::string (*checksum)(unsigned), bool signed_sum = false) {
    Bytes header(512, 0);
    const auto put = [&](std::size_t at, const std::string& text) {
        std::copy(text.begin(), text.end(), header.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(0, name);
    put(100, "0000644");
    put(108, "0001750");
    put(116, "0001750");
    put(124, "00000023420");
    put(136, "14733025634");
    put(156, "0");
    if (format == "ustar")
        put(257, std::string("ustar\0"
                             "00",
                             8));
    if (format == "gnu") put(257, "ustar  ");
    put(148, "        ");
    int sum = 0;
    for (unsigned char byte : header) sum += signed_sum ? static_cast<signed char>(byte) : byte;
    put(148, checksum(static_cast<unsigned>(sum)));
    return header;
}

std::string octal(unsigned value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    for (auto at = text.rbegin(); at != text.rend(); ++at, value /= 8)
        *at = static_cast<char>('0' + value % 8);
    return text;
}

// Each format and each way of writing the checksum, whatever the member's name makes of the
// first record's position; one byte off, cut, or a field that is no octal number, no tar.
TEST(ForeignInput, TarByItsHeaderChecksum) {
    const auto six_nul_blank = [](unsigned sum) { return octal(sum, 6) + std::string("\0 ", 2); };
    const auto seven_nul = [](unsigned sum) { return octal(sum, 7) + std::string(1, '\0'); };
    const auto blanks_first = [](unsigned sum) { return "  " + octal(sum, 5) + " "; };
    const auto digits_then_nuls = [](unsigned sum) {
        std::string text = octal(sum, 6);
        while (text.front() == '0') text.erase(0, 1);
        return text + std::string(8 - text.size(), '\0');
    };
    const std::string names[] = {"a",  "abcdefgh", "abcdefghi", std::string(100, 'n'),
                                 "./", "stars/"};
    const std::uint64_t size = 39ull * 512;
    for (const std::string& name : names)
        for (const char* format : {"v7", "ustar", "gnu"}) {
            SCOPED_TRACE(name.substr(0, 9) + ", " + format);
            EXPECT_EQ(judge_star_input(tar_header(name, format, six_nul_blank), size),
                      ForeignInput::tar);
            EXPECT_EQ(judge_star_input(tar_header(name, format, seven_nul), size),
                      ForeignInput::tar);
        }
    Bytes one_off = tar_header("a", "v7", six_nul_blank);
    ++one_off[100];
    Bytes not_octal = tar_header("a", "v7", [](unsigned) { return std::string("0123498 "); });
    Bytes no_digits = tar_header("a", "v7", [](unsigned) { return std::string(8, ' '); });
    const Bytes whole = tar_header("a", "ustar", six_nul_blank);
    const std::string accented = "d\xC3\xA9j\xC3\xA0 vu";  // bytes above 127: the sums differ
    expect_judged({
        {"blanks before the digits", tar_header("a", "v7", blanks_first), size, ForeignInput::tar},
        {"digits, then NULs", tar_header("a", "v7", digits_then_nuls), size, ForeignInput::tar},
        {"the unsigned sum", tar_header(accented, "v7", six_nul_blank), size, ForeignInput::tar},
        {"the signed sum of old tars", tar_header(accented, "v7", six_nul_blank, true), size,
         ForeignInput::tar},
        {"more than 512 bytes looked at", starting_with(whole, judged_bytes), size,
         ForeignInput::tar},
        // Named as before, by the ustar mark after the values, or taken for a star at the
        // origin.
        {"a byte off", one_off, size, ForeignInput::none},
        {"a digit that is no octal one", not_octal, size, ForeignInput::none},
        {"no digits at all", no_digits, size, ForeignInput::none},
        {"a header cut to 511 bytes", Bytes(whole.begin(), whole.end() - 1), 511,
         ForeignInput::none},
    });
}

// Records of zero bytes before the values, which they pass; FITS by its first card; a file
// of less than a record by what it begins with or by its text, never by its values.
TEST(ForeignInput, ZeroBytesFitsAndFilesOfLessThanARecord) {
    Bytes zeros_then_star(judged_bytes, 0);
    const auto record = records::encode_star(star(100, 45.0, -12.5));
    zeros_then_star.insert(zeros_then_star.end(), record.begin(), record.end());
    Bytes star_among_zeros(judged_bytes, 0);
    std::copy(record.begin(), record.end(), star_among_zeros.end() - 39);
    Bytes zeros_then_a_byte(40, 0);
    zeros_then_a_byte.back() = 'x';
    const std::string fits_card = "SIMPLE  =                    T / conforms";
    const std::string utf16_text = "hello!";
    expect_judged({
        {"one record of zeros", Bytes(39, 0), 39, ForeignInput::zeros},
        {"3.9 MB of zeros", Bytes(judged_bytes, 0), 3900000, ForeignInput::zeros},
        {"zeros as far as judged, a star after", zeros_then_star, 3900039, ForeignInput::zeros},
        {"zeros, then a byte after the last whole record", zeros_then_a_byte, 40,
         ForeignInput::zeros},
        // A star at the origin, all of its fields zero, among others: a catalogue.
        {"zeros, a star among the records judged", star_among_zeros, 5000, ForeignInput::none},
        {"38 zero bytes, less than a record", Bytes(38, 0), 38, ForeignInput::none},
        {"FITS", starting_with(fits_card + std::string(80 - fits_card.size(), ' '), judged_bytes),
         2880, ForeignInput::fits},
        {"FITS, 20 bytes of it", bytes_of(fits_card.substr(0, 20)), 20, ForeignInput::fits},
        {"one blank before '=': text", bytes_of("SIMPLE =    T\n"), 14, ForeignInput::text},
        {"a CSV of 13 bytes", bytes_of("a,b,c\n1,2,3\n4"), 13, ForeignInput::text},
        {"UTF-16 text of 14 bytes, no line end", utf16(utf16_text, false, true), 14,
         ForeignInput::text},
        {"UTF-16 text of 12 bytes, no mark", utf16(utf16_text, true, false), 12,
         ForeignInput::text},
        {"one line end", bytes_of("\n"), 1, ForeignInput::text},
        {"gzip's magic and 3 bytes", Bytes{0x1F, 0x8B, 0x08, 0x00, 0x01, 0x02}, 6,
         ForeignInput::gzip},
        {"zstd's magic alone", bytes_of("\x28\xB5\x2F\xFD"), 4, ForeignInput::zstd},
        {"a byte that begins a UTF-8 character, alone", Bytes{0xEE}, 1, ForeignInput::none},
        {"control bytes", Bytes(38, 0x1F), 38, ForeignInput::none},
        {"an empty file", {}, 0, ForeignInput::none},
    });
}

// An honest first record is a star record, whatever its id's bytes spell: each magic as the
// start of an id, and the tar mark where a seventh record's declination ends.
TEST(ForeignInput, AFirstRecordThatHoldsAPositionIsAStar) {
    const std::vector<Bytes> magics = {
        {0x1F, 0x8B, 0x08},
        bytes_of("BZh9"),
        {0xFD, '7', 'z', 'X', 'Z', 0x00},
        {0x28, 0xB5, 0x2F, 0xFD},
        bytes_of("PK\x03\x04"),
        bytes_of("PK\x05\x06"),
        {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C},
        {0x5D, 0x00, 0x00, 0x80, 0x00, 0xE8, 0x03, 0x00},
    };
    EXPECT_EQ(id_beginning_with(magics[0]), 559903u);
    EXPECT_EQ(id_beginning_with(magics[4]), 67324752u);
    for (const Bytes& magic : magics) {
        const Bytes file = star_file(8, star(id_beginning_with(magic), 45.0, -12.5));
        EXPECT_EQ(judge_star_input(file, 8ull * 39), ForeignInput::none) << int{magic[0]};
    }
    Bytes tar_marked = star_file(8, star(100, 45.0, -12.5));
    const std::string mark = "ustar";
    std::copy(mark.begin(), mark.end(), tar_marked.begin() + 257);
    EXPECT_EQ(judge_star_input(tar_marked, 8ull * 39), ForeignInput::none);
}

TEST(ForeignInput, TextInUtf8OrUtf16) {
    const std::string accents = "source_id,ascension droite,déclinaison,magnitude G\n1,2,3,4\n";
    const std::string latin1 =
        "source_id;d\xE9"
        "clinaison;mag_G\r\n12;-1,25;12,3\r\n";
    Bytes odd_utf16 = utf16(csv, false, true);
    odd_utf16.push_back('a');
    expect_judged({
        {"a CSV", bytes_of(csv), 78, ForeignInput::text},
        {"a CSV behind a UTF-8 byte order mark", bytes_of("\xEF\xBB\xBF" + csv), 81,
         ForeignInput::text},
        {"UTF-8 beyond ASCII", bytes_of(accents), 5000, ForeignInput::text},
        {"UTF-8 beyond ASCII cut inside a character", Bytes(312, 0xC3), 5000,
         ForeignInput::not_star_records},
        {"UTF-16, little-endian, with its mark", utf16(csv, false, true), 5000, ForeignInput::text},
        {"UTF-16, big-endian, with its mark", utf16(csv, true, true), 5000, ForeignInput::text},
        {"UTF-16, little-endian, without a mark", utf16(latin1, false, false), 5000,
         ForeignInput::text},
        {"UTF-16, big-endian, without a mark", utf16(latin1, true, false), 5000,
         ForeignInput::text},
        {"text of one long line, all the bytes looked at", Bytes(judged_bytes, 'a'), 1000,
         ForeignInput::text},
        // A character cut where the file ends is no text; cut by the end of the bytes looked
        // at, it may be.
        {"UTF-8 cut inside a character by the end of the file", bytes_of(csv + "\xC3"), 80,
         ForeignInput::not_star_records},
        {"UTF-8 cut inside a character by the end of the bytes looked at",
         bytes_of((csv + std::string(judged_bytes, 'a')).substr(0, judged_bytes - 1) + "\xC3"),
         5000, ForeignInput::text},
        {"UTF-16 of an odd size", odd_utf16, odd_utf16.size(), ForeignInput::not_star_records},
        {"printable bytes of one record without a line end", Bytes(39, 'a'), 39,
         ForeignInput::not_star_records},
        {"a control byte in text", bytes_of(csv + "\x01"), 5000, ForeignInput::not_star_records},
        {"a byte that is no UTF-8", bytes_of(csv + "\xFF"), 5000, ForeignInput::not_star_records},
    });
}

TEST(ForeignInput, RvFilesBySizeAndValues) {
    const Bytes star_records = star_file(8, star(100, 45.0, -12.5));
    expect_judged({
        {"an RV file's size", rv_file(13), 24ull * 13 * 5 + 24, ForeignInput::rv_file},
        {"an RV file of 1300 records, a multiple of 24 and of 39 bytes", rv_file(13), 24ull * 1300,
         ForeignInput::not_star_records},
        {"a star file cut short by 24 bytes", star_records, 39ull * 8 * 3 - 24, ForeignInput::none},
        {"star records of a size of 24 and of 39 bytes records", star_records, 24ull * 39,
         ForeignInput::none},
        {"bytes that are no positions, of an RV file's size", Bytes(312, 0xB7), 24ull * 14,
         ForeignInput::rv_file},
    });
}

// Each of the first four records holds a right ascension or a declination that no unit gives.
TEST(ForeignInput, ValuesThatNoPositionTakes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Value {
        const char* what;
        double ra, dec;
        ForeignInput kind;
    };
    const Value values[] = {
        {"not a number", nan, 10.0, ForeignInput::not_star_records},
        {"infinite", 10.0, -infinity, ForeignInput::not_star_records},
        {"beyond 1e10", 1.01e10, 10.0, ForeignInput::not_star_records},
        {"a full turn in milliarcseconds", 1.296e9, 3.24e8, ForeignInput::none},
        {"nearer zero than 1e-30", 10.0, -0.99e-30, ForeignInput::not_star_records},
        {"a computed zero's rounding", 1.2e-16, -6.1e-17, ForeignInput::none},
        {"zero, either sign", 0.0, -0.0, ForeignInput::none},
    };
    for (const Value& value : values) {
        SCOPED_TRACE(value.what);
        const Bytes four = star_file(4, star(100, value.ra, value.dec));
        EXPECT_EQ(judge_star_input(four, 4ull * 39), value.kind);
        // One plausible star among the first four is enough: so is a file of one star.
        Bytes one_plausible = four;
        const auto plausible = records::encode_star(star(103, 45.0, -12.5));
        std::copy(plausible.begin(), plausible.end(),
                  one_plausible.begin() + std::ptrdiff_t{3} * 39);
        EXPECT_EQ(judge_star_input(one_plausible, 4ull * 39), ForeignInput::none);
        EXPECT_EQ(judge_star_input(Bytes(four.begin(), four.begin() + 39), 39), value.kind);
    }
    // Only the first four are looked at: plausible stars after them change nothing.
    Bytes after_four = starting_with(Bytes{}, 312);
    const Bytes plausible = star_file(4, star(100, 45.0, -12.5));
    std::copy(plausible.begin(), plausible.end(), after_four.begin() + std::ptrdiff_t{4} * 39);
    EXPECT_EQ(judge_star_input(after_four, 5000ull * 39), ForeignInput::not_star_records);
}

// Random bytes of a record or more are named in more than 97 files of 100, and only as bytes
// that are no star records; no star file that make_catalogue writes, for any of 10,000 seeds,
// is named.
TEST(ForeignInput, RandomFirstBytesAndEveryMadeCatalogue) {
    int drawn = 0;
    int named = 0;
    for (std::uint64_t seed = 1; seed <= 10000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        tools::SplitMix64 random{seed};
        Bytes noise(1 + random.next() % judged_bytes);
        for (unsigned char& byte : noise) byte = static_cast<unsigned char>(random.next());
        const std::uint64_t records = noise.size() / star_size;
        const ForeignInput kind = judge_star_input(noise, records * 39 + random.next() % 39);
        if (records == 0) {
            // Named only as text, by its bytes: no values to judge.
            ASSERT_TRUE(kind == ForeignInput::none || kind == ForeignInput::text);
        } else {
            ASSERT_TRUE(kind == ForeignInput::not_star_records || kind == ForeignInput::rv_file ||
                        kind == ForeignInput::none);
            ++drawn;
            named += kind != ForeignInput::none;
        }

        const std::uint64_t stars = seed % 2 == 0 ? 300 : 1 + seed % 7;
        Bytes first;
        tools::make_stars(random, stars, seed % 3 == 0 ? 1.0 : 0.02, [&](const auto& record) {
            if (first.size() < judged_bytes)
                first.insert(first.end(), record.begin(), record.end());
        });
        ASSERT_EQ(judge_star_input(first, stars * star_size), ForeignInput::none);
    }
    EXPECT_GT(named * 100, drawn * 97) << named << " of " << drawn;
}

// Honest records of every flag byte, at the extreme positions of degrees, radians and hours,
// with ids that begin like a magic number, in files of one to eight records, whole or cut
// short to a multiple of 24 bytes: never named.
TEST(ForeignInput, EveryFlagByteAndTheExtremePositionsOfEachUnit) {
    const double pi = std::numbers::pi;
    const double ras[] = {0.0, 360.0, 2 * pi, 24.0, -0.0, 359.99999999999994, 1e-12};
    const double decs[] = {90.0, -90.0, pi / 2, -pi / 2, 0.0, 6.123233995736766e-17, -45.0};
    const std::uint64_t ids[] = {559903, 67324752, 0, 1, 0xFFFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFE};
    const std::int16_t extremes[] = {0, -32768, 32767, 10, 0x0A0A};
    std::size_t files = 0;
    for (int flags = 0; flags < 256; ++flags)
        for (std::size_t r = 0; r < std::size(ras); ++r)
            for (std::size_t d = 0; d < std::size(decs); ++d) {
                Bytes first;
                for (std::size_t k = 0; k < 8; ++k) {
                    T_STAR star;
                    star.SOURCE_ID = ids[(flags + k) % std::size(ids)];
                    star.RA = ras[(r + k) % std::size(ras)];
                    star.DEC = decs[(d + k) % std::size(decs)];
                    star.flags = static_cast<std::uint8_t>(flags);
                    const std::int16_t field = extremes[(r + d + k) % std::size(extremes)];
                    star.PARALLAX = star.PMRA = star.PMDEC = field;
                    star.PHOT_G_MEAN_MAG = star.PHOT_BP_MEAN_MAG = star.PHOT_RP_MEAN_MAG = field;
                    star.INDEX_DEC = static_cast<std::uint16_t>(field);
                    const auto record = records::encode_star(star);
                    first.insert(first.end(), record.begin(), record.end());
                    const std::uint64_t size = first.size();
                    const std::uint64_t to_24 = (24 - size % 24) % 24;
                    for (std::uint64_t bytes : {size, size + to_24}) {
                        ++files;
                        ASSERT_EQ(judge_star_input(first, bytes), ForeignInput::none)
                            << "flags " << flags << ", RA " << star.RA << ", DEC " << star.DEC
                            << ", " << k + 1 << " records of " << bytes << " bytes";
                    }
                }
            }
    EXPECT_EQ(files, 256u * 7 * 7 * 8 * 2);
}

}  // namespace
}  // namespace kestran
