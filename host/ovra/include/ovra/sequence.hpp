/*
 * Wraps a std::vector as a value type and ties it to the runtime type system through TypeOf.
 * Copying a sequence copies its elements, so the copies share no storage, and the indexing
 * operators check no bounds.
 */
#pragma once

#include <ovra/type.hpp>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ovra {

// A typed sequence with value semantics.
template <typename T>
class Sequence {
public:
    Sequence() = default;
    Sequence(std::initializer_list<T> elements) : elements_(elements) {}
    // Parentheses give a count, braces a list: Sequence<std::int32_t>(3) holds three zeros, while
    // Sequence<std::int32_t>{3} picks the constructor above and holds the single element 3.
    explicit Sequence(std::size_t length) : elements_(length) {}
    Sequence(const T* elements, std::size_t length) : elements_(elements, elements + length) {}
    Sequence(std::vector<T> elements) : elements_(std::move(elements)) {}

    std::int32_t getLength() const noexcept { return static_cast<std::int32_t>(elements_.size()); }
    std::size_t size() const noexcept { return elements_.size(); }
    bool empty() const noexcept { return elements_.empty(); }
    const T& operator[](std::size_t index) const { return elements_[index]; }
    T& operator[](std::size_t index) { return elements_[index]; }
    const T* data() const noexcept { return elements_.data(); }
    T* data() noexcept { return elements_.data(); }
    auto begin() const noexcept { return elements_.begin(); }
    auto end() const noexcept { return elements_.end(); }
    auto begin() noexcept { return elements_.begin(); }
    auto end() noexcept { return elements_.end(); }
    void push_back(T element) { elements_.push_back(std::move(element)); }
    const std::vector<T>& vector() const noexcept { return elements_; }
    std::vector<T>& vector() noexcept { return elements_; }

    friend bool operator==(const Sequence& a, const Sequence& b) { return a.elements_ == b.elements_; }
    friend bool operator!=(const Sequence& a, const Sequence& b) { return !(a == b); }

private:
    std::vector<T> elements_;
};

template <typename T>
struct TypeOf<Sequence<T>> {
    static const Type& get() {
        // Built from the element's descriptor on the first call and kept for later ones. A nested
        // Sequence<Sequence<T>> comes through here twice, and the inner descriptor is finished
        // first.
        static const Type type = Type::sequenceOf(typeOf<T>());
        return type;
    }
};

} // namespace ovra
