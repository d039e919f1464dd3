#pragma once
// The temporary files of a run's parts: a file under the temporary folder (TMPDIR; TMP or
// TEMP on Windows) that no other program can find by name and that goes with its handle, so
// that an ending of any kind, a kill included, leaves nothing behind. One implementation per
// platform (posix_scratch_file.cpp, windows_scratch_file.cpp).
#include <cstddef>
#include <cstdint>

#include "os/system.h"

namespace kestran::os {

class ScratchFile {
  public:
    ScratchFile() = default;
    ScratchFile(ScratchFile&& other) noexcept = default;
    ScratchFile& operator=(ScratchFile&& other) noexcept = default;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Not open when the folder refused: missing, not a folder, not writable. Whatever the
    // cause, the part that needed it meets a failed write.
    static ScratchFile create();

    bool is_open() const { return handle_.is_open(); }

    // Appends all the bytes; false when the system took fewer (or the file is not open). The
    // bytes of a failed append are not kept: only whole appends are ever copied out.
    bool append(const char* bytes, std::size_t count);

    // The bytes of every whole append so far.
    std::uint64_t size() const { return size_; }

    // Writes those bytes to standard output, by the kernel's own copy where it can; false
    // when standard output refused them, or the file could not be read back.
    bool copy_to_standard_output() const;

  private:
    explicit ScratchFile(NativeHandle handle) : handle_(handle) {}
    OwnedHandle handle_;
    std::uint64_t size_ = 0;
};

// The processors this process may run on.
int processor_count();

}  // namespace kestran::os
