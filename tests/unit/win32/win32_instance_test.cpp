// The single instance through the real kernel objects and windows, under Wine: each instance
// runs on a thread of its own with its own message loop, as a process's main thread would.
#include "oriel/core/website_data.h"
#include "oriel/win32/win32_instance.h"

#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <sddl.h>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace oriel::win32 {
namespace {

std::string fresh_identifier() {
    std::random_device random;
    return "com.example.instance-test-" + std::to_string(random());
}

// A manual-reset event.
struct Event {
    KernelHandle handle{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    void set() { SetEvent(handle.get()); }
    bool wait(DWORD ms = 30000) { return WaitForSingleObject(handle.get(), ms) == WAIT_OBJECT_0; }
};

// The first instance: claims on its own thread and runs that thread's message loop until it is
// told to end, stepping aside first when asked.
class FirstInstance {
  public:
    explicit FirstInstance(std::string identifier) {
        thread_ = std::thread([this, identifier] {
            auto claimed = SingleInstance::claim(identifier, [this] { ++activations; });
            role = claimed ? (*claimed)->role() : InstanceRole::forwarded;
            ready.set();
            if (!claimed)
                return;
            HANDLE events[] = {step_aside.handle.get(), end.handle.get()};
            for (;;) {
                const DWORD woke =
                    MsgWaitForMultipleObjects(2, events, FALSE, INFINITE, QS_ALLINPUT);
                if (woke == WAIT_OBJECT_0) {
                    (*claimed)->step_aside();
                    ResetEvent(step_aside.handle.get());
                    stepped_aside.set();
                } else if (woke == WAIT_OBJECT_0 + 1) {
                    break;
                }
                MSG message;
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageW(&message);
            }
            claimed->reset();
            ended = true;
        });
    }
    ~FirstInstance() {
        end.set();
        thread_.join();
    }

    Event ready;
    Event step_aside;
    Event stepped_aside;
    Event end;
    InstanceRole role = InstanceRole::forwarded;
    std::atomic<int> activations{0};
    // Set just before the thread ends, which is when the system lets the instance go.
    std::atomic<bool> ended{false};

  private:
    std::thread thread_;
};

TEST(SingleInstance, a_later_start_asks_the_first_to_come_forward_and_is_forwarded) {
    const std::string identifier = fresh_identifier();
    FirstInstance first(identifier);
    ASSERT_TRUE(first.ready.wait());
    ASSERT_EQ(first.role, InstanceRole::primary);
    for (int start = 1; start <= 2; ++start) {
        auto second = SingleInstance::claim(identifier, [] {});
        ASSERT_TRUE(second) << second.error().message;
        EXPECT_EQ((*second)->role(), InstanceRole::forwarded);
        // The request is answered before the later start goes on.
        EXPECT_EQ(first.activations, start);
    }
    // Another application has an instance of its own.
    auto other = SingleInstance::claim(fresh_identifier(), [] {});
    ASSERT_TRUE(other) << other.error().message;
    EXPECT_EQ((*other)->role(), InstanceRole::primary);
}

TEST(SingleInstance, a_start_while_the_first_is_on_its_way_out_waits_for_it_to_end) {
    const std::string identifier = fresh_identifier();
    FirstInstance first(identifier);
    ASSERT_TRUE(first.ready.wait());
    first.step_aside.set();
    ASSERT_TRUE(first.stepped_aside.wait());
    std::atomic<bool> first_ended_before{false};
    Event claiming;
    std::thread later([&] {
        claiming.set();
        auto claimed = SingleInstance::claim(identifier, [] {});
        first_ended_before = first.ended.load();
        ASSERT_TRUE(claimed) << claimed.error().message;
        EXPECT_EQ((*claimed)->role(), InstanceRole::primary);
    });
    ASSERT_TRUE(claiming.wait());
    first.end.set();
    later.join();
    EXPECT_TRUE(first_ended_before) << "the later start became the instance while the first ran";
    EXPECT_EQ(first.activations, 0) << "an instance on its way out is not asked to come forward";
}

// A holder that never answers (here: the name's mutex held and no window) keeps a later start
// out for instance_leaving_wait, and no longer.
TEST(SingleInstance, a_holder_that_never_answers_fails_the_start_in_the_end) {
    const std::string identifier = fresh_identifier();
    const std::u16string name = instance_name(identifier, [] {
        // The test's user, as claim() names it.
        HANDLE token = nullptr;
        OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> information(size);
        GetTokenInformation(token, TokenUser, information.data(), size, &size);
        CloseHandle(token);
        LPWSTR text = nullptr;
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid, &text);
        std::u16string sid(reinterpret_cast<const char16_t*>(text));
        LocalFree(text);
        return sid;
    }());
    Event held;
    Event release;
    std::thread holder([&] {
        const KernelHandle mutex(
            CreateMutexW(nullptr, TRUE, reinterpret_cast<const wchar_t*>(name.c_str())));
        held.set();
        release.wait(INFINITE);
    });
    ASSERT_TRUE(held.wait());
    const auto started = std::chrono::steady_clock::now();
    auto claimed = SingleInstance::claim(identifier, [] {});
    const auto waited = std::chrono::steady_clock::now() - started;
    release.set();
    holder.join();
    ASSERT_FALSE(claimed);
    EXPECT_EQ(claimed.error().message, "another instance of `" + identifier +
                                           "` is running for this user and does not answer");
    EXPECT_GE(waited, instance_leaving_wait);
}

TEST(SingleInstance, the_name_holds_the_identifier_and_the_user_in_the_session) {
    struct Case {
        const char* identifier;
        const char16_t* name;
    };
    const Case cases[] = {
        {"com.vornhale.pelmarin", u"Local\\com.vornhale.pelmarin.S-1-5-21-7-1001"},
        {"a\\b", u"Local\\a_b.S-1-5-21-7-1001"},
        {"caf\xC3\xA9", u"Local\\caf\u00e9.S-1-5-21-7-1001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(instance_name(c.identifier, u"S-1-5-21-7-1001"), c.name) << c.identifier;
}

} // namespace
} // namespace oriel::win32
