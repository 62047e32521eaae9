/*
 * Implements shared, reference-counted UTF-16 strings, the per-thread cache their memory blocks
 * return to, and the parsing and appending of numbers. An empty string points at the static
 * emptyData instead of owning a block; other text is copied into a block from allocate(). A block
 * of a cacheable size class goes back to the releasing thread's cache, which opens at the first
 * such release and is emptied when the thread ends. Operations that would reproduce a whole string
 * share its block instead of copying it.
 */
#include <ovra/string.hpp>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace ovra {

String::Data String::emptyData{{1}, 0, 0, {0}};

__thread detail::StringBlockCache detail::stringBlockCache;

namespace {

using detail::FreeBlock;
using detail::stringBlockCache;
using detail::stringBlockUnits;
constexpr int blocksPerClass = 64;

void emptyBlockCache() noexcept {
    detail::StringBlockCache& cache = stringBlockCache;
    // Class 0 marks blocks that are never cached, so the classes start at 1.
    for (int c = 1; c < detail::stringBlockClasses; ++c) {
        while (FreeBlock* block = cache.head[c]) {
            cache.head[c] = block->next;
            std::free(block);
        }
        // registered stays true, so a string released even later in the thread's exit finds no
        // room, cannot reopen the cache and goes straight to free().
        cache.room[c] = 0;
    }
}

struct BlockCacheCloser {
    ~BlockCacheCloser() { emptyBlockCache(); }
};

// Once a thread: from then on its cache takes blocks.
bool openBlockCache() noexcept {
    detail::StringBlockCache& cache = stringBlockCache;
    if (cache.registered) return false;
    // Constructed when control first passes here, which registers its destructor to run at the end
    // of this thread.
    [[maybe_unused]] static thread_local BlockCacheCloser closer;
    cache.registered = true;
    for (int c = 1; c < detail::stringBlockClasses; ++c) cache.room[c] = blocksPerClass;
    return true;
}

} // namespace

String::Data* String::allocateFresh(std::size_t length) {
    // The cap is 1073741823 units, so the lengths of two strings still add up to a value that fits
    // in 32 signed bits.
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2)) throw std::bad_alloc();
    const std::uint16_t blockClass = detail::blockClassFor(length);
    // A block of a class gets the full size of that class, whatever the length, so that it can be
    // reused for other lengths of the class. One more unit is added after the text.
    const std::size_t units = blockClass != 0 ? stringBlockUnits[blockClass] : length;
    void* memory = std::malloc(offsetof(Data, buffer) + (units + 1) * sizeof(char16_t));
    if (!memory) throw std::bad_alloc();
    return start(memory, blockClass);
}

void String::freeData(Data* data) noexcept {
    const std::uint16_t blockClass = data->blockClass;
    // Room of 0 means either a full cache or one not opened yet. openBlockCache() returns true
    // only in the second case, and then the block can be recycled after all.
    if (blockClass != 0 && stringBlockCache.room[blockClass] == 0 && openBlockCache()) {
        recycle(data);
        return;
    }
    std::free(data);
}

String::String(const char16_t* text) : String(std::u16string_view(text ? text : u"")) {}

String::String(const char16_t* text, std::size_t length) : String(std::u16string_view(text, length)) {}

String::String(std::u16string_view text) : data_(&emptyData) {
    if (text.empty()) return;
    data_ = allocate(text.size());
    std::memcpy(data_->buffer, text.data(), text.size() * sizeof(char16_t));
}

String& String::operator=(const String& other) noexcept {
    // Counting up before the release keeps self-assignment sound: a count of 1 goes to 2 and back,
    // where the other order would free the block first.
    if (other.data_ != &emptyData) other.data_->refs.fetch_add(1, std::memory_order_relaxed);
    release(data_);
    data_ = other.data_;
    return *this;
}

String& String::operator=(String&& other) noexcept {
    // Without this test a self-move would release the block and leave the string empty.
    if (this != &other) {
        release(data_);
        data_ = other.data_;
        other.data_ = &emptyData;
    }
    return *this;
}

String String::fromAscii(std::string_view text) {
    if (text.empty()) return String();
    Data* data = allocate(text.size());
    // The cast prevents sign extension where char is signed: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (std::size_t i = 0; i < text.size(); ++i) data->buffer[i] = static_cast<unsigned char>(text[i]);
    return String(data);
}

bool String::startsWith(std::u16string_view prefix) const noexcept { return view().substr(0, prefix.size()) == prefix; }

bool String::equalsAscii(std::string_view ascii) const noexcept {
    if (static_cast<std::size_t>(length()) != ascii.size()) return false;
    for (std::size_t i = 0; i < ascii.size(); ++i)
        if (data_->buffer[i] != static_cast<unsigned char>(ascii[i])) return false;
    return true;
}

