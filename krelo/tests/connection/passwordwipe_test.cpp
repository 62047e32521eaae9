// The driver's own copies of the password (its client text and the option
// map's entry) are overwritten before they are freed, on a connect that
// succeeds and on one that fails. The program replaces the global allocator
// to look into every block the driver frees while it connects; blocks freed
// while the client library (the stand-in) is on the stack are the client's
// own copies, which are not the driver's to wipe.

#include <componenttest.hpp>
#include <standin_control.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <new>
#include <string_view>

namespace {

// Longer than a string's inline buffer, so every copy lives on the heap; the
// second goes beyond ASCII after that, where a conversion grows its buffer.
constexpr std::string_view secrets[] = {"Wipe-me-before-free-0123456789",
                                        "Wipe-me-before-free-0123456789-\u00e4\u00f6\u00fc-\u20ac"};
// What is left of either (or of its ASCII start) after a string is emptied,
// which zeroes its first byte only.
constexpr std::string_view remnant = secrets[0].substr(4);

std::atomic<bool> watching{false};
std::atomic<int> unwipedFrees{0};
thread_local bool inspecting = false;

bool clientOnStack() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    for (int i = 0; i < count; ++i) {
        Dl_info info;
        if (::dladdr(frames[i], &info) && info.dli_fname && std::strstr(info.dli_fname, "libmysqlcppconn"))
            return true;
    }
    return false;
}

void inspect(void* block) {
    if (!block || !watching.load(std::memory_order_relaxed) || inspecting) return;
    inspecting = true;
    const std::string_view bytes(static_cast<const char*>(block), ::malloc_usable_size(block));
    if (bytes.find(remnant) != std::string_view::npos && !clientOnStack()) unwipedFrees.fetch_add(1);
    inspecting = false;
}

} // namespace

void* operator new(std::size_t size) {
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* block) noexcept {
    inspect(block);
    std::free(block);
}
void operator delete[](void* block) noexcept { ::operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { ::operator delete(block); }

namespace {

using namespace krelo::testing;
namespace standin = krelo::standin;

TEST(PasswordWipe, NoCopyOfTheDriverIsFreedUnwiped) {
    void* frames[4];
    ::backtrace(frames, 4); // loads the unwinder before any block is watched
    standin::reset();
    const ovra::Reference<tolq::XDriver> driver = createDriver(standin::componentPath());
    struct Case {
        const char* what;
        bool fails;
    };
    for (const std::string_view secret : secrets)
    for (const Case c : {Case{"a connect that succeeds", false}, Case{"a connect that fails", true}}) {
        SCOPED_TRACE(std::string(c.what) + (secret == secrets[0] ? ", ASCII password" : ", password beyond ASCII"));
        const ovra::Sequence<ovra::PropertyValue> info{property("user", std::string("someone")),
                                                       property("password", std::string(secret))};
        standin::clearFailures();
        if (c.fails) {
            standin::Failure refusal;
            refusal.message = "Access denied";
            refusal.sqlState = "28000";
            refusal.errorCode = 1045;
            standin::failOn("Driver::connect", refusal);
        }
        unwipedFrees = 0;
        ovra::Reference<tolq::XConnection> connection;
        watching = true;
        try {
            connection = driver->connect(fromUtf8("tolq:krelo:dbhost/sales"), info);
        } catch (const tolq::SQLException&) {
        }
        watching = false;
        EXPECT_EQ(connection.is(), !c.fails);
        EXPECT_EQ(unwipedFrees.load(), 0) << "blocks holding the password freed without being wiped";
        // The client did receive the password.
        const auto connects = standin::callsTo("Driver::connect");
        ASSERT_FALSE(connects.empty());
        bool passed = false;
        for (const std::string& argument : connects.back().arguments)
            passed = passed || argument == "password=" + std::string(secret);
        EXPECT_TRUE(passed);
        standin::clearCalls();
    }
    ovra::Reference<ovra::XComponent>(driver, ovra::Query)->dispose();
}

} // namespace
