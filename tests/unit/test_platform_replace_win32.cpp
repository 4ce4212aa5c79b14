#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_replace.hpp"
#include "platform/files.hpp"
#include "platform/win32/file_identity.hpp"
#include "platform/win32/file_links.hpp"
#include "platform/win32/long_path.hpp"
#include "platform/win32/system.hpp"
#include "support/temp_dir.hpp"

namespace velk::platform {
namespace {

namespace fs = std::filesystem;
using win32::PathEntry;

// Another program's handle on the file, opened with the given share mode.
win32::Handle hold(const fs::path& path, DWORD share) {
    HANDLE raw = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    return win32::Handle(raw == INVALID_HANDLE_VALUE ? nullptr : raw);
}

// Each share mode a holder may use: while it lets the file be deleted or written, the file is
// replaced (by ReplaceFileW, or in place); otherwise it is left whole and the error says why.
TEST(PlatformReplaceWin32, AFileHeldByAnotherProgramIsReplacedWhereItsShareModeAllows) {
    const test::TempDir temp;
    struct Case {
        DWORD share;
        bool written;
    };
    const std::map<std::string, Case> cases = {
        {"read, write, delete", {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true}},
        {"read, delete", {FILE_SHARE_READ | FILE_SHARE_DELETE, true}},
        {"read, write", {FILE_SHARE_READ | FILE_SHARE_WRITE, true}},
        {"read", {FILE_SHARE_READ, false}},
        {"none", {0, false}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        const fs::path file = temp.write(name + ".toml", "old\n");
        win32::Handle holder = hold(file, expected.share);
        ASSERT_TRUE(holder);
        const auto written = write_file_atomically(file, "new\n", false);
        holder.reset();
        EXPECT_EQ(static_cast<bool>(written), expected.written);
        if (!written) {
            EXPECT_EQ(written.error(), "File is in use by another program");
        }
        EXPECT_EQ(test::read_file(file), expected.written ? "new\n" : "old\n");
    }
    // No temporary file is left behind, whatever the way.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 5);
}

TEST(PlatformReplaceWin32, AHolderThatLetsGoSoonIsWaitedFor) {
    const test::TempDir temp;
    const fs::path file = temp.write("config.toml", "old\n");
    win32::Handle holder = hold(file, 0);
    ASSERT_TRUE(holder);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.reset();
    });
    const auto written = write_file_atomically(file, "new\n", false);
    release.join();
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(test::read_file(file), "new\n");
}

// The hidden and system marks survive a replacement (the access list is carried the same way,
// but wine keeps file rights as POSIX modes, so that part is shown by the entries' own test).
TEST(PlatformReplaceWin32, AReplacedFileKeepsItsAttributes) {
    const test::TempDir temp;
    const fs::path file = temp.write("config.toml", "old\n");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

    const auto written = write_file_atomically(file, "new\n", false);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(test::read_file(file), "new\n");
    const DWORD attributes = GetFileAttributesW(file.c_str());
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_SYSTEM, 0u);
}

// An access list with one entry of the file's own and one handed down by its folder.
class TwoEntryList {
public:
    TwoEntryList() : m_bytes(512) {
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &m_everyone);
        InitializeAcl(list(), static_cast<DWORD>(m_bytes.size()), ACL_REVISION);
        AddAccessAllowedAceEx(list(), ACL_REVISION, INHERITED_ACE, GENERIC_READ, m_everyone);
        AddAccessAllowedAceEx(list(), ACL_REVISION, 0, GENERIC_WRITE, m_everyone);
    }
    ~TwoEntryList() { FreeSid(m_everyone); }
    TwoEntryList(const TwoEntryList&) = delete;
    TwoEntryList& operator=(const TwoEntryList&) = delete;

    PACL list() { return reinterpret_cast<PACL>(m_bytes.data()); }

private:
    std::vector<std::byte> m_bytes;
    PSID m_everyone = nullptr;
};

TEST(PlatformReplaceWin32, OnlyTheFilesOwnAccessEntriesAreCopied) {
    TwoEntryList both;
    const std::vector<std::byte> own = win32::own_entries(*both.list());
    ASSERT_FALSE(own.empty());
    const auto* copied = reinterpret_cast<const ACL*>(own.data());
    ASSERT_EQ(copied->AceCount, 1);
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(const_cast<ACL*>(copied), 0, &entry));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(allowed->Mask, static_cast<ACCESS_MASK>(GENERIC_WRITE));
    EXPECT_EQ(allowed->Header.AceFlags & INHERITED_ACE, 0);

    // A list that only inherits has nothing of its own to copy.
    std::vector<std::byte> inherited_only(256);
    auto* list = reinterpret_cast<PACL>(inherited_only.data());
    ASSERT_TRUE(InitializeAcl(list, static_cast<DWORD>(inherited_only.size()), ACL_REVISION));
    EXPECT_TRUE(win32::own_entries(*list).empty());
}

// Links as the file system would answer for them: each path is a file, a link that leads to a
// target (resolved when it exists), or nothing.
class FakeTree {
public:
    void file(const fs::path& path) { m_entries[path] = PathEntry{PathEntry::File, false, {}, {}}; }
    void link(const fs::path& path, const fs::path& target, const fs::path& resolved = {},
              bool another_users = false) {
        m_entries[path] = PathEntry{PathEntry::Link, true, resolved, target, another_users};
    }
    win32::EntryLookup lookup() {
        return [this](const fs::path& path) -> Result<PathEntry, DWORD> {
            ++m_looked_up;
            const auto found = m_entries.find(path.lexically_normal());
            return found == m_entries.end() ? PathEntry{} : found->second;
        };
    }
    int looked_up() const { return m_looked_up; }

private:
    std::map<fs::path, PathEntry> m_entries;
    int m_looked_up = 0;
};

