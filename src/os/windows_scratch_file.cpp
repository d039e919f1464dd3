/*
 * Keeps bytes in a temporary file until they are wanted on standard output. Appending moves size_
 * forward only once a whole block is in the file, and copying back stops at size_, so a
 * half-written block is never played out. The file goes with its last handle.
 */
#include <windows.h>

#include <vector>

#include "os/scratch_file.h"

namespace kestran::os {
namespace {

// The folder of TMP, TEMP or the user's profile, as the system chooses it.
PathText temporary_folder() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    return length > 0 && length <= MAX_PATH ? PathText(folder, length) : PathText(L".\\");
}

}  // namespace

ScratchFile ScratchFile::create() {
    wchar_t name[MAX_PATH + 1];
    // With 0 as the number, GetTempFileNameW picks an unused name and creates an empty file under
    // it. So CreateFileW below reopens an existing file, and must be followed by a delete when it
    // fails.
    if (::GetTempFileNameW(temporary_folder().c_str(), L"kst", 0, name) == 0) return {};
    // Removed with its last handle, however the process ends.
    HANDLE file = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ::DeleteFileW(name);
        return {};
    }
    return ScratchFile(file);
}

bool ScratchFile::append(const char* bytes, std::size_t count) {
    if (!is_open()) return false;
    std::size_t written = 0;
    while (written < count) {
        const std::size_t left = count - written;
        // WriteFile counts in 32 bits, so a block goes out in pieces of at most 1 GiB: 2.5 GiB
        // takes at least three writes.
        const DWORD asked = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD put = 0;
        if (!::WriteFile(handle_.get(), bytes + written, asked, &put, nullptr) || put == 0) {
            // Whatever of these bytes did get in is dropped again, so the next append follows
            // the last whole one.
            LARGE_INTEGER at{};
            // size_ has not moved yet: with size_ at 100 and 40 of 60 new bytes written, the file
            // is cut back to 100.
            at.QuadPart = static_cast<LONGLONG>(size_);
            if (::SetFilePointerEx(handle_.get(), at, nullptr, FILE_BEGIN))
                ::SetEndOfFile(handle_.get());
            return false;
        }
        written += put;
    }
    size_ += count;
    return true;
}

bool ScratchFile::copy_to_standard_output() const {
    std::vector<char> bytes(std::size_t{1} << 20);
    std::uint64_t offset = 0;
    while (offset < size_) {
        const std::uint64_t left = size_ - offset;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        const DWORD asked =
            left < bytes.size() ? static_cast<DWORD>(left) : static_cast<DWORD>(bytes.size());
        if (!::ReadFile(handle_.get(), bytes.data(), asked, &got, &at) || got == 0) return false;
        if (!write_bytes(Channel::standard_output, bytes.data(), got)) return false;
        offset += got;
    }
    return true;
}

int processor_count() {
    const DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return count > 0 ? static_cast<int>(count) : 1;
}

}  // namespace kestran::os
