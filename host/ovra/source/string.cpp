#include <ovra/string.hpp>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace ovra {

String::Data String::emptyData{{1}, 0, 0, {0}};

namespace {

// Block sizes of the per-thread cache, by the number of units they hold
// (the terminating zero aside); class 0 is a block of its own.
constexpr std::size_t cachedUnits[] = {0, 16, 32, 64};
constexpr int classCount = 4;
constexpr int blocksPerClass = 64;

std::uint16_t blockClassFor(std::size_t length) noexcept {
    return length <= cachedUnits[1] ? 1 : length <= cachedUnits[2] ? 2 : length <= cachedUnits[3] ? 3 : 0;
}

struct FreeBlock {
    FreeBlock* next;
};

// Plain data, so that reaching it is a thread-pointer offset with no guard.
// room[c] is how many more blocks of class c the cache takes: 0 before the
// thread's closer is registered (the first release registers it), and 0
// again once the closer emptied the cache at the thread's exit, so blocks
// released after that (by later thread-local destructors) go to the heap.
struct BlockCache {
    FreeBlock* head[classCount];
    std::uint16_t room[classCount];
    bool registered;
};

__attribute__((tls_model("initial-exec"))) thread_local BlockCache blockCache;

void emptyBlockCache() noexcept {
    BlockCache& cache = blockCache;
    for (int c = 1; c < classCount; ++c) {
        while (FreeBlock* block = cache.head[c]) {
            cache.head[c] = block->next;
            std::free(block);
        }
        cache.room[c] = 0;
    }
}

struct BlockCacheCloser {
    ~BlockCacheCloser() { emptyBlockCache(); }
};

// Once a thread: from then on its cache takes blocks.
[[gnu::noinline]] bool openBlockCache() noexcept {
    BlockCache& cache = blockCache;
    if (cache.registered) return false;
    [[maybe_unused]] static thread_local BlockCacheCloser closer;
    cache.registered = true;
    for (int c = 1; c < classCount; ++c) cache.room[c] = blocksPerClass;
    return true;
}

} // namespace

String::Data* String::allocate(std::size_t length) {
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2)) throw std::bad_alloc();
    const std::uint16_t blockClass = blockClassFor(length);
    void* memory = nullptr;
    if (blockClass != 0) {
        BlockCache& cache = blockCache;
        if (FreeBlock* block = cache.head[blockClass]) {
            cache.head[blockClass] = block->next;
            ++cache.room[blockClass];
            memory = block;
        } else {
            memory = std::malloc(offsetof(Data, buffer) + (cachedUnits[blockClass] + 1) * sizeof(char16_t));
        }
    } else {
        memory = std::malloc(offsetof(Data, buffer) + (length + 1) * sizeof(char16_t));
    }
    if (!memory) throw std::bad_alloc();
    Data* data = static_cast<Data*>(memory);
    new (&data->refs) std::atomic<std::int32_t>(1);
    data->length = static_cast<std::int32_t>(length);
    data->blockClass = blockClass;
    data->buffer[length] = 0;
    return data;
}

void String::freeData(Data* data) noexcept {
    const std::uint16_t blockClass = data->blockClass;
    BlockCache& cache = blockCache;
    if (blockClass == 0 || (cache.room[blockClass] == 0 && !openBlockCache())) {
        std::free(data);
        return;
    }
    FreeBlock* block = reinterpret_cast<FreeBlock*>(data);
    block->next = cache.head[blockClass];
    cache.head[blockClass] = block;
    --cache.room[blockClass];
}

String::String() noexcept : data_(&emptyData) {}

String::String(const char16_t* text) : String(std::u16string_view(text ? text : u"")) {}

String::String(const char16_t* text, std::size_t length) : String(std::u16string_view(text, length)) {}

String::String(std::u16string_view text) : data_(&emptyData) {
    if (text.empty()) return;
    data_ = allocate(text.size());
    std::memcpy(data_->buffer, text.data(), text.size() * sizeof(char16_t));
}

String::String(const String& other) noexcept : data_(other.data_) {
    if (data_ != &emptyData) data_->refs.fetch_add(1, std::memory_order_relaxed);
}

String::String(String&& other) noexcept : data_(other.data_) { other.data_ = &emptyData; }

String& String::operator=(const String& other) noexcept {
    if (other.data_ != &emptyData) other.data_->refs.fetch_add(1, std::memory_order_relaxed);
    release(data_);
    data_ = other.data_;
    return *this;
}

String& String::operator=(String&& other) noexcept {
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
        if (saturated) continue;
        if (negative) {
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
    for (char16_t c : view()) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

StringBuilder& StringBuilder::appendAscii(std::string_view ascii) {
    for (char c : ascii) buffer_.push_back(static_cast<unsigned char>(c));
    return *this;
}

StringBuilder& StringBuilder::append(std::int64_t number) {
    char digits[24];
    std::uint64_t magnitude = number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (number < 0) buffer_.push_back(u'-');
    while (n) buffer_.push_back(static_cast<char16_t>(digits[--n]));
    return *this;
}

} // namespace ovra