static char16_t asciiLower(char16_t c) noexcept { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; }

bool String::equalsIgnoreAsciiCase(const String& other) const noexcept {
    if (length() != other.length()) return false;
    for (std::int32_t i = 0; i < length(); ++i)
        if (asciiLower(data_->buffer[i]) != asciiLower(other.data_->buffer[i])) return false;
    return true;
}

std::int32_t String::indexOf(char16_t ch, std::int32_t from) const noexcept {
    if (from < 0) from = 0;
    for (std::int32_t i = from; i < length(); ++i)
        if (data_->buffer[i] == ch) return i;
    return -1;
}

String String::copy(std::int32_t from) const {
    // Clamped here, as length() - from overflows for a very negative from.
    if (from < 0) from = 0;
    if (from > length()) from = length();
    return copy(from, length() - from);
}

String String::copy(std::int32_t from, std::int32_t count) const {
    if (from < 0) from = 0;
    if (from > length()) from = length();
    if (count < 0) count = 0;
    // Compared with what is left rather than as from + count, which could overflow. For length 5,
    // from 3 and the largest count, 2 units remain.
    if (count > length() - from) count = length() - from;
    if (from == 0 && count == length()) return *this;
    return String(view().substr(from, count));
}

String String::concat(const String& other) const {
    if (other.isEmpty()) return *this;
    if (isEmpty()) return other;
    Data* data = allocate(static_cast<std::size_t>(length()) + other.length());
    std::memcpy(data->buffer, data_->buffer, length() * sizeof(char16_t));
    std::memcpy(data->buffer + length(), other.data_->buffer, other.length() * sizeof(char16_t));
    return String(data);
}

// Reads optional white space, one optional sign and then digits, stopping at the first other
// character without reporting it: "12ab" gives 12 and "abc" gives 0. Values beyond low or high are
// held at that limit.
template <typename Char>
static std::int64_t parseSaturated(const Char* p, const Char* end, std::int64_t low, std::int64_t high) noexcept {
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // Accumulate towards the limit of the sign so the most negative value fits.
    std::int64_t value = 0;
    bool saturated = false;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        const int digit = static_cast<int>(*p - '0');
        // Later digits are consumed but can no longer move the value off the limit.
        if (saturated) continue;
        if (negative) {
            // Tests before multiplying, so nothing overflows. For 32 bits and value -214748364,
            // digit 8 gives the bound -214748364 and is accepted as -2147483648; digit 9 gives
            // -214748363 and saturates.
            if (value < (low + digit) / 10) saturated = true, value = low;
            else value = value * 10 - digit;
        } else {
            if (value > (high - digit) / 10) saturated = true, value = high;
            else value = value * 10 + digit;
        }
    }
    return value;
}

std::int32_t parseInt32(std::u16string_view text) noexcept {
    return static_cast<std::int32_t>(parseSaturated(text.data(), text.data() + text.size(),
                                                    std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max()));
}

std::int64_t parseInt64(std::u16string_view text) noexcept {
    return parseSaturated(text.data(), text.data() + text.size(), std::numeric_limits<std::int64_t>::min(),
                          std::numeric_limits<std::int64_t>::max());
}

std::int64_t parseInt64(std::string_view text) noexcept {
    return parseSaturated(text.data(), text.data() + text.size(), std::numeric_limits<std::int64_t>::min(),
                          std::numeric_limits<std::int64_t>::max());
}

std::int32_t String::toInt32() const noexcept { return parseInt32(view()); }
std::int64_t String::toInt64() const noexcept { return parseInt64(view()); }

std::string String::toAsciiLossy() const {
    std::string out;
    out.reserve(length());
    // Works per unit, so a surrogate pair becomes two question marks.
    for (char16_t c : view()) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

StringBuilder& StringBuilder::appendAscii(std::string_view ascii) {
    for (char c : ascii) buffer_.push_back(static_cast<unsigned char>(c));
    return *this;
}

StringBuilder& StringBuilder::append(std::int64_t number) {
    char digits[24];
    // Negating in unsigned arithmetic also works for the most negative number, whose magnitude
    // does not fit in int64.
    std::uint64_t magnitude = number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
    int n = 0;
    // Digits come out lowest first and are appended in reverse: 120 is stored as 0, 2, 1. The loop
    // runs at least once, so zero yields one digit.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (number < 0) buffer_.push_back(u'-');
    while (n) buffer_.push_back(static_cast<char16_t>(digits[--n]));
    return *this;
}

} // namespace ovra
