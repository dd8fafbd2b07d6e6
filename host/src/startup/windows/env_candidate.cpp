#include "startup/env_candidate.h"

#include "oriel/windows/windows_error.h"

#include <aclapi.h>
#include <vector>
#include <windows.h>

namespace pelmarin {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

class HandleReader final : public FileReader {
  public:
    explicit HandleReader(FileHandle handle) : handle_(std::move(handle)) {}

    std::optional<std::size_t> read(char* buffer, std::size_t size) override {
        DWORD count = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!ReadFile(handle_.get(), buffer, chunk, &count, nullptr))
            return std::nullopt;
        return static_cast<std::size_t>(count);
    }

  private:
    FileHandle handle_;
};

std::string error_text(const std::filesystem::path& path, DWORD code) {
    return path.string() + ": " + oriel::win32::system_error_text(code);
}

struct LocalMemory {
    void operator()(void* memory) const noexcept { LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalMemory>;

// The account of the program's own token, copied out of the token's information.
class TokenUser {
  public:
    TokenUser() {
        HANDLE raw = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
            return;
        const FileHandle token(raw);
        DWORD size = 0;
        GetTokenInformation(token.get(), ::TokenUser, nullptr, 0, &size);
        buffer_.resize(size);
        if (size == 0 ||
            !GetTokenInformation(token.get(), ::TokenUser, buffer_.data(), size, &size))
            buffer_.clear();
    }
    PSID sid() const {
        return buffer_.empty() ? nullptr
                               : reinterpret_cast<const TOKEN_USER*>(buffer_.data())->User.Sid;
    }

  private:
    std::vector<unsigned char> buffer_;
};

Principal principal_of(PSID sid, const TokenUser& user) {
    if (!sid || !IsValidSid(sid))
        return Principal::other;
    if (user.sid() && EqualSid(sid, user.sid()))
        return Principal::user;
    if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
        return Principal::administrators;
    if (IsWellKnownSid(sid, WinLocalSystemSid))
        return Principal::system;
    if (IsWellKnownSid(sid, WinCreatorOwnerRightsSid))
        return Principal::owner_rights;
    return Principal::other;
}

// The entries of an access list as the trust rule reads them. The allowing entries whose
// account comes after an object type (those of directory-service objects, which files do not
// carry) are read as granting to another account, which is what they could do. A list that
// cannot be read to its end is none, which the rule reads as granting everything.
std::optional<std::vector<AccessEntry>> entries_of(const ACL& list, const TokenUser& user) {
    std::vector<AccessEntry> entries;
    for (DWORD index = 0; index < list.AceCount; ++index) {
        void* raw = nullptr;
        if (!GetAce(const_cast<ACL*>(&list), index, &raw))
            return std::nullopt;
        const auto* header = static_cast<const ACE_HEADER*>(raw);
        AccessEntry entry;
        entry.inherit_only = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
        switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
            // The callback kind has the same layout, with its condition after the account.
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
            entry.mask = allowed->Mask;
            entry.principal = principal_of(const_cast<DWORD*>(&allowed->SidStart), user);
            break;
        }
        case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
        case ACCESS_ALLOWED_COMPOUND_ACE_TYPE:
            entry.mask = static_cast<const ACCESS_ALLOWED_ACE*>(raw)->Mask;
            entry.principal = Principal::other;
            break;
        default:
            // Denials, auditing, alarms, labels and claims grant nothing.
            entry.kind = AccessEntry::Kind::other;
            break;
        }
        entries.push_back(entry);
    }
    return entries;
}

AccessListOwnership ownership_from(PSID owner, PACL list, bool access_lists_kept) {
    const TokenUser user;
    AccessListOwnership ownership;
    ownership.access_lists_kept = access_lists_kept;
    ownership.owner = principal_of(owner, user);
    if (list)
        ownership.access_list = entries_of(*list, user);
    return ownership;
}

// Who owns the opened file and who may change it. The owner and the access list come from
// the handle, so that the file judged is the one read.
std::optional<AccessListOwnership> ownership_of(HANDLE file, DWORD& error) {
    DWORD flags = 0;
    if (!GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
        error = GetLastError();
        return std::nullopt;
    }
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    error = GetSecurityInfo(file, SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                            &list, nullptr, &raw);
    const SecurityDescriptor descriptor(raw);
    if (error != ERROR_SUCCESS)
        return std::nullopt;
    return ownership_from(owner, list, (flags & FILE_PERSISTENT_ACLS) != 0);
}

// The same for a regular file that the user may not open, read by its name: when it is
// another account's, the search passes over it as it does over any file of another's.
std::optional<AccessListOwnership> ownership_by_name(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    wchar_t volume[MAX_PATH + 1];
    DWORD flags = 0;
    if (!GetVolumePathNameW(path.c_str(), volume, static_cast<DWORD>(std::size(volume))) ||
        !GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return std::nullopt;
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    const DWORD error = GetNamedSecurityInfoW(
        path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &owner, nullptr, &list, nullptr, &raw);
    const SecurityDescriptor descriptor(raw);
    if (error != ERROR_SUCCESS)
        return std::nullopt;
    return ownership_from(owner, list, (flags & FILE_PERSISTENT_ACLS) != 0);
}

} // namespace

EnvCandidate open_env_candidate(const std::filesystem::path& path) {
    EnvCandidate candidate;
    // Backup semantics let a folder be opened too, so that it is told apart from a file that
    // cannot be read; sharing everything keeps the file from being locked while it is read.
    FileHandle handle(CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) {
        (void)handle.release();
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
            code == ERROR_INVALID_NAME || code == ERROR_DIRECTORY) {
            candidate.kind = EnvCandidate::Kind::missing;
            return candidate;
        }
        candidate.kind = EnvCandidate::Kind::failure;
        candidate.error = error_text(path, code);
        if (code == ERROR_ACCESS_DENIED)
            candidate.ownership = ownership_by_name(path);
        return candidate;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
        candidate.kind = EnvCandidate::Kind::other;
        return candidate;
    }
    if (!GetFileInformationByHandle(handle.get(), &information)) {
        candidate.kind = EnvCandidate::Kind::failure;
        candidate.error = error_text(path, GetLastError());
        return candidate;
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        candidate.kind = EnvCandidate::Kind::other;
        return candidate;
    }
    DWORD error = ERROR_SUCCESS;
    auto ownership = ownership_of(handle.get(), error);
    if (!ownership) {
        candidate.kind = EnvCandidate::Kind::failure;
        candidate.error = error_text(path, error);
        return candidate;
    }
    candidate.kind = EnvCandidate::Kind::regular_file;
    candidate.ownership = std::move(*ownership);
    candidate.reader = std::make_unique<HandleReader>(std::move(handle));
    return candidate;
}

std::uint32_t current_user() {
    // Windows files are judged by their access lists, which name accounts by security
    // identifiers; the POSIX numbers are never compared here.
    return 1;
}

} // namespace pelmarin
