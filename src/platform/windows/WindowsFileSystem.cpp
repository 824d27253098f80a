/*
 * Opens files for the platform's File interface over Win32 handles, and answers existence,
 * identity and removal questions by path. OpenExclusive refuses directories and devices by their
 * attributes, opens with a share mode chosen by FileMode, and checks again that the handle is a
 * disk file. It then hands the handle to a WindowsFile, which closes it when destroyed. Errors go
 * out as SystemError values, and a file's identity is its volume serial number plus its 64-bit
 * file index, read from an open handle.
 */
#include "platform/windows/WindowsFileSystem.h"

#include "platform/windows/WindowsText.h"

#include <windows.h>

#include <algorithm>

namespace {
// Starts from the generic message for code, replaces the reason for a file held by another
// program, and adds a hint for a full disk; other codes pass through unchanged.
SystemError FileError(DWORD code, const std::string& path)
{
    SystemError error = SystemErrorOf(code, path);
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
        error.reason = "The file is in use by another program (" + path + ")";
    if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) error.hint = "The disk is full: free some space and try again.";
    return error;
}

SystemError NotAFile(const std::string& path, const std::string& what)
{
    SystemError error;
    error.code = ERROR_INVALID_FUNCTION;
    error.reason = "Not a regular file: " + what + " (" + path + ")";
    return error;
}

FileIdentity IdentityOfHandle(HANDLE handle, uint64_t* links)
{
    BY_HANDLE_FILE_INFORMATION info{};
    // On failure the identity is value-initialised and links is left untouched, so LinkCount then
    // reports zero.
    if (!GetFileInformationByHandle(handle, &info)) return {};
    if (links) *links = info.nNumberOfLinks;
    // The index halves join into one 64-bit number: high 1 and low 2 give 4294967298.
    return {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

class WindowsFile : public File {
public:
    WindowsFile(HANDLE handle, std::string path) : handle(handle), path(std::move(path)) {}
    ~WindowsFile() override { CloseHandle(handle); }
    WindowsFile(const WindowsFile&) = delete;
    WindowsFile& operator=(const WindowsFile&) = delete;

    int64_t Length() override
    {
        LARGE_INTEGER size{};
        return GetFileSizeEx(handle, &size) ? size.QuadPart : -1;
    }

    bool Seek(int64_t offset) override
    {
        LARGE_INTEGER to{};
        to.QuadPart = offset;
        // A negative offset is refused before SetFilePointerEx runs, as && stops at the first
        // false.
        return offset >= 0 && SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) != 0;
    }

    int64_t Read(void* buffer, size_t count) override
    {
        DWORD read = 0;
        // Each call asks for at most 1 GiB (1 << 30 bytes), since ReadFile takes a DWORD count;
        // the result may be fewer bytes than count, and 0 at end of file.
        const DWORD asked = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
        if (!ReadFile(handle, buffer, asked, &read, nullptr)) {
            readError = SystemErrorOf(GetLastError(), path);
            return -1;
        }
        return read;
    }

    SystemError LastReadError() const override { return readError; }

    int64_t Write(const void* data, size_t count, SystemError& error) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        size_t done = 0;
        while (done < count) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
            // A write that reports success but moves no bytes would loop forever, so it counts as
            // a failure; with no last error code it becomes ERROR_WRITE_FAULT.
            if (!WriteFile(handle, bytes + done, chunk, &written, nullptr) || written == 0) {
                const DWORD code = GetLastError();
                error = FileError(code ? code : ERROR_WRITE_FAULT, path);
                return -1;
            }
            done += written;
        }
        // Only reached once every byte is written in chunks of up to 1 GiB; a partial write never
        // returns a smaller count.
        return static_cast<int64_t>(count);
    }

    std::optional<LocalTime> LastWriteLocalTime() override
    {
        FILETIME written{};
        SYSTEMTIME utc{};
        SYSTEMTIME local{};
        // The offset in force on the file's own date (summer or winter time), not today's.
        if (!GetFileTime(handle, nullptr, nullptr, &written) || !FileTimeToSystemTime(&written, &utc) ||
            !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
            return std::nullopt;
        return LocalTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
    }

    FileIdentity Identity() override { return IdentityOfHandle(handle, nullptr); }

    uint64_t LinkCount() override
    {
        uint64_t links = 0;
        IdentityOfHandle(handle, &links);
        return links;
    }

private:
    HANDLE handle;
    std::string path;
    SystemError readError;
};
}  // namespace

std::unique_ptr<File> WindowsFileSystem::OpenExclusive(const std::string& path, FileMode mode, SystemError& error)
{
    const std::wstring wide = WideFromUtf8(path);
    // A directory or a device is refused before it is opened: opening a port as a file would raise
    // its modem lines.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // A path whose attributes cannot be read falls through to CreateFileW, which reports the real
    // error or, for CreateNew, makes the file.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = NotAFile(path, "a directory");
        return nullptr;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE)) {
        error = NotAFile(path, "a device");
        return nullptr;
    }
    const DWORD access = mode == FileMode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const DWORD disposition = mode == FileMode::CreateNew ? CREATE_NEW : OPEN_EXISTING;
    // Readers share the file with other readers (updaters side by side reading one firmware file);
    // nobody may write, rename or remove it while it is read, and a writer shares it with nobody.
    const DWORD share = mode == FileMode::Read ? FILE_SHARE_READ : 0;
    const HANDLE handle =
        CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = FileError(GetLastError(), path);
        return nullptr;
    }
    // Checked again on the handle itself, since the path may have been replaced by a device
    // between the attribute check and CreateFileW.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        error = NotAFile(path, "a device");
        return nullptr;
    }
    return std::make_unique<WindowsFile>(handle, path);
}

// Any path whose attributes can be read counts, directories included; an attribute read that fails
// for any reason, not only absence, gives false.
bool WindowsFileSystem::Exists(const std::string& path)
{
    return GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<FileIdentity> WindowsFileSystem::IdentityOf(const std::string& path)
{
    // No data access is asked for, so this open does not meet the share mode of an exclusive one;
    // a link is looked at itself, not followed.
    const HANDLE handle =
        CreateFileW(WideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const FileIdentity identity = IdentityOfHandle(handle, nullptr);
    CloseHandle(handle);
    return identity;
}

bool WindowsFileSystem::Remove(const std::string& path)
{
    return DeleteFileW(WideFromUtf8(path).c_str()) != 0;
}
