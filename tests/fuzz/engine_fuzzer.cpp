// kestran --jobs against the plain run, in process, on fuzzed files and options: the star file,
// an RV file (found as TESKAR_RV.data or named by --rv, there or not), -q and --part K/N are
// the same for both runs; the second adds --jobs N (0 to 8), with blocks of one record or a
// few (or the engine's own size), so that even a file of a few records is cut. Both runs must
// end with the same status and write the same bytes to standard output and to standard error,
// and neither may raise a failure or leave a file open.
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_run.h"
#include "failure/operation_check.h"
#include "harness_support.h"
#include "in_process_run.h"
#include "input_layouts.h"

namespace {

using namespace kestran::fuzz;
namespace layout = engine_input;

constexpr const char* star_name = "stars.stbk";
constexpr const char* found_rv_name = "TESKAR_RV.data";
constexpr const char* named_rv_name = "named rv.bin";
// Records per block of the engine, or the smallest part of the engine before it: set both,
// the engine reads its own.
constexpr const char* block_variables[] = {"KESTRAN_BLOCK_RECORDS"};

std::string work_dir;
int channel_files[2] = {-1, -1};  // what the run writes to standard output and error
int saved_channels[2] = {-1, -1};
int home_directory = -1;  // the runs go to the work directory and back, so that libFuzzer's
                          // relative paths (corpus, artifacts) keep their meaning

void remove_work_dir() {
    for (const char* name : {star_name, found_rv_name, named_rv_name})
        ::unlink((work_dir + "/" + name).c_str());
    ::rmdir(work_dir.c_str());
}

void put_file(const char* name, std::span<const std::uint8_t> bytes) {
    write_whole_file(work_dir + "/" + name, bytes);
}

struct Outcome {
    int status;
    std::string output;
    std::string error;
};

Outcome run_in_process(const std::vector<std::string>& arguments) {
    for (const int file : channel_files) empty_file(file);
    const std::array<int, 2> run_descriptors = lowest_free_descriptors();
    std::vector<kestran::os::PathText> argument_texts;
    argument_texts.reserve(arguments.size());
    for (const std::string& argument : arguments)
        argument_texts.push_back(kestran::os::path_text_from_ascii(argument));

    // The run finds TESKAR_RV.data in the current directory.
    check_os(::chdir(work_dir.c_str()) == 0, "entering the work directory");
    for (int channel : {STDOUT_FILENO, STDERR_FILENO})
        check_os(::dup2(channel_files[channel - 1], channel) == channel, "redirecting a channel");
    int status = -1;
    int failure_code = -1;
    try {
        status = kestran::run_conversion(argument_texts);
    } catch (const kestran::failure::InOutFailure& failure) {
        failure_code = failure.code;
    }
    for (int channel : {STDOUT_FILENO, STDERR_FILENO})
        check_os(::dup2(saved_channels[channel - 1], channel) == channel, "restoring a channel");
    check_os(::fchdir(home_directory) == 0, "leaving the work directory");
    if (lowest_free_descriptors() != run_descriptors) fail("the run left a file open");
    if (failure_code >= 0) fail("the run failed with failure code %d", failure_code);
    return {status, read_whole(channel_files[0]), read_whole(channel_files[1])};
}

std::string command_text(const std::vector<std::string>& arguments) {
    std::string text = "kestran";
    for (const std::string& argument : arguments) text += " '" + argument + "'";
    return text;
}

// Where two texts part, with what each holds from a little before.
void fail_on_difference(const char* channel, const std::string& plain, const std::string& jobs,
                        const std::string& command) {
    const auto [at, unused] = std::mismatch(plain.begin(), plain.end(), jobs.begin(), jobs.end());
    const auto from = static_cast<std::size_t>(at - plain.begin());
    const std::size_t shown_from = from > 80 ? from - 80 : 0;
    const auto shown = [&](const std::string& text) {
        return std::string_view(text).substr(std::min(shown_from, text.size()), 200);
    };
    fail(
        "%s: standard %s differs from the plain run's at byte %zu (%zu bytes against %zu)\n"
        "  plain  ...'%.*s'\n  --jobs ...'%.*s'",
        command.c_str(), channel, from, plain.size(), jobs.size(),
        static_cast<int>(shown(plain).size()), shown(plain).data(),
        static_cast<int>(shown(jobs).size()), shown(jobs).data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    work_dir = make_work_dir();
    std::atexit(remove_work_dir);
    tidy_up_before_abort = remove_work_dir;
    // The engine of today keeps its later parts in scratch files: in memory too.
    check_os(::setenv("TMPDIR", work_dir.c_str(), 1) == 0, "setting TMPDIR");
    channel_files[0] = ::memfd_create("standard output", MFD_CLOEXEC);
    channel_files[1] = ::memfd_create("standard error", MFD_CLOEXEC);
    saved_channels[0] = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    saved_channels[1] = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    home_directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check_os(channel_files[0] >= 0 && channel_files[1] >= 0 && saved_channels[0] >= 0 &&
                 saved_channels[1] >= 0 && home_directory >= 0,
             "opening the channels");
    // A sanitizer's report during a run goes where standard error was, not into the run's.
    // The interface takes the descriptor as a pointer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    void* const report_descriptor = reinterpret_cast<void*>(std::intptr_t{saved_channels[1]});
    __sanitizer_set_report_fd(report_descriptor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    const auto options = static_cast<std::uint8_t>(input.take(1));
    const auto jobs_byte = static_cast<int>(input.take(1));
    const auto part_byte = static_cast<int>(input.take(1));
    const auto star_length = static_cast<std::size_t>(input.take(2));
    const auto star_bytes = input.take_bytes(star_length);
    const auto rv_bytes = input.rest();
    std::vector<std::uint8_t> star_file(star_bytes.begin(), star_bytes.end());
    std::vector<std::uint8_t> rv_file(rv_bytes.begin(), rv_bytes.end());
    if (options & layout::sort_rv_file) sort_rv_records(rv_file);
    if (options & layout::star_ids_from_rv) take_star_ids_from_rv(star_file, rv_file);

    put_file(star_name, star_file);
    const char* rv_name = options & layout::rv_named ? named_rv_name : found_rv_name;
    for (const char* name : {found_rv_name, named_rv_name})
        if (name != rv_name || !(options & layout::rv_file_exists))
            ::unlink((work_dir + "/" + name).c_str());
    if (options & layout::rv_file_exists) put_file(rv_name, rv_file);

    std::vector<std::string> arguments;
    if (options & layout::quiet) arguments.push_back("-q");
    if (options & layout::rv_named) arguments.insert(arguments.end(), {"--rv", named_rv_name});
    if (options & layout::with_part) {
        const int count = 1 + (part_byte & (layout::most_parts - 1));
        const int number = 1 + (part_byte >> 3) % count;
        arguments.push_back("--part=" + std::to_string(number) + "/" + std::to_string(count));
    }
    arguments.push_back(star_name);
    const Outcome plain = run_in_process(arguments);

    const std::string jobs = std::to_string(jobs_byte % (layout::most_jobs + 1));
    switch (options >> layout::spelling_shift) {
        case 1:
            arguments.insert(arguments.begin(), {"-j", jobs});
            break;
        case 2:
            arguments.insert(arguments.begin(), "--jobs=" + jobs);
            break;
        default:
            arguments.insert(arguments.begin(), {"--jobs", jobs});
    }
    constexpr int block_choices = std::size(layout::block_records);
    const int block = layout::block_records[jobs_byte / (layout::most_jobs + 1) % block_choices];
    for (const char* variable : block_variables) {
        if (block == 0)
            ::unsetenv(variable);
        else
            ::setenv(variable, std::to_string(block).c_str(), 1);
    }
    const Outcome engine = run_in_process(arguments);

    const std::string command = command_text(arguments);
    if (engine.status != plain.status)
        fail("%s: status %d, the plain run's %d", command.c_str(), engine.status, plain.status);
    if (engine.output != plain.output)
        fail_on_difference("output", plain.output, engine.output, command);
    if (engine.error != plain.error)
        fail_on_difference("error", plain.error, engine.error, command);
    return 0;
}
