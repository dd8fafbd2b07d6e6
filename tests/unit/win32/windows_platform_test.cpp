// The operating-system services of the Windows build, through the real calls (run under Wine).
#include "oriel/core/paths.h"
#include "oriel/core/platform.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <windows.h>

namespace oriel::platform {
namespace {

// The name that the system keeps for the calling thread. GetThreadDescription is looked up at
// run time, as the platform layer looks up its counterpart.
std::wstring current_thread_description() {
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto get = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    PWSTR description = nullptr;
    if (!get || FAILED(get(GetCurrentThread(), &description)) || !description)
        return L"";
    std::wstring name = description;
    LocalFree(description);
    return name;
}

TEST(WindowsThreads, a_thread_gets_its_stack_size_and_name) {
    // The system gives no thread less than the image's default reservation of 1 MiB.
    struct Case {
        const char* name;
        std::size_t stack_size;
        std::size_t reserved;
    };
    const Case cases[] = {{"descriptor", 8u << 20, 8u << 20}, {"small", 256u << 10, 1u << 20}};
    for (const Case& c : cases) {
        ULONG_PTR low = 0;
        ULONG_PTR high = 0;
        std::wstring name;
        auto thread = spawn_thread(c.name, c.stack_size, [&] {
            GetCurrentThreadStackLimits(&low, &high);
            name = current_thread_description();
        });
        ASSERT_TRUE(thread) << thread.error().message;
        (*thread)->join();
        EXPECT_EQ(high - low, c.reserved) << c.name;
        EXPECT_EQ(name, std::wstring(c.name, c.name + std::strlen(c.name)));
    }
}

TEST(WindowsThreads, joining_twice_and_dropping_unjoined_are_harmless) {
    auto joined = spawn_thread("twice", 0, [] {});
    ASSERT_TRUE(joined);
    (*joined)->join();
    (*joined)->join();
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        auto dropped = spawn_thread("dropped", 0, [done] {
            Sleep(50);
            SetEvent(done);
        });
        ASSERT_TRUE(dropped);
    }
    EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
    CloseHandle(done);
}

TEST(WindowsThreads, an_impossible_stack_is_a_system_error) {
    auto thread = spawn_thread("huge", std::size_t(1) << 46, [] {});
    ASSERT_FALSE(thread);
    EXPECT_NE(thread.error().message.find("(os error "), std::string::npos)
        << thread.error().message;
}

TEST(WindowsRandom, bytes_come_from_the_system_generator) {
    std::array<std::uint8_t, 32> first{};
    std::array<std::uint8_t, 32> second{};
    random_bytes(first);
    random_bytes(second);
    EXPECT_NE(first, second);
    EXPECT_NE(first, decltype(first){});
    random_bytes({});
}

// Standard error swapped for `handle` while the test runs.
class StandardError {
  public:
    explicit StandardError(HANDLE handle) : saved_(GetStdHandle(STD_ERROR_HANDLE)) {
        SetStdHandle(STD_ERROR_HANDLE, handle);
    }
    ~StandardError() { SetStdHandle(STD_ERROR_HANDLE, saved_); }

  private:
    HANDLE saved_;
};

TEST(WindowsStandardError, text_arrives_as_utf8_bytes_however_long) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC\n" + std::string(200000, 'x');
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
            received.append(buffer, got);
    });
    {
        StandardError redirected(write_end);
        write_stderr(text);
    }
    CloseHandle(write_end);
    reader.join();
    CloseHandle(read_end);
    EXPECT_EQ(received, text);
}

TEST(WindowsStandardError, without_one_the_text_is_dropped) {
    struct Case {
        const char* name;
        HANDLE handle;
    };
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    // A pipe whose reader is gone.
    CloseHandle(read_end);
    const Case cases[] = {
        {"none", nullptr}, {"invalid", INVALID_HANDLE_VALUE}, {"broken pipe", write_end}};
    for (const Case& c : cases) {
        StandardError redirected(c.handle);
        write_stderr("dropped\n");
        SUCCEED() << c.name;
    }
    CloseHandle(write_end);
}

// GetTempPathW ends the folder in "\\"; the Temp base directory is written like every other
// folder, without it.
TEST(WindowsFolders, the_temporary_folder_has_no_trailing_separator) {
    const SystemPaths system = platform_system_paths();
    const PlatformFolders folders = system.folders();
    ASSERT_TRUE(folders.temp);
    ASSERT_TRUE(folders.temp->ends_with('\\')) << "the system's own form: " << *folders.temp;
    const BaseDirectories directories =
        derive_base_directories(folders, "com.example.app", system.style);
    const std::string& temp = directories.at("TEMP");
    EXPECT_EQ(temp + '\\', *folders.temp);
}

} // namespace
} // namespace oriel::platform
