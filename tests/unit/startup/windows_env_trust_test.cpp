// Which ".env" the search takes on Windows, with access lists set through the real calls (run
// under Wine).
#include "startup/env_file.h"

#include <aclapi.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>
#include <windows.h>

namespace pelmarin {
namespace {

namespace fs = std::filesystem;

struct LocalMemory {
    void operator()(void* memory) const noexcept { LocalFree(memory); }
};

enum class Account { user, everyone, administrators, system, users };

// A security identifier as a buffer of its own.
std::vector<unsigned char> sid_of(Account account) {
    if (account == Account::user) {
        HANDLE token = nullptr;
        EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> information(size);
        EXPECT_TRUE(GetTokenInformation(token, TokenUser, information.data(), size, &size));
        CloseHandle(token);
        const PSID sid = reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid;
        return {static_cast<unsigned char*>(sid),
                static_cast<unsigned char*>(sid) + GetLengthSid(sid)};
    }
    const WELL_KNOWN_SID_TYPE type = account == Account::everyone ? WinWorldSid
                                     : account == Account::administrators
                                         ? WinBuiltinAdministratorsSid
                                     : account == Account::system ? WinLocalSystemSid
                                                                  : WinBuiltinUsersSid;
    std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    EXPECT_TRUE(CreateWellKnownSid(type, nullptr, sid.data(), &size));
    sid.resize(size);
    return sid;
}

struct Entry {
    Account account;
    DWORD rights;
    ACCESS_MODE mode = GRANT_ACCESS;
};

struct TrustCase {
    const char* name;
    std::vector<Entry> entries;
    // A null access list instead of the entries.
    bool null_list = false;
    std::optional<Account> owner;
    bool trusted;
};

class TemporaryTree {
  public:
    TemporaryTree() {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("pelmarin-env-trust-" + std::to_string(random()));
        fs::create_directories(root_ / "project");
    }
    ~TemporaryTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

  private:
    fs::path root_;
};

void write(const fs::path& path, const char* text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Sets the file's access list (not inherited from its folder) and, when asked, its owner.
DWORD set_security(const fs::path& path, const TrustCase& c) {
    std::vector<std::vector<unsigned char>> sids;
    std::vector<EXPLICIT_ACCESS_W> accesses;
    sids.reserve(c.entries.size());
    for (const Entry& entry : c.entries) {
        sids.push_back(sid_of(entry.account));
        EXPLICIT_ACCESS_W access{};
        access.grfAccessPermissions = entry.rights;
        access.grfAccessMode = entry.mode;
        access.grfInheritance = NO_INHERITANCE;
        access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sids.back().data());
        accesses.push_back(access);
    }
    PACL list = nullptr;
    if (!c.null_list) {
        const DWORD made =
            SetEntriesInAclW(static_cast<ULONG>(accesses.size()), accesses.data(), nullptr, &list);
        if (made != ERROR_SUCCESS)
            return made;
    }
    const std::unique_ptr<void, LocalMemory> owned_list(list);
    std::wstring name = path.wstring();
    DWORD set =
        SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, list, nullptr);
    if (set != ERROR_SUCCESS || !c.owner)
        return set;
    std::vector<unsigned char> owner = sid_of(*c.owner);
    return SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                 owner.data(), nullptr, nullptr, nullptr);
}

// The rights that the case is about: those that let an account change the file.
constexpr DWORD changing_rights = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER;

// Whether the system kept what the case is about: the owner, a null list, and for every
// account but the user the rights to change the file that the case grants it. Wine keeps a
// file's access list only as far as the Linux file's mode can say it (the owner, and
// "Everyone" as the others), so cases that need more are skipped there.
bool kept_as_set(const fs::path& path, const TrustCase& c) {
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &list, nullptr, &raw) != ERROR_SUCCESS)
        return false;
    const std::unique_ptr<void, LocalMemory> descriptor(raw);
    if (c.owner) {
        std::vector<unsigned char> expected = sid_of(*c.owner);
        if (!EqualSid(owner, expected.data()))
            return false;
    }
    if (c.null_list)
        return list == nullptr;
    if (!list)
        return false;
    for (const Entry& entry : c.entries) {
        if (entry.account == Account::user || entry.mode != GRANT_ACCESS)
            continue;
        std::vector<unsigned char> sid = sid_of(entry.account);
        bool granted = false;
        for (DWORD index = 0; index < list->AceCount && !granted; ++index) {
            void* ace = nullptr;
            if (!GetAce(list, index, &ace) ||
                static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE)
                continue;
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            const DWORD wanted = entry.rights & changing_rights;
            granted =
                EqualSid(&allowed->SidStart, sid.data()) && (allowed->Mask & wanted) == wanted;
        }
        if (!granted)
            return false;
    }
    return true;
}

