// reference_converter: the yardstick of the whole-process benchmark. It reads the same star
// file and writes rows of the same shape as kestran, with the same one write() per row, but
// makes its numbers with std::to_chars (scientific with 16 digits after the point, fixed with
// the same decimals, plain integers) and holds the whole RV file in memory, searched with
// std::lower_bound. Fast, and not exact: its texts differ from kestran's.
//
//   reference_converter STARFILE              rows on standard output, TESKAR_RV.data from
//                                             the current directory when present
//   reference_converter --write-only STARFILE the same number of writes of the same size as
//                                             the first row, and nothing else: the cost of
//                                             the system calls alone
//   reference_converter --rv-on-disk STARFILE the rows, with the RV file searched on disk:
//                                             one read per probe of a bisection and the
//                                             found record read again, as kestran must; the
//                                             floor of a converter bound by those rules
//
// On standard error it ends with one line "stars N flagged F found G bytes B" for the
// benchmark script.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

static_assert(std::endian::native == std::endian::little, "records are read as stored");

constexpr std::size_t star_size = 39;
constexpr std::size_t rv_size = 24;

template <class T>
T load(const unsigned char* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::exit(1);
}

struct RvRecord {
    std::uint64_t id;
    float rv, teff, radius, luminosity;
};

RvRecord decode_rv(const unsigned char* record) {
    return {load<std::uint64_t>(record), load<float>(record + 8), load<float>(record + 12),
            load<float>(record + 16), load<float>(record + 20)};
}

std::vector<RvRecord> load_rv_file(bool& present) {
    const int descriptor = ::open("TESKAR_RV.data", O_RDONLY);
    present = descriptor >= 0;
    std::vector<RvRecord> records;
    if (!present) return records;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) fail("TESKAR_RV.data");
    std::vector<unsigned char> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (got <= 0) fail("TESKAR_RV.data");
        done += static_cast<std::size_t>(got);
    }
    records.resize(bytes.size() / rv_size);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const unsigned char* record = bytes.data() + i * rv_size;
        records[i] = decode_rv(record);
    }
    return records;
}

// --rv-on-disk: the RV file open, its records read one probe at a time.
struct RvOnDisk {
    int descriptor = -1;
    std::uint64_t count = 0;
};

RvOnDisk open_rv_file() {
    RvOnDisk file;
    file.descriptor = ::open("TESKAR_RV.data", O_RDONLY);
    if (file.descriptor < 0) return file;
    struct stat status {};
    if (::fstat(file.descriptor, &status) != 0) fail("TESKAR_RV.data");
    file.count = static_cast<std::uint64_t>(status.st_size) / rv_size;
    return file;
}

void read_rv_record(const RvOnDisk& file, std::uint64_t number, unsigned char* record) {
    if (::pread(file.descriptor, record, rv_size, static_cast<off_t>(number * rv_size)) !=
        static_cast<ssize_t>(rv_size))
        fail("TESKAR_RV.data");
}

bool find_on_disk(const RvOnDisk& file, std::uint64_t id, RvRecord& found) {
    unsigned char record[rv_size];
    std::uint64_t low = 0;
    std::uint64_t high = file.count;
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        read_rv_record(file, middle, record);
        const auto probe = load<std::uint64_t>(record);
        if (probe == id) {
            read_rv_record(file, middle, record);
            found = decode_rv(record);
            return true;
        }
        if (probe < id) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return false;
}

class Row {
  public:
    void text(std::string_view text) {
        std::memcpy(next_, text.data(), text.size());
        next_ += text.size();
    }
    void comma() { *next_++ = ','; }
    template <class Value, class... Format>
    void number(Value value, Format... format) {
        next_ = std::to_chars(next_, end(), value, format...).ptr;
    }
    void fixed(float value, int decimals) { number(value, std::chars_format::fixed, decimals); }
    void end_line() {
        text("\r\n");
        const auto length = static_cast<std::size_t>(next_ - buffer_);
        if (::write(STDOUT_FILENO, buffer_, length) != static_cast<ssize_t>(length)) fail("write");
        bytes_ += length;
        next_ = buffer_;
    }
    std::string_view held() const { return {buffer_, static_cast<std::size_t>(next_ - buffer_)}; }
    void discard() { next_ = buffer_; }
    std::uint64_t bytes() const { return bytes_; }

  private:
    char* end() { return buffer_ + sizeof buffer_; }
    char buffer_[1024];
    char* next_ = buffer_;
    std::uint64_t bytes_ = 0;
};

struct Counts {
    std::uint64_t stars = 0, flagged = 0, found = 0;
};

