/*
 * Builds the report's lines in one buffer and writes them out in order: heading, class and
 * message, then the addresses. Each formatter starts again at the front of that buffer and returns
 * a view into it, so a line must be written before the next is formatted. Formatting takes no heap
 * memory, which matters when the failure is exhausted memory.
 */
#include "failure/failure_report.h"

#include "failure/standard_error.h"

namespace kestran::failure {
namespace {

// Text and CR LF together must fit the 96 characters of the line.
struct LineBuilder {
    ReportLine& line;
    std::size_t length = 0;

    void add(std::string_view text) {
        for (char c : text) line[length++] = c;
    }
    void add_address(std::uintptr_t address) {
        static constexpr char hex_digits[] = "0123456789ABCDEF";
        // Highest four bits first, leading zeros kept: 0x4010AF becomes 00000000004010AF.
        for (int shift = 60; shift >= 0; shift -= 4)
            line[length++] = hex_digits[(address >> shift) & 0xF];
    }
    std::string_view end() {
        add("\r\n");
        return {line.data(), length};
    }
};

}  // namespace

std::string_view format_first_line(std::uintptr_t address, ReportLine& line) {
    LineBuilder builder{line};
    builder.add("An unhandled exception occurred at $");
    builder.add_address(address);
    builder.add(":");
    return builder.end();
}

std::string_view format_class_line(std::string_view class_name, std::string_view message,
                                   ReportLine& line) {
    LineBuilder builder{line};
    builder.add(class_name);
    builder.add(": ");
    builder.add(message);
    return builder.end();
}

std::string_view format_backtrace_line(std::uintptr_t address, ReportLine& line) {
    LineBuilder builder{line};
    builder.add("  $");
    builder.add_address(address);
    return builder.end();
}

void write_failure_report(os::Channel channel, std::string_view class_name,
                          std::string_view message, const FailureSite& site) {
    // The report starts at the first column, not behind a status line left on the terminal.
    if (channel == os::Channel::standard_error) erase_status_line();
    ReportLine line;
    auto write_line = [channel](std::string_view text) {
        os::write_bytes(channel, text.data(), text.size());
    };
    write_line(format_first_line(site.address, line));
    write_line(format_class_line(class_name, message, line));
    // The failed check's own address heads the list, ahead of its callers, and so appears twice in
    // the report.
    write_line(format_backtrace_line(site.address, line));
    for (int i = 0; i < site.caller_count; ++i)
        write_line(format_backtrace_line(site.callers[i], line));
    write_line("\r\n");
}

}  // namespace kestran::failure
