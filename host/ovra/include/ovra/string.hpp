#pragma once

#include <ovra/config.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

namespace ovra {

namespace detail {

// The per-thread cache of short string blocks, in three sizes by the number of
// units they hold (the terminating zero aside); class 0 is a heap block of its
// own. Plain data (no constructor, no guard), so reaching it is an offset from
// the thread pointer. room[c] is how many more blocks of class c it takes
// (always 0 for class 0): 0 before the thread's closer is registered (the first release registers it),
// and 0 again once the closer emptied it at the thread's exit, so blocks
// released after that (by later thread-local destructors) go to the heap.
inline constexpr std::size_t stringBlockUnits[] = {0, 16, 32, 64};
inline constexpr int stringBlockClasses = 4;

constexpr std::uint16_t blockClassFor(std::size_t length) noexcept {
    return length <= stringBlockUnits[1] ? 1 : length <= stringBlockUnits[2] ? 2 : length <= stringBlockUnits[3] ? 3 : 0;
}

struct FreeBlock {
    FreeBlock* next;
};

struct StringBlockCache {
    FreeBlock* head[stringBlockClasses];
    std::uint16_t room[stringBlockClasses];
    bool registered;
};

// __thread rather than thread_local: a plain variable of another library is
// then reached directly, without the wrapper call for a dynamic initializer.
extern OVRA_PUBLIC __thread StringBlockCache stringBlockCache __attribute__((tls_model("initial-exec")));

} // namespace detail

// Immutable, reference-counted UTF-16 string. Copying is one atomic increment.
// Buffers of up to 64 units come from a per-thread cache of recycled blocks,
// so the short values a driver returns for every column cost no heap call.
class OVRA_PUBLIC String {
public:
    String() noexcept : data_(&emptyData) {}
    String(const char16_t* text); // zero-terminated
    String(const char16_t* text, std::size_t length);
    String(std::u16string_view text);
    String(const String& other) noexcept : data_(other.data_) {
        if (data_ != &emptyData) data_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    String(String&& other) noexcept : data_(other.data_) { other.data_ = &emptyData; }
    ~String() { release(data_); }
    String& operator=(const String& other) noexcept;
    String& operator=(String&& other) noexcept;

    // Builds a string in place: fill(buffer) writes at most `capacity` units
    // and returns how many it wrote. With a recycled block at hand this makes
    // no call but fill's; otherwise the whole build is one out-of-line call.
    template <typename Fill>
    static String build(std::size_t capacity, Fill fill) {
        if (capacity == 0) return String();
        if (Data* data = takeCached(capacity)) [[likely]]
            return finish(data, fill);
        return buildFresh(capacity, std::move(fill));
    }

    // Widens 7-bit ASCII text; bytes above 0x7F are taken as Latin-1 code points.
    static String fromAscii(std::string_view text);

    std::int32_t length() const noexcept { return data_->length; }
    bool isEmpty() const noexcept { return data_->length == 0; }
    const char16_t* data() const noexcept { return data_->buffer; }
    char16_t operator[](std::int32_t index) const noexcept { return data_->buffer[index]; }
    std::u16string_view view() const noexcept { return {data_->buffer, static_cast<std::size_t>(data_->length)}; }

    bool startsWith(std::u16string_view prefix) const noexcept;
    bool equalsAscii(std::string_view ascii) const noexcept;
    bool equalsIgnoreAsciiCase(const String& other) const noexcept;
    // First index of ch at or after from, or -1.
    std::int32_t indexOf(char16_t ch, std::int32_t from = 0) const noexcept;
    String copy(std::int32_t from) const;
    String copy(std::int32_t from, std::int32_t count) const;
    String concat(const String& other) const;

    // Base-10 conversion: leading blanks skipped, optional sign, digits up to the
    // first non-digit, no digits give 0. A value beyond the range saturates at
    // the nearest limit (never undefined behaviour).
    std::int32_t toInt32() const noexcept;
    std::int64_t toInt64() const noexcept;

    // Plain ASCII rendering for diagnostics: non-ASCII units become '?'.
    std::string toAsciiLossy() const;

    friend bool operator==(const String& a, const String& b) noexcept { return a.data_ == b.data_ || a.view() == b.view(); }
    friend bool operator!=(const String& a, const String& b) noexcept { return !(a == b); }
    friend bool operator<(const String& a, const String& b) noexcept { return a.view() < b.view(); }
    friend String operator+(const String& a, const String& b) { return a.concat(b); }

private:
    struct Data {
        std::atomic<std::int32_t> refs;
        std::int32_t length;
        std::uint16_t blockClass; // which cached block size holds it; 0: a heap block of its own
        char16_t buffer[1];
    };
    // A buffer for `length` units and its terminating zero, refs 1. A short
    // one is popped from the thread's block cache right here, so the values a
    // driver returns cost no call; the heap and an empty cache are out of line.
    static Data* allocate(std::size_t length) {
        Data* data = takeCached(length);
        if (!data) [[unlikely]]
            data = allocateFresh(length);
        data->length = static_cast<std::int32_t>(length);
        data->buffer[length] = 0;
        return data;
    }
    // A recycled block for `length` units, refs 1, length and terminator not
    // yet set; null when the length needs a heap block or the cache has none.
    static Data* takeCached(std::size_t length) noexcept {
        const std::uint16_t blockClass = detail::blockClassFor(length);
        if (blockClass == 0) return nullptr;
        detail::StringBlockCache& cache = detail::stringBlockCache;
        detail::FreeBlock* block = cache.head[blockClass];
        if (!block) [[unlikely]]
            return nullptr;
        cache.head[blockClass] = block->next;
        ++cache.room[blockClass];
        return start(block, blockClass);
    }
    static Data* start(void* memory, std::uint16_t blockClass) noexcept {
        Data* data = static_cast<Data*>(memory);
        new (&data->refs) std::atomic<std::int32_t>(1);
        data->blockClass = blockClass;
        return data;
    }
    // A new block (of its cache size when short), refs 1.
    static Data* allocateFresh(std::size_t length);
    template <typename Fill>
    [[gnu::noinline]] static String buildFresh(std::size_t capacity, Fill fill) {
        return finish(allocateFresh(capacity), fill);
    }
    // Runs fill on the block and makes the string of what it wrote.
    template <typename Fill>
    static String finish(Data* data, Fill& fill) {
        std::size_t used = 0;
        try {
            used = fill(data->buffer);
        } catch (...) {
            release(data);
            throw;
        }
        if (used == 0) {
            release(data);
            return String();
        }
        data->length = static_cast<std::int32_t>(used);
        data->buffer[used] = 0;
        return String(data);
    }
    // The sole holder frees without an atomic decrement: no other thread can
    // take a new reference from a string it does not hold.
    static void release(Data* data) noexcept {
        if (data == &emptyData) return;
        if (data->refs.load(std::memory_order_acquire) == 1 || data->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            recycle(data);
    }
    // A short block goes back onto the thread's cache while it has room (never
    // a heap block: the room of class 0 stays 0).
    static void recycle(Data* data) noexcept {
        const std::uint16_t blockClass = data->blockClass;
        detail::StringBlockCache& cache = detail::stringBlockCache;
        if (cache.room[blockClass] != 0) [[likely]] {
            detail::FreeBlock* block = reinterpret_cast<detail::FreeBlock*>(data);
            block->next = cache.head[blockClass];
            cache.head[blockClass] = block;
            --cache.room[blockClass];
            return;
        }
        freeData(data);
    }
    // A heap block, or a short one before the thread's cache is open or after it closed.
    [[gnu::noinline]] static void freeData(Data* data) noexcept;
    static Data emptyData;
    explicit String(Data* data) noexcept : data_(data) {}
    Data* data_;

    friend class StringBuilder;
};

// Parses the decimal integer at the start of a text (the same rules as String::toInt32).
OVRA_PUBLIC std::int32_t parseInt32(std::u16string_view text) noexcept;
OVRA_PUBLIC std::int64_t parseInt64(std::u16string_view text) noexcept;
OVRA_PUBLIC std::int64_t parseInt64(std::string_view text) noexcept;

class OVRA_PUBLIC StringBuilder {
public:
    StringBuilder() = default;
    explicit StringBuilder(std::size_t capacity) { buffer_.reserve(capacity); }
    StringBuilder& append(const String& text) { buffer_.append(text.view()); return *this; }
    StringBuilder& append(std::u16string_view text) { buffer_.append(text); return *this; }
    StringBuilder& append(char16_t ch) { buffer_.push_back(ch); return *this; }
    StringBuilder& appendAscii(std::string_view ascii);
    StringBuilder& append(std::int64_t number);
    std::int32_t length() const noexcept { return static_cast<std::int32_t>(buffer_.size()); }
    String makeString() const { return String(buffer_); }

private:
    std::u16string buffer_;
};

} // namespace ovra

template <>
struct std::hash<ovra::String> {
    std::size_t operator()(const ovra::String& s) const noexcept { return std::hash<std::u16string_view>()(s.view()); }
};