// The RV file as the chosen mode holds it: whole in memory, or on disk.
struct RvSource {
    bool present = false;
    std::vector<RvRecord> in_memory;
    RvOnDisk on_disk;

    bool find(std::uint64_t id, RvRecord& found) const {
        if (on_disk.descriptor >= 0) return find_on_disk(on_disk, id, found);
        const auto it =
            std::lower_bound(in_memory.begin(), in_memory.end(), id,
                             [](const RvRecord& r, std::uint64_t key) { return r.id < key; });
        if (it == in_memory.end() || it->id != id) return false;
        found = *it;
        return true;
    }
};

void write_star(const unsigned char* star, const RvSource& rv, Row& row, Counts& counts) {
    const auto id = load<std::uint64_t>(star);
    const std::uint8_t flags = star[24];
    const auto stored = [&](int offset) { return load<std::int16_t>(star + offset); };
    row.number(id);
    row.comma();
    row.number(load<double>(star + 8), std::chars_format::scientific, 16);
    row.comma();
    row.number(load<double>(star + 16), std::chars_format::scientific, 16);
    row.comma();
    row.fixed(static_cast<float>(stored(31)) / 1000.0f, 4);
    row.comma();
    if (flags & 0x10) row.fixed(static_cast<float>(stored(33)) / 1000.0f, 4);
    row.comma();
    if (flags & 0x20) row.fixed(static_cast<float>(stored(35)) / 1000.0f, 4);
    row.comma();
    if (flags & 0x01) row.fixed(static_cast<float>(stored(25)) / 10.0f, 1);
    row.comma();
    if (flags & 0x02) row.number(stored(27));
    row.comma();
    if (flags & 0x04) row.number(stored(29));
    row.comma();
    const bool flagged = (flags & 0x08) != 0;
    counts.flagged += flagged ? 1 : 0;
    RvRecord found{};
    if (!flagged || !rv.present || !rv.find(id, found)) {
        row.text(",,,");
        return;
    }
    ++counts.found;
    row.fixed(found.rv, 4);
    row.comma();
    if (found.teff > 0.0f) row.fixed(found.teff, 2);
    row.comma();
    if (found.radius > 0.0f) row.fixed(found.radius, 3);
    row.comma();
    if (found.luminosity > 0.0f) row.fixed(found.luminosity, 3);
}

}  // namespace

int main(int argc, char** argv) {
    const bool write_only = argc > 1 && std::strcmp(argv[1], "--write-only") == 0;
    const bool rv_on_disk = argc > 1 && std::strcmp(argv[1], "--rv-on-disk") == 0;
    const int first = write_only || rv_on_disk ? 2 : 1;
    if (argc <= first) {
        std::fputs("usage: reference_converter [--write-only | --rv-on-disk] STARFILE\n", stderr);
        return 2;
    }
    const int descriptor = ::open(argv[first], O_RDONLY);
    if (descriptor < 0) fail(argv[first]);
    RvSource rv;
    if (rv_on_disk) {
        rv.on_disk = open_rv_file();
        rv.present = rv.on_disk.descriptor >= 0;
    } else {
        rv.in_memory = load_rv_file(rv.present);
    }

    Row row;
    row.text("source_id,AD,Declinaison,mag_G,mag_BP,mag_RP,parallaxe,PMRA,PMDec");
    if (rv.present) row.text(",VR,Teff,Rayon,Luminosite");
    row.end_line();

    // The star file in large chunks of whole records.
    std::vector<unsigned char> chunk(star_size * 26'000);
    std::size_t held = 0;
    Counts counts;
    std::string sample;  // --write-only: the first row, written for every star
    ssize_t got = 0;
    while ((got = ::read(descriptor, chunk.data() + held, chunk.size() - held)) > 0) {
        held += static_cast<std::size_t>(got);
        const std::size_t whole = held / star_size;
        for (std::size_t i = 0; i < whole; ++i) {
            ++counts.stars;
            if (!write_only) {
                write_star(chunk.data() + i * star_size, rv, row, counts);
            } else {
                if (sample.empty()) {
                    write_star(chunk.data() + i * star_size, rv, row, counts);
                    sample = row.held();
                    row.discard();
                }
                row.text(sample);
            }
            row.end_line();
        }
        std::memmove(chunk.data(), chunk.data() + whole * star_size, held - whole * star_size);
        held -= whole * star_size;
    }
    if (got < 0) fail("read");
    std::fprintf(stderr, "stars %llu flagged %llu found %llu bytes %llu\n",
                 static_cast<unsigned long long>(counts.stars),
                 static_cast<unsigned long long>(counts.flagged),
                 static_cast<unsigned long long>(counts.found),
                 static_cast<unsigned long long>(row.bytes()));
    return 0;
}
