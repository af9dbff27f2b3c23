// Shell file deletion and plain file handles over POSIX.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "win32/win32.h"

namespace win32 {

namespace {

// A handle carries its descriptor + 1, so that descriptor 0 is not the null handle.
HANDLE ToHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1); }
// Undoes ToHandle: a handle of value 4 gives descriptor 3. The null handle would give -1, so
// callers reject it before calling this.
int ToDescriptor(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h) - 1); }

} // namespace

// ToHandle would give -1 only for descriptor -2, so no descriptor that open returns maps onto this
// value.
const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// Only FO_DELETE is handled. Each listed name is unlinked, and 1 is returned when any unlink
// fails, but the walk still goes on to the names after it.
int SHFileOperationA(SHFILEOPSTRUCTA* operation)
{
    constexpr int kFailed = 1;
    if (!operation || !operation->pFrom || operation->wFunc != FO_DELETE)
        return kFailed;
    operation->fAnyOperationsAborted = 0;
    int result = 0;
    // Bounded walk of the double-NUL-terminated list.
    constexpr size_t kMaxList = 1 << 20;
    const char* p = operation->pFrom;
    // Stops at the empty name that ends the list, or after 1 MiB. Example: "a\0bc\0\0" unlinks a
    // (used becomes 2), then bc (used becomes 5), then stops on the final NUL.
    for (size_t used = 0; *p && used < kMaxList;) {
        const size_t n = strnlen(p, kMaxList - used);
        if (unlink(p) != 0)
            result = kFailed;
        used += n + 1;
        p += n + 1;
    }
    return result;
}

HANDLE CreateFileA(const char* path, DWORD access, DWORD /*share*/, void* /*security*/, DWORD creation,
                   DWORD /*attributes*/, HANDLE /*templateFile*/)
{
    if (!path || !*path)
        return INVALID_HANDLE_VALUE;
    int flags = O_CLOEXEC | O_NOFOLLOW;
    const bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    // With neither GENERIC_READ nor GENERIC_WRITE the file opens read-only. O_NOFOLLOW makes open
    // fail when the last part of the path is a symbolic link.
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (creation == CREATE_ALWAYS)
        flags |= O_CREAT | O_TRUNC;
    else if (creation != OPEN_EXISTING)
        return INVALID_HANDLE_VALUE;
    const int fd = open(path, flags, 0600);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    // open's mode applies only to a file it creates, so fchmod also sets 0600 on a file that
    // already existed and was truncated. On failure the descriptor is closed so it is not kept.
    if (creation == CREATE_ALWAYS && fchmod(fd, 0600) != 0) {
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    return ToHandle(fd);
}

BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void* /*overlapped*/)
{
    if (written)
        *written = 0;
    if (file == INVALID_HANDLE_VALUE || !file || (!data && size))
        return 0;
    const int fd = ToDescriptor(file);
    const char* from = static_cast<const char*>(data);
    DWORD done = 0;
    // Retries after EINTR and stops on an error or a zero-byte write. written reports what was
    // actually written, and TRUE comes back only when all size bytes went out.
    while (done < size) {
        const ssize_t n = write(fd, from + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (written)
        *written = done;
    return done == size;
}

BOOL CloseHandle(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE || !handle)
        return 0;
    return close(ToDescriptor(handle)) == 0;
}

} // namespace win32
