#pragma once

#include <ovra/config.hpp>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovra {

// Immutable, reference-counted UTF-16 string. Copying is one atomic increment.
// Buffers of up to 64 units come from a per-thread cache of recycled blocks,
// so the short values a driver returns for every column cost no heap call.
class OVRA_PUBLIC String {
public:
    String() noexcept;
    String(const char16_t* text); // zero-terminated
    String(const char16_t* text, std::size_t length);
    String(std::u16string_view text);
    String(const String& other) noexcept;
    String(String&& other) noexcept;
    ~String() { release(data_); }
    String& operator=(const String& other) noexcept;
    String& operator=(String&& other) noexcept;

    // Builds a string in place: fill(buffer) writes at most `capacity` units
    // and returns how many it wrote.
    template <typename Fill>
    static String build(std::size_t capacity, Fill fill) {
        if (capacity == 0) return String();
        Data* data = allocate(capacity);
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
    // A buffer for `length` units and its terminating zero, refs 1.
    static Data* allocate(std::size_t length);
    // The sole holder frees without an atomic decrement: no other thread can
    // take a new reference from a string it does not hold.
    static void release(Data* data) noexcept {
        if (data == &emptyData) return;
        if (data->refs.load(std::memory_order_acquire) == 1 || data->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            freeData(data);
    }
    static void freeData(Data* data) noexcept;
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