class WindowsEnvTrust : public testing::TestWithParam<TrustCase> {};

TEST_P(WindowsEnvTrust, a_file_that_another_account_may_change_is_passed_over) {
    const TrustCase& c = GetParam();
    TemporaryTree tree;
    write(tree.root() / ".env", "WHERE=parent\n");
    const fs::path nearest = tree.root() / "project" / ".env";
    write(nearest, "WHERE=nearest\n");
    const DWORD set = set_security(nearest, c);
    if (set != ERROR_SUCCESS || !kept_as_set(nearest, c))
        GTEST_SKIP() << "the system did not keep what the case sets (error " << set
                     << "); Wine keeps only what a Linux file's mode can say";
    auto found = find_env_file(tree.root() / "project");
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(*found, c.trusted ? nearest : tree.root() / ".env");
    // Whatever it was set to, the test can take the file away again.
    TrustCase open{"", {{Account::user, GENERIC_ALL}}, false, std::nullopt, true};
    set_security(nearest, open);
}

constexpr DWORD read_only = FILE_GENERIC_READ;
constexpr DWORD full = FILE_ALL_ACCESS;

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsEnvTrust,
    testing::Values(
        TrustCase{"own", {{Account::user, full}}, false, std::nullopt, true},
        TrustCase{"own_and_the_systems",
                  {{Account::system, full}, {Account::administrators, full}, {Account::user, full}},
                  false,
                  std::nullopt,
                  true},
        TrustCase{"everyone_reads",
                  {{Account::user, full}, {Account::everyone, read_only}},
                  false,
                  std::nullopt,
                  true},
        TrustCase{"everyone_writes",
                  {{Account::user, full}, {Account::everyone, FILE_GENERIC_WRITE}},
                  false,
                  std::nullopt,
                  false},
        TrustCase{"users_append",
                  {{Account::user, full}, {Account::users, read_only | FILE_APPEND_DATA}},
                  false,
                  std::nullopt,
                  false},
        TrustCase{"users_change_the_list",
                  {{Account::user, full}, {Account::users, read_only | WRITE_DAC}},
                  false,
                  std::nullopt,
                  false},
        TrustCase{"null_list", {}, true, std::nullopt, false},
        TrustCase{"owned_by_users", {{Account::user, full}}, false, Account::users, false},
        TrustCase{"owned_by_administrators",
                  {{Account::user, full}},
                  false,
                  Account::administrators,
                  true}),
    [](const testing::TestParamInfo<TrustCase>& info) { return std::string(info.param.name); });

// A file that the user may not open at all is another's and passed over, as on Linux; the
// search reads its owner and list by name.
TEST(WindowsEnvTrust, an_unreadable_file_of_another_is_passed_over) {
    TemporaryTree tree;
    write(tree.root() / ".env", "WHERE=parent\n");
    const fs::path nearest = tree.root() / "project" / ".env";
    write(nearest, "WHERE=nearest\n");
    const TrustCase locked{
        "", {{Account::users, read_only | WRITE_DAC}}, false, Account::users, false};
    if (set_security(nearest, locked) != ERROR_SUCCESS || !kept_as_set(nearest, locked))
        GTEST_SKIP() << "the system did not keep the owner and list set for the case";
    auto found = find_env_file(tree.root() / "project");
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(*found, tree.root() / ".env");
    TrustCase open{"", {{Account::user, GENERIC_ALL}}, false, Account::user, true};
    set_security(nearest, open);
}

} // namespace
} // namespace pelmarin
