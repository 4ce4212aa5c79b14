// The configuration and the credentials are secrets of one user: on Windows their files carry
// a protected access list that grants that user alone.

#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

#include "config_files.hpp"
#include "core/config/config.hpp"
#include "core/config/credentials.hpp"

namespace velk::core {
namespace {

namespace fs = std::filesystem;
using test::ConfigFiles;

// Returns the SID in its string form. If conversion fails it returns "?", which matches no real
// SID, so the comparison against the user then fails rather than passes. The buffer that
// ConvertSidToStringSidW allocates is copied first and only then released with LocalFree.
std::wstring sid_text(PSID sid) {
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) {
        return L"?";
    }
    std::wstring copy(text);
    LocalFree(text);
    return copy;
}

// Returns the string SID of the user the process token belongs to, or an empty string if the token
// cannot be opened or read; the test asserts against that empty result.
std::wstring current_user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return L"";
    }
    DWORD size = 0;
    // This first call passes no buffer, so it only learns the size needed, and its failure is
    // expected.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> user(size);
    // A size of 0 means the size query itself failed, so the second read is not tried and the
    // result stays empty.
    const bool read = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    return read ? sid_text(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) : L"";
}

// Summary of a file's DACL as access_list_of reads it; the default value also stands for a list
// that could not be read.
struct AccessList {
    bool protected_from_parent = false;
    std::vector<std::wstring> allowed;  // the users and groups it grants anything, as SIDs
    // Counts every entry GetAce could read, whatever its type, so a deny entry raises this count
    // without adding to allowed.
    std::size_t entries = 0;
};

AccessList access_list_of(const fs::path& path) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    AccessList found;
    // If the security info cannot be read, the default AccessList (not protected, zero entries) is
    // returned, and the test's checks then fail.
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS) {
        return found;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (GetSecurityDescriptorControl(descriptor, &control, &revision)) {
        // When SE_DACL_PROTECTED is set, the file takes no entries from its folder.
        found.protected_from_parent = (control & SE_DACL_PROTECTED) != 0;
    }
    // A null DACL gives zero entries, because the loop never starts.
    for (DWORD index = 0; list != nullptr && index < list->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(list, index, &entry)) {
            continue;
        }
        ++found.entries;
        const auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            // The SID is stored inline in the entry starting at SidStart, so the address of that
            // field is the SID.
            found.allowed.push_back(sid_text(&allowed->SidStart));
        }
    }
    // The list pointer points into the descriptor, so the descriptor is freed only after the loop
    // has finished with it.
    LocalFree(descriptor);
    return found;
}

// Creates a file with a protected access list of one entry and reads the list back: some
// stand-ins for Windows (wine among them) accept an access list and keep none.
bool keeps_access_lists(const fs::path& folder, const std::wstring& user) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // In SDDL, D: names the DACL and P marks it protected; its single A entry allows FA, full file
    // access, to the user's SID.
    const std::wstring text = L"D:P(A;;FA;;;" + user + L")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    const fs::path probe = folder / "access-list-probe";
    // CREATE_NEW fails if a probe file is left from an earlier run; that also returns false, and
    // the test then skips.
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(descriptor);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    const AccessList list = access_list_of(probe);
    DeleteFileW(probe.c_str());
    // Both the protection bit and exactly one entry must survive creation before the system is
    // trusted to report what save writes.
    return list.protected_from_parent && list.entries == 1;
}

TEST_F(ConfigFiles, SavedFilesGrantTheUserAlone) {
    const std::wstring user = current_user_sid();
    ASSERT_FALSE(user.empty());
    // The probe file is created inside this folder, so the folder must exist before the check.
    fs::create_directories(dir());
    if (!keeps_access_lists(dir(), user)) {
        GTEST_SKIP() << "this system does not keep the access list a file is created with";
    }
    VelkConfig config;
    config.providers.custom = ProviderEntry{"http://c", std::nullopt, "sk-secret"};
    // Whether the old file was there or not.
    for (int round = 0; round < 2; ++round) {
        // In the second round the files written by the first round already exist, so both creating
        // and replacing a file must produce the single-entry list.
        ASSERT_TRUE(save_config(config, env()).has_value());
        ASSERT_TRUE(save_credentials("token-123", env()));
        for (const fs::path& saved : {file(), dir() / "credentials.toml"}) {
            const AccessList list = access_list_of(saved);
            EXPECT_TRUE(list.protected_from_parent) << saved.string();
            EXPECT_EQ(list.entries, 1u) << saved.string();
            // Together with the entry count of 1, this leaves no room for any other entry,
            // allowing or denying.
            EXPECT_EQ(list.allowed, std::vector<std::wstring>{user}) << saved.string();
        }
    }
}

}  // namespace
}  // namespace velk::core