TEST(PlatformReplaceWin32, AWriteThroughALinkLandsOnItsTarget) {
    const fs::path home = L"C:\\Users\\ana";
    const fs::path dotfiles = L"D:\\dotfiles";
    FakeTree tree;
    tree.file(home / "plain.toml");
    tree.file(dotfiles / "velk.toml");
    // A link whose target exists is resolved by the system in one step.
    tree.link(home / "linked.toml", dotfiles / "velk.toml", dotfiles / "velk.toml");
    // A link to nothing, reached through another: relative texts count from the link's folder.
    tree.link(home / "first.toml", "second.toml");
    tree.link(home / "second.toml", "..\\shared\\missing.toml");
    tree.link(home / "loop-a", "loop-b");
    tree.link(home / "loop-b", "loop-a");

    const std::vector<std::pair<fs::path, fs::path>> cases = {
        {home / "plain.toml", home / "plain.toml"},
        {home / "new.toml", home / "new.toml"},
        {home / "linked.toml", dotfiles / "velk.toml"},
        {home / "first.toml", fs::path(L"C:\\Users\\shared\\missing.toml")},
    };
    for (const auto& [given, lands] : cases) {
        SCOPED_TRACE(given.string());
        const auto followed = win32::follow_links(given, tree.lookup());
        ASSERT_TRUE(followed);
        EXPECT_EQ(followed->lexically_normal(), lands);
    }
    const auto loop = win32::follow_links(home / "loop-a", tree.lookup());
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().text, win32::system_error_text(ERROR_CANT_RESOLVE_FILENAME));
}

// A link another user laid in a shared folder is not followed, also where the user's own link
// leads to it and the system would resolve both in one step.
TEST(PlatformReplaceWin32, ALinkAnotherUserLaidInASharedFolderIsNotFollowed) {
    const fs::path home = L"C:\\Users\\ana";
    const fs::path shared = L"C:\\Users\\Public";
    FakeTree tree;
    tree.file(home / ".bashrc");
    tree.link(shared / "notes.txt", home / ".bashrc", home / ".bashrc", true);
    tree.link(home / "notes.txt", shared / "notes.txt", home / ".bashrc");
    for (const fs::path& given : {shared / "notes.txt", home / "notes.txt"}) {
        SCOPED_TRACE(given.string());
        const auto followed = win32::follow_links(given, tree.lookup());
        ASSERT_FALSE(followed);
        EXPECT_TRUE(followed.error().refused);
        EXPECT_EQ(followed.error().text,
                  "'C:\\Users\\Public\\notes.txt' is a link another user made in a shared "
                  "folder; it is not followed");
    }
}

// The system takes a path past its old limit only in the \\?\ form, which it does not
// normalize: that form is made from the full path, and only where it is needed.
TEST(PlatformReplaceWin32, OnlyAPathPastTheOldLimitTakesTheLongForm) {
    const std::wstring folder = L"C:\\" + std::wstring(240, L'd');
    const std::wstring share = L"\\\\server\\share\\" + std::wstring(240, L's');
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"C:\\short\\config.toml", L"C:\\short\\config.toml"},
        {L"NUL", L"NUL"},
        {folder + L"\\a.txt", L"\\\\?\\" + folder + L"\\a.txt"},
        {folder + L"/sub/../a.txt", L"\\\\?\\" + folder + L"\\a.txt"},
        {share + L"\\a.txt", L"\\\\?\\UNC\\server\\share\\" + std::wstring(240, L's') + L"\\a.txt"},
        {L"\\\\?\\C:\\given", L"\\\\?\\C:\\given"},
    };
    for (const auto& [given, name] : cases) {
        EXPECT_EQ(win32::system_name(given), name);
    }
    // What the system gives back in that form is an ordinary path where there is one.
    const std::vector<std::pair<std::wstring, std::wstring>> answers = {
        {L"\\\\?\\C:\\dotfiles\\a", L"C:\\dotfiles\\a"},
        {L"\\\\?\\UNC\\server\\share\\a", L"\\\\server\\share\\a"},
        {L"\\\\?\\Volume{1}\\a", L"\\\\?\\Volume{1}\\a"},
    };
    for (const auto& [answer, path] : answers) {
        EXPECT_EQ(win32::ordinary_path(answer).wstring(), path);
    }
}

// Far below the system's old limit of 260 characters, the replacement's temporary name would
// pass it first.
TEST(PlatformReplaceWin32, AFileAtALongPathIsReplaced) {
    const test::TempDir temp;
    fs::path folder = temp.path();
    while (folder.native().size() + 21 < 230) {
        folder /= std::wstring(20, L'd');
    }
    ASSERT_TRUE(fs::create_directories(folder));
    const std::wstring name(250 - folder.native().size() - 1, L'f');
    const fs::path file = folder / name;
    ASSERT_EQ(file.native().size(), 250u);
    for (const char* content : {"first\n", "second\n"}) {
        const auto written = write_file_atomically(file, content, false);
        ASSERT_TRUE(written) << written.error();
        const auto read = read_file_bytes(file);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, content);
    }
    ASSERT_TRUE(append_file_atomically(file, "third\n"));
    EXPECT_EQ(read_file_bytes(file).value_or(""), "second\nthird\n");
}

}  // namespace
}  // namespace velk::platform
