// The whole conversion, in process, on a fuzzed star file and RV file. The run must return 0
// and write the header (with the RV names exactly when the RV file exists) and one row per
// whole star record, each line ended by CR LF, 12 commas to a row; nothing at all for a file
// without a whole record. Each row is also rebuilt from the record bytes by the harness's own
// decoding: the integer-digit magnitude and parallax texts against the run's single-precision
// quotients, and an in-memory lookup, checked probe by probe, against the run's lookup on disk.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_run.h"
#include "failure/operation_check.h"
#include "harness_support.h"
#include "in_process_run.h"
#include "input_layouts.h"
#include "support/plain_star.h"
#include "text/field_text.h"

namespace {

using namespace kestran::fuzz;
namespace layout = conversion_input;

constexpr int star_size = 39;
constexpr int rv_size = 24;
constexpr const char* star_name = "stars.stbk";
constexpr const char* rv_name = "TESKAR_RV.data";
constexpr const char* output_name = "output.csv";

std::string work_dir;
int output_descriptor = -1;  // the run's standard output goes here
// A duplicate of the original standard output, from which run_in_process restores descriptor 1
// after each run.
int saved_standard_output = -1;
int home_directory = -1;  // the run goes to the work directory and back, so that libFuzzer's
                          // relative paths (corpus, artifacts) keep their meaning

void remove_work_dir() {
    for (const char* name : {star_name, rv_name, output_name})
        ::unlink((work_dir + "/" + name).c_str());
    ::rmdir(work_dir.c_str());
}

// The call must be qualified, since this function hides the shared one of the same name.
void write_whole_file(const char* name, const std::vector<std::uint8_t>& bytes) {
    kestran::fuzz::write_whole_file(work_dir + "/" + name, bytes);
}

// One star record as the harness reads it, independently of the converter's decoding.
struct Star {
    std::uint64_t source_id;
    std::uint64_t ra_bits;
    std::uint64_t dec_bits;
    // Bits 0x10, 0x20, 0x01, 0x02 and 0x04 say whether bp, rp, parallax, pmra and pmdec are
    // written; 0x08 asks for the RV lookup.
    std::uint8_t flags;
    std::int16_t parallax, pmra, pmdec, g, bp, rp;
};

// The low 16 bits are taken as two's complement: bytes FF FF load as 65535 and become -1.
std::int16_t load_i16(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(load_le(bytes, 2)));
}

// The caller keeps n below the count of whole records. Bytes 37 and 38 are left out, as they reach
// no column; take_star_ids_from_rv uses them to pick an identifier.
Star star_at(const std::vector<std::uint8_t>& file, std::size_t n) {
    const std::uint8_t* r = file.data() + n * star_size;
    return {load_le(r, 8),    load_le(r + 8, 8), load_le(r + 16, 8), r[24],
            load_i16(r + 25), load_i16(r + 27),  load_i16(r + 29),   load_i16(r + 31),
            load_i16(r + 33), load_i16(r + 35)};
}

float single_at(const std::uint8_t* bytes) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(load_le(bytes, 4)));
}

// A 64-bit identifier has at most 20 digits and a 16-bit value at most six characters, so 32
// always suffice and the error result is not looked at.
std::string decimal(auto value) {
    char text[32];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

// The row that the run must write for `star`, from the harness's reading of both files.
std::string expected_row(const Star& star, bool rv_exists,
                         const std::vector<std::uint8_t>& rv_file) {
    using namespace kestran::text;
    // One buffer serves all the number texts, so each must be appended to the row before the next
    // is made.
    TextBuffer buffer;
    std::string row = decimal(star.source_id) + ",";
    row += double_default_text(std::bit_cast<double>(star.ra_bits), buffer);
    row += ",";
    row += double_default_text(std::bit_cast<double>(star.dec_bits), buffer);
    row += ",";
    // The comma is written whether or not the flag is set, so a missing value leaves an empty
    // column and the later ones keep their places.
    auto optional = [&](std::uint8_t flag, std::string_view text) {
        if (star.flags & flag) row += text;
        row += ",";
    };
    row += magnitude_text(star.g, buffer);
    row += ",";
    optional(0x10, magnitude_text(star.bp, buffer));
    optional(0x20, magnitude_text(star.rp, buffer));
    optional(0x01, parallax_text(star.parallax, buffer));
    optional(0x02, decimal(star.pmra));
    optional(0x04, decimal(star.pmdec));

    // Stays -1, as for a missed lookup, when the star's flag is clear or there is no RV file.
    std::int64_t found = -1;
    if ((star.flags & 0x08) && rv_exists) {
        const auto count = static_cast<std::int64_t>(rv_file.size() / rv_size);
        // Runs the converter's own search over the bytes in memory, so an unsorted file, where a
        // present identifier may be missed, still has a definite expected result. A partial last
        // record is not counted.
        found = checked_lookup(count, star.source_id, [&](std::int64_t n) {
                    return load_le(rv_file.data() + n * rv_size, 8);
                }).result;
    }
    // The row holds nine commas by now; three more make 12 and leave the four RV columns empty.
    if (found < 0) return row + ",,,";
    const std::uint8_t* record = rv_file.data() + found * rv_size;
    row += single_fixed_text(single_at(record + 8), 4, buffer);
    row += ",";
    // Zero, negative and NaN values leave the column empty, since none of them compares greater
    // than zero. The first RV value, above, is written whatever its sign.
    auto positive = [&](const std::uint8_t* at, int decimals) {
        const float value = single_at(at);
        if (value > 0.0f) row += single_fixed_text(value, decimals, buffer);
    };
    positive(record + 12, 2);
    row += ",";
    positive(record + 16, 3);
    row += ",";
    positive(record + 20, 3);
    return row;
}

struct RunOutcome {
    int status;
    std::string output;
};

RunOutcome run_in_process() {
    // Standard output will share this descriptor's offset, so the file is rewound as well as cut
    // to nothing.
    empty_file(output_descriptor);
    const std::array<int, 2> run_descriptors = lowest_free_descriptors();

    // The run reads its RV file from the current directory.
    check_os(::chdir(work_dir.c_str()) == 0, "entering the work directory");
    check_os(::dup2(output_descriptor, STDOUT_FILENO) == STDOUT_FILENO,
             "redirecting standard output");
    int status = -1;
    int failure_code = -1;
    try {
        status = kestran::run_conversion({kestran::os::path_text_from_ascii("stars.stbk")});
    } catch (const kestran::failure::InOutFailure& failure) {
        // Only noted here: fail() aborts, and that must wait until standard output and the
        // directory are restored.
        failure_code = failure.code;
    }
    check_os(::dup2(saved_standard_output, STDOUT_FILENO) == STDOUT_FILENO,
             "restoring standard output");
    check_os(::fchdir(home_directory) == 0, "leaving the work directory");
    // Compared only after the restoring, against the pair noted before the redirection; a
    // descriptor the run kept would shift the lowest free numbers.
    if (lowest_free_descriptors() != run_descriptors) fail("the run left a file open");
    if (failure_code >= 0) fail("the run failed with failure code %d", failure_code);
    return {status, read_whole(output_descriptor)};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    work_dir = make_work_dir();
    // This covers a normal exit, and the hook on the next line covers fail().
    std::atexit(remove_work_dir);
    tidy_up_before_abort = remove_work_dir;
    // Open for reading too, because read_whole takes the run's output back through this same
    // descriptor.
    output_descriptor = ::open((work_dir + "/" + output_name).c_str(),
                               O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    saved_standard_output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    home_directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check_os(output_descriptor >= 0 && saved_standard_output >= 0 && home_directory >= 0,
             "opening the output");
    return 0;
}

// The input is one byte of options, two of star length, the star bytes, then the RV bytes. With 00
// 27 00 in front, the length is 0x0027 = 39, one star record. If fewer bytes follow than the
// length asks for, the star file takes them all and the RV file is empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    const auto options = static_cast<std::uint8_t>(input.take(1));
    const auto star_length = static_cast<std::size_t>(input.take(2));
    const auto star_bytes = input.take_bytes(star_length);
    const auto rv_bytes = input.rest();
    std::vector<std::uint8_t> star_file(star_bytes.begin(), star_bytes.end());
    std::vector<std::uint8_t> rv_file(rv_bytes.begin(), rv_bytes.end());
    const bool rv_exists = options & layout::rv_file_exists;
    if (options & layout::sort_rv_file) sort_rv_records(rv_file);
    if (options & layout::star_ids_from_rv) take_star_ids_from_rv(star_file, rv_file);
    std::size_t zero_records = 0;
    // Every bit of the mask must be set, not just one of them.
    if ((options & layout::behind_a_full_buffer) == layout::behind_a_full_buffer) {
        zero_records = layout::zero_records_before(star_length);
        // Inserted after the identifiers are taken from the RV file, so these records stay all
        // zero, as zero_row expects. Whole records also keep the fuzzed ones aligned.
        star_file.insert(star_file.begin(), zero_records * star_size, 0);
    }

    write_whole_file(star_name, star_file);
    if (rv_exists) {
        write_whole_file(rv_name, rv_file);
    } else {
        ::unlink((work_dir + "/" + rv_name).c_str());
    }

    const RunOutcome run = run_in_process();
    if (run.status != 0) fail("the run returned %d", run.status);

    const std::size_t star_count = star_file.size() / star_size;
    if (star_count == 0) {
        if (!run.output.empty())
            fail("%zu bytes written for a file without a whole record", run.output.size());
        return 0;
    }
    std::size_t line_start = 0;
    for (std::size_t line = 0; line <= star_count; ++line) {
        const std::size_t end = run.output.find("\r\n", line_start);
        if (end == std::string::npos)
            fail("%zu lines ended by CR LF for %zu records", line, star_count);
        const std::string_view text =
            std::string_view(run.output).substr(line_start, end - line_start);
        // The search above stops only at the pair, so a lone CR or LF could still be inside the
        // line.
        if (text.find_first_of("\r\n") != std::string_view::npos)
            fail("line %zu holds a bare CR or LF", line);
        if (line == 0) {
            const std::string wanted = std::string(kestran::testing::star_names) +
                                       (rv_exists ? std::string(kestran::testing::rv_names) : "");
            if (text != wanted)
                fail("header '%.*s', not '%s'", static_cast<int>(text.size()), text.data(),
                     wanted.c_str());
        } else {
            if (std::count(text.begin(), text.end(), ',') != 12)
                fail("row %zu '%.*s' does not hold 12 commas", line, static_cast<int>(text.size()),
                     text.data());
            // Built once and kept for later inputs. It can ignore the RV file because a zero
            // record has flag 0x08 clear and is never looked up.
            static const std::string zero_row = expected_row(Star{}, false, {});
            const std::string wanted =
                line <= zero_records
                    ? zero_row
                    : expected_row(star_at(star_file, line - 1), rv_exists, rv_file);
            if (text != wanted)
                fail("row %zu\n  written  '%.*s'\n  expected '%s'", line,
                     static_cast<int>(text.size()), text.data(), wanted.c_str());
        }
        // Steps over the CR LF; after the last row this must be exactly the output's size.
        line_start = end + 2;
    }
    if (line_start != run.output.size())
        fail("%zu bytes after the last row", run.output.size() - line_start);
    return 0;
}
